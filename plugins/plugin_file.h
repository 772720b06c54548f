#pragma once
// Reading plug-in files without loading them. A plug-in is an ELF shared object of this
// machine; its section `.pnix_pipl` holds Photoshop-interface filter descriptions (records of a
// 32-bit little-endian length L, L bytes of one PIPL resource, zeros to a multiple of 4; L = 0 is
// padding), and its dynamic symbol table tells whether it defines the Pixia-style exports.
//
// Files are hostile: every offset and size is checked against the file in 64 bits, the section
// (all of them, if there are several) may hold at most 64 KiB and the symbol and string tables at most 16 MiB
// each, and nothing is reserved by a count read from the file.
#include "plugins/plugin_entries.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pnix {

// The ELF machine number of plug-ins this program can load.
#if defined(__x86_64__)
inline constexpr uint16_t kPluginMachine = 62;
#elif defined(__aarch64__)
inline constexpr uint16_t kPluginMachine = 183;
#elif defined(__riscv)
inline constexpr uint16_t kPluginMachine = 243;
#else
inline constexpr uint16_t kPluginMachine = 0xFFFF; // no plug-ins on an unknown machine
#endif

inline constexpr uint64_t kPiplSectionLimit = 64 * 1024;
inline constexpr uint64_t kSymbolTableLimit = 16 * 1024 * 1024;

// Random access to the bytes of a file: `read` fills `out` with `n` bytes at `offset` or fails.
struct PluginBytes {
    uint64_t size = 0;
    std::function<bool(uint64_t offset, void* out, uint64_t n)> read;
};
PluginBytes pluginBytesOf(std::span<const uint8_t> bytes);

struct PluginFileInfo {
    bool hasPiplSection = false;
    std::vector<std::vector<uint8_t>> piplResources; // the section's resources in order
    bool definesFilterProc = false;
    bool definesFilterGetTitle = false;
    bool isPixiaCandidate() const { return !hasPiplSection && definesFilterProc && definesFilterGetTitle; }
};

// False when the bytes are not a 64-bit little-endian shared object for this machine or its
// tables do not fit in the file.
bool readPluginFile(const PluginBytes& file, PluginFileInfo& info);
// Opens `path` (a regular file) and reads it as above.
bool readPluginFile(const std::string& path, PluginFileInfo& info);

// The records of a `.pnix_pipl` section; reading stops at a record that does not fit.
std::vector<std::vector<uint8_t>> splitPiplSection(std::span<const uint8_t> section);

// One PIPL resource as a filter entry for `filePath`, or nothing when it is malformed, rejected
// (another kind, another host, a version above 4.0) or lacks its kind, name or entry point.
std::optional<PhotoshopFilterEntry> readPipl(std::span<const uint8_t> resource, const std::string& filePath);

} // namespace pnix
