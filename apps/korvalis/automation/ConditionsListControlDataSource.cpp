/*
 * Holds the rows of a list of conditions and tells the list what changed. States come from a setup
 * session, from a document's automation state together with the project-loading monitor, or from a
 * given vector. The updates gather them in m_incoming, and TakeIncoming compares that with m_shown
 * to report a changed list or single changed rows; SetSession replaces m_shown outright. Hidden
 * conditions get no row, so row numbers count the visible records only.
 */
#include "korvalis/automation/ConditionsListControlDataSource.h"

#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ThermoProbeNames.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
namespace
{
CString ConditionTrueText()
{
    return TranslateText("OS030", "True");
}

CString ConditionFalseText()
{
    return TranslateText("OS033", "False");
}

const char kConditionUndefinedText[] = "--";

} // namespace

ConditionsListControlDataSource::ConditionsListControlDataSource()
    : AppMessageSubscriber(1), m_true(ConditionTrueText()), m_false(ConditionFalseText()),
      m_undefined(kConditionUndefinedText)
{
    ObserveProjectLoading();
}

// Called again at each session or document update. m_observed may point to a monitor that is gone,
// so it is first compared by address and not followed unless it is the present one.
void ConditionsListControlDataSource::ObserveProjectLoading()
{
    // The automation mode is not made here: it would read the project before the program (or a
    // test) has chosen it. A mode made later is observed from the next update on.
    const bool current =
        ProcessControlMode::HasInstance() && &ProcessControlMode::Instance().GetProjectLoadingMonitor() == m_observed;
    if (m_observed && !current)
        m_observed = nullptr; // the mode that had it is gone
    if (!m_observed && ProcessControlMode::HasInstance())
    {
        m_observed = &ProcessControlMode::Instance().GetProjectLoadingMonitor();
        m_observed->Observers().AddSink(*this);
    }
}

ConditionsListControlDataSource::~ConditionsListControlDataSource()
{
    // The mode may have gone first (program exit), and its monitor with it.
    if (ProcessControlMode::HasInstance() && &ProcessControlMode::Instance().GetProjectLoadingMonitor() == m_observed)
        m_observed->Observers().RemoveSink(*this);
}

// For example "Ready" becomes "P:Ready", which keeps it apart from a condition of the same name in
// the automation state.
CString ConditionsListControlDataSource::ProjectLoadingConditionName(const CString& name)
{
    return "P:" + name;
}

void ConditionsListControlDataSource::OnConditionsUpdated(ProjectLoadingMonitor&)
{
    if (ThermoDoc* document = ThermoDoc::GetLastCreated())
        UpdateFromDocument(document);
}

int ConditionsListControlDataSource::ItemStateOf(int state)
{
    switch (state)
    {
    case 1:
        return e_AlarmListItemTrue;
    case 0:
        return e_AlarmListItemFalse;
    default:
        return e_AlarmListItemUndefined;
    }
}

const CString& ConditionsListControlDataSource::ValueTextOf(int state) const
{
    return state == 1 ? m_true : state == 0 ? m_false : m_undefined;
}

int ConditionsListControlDataSource::GetCount() const
{
    int count = 0;
    for (const KaloConditionState& record : m_shown)
        if (!IsHiddenActionFunction(record.name))
            ++count;
    return count;
}

// With A, a hidden H and B, index 1 passes A (row 0), skips H without counting it and returns B
// (row 1). For an index past the last row the outputs stay as they were.
void ConditionsListControlDataSource::GetItem(int index, CString& name, CString& value, int& state) const
{
    int row = 0;
    for (const KaloConditionState& record : m_shown)
    {
        if (IsHiddenActionFunction(record.name))
            continue;
        if (row++ != index)
            continue;
        name = record.name;
        value = ValueTextOf(record.state);
        state = ItemStateOf(record.state);
        return;
    }
}

// Reports the whole list as changed without a comparison; a null session leaves it empty.
void ConditionsListControlDataSource::SetSession(ProcessControlSession* session)
{
    ObserveProjectLoading();
    m_shown.clear();
    if (session)
        session->GetConditions().GetStates(m_shown);
    NotifyListChanged();
}

// Without a document or its automation state, only the project-loading conditions remain, and
// those only while the monitor runs.
void ConditionsListControlDataSource::UpdateFromDocument(ThermoDoc* document)
{
    ObserveProjectLoading();
    m_incoming.clear();
    if (document)
        if (const KaloAutomationState* state = document->GetAutomationState())
            m_incoming = state->GetConditionStates();
    if (ProcessControlMode::HasInstance())
    {
        const ProjectLoadingMonitor& monitor = ProcessControlMode::Instance().GetProjectLoadingMonitor();
        if (monitor.IsRunning())
            for (const KaloConditionState& record : monitor.GetConditionStates())
                if (!IsHiddenActionFunction(record.name))
                {
                    KaloConditionState named = record;
                    named.name = ProjectLoadingConditionName(record.name);
                    m_incoming.push_back(named);
                }
    }
    TakeIncoming();
}

void ConditionsListControlDataSource::UpdateFromStates(const std::vector<KaloConditionState>& states)
{
    m_incoming = states;
    TakeIncoming();
}

// A different size, or another name at the same place, means other rows, so the whole list is
// taken over and reported. Otherwise only rows whose state differs are reported, numbered as
// GetItem counts them. After a swap m_incoming holds the old records, which the next update
// replaces.
void ConditionsListControlDataSource::TakeIncoming()
{
    if (m_incoming.size() != m_shown.size())
    {
        m_shown.swap(m_incoming);
        NotifyListChanged();
        return;
    }
    int row = 0;
    for (size_t i = 0; i < m_shown.size(); ++i)
    {
        KaloConditionState& shown = m_shown[i];
        const KaloConditionState& incoming = m_incoming[i];
        if (shown.name != incoming.name)
        {
            m_shown.swap(m_incoming);
            NotifyListChanged();
            return;
        }
        if (IsHiddenActionFunction(shown.name))
            continue;
        if (shown.state != incoming.state)
        {
            shown.state = incoming.state;
            shown.parts = incoming.parts;
            NotifyItemChanged(row);
        }
        ++row;
    }
}

// dynamic_cast gives null for a source that is not a ThermoDoc, so such messages are ignored.
void ConditionsListControlDataSource::OnAppMessage(const AppMessage& message)
{
    if (message.code != AppMsg::FramePresented)
        return;
    auto* document = dynamic_cast<ThermoDoc*>(message.source);
    if (document && IsThermoProcessingFrame(document->GetThermo()))
        UpdateFromDocument(document);
}

// A record "A" in state 1 with separator "=" and line end ";" adds "A=True;" when the texts are
// untranslated. The line end follows the last record too. False means that no record was visible
// and text is empty.
bool FormatConditionStates(const std::vector<KaloConditionState>& states, const CString& separator,
                           const CString& lineEnd, CString& text)
{
    text.Empty();
    bool written = false;
    for (const KaloConditionState& record : states)
    {
        if (IsHiddenActionFunction(record.name))
            continue;
        const CString value = record.state == 1   ? ConditionTrueText()
                              : record.state == 0 ? ConditionFalseText()
                                                  : kConditionUndefinedText;
        text += record.name + separator + value + lineEnd;
        written = true;
    }
    return written;
}
} // namespace quarnet
