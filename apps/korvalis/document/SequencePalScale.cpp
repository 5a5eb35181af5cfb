#include "korvalis/document/SequencePalScale.h"

#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/TemperatureUnit.h"
#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{

SequencePalScaleHost::SequencePalScaleHost(ThermoDoc* document, int) : m_document(document) {}

SequencePalScaleHost::~SequencePalScaleHost() = default;

CThermo* SequencePalScaleHost::GetShownThermo() const
{
    return m_document ? m_document->GetThermo() : nullptr;
}

CString SequencePalScaleHost::GetUnitText()
{
    return ValueUnit(GetShownThermo());
}

int SequencePalScaleHost::GetRange(int, double&, double&)
{
    return 0;
}

int SequencePalScaleHost::GetHistogram(CHistogram&)
{
    return 0;
}

int SequencePalScaleHost::GetContrastTransform(const ContrastEnhancement&, double, double, HistogramTransform&)
{
    return 0;
}

int SequencePalScaleHost::GetRangeState()
{
    return 1;
}

bool SequencePalScaleHost::GetAutoRange(double&, double&)
{
    return false;
}

void SequencePalScaleHost::StoreCustomRange(double min, double max)
{
    m_customMin = min;
    m_customMax = max;
}

bool SequencePalScaleHost::GetStoredCustomRange(double& min, double& max) const
{
    if (!(m_customMin < m_customMax))
        return false;
    min = m_customMin;
    max = m_customMax;
    return true;
}

void SequencePalScaleHost::TakeSnapshot() {}

void SequencePalScaleHost::OnNewPicture(int playing, SequencePalScaleFrontEnd*)
{
    m_playing = playing;
}

void SequencePalScaleHost::OnRangeSourceChanged(int, int)
{
    m_rangeMode = range_set;
}

SequencePalScaleFrontEnd::SequencePalScaleFrontEnd(ThermoDoc* document)
    : m_document(document), m_host(new SequencePalScaleHost(document, 0))
{
    m_scale = std::make_unique<PalScale>(*m_host);
}

SequencePalScaleFrontEnd::~SequencePalScaleFrontEnd() = default;

void SequencePalScaleFrontEnd::EndUserChange(int, int) {}
void SequencePalScaleFrontEnd::OnBeforeUserAction(int) {}
void SequencePalScaleFrontEnd::OnNewPicture(ThermoPicture*, int, int)
{
    m_eventsSuspended = 0;
}
void SequencePalScaleFrontEnd::OnRangeSourceChanged(int, int) {}
void SequencePalScaleFrontEnd::AssignToPicture(ThermoPicture*, int, int) {}
void SequencePalScaleFrontEnd::OnPalScaleChanged(PalScale&, const PalScaleEventData&) {}

} // namespace quarnet
