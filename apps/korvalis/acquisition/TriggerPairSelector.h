#pragma once
// The start and stop trigger choice of the recorder setup pages: two drop-down lists (196 start,
// 197 stop) and two option buttons (382 start, 387 stop) on the page. Every trigger that the
// framework's trigger factories offer (and those of an extra factory, such as the conditions of the
// edited automation session) is listed; the selected entry has a trigger object whose options live
// in the recorder's section under "StartTriggers\<id>" or "StopTriggers\<id>".

#include "basalt/RefCount.h"
#include "win/String.h"

#include <cstdint>
#include <vector>

class CWnd;
class CComboBox;

namespace quarnet
{
class ActionTrigger;
class ActionTriggerFactory;
class SettingsProfile;

class TriggerPairSelector
{
public:
    enum : unsigned
    {
        kStartList = 196,
        kStopList = 197,
        kStartOptions = 382,
        kStopOptions = 387,
    };

    // The page holds the lists and buttons; the section is the recorder's project section.
    TriggerPairSelector(CWnd* page, SettingsProfile* section);
    ~TriggerPairSelector();
    TriggerPairSelector(const TriggerPairSelector&) = delete;
    TriggerPairSelector& operator=(const TriggerPairSelector&) = delete;

    // Fills both lists (start first) from the framework's factories and the extra one.
    void Fill(ActionTriggerFactory* extra);
    // The list's selected entry becomes the trigger (the previous one's options are stored first).
    void Select(bool start);
    // The entry of the identifier becomes the selected trigger; an unknown identifier changes nothing.
    void SelectById(const CString& id, bool start);
    // The options of the selected trigger; true when they were confirmed.
    bool EditTrigger(bool start, CWnd* parent);
    void UpdateButtons();
    void SaveTriggerSettings(ActionTrigger* trigger, bool start);
    void LoadTriggerSettings(ActionTrigger* trigger, bool start);
    // Forgets the entries of both lists (the page is going away).
    void ClearLists();

    ActionTrigger* GetTrigger(bool start) const { return start ? m_start : m_stop; }

private:
    struct Entry
    {
        ActionTriggerFactory* factory;
        uint64_t index;
    };
    void FillList(bool start, ActionTriggerFactory* extra);
    CComboBox* List(bool start) const;
    std::vector<Entry>& Entries(bool start) { return start ? m_startEntries : m_stopEntries; }
    // Makes the entry's trigger current and shows its name in place of the entry's text.
    void TakeEntry(bool start, int item);

    CRefcountPtr<ActionTrigger> m_start;
    CRefcountPtr<ActionTrigger> m_stop;
    std::vector<Entry> m_startEntries;
    std::vector<Entry> m_stopEntries;
    CWnd* m_page;
    CRefcountPtr<SettingsProfile> m_section;
};

// The trigger of a stored identifier: a condition trigger for "Condition:<name>", otherwise the one
// of the framework's factory that knows the identifier; null when none does.
CRefcountPtr<ActionTrigger> CreateTriggerById(const CString& id, bool start);
// The start and stop triggers of stored identifiers, each with its options from the section; throws
// CCustomException "Failed to create recording triggers." when either cannot be made.
void CreateTriggerPair(SettingsProfile* section, const CString& startId, const CString& stopId,
                       CRefcountPtr<ActionTrigger>& start, CRefcountPtr<ActionTrigger>& stop);
// A trigger's own options in the section's "StartTriggers\<id>" or "StopTriggers\<id>"; nothing
// without a trigger or section.
void LoadTriggerSettings(SettingsProfile* section, ActionTrigger* trigger, bool start);
void SaveTriggerSettings(SettingsProfile* section, ActionTrigger* trigger, bool start);
} // namespace quarnet
