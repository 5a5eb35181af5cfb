#pragma once
// Run records: what a filter leaves in its chain during a run for others to read (the offset a
// temperature-offset filter applied, for example), kept per filter type id.

#include "basalt/RefCount.h"

#include <map>

namespace quarnet
{
class AnaFilterMetadata : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    ~AnaFilterMetadata() override = default;
    // Forgets what the last run left; called before every run of the chain.
    virtual void Reset() {}
};

// Key 0: the sum of the temperature offsets the chain's offset filters applied in the run.
class FilterTempOffsetMetadata : public AnaFilterMetadata
{
public:
    static constexpr int kKey = 0;
    explicit FilterTempOffsetMetadata(double start = 0.0) : m_offset(start) {}
    void Reset() override { m_offset = 0.0; }
    void Add(double offset) { m_offset += offset; }
    double GetValue() const { return m_offset; }

private:
    double m_offset;
};

// Key 1: the measured and the reference temperature of a reference script, from which the
// emissivity correction derives an intensity offset.
class FilterIntensityOffsetMetadata : public AnaFilterMetadata
{
public:
    static constexpr int kKey = 1;
    void Reset() override
    {
        m_valid = 0;
        m_measured = 0.0;
        m_reference = 0.0;
    }
    void Set(double measured, double reference)
    {
        m_measured = measured;
        m_reference = reference;
        m_valid = 1;
    }
    // Both values; answers whether they were set in the run.
    bool Get(double& measured, double& reference) const
    {
        measured = m_measured;
        reference = m_reference;
        return m_valid != 0;
    }

private:
    int m_valid = 0;
    double m_measured = 0.0;
    double m_reference = 0.0;
};

// Record key (0 temperature offset, 1 intensity offset) -> the chain's run record of that kind.
using AnaFilterMetadataMap = std::map<int, CRefcountPtr<AnaFilterMetadata>>;
} // namespace quarnet
