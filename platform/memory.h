#pragma once
// How much memory the process can still allocate. On Linux a process's free address space says
// nothing, so the measure is the kernel's MemAvailable + SwapFree, limited by the control group's
// memory.max - memory.current where a limit is set.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pnix::platform {

// The current measure in bytes, through the installed probe (the system measure by default).
uint64_t availableMemoryBytes();

// Replaces the measure (tests simulate a machine short of memory); an empty function restores
// the system measure. Returns the previous probe.
using MemoryProbe = std::function<uint64_t()>;
MemoryProbe setMemoryProbe(MemoryProbe probe);

// The system measure, reading the files under `root` ("/" on a real system): proc/meminfo,
// proc/self/cgroup and the cgroup v2 files under sys/fs/cgroup. Without a readable meminfo the
// measure is unlimited (or the cgroup's headroom).
uint64_t systemAvailableMemory(const std::string& root = "/");

// MemAvailable + SwapFree in bytes from the text of /proc/meminfo; 0 when neither is present.
uint64_t parseMemInfo(std::string_view meminfo);

} // namespace pnix::platform
