#pragma once
// One docking pane: an id, a title, options and the window it shows. Panes live in groups (tabbed
// containers) that the manager docks at the sides of its site or beside other groups.

#include "win/Geometry.h"
#include "win/String.h"
#include "xtp/Defines.h"

class CWnd;
class CXTPDockingPaneManager;

class CXTPDockingPane
{
public:
    CXTPDockingPane(CXTPDockingPaneManager* manager, int id);
    CXTPDockingPane(const CXTPDockingPane&) = delete;
    CXTPDockingPane& operator=(const CXTPDockingPane&) = delete;

    int GetID() const { return m_id; }
    CString GetTitle() const { return m_title; }
    void SetTitle(const CString& title);
    DWORD GetOptions() const { return m_options; }
    void SetOptions(DWORD options);
    UINT GetIconId() const { return m_iconId ? m_iconId : static_cast<UINT>(m_id); }
    void SetIconId(UINT iconId) { m_iconId = iconId; }

    // The window shown in the pane (not owned).
    void Attach(CWnd* window);
    CWnd* Detach();
    CWnd* GetChild() const { return m_child; }

    // Closes through the manager: the site may refuse (XTP_DPN_CLOSEPANE).
    void Close();
    // Shows (and selects) the pane.
    void Select();
    BOOL IsClosed() const { return m_closed; }
    // Folded away at the side (auto-hide) while open.
    BOOL IsHidden() const { return m_hidden; }
    // Open, not folded away and the selected tab of its group.
    BOOL IsSelected() const;

    void SetMinTrackSize(CSize size) { m_minTrack = size; }
    CSize GetMinTrackSize() const { return m_minTrack; }
    void SetMaxTrackSize(CSize size) { m_maxTrack = size; }
    CSize GetMaxTrackSize() const { return m_maxTrack; }

    // The pane's content area in the site's client coordinates (empty while not shown).
    CRect GetPaneWindowRect() const { return m_contentRect; }
    // Repaints caption and tabs (after a title or options change).
    void RedrawPane();
    CXTPDockingPaneManager* GetDockingPaneManager() const { return m_manager; }

private:
    friend class CXTPDockingPaneManager;
    CXTPDockingPaneManager* m_manager;
    int m_id;
    CString m_title;
    DWORD m_options = 0;
    UINT m_iconId = 0;
    CWnd* m_child = nullptr;
    BOOL m_closed = FALSE;
    BOOL m_hidden = FALSE;
    CSize m_minTrack{0, 0};
    CSize m_maxTrack{32000, 32000};
    CRect m_contentRect;
    int m_group = -1; // index of its group in the manager
};
