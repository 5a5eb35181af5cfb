#pragma once
// Tables of 65536 temperatures, one per raw value, for formats whose conversion depends only on a
// handful of thermogram parameters, kept in a small process-wide cache per format family.

#include "kalo/core/ConversionTableCacheFwd.h"
#include "win/Sync.h"
#include "win/Types.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <new>

namespace quarnet
{

class CThermo;

// The thermogram parameters a table depends on, ordered lexicographically in this order; the
// calibration table index compares as an unsigned number (so -1 sorts last). The last two fields
// are what a table also depends on: whether the values are temperatures (converted into the
// current unit) and that unit, so two thermograms that differ only there never share a table.
struct ConversionKey
{
    double emissivity = 0;
    double ambient = 0;
    double fullMin = 0;
    double fullMax = 0;
    float A[5] = {};
    double transmission = 0;
    int64_t calibrationTable = 0;
    double signalBase = 0;
    double sensitivity = 0;
    bool temperatureValues = false;
    int unit = 0;

    static ConversionKey FromThermo(const CThermo* thermo);
    bool operator<(const ConversionKey& other) const;
};

// Throws CMemoryException; what a cache does when a table cannot be allocated.
[[noreturn]] void ThrowConversionTableMemory();

// The cache, over a key type that is formed from a thermogram (Key::FromThermo) and ordered by
// its operator<. A format family whose tables depend on more parameters than ConversionKey holds
// brings a key of its own. A table is an array of length elements, doubles unless the family
// keeps tables of another kind (value-initialised before the builder fills them).
template <class Key, class Table> class CConversionTableCacheT
{
public:
    // Fills table[0..length) for the thermogram's parameters.
    typedef void (*PFN_BUILD_TABLE)(int length, const CThermo* thermo, Table* table);

    static constexpr int kTableLength = 65536;
    static constexpr int kCapacity = 10;

    explicit CConversionTableCacheT(PFN_BUILD_TABLE builder, int length = kTableLength, int capacity = kCapacity)
        : m_builder(builder), m_length(length < 1 ? 1 : length), m_capacity(capacity < 1 ? 1 : capacity)
    {
        InitializeCriticalSection(&m_lock);
    }
    ~CConversionTableCacheT() { DeleteCriticalSection(&m_lock); }

    // The table of the thermogram's parameters, built on a miss (evicting the least recently
    // used table when full). The caller holds the lock (Lock) from before the call until it has
    // read the table: once released, another caller's eviction may free it. Throws
    // CMemoryException when a table cannot be allocated.
    const Table* GetCachedConversionTable(const CThermo* thermo)
    {
        Lock lock(*this);
        const int32_t used = m_counter++;
        const Key key = Key::FromThermo(thermo);
        if (auto found = m_tables.find(key); found != m_tables.end())
        {
            found->second.stamp = used + 1;
            return found->second.table.get();
        }
        Entry entry;
        if (static_cast<int>(m_tables.size()) >= m_capacity)
        {
            // The least recently used; among equal stamps the first in key order. Its array takes
            // the new table (cleared as a new one would be): a sequence whose every frame has
            // parameters of its own then builds its tables without asking for fresh memory.
            auto oldest = m_tables.begin();
            for (auto it = m_tables.begin(); it != m_tables.end(); ++it)
                if (it->second.stamp < oldest->second.stamp)
                    oldest = it;
            entry.table = std::move(oldest->second.table);
            m_tables.erase(oldest);
            std::fill_n(entry.table.get(), m_length, Table());
        }
        else
        {
            entry.table.reset(new (std::nothrow) Table[static_cast<size_t>(m_length)]());
            if (!entry.table)
                ThrowConversionTableMemory();
        }
        m_builder(m_length, thermo, entry.table.get());
        entry.stamp = m_counter;
        return m_tables.emplace(key, std::move(entry)).first->second.table.get();
    }

    // Holds the cache's lock (re-entrant) for its lifetime.
    class Lock
    {
    public:
        explicit Lock(CConversionTableCacheT& cache) : m_cache(cache) { EnterCriticalSection(&m_cache.m_lock); }
        ~Lock() { LeaveCriticalSection(&m_cache.m_lock); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        CConversionTableCacheT& m_cache;
    };
    CRITICAL_SECTION* GetCriticalSection() { return &m_lock; }

    int GetLength() const { return m_length; }
    // The number of tables held.
    size_t GetTableCount()
    {
        Lock lock(*this);
        return m_tables.size();
    }
    // Whether a table for these parameters is held (no use is recorded).
    bool Contains(const Key& key)
    {
        Lock lock(*this);
        return m_tables.count(key) != 0;
    }
    // Drops every table and restarts the use counter.
    void Clear()
    {
        Lock lock(*this);
        m_tables.clear();
        m_counter = 0;
    }
    // The same, for tests that change the unit.
    void ClearForTests() { Clear(); }

private:
    struct Entry
    {
        int32_t stamp = 0;
        std::unique_ptr<Table[]> table;
    };

    CConversionTableCacheT(const CConversionTableCacheT&) = delete;
    CConversionTableCacheT& operator=(const CConversionTableCacheT&) = delete;

    CRITICAL_SECTION m_lock;
    std::map<Key, Entry> m_tables;
    int32_t m_counter = 0;
    PFN_BUILD_TABLE m_builder;
    int m_length;
    int m_capacity;
};

// CConversionTableCache (ConversionTableCacheFwd.h) is the cache keyed by ConversionKey, which most
// formats use.
extern template class CConversionTableCacheT<ConversionKey>;

// The cache of the Universal format.
CConversionTableCache& UniversalConversionCache();
// GetCachedConversionTable of the Universal cache.
const double* GetCachedConversionTable(const CThermo* thermo);

// The Universal table: entry i is i x A1 + signal base (Kelvin), in the current unit when the
// values are temperatures, and the invalid marker above the digit range A2. Allocates the table
// (new[]) when none is given; returns it.
double* CreateConversionTable(int length, const CThermo* thermo, double* table = nullptr);
// The same rule applied to signal values (doubles) of a rectangle.
void ConvertSignalsToTemperatures(int signalStride, int outStride, const RECT& rect, const double* signals, double* out,
                                  const CThermo* thermo);
// out[y * outStride + x] = table[raw[y * rawStride + x]] over the rectangle; rows in parallel.
void ApplyConversionTable(int rawStride, int outStride, const RECT& rect, const WORD* raw, double* out,
                          const double* table);

} // namespace quarnet
