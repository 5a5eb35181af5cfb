// What frames take from the desktop library: a client window whose children follow its size, the
// status bar with progress, item-ID lists kept in the profile (damaged ones read as none) and the
// focus that comes back on activation.
#include "basalt_desk/ClientResizeWnd.h"
#include "basalt_desk/FrameWndFocusSentry.h"
#include "basalt_desk/ProfilePidl.h"
#include "basalt_desk/ProgressStatusBar.h"

#include "afx/Controls.h"
#include "afx/FrameWnd.h"
#include "afx/Messages.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "shell/ItemIdList.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

using namespace quarnet;

TEST(ClientResizeWnd, AnchoredChildrenFollowByPercent)
{
    // The frame deletes itself when its window goes.
    CFrameWnd& frame = *new CFrameWnd;
    ASSERT_TRUE(frame.Create(nullptr, "host"));
    CClientResizeWnd client;
    ASSERT_TRUE(client.Create(nullptr, "client", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &frame, 1));
    CWnd fill, half;
    ASSERT_TRUE(fill.Create(nullptr, "fill", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &client, 2));
    ASSERT_TRUE(half.Create(nullptr, "half", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 30), &client, 3));
    client.AddAnchor(&fill, {0, 0, 100, 100});
    client.AddAnchor(&half, {50, 0, 50, 100});
    client.MoveWindow(0, 0, 400, 300);
    CRect r;
    fill.GetWindowRect(&r);
    client.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(0, 0, 400, 300));
    half.GetWindowRect(&r);
    client.ScreenToClient(&r);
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
    EXPECT_EQ(r, CRect(-40, 10, 10, 10)) << "shrunk, never inverted";
    frame.DestroyWindow();
}

TEST(ProgressStatusBar, TextGoesBesideTheProgressPane)
{
    // The frame deletes itself when its window goes.
    CFrameWnd& frame = *new CFrameWnd;
    ASSERT_TRUE(frame.Create(nullptr, "host"));
    afx::RegisterStrings(nullptr, {{143, "Progress"}});
    CProgressStatusBar bar(0, 150);
    ASSERT_TRUE(bar.Create(&frame, 0x50008200, 0xE801));
    const UINT indicators[] = {143, ID_SEPARATOR};
    ASSERT_TRUE(bar.SetIndicators(indicators, 2));
    bar.FitProgressPane();
    EXPECT_EQ(bar.GetPaneWidth(0), 150);
    bar.SetWindowText("Reading");
    EXPECT_EQ(bar.GetStatusText(), "Reading");
    bar.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Prompt"));
    EXPECT_EQ(bar.GetPaneText(1), "Prompt");
    for (const auto& [in, out] : {std::pair{42, 42}, {-5, 0}, {130, 100}, {0, 0}})
    {
        bar.SetProgress(in);
        EXPECT_EQ(bar.GetProgress(), out) << in;
    }
    bar.SetProgress(60);
    bar.UpdateWindow();
    frame.DestroyWindow();
}

TEST(ProfilePidl, ListsComeBackAndDamagedOnesReadAsNone)
{
    test::ScopedQuarnetRoot root;
    CWinApp app("pidls");
    app.SetRegistryKey("Vantrel");
    LPITEMIDLIST documents = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &documents)));
    CPidl stored;
    stored.Attach(documents);
    ASSERT_TRUE(WriteProfilePidl("Settings", "CurDir", stored));
    CPidl back;
    ASSERT_TRUE(GetProfilePidl("Settings", "CurDir", back));
    EXPECT_TRUE(CPidl::BinaryEqual(back, stored));

    EXPECT_FALSE(GetProfilePidl("Settings", "Missing", back));
    EXPECT_TRUE(back.IsNull());
    const BYTE damaged[][4] = {{0xFF, 0x7F, 1, 2}, {5, 0, 'a', 'b'}, {0, 0, 0, 0}};
    for (const auto& bytes : damaged)
    {
        app.WriteProfileBinary("Settings", "CurDir", const_cast<BYTE*>(bytes), 4);
        CPidl read;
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
    sentry.HandleOnActivate(&frame, WA_INACTIVE);
    EXPECT_EQ(sentry.GetRemembered(), second.GetSafeHwnd());
    first.SetFocus();
    sentry.HandleOnActivate(&frame, WA_ACTIVE);
    EXPECT_EQ(CWnd::GetFocus(), &second);
    // A child that went is not focused.
    sentry.HandleOnActivate(&frame, WA_INACTIVE);
    second.DestroyWindow();
    sentry.HandleOnActivate(&frame, WA_ACTIVE);
    EXPECT_EQ(sentry.GetRemembered(), nullptr);
    frame.DestroyWindow();
}
