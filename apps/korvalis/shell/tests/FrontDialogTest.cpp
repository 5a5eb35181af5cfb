// Modeless tool dialogs hand keys to the main window's shortcuts first; the frame-name field of
// the mode bar follows the image title with its width rule.

#include "korvalis/shell/FrontDialog.h"
#include "korvalis/shell/ToolbarFrameNameSentry.h"

#include "afx/FrameWnd.h"
#include "afx/Menu.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "afx/WndCore.h"
#include "afx/WndImpl.h"
#include "basalt/AcceleratorsState.h"
#include "kalo/core/PreloadImage.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/tests/startup/ProgramInput.h"
#include "xtp/Control.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <vector>

using namespace quarnet;

namespace
{
constexpr UINT kToolDialogId = 9731;
constexpr UINT kToolEdit = 1001;
constexpr UINT kRefreshCommand = 4242;

class RecordingFrame : public CFrameWnd
{
public:
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override
    {
        if (nCode == CN_COMMAND && nID == kRefreshCommand)
        {
            commands.push_back(nID);
            return TRUE;
        }
        return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    }
    // As the program's main window: no shortcuts of its own while they are switched off.
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        return IsAcceleratorsDisabled() ? FALSE : CFrameWnd::PreTranslateMessage(pMsg);
    }
    std::vector<UINT> commands;
};

class ToolDialog : public CFrontDialog<CDialog>
{
public:
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F5)
            ownKeys.push_back(static_cast<UINT>(pMsg->wParam));
        return CFrontDialog<CDialog>::PreTranslateMessage(pMsg);
    }
    std::vector<UINT> ownKeys;
};

// A frame whose accelerator table binds F5 to a command, and a tool dialog beside it.
struct ToolSetup
{
    CWinApp app{"FrontDialogTest"};
    RecordingFrame* frame = new RecordingFrame; // deletes itself with its window
    ToolDialog dialog;

    ToolSetup()
    {
        afx::RegisterDialog(nullptr, afx::DialogTemplate{kToolDialogId,
                                                         "Tool",
                                                         0,
                                                         0,
                                                         120,
                                                         40,
                                                         WS_POPUP | WS_CAPTION,
                                                         "MS Shell Dlg",
                                                         8,
                                                         {{"Edit", kToolEdit, "", 7, 7, 100, 12, WS_TABSTOP}}});
        frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300));
        ACCEL refresh{FVIRTKEY, VK_F5, static_cast<WORD>(kRefreshCommand)};
        frame->m_hAccelTable = ::CreateAcceleratorTable(&refresh, 1);
        app.m_pMainWnd = frame;
        EXPECT_TRUE(dialog.Create(kToolDialogId, frame));
        dialog.ShowWindow(SW_SHOW);
        afx::PumpPending();
    }
    ~ToolSetup()
    {
        dialog.DestroyWindow();
        HACCEL table = frame->m_hAccelTable;
        frame->m_hAccelTable = nullptr;
        ::DestroyAcceleratorTable(table);
        frame->DestroyWindow();
        app.m_pMainWnd = nullptr;
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }
    void PressF5()
    {
        QWidget* edit = afx::detail::WidgetOf(dialog.GetDlgItem(kToolEdit)->m_hWnd);
        ASSERT_NE(edit, nullptr);
        dialog.GetDlgItem(kToolEdit)->SetFocus();
        QTest::keyClick(edit, Qt::Key_F5);
        test::PumpAsTheProgram(app);
    }
};

// A frame with a title (its file name) and nothing to load.
class TitledImage : public CPreloadImage
{
public:
    explicit TitledImage(const CString& name) : m_name(name) {}
    CString GetPreImageClassId() override { return "sequence"; }
    int IsValid() override { return 1; }
    int LoadThermo(CThermo* thermo, unsigned) override
    {
        thermo->m_width = 4;
        thermo->m_height = 3;
        return 1;
    }
    CSize GetSize() override { return CSize(4, 3); }
    CString GetPath(int* isFile = nullptr) override
    {
        if (isFile)
            *isFile = 0;
        return CString("*") + m_name;
    }
    CString GetStoragePath(int* isFile = nullptr) override { return GetPath(isFile); }
    CString GetFileName() override { return m_name; }
    DATE GetDateTime() override { return 0; }
    const CThermo* GetHeader() override { return nullptr; }
    int HasAnnex() override { return 0; }
    int IsReserved() override { return 0; }

private:
    CString m_name;
};
} // namespace

