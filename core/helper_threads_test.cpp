#include "core/helper_threads.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

namespace pnix {
namespace {

// Each call runs the job once on every helper thread, the caller among them, and returns only
// when all runs have returned; in quick succession (helpers still awake) and after a pause
// (helpers asleep).
TEST(HelperThreads, EveryThreadRunsTheJobOnceAndTheCallWaitsForAll)
{
    for (const auto pause : { std::chrono::milliseconds(0), std::chrono::milliseconds(5) }) {
        for (int call = 0; call < 50; ++call) {
            std::this_thread::sleep_for(pause);
            std::atomic<int> runs { 0 }, finished { 0 };
            std::mutex lock;
            std::set<std::thread::id> threads;
            runOnHelpers([&] {
                ++runs;
                {
                    std::lock_guard guard(lock);
                    threads.insert(std::this_thread::get_id());
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++finished;
            });
            ASSERT_EQ(finished.load(), helperThreadCount());
            ASSERT_EQ(runs.load(), helperThreadCount());
            ASSERT_EQ(threads.size(), size_t(helperThreadCount()));
            ASSERT_TRUE(threads.count(std::this_thread::get_id()));
        }
    }
}

// A second caller while the helpers are busy, and a call from inside a job, run their job on
// their own thread instead of waiting for the helpers.
TEST(HelperThreads, CallsWhileBusyRunOnTheCallingThread)
{
    std::atomic<int> nested { 0 };
    runOnHelpers([&] { runOnHelpers([&] { ++nested; }); });
    EXPECT_EQ(nested.load(), helperThreadCount());

    std::atomic<int> total { 0 };
    auto caller = [&] {
        for (int call = 0; call < 200; ++call) {
            std::atomic<bool> ranHere { false };
            const auto me = std::this_thread::get_id();
            runOnHelpers([&] {
                if (std::this_thread::get_id() == me)
                    ranHere = true;
                ++total;
            });
            ASSERT_TRUE(ranHere.load());
        }
    };
    std::thread other(caller);
    caller();
    other.join();
    EXPECT_GE(total.load(), 400);
}

} // namespace
} // namespace pnix
