// What frames take from the desktop library: a client window whose children follow its size, the
// status bar with progress, the wait box of a longer operation, item-ID lists kept in the profile
// (damaged ones read as none) and the focus that comes back on activation.
#include "basalt_desk/ClientResizeWnd.h"
#include "basalt_desk/FrameWndFocusSentry.h"
#include "basalt_desk/ProfilePidl.h"
#include "basalt_desk/ProgressStatusBar.h"
#include "basalt_desk/WaitBox.h"
#include "basalt_desk/WaitBoxUserInfo.h"

#include "afx/Controls.h"
#include "afx/FrameWnd.h"
#include "afx/Messages.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "shell/ItemIdList.h"
#include "testsupport/TempRoot.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

using namespace quarnet;

TEST(ClientResizeWnd, AnchoredChildrenFollowByPercent)
{
    // The frame deletes itself when its window goes.
    CFrameWnd& frame = *new CFrameWnd;
    ASSERT_TRUE(frame.Create(nullptr, "host"));
    CClientResizeWnd client;
    // Anchors are added while the client is 200 by 100, and the positions expected later are
    // offsets from that size.
    ASSERT_TRUE(client.Create(nullptr, "client", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &frame, 1));
    CWnd fill, half;
    ASSERT_TRUE(fill.Create(nullptr, "fill", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &client, 2));
    ASSERT_TRUE(half.Create(nullptr, "half", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 30), &client, 3));
    client.AddAnchor(&fill, {0, 0, 100, 100});
    // The four numbers are the percentages of the client's growth that the left, top, right and
    // bottom edges take. Here both side edges take half of the width's growth, so the child moves
    // without widening, and the bottom edge takes the full growth in height.
    client.AddAnchor(&half, {50, 0, 50, 100});
    client.MoveWindow(0, 0, 400, 300);
    CRect r;
    fill.GetWindowRect(&r);
    client.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(0, 0, 400, 300));
    half.GetWindowRect(&r);
    client.ScreenToClient(&r);
    // The client grew by 200 both ways: left 10 + 100 = 110, right 60 + 100 = 160, top stays 10,
    // bottom 30 + 200 = 230.
    EXPECT_EQ(r, CRect(110, 10, 160, 230));
    // A removed anchor leaves the child where it is.
    client.RemoveAnchor(&fill);
    EXPECT_FALSE(client.IsAnchored(&fill));
    client.MoveWindow(0, 0, 100, 50);
    fill.GetWindowRect(&r);
    client.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(0, 0, 400, 300));
    half.GetWindowRect(&r);
    client.ScreenToClient(&r);
    // Against the first size the client is now 100 narrower and 50 lower: left 10 - 50 = -40 and
    // right 60 - 50 = 10. The bottom would be 30 - 50 = -20, above the top, so it stops at 10 and
    // the height is 0.
    EXPECT_EQ(r, CRect(-40, 10, 10, 10)) << "shrunk, never inverted";
    frame.DestroyWindow();
}

TEST(ProgressStatusBar, TextGoesBesideTheProgressPane)
{
    // The frame deletes itself when its window goes.
    CFrameWnd& frame = *new CFrameWnd;
    ASSERT_TRUE(frame.Create(nullptr, "host"));
    // Registered before SetIndicators, which looks up the pane's text by this id.
    afx::RegisterStrings(nullptr, {{143, "Progress"}});
    CProgressStatusBar bar(0, 150);
    ASSERT_TRUE(bar.Create(&frame, 0x50008200, 0xE801));
    // Pane 0 is the progress pane, matching the first constructor argument, and pane 1 takes the
    // text.
    const UINT indicators[] = {143, ID_SEPARATOR};
    ASSERT_TRUE(bar.SetIndicators(indicators, 2));
    bar.FitProgressPane();
    EXPECT_EQ(bar.GetPaneWidth(0), 150);
    bar.SetWindowText("Reading");
    EXPECT_EQ(bar.GetStatusText(), "Reading");
    // The same text change sent as a message, the way a frame sets its prompts. It must also end
    // up in pane 1 and not in the progress pane.
    bar.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Prompt"));
    EXPECT_EQ(bar.GetPaneText(1), "Prompt");
    // Pairs of a value set and the value read back: -5 is raised to 0 and 130 cut to 100, while
    // values within the range stay.
    for (const auto& [in, out] : {std::pair{42, 42}, {-5, 0}, {130, 100}, {0, 0}})
    {
        bar.SetProgress(in);
        EXPECT_EQ(bar.GetProgress(), out) << in;
    }
    bar.SetProgress(60);
    bar.UpdateWindow();
    frame.DestroyWindow();
}

