#pragma once
// The project dialog: the user chooses, creates, copies and renames the current image-acquisition
// project and picks its master project. Opening or creating a project closes the thermogram
// document first (with its save prompt) and asks whether to save the old project; afterwards the
// camera follows the new project's settings.

#include "afx/Controls.h"
#include "afx/Dialog.h"
#include "basalt_desk/SeparatorComboBox.h"
#include "basalt_desk/WindowCollapser.h"
#include "xtp/HyperLink.h"

namespace quarnet
{
class ProjectDialog : public CDialog
{
public:
    static constexpr UINT IDD = 395;
    static constexpr UINT IDC_NEW = 334;
    static constexpr UINT IDC_OPEN = 687;
    static constexpr UINT IDC_SAVE_AS = 688;
    static constexpr UINT IDC_NAME = 378;
    static constexpr UINT IDC_RENAME = 354;
    static constexpr UINT IDC_MASTER_GROUP = 812;
    static constexpr UINT IDC_MASTER = 789;
    static constexpr UINT IDC_MASTER_LINK = 810;
    static constexpr UINT IDC_MASTER_HINT = 811;
    static constexpr UINT IDC_FOLDER_LINK = 709;
    static constexpr UINT IDC_CONNECT = 652;

    // The master project's name as a link that opens that project instead of an address; it reads
    // as plain text.
    class HyperLink : public CXTHyperLink
    {
    public:
        BOOL GotoURL(LPCTSTR url = nullptr, int showCmd = SW_SHOW) override;
    };

    explicit ProjectDialog(CWnd* parent = nullptr);

    void OpenProjectPath(const CString& path);
    void OpenMasterProject();
    void Refresh();
    void UpdateControls();

    CSeparatorComboBox& GetMasterCombo() { return m_master; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnNew();
    afx_msg void OnOpen();
    afx_msg void OnSaveAs();
    afx_msg void OnRename();
    afx_msg void OnMasterChanged();
    afx_msg void OnConnect();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
    DECLARE_MESSAGE_MAP()

private:
    // Closes the thermogram document (with its prompt) and asks to save the project; false when
    // the user kept either.
    bool PrepareProjectChange();
    void ShowProjectName();

    WindowCollapser m_collapser;
    CSeparatorComboBox m_master;
    HyperLink m_masterLink;
    CXTHyperLink m_folderLink;
};

// Fills a master combo box: the separator entry (item data 1, no master) selected, then every
// project (item data 0); the entry named masterName is selected unless it is currentName.
void FillProjectCombo(CSeparatorComboBox& combo, const CString& currentName, const CString& masterName);
// The selected entry's text when it names a project, else empty.
CString GetSelectedProjectName(const CComboBox& combo);
// Selects the first entry named name, or with an empty name the first entry that names none.
void SelectProjectName(CComboBox& combo, const CString& name);

// Whether the project may be changed now: not while automation mode runs or is being set up (an
// information box says so). A leased DAQ device is only warned about.
bool CanChangeProject();
// The one-line name entry ("New project name") checked against existing projects; true with the
// name on OK.
bool AskNewProjectName(CWnd* parent, bool acceptCurrentName, CString& name);
// The new-project dialog with the current project's name; true with its three results on OK.
bool RunNewProjectDialog(CWnd* parent, CString& name, CString& templateName, CString& masterName);
} // namespace quarnet