TEST(FrontDialog, KeysReachTheMainWindowShortcutsUnlessTheyAreSwitchedOff)
{
    ToolSetup setup;
    setup.PressF5();
    EXPECT_EQ(std::vector<UINT>{kRefreshCommand}, setup.frame->commands);

    // With the shortcuts switched off the tool dialog gets every key itself.
    setup.frame->commands.clear();
    setup.dialog.ownKeys.clear();
    DisableAccelerators();
    setup.PressF5();
    EnableAccelerators();
    EXPECT_TRUE(setup.frame->commands.empty());
    EXPECT_EQ(std::vector<UINT>{VK_F5}, setup.dialog.ownKeys);

    // Without a table (or without a message) nothing is translated.
    HACCEL table = setup.frame->m_hAccelTable;
    setup.frame->m_hAccelTable = nullptr;
    MSG key{setup.dialog.m_hWnd, WM_KEYDOWN, VK_F5, 0, 0, {}};
    EXPECT_EQ(0, TranslateMainFrameAccelerator(&key));
    EXPECT_EQ(0, TranslateMainFrameAccelerator(nullptr));
    setup.frame->m_hAccelTable = table;
    EXPECT_EQ(1, TranslateMainFrameAccelerator(&key));
}

TEST(ToolbarFrameNameSentry, FieldWidensToTheTitleUpToTwiceItsBaseAndShrinksOnlyOnClearOrProjectChange)
{
    ThermoDoc doc;
    ToolbarFrameNameSentry sentry;
    CXTPControlEdit edit;
    edit.SetWidth(150);

    // Before any image the field is empty at its base width.
    sentry.Attach(&edit);
    EXPECT_EQ(150, sentry.GetBaseWidth());
    EXPECT_EQ(CString(), edit.GetEditText());

    // A title of more characters than twice the base width holds: the field stops at twice the base.
    const CString longName(std::string(400, 'L').c_str());
    PreloadImageVector frames{new TitledImage(longName), new TitledImage("a.irb")};
    ASSERT_TRUE(doc.GetImageSequence()->AppendFrames(frames, 1));
    ASSERT_EQ(1, doc.SelectFrame(0));
    EXPECT_EQ(&doc, sentry.GetDocument());
    ASSERT_GT(sentry.GetCharWidth(), 0);
    EXPECT_EQ(doc.GetImageTitle(), edit.GetEditText());
    EXPECT_EQ(300, edit.GetWidth());

    // A shorter title keeps the wide field.
    ASSERT_EQ(1, doc.SelectFrame(1));
    EXPECT_EQ(doc.GetImageTitle(), edit.GetEditText());
    EXPECT_NE(-1, edit.GetEditText().Find("a.irb"));
    EXPECT_EQ(300, edit.GetWidth());

    // A project change narrows it to what the title needs, never below the base.
    ProjectManager::Instance().CreateProject("other", "");
    ProjectManager::ReleaseInstance();
    EXPECT_EQ(150, edit.GetWidth());

    // Clearing the image set empties and narrows it, and forgets the document.
    ASSERT_EQ(1, doc.SelectFrame(0));
    EXPECT_EQ(300, edit.GetWidth());
    doc.GetImageSequence()->Clear();
    EXPECT_EQ(CString(), edit.GetEditText());
    EXPECT_EQ(150, edit.GetWidth());
    EXPECT_EQ(nullptr, sentry.GetDocument());

    // Another edit (another mode bar) keeps the first base width.
    CXTPControlEdit other;
    other.SetWidth(90);
    sentry.Attach(&other);
    EXPECT_EQ(150, other.GetWidth());
    sentry.Attach(nullptr);
}
