#pragma once
// Contrast enhancement: from the histogram of a thermogram over its display range, a monotone
// mapping of that range onto itself that spreads the palette over the values that occur. The
// renderer applies it to each value, or the palette bakes it in (KaloPalette::Remap).

#include "basalt/RefCount.h"
#include "win/String.h"

#include <cstdint>
#include <vector>

namespace quarnet
{

class CHistogram;
class CThermo;

enum e_ContrastEnhancementMethod : int32_t
{
    e_ContrastNone = 0,
    e_HistogramProjection = 1,
    e_HistogramEqualization = 2,
    e_RecursivePlateauEqualization = 3,
    e_PlateauEqualization = 4
};

// A mapping of [minimum, maximum] onto itself through a table of the palette share below the
// centre of each bin, interpolated between bin centres. Moved, not copied.
class HistogramTransform
{
public:
    HistogramTransform() = default;
    HistogramTransform(HistogramTransform&&) = default;
    HistogramTransform& operator=(HistogramTransform&&) = default;
    HistogramTransform(const HistogramTransform&) = delete;
    HistogramTransform& operator=(const HistogramTransform&) = delete;

    // The transformed value, weighted with the value itself; values outside the table's span (and
    // every value of an empty transform) come back unchanged.
    double Apply(double value) const;

    int32_t m_bins = 0;
    double m_minimum = 0;
    double m_maximum = 0;
    std::vector<double> m_table;
    double m_weight = 1;
};

struct ContrastEnhancement
{
    e_ContrastEnhancementMethod m_method = e_ContrastNone;
    double m_parameter = 0.5;

    // The record text of a method ("none" for any value outside 1 to 4).
    static CString ToString(e_ContrastEnhancementMethod method);
    // The transform of the method for a histogram (an empty one for none).
    HistogramTransform MakeTransform(const CHistogram& histogram) const;
};

// Builds out from the thermogram's cached histogram (raw values when rawValues is non-zero, else
// temperatures) resampled onto 256 bins over [low, high]. 0 when the method is none or there is
// no histogram to take, 1 otherwise.
int GetContrastTransform(const CThermo& thermo, const ContrastEnhancement& contrast, double low, double high,
                         int rawValues, HistogramTransform& out);

// Maps a palette position onto the enhanced position.
class PaletteContrastEnhancer : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    virtual double Map(double position) const = 0;
};

class PaletteContrastEnhancerImpl : public PaletteContrastEnhancer
{
public:
    // low and high: the display range in the transform's units.
    PaletteContrastEnhancerImpl(HistogramTransform transform, double low, double high);
    double Map(double position) const override;

private:
    HistogramTransform m_transform;
    double m_low;
    double m_high;
};

} // namespace quarnet
