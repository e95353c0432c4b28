/*
 * Passes jobs from callers to one worker thread through a single slot, job_, with one condition
 * variable signalling both that it was filled and that it was emptied.
 */
#include "io_thread.hpp"

#include <utility>

namespace voxpak {

io_thread::~io_thread() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !job_; });
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

outcome io_thread::run(job next) {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !job_; });
        // A failure stays in error_, since no later job runs to overwrite it.
        if (error_) {
            return error_;
        }
        job_ = std::move(next);
    }
    changed_.notify_all();
    return std::nullopt;
}

outcome io_thread::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !job_; });
    return error_;
}

void io_thread::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return job_ || stopping_; });
        if (!job_) {
            return;
        }
        // Unlocked so that callers can reach their wait meanwhile; job_ stays set, which keeps
        // run() from refilling the slot.
        lock.unlock();
        outcome result = job_();
        lock.lock();
        error_ = std::move(result);
        job_ = nullptr;
        changed_.notify_all();
    }
}

} // namespace voxpak
