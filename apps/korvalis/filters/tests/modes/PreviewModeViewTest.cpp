// Preview-mode views in the main frame: entering puts the view in place of the workspace with its
// own bars and its scale in the scale pane, Close and the frame's close request end the mode and
// give everything back, and a view whose window cannot be made leaves the frame as it was.

#include "ComposeFixture.h"

#include "kalo/core/PalScaleFrontEnd.h"
#include "korvalis/filters/ComposePalScale.h"
#include "xtp/CommandBar.h"
#include "xtp/Control.h"

using namespace quarnet;
using namespace quarnet::test;

namespace
{
class PreviewModeTest : public ModesTest
{
protected:
    std::vector<UINT> VisibleModeBars()
    {
        std::vector<UINT> ids;
        for (UINT id : {CMainFrame::kMainBar, CMainFrame::kOfflineBar, CMainFrame::kRealtimeBar})
            if (CXTPToolBar* bar = frame->GetCommandBars()->GetToolBar(id); bar && bar->IsVisible())
                ids.push_back(id);
        return ids;
    }
};

// A view whose window the system refuses.
class RefusedView : public CSDIPreviewView
{
public:
    PalScaleFrontEnd* GetPalScaleFrontEnd() override { return nullptr; }
    void OnDraw(CDC*) override {}
    BOOL PreCreateWindow(CREATESTRUCT&) override { return FALSE; }
};
} // namespace

TEST_F(PreviewModeTest, EnteringInstallsTheViewWithItsScaleAndBarsAndCloseGivesEverythingBack)
{
    const std::vector<UINT> barsBefore = VisibleModeBars();
    ASSERT_FALSE(barsBefore.empty());
    CWnd* workspace = frame->GetDlgItem(AFX_IDW_PANE_FIRST);
    ASSERT_NE(workspace, nullptr);
    const HWND workspaceHwnd = workspace->m_hWnd;

    CComposeView* view = Enter({Flat("a.lin", 8, 6, 3000), Flat("b.lin", 8, 6, 3100)});
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(frame->IsPreviewMode());
    EXPECT_EQ(view->GetDlgCtrlID(), 0xE900);
    EXPECT_EQ(frame->GetActiveView(), view);
    EXPECT_EQ(Mode(), CApplicationMode::Composition);
    ASSERT_NE(ScalePane(), nullptr);
    EXPECT_EQ(ScalePane()->GetPalScaleFrontEnd(), static_cast<PalScaleFrontEnd*>(Doc()->GetFrontEnd()));
    EXPECT_EQ(GetPreviewScale(view), static_cast<PalScaleFrontEnd*>(Doc()->GetFrontEnd()));

    // The view's own bars stand alone: the frame's are put aside meanwhile.
    EXPECT_TRUE(VisibleModeBars().empty());
    ASSERT_NE(view->GetBars().menuBar, nullptr);
    ASSERT_NE(view->GetBars().toolBar, nullptr);
    EXPECT_TRUE(view->GetBars().menuBar->IsVisible());
    EXPECT_TRUE(view->GetBars().toolBar->IsWindowVisible());
    EXPECT_NE(view->GetBars().menuBar->GetControls()->FindControl(xtpControlError, 33108, FALSE, TRUE), nullptr);
    CXTPControl* close = view->GetBars().toolBar->GetControls()->FindControl(33223);
    ASSERT_NE(close, nullptr);
    EXPECT_STREQ(close->GetCaption().GetString(), "Close");
    EXPECT_EQ(close->GetStyle(), xtpButtonIconAndCaption);
    ASSERT_NE(view->GetZoomBox(), nullptr);
    EXPECT_EQ(view->GetZoomBox()->GetCount(), 3);
    EXPECT_STREQ(view->GetZoomBox()->GetEditText().GetString(), "100%");

    // Cancel in the save question keeps the mode.
    {
        ModalScript script;
        script.MessageBox(IDCANCEL);
        frame->SendMessage(WM_COMMAND, CSDIPreviewView::kCloseCommand, 0);
        Pump();
    }
    ASSERT_EQ(View(), view);
    EXPECT_TRUE(frame->IsPreviewMode());

    CloseMode(true);
    EXPECT_EQ(View(), nullptr);
    EXPECT_FALSE(frame->IsPreviewMode());
    EXPECT_FALSE(frame->IsInPrintPreview());
    EXPECT_EQ(Mode(), CApplicationMode::Analysis);
    EXPECT_EQ(VisibleModeBars(), barsBefore);
    ASSERT_NE(frame->GetDlgItem(AFX_IDW_PANE_FIRST), nullptr);
    EXPECT_EQ(frame->GetDlgItem(AFX_IDW_PANE_FIRST)->m_hWnd, workspaceHwnd);
    ASSERT_NE(ScalePane()->GetPalScaleFrontEnd(), nullptr);
    EXPECT_EQ(ScalePane()->GetPalScaleFrontEnd()->GetPalScale()->GetHost().HasThermo(), 0)
        << "the pane is back on the neutral scale";
}

TEST_F(PreviewModeTest, TheFramesCloseRequestEndsOnlyTheMode)
{
    ASSERT_NE(Enter({Flat("a.lin", 8, 6, 3000)}), nullptr);
    frame->SendMessage(WM_CLOSE);
    Pump();
    EXPECT_EQ(View(), nullptr);
    EXPECT_FALSE(frame->IsPreviewMode());
    EXPECT_TRUE(::IsWindow(frame->m_hWnd));
    EXPECT_EQ(Mode(), CApplicationMode::Analysis);
}

TEST_F(PreviewModeTest, AViewWhoseWindowCannotBeMadeLeavesTheFrameAsItWas)
{
    const std::vector<UINT> barsBefore = VisibleModeBars();
    const HWND workspace = frame->GetDlgItem(AFX_IDW_PANE_FIRST)->m_hWnd;

    auto* view = new RefusedView;
    EXPECT_FALSE(CreatePreviewModeView(view, frame, nullptr));
    // The caller still owns the view (the sanitizer sees a second delete).
    delete view;
    Pump();
    EXPECT_FALSE(frame->IsPreviewMode());
    EXPECT_FALSE(frame->IsInPrintPreview());
    ASSERT_NE(frame->GetDlgItem(AFX_IDW_PANE_FIRST), nullptr);
    EXPECT_EQ(frame->GetDlgItem(AFX_IDW_PANE_FIRST)->m_hWnd, workspace);
    EXPECT_EQ(VisibleModeBars(), barsBefore);
    ASSERT_NE(ScalePane()->GetPalScaleFrontEnd(), nullptr);
    EXPECT_EQ(ScalePane()->GetPalScaleFrontEnd()->GetPalScale()->GetHost().HasThermo(), 0) << "the neutral scale";
    EXPECT_EQ(Mode(), CApplicationMode::Analysis);
}
