#pragma once
// A vertical stack of collapsible panes, each holding one child window under a caption. Panes have
// an id, a caption, a style, and enabled, shown and expanded states. A collapsed, disabled or
// hidden pane keeps its window hidden; the panes below move up.

#include "afx/Wnd.h"
#include "basalt/RefCount.h"
#include "basalt/RolloutStyler.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class CRolloutContainer : public CWnd
{
public:
    // Style bits of a pane.
    // The pane has a caption bar and can be collapsed; without it the window shows alone, always open.
    static constexpr DWORD kPaneCaption = 0x10000000;
    // A captioned pane that starts expanded (others start collapsed).
    static constexpr DWORD kPaneExpanded = 0x20000;
    // A captioned pane the user may remove: its caption shows a close mark, and a click on it sends
    // kMsgPaneRemove (WPARAM: the pane's id) to the container's parent, which removes it or not.
    static constexpr DWORD kPaneRemovable = 128;
    // Sent by a page after it resized itself; the panes are laid out again at the pages' heights.
    static constexpr UINT kMsgChildResized = 2125;
    static constexpr UINT kMsgPaneRemove = 2128;
    // Posted to the container itself: lets go of a hold taken by HoldLayoutUntilIdle.
    static constexpr UINT kMsgReleaseIdleHold = 2129;
    // Posted to the container's parent when the least height it keeps (its answer to
    // WM_GETMINMAXINFO) changed, so that a docking site applies its track sizes again.
    static constexpr UINT kMsgTrackSizeChanged = 2129;

    // `flags` are the container's own options; kept for the owner to read.
    explicit CRolloutContainer(int flags = 0);
    ~CRolloutContainer() override;

    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // The styler gives sizes and colours; null keeps the built-in look.
    void SetStyler(CRefcountPtr<IRolloutStyler> styler);
    int GetFlags() const { return m_flags; }

    // Appends a pane over a child window of the container (not owned); its caption becomes the
    // window's text, and without one the window's text is the caption. False for a null window or
    // an id already in use.
    BOOL AddPane(CWnd* window, int id, const char* caption, DWORD style);
    BOOL RemovePane(int id);
    // Operations on a pane by id; an unknown id does nothing.
    void EnablePane(int id, BOOL enable);
    void ShowPane(int id, BOOL show);
    void ExpandPane(int id, BOOL expand = TRUE);
    // Shows and enables nothing by itself: expands the pane when `expand`, and with `bringIntoView`
    // scrolls the stack so that the pane's caption and as much of its page as fits are in view, and
    // tells OnPanePopup so that the owner can bring the container forward.
    void PopupPane(int id, BOOL bringIntoView, BOOL expand);
    // The stack scrolls when it is taller than the container (the mouse wheel, PopupPane); this is
    // how far its top lies above the container's top, in pixels.
    int GetScrollOffset() const { return m_scroll; }
    // The least height the container keeps (its minimum track height): the top of the stack down
    // to the end of its first enabled captioned pane, with that pane's page when it is open. A
    // crowded docking column may squeeze the container, but not below the page read first; the
    // rest of the stack scrolls. 0 while no captioned pane is enabled.
    int GetMinTrackHeight() const;
    void SetPaneStyle(int id, DWORD style);
    void SetPaneCaption(int id, const char* caption);
    // The close mark of a removable pane's caption in client coordinates; empty for other panes.
    CRect GetRemoveMarkRect(int id) const;

    int GetPaneCount() const { return static_cast<int>(m_panes.size()); }
    // Id of the pane at a position in the stack; -1 outside.
    int GetPaneId(int position) const;
    DWORD GetPaneStyle(int id) const;
    CString GetPaneCaption(int id) const;
    CWnd* GetPaneWindow(int id) const;
    BOOL IsPaneEnabled(int id) const;
    BOOL IsPaneShown(int id) const;
    BOOL IsPaneExpanded(int id) const;
    // Caption rectangle of a pane in client coordinates; empty when it has none on show.
    CRect GetCaptionRect(int id) const;

    // Lays the panes out again (after a child changed its height).
    void RecalcLayout();
    // While the layout is held, enabling, showing and expanding panes only record their states;
    // the pages' windows are enabled, shown and placed once the last hold is let go, so that what
    // is changed and changed back meanwhile costs nothing. Holds nest.
    void HoldLayout();
    void ReleaseLayout();
    // A hold let go by ReleaseIdleHold, or else once the messages waiting now have run; taking it
    // again while it lasts does nothing.
    void HoldLayoutUntilIdle();
    void ReleaseIdleHold();
    bool IsLayoutHeld() const { return m_holds > 0; }

protected:
    // A pane was popped up with bringIntoView.
    virtual void OnPanePopup(int id, BOOL expand);

    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnLButtonDown(UINT flags, POINT point);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, POINT point);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg LRESULT OnChildResized(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnReleaseIdleHold(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    struct Pane
    {
        int id = 0;
        CWnd* window = nullptr;
        CString caption;
        DWORD style = 0;
        int height = 0; // of the window when open
        bool enabled = true;
        bool shown = true;
        bool expanded = true;
        CRect captionRect;
    };
    Pane* Find(int id);
    const Pane* Find(int id) const;
    int Metric(int index, int fallback) const;
    COLORREF Color(int index, COLORREF fallback) const;

    // What the container itself draws of a pane (its caption bar), to repaint only when it changes.
    struct Drawn
    {
        CRect captionRect;
        DWORD style = 0;
        bool enabled = false;
        bool expanded = false;
        bool operator==(const Drawn&) const = default;
    };
    void ApplyEnabledStates();
    // Top and bottom of a pane (caption and open page) in the unscrolled stack; false when the
    // pane is not on show.
    bool PaneExtent(int id, int& top, int& bottom) const;
    int StackHeight() const;
    int m_flags;
    int m_scroll = 0;
    int m_minTrackHeight = 0; // as last told to the parent
    std::vector<Pane> m_panes;
    std::vector<Drawn> m_drawn;
    int m_holds = 0;
    bool m_layoutWanted = false;
    bool m_idleHold = false;
    CRefcountPtr<IRolloutStyler> m_styler;
};
} // namespace quarnet
