#pragma once
// The new-project dialog (name, template, master project), the name check it shares with the
// one-line name entry, and the check that a template which names a master gets one.

#include "basalt/DialogEnter.h"
#include "basalt_desk/SeparatorComboBox.h"
#include "basalt_desk/WindowCollapser.h"

namespace quarnet
{
// Refuses names of existing projects; acceptCurrentName lets the current project's own name pass
// (a rename to the same name).
class NewNameDialogEnterCheck : public IDialogEnterCheck
{
public:
    explicit NewNameDialogEnterCheck(bool acceptCurrentName) : m_acceptCurrentName(acceptCurrentName) {}
    bool AcceptInput(const CString& text) override { return !text.IsEmpty(); }
    bool Validate(const CString& text, CString& error) override;

private:
    bool m_acceptCurrentName;
};

// True when a master is chosen or the template names none; otherwise "A master project is
// required by this project template.". A template that cannot be read passes.
bool CheckTemplateMaster(const CString& templateName, const CString& masterName, CString& error);

class NewProjectDialog : public CDialog
{
public:
    static constexpr UINT IDD = 426;
    static constexpr UINT IDC_NAME = 378;
    static constexpr UINT IDC_TEMPLATE_LABEL = 805;
    static constexpr UINT IDC_TEMPLATE = 788;
    static constexpr UINT IDC_MASTER_LABEL = 808;
    static constexpr UINT IDC_MASTER = 789;

    NewProjectDialog(const CString& initialName, CWnd* parent = nullptr);

    const CString& GetName() const { return m_name; }
    const CString& GetTemplateName() const { return m_templateName; }
    const CString& GetMasterName() const { return m_masterName; }
    const WindowCollapser& GetCollapser() const { return m_collapser; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnNameChanged();
    DECLARE_MESSAGE_MAP()

private:
    CString m_name;
    CString m_templateName;
    CString m_masterName;
    NewNameDialogEnterCheck m_check{false};
    WindowCollapser m_collapser;
    CComboBox m_template;
    CSeparatorComboBox m_master;
};
} // namespace quarnet
