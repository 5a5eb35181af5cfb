#pragma once
// The filters dialog: the filters of the image's chain or of one analysis object's chain, which
// the user adds (from a menu of the filter classes), inserts before a listed filter, modifies and
// removes, and for an object whether its chain runs after the image's. Changes take effect at
// once; OK makes all of them one undo step, Cancel puts the chain back as it was.

#include "afx/CommonControls.h"
#include "afx/Dialog.h"
#include "korvalis/filters/AnaFilterList.h"

#include <vector>

namespace quarnet
{
class AnaFilter;
class AnaObject;
class ThermoDoc;

class CDialogFilterList : public CDialog
{
public:
    static constexpr UINT IDD = 214;
    static constexpr UINT kList = 193;
    static constexpr UINT kAdd = 514;
    static constexpr UINT kInsert = 515;
    static constexpr UINT kModify = 516;
    static constexpr UINT kRemove = 4;
    static constexpr UINT kUseParent = 833;
    // The popup display's flags: top-left corner at the point, either mouse button chooses.
    static constexpr UINT kMenuFlags = 2;

    // The chain of the object (made for it when it has none), or the image's for none.
    CDialogFilterList(ThermoDoc* document, AnaObject* object, CWnd* parent = nullptr);
    ~CDialogFilterList() override;

    AnaFilterList* GetChain() const { return m_chain; }
    bool IsReadOnly() const { return m_readOnly; }
    // Something was changed since the dialog opened.
    bool IsChanged() const { return m_modified; }

protected:
    BOOL OnInitDialog() override;
    // A command without a control is an entry of the Add menu.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The entries of the menu on show are enabled: the dialog takes them.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnAdd();
    afx_msg void OnInsert();
    afx_msg void OnModify();
    afx_msg void OnRemove();
    afx_msg void OnUseParent();
    afx_msg void OnSelChange();
    afx_msg void OnDoubleClick();
    DECLARE_MESSAGE_MAP()

private:
    void UpdateButtons();
    void ShowFilterMenu(UINT button);
    // Makes the filter of the menu command and puts it in; false when no class made one.
    bool InsertByCommand(UINT command);
    AnaFilter* GetSelectedFilter() const;
    bool CanModify() const;

    ThermoDoc* m_document;
    AnaObject* m_object;
    AnaFilterList* m_chain = nullptr;
    bool m_readOnly = false;
    // The button (Add or Insert) whose menu was shown last.
    UINT m_menuButton = 0;
    bool m_modified = false;
    // The commands of the menu on show.
    std::vector<UINT> m_menuCommands;
    FilterListSnapshot m_snapshot;
    CListBox m_list;
};

// Runs the filters dialog for the object (any kind) or, for none, the image; its result.
INT_PTR RunFilterListDialog(ThermoDoc* document, AnaObject* object, CWnd* view);
} // namespace quarnet
