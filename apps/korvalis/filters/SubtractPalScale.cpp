#include "korvalis/filters/SubtractPalScale.h"

#include "kalo/core/TemperatureUnit.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/filters/SubtractDoc.h"
#include "korvalis/shell/PaletteDefaults.h"

#include <algorithm>

namespace quarnet
{
int SubtractPalScaleHost::HasThermo()
{
    return m_document && m_document->GetSourcePicture() ? 1 : 0;
}

CString SubtractPalScaleHost::GetUnitText()
{
    if (m_document)
        if (CRefcountPtr<ThermoPicture> picture = m_document->GetSourcePicture())
            return ValueUnit(picture->GetThermo());
    return CurrentTemperatureUnit().GetSymbol(0);
}

int SubtractPalScaleHost::GetRange(int type, double& min, double& max)
{
    min = 0.0;
    max = -1.0;
    if (!m_document)
        return 0;
    bool any = false;
    for (int slot : {CSubtractDoc::kFirst, CSubtractDoc::kSecond})
    {
        CRefcountPtr<ThermoPicture> picture = m_document->GetPicture(slot);
        double lo = 0.0, hi = -1.0;
        if (!picture || !picture->GetThermo() || !picture->GetThermo()->GetRange(type, lo, hi))
            continue;
        if (!any)
        {
            min = lo;
            max = hi;
            any = true;
        }
        else
        {
            min = std::min(min, lo);
            max = std::max(max, hi);
        }
    }
    return max > min ? 1 : 0;
}

void SubtractPalScaleHost::SetCustomRange(double min, double max)
{
    m_customMin = min;
    m_customMax = max;
}

int SubtractPalScaleHost::GetCustomRange(double& min, double& max)
{
    min = m_customMin;
    max = m_customMax;
    return max > min ? 1 : 0;
}

void SubtractPalScaleHost::NotifyChanged() const
{
    if (m_owner)
        m_owner->OnHostChanged(nullptr);
}

SubtractPalScaleFrontEnd::SubtractPalScaleFrontEnd(CSubtractDoc* document)
    : m_document(document), m_host(new SubtractPalScaleHost(document)), m_scale(std::make_unique<PalScale>(*m_host))
{
    GetPaletteDefaults().ApplyTo(*m_scale);
    m_scale->AddSink(*this);
}

SubtractPalScaleFrontEnd::~SubtractPalScaleFrontEnd()
{
    m_scale->RemoveSink(*this);
    m_scale.reset();
}

void SubtractPalScaleFrontEnd::Assign(ThermoPicture* picture, int palette, int range)
{
    if (!picture)
        return;
    PalScaleAssigner assigner(PalScaleAssigner::copy_range_values);
    assigner.Assign(picture->GetPalScale(), *m_scale, palette, range);
}

void SubtractPalScaleFrontEnd::AssignTo(ThermoPicture* picture)
{
    Assign(picture, 1, 1);
}

void SubtractPalScaleFrontEnd::RefreshRange()
{
    m_host->NotifyChanged();
}

void SubtractPalScaleFrontEnd::OnPalScaleChanged(PalScale&, const PalScaleEventData& data)
{
    if (!m_document)
        return;
    const int palette = (data.flags & PalScaleEventData::kPalette) ? 1 : 0;
    const int range = (data.flags & PalScaleEventData::kRange) ? 1 : 0;
    for (int slot : {CSubtractDoc::kFirst, CSubtractDoc::kSecond})
        if (CRefcountPtr<ThermoPicture> picture = m_document->GetPicture(slot))
            Assign(picture, palette, range);
}

SubtractResultPalScaleFrontEnd::SubtractResultPalScaleFrontEnd()
    : m_host(new PalScaleHostSingleThermo()), m_scale(std::make_unique<PalScale>(*m_host))
{
    m_scale->GetDefinition().SetPaletteName("Midgray", nullptr);
    // The range stored in the thermogram: the result's is symmetric around zero.
    m_scale->SetRangeType(range_preset);
    m_scale->AddSink(*this);
}

SubtractResultPalScaleFrontEnd::~SubtractResultPalScaleFrontEnd()
{
    m_scale->RemoveSink(*this);
    m_picture = nullptr;
    m_scale.reset();
}

void SubtractResultPalScaleFrontEnd::SetPicture(ThermoPicture* picture)
{
    m_picture = picture;
    m_host->SetThermo(picture ? picture->GetThermo() : nullptr, this);
    if (picture)
    {
        PalScaleAssigner assigner(PalScaleAssigner::copy_range_values);
        assigner.Assign(picture->GetPalScale(), *m_scale, 1, 1);
    }
}

void SubtractResultPalScaleFrontEnd::OnPalScaleChanged(PalScale&, const PalScaleEventData& data)
{
    if (!m_picture)
        return;
    PalScaleAssigner assigner(PalScaleAssigner::copy_range_values);
    assigner.Assign(m_picture->GetPalScale(), *m_scale, (data.flags & PalScaleEventData::kPalette) ? 1 : 0,
                    (data.flags & PalScaleEventData::kRange) ? 1 : 0);
}
} // namespace quarnet