namespace
{
// A window that counts the messages of one kind it was sent.
class CountingWnd : public CWnd
{
public:
    // Lies in the range left to window classes, so it does not collide with system messages.
    static constexpr UINT kMessage = WM_USER + 5;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kMessage)
            ++count;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    int count = 0;
};
} // namespace

TEST(WaitBoxUserInfo, TheBoxTakesAClickOnCancelWhileOtherWindowsWait)
{
    // Stands for the rest of the program: a separate top-level window whose posted message must
    // wait until the operation is over.
    CountingWnd other;
    ASSERT_TRUE(other.CreateEx(0, "STATIC", "other", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    WaitBoxUserInfo info(0);
    // The range is 0 to 100, and setting its upper end later is what finishes the operation.
    info.Begin("Exporting...", 0, 100);
    WaitBox* box = info.GetBox();
    ASSERT_NE(nullptr, box);
    ASSERT_NE(nullptr, box->GetWindow());
    EXPECT_EQ("Exporting...", box->GetText());
    CWnd* cancel = box->GetWindow()->GetDlgItem(IDCANCEL);
    ASSERT_NE(nullptr, cancel);
    QWidget* button = afx::detail::WidgetOf(cancel->m_hWnd);
    ASSERT_NE(nullptr, button);
    EXPECT_TRUE(button->isVisible());
    {
        // The box shows its caption over the whole top strip, above the text and the button: nothing of its
        // own text covers it.
        CRect window, client;
        box->GetWindow()->GetWindowRect(&window);
        box->GetWindow()->GetClientRect(&client);
        box->GetWindow()->ClientToScreen(&client);
        // Both rectangles are in screen coordinates by now, so the difference is the height of the
        // strip above the client area.
        const int captionHeight = client.top - window.top;
        // With less than this the loop below would have few rows or none to look at and could pass
        // without checking much.
        ASSERT_GE(captionHeight, 16);
        afx::PumpPending();
        const QImage picture = afx::detail::WidgetOf(box->GetWindow()->m_hWnd)->grab().toImage();
        // Samples the caption near its right end, halfway down; this pixel is the reference for
        // the comparison that follows.
        const QColor band = picture.pixelColor(window.Width() - 6, captionHeight / 2);
        EXPECT_TRUE(band.blue() > band.red() + 20) << "the caption's colour at its right end";
        int textInCaption = 0;
        // Counts pixels in the right half that differ from the sample. The outermost rows and
        // columns are left out; at a height of 20, rows 3 to 14 are compared.
        for (int y = 3; y < captionHeight - 5; ++y)
            for (int x = window.Width() / 2; x < window.Width() - 4; ++x)
                textInCaption += picture.pixelColor(x, y) != band ? 1 : 0;
        EXPECT_EQ(0, textInCaption) << "the caption's right half holds nothing but the caption";
    }

    // The user clicks Cancel while the operation works; the click and a message for another window
    // wait in the queue.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [button] { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }, Qt::QueuedConnection);
    // Queued behind the click. Neither is handled until something runs the queue, so the box is
    // not yet cancelled on the next line.
    other.PostMessage(CountingWnd::kMessage, 0, 0);
    EXPECT_FALSE(info.IsCancelled());
    info.SetProgress(30);
    EXPECT_TRUE(info.IsCancelled()) << "a value lets the box take the click";
    EXPECT_EQ(0, other.count) << "the rest of the program waits for the operation";
    // Reaching the end of the range closes the box, but the answer outlives it, so an operation
    // can still ask afterwards whether it was cancelled.
    info.SetProgress(100);
    EXPECT_EQ(nullptr, info.GetBox());
    EXPECT_TRUE(info.IsCancelled()) << "answered until the next operation begins";
    // A new operation clears the earlier cancel.
    info.Begin("Plotting...", 0, 100);
    EXPECT_FALSE(info.IsCancelled());
    info.SetProgress(100);
    afx::PumpPending();
    // The message held back during the operation arrives once it is over: delayed, but neither
    // lost nor doubled.
    EXPECT_EQ(1, other.count);
    other.DestroyWindow();
}

TEST(ProfilePidl, ListsComeBackAndDamagedOnesReadAsNone)
{
    test::ScopedQuarnetRoot root;
    CWinApp app("pidls");
    app.SetRegistryKey("Vantrel");
    LPITEMIDLIST documents = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &documents)));
    CPidl stored;
    // Hands the list over to stored, which frees it, so it is not freed here.
    stored.Attach(documents);
    ASSERT_TRUE(WriteProfilePidl("Settings", "CurDir", stored));
    CPidl back;
    ASSERT_TRUE(GetProfilePidl("Settings", "CurDir", back));
    EXPECT_TRUE(CPidl::BinaryEqual(back, stored));

    // back still holds the list read above. A failed read must empty it, or the caller would go on
    // with an old folder.
    EXPECT_FALSE(GetProfilePidl("Settings", "Missing", back));
    EXPECT_TRUE(back.IsNull());
    // An item-ID list is a chain of items that each begin with their two-byte size, closed by a
    // size of zero. A reader therefore has to check the sizes against the bytes really stored,
    // four here.
    const BYTE damaged[][4] = {{0xFF, 0x7F, 1, 2}, {5, 0, 'a', 'b'}, {0, 0, 0, 0}};
    for (const auto& bytes : damaged)
    {
        app.WriteProfileBinary("Settings", "CurDir", const_cast<BYTE*>(bytes), 4);
        CPidl read;
        // Both outcomes are accepted, but a successful read may only give a list of two bytes, the
        // closing zero size alone. A failed one must leave the object null.
        if (GetProfilePidl("Settings", "CurDir", read))
            EXPECT_EQ(read.GetSize(), 2u) << "only the empty list of the desktop checks";
        else
            EXPECT_TRUE(read.IsNull());
    }
    EXPECT_FALSE(WriteProfilePidl("Settings", "CurDir", nullptr));
}

