#pragma once
// Parallel loops over index ranges with per-thread accumulators, in the shape of the
// concurrency runtime the system's pixel loops were written for; oneTBB does the work behind
// non-template entry points, so this header carries no TBB include.
//
// A loop over fewer than kParallelMinItems indices runs directly on the calling thread.
// Callers hand in image rows (each a few hundred pixels or more), so from two rows on the work
// is worth sharing; oneTBB's automatic partitioner then groups indices into chunks.
//
// An exception thrown by the body ends the loop and is thrown again on the calling thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>

namespace quarnet::win
{
// Limits the threads that parallel loops use (1: everything on the calling thread; 0 or less:
// no limit). For tests.
void SetMaxParallelism(int threads);

// The slot of the calling thread among the threads of the parallel loops it takes part in
// (0 <= index < ParallelSlotCount()), or -1 for a thread that never took part in one. The
// threads running one loop have distinct slots; a thread that starts a loop keeps its slot
// afterwards.
int ParallelWorkerIndex();
// The number of worker slots of a parallel loop.
int ParallelSlotCount();

constexpr std::ptrdiff_t kParallelMinItems = 2;

namespace detail
{
// Runs body(context, begin, end) over sub-ranges of [0, count) of step indices, in parallel.
void ParallelForChunks(std::ptrdiff_t count, void* context, void (*body)(void*, std::ptrdiff_t, std::ptrdiff_t));

// first + k * step, computed without overflow in narrow or signed index types (the result
// lies between first and last, so it fits).
template <typename Index> Index NthIndex(Index first, Index step, std::ptrdiff_t k)
{
    return static_cast<Index>(static_cast<std::uintmax_t>(first) +
                              static_cast<std::uintmax_t>(k) * static_cast<std::uintmax_t>(step));
}
} // namespace detail
} // namespace quarnet::win

namespace concurrency
{
// Calls func(i) for i = first, first + step, ... below last. A step below 1 throws
// std::invalid_argument, as the original does.
template <typename Index, typename Function>
void parallel_for(Index first, Index last, Index step, const Function& func)
{
    static_assert(std::is_integral_v<Index>, "parallel_for runs over integral indices");
    if (step < 1)
        throw std::invalid_argument("parallel_for: the step must be positive");
    if (!(first < last))
        return;
    const auto span = static_cast<std::uintmax_t>(last) - static_cast<std::uintmax_t>(first);
    const std::ptrdiff_t count =
        static_cast<std::ptrdiff_t>((span + static_cast<std::uintmax_t>(step) - 1) / static_cast<std::uintmax_t>(step));
    if (count < quarnet::win::kParallelMinItems)
    {
        for (std::ptrdiff_t k = 0; k < count; ++k)
            func(quarnet::win::detail::NthIndex(first, step, k));
        return;
    }
    struct Context
    {
        const Function& func;
        Index first;
        Index step;
    } context{func, first, step};
    quarnet::win::detail::ParallelForChunks(count, &context,
                                            [](void* c, std::ptrdiff_t begin, std::ptrdiff_t end)
                                            {
                                                const Context& ctx = *static_cast<const Context*>(c);
                                                for (std::ptrdiff_t k = begin; k < end; ++k)
                                                    ctx.func(quarnet::win::detail::NthIndex(ctx.first, ctx.step, k));
                                            });
}

template <typename Index, typename Function> void parallel_for(Index first, Index last, const Function& func)
{
    parallel_for(first, last, Index(1), func);
}

// One value per thread that takes part in parallel loops, combined at the end. local() gives
// the calling thread's value, made from the initialiser on first use; a worker only ever
// touches its own. combine() and combine_each() are called when no loop uses the object.
template <typename T> class combinable
{
public:
    combinable() : combinable([] { return T(); }) {}
    template <typename Init> explicit combinable(Init init) : m_init(std::move(init))
    {
        Allocate(quarnet::win::ParallelSlotCount());
    }
    combinable(const combinable& other) : m_init(other.m_init)
    {
        Allocate(other.m_count);
        for (int i = 0; i < m_count; ++i)
            m_slots[i].value = other.m_slots[i].value;
        for (const auto& [id, slot] : other.m_outside)
            m_outside.emplace(id, std::make_unique<Slot>(*slot));
    }
    combinable& operator=(const combinable& other)
    {
        if (this != &other)
        {
            combinable copy(other);
            std::swap(m_init, copy.m_init);
            std::swap(m_slots, copy.m_slots);
            std::swap(m_count, copy.m_count);
            std::swap(m_outside, copy.m_outside);
        }
        return *this;
    }

    T& local()
    {
        bool exists;
        return local(exists);
    }
    T& local(bool& exists)
    {
        Slot& slot = SlotOfThisThread();
        exists = slot.value.has_value();
        if (!exists)
            slot.value.emplace(m_init());
        return *slot.value;
    }

    void clear()
    {
        for (int i = 0; i < m_count; ++i)
            m_slots[i].value.reset();
        std::lock_guard guard(m_outsideLock);
        m_outside.clear();
    }

    // op(a, b) -> T over all values; the initialiser's value when there is none.
    template <typename Op> T combine(Op op) const
    {
        std::optional<T> result;
        ForEach(
            [&](const T& v)
            {
                if (result)
                    result.emplace(op(*result, v));
                else
                    result.emplace(v);
            });
        return result ? std::move(*result) : m_init();
    }

    template <typename F> void combine_each(F f) const
    {
        ForEach([&](const T& v) { f(v); });
    }

private:
    // Each slot on its own cache lines, so workers do not slow each other down.
    struct alignas(64) Slot
    {
        std::optional<T> value;
    };

    void Allocate(int count)
    {
        m_count = count;
        m_slots = std::make_unique<Slot[]>(static_cast<size_t>(m_count));
    }

    Slot& SlotOfThisThread()
    {
        const int index = quarnet::win::ParallelWorkerIndex();
        if (index >= 0 && index < m_count)
            return m_slots[index];
        // A thread outside the loops' workers gets a slot of its own.
        std::lock_guard guard(m_outsideLock);
        auto& slot = m_outside[std::this_thread::get_id()];
        if (!slot)
            slot = std::make_unique<Slot>();
        return *slot;
    }

    template <typename F> void ForEach(F f) const
    {
        for (int i = 0; i < m_count; ++i)
            if (m_slots[i].value)
                f(*m_slots[i].value);
        std::lock_guard guard(m_outsideLock);
        for (const auto& [id, slot] : m_outside)
            if (slot->value)
                f(*slot->value);
    }

    std::function<T()> m_init;
    std::unique_ptr<Slot[]> m_slots;
    int m_count = 0;
    mutable std::mutex m_outsideLock;
    std::map<std::thread::id, std::unique_ptr<Slot>> m_outside;
};
} // namespace concurrency
