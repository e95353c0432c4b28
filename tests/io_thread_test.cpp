#include "convert/io_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace voxpak {
namespace {

// Each job checks that it runs alone and after every job before it; run() returns only once
// the job before has finished, so the caller may then reuse what that job used.
TEST(IoThread, RunsEveryJobInOrderOneAtATime) {
    constexpr int jobs = 20000;
    std::vector<int> order;
    std::atomic<int> finished{0};
    std::atomic<int> running{0};
    bool overlapped = false;
    {
        io_thread thread;
        for (int job = 0; job < jobs; ++job) {
            ASSERT_FALSE(thread.run([&, job] {
                overlapped |= running.fetch_add(1) != 0;
                order.push_back(job);
                running.fetch_sub(1);
                finished.store(job + 1);
                return outcome{};
            }));
            ASSERT_GE(finished.load(), job) << "run() returned before the job before it ended";
        }
        ASSERT_FALSE(thread.wait());
        EXPECT_EQ(finished.load(), jobs);
    }
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), std::size_t{jobs});
    for (int job = 0; job < jobs; ++job) {
        ASSERT_EQ(order[job], job);
    }
}

// A failed job is returned by the next call and by every later one, and no job after it runs.
TEST(IoThread, TheFirstFailureEndsTheJobs) {
    std::atomic<int> ran{0};
    io_thread thread;
    ASSERT_FALSE(thread.run([&] {
        ++ran;
        return outcome{failure{"Error writing output file", "No space left on device"}};
    }));
    const outcome next = thread.run([&] {
        ++ran;
        return outcome{};
    });
    ASSERT_TRUE(next);
    EXPECT_EQ(next->message, "Error writing output file");
    EXPECT_EQ(next->reason, "No space left on device");
    const outcome last = thread.wait();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->reason, next->reason);
    EXPECT_EQ(ran.load(), 1);
}

// A thread given nothing to do ends at once.
TEST(IoThread, EndsWithoutJobs) {
    const io_thread thread;
}

} // namespace
} // namespace voxpak
