#include "platform/terminal/refresh_timer.h"

#include <signal.h>

#include "platform/pc/machine.h"

namespace pc::term {

RefreshTimer::RefreshTimer(std::chrono::milliseconds interval) : interval_(interval) {
    // The thread inherits the mask: every signal stays with the program's own thread.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    thread_ = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

RefreshTimer::~RefreshTimer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_one();
    thread_.join();
}

void RefreshTimer::arm() {
    {
        std::lock_guard lock(mutex_);
        due_.store(false, std::memory_order_relaxed);
        deadline_ = std::chrono::steady_clock::now() + interval_;
        armed_ = true;
    }
    changed_.notify_one();
}

void RefreshTimer::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!armed_) {
            changed_.wait(lock);
            continue;
        }
        // A re-arm while asleep moves the deadline; the wait then goes on to the new one.
        if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ &&
            std::chrono::steady_clock::now() >= deadline_) {
            armed_ = false;
            due_.store(true, std::memory_order_relaxed);
            request_front_tick();
        }
    }
}

}  // namespace pc::term
