/*
 * Checks the parallel loop and the per-thread accumulator that goes with it. Loop bodies write
 * either to atomics or to their own thread's slot from local(), and the slots are merged by
 * combine once the loop has returned. The tests compare the outcome with a serial calculation, so
 * they hold for whatever number of threads takes part.
 */
#include "win/Parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
using concurrency::combinable;
using concurrency::parallel_for;

// Restores the unlimited setting whatever the test did.
struct ParallelismLimit
{
    // The limit is process-wide, and 0 lifts it again, so a test that returns early cannot slow
    // down the ones after it.
    explicit ParallelismLimit(int threads) { quarnet::win::SetMaxParallelism(threads); }
    ~ParallelismLimit() { quarnet::win::SetMaxParallelism(0); }
};

TEST(ParallelTest, CombinableSumEqualsTheSerialSum)
{
    constexpr int kItems = 1000000;
    int64_t serial = 0;
    // The total is about 1.5 * 10^12, far beyond 32 bits, hence the cast before multiplying.
    for (int i = 0; i < kItems; ++i)
        serial += static_cast<int64_t>(i) * (i % 7);

    for (int threads : {1, 0})
    {
        SCOPED_TRACE(threads == 1 ? "one thread" : "all threads");
        ParallelismLimit limit(threads);
        combinable<int64_t> sum;
        parallel_for(0, kItems, [&](int i) { sum.local() += static_cast<int64_t>(i) * (i % 7); });
        EXPECT_EQ(sum.combine([](int64_t a, int64_t b) { return a + b; }), serial);
        int64_t each = 0;
        // The function adds to a plain variable, which works only because combine_each hands it
        // one slot after another.
        sum.combine_each([&](int64_t v) { each += v; });
        EXPECT_EQ(each, serial);
    }
}

TEST(ParallelTest, VisitsEveryIndexOnce)
{
    struct Case
    {
        int first, last, step;
    };
    // Covers negative starts, a last step that overshoots (-5 to 5 by 2 visits -5, -3, -1, 1, 3)
    // and empty ranges, both equal and reversed, which visit nothing.
    const Case cases[] = {{0, 1000, 1}, {-5, 5, 2}, {0, 1, 1}, {3, 3, 1}, {7, 2, 1}, {0, 17, 4}, {0, 16, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " step " << c.step);
        // Index i is counted in element i + 1000, so cases must stay within -1000 to 999.
        // Counting, rather than marking, reveals an index visited twice.
        std::vector<std::atomic<int>> hits(2000);
        parallel_for(c.first, c.last, c.step, [&](int i) { ++hits[static_cast<size_t>(i + 1000)]; });
        // Looks at the whole range, so a visit outside the loop's bounds is noticed too.
        for (int i = -1000; i < 1000; ++i)
        {
            const bool expected = i >= c.first && i < c.last && (i - c.first) % c.step == 0;
            ASSERT_EQ(hits[static_cast<size_t>(i + 1000)].load(), expected ? 1 : 0) << i;
        }
    }
    // A narrow index type whose range the loop spans almost whole.
    std::atomic<int> count{0};
    std::atomic<int> bad{0};
    // The span of 60000 is more than an int16_t can hold, so the loop must compute its length and
    // offsets in a wider type.
    parallel_for<int16_t>(-30000, 30000, 7,
                          [&](int16_t i)
                          {
                              ++count;
                              if ((i + 30000) % 7 != 0)
                                  ++bad;
                          });
    // Rounds up: 60000 / 7 is 8571.4, which makes 8572 visits.
    EXPECT_EQ(count, (60000 + 6) / 7);
    EXPECT_EQ(bad, 0);
}

TEST(ParallelTest, ErrorsReachTheCaller)
{
    EXPECT_THROW(parallel_for(0, 10, 0, [](int) {}), std::invalid_argument);
    // The body may throw on a worker thread; the exception must be carried over and thrown again
    // from parallel_for with its type kept.
    EXPECT_THROW(parallel_for(0, 1000,
                              [](int i)
                              {
                                  if (i == 500)
                                      throw std::runtime_error("row 500 is broken");
                              }),
                 std::runtime_error);
}

TEST(ParallelTest, CombinableValues)
{
    std::atomic<int> made{0};
    // Each new slot starts with -1, so the number of -1 entries in a merged list tells how many
    // slots there were.
    combinable<std::vector<int>> lists(
        [&]
        {
            ++made;
            return std::vector<int>{-1};
        });
    // Nothing stored: combine gives the initialiser's value.
    EXPECT_EQ(lists.combine([](std::vector<int> a, const std::vector<int>&) { return a; }), std::vector<int>{-1});

    bool exists = true;
    // The flag tells whether this thread's slot existed before the call: false the first time,
    // true the second.
    lists.local(exists).push_back(1);
    EXPECT_FALSE(exists);
    lists.local(exists).push_back(2);
    EXPECT_TRUE(exists);
    // A thread that never joined a loop gets a slot of its own.
    std::thread([&] { lists.local().push_back(3); }).join();

    auto concat = [](std::vector<int> a, const std::vector<int>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Two slots exist, {-1, 1, 2} and {-1, 3}. The order in which they are merged is not fixed,
    // hence the sort.
    std::vector<int> all = lists.combine(concat);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<int>{-1, -1, 1, 2, 3}));

    // The copy has slots of its own: after clear the original is back to its initial value, while
    // the copy keeps all five numbers.
    const combinable<std::vector<int>> copy(lists);
    lists.clear();
    EXPECT_EQ(lists.combine(concat), std::vector<int>{-1});
    all = copy.combine(concat);
    EXPECT_EQ(all.size(), 5u);

    // Each slot is made once, by the first local() of its thread.
    made = 0;
    combinable<int> counts(
        [&]
        {
            ++made;
            return 0;
        });
    parallel_for(0, 100000, [&](int) { ++counts.local(); });
    EXPECT_EQ(counts.combine([](int a, int b) { return a + b; }), 100000);
    EXPECT_GE(made.load(), 1);
    // The initialiser runs per slot and not per index, so 100000 calls of local() are bounded by
    // the slot count.
    EXPECT_LE(made.load(), quarnet::win::ParallelSlotCount() + 1);
}
} // namespace
