// Resizable dialogs: registered controls keep, move with or stretch to the right and bottom edges,
// always from the recorded layout; unregistered controls stay where they are.
#include "basalt_desk/ClientResizeDlg.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "afx/WndCore.h"
#include "basalt/WindowLayer.h"
#include "testsupport/ModalScript.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace quarnet;

namespace
{
// Each of these ids names a control in the template below, and the four that are registered appear
// again in the resize table, so the two lists must agree. 999 stays unused because the table needs
// one id that matches no control.
enum : UINT
{
    kFixed = 100,   // not registered
    kStretch = 101, // stretches with the width
    kMove = 102,    // keeps its distance to the right edge
    kBoth = 103,    // stretches in both directions
    kCorner = 104,  // moves with the bottom-right corner
};

class ResizingDialog : public CClientResizeDlg
{
public:
    // The same number goes to the base constructor and into the template, which is how the dialog
    // finds its layout.
    static constexpr UINT IDD = 60011;
    ResizingDialog() : CClientResizeDlg(IDD, nullptr)
    {
        // The flag is a function-local static shared by all instances, so a second ResizingDialog
        // does not register the template again.
        static std::once_flag once;
        std::call_once(once,
                       []
                       {
                           // The test does not rely on these coordinates. It measures the controls
                           // once the dialog is open and compares later positions with those
                           // measurements.
                           afx::RegisterDialog(
                               nullptr,
                               afx::DialogTemplate{IDD,
                                                   "",
                                                   0,
                                                   0,
                                                   160,
                                                   100,
                                                   WS_POPUP,
                                                   "MS Shell Dlg",
                                                   8,
                                                   {
                                                       {"Static", kFixed, "Fixed", 4, 4, 40, 10, 0},
                                                       {"Edit", kStretch, "", 48, 4, 60, 14, WS_BORDER},
                                                       {"Button", kMove, "Apply", 112, 4, 44, 14, 0},
                                                       {"Edit", kBoth, "", 4, 24, 100, 50, WS_BORDER},
                                                       {"Button", kCorner, "OK", 112, 80, 44, 14, 0},
                                                   }});
                       });
    }
    BOOL OnInitDialog() override
    {
        CClientResizeDlg::OnInitDialog();
        // Static, so the table outlives this call however long the base refers to it. kFixed is
        // left out on purpose: it is the control that must stay put.
        static const CClientResize::ResizeData data[] = {
            {kStretch, CClientResize::stretchX},
            {kMove, CClientResize::moveX},
            {kBoth, CClientResize::stretchX | CClientResize::stretchY},
            {kCorner, CClientResize::moveX | CClientResize::moveY},
            {999, CClientResize::moveX}, // unknown: skipped
        };
        SetResizeData(data);
        return TRUE;
    }
};

// Goes through screen coordinates to the dialog's client area, so results can be compared wherever
// the dialog stands. The id must exist, as the control is used without a check.
CRect ClientRectOf(CWnd& dialog, UINT id)
{
    CRect rect;
    dialog.GetDlgItem(static_cast<int>(id))->GetWindowRect(&rect);
    dialog.ScreenToClient(&rect);
    return rect;
}

CSize ClientSize(CWnd& dialog)
{
    CRect rect;
    dialog.GetClientRect(&rect);
    return rect.Size();
}

// dx and dy are added to the current window size, not to the first one, so successive calls add
// up. The top-left corner stays in place.
void Resize(CWnd& dialog, int dx, int dy)
{
    CRect window;
    dialog.GetWindowRect(&window);
    dialog.MoveWindow(window.left, window.top, window.Width() + dx, window.Height() + dy);
}
} // namespace

TEST(ClientResizeDlg, ControlsFollowTheRightAndBottomEdgesFromTheRecordedLayout)
{
    InstallBasaltIntoWindowLayer();
    ResizingDialog dialog;
    test::ModalScript script;
    // The script has to be ready before DoModal, because the controls exist only while the dialog
    // runs and the callback does its measuring then.
    script.Dialog(IDCANCEL,
                  [&](CWnd&)
                  {
                      const CSize size = ClientSize(dialog);
                      const CRect fixed = ClientRectOf(dialog, kFixed);
                      const CRect stretch = ClientRectOf(dialog, kStretch);
                      const CRect move = ClientRectOf(dialog, kMove);
                      const CRect both = ClientRectOf(dialog, kBoth);
                      const CRect corner = ClientRectOf(dialog, kCorner);

                      Resize(dialog, 40, 30);
                      // Stops here if the client area did not grow by exactly 40 by 30, since
                      // every offset checked below assumes it did.
                      ASSERT_EQ(size + CSize(40, 30), ClientSize(dialog));
                      EXPECT_EQ(fixed, ClientRectOf(dialog, kFixed));
                      EXPECT_EQ(CRect(stretch.left, stretch.top, stretch.right + 40, stretch.bottom),
                                ClientRectOf(dialog, kStretch));
                      EXPECT_EQ(CRect(move.left + 40, move.top, move.right + 40, move.bottom), ClientRectOf(dialog, kMove));
                      EXPECT_EQ(CRect(both.left, both.top, both.right + 40, both.bottom + 30), ClientRectOf(dialog, kBoth));
                      EXPECT_EQ(CRect(corner.left + 40, corner.top + 30, corner.right + 40, corner.bottom + 30),
                                ClientRectOf(dialog, kCorner));

                      // Narrower than laid out: a stretched control never turns inside out.
                      Resize(dialog, -40 - stretch.Width() - 10, 0);
                      // The width is now the stretched control's width plus 10 below the first one
                      // (40 - 40 - width - 10). Plain arithmetic would give the control a width of
                      // -10; it must stop at 0 with its left edge kept.
                      const CRect narrow = ClientRectOf(dialog, kStretch);
                      EXPECT_EQ(stretch.left, narrow.left);
                      EXPECT_EQ(0, narrow.Width());

                      // Back to the first size, every control is where it was laid out.
                      Resize(dialog, stretch.Width() + 10, -30);
                      // The three calls cancel out: 40 - (50 + width) + (width + 10) = 0 across
                      // and 30 + 0 - 30 = 0 down. The stretched control went through width 0 on
                      // the way, so it can regain its size only from the recorded layout, not from
                      // its last rectangle.
                      ASSERT_EQ(size, ClientSize(dialog));
                      EXPECT_EQ(stretch, ClientRectOf(dialog, kStretch));
                      EXPECT_EQ(move, ClientRectOf(dialog, kMove));
                      EXPECT_EQ(both, ClientRectOf(dialog, kBoth));
                      EXPECT_EQ(corner, ClientRectOf(dialog, kCorner));
                  });
    dialog.DoModal();
}
