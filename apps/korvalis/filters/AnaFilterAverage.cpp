#include "korvalis/filters/AnaFilterAverage.h"

#include "basalt/Stream.h"
#include "korvalis/filters/AnaFilterList.h"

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
    CString name;
    name.Format("Averaging : %dx%d", m_rate, m_rate);
    return name;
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
    const auto* filter = dynamic_cast<const AnaFilterAverage*>(chain.FindByType(CFilterAverageConst::kTypeId));
    return filter ? filter->GetRate() : 1;
}

bool SetConstAveragingRate(AnaFilterList& chain, int rate)
{
    if (auto* filter = dynamic_cast<AnaFilterAverage*>(chain.FindByType(CFilterAverageConst::kTypeId)))
    {
        if (rate < 2)
            return chain.Remove(filter) >= 0;
        filter->SetRate(rate);
        return true;
    }
    return chain.Add(new CFilterAverageConst(rate)) >= 0;
}
} // namespace quarnet
