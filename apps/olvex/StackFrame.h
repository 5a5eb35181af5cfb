#pragma once
// The window that lists the images of a measurement stack on its own. It opens from a file pane's
// "Grouped Items" entry with the stack's first infrared image selected, remembers its place, and
// on closing selects the stack again in the organiser's panes.

#include "afx/FrameWnd.h"
#include "basalt_desk/ClientResizeDlg.h"
#include "ovlogic_desk/OvShell.h"
#include "ovlogic_desk/OvShellFolderView.h"

namespace quarnet
{
class IOvBrowser;

class OvStackFolderView : public OvShellFolderView
{
public:
    // With nothing selected the menu is the stack's own.
    CString OnFolderContextMenu(int x, int y) override;
    // The organiser folder view's entries without those of group 1 (report and printing).
    void QueryMenu(IShellMenuHandler& handler, CShellMenu& menu, UINT flags) override;
};

class OvStackFrame : public CFrameWnd, public CClientResize
{
public:
    explicit OvStackFrame(IOvBrowser* browser);

    // Shows the stack; FALSE, and the frame is deleted, when the item is no organiser folder or
    // the window cannot be made.
    BOOL Open(CWnd* parent, const COvShellItemRef& item);

    const COvFolderItemRef& GetStack() const { return m_stack; }
    OvStackFolderView& GetList() { return m_list; }

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    OvStackFolderView m_list;
    COvFolderItemRef m_stack;
};
} // namespace quarnet
