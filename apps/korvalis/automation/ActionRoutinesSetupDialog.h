#pragma once
// The "Actions" page of the automation setup dialog: the routines of the setup session with their
// trigger conditions, in execution order, with Add, Edit, Delete, Up and Down. Edits change the
// session's routine set at once; the project's section "Actions" is written on Commit, and Apply
// starts the routine controller when automation is started from the setup dialog.

#include "basalt/EntryGrid.h"
#include "basalt/RefCount.h"
#include "korvalis/automation/ProcessControlSetupPage.h"

namespace quarnet
{
class ActionRoutineSet;
class KorvalisActionRoutineFactory;
class ProcessControlSession;
class SettingsProfile;

class ActionRoutinesSetupDialog : public ProcessControlSetupPage
{
public:
    static constexpr UINT IDD = 416;
    static constexpr UINT kEdit = 609;
    static constexpr UINT kDelete = 415;
    static constexpr UINT kUp = 686;
    static constexpr UINT kDown = 687;
    static constexpr UINT kGrid = 1152;
    static constexpr UINT kAddLabel = 726;
    static constexpr UINT kAdd = 589;
    // The grid's notifications: a cell was chosen, a row is to be edited.
    static constexpr UINT kGridSelected = 0xF43A;
    static constexpr UINT kGridEdit = 0xF43B;

    // Reads the project's routines into the setup dialog's session (a failure is reported and the
    // page goes on with what was read).
    explicit ActionRoutinesSetupDialog(ProcessControlSetupDialog* owner);
    ~ActionRoutinesSetupDialog() override;

    CString GetTitle() override;
    void RefreshDevice() override {}
    bool Validate(ProcessControlSession&) override { return true; }
    // Starts the routine controller for the session when its set is not empty (not keep trying);
    // its exceptions pass to the setup dialog.
    void Apply(ProcessControlSession& session) override;
    bool IsModified() override { return m_modified; }
    // Writes the session's routines to the project; false (and still modified) when that failed.
    bool Commit() override;
    void OnPageNotification(int, void*) override {}

    CEntryGrid& GetGrid() { return m_grid; }
    // The selected row when it lies within the set, else -1.
    int GetSelectedIndex() const;
    void SelectRow(int row);
    ActionRoutineSet* GetRoutines() const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnAdd();
    afx_msg void OnEdit();
    afx_msg void OnDelete();
    afx_msg void OnUp();
    afx_msg void OnDown();
    afx_msg void OnGridSelected(NMHDR* header, LRESULT* result);
    afx_msg void OnGridEdit(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    void AppendRow(size_t index);
    void RefreshRow(size_t index);
    void UpdateButtons();
    void MoveSelected(int step);

    CRefcountPtr<SettingsProfile> m_section;
    CRefcountPtr<KorvalisActionRoutineFactory> m_factory;
    CRefcountPtr<ProcessControlSession> m_session;
    bool m_modified = false;
    CEntryGrid m_grid;
};
} // namespace quarnet
