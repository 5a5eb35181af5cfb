// Collapsible dialog areas: collapsing hides an area's controls, moves the controls below it up
// by the area's height and shrinks the dialog by as much; showing it puts everything back.
#include "basalt_desk/WindowCollapser.h"

#include "afx/Controls.h"
#include "afx/Dialog.h"
#include "afx/Resource.h"
#include "afx/WndCore.h"
#include "basalt/WindowLayer.h"
#include "testsupport/ModalScript.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace quarnet;

namespace
{
// The order here is the order from top to bottom in the template. The areas depend on it, since a
// band is given by its first control and the control that follows it.
enum : UINT
{
    kTop = 100,    // above every area
    kSingle = 101, // the area "single": this control alone
    kFrom = 102,   // the area "band": from this control to kBelow's top
    kInBand = 103,
    kBelow = 104,
    kBottom = 105
};

// Registers its areas while it is being initialised and keeps each result of AddArea, so the test
// can check them once the dialog is up.
class CollapsingDialog : public CDialog
{
public:
    static constexpr UINT IDD = 60001;
    CollapsingDialog() : CDialog(IDD, nullptr)
    {
        // The template is registered once for the whole process, however many of these dialogs are
        // made.
        static std::once_flag once;
        std::call_once(once,
                       []
                       {
                           afx::RegisterDialog(
                               nullptr, afx::DialogTemplate{IDD,
                                                            "Collapsing",
                                                            0,
                                                            0,
                                                            160,
                                                            150,
                                                            WS_POPUP | WS_CAPTION | WS_DLGFRAME,
                                                            "MS Shell Dlg",
                                                            8,
                                                            {
                                                                {"Edit", kTop, "", 7, 7, 100, 14, WS_BORDER},
                                                                {"Edit", kSingle, "", 7, 25, 100, 30, WS_BORDER},
                                                                {"Static", kFrom, "From", 7, 60, 100, 10, 0},
                                                                {"Edit", kInBand, "", 7, 72, 100, 14, WS_BORDER},
                                                                {"Static", kBelow, "Below", 7, 95, 100, 10, 0},
                                                                {"Button", kBottom, "OK", 7, 120, 50, 14, 0},
                                                            }});
                       });
    }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // The positions are recorded before any area is added or collapsed, because they are the
        // layout that showing an area returns to.
        collapser.RegisterInitialPositions(this);
        singleAdded = collapser.AddArea("single", kSingle);
        bandAdded = collapser.AddArea("band", kFrom, kBelow);
        // kTop is a real control that no area uses, so only the repeated name can be the reason
        // for a refusal.
        duplicateAdded = collapser.AddArea("single", kTop);
        // No control of the template has the number 999.
        unknownAdded = collapser.AddArea("unknown", 999);
        return TRUE;
    }
    WindowCollapser collapser;
    // Each flag starts as the opposite of what the test expects, so the checks fail if
    // OnInitDialog never ran.
    bool singleAdded = false, bandAdded = false, duplicateAdded = true, unknownAdded = true;
};

// Converts to the dialog's client coordinates, so that results taken before and after a layout can
// be compared wherever the dialog stands on the screen.
CRect ClientRectOf(CWnd& dialog, UINT id)
{
    CRect rect;
    dialog.GetDlgItem(static_cast<int>(id))->GetWindowRect(&rect);
    dialog.ScreenToClient(&rect);
    return rect;
}

// Height of the whole window with its caption. The frame is the same before and after, so
// differences are those of the client area alone.
int Height(CWnd& wnd)
{
    CRect rect;
    wnd.GetWindowRect(&rect);
    return rect.Height();
}

bool Visible(CWnd& dialog, UINT id)
{
    return dialog.GetDlgItem(static_cast<int>(id))->IsWindowVisible() != FALSE;
}
} // namespace

TEST(WindowCollapser, CollapsedAreasHideTheirControlsAndLiftWhatIsBelow)
{
    InstallBasaltIntoWindowLayer();
    CollapsingDialog dialog;
    test::ModalScript script;
    // DoModal returns only after the dialog has closed, so the checks are handed over beforehand
    // and run while its controls exist. The dialog is then ended with IDCANCEL.
    script.Dialog(IDCANCEL,
                  [&](CWnd&)
                  {
                      EXPECT_TRUE(dialog.singleAdded);
                      EXPECT_TRUE(dialog.bandAdded);
                      EXPECT_FALSE(dialog.duplicateAdded);
                      EXPECT_FALSE(dialog.unknownAdded);
                      WindowCollapser& collapser = dialog.collapser;
                      // The expected values come from the laid out dialog and not from the
                      // template, whose dialog units become pixels depending on the font.
                      const int height = Height(dialog);
                      const CRect top = ClientRectOf(dialog, kTop);
                      const CRect single = ClientRectOf(dialog, kSingle);
                      const CRect from = ClientRectOf(dialog, kFrom);
                      const CRect below = ClientRectOf(dialog, kBelow);
                      const CRect bottom = ClientRectOf(dialog, kBottom);
                      // A band reaches from the top of its first control to the top of the control
                      // after it, gaps included. In template units that is 95 - 60 = 35, although
                      // its two controls are only 10 and 14 high.
                      const int band = below.top - from.top;

                      collapser.CollapseArea("single");
                      collapser.Layout();
                      EXPECT_FALSE(collapser.IsAreaShown("single"));
                      EXPECT_FALSE(Visible(dialog, kSingle));
                      EXPECT_TRUE(Visible(dialog, kTop));
                      EXPECT_EQ(top, ClientRectOf(dialog, kTop));
                      // An area of one control counts with that control's height alone, so the gap
                      // below it remains. In template units, "From" goes from 60 to 60 - 30 = 30.
                      EXPECT_EQ(from.top - single.Height(), ClientRectOf(dialog, kFrom).top);
                      EXPECT_EQ(bottom.top - single.Height(), ClientRectOf(dialog, kBottom).top);
                      EXPECT_EQ(height - single.Height(), Height(dialog));

                      collapser.CollapseArea("band");
                      collapser.Layout();
                      EXPECT_FALSE(Visible(dialog, kFrom));
                      EXPECT_FALSE(Visible(dialog, kInBand));
                      EXPECT_TRUE(Visible(dialog, kBelow));
                      // The second area is collapsed while the first still is, and the shifts add
                      // up: 95 - 30 - 35 = 30 in template units. The control that ends the band is
                      // not part of it and stays visible.
                      EXPECT_EQ(below.top - single.Height() - band, ClientRectOf(dialog, kBelow).top);
                      EXPECT_EQ(bottom.left, ClientRectOf(dialog, kBottom).left);
                      EXPECT_EQ(height - single.Height() - band, Height(dialog));

                      // Shown again, every control and the size are as laid out.
                      collapser.ShowArea("single", true);
                      // Both areas are changed before a single Layout, where collapsing used one
                      // for each; the result must not depend on that.
                      collapser.ShowArea("band", true);
                      collapser.Layout();
                      for (UINT id : {kTop, kSingle, kFrom, kInBand, kBelow, kBottom})
                          EXPECT_TRUE(Visible(dialog, id)) << id;
                      // Whole rectangles are compared, so a control that came back with another
                      // width or height would be noticed too.
                      EXPECT_EQ(single, ClientRectOf(dialog, kSingle));
                      EXPECT_EQ(bottom, ClientRectOf(dialog, kBottom));
                      EXPECT_EQ(height, Height(dialog));
                      // An area that was never added is reported as not shown.
                      EXPECT_FALSE(collapser.IsAreaShown("unknown"));
                  });
    dialog.DoModal();
}
