/*
 * Replaces values by the mean of a square window whose side is the rate, and lets callers read and
 * set the one constant averaging of a filter chain. ApplyImage stops early for rates below 2 and
 * otherwise hands over to NeighbourhoodFilter, for which ComputeRect and ComputePixel supply the
 * rectangle and single-pixel means. Rates from callers, the dialog or a record pass through
 * NormalizeAverageRate before they are stored, so the window code works on a normalised rate.
 */
#include "korvalis/filters/AnaFilterAverage.h"

#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/FilterSizeDialogs.h"

#include <cstddef>

namespace quarnet
{
AnaFilterAverage::ClassInfo& AnaFilterAverage::ClassInfo::Instance()
{
    static ClassInfo info;
    return info;
}

CRefcountPtr<AnaFilter> AnaFilterAverage::ClassInfo::Create(CWnd*, const CPoint*, FilterOutsideAccess*) const
{
    return CRefcountPtr<AnaFilter>(new AnaFilterAverage(1));
}

CRefcountPtr<AnaFilter> AnaFilterAverage::ClassInfo::CreateWithParameter(int rate) const
{
    return CRefcountPtr<AnaFilter>(new AnaFilterAverage(rate));
}

CFilterAverageConst::ClassInfo& CFilterAverageConst::ClassInfo::Instance()
{
    static ClassInfo info;
    return info;
}

CRefcountPtr<AnaFilter> CFilterAverageConst::ClassInfo::Create(CWnd*, const CPoint*, FilterOutsideAccess*) const
{
    return CRefcountPtr<AnaFilter>(new CFilterAverageConst(1));
}

CString AnaFilterAverage::GetName() const
{
    CString size;
    size.Format(" : %dx%d", m_rate, m_rate);
    return TranslateText("S0157", "Averaging") + size;
}

bool AnaFilterAverage::Edit(AnaObject*, CWnd* parent, const CPoint*, FilterOutsideAccess*)
{
    CDialogFilterAverage dialog(parent);
    // Rate 3 presets choice 0 and rate 5 choice 1. The default rate 1 gives -1, and OK with that
    // choice calls no SetRate, so no sink is told although Edit returns true.
    dialog.m_choice = m_rate == 5 ? 1 : m_rate == 3 ? 0 : -1;
    if (dialog.DoModal() != IDOK)
        return false;
    if (dialog.m_choice == 0)
        SetRate(3);
    else if (dialog.m_choice == 1)
        SetRate(5);
    return true;
}

void AnaFilterAverage::ApplyImage(double* values, double* work, int width, int height, FilterRun& run)
{
    if (m_rate < 2)
        return;
    NeighbourhoodFilter::ApplyImage(values, work, width, height, run);
}

void AnaFilterAverage::ComputeRect(const RECT& rect, const double* input, double* output, int width, int height)
{
    ApplyBoxMean(m_rate, CRect(rect), input, output, width, height);
}

void AnaFilterAverage::ComputePixel(int x, int y, const double* input, double* output, int width, int height)
{
    output[static_cast<std::ptrdiff_t>(y) * width + x] = ClippedBoxMean(m_rate, x, y, input, width, height);
}

void AnaFilterAverage::SetRate(int rate)
{
    m_rate = NormalizeAverageRate(rate);
    NotifyChanged();
}

void AnaFilterAverage::SaveValues(IOStream* stream) const
{
    stream->BeginRecordOut("rate");
    stream->WriteInt(m_rate);
}

// Stores the rate directly, without the NotifyChanged that SetRate sends.
bool AnaFilterAverage::LoadValue(IIStream* stream, const CString& key)
{
    if (key != "rate")
        return false;
    // A stored rate is brought into the range the window supports.
    m_rate = NormalizeAverageRate(stream->ReadInt());
    return true;
}

int GetConstAveragingRate(const AnaFilterList& chain)
{
    // The search goes by the constant filter's type id, while the cast names the base class, which
    // holds the rate.
    const auto* filter = dynamic_cast<const AnaFilterAverage*>(chain.FindByType(CFilterAverageConst::kTypeId));
    return filter ? filter->GetRate() : 1;
}

bool SetConstAveragingRate(AnaFilterList& chain, int rate)
{
    if (auto* filter = dynamic_cast<AnaFilterAverage*>(chain.FindByType(CFilterAverageConst::kTypeId)))
    {
        // Remove reports success by a result of 0 or more, as Add does below. Rate 1 ends here;
        // rate 4 goes on to SetRate and is stored as 5.
        if (rate < 2)
            return chain.Remove(filter) >= 0;
        filter->SetRate(rate);
        return true;
    }
    return chain.Add(new CFilterAverageConst(rate)) >= 0;
}
} // namespace quarnet
