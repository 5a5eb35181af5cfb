#pragma once
// Views that take the place of the main frame's workspace the way a print preview does (the image
// subtraction and composition modes): each brings its own menu bar and tool bar to the frame's
// command bars and shows its own palette scale in the frame's temperature-scale pane while it is on.

#include "afx/FrameWnd.h"
#include "afx/ScrollView.h"

#include <vector>

class CXTPCommandBar;
class CXTPToolBar;

namespace quarnet
{
class PalScaleFrontEnd;
class CMainFrame;

class CSDIPreviewView : public CScrollView
{
    DECLARE_DYNAMIC(CSDIPreviewView)
public:
    static constexpr UINT kCloseCommand = 33223;

    CSDIPreviewView();
    ~CSDIPreviewView() override;

    // Command 33223: the scale pane lets the view's front end go, the frame leaves preview mode and
    // the view window is destroyed (which deletes the view).
    virtual void ClosePreview();
    virtual PalScaleFrontEnd* GetPalScaleFrontEnd() = 0;

    // The preview state the frame keeps while the view is installed.
    CPrintPreviewState* GetPreviewState() { return &m_previewState; }

protected:
    // While CreatePreviewModeView makes the window, a failed creation leaves the object to the
    // caller instead of deleting it with the window.
    void PostNcDestroy() override;
    afx_msg void OnClosePreview();
    DECLARE_MESSAGE_MAP()

private:
    CPrintPreviewState m_previewState;
    bool m_installing = false;
    friend bool CreatePreviewModeView(CSDIPreviewView* view, CMainFrame* frame, CDocument* document);
};

// Installs the view in the frame in preview mode (window id 0xE900); false: the frame is back as
// it was and the caller deletes the view.
bool CreatePreviewModeView(CSDIPreviewView* view, CMainFrame* frame, CDocument* document);
// The main frame's temperature-scale pane shows the front end (null: none) / which it shows.
void ShowPreviewScale(CSDIPreviewView* view, PalScaleFrontEnd* frontEnd);
PalScaleFrontEnd* GetPreviewScale(CSDIPreviewView* view);

// The bars a preview view added to the frame's command bars, and the frame's own bars it hid
// meanwhile (shown again when the view's bars go).
struct PreviewBars
{
    CXTPCommandBar* menuBar = nullptr;
    CXTPToolBar* toolBar = nullptr;
    std::vector<CXTPToolBar*> hidden;
};
// The view as the site of the frame's command bars: adds a menu bar from the menu resource and a
// tool bar from the tool-bar resource (both translated, 16-pixel icons; control 33223 shows icon
// and caption "Close"), returns them so the view can remove them when it closes.
PreviewBars AddPreviewBars(CSDIPreviewView* view, UINT menuId, const char* toolBarKey, const char* toolBarDefault,
                           UINT toolBarId);
void RemovePreviewBars(CSDIPreviewView* view, PreviewBars& bars);
} // namespace quarnet
