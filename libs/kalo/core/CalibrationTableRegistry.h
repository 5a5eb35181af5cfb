#pragma once
// Calibration tables shared by the thermograms of one format family: each distinct table is kept
// once for the whole process and thermograms refer to it by index.

#include "basalt/ConversionTable.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace quarnet
{

class CCalibrationTableRegistry
{
public:
    CCalibrationTableRegistry() = default;
    CCalibrationTableRegistry(const CCalibrationTableRegistry&) = delete;
    CCalibrationTableRegistry& operator=(const CCalibrationTableRegistry&) = delete;

    // The table at an index; null for an index never returned.
    const CConversionTable* Get(int64_t index) const;
    size_t GetCount() const;

private:
    friend int64_t RegisterCalibrationTable(CCalibrationTableRegistry& registry, CConversionTable* table);

    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<CConversionTable>> m_tables;
};

// Takes ownership of table. An equal table already registered (same forward points in order)
// gives its index and the new one is destroyed; otherwise the table is appended. -1 for null.
int64_t RegisterCalibrationTable(CCalibrationTableRegistry& registry, CConversionTable* table);

} // namespace quarnet
