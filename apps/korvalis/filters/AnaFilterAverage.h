#pragma once
// The averaging filters: every value becomes the mean of a square window around it. The filter
// the user adds in the filter list (type 1) and the constant averaging behind the image commands
// "1x1", "3x3" and "5x5" (type 2), kept at most once per chain, before the ordinary filters.

#include "korvalis/filters/BoxMean.h"
#include "korvalis/filters/FilterClassTable.h"
#include "korvalis/filters/NeighbourhoodFilter.h"

#include <memory>

namespace quarnet
{
class AnaFilterList;

class AnaFilterAverage : public NeighbourhoodFilter
{
public:
    static constexpr int kTypeId = 1;
    class ClassInfo : public TableFilterClassInfo
    {
    public:
        static ClassInfo& Instance();
        ClassInfo() : TableFilterClassInfo(kTypeId) {}
        // Rate 1; no dialog even with a parent.
        CRefcountPtr<AnaFilter> Create(CWnd* parent, const CPoint* position,
                                       FilterOutsideAccess* access) const override;
        CRefcountPtr<AnaFilter> CreateWithParameter(int rate) const override;
    };

    explicit AnaFilterAverage(int rate = 1) : AnaFilterAverage(&ClassInfo::Instance(), rate) {}
    int GetMargin() const override { return m_rate / 2; }
    // "Averaging : 3x3".
    CString GetName() const override;
    // The dialog with the rate preset (3 and 5; any other rate presets nothing); OK sets the
    // chosen rate, or keeps the rate when nothing is chosen.
    bool Edit(AnaObject* object, CWnd* parent, const CPoint* position, FilterOutsideAccess* access) override;
    // The record "rate".
    void SaveValues(IOStream* stream) const override;
    // A stored rate is normalised: the running mean holds at most five values, and an even rate
    // has no centred window (a stored 4 reads 5).
    bool LoadValue(IIStream* stream, const CString& key) override;
    // Rates below 2 leave the values and the work array untouched.
    void ApplyImage(double* values, double* work, int width, int height, FilterRun& run) override;

    int GetRate() const { return m_rate; }
    // Stores NormalizeAverageRate(rate) and tells the sinks.
    void SetRate(int rate);

protected:
    AnaFilterAverage(const AnaFilter::ClassInfo* info, int rate)
        : NeighbourhoodFilter(info), m_rate(NormalizeAverageRate(rate))
    {
    }
    // The box mean over the rectangle (direct or running) and, for spots and lines, the mean of
    // the pixel's window cut to the image.
    void ComputeRect(const RECT& rect, const double* input, double* output, int width, int height) override;
    void ComputePixel(int x, int y, const double* input, double* output, int width, int height) override;

    int m_rate;
};

class CFilterAverageConst : public AnaFilterAverage
{
public:
    static constexpr int kTypeId = 2;
    class ClassInfo : public TableFilterClassInfo
    {
    public:
        static ClassInfo& Instance();
        ClassInfo() : TableFilterClassInfo(kTypeId) {}
        CRefcountPtr<AnaFilter> Create(CWnd* parent, const CPoint* position,
                                       FilterOutsideAccess* access) const override;
    };
    explicit CFilterAverageConst(int rate = 1) : AnaFilterAverage(&ClassInfo::Instance(), rate) {}
};

// The rate of the chain's constant averaging: 1 when there is none.
int GetConstAveragingRate(const AnaFilterList& chain);
// Sets the chain's constant averaging: an existing one is removed by a rate below 2 and takes any
// other rate; without one, a new one of the rate is added (rate 1 too). True when the chain changed.
bool SetConstAveragingRate(AnaFilterList& chain, int rate);
} // namespace quarnet
