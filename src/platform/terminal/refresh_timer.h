// When the screen is due again during long work, without a clock read on every software
// interrupt: arm() starts an interval on a thread of its own; once it has passed, due() becomes
// true and the machine is asked for a front end tick, as the PC's timer interrupt would raise a
// flag. The thread sleeps when not armed (while the program waits for a key it is not woken) and
// takes no signals.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pc::term {

class RefreshTimer {
public:
    explicit RefreshTimer(std::chrono::milliseconds interval);
    ~RefreshTimer();
    RefreshTimer(const RefreshTimer&) = delete;
    RefreshTimer& operator=(const RefreshTimer&) = delete;

    // Starts the interval afresh and clears due().
    void arm();
    // True once the interval since the last arm() has passed: one relaxed load.
    bool due() const { return due_.load(std::memory_order_relaxed); }

private:
    void run();

    std::chrono::milliseconds interval_;
    std::atomic<bool> due_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::chrono::steady_clock::time_point deadline_{};
    bool armed_ = false, stopping_ = false;
    std::thread thread_;
};

}  // namespace pc::term
