#pragma once
// The averaging filters: every value becomes the mean of a square window around it. The filter
// the user adds in the filter list (type 1) and the constant averaging behind the image commands
// "1x1", "3x3" and "5x5" (type 2), kept at most once per chain, before the ordinary filters.

#include "korvalis/filters/AnaFilter.h"
#include "korvalis/filters/BoxMean.h"

namespace quarnet
{
class AnaFilterList;

class AnaFilterAverage : public AnaFilter
{
public:
    static constexpr int kTypeId = 1;
    explicit AnaFilterAverage(int rate = 1) : m_rate(NormalizeAverageRate(rate)) {}
    const ClassInfo* GetClassInfo() const override;
    int GetRate() const { return m_rate; }
    void SetRate(int rate) { m_rate = NormalizeAverageRate(rate); }
    // The record "rate"; a stored rate is kept as read.
    void Save(IOStream* stream) const override;
    void Load(IIStream* stream) override;

protected:
    int m_rate;
};

class CFilterAverageConst : public AnaFilterAverage
{
public:
    static constexpr int kTypeId = 2;
    using AnaFilterAverage::AnaFilterAverage;
    const ClassInfo* GetClassInfo() const override;
};

// The rate of the chain's constant averaging: 1 when there is none.
int GetConstAveragingRate(const AnaFilterList& chain);
// Sets the chain's constant averaging: an existing one is removed by a rate below 2 and takes any
// other rate; without one, a new one of the rate is added (rate 1 too). True when the chain changed.
bool SetConstAveragingRate(AnaFilterList& chain, int rate);
} // namespace quarnet
