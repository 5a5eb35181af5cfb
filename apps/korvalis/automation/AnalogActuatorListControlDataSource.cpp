/*
 * Keeps the rows of the measurement output list and tells the list what changed. SetActuatorSet
 * fills one row per output before any value exists. After that, a presented processing frame
 * passes through OnAppMessage and UpdateFromDocument to UpdateFromRecord, which compares the
 * frame's entries with the rows on show and signals single rows or the whole list. GetCount and
 * GetItem read the same rows, with the summary row in front.
 */
#include "korvalis/automation/AnalogActuatorListControlDataSource.h"

#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionFunction.h"
#include "feedcore/ThermoProbeValueSource.h"
#include "kalo/core/AutomationState.h"
#include "korvalis/automation/AlarmActuatorStatus.h"
#include "korvalis/automation/AnalogActuator.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessage.h"

namespace quarnet
{
AnalogActuatorListControlDataSource::AnalogActuatorListControlDataSource() : AppMessageSubscriber(1) {}

AnalogActuatorListControlDataSource::~AnalogActuatorListControlDataSource() = default;

int AnalogActuatorListControlDataSource::GetCount() const
{
    return static_cast<int>(m_shown.size()) + 1;
}

void AnalogActuatorListControlDataSource::GetItem(int index, CString& name, CString& value, int& state) const
{
    // Row 0 is the summary, so list index i shows m_shown[i - 1]: with 3 outputs GetCount answers
    // 4 and index 3 reads m_shown[2].
    if (index == 0)
    {
        name = TranslateText("QV001833", "Outputs updating");
        value = UpdatingStatusText(m_status);
        state = m_status == 0 ? e_AlarmListItemFalse : e_AlarmListItemTrue;
        return;
    }
    if (index < 0 || static_cast<size_t>(index) > m_shown.size())
        return;
    const MeasurementOutputEntry& entry = m_shown[static_cast<size_t>(index - 1)];
    name = entry.name;
    value = FormatMeasurementOutputValue(entry);
    state = e_AlarmListItemValue;
}

void AnalogActuatorListControlDataSource::SetActuatorSet(AnalogActuatorSet* set)
{
    m_set = set;
    m_incoming.clear();
    m_shown.clear();
    if (m_set)
    {
        // Every output appears, with no value yet.
        EmptyThermoProbeValueSource none;
        m_set->EvaluateRecords(none, m_shown);
    }
    m_status = 0;
    NotifyListChanged();
}

void AnalogActuatorListControlDataSource::UpdateFromDocument(ThermoDoc* document)
{
    const KaloAutomationState* state = document ? document->GetAutomationState() : nullptr;
    UpdateFromRecord(state ? dynamic_cast<const KaloAutomationExtra*>(state->GetExtraData()) : nullptr);
}

void AnalogActuatorListControlDataSource::UpdateFromRecord(const KaloAutomationExtra* extra)
{
    if (!extra)
    {
        if (!m_shown.empty())
        {
            m_shown.clear();
            NotifyListChanged();
        }
        return;
    }
    // After the swap m_incoming holds the rows shown until now, as the old side of the comparison
    // below.
    m_incoming.swap(m_shown);
    m_shown = extra->measurementOutputEntries;
    const int previousStatus = m_status;
    m_status = extra->outputsUpdatingStatus;
    if (m_shown.size() != m_incoming.size())
    {
        NotifyListChanged();
        return;
    }
    if (m_status != previousStatus)
        NotifyItemChanged(0);
    for (size_t i = 0; i < m_shown.size(); ++i)
    {
        if (m_shown[i].name != m_incoming[i].name)
        {
            // A different name means other outputs, so one list change stands in for item events
            // on the remaining rows.
            NotifyListChanged();
            return;
        }
        // Exact: an undefined value and a defined one differ.
        if (m_shown[i].value != m_incoming[i].value)
            NotifyItemChanged(static_cast<int>(i) + 1);
    }
}

void AnalogActuatorListControlDataSource::OnAppMessage(const AppMessage& message)
{
    // Without a set there are no outputs to follow, so presented frames leave the rows alone.
    if (message.code != AppMsg::FramePresented || !m_set)
        return;
    auto* document = dynamic_cast<ThermoDoc*>(message.source);
    if (document && IsThermoProcessingFrame(document->GetThermo()))
        UpdateFromDocument(document);
}
} // namespace quarnet
