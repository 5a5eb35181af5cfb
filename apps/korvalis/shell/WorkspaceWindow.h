#pragma once
// The workspace behind the child windows: the main frame's MDI client, subclassed. It paints itself
// in the visual theme's workspace colour with an optional picture ("cmrcl.bmp" beside the program)
// at the bottom centre, draws a themed frame instead of the client edge, highlights a rectangle on
// request, and answers two questions about the workspace.

#include "afx/Wnd.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <memory>

namespace quarnet
{
class CDIB;

class WorkspaceWindow : public CWnd, public AppMessageSubscriber
{
public:
    // Sets (lParam: a RECT in client coordinates, or null to clear) the highlighted rectangle.
    static constexpr UINT WM_SETHIGHLIGHTRECT = 1166;
    // The picture's bottom lies this many pixels above the client area's bottom.
    static constexpr int PictureBottomMargin = 8;

    // Loads "cmrcl.bmp" from the program's folder (no picture when it is missing or no bitmap).
    WorkspaceWindow();
    // Loads the picture from the given file instead (no picture for an empty path).
    explicit WorkspaceWindow(const CString& picturePath);
    ~WorkspaceWindow() override;

    // Subclasses the MDI client and takes its client edge away (the frame is drawn here instead).
    BOOL SubclassWorkspace(HWND hWndMDIClient);

    bool HasPicture() const { return m_picture != nullptr; }
    // Where the picture goes in a client area of the given size (empty without a picture).
    CRect GetPictureRect(const RECT& client) const;
    const CRect& GetHighlightRect() const { return m_highlight; }

    // Whether the MDI client has an active child and it is maximised.
    bool IsActiveChildMaximized() const;
    // The workspace size if the main window filled the desktop's work area.
    void GetFreeWorkspaceRect(SIZE& size) const;

    void OnAppMessage(const AppMessage& message) override;

    // What a left click on the workspace calls, when set: the document's view takes the focus.
    static void (*s_focusDocumentView)();

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    afx_msg void OnNcPaint();
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, POINT point);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnSetHighlightRect(WPARAM wParam, LPARAM lParam);

private:
    void LoadPicture(const CString& path);

    std::unique_ptr<CDIB> m_picture;
    CRect m_highlight;
};
} // namespace quarnet
