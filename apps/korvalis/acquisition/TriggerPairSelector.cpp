/*
 * Fills two combo boxes with the start and stop triggers that the factories offer and holds one
 * trigger object per side. A list item carries the index of an entry, which names a factory and
 * the trigger's index in it; choosing the item makes a new trigger from that entry and loads its
 * options. Fill must run before Select or SelectById can find an entry. The free functions make
 * triggers from stored identifiers without a page and use the same section paths for the options.
 */
#include "korvalis/acquisition/TriggerPairSelector.h"

#include "afx/Controls.h"
#include "afx/Wnd.h"
#include "basalt/CustomException.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionTrigger.h"
#include "feedcore/RealtimeFactory.h"
#include "korvalis/automation/ActionConditionTrigger.h"

namespace quarnet
{
namespace
{
// The two prefixes keep the options of a trigger apart when it is chosen both for start and for
// stop.
CRefcountPtr<SettingsProfileSection> TriggerSettingsSection(SettingsProfile* section, ActionTrigger* trigger,
                                                            bool start)
{
    const CString path = CString(start ? "StartTriggers\\" : "StopTriggers\\") + trigger->GetId();
    return CRefcountPtr<SettingsProfileSection>(new SettingsProfileSection(section, path));
}
} // namespace

void LoadTriggerSettings(SettingsProfile* section, ActionTrigger* trigger, bool start)
{
    // The first argument of SerializeSettings is 0 to read the options and 1 to write them.
    if (section && trigger)
        trigger->SerializeSettings(0, TriggerSettingsSection(section, trigger, start));
}

void SaveTriggerSettings(SettingsProfile* section, ActionTrigger* trigger, bool start)
{
    if (section && trigger)
        trigger->SerializeSettings(1, TriggerSettingsSection(section, trigger, start));
}

CRefcountPtr<ActionTrigger> CreateTriggerById(const CString& id, bool start)
{
    CString condition;
    // Condition identifiers are recognised by their form before the factories are asked, so a
    // condition trigger can be made without the extra factory that lists it on the page.
    if (ActionConditionTrigger::ParseTriggerId(id, condition))
        return CRefcountPtr<ActionTrigger>(new ActionConditionTrigger(condition, start ? 1 : 0));
    ActionTriggerFactory* factory = nullptr;
    uint64_t index = 0;
    if (!RealtimeFactory::Instance().FindTriggerFactoryByTriggerId(id, factory, index) || !factory)
        return {};
    return factory->CreateTrigger(index, start ? 1 : 0, nullptr);
}

void CreateTriggerPair(SettingsProfile* section, const CString& startId, const CString& stopId,
                       CRefcountPtr<ActionTrigger>& start, CRefcountPtr<ActionTrigger>& stop)
{
    start = CreateTriggerById(startId, true);
    stop = CreateTriggerById(stopId, false);
    // Both references are assigned before this check, so after a throw one of them can still hold
    // a trigger. The exception is thrown as a pointer, and whoever catches it has to delete it.
    if (!start || !stop)
        throw new CCustomException(TranslateText("QV001877", "Failed to create recording triggers."));
    LoadTriggerSettings(section, start, true);
    LoadTriggerSettings(section, stop, false);
}

TriggerPairSelector::TriggerPairSelector(CWnd* page, SettingsProfile* section) : m_page(page), m_section(section) {}

TriggerPairSelector::~TriggerPairSelector() = default;

CComboBox* TriggerPairSelector::List(bool start) const
{
    // Before the page's window is created and after it is destroyed there is no list; the callers
    // then work on entries and triggers alone.
    if (!m_page || !m_page->GetSafeHwnd())
        return nullptr;
    return static_cast<CComboBox*>(m_page->GetDlgItem(start ? kStartList : kStopList));
}

void TriggerPairSelector::Fill(ActionTriggerFactory* extra)
{
    FillList(true, extra);
    FillList(false, extra);
}

void TriggerPairSelector::FillList(bool start, ActionTriggerFactory* extra)
{
    CComboBox* list = List(start);
    std::vector<Entry>& entries = Entries(start);
    entries.clear();
    if (list)
        list->ResetContent();
    std::vector<ActionTriggerFactory*> factories = RealtimeFactory::Instance().GetTriggerFactories();
    if (extra)
        factories.push_back(extra);
    ActionTrigger* current = GetTrigger(start);
    const CString currentId = current ? current->GetId() : CString();
    int matching = -1;
    int instant = -1;
    for (ActionTriggerFactory* factory : factories)
    {
        if (!factory)
            continue;
        for (uint64_t index = 0, count = factory->GetTriggerCount(); index < count; ++index)
        {
            const CString id = factory->GetTriggerId(index);
            // A frame counter only ends a recording.
            if (factory->IsTriggerExcluded(index, 1) || (start && id == CRTLTriggerFrameCounter::kId))
                continue;
            // The trigger in use gives its own name, the text that TakeEntry and EditTrigger show
            // for it, so a refill does not change the entry's text.
            const CString text =
                current && currentId == id ? current->GetName() : factory->GetTriggerName(index, start ? 1 : 0);
            const int item = static_cast<int>(entries.size());
            // Entries keep a plain factory pointer, so an extra factory must live until ClearLists
            // or the next Fill. The index serves as item data here and as list position in
            // TakeEntry, so the combo box must not sort its items.
            entries.push_back(Entry{factory, index});
            if (list)
            {
                const int at = list->AddString(text);
                list->SetItemData(at, static_cast<DWORD_PTR>(item));
            }
            if (current && currentId == id && matching < 0)
                matching = item;
            if (id == CRTLTriggerInstant::kId && instant < 0)
                instant = item;
        }
    }
    // The current trigger's entry wins, then the instant trigger, then the first entry: with
    // matching 4 and instant 1 item 4 is shown, with matching -1 item 1. SetCurSel sends no
    // selection message, so a trigger for a newly shown entry has to be made by an explicit
    // Select.
    if (list && !entries.empty())
        list->SetCurSel(matching >= 0 ? matching : instant >= 0 ? instant : 0);
    // A trigger that is no longer listed (its condition was renamed or deleted) would be used while
    // another entry is shown: the shown entry is taken instead.
    if (!current || matching < 0)
        Select(start);
}

void TriggerPairSelector::TakeEntry(bool start, int item)
{
    std::vector<Entry>& entries = Entries(start);
    if (item < 0 || static_cast<size_t>(item) >= entries.size())
        return;
    // The new trigger replaces the old one even when the factory returns null; that side then has
    // no trigger.
    CRefcountPtr<ActionTrigger> trigger =
        entries[item].factory->CreateTrigger(entries[item].index, start ? 1 : 0, nullptr);
    (start ? m_start : m_stop) = trigger;
    if (!trigger)
        return;
    // The options are loaded before GetName is called, so a name that depends on them comes out
    // right.
    LoadTriggerSettings(trigger, start);
    if (CComboBox* list = List(start))
    {
        // A combo box cannot change an item's text in place. Deleting the item loses its data and
        // the selection, so both are restored after the insertion at the same position.
        const DWORD_PTR data = list->GetItemData(item);
        list->DeleteString(static_cast<UINT>(item));
        list->InsertString(item, trigger->GetName());
        list->SetItemData(item, data);
        list->SetCurSel(item);
    }
}

void TriggerPairSelector::Select(bool start)
{
    // The options must be stored before the trigger is released. When the same entry is chosen
    // again, the new object reads back what was just written.
    if (ActionTrigger* current = GetTrigger(start))
        SaveTriggerSettings(current, start);
    CComboBox* list = List(start);
    const int item = list ? list->GetCurSel() : -1;
    if (item >= 0 && !Entries(start).empty())
    {
        (start ? m_start : m_stop) = nullptr;
        TakeEntry(start, static_cast<int>(list->GetItemData(item)));
    }
    UpdateButtons();
}

void TriggerPairSelector::SelectById(const CString& id, bool start)
{
    std::vector<Entry>& entries = Entries(start);
    for (size_t item = 0; item < entries.size(); ++item)
    {
        if (entries[item].factory->GetTriggerId(entries[item].index) != id)
            continue;
        // Unlike Select, this does not store the options of the trigger it replaces.
        TakeEntry(start, static_cast<int>(item));
        break;
    }
    UpdateButtons();
}

bool TriggerPairSelector::EditTrigger(bool start, CWnd* parent)
{
    ActionTrigger* trigger = GetTrigger(start);
    // A cancelled options dialog ends here, which leaves the entry's text alone and tells the
    // caller that nothing changed.
    if (!trigger || !trigger->ShowOptions(parent))
        return false;
    if (CComboBox* list = List(start))
    {
        const int item = list->GetCurSel();
        if (item >= 0)
        {
            const DWORD_PTR data = list->GetItemData(item);
            list->DeleteString(static_cast<UINT>(item));
            list->InsertString(item, trigger->GetName());
            list->SetItemData(item, data);
            list->SetCurSel(item);
        }
    }
    return true;
}

// Fill does not get here when both current triggers are still listed, so a caller that has changed
// the buttons' state must call this itself.
void TriggerPairSelector::UpdateButtons()
{
    if (!m_page || !m_page->GetSafeHwnd())
        return;
    for (const bool start : {true, false})
        if (CWnd* button = m_page->GetDlgItem(start ? kStartOptions : kStopOptions))
        {
            ActionTrigger* trigger = GetTrigger(start);
            button->EnableWindow(trigger && trigger->HasOptions() ? TRUE : FALSE);
        }
}

void TriggerPairSelector::SaveTriggerSettings(ActionTrigger* trigger, bool start)
{
    quarnet::SaveTriggerSettings(m_section, trigger, start);
}

void TriggerPairSelector::LoadTriggerSettings(ActionTrigger* trigger, bool start)
{
    quarnet::LoadTriggerSettings(m_section, trigger, start);
}

void TriggerPairSelector::ClearLists()
{
    for (const bool start : {true, false})
    {
        // The trigger objects stay, so GetTrigger still answers after the lists are gone.
        Entries(start).clear();
        if (CComboBox* list = List(start))
            list->ResetContent();
    }
}
} // namespace quarnet