TEST(FrameWndFocusSentry, TheFocusedChildComesBack)
{
    // The frame deletes itself when its window goes.
    CFrameWnd& frame = *new CFrameWnd;
    ASSERT_TRUE(frame.Create(nullptr, "host"));
    frame.ShowWindow(SW_SHOW);
    CEdit first, second;
    ASSERT_TRUE(first.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 20), &frame, 1));
    ASSERT_TRUE(second.Create(WS_CHILD | WS_VISIBLE, CRect(0, 30, 50, 50), &frame, 2));
    CFrameWndFocusSentry sentry;
    second.SetFocus();
    // The handler is called directly instead of activating windows, so the test does not depend on
    // the desktop. Going inactive is the moment the focused child is remembered.
    sentry.HandleOnActivate(&frame, WA_INACTIVE);
    EXPECT_EQ(sentry.GetRemembered(), second.GetSafeHwnd());
    // Moves the focus elsewhere first, so that finding it on second afterwards can only be the
    // sentry's doing.
    first.SetFocus();
    sentry.HandleOnActivate(&frame, WA_ACTIVE);
    EXPECT_EQ(CWnd::GetFocus(), &second);
    // A child that went is not focused.
    sentry.HandleOnActivate(&frame, WA_INACTIVE);
    // second has the focus again and was just remembered; its window now goes while the frame is
    // inactive.
    second.DestroyWindow();
    sentry.HandleOnActivate(&frame, WA_ACTIVE);
    // The remembered handle is dropped and not kept, as the system may give the same handle value
    // to another window later.
    EXPECT_EQ(sentry.GetRemembered(), nullptr);
    frame.DestroyWindow();
}
