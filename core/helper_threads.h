#pragma once
// Helper threads kept for the life of the process, so that work split over the cores many times
// a second does not pay for starting threads, nor for waking a sleeping core, every time.
#include <functional>

namespace pnix {

// How many threads runOnHelpers runs a job on, the caller included: the machine's cores.
int helperThreadCount();

// Runs `job` on helperThreadCount() threads at once, the calling thread being one of them, and
// returns when every run has returned. The job shares out its own work (for example by taking
// items from an atomic counter). While another call is running on the helpers, the job runs on
// the calling thread alone.
void runOnHelpers(const std::function<void()>& job);

} // namespace pnix
