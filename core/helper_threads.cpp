#include "core/helper_threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pnix {
namespace {

// Threads waiting for each other keep looking this long before they sleep: jobs often come in
// quick succession, and waking a sleeping core can take longer than a job.
constexpr auto kStayAwake = std::chrono::microseconds(300);

// Waits until `ready` holds, first awake for a moment; the rest of the wait is the caller's.
template <typename Ready> void lookAwhile(Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + kStayAwake;
    while (!ready() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

class Helpers {
public:
    explicit Helpers(int count)
        : count_(count)
    {
        for (int i = 0; i < count; ++i)
            std::thread([this] { serve(); }).detach();
    }

    // Returns false without running anything when another job is on the helpers.
    bool run(const std::function<void()>& job)
    {
        std::unique_lock busy(busy_, std::try_to_lock);
        if (!busy)
            return false;
        {
            std::lock_guard guard(lock_);
            job_ = &job;
            running_.store(count_, std::memory_order_relaxed);
            generation_.fetch_add(1, std::memory_order_release);
        }
        wake_.notify_all();
        job();
        lookAwhile([this] { return running_.load(std::memory_order_acquire) == 0; });
        std::unique_lock guard(lock_);
        done_.wait(guard, [this] { return running_.load(std::memory_order_acquire) == 0; });
        job_ = nullptr;
        return true;
    }

private:
    void serve()
    {
        uint64_t seen = 0;
        for (;;) {
            lookAwhile([&] { return generation_.load(std::memory_order_acquire) != seen; });
            const std::function<void()>* job;
            {
                std::unique_lock guard(lock_);
                wake_.wait(guard, [&] { return generation_.load(std::memory_order_relaxed) != seen; });
                seen = generation_.load(std::memory_order_relaxed);
                job = job_;
            }
            (*job)();
            if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                std::lock_guard guard(lock_);
                done_.notify_one();
            }
        }
    }

    const int count_;
    std::mutex busy_; // held by the caller of the job on the helpers
    std::mutex lock_;
    std::condition_variable wake_, done_;
    std::atomic<uint64_t> generation_ { 0 };
    const std::function<void()>* job_ = nullptr;
    std::atomic<int> running_ { 0 }; // helpers still in the job
};

} // namespace

int helperThreadCount()
{
    static const int count = int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    return count;
}

void runOnHelpers(const std::function<void()>& job)
{
    if (helperThreadCount() == 1) {
        job();
        return;
    }
    // Never destroyed: the helpers outlive every caller, including static destructors.
    static Helpers* const helpers = new Helpers(helperThreadCount() - 1);
    if (!helpers->run(job))
        job();
}

} // namespace pnix
