#pragma once
// Probing a Pixia-style candidate away from the program: its FilterGetTitle runs in the helper
// program pnix-probe, started with posix_spawn (the program has threads, so a bare fork is not
// safe), with stdin from /dev/null, limits on processor time and memory, and at most
// kProbeOutputLimit bytes of answer; it is killed when it takes longer than the timeout. A crash,
// a hang or an answer that makes no sense skips the file.
#include "plugins/plugin_list.h"

#include <optional>
#include <string>

namespace pnix {

inline constexpr int kProbeOutputLimit = 4096;

struct ProbeOptions {
    std::string helper; // the helper program; findProbeHelper() when empty
    int timeoutMs = 5000;
};

// $PNIX_PROBE, else pnix-probe beside the running program, else the one in the build tree.
std::string findProbeHelper();

std::optional<PixiaProbe> probePixiaFilter(const std::string& path, const ProbeOptions& options = {});

// The helper's answer: "ok", the title value and the version on lines of their own, then the
// title's bytes. Nothing for any other text or an empty title.
std::optional<PixiaProbe> parseProbeAnswer(std::string_view answer);

} // namespace pnix
