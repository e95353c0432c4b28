// A second thread for the file I/O of a long voice, so that it overlaps the conversion.
#pragma once

#include "failure.hpp"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace voxpak {

// Runs jobs one at a time, in the order given, on a thread of its own. Once a job fails no
// further job is run, and every later call returns that first failure.
class io_thread {
  public:
    using job = std::function<outcome()>;

    io_thread() = default;
    io_thread(const io_thread&) = delete;
    io_thread& operator=(const io_thread&) = delete;
    // Finishes the job in hand, then ends the thread.
    ~io_thread();

    // Waits for the job before to finish, then hands over `next`.
    outcome run(job next);
    // Waits for the job in hand to finish.
    outcome wait();

  private:
    void serve();

    std::mutex mutex_;
    std::condition_variable changed_;
    job job_;               // the job in hand, empty when there is none
    bool stopping_ = false; // the thread is to end once the job in hand is done
    outcome error_;
    // Last, so that it starts after the members it uses.
    std::thread thread_{[this] { serve(); }};
};

} // namespace voxpak
