#include "korvalis/filters/AnaFilterAverage.h"

#include "basalt/Stream.h"
#include "korvalis/filters/AnaFilterList.h"

#include <memory>

namespace quarnet
{
namespace
{
template <class F> class AverageClassInfo : public AnaFilter::ClassInfo
{
public:
    AverageClassInfo(int type, int priority, const char* tag) : m_type(type), m_priority(priority), m_tag(tag)
    {
        Register(this);
    }
    ~AverageClassInfo() override { Unregister(this); }
    int GetTypeId() const override { return m_type; }
    int GetPriority() const override { return m_priority; }
    CString GetTag() const override { return m_tag; }
    AnaFilter* CreateForLoad(const CThermo*) const override { return new F(1); }

private:
    int m_type;
    int m_priority;
    const char* m_tag;
};

const AverageClassInfo<AnaFilterAverage>& AverageInfo()
{
    static AverageClassInfo<AnaFilterAverage> info(AnaFilterAverage::kTypeId, 0, "filter_average");
    return info;
}

const AverageClassInfo<CFilterAverageConst>& AverageConstInfo()
{
    static AverageClassInfo<CFilterAverageConst> info(CFilterAverageConst::kTypeId, 100, "filter_average_const");
    return info;
}

// Stored chains name these classes: they are known from the start.
const bool g_registered = (AverageInfo(), AverageConstInfo(), true);
} // namespace

const AnaFilter::ClassInfo* AnaFilterAverage::GetClassInfo() const
{
    return &AverageInfo();
}

const AnaFilter::ClassInfo* CFilterAverageConst::GetClassInfo() const
{
    return &AverageConstInfo();
}

void AnaFilterAverage::Save(IOStream* stream) const
{
    stream->BeginCompositeOut();
    stream->BeginRecordOut("rate");
    stream->WriteInt(m_rate);
    stream->EndCompositeOut();
}

void AnaFilterAverage::Load(IIStream* stream)
{
    stream->BeginCompositeIn();
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "rate")
            m_rate = stream->ReadInt();
        else
            stream->SkipRecord();
    }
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
    return chain.Add(std::make_unique<CFilterAverageConst>(rate)) >= 0;
}
} // namespace quarnet
