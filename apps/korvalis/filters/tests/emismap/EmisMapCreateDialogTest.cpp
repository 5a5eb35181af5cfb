// The creation dialog of emissivity maps (192), driven through Qt's own clicks and key presses and
// answered through the modal hook; a gallery picture.
#include "korvalis/filters/EmisMapCreateDialog.h"
#include "korvalis/filters/tests/emismap/UnitScope.h"

#include "afx/Controls.h"
#include "afx/WndCore.h"
#include "afx/WndImpl.h"
#include "basalt/WindowLayer.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>

using namespace quarnet;
using D = EmisMapCreateDialog;

namespace
{
// The dialog runs for real inside DoModal, while handlers queued in ModalScript click, type and
// inspect it before the scripted button ends it. Text typed into the temperature fields is checked
// on OK; a refused value brings a message and leaves the dialog open. The helpers reach controls
// by id and let pending events run after input, so a handler sees the result of its last action.
// The accepted values and choices are read from the dialog object once DoModal has returned.
struct CreateDialog : ::testing::Test
{
    void SetUp() override { InstallBasaltIntoWindowLayer(); }
};

QWidget* Widget(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    return item ? afx::detail::WidgetOf(item->m_hWnd) : nullptr;
}

// The click lands 5 pixels from the left edge at half height, where a check box has its indicator;
// the middle of a wide control could miss both box and label. A failed ASSERT leaves only this
// helper, and the calling handler goes on.
void Click(CWnd& dialog, UINT id)
{
    QWidget* widget = Widget(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(5, widget->height() / 2));
    afx::PumpPending();
}

// The keys go to the control as it stands, without clearing it, so the text adds to what is
// already there. The handlers here type into fields that start empty.
void Type(CWnd& dialog, UINT id, const char* text)
{
    QWidget* widget = Widget(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    widget->setFocus();
    QTest::keyClicks(widget, text);
    afx::PumpPending();
}

// A missing control counts as disabled, so a false result does not prove that the control exists.
bool Enabled(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    return item && item->IsWindowEnabled();
}

// Also false for a missing control. It has to be asked while the dialog is open, since a child of
// a hidden window is not visible.
bool Visible(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    return item && item->IsWindowVisible();
}

CString Text(CWnd& dialog, UINT id)
{
    CString text;
    dialog.GetDlgItemText(static_cast<int>(id), text);
    return text;
}

// Client coordinates make positions comparable between two dialogs that may open at different
// places on the screen.
CRect ClientRectOf(CWnd& dialog, UINT id)
{
    CRect rect;
    dialog.GetDlgItem(static_cast<int>(id))->GetWindowRect(&rect);
    dialog.ScreenToClient(&rect);
    return rect;
}

bool SaveGallery(CWnd& window, const char* name)
{
    return test::SaveGalleryWindow(window, name);
}
} // namespace

TEST_F(CreateDialog, TwoReferencesWithABackgroundMap)
{
    test::UnitScope unit("C");
    D dialog("hall_001.irb", "hall_002.irb", true, true);
    // The second image starts in use and the background map off, so the single click on the
    // background box below turns it on.
    dialog.SetChoices(true, false);
    test::ModalScript script;
    // The handler is only stored here; it runs when DoModal opens the dialog, and IDOK is given
    // after it returns. The locals it captures by reference must therefore outlive DoModal.
    script.Dialog(
        IDOK,
        [&](CWnd& d)
        {
            CString caption;
            d.GetWindowText(caption);
            EXPECT_EQ(CString("Emissivity & Background Maps"), caption);
            EXPECT_EQ(CString("hall_001.irb"), Text(d, D::kImage1));
            EXPECT_EQ(CString("hall_002.irb"), Text(d, D::kImage2));
            EXPECT_TRUE(Text(d, D::kTemperature1).IsEmpty());
            EXPECT_EQ(BST_CHECKED, d.IsDlgButtonChecked(D::kUseImage2));
            for (UINT id : {D::kUseImage2, D::kImage2, D::kTemperature2, D::kBackgroundMap, D::kTemperature2Label})
                EXPECT_TRUE(Enabled(d, id)) << id;
            // Unchecking the second image disables its temperature and the background.
            Click(d, D::kUseImage2);
            EXPECT_FALSE(Enabled(d, D::kTemperature2));
            EXPECT_FALSE(Enabled(d, D::kBackgroundMap));
            EXPECT_FALSE(Enabled(d, D::kTemperature2Label));
            // The name of the second image stays enabled, unlike the temperature and its label:
            // unchecking the box does not take the image away.
            EXPECT_TRUE(Enabled(d, D::kImage2));
            Click(d, D::kUseImage2);
            EXPECT_TRUE(Enabled(d, D::kTemperature2));
            Type(d, D::kTemperature1, "56.5");
            Type(d, D::kTemperature2, "80");
            Click(d, D::kBackgroundMap);
            EXPECT_TRUE(SaveGallery(d, "dialog_192_emissivity_maps.png"));
        });
    ASSERT_EQ(IDOK, dialog.DoModal());
    EXPECT_DOUBLE_EQ(56.5, dialog.GetTemperature1());
    EXPECT_DOUBLE_EQ(80.0, dialog.GetTemperature2());
    EXPECT_TRUE(dialog.UsesSecondImage());
    EXPECT_TRUE(dialog.CreatesBackgroundMap());
}

TEST_F(CreateDialog, TemperaturesOutsideZeroToOneHundredThousandKelvinAreRefused)
{
    struct Case
    {
        const char* unit;
        const char* t1;
        const char* t2;
        UINT offending; // 0: accepted
    };
    // Both ends of the range are accepted. In Celsius, -273.15 is exactly 0 K, while -273.16 is
    // 0.01 K below it. Trailing characters as in 12x are refused, and so is an empty second
    // temperature, because the second image is in use.
    const Case cases[] = {
        {"C", "abc", "", D::kTemperature1},
        {"C", "", "", D::kTemperature1},
        {"C", "-273.16", "", D::kTemperature1},
        {"C", "-273.15", "20", 0},
        {"K", "100000", "0", 0},
        {"K", "100000.5", "0", D::kTemperature1},
        {"K", "300", "12x", D::kTemperature2},
        {"K", "300", "-1", D::kTemperature2},
        {"K", "300", "", D::kTemperature2},
    };
    for (const Case& c : cases)
    {
        // The unit must be set before the text is checked, because the same number is a different
        // temperature in each unit.
        test::UnitScope unit(c.unit);
        D dialog("a", "b", true, true);
        dialog.SetChoices(true, false);
        test::ModalScript script;
        script.Dialog(IDOK,
                      [&](CWnd& d)
                      {
                          Type(d, D::kTemperature1, c.t1);
                          Type(d, D::kTemperature2, c.t2);
                      });
        if (c.offending)
        {
            // A refused value takes three steps: the first OK, the message box, then the same
            // dialog again. The last step checks that the focus is on the offending field and
            // cancels, which is why DoModal returns IDCANCEL.
            script.MessageBox(IDOK);
            script.Dialog(IDCANCEL,
                          [&](CWnd& d)
                          {
                              CWnd* focus = CWnd::GetFocus();
                              EXPECT_TRUE(focus && focus->m_hWnd == d.GetDlgItem(static_cast<int>(c.offending))->m_hWnd)
                                  << c.t1 << " " << c.t2;
                          });
        }
        EXPECT_EQ(c.offending ? IDCANCEL : IDOK, dialog.DoModal()) << c.t1 << " " << c.t2;
        if (c.offending)
        {
            // Request 0 is the dialog itself, so the message is request 1.
            EXPECT_EQ(CString("Please, enter a correct temperature value."), script.Requests()[1].text);
        }
    }
}

TEST_F(CreateDialog, WithoutSecondReferenceTheGroupGoesAndTheButtonsMoveUp)
{
    CRect okWithGroup, okWithout, groupRect;
    int heightWith = 0, heightWithout = 0;
    {
        D dialog("a", "", true, true);
        // Both choices are asked for, but with an empty second name neither can be honoured.
        dialog.SetChoices(true, true);
        test::ModalScript script;
        script.Dialog(IDCANCEL,
                      [&](CWnd& d)
                      {
                          // No second image: its box is off and disabled with everything under it.
                          EXPECT_EQ(BST_UNCHECKED, d.IsDlgButtonChecked(D::kUseImage2));
                          for (UINT id : {D::kUseImage2, D::kImage2, D::kTemperature2, D::kBackgroundMap})
                              EXPECT_FALSE(Enabled(d, id)) << id;
                          okWithGroup = ClientRectOf(d, IDOK);
                          groupRect = ClientRectOf(d, D::kReference2Group);
                          CRect r;
                          d.GetWindowRect(&r);
                          heightWith = r.Height();
                      });
        dialog.DoModal();
    }
    // A second name is given this time, but the flags allow no second reference, so the group is
    // hidden and not just disabled.
    D dialog("a", "b", false, false);
    dialog.SetChoices(true, true);
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& d)
                  {
                      for (UINT id : {D::kUseImage2, D::kImage2, D::kTemperature2, D::kBackgroundMap,
                                      D::kTemperature2Label, D::kReference2Group})
                          EXPECT_FALSE(Visible(d, id)) << id;
                      okWithout = ClientRectOf(d, IDOK);
                      CRect r;
                      d.GetWindowRect(&r);
                      heightWithout = r.Height();
                      // Only the first temperature is typed. OK must still succeed, because the
                      // hidden second field is not checked.
                      Type(d, D::kTemperature1, "300");
                      EXPECT_TRUE(SaveGallery(d, "dialog_192_emissivity_maps_one_reference.png"));
                  });
    ASSERT_EQ(IDOK, dialog.DoModal());
    // The buttons move up by exactly the height of the group, and the window shrinks by the same
    // amount. With a group 100 high and OK at 300, OK would move to 200.
    EXPECT_EQ(okWithGroup.top - groupRect.Height(), okWithout.top);
    EXPECT_EQ(heightWith - groupRect.Height(), heightWithout);
    EXPECT_FALSE(dialog.UsesSecondImage()) << "no second reference where none is allowed";
    EXPECT_FALSE(dialog.CreatesBackgroundMap()) << "no background map where none is allowed";
}
