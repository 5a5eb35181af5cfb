#pragma once
// The notations briefcase browser: lists the notation sets of the briefcase folder; in mode 1 the
// user picks one (OK), which GetSelectedNotationItem then names.

#include "afx/Dialog.h"
#include "afx/CommonControls.h"
#include "ovlogic_desk/OvShell.h"

#include <vector>

namespace quarnet
{
class CNotationsBriefcaseDialog : public CDialog
{
public:
    static constexpr UINT IDD = 2901;
    static constexpr UINT kList = 1000;
    enum
    {
        modeBrowse = 0,
        modeSelect = 1
    };

    CNotationsBriefcaseDialog(COvShell* shell, int mode, CWnd* parent = nullptr);

    // The set chosen with OK (mode 1), or null.
    COvShellItemRef GetSelectedNotationItem() const { return m_selected; }
    // The sets listed, in list order.
    const std::vector<std::shared_ptr<COvNotationsItem>>& GetItems() const { return m_items; }
    CListBox& GetList() { return m_list; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnListDoubleClick();
    DECLARE_MESSAGE_MAP()

private:
    COvShell* m_shell;
    int m_mode;
    CListBox m_list;
    std::vector<std::shared_ptr<COvNotationsItem>> m_items;
    COvShellItemRef m_selected;
};

// The name of a briefcase item without its extension: the set x is the item x.ovnotations.
CString GetItemBaseName(const CShellItem& item);
} // namespace quarnet
