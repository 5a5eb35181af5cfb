#pragma once
// One entry of project loading: a project and the condition that loads it, each chosen from a drop
// list. A project or condition that no longer exists is offered as an extra item under its own
// name, so that editing such an entry and pressing OK keeps it as it was.

#include "afx/Dialog.h"
#include "basalt/RefCount.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class ActionFunctionSet;

class ProjectLoadingAddDialog : public CDialog
{
public:
    static constexpr UINT IDD = 429;
    enum : UINT
    {
        kProjects = 788,
        kConditions = 755,
        kProjectLabel = 789,
        kConditionLabel = 756,
    };
    // The item data of an extra item that stands for the condition given (it is in no set).
    static constexpr DWORD_PTR kGivenCondition = ~static_cast<DWORD_PTR>(0);

    ProjectLoadingAddDialog(CWnd* parent, const std::vector<CString>& projects, ActionFunctionSet* conditions);
    ~ProjectLoadingAddDialog() override;

    // Input before DoModal, result after IDOK.
    CString m_project;
    CString m_condition;

    void UpdateOkButton();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSelectionChange();
    DECLARE_MESSAGE_MAP()

private:
    std::vector<CString> m_projects;
    CRefcountPtr<ActionFunctionSet> m_conditions;
};
} // namespace quarnet
