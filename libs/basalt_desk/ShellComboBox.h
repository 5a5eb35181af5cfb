#pragma once
// CShellComboBox: the address box. Its list shows the auto-expanded items (the desktop's folders)
// with the chain of folders from the root down to the current item, indented by depth; its edit
// shows the current item's path. Choosing an entry, or text typed and executed (Enter), goes to
// the change sink.

#include "afx/Controls.h"
#include "afx/Wnd.h"
#include "basalt_desk/ShellItem.h"

#include <vector>

namespace quarnet
{
class IShellComboBoxSink
{
public:
    // An entry of the list was chosen.
    virtual void OnShellComboSelect(const CShellItemPtr& item) = 0;
    // Text was typed and executed (Enter); the answer is the sink's to give.
    virtual BOOL Execute(const CString& text) = 0;

protected:
    ~IShellComboBoxSink() = default;
};

class CShellComboBox : public CWnd
{
public:
    enum
    {
        IDC_SHELL_COMBO = 1
    };

    // listHeight: the height of the drop-down list in pixels.
    explicit CShellComboBox(int listHeight = 250);

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    CComboBox& GetComboBox() { return m_combo; }

    void SetSink(IShellComboBoxSink* sink) { m_sink = sink; }
    void SetRoot(CShellItemPtr root);
    void SetAutoExpandedItems(std::vector<CShellItemPtr> items);
    // Shows an item as the current one.
    void SetCurrent(const CShellItemPtr& item);
    CShellItemPtr GetCurrent() const { return m_current; }
    // The item of a list entry.
    CShellItemPtr GetEntryItem(int index) const;

    // The text in the edit: the path of a folder goes to the sink as if chosen from the list, other
    // text to the sink's Execute; FALSE without a sink or text.
    BOOL ExecuteTypedText();

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnSelChange();
    BOOL PreTranslateMessage(MSG* pMsg) override;
    DECLARE_MESSAGE_MAP()

private:
    void Rebuild();

    int m_listHeight;
    CComboBox m_combo;
    IShellComboBoxSink* m_sink = nullptr;
    CShellItemPtr m_root;
    CShellItemPtr m_current;
    std::vector<CShellItemPtr> m_autoExpanded;
    std::vector<CShellItemPtr> m_entries;
};
} // namespace quarnet
