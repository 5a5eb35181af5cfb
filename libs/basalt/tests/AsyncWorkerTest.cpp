// The worker thread of automation routines: order, capacity, the running-type query, and a job
// that throws.
#include "basalt/AsyncWorker.h"
#include "basalt/CustomException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace quarnet
{
TEST(AsyncWorker, RunsJobsInOrderRefusesBeyondCapacityAndTellsRunningTypes)
{
    AsyncWorker worker(2);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::promise<void> started;
    std::vector<int> order;
    ASSERT_TRUE(worker.Post(1,
                            [&]
                            {
                                started.set_value();
                                gate.wait();
                                order.push_back(1);
                            }));
    started.get_future().wait();
    EXPECT_TRUE(worker.IsTypeRunning(1));
    EXPECT_FALSE(worker.IsTypeRunning(2));
    // The running job does not count against the capacity; two more may wait.
    EXPECT_TRUE(worker.Post(2, [&] { order.push_back(2); }));
    EXPECT_TRUE(worker.Post(3, [&] { throw new CCustomException("routine failed"); }));
    EXPECT_TRUE(worker.IsTypeRunning(2)) << "a waiting job counts";
    EXPECT_FALSE(worker.Post(4, [&] { order.push_back(4); }));
    release.set_value();
    worker.WaitIdle();
    EXPECT_EQ((std::vector<int>{1, 2}), order);
    EXPECT_FALSE(worker.IsTypeRunning(1));
    // A job that threw did not end the worker.
    EXPECT_TRUE(worker.Post(5, [&] { order.push_back(5); }));
    worker.WaitIdle();
    EXPECT_EQ(5, order.back());
}

TEST(AsyncWorker, DestructionDropsWaitingJobsAndWaitsForTheRunningOne)
{
    std::atomic<int> ran{0};
    {
        AsyncWorker worker(10);
        std::promise<void> started;
        worker.Post(1,
                    [&]
                    {
                        started.set_value();
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        ++ran;
                    });
        started.get_future().wait();
        for (int i = 0; i < 5; ++i)
            worker.Post(2, [&] { ran += 100; });
    }
    EXPECT_EQ(1, ran.load());
}
} // namespace quarnet
