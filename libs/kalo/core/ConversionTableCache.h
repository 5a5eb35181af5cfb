#pragma once
// Tables of 65536 temperatures, one per raw value, for formats whose conversion depends only on a
// handful of thermogram parameters, kept in a small process-wide cache per format family.

#include "win/Sync.h"
#include "win/Types.h"

#include <cstdint>
#include <map>
#include <memory>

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

class CConversionTableCache
{
public:
    // Fills table[0..length) for the thermogram's parameters.
    typedef void (*PFN_BUILD_TABLE)(int length, const CThermo* thermo, double* table);

    static constexpr int kTableLength = 65536;
    static constexpr int kCapacity = 10;

    explicit CConversionTableCache(PFN_BUILD_TABLE builder, int length = kTableLength, int capacity = kCapacity);
    ~CConversionTableCache();

    // The table of the thermogram's parameters, built on a miss (evicting the least recently
    // used table when full). The caller holds the lock (Lock) from before the call until it has
    // read the table: once released, another caller's eviction may free it. Throws
    // CMemoryException when a table cannot be allocated.
    const double* GetCachedConversionTable(const CThermo* thermo);

    // Holds the cache's lock (re-entrant) for its lifetime.
    class Lock
    {
    public:
        explicit Lock(CConversionTableCache& cache);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        CConversionTableCache& m_cache;
    };
    CRITICAL_SECTION* GetCriticalSection() { return &m_lock; }

    int GetLength() const { return m_length; }
    // The number of tables held.
    size_t GetTableCount();
    // Whether a table for these parameters is held (no use is recorded).
    bool Contains(const ConversionKey& key);
    // Drops every table and restarts the use counter. For tests that change the unit.
    void ClearForTests();

private:
    struct Entry
    {
        int32_t stamp = 0;
        std::unique_ptr<double[]> table;
    };

    CConversionTableCache(const CConversionTableCache&) = delete;
    CConversionTableCache& operator=(const CConversionTableCache&) = delete;

    CRITICAL_SECTION m_lock;
    std::map<ConversionKey, Entry> m_tables;
    int32_t m_counter = 0;
    PFN_BUILD_TABLE m_builder;
    int m_length;
    int m_capacity;
};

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
