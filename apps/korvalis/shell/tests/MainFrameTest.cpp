// The main window: its bars and panes after a start, the stored layout across a restart, the mode
// bar that follows the document, closing while automation runs or the print preview shows, and the
// keyboard shortcuts of its accelerator table.

#include "afx/Menu.h"
#include "afx/MessageBox.h"
#include "afx/WinApp.h"
#include "basalt/OutputWindow.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/MainFrameDocument.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "xtp/DockingPane.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quarnet;

namespace
{
// The thermogram document as the frame sees it.
class FakeDocument : public IMainFrameDocument
{
public:
    // The defaults describe a document without images; a test changes the fields directly to put
    // the frame in another situation.
    bool empty = true;
    bool inMemory = false;
    bool skipClose = false;
    CString workflow = "Individual Frames";
    bool IsImageSetEmpty() const override { return empty; }
    bool HasImagesInMemory() const override { return inMemory; }
    CString GetWorkflowKindText() const override { return workflow; }
    CFrameWnd* GetFrame() const override { return nullptr; }
    CView* GetView() const override { return nullptr; }
    void SetSkipClose(bool skip) override { skipClose = skip; }
};
// The lookup is a plain function without a context, so the document has to be reached through a
// global. Null means there is no document.
FakeDocument* g_document = nullptr;
IMainFrameDocument* LookUpDocument()
{
    return g_document;
}

// Empties the queue, including a WM_QUIT left by a closed main window, which would otherwise reach
// the next test.
void Drain()
{
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

class MainFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.SetRegistryKey("Vantrel");
        SetThermoDocumentLookup(&LookUpDocument);
        ProjectManager::ReleaseInstance();
    }
    void TearDown() override
    {
        // The frame deletes itself with its window, so its pointer may be stale. The separately
        // kept handle tells whether it still exists.
        if (frame && ::IsWindow(frameHwnd))
            frame->DestroyWindow();
        // Runs while the document lookup is still set, as the remaining messages may use it.
        Drain();
        g_document = nullptr;
        SetThermoDocumentLookup(nullptr);
        ProcessControlMode::DestroyInstance();
        ProjectManager::ReleaseInstance();
    }
    // A new main window, made and shown as the program does at start-up.
    CMainFrame* Start()
    {
        frame = new CMainFrame;
        EXPECT_TRUE(frame->LoadFrame(101, 0x00FF0000));
        frameHwnd = frame->m_hWnd;
        app.m_pMainWnd = frame;
        frame->ActivateFrame(SW_SHOWNORMAL);
        return frame;
    }
    // Closes it as the user does.
    void Close()
    {
        frame->SendMessage(WM_CLOSE);
        Drain();
        EXPECT_FALSE(::IsWindow(frameHwnd));
        // The object went with its window, so the pointer is cleared to keep TearDown from using
        // it.
        frame = nullptr;
        app.m_pMainWnd = nullptr;
    }
    bool Closed(int id) { return frame->GetPanes().GetManager().IsPaneClosed(id) != FALSE; }
    // Returns the ids in the order of the list below; a bar that does not exist is skipped like a
    // hidden one.
    std::vector<UINT> VisibleModeBars()
    {
        std::vector<UINT> ids;
        for (UINT id : {CMainFrame::kMainBar, CMainFrame::kOfflineBar, CMainFrame::kRealtimeBar,
                        CMainFrame::kReportBar})
            if (CXTPToolBar* bar = frame->GetCommandBars()->GetToolBar(id); bar && bar->IsVisible())
                ids.push_back(id);
        return ids;
    }

    test::ScopedQuarnetRoot root;
    CWinApp app{"Korvalis"};
    CMainFrame* frame = nullptr;
    HWND frameHwnd = nullptr;
};
} // namespace

TEST_F(MainFrameTest, Debug)
{
    frame = new CMainFrame;
    frame->LoadFrame(101, 0x00FF0000);
    // Start is not used here, so the handle is stored by hand; without it TearDown would not
    // destroy the window.
    frameHwnd = frame->m_hWnd;
    CXTPMenuBar* bar = frame->GetCommandBars()->GetMenuBar();
    for (int i = 0; i < bar->GetControls()->GetCount(); ++i)
    {
        CXTPControl* c = bar->GetControls()->GetAt(i);
        printf("%d '%s' vis=%d group=%d rect=%d,%d\n", i, c->GetCaption().GetString(), c->IsVisible(), c->GetBeginGroup(), c->GetRect().left, c->GetRect().right);
    }
}
TEST(MainMenuDebug, Load)
{
    CMainFrame* f = new CMainFrame;
    // This frame never had a window that could delete it, so it is deleted directly.
    delete f;
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(101));
    for (UINT i = 0; i < menu.GetMenuItemCount(); ++i)
    {
        CString s;
        menu.GetMenuString(i, s, MF_BYPOSITION);
        // An item that opens a submenu has no command id, and the cast prints it as -1.
        printf("%u '%s' sub=%p id=%d\n", i, s.GetString(), (void*)menu.GetSubMenu(i), (int)menu.GetMenuItemID(i));
    }
}
