/*
 * Hands loops over index ranges to oneTBB and tells each thread its slot in the current task
 * arena, while the optional thread limit is one global object that acts for as long as it exists.
 */
#include "win/Parallel.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>

namespace quarnet::win
{
namespace
{
std::mutex g_limitLock;
std::unique_ptr<tbb::global_control> g_limit;
} // namespace

void SetMaxParallelism(int threads)
{
    std::lock_guard guard(g_limitLock);
    // With 0 or less nothing replaces the old limit, so this reset is what lifts it.
    g_limit.reset();
    if (threads > 0)
        g_limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                        static_cast<size_t>(threads));
}

int ParallelWorkerIndex()
{
    const int index = tbb::this_task_arena::current_thread_index();
    return index >= 0 ? index : -1;
}

int ParallelSlotCount()
{
    return std::max({1, tbb::info::default_concurrency(), tbb::this_task_arena::max_concurrency()});
}

namespace detail
{
void ParallelForChunks(std::ptrdiff_t count, void* context, void (*body)(void*, std::ptrdiff_t, std::ptrdiff_t))
{
    // Returns only when the chunks are done, so context may live on the caller's stack.
    tbb::parallel_for(
        tbb::blocked_range<std::ptrdiff_t>(0, count),
        [&](const tbb::blocked_range<std::ptrdiff_t>& r) { body(context, r.begin(), r.end()); },
        tbb::auto_partitioner());
}
} // namespace detail
} // namespace quarnet::win
