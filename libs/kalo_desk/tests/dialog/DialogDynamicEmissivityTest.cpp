// The adaptive-emissivity settings dialog, typed into and confirmed as the user does it.
#include "kalo_desk/DialogDynamicEmissivity.h"

#include "afx/MessageBox.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/WindowLayer.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace quarnet;
using D = CDialogDynamicEmissivity;

namespace
{
// Null when the dialog has no control of this id; Click and Type assert on that and name the id.
QWidget* Widget(CWnd& dialog, int id)
{
    CWnd* item = dialog.GetDlgItem(id);
    return item ? afx::detail::WidgetOf(item->m_hWnd) : nullptr;
}

// Returns after the pending messages have been handled, so the next step sees the effect of the
// click. A message box raised by the click is answered from the script meanwhile.
void Click(CWnd& dialog, int id)
{
    QWidget* widget = Widget(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    afx::PumpPending();
}

// Replaces the text of an edit by typing.
void Type(CWnd& dialog, int id, const char* text)
{
    QWidget* widget = Widget(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    widget->setFocus();
    // Select all and delete come first, so an empty text simply clears the field, which the last
    // test uses to empty a row.
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    QTest::keyClicks(widget, text);
    afx::PumpPending();
}

// Reads through the dialog's own text call instead of the Qt widget.
CString Text(CWnd& dialog, int id)
{
    CString text;
    dialog.GetDlgItemText(id, text);
    return text;
}

void SaveGallery(CWnd& window, const char* name)
{
    EXPECT_TRUE(test::SaveGalleryWindow(window, name)) << name;
}

// Fixes Celsius as the display unit, because the tests type and compare plain numbers such as
// \"20.00\" that would mean something else in another unit.
struct Fixture
{
    Fixture() { InstallBasaltIntoWindowLayer(); }
    CWinApp app{"kalo_desk"};
    test::TemperatureSettingsScope celsius{"C"};
};
} // namespace

TEST(DialogDynamicEmissivity, RowsShowTheSettingsAndOkMakesANewComponent)
{
    Fixture f;
    CRefcountPtr<CDynamicEmissivity> initial(new CDynamicEmissivity(1));
    // Points are held in kelvin: these are 20 °C and 100 °C, so the dialog has to show \"20.00\"
    // and \"100.00\" in its first two rows.
    initial->SetPoints({{293.15, 0.95}, {373.15, 0.8}});
    D dialog(initial, "Area 1");
    test::ModalScript script;
    script.Dialog(IDOK,
                  [](CWnd& open)
                  {
                      CString caption;
                      open.GetWindowText(caption);
                      EXPECT_EQ(CString("Apply Adaptive Emissivity - Area 1"), caption);
                      EXPECT_EQ(CString("20.00"), Text(open, D::IDC_TEMPERATURE_FIRST));
                      EXPECT_EQ(CString("0.800"), Text(open, D::IDC_EMISSIVITY_FIRST + 1));
                      // Row 2 is the first one past the two given points and must start blank,
                      // ready for a new entry.
                      EXPECT_TRUE(Text(open, D::IDC_TEMPERATURE_FIRST + 2).IsEmpty());
                      EXPECT_NE(-1, Text(open, D::IDC_TEMPERATURE_CAPTION).Find("C]"));
                      SaveGallery(open, "kalo_desk-adaptive-emissivity-dialog.png");
                      // A new row in the middle (°C), the first left as shown.
                      Type(open, D::IDC_TEMPERATURE_FIRST + 2, "50");
                      // Entered in the third row although 50 °C lies between the other two; rows
                      // may be filled in any order.
                      Type(open, D::IDC_EMISSIVITY_FIRST + 2, "0.9");
                      Click(open, IDOK);
                  });
    ASSERT_EQ(IDOK, dialog.DoModal());
    CDynamicEmissivity* result = dialog.GetDynamicEmissivity();
    ASSERT_NE(nullptr, result);
    // The result must be another object: whoever still holds the initial component must not see it
    // change.
    EXPECT_NE(static_cast<CDynamicEmissivity*>(initial), result) << "the initial settings stay as they were";
    EXPECT_EQ(2u, initial->GetPoints().size());
    ASSERT_EQ(3u, result->GetPoints().size());
    EXPECT_DOUBLE_EQ(293.15, result->GetPoints()[0].temperature);
    // 50 °C is 323.15 K and has moved to index 1, as the points come back sorted by temperature.
    // It went through a conversion and gets a tolerance, while the rows left alone must keep their
    // exact kelvin values.
    EXPECT_NEAR(323.15, result->GetPoints()[1].temperature, 1e-9);
    EXPECT_DOUBLE_EQ(0.9, result->GetPoints()[1].emissivity);
    EXPECT_DOUBLE_EQ(373.15, result->GetPoints()[2].temperature);
}

TEST(DialogDynamicEmissivity, UnusableRowsAreRefusedAndTheDialogStaysOpen)
{
    Fixture f;
    struct Case
    {
        const char* temperature;
        const char* emissivity;
        const char* message;
    };
    // Each case goes into the second row, below the default 20 °C and 0.95. That is why \"20\"
    // counts as given twice. \"-300\" would be -26.85 K, and 0.009 lies just under the lower limit
    // of 0.01.
    const Case cases[] = {
        {"30", "", "Enter both a temperature and an emissivity, or leave the row empty."},
        {"warm", "0.5", "Please enter a number."},
        {"30", "0.009", "The emissivity must be between 0.01 and 1."},
        {"30", "1.5", "The emissivity must be between 0.01 and 1."},
        {"-300", "0.5", "The temperature must be above absolute zero."},
        {"20", "0.5", "Each temperature may be given only once."},
    };
    for (const Case& c : cases)
    {
        D dialog(nullptr, CString()); // a new component's row: 20 °C, 0.95
        test::ModalScript script;
        script.Dialog(IDCANCEL,
                      [&](CWnd& open)
                      {
                          Type(open, D::IDC_TEMPERATURE_FIRST + 1, c.temperature);
                          Type(open, D::IDC_EMISSIVITY_FIRST + 1, c.emissivity);
                          // OK has to raise the message and leave the dialog open; only then can
                          // the click on Cancel that follows still reach it.
                          Click(open, IDOK);
                          Click(open, IDCANCEL);
                      });
        script.MessageBox(IDOK);
        EXPECT_EQ(IDCANCEL, dialog.DoModal()) << c.temperature << " " << c.emissivity;
        // Request 0 is the dialog and request 1 the message. Exactly two means that a bad row
        // brings up one message, not several.
        ASSERT_EQ(2u, script.Requests().size());
        EXPECT_EQ(CString(c.message), script.Requests()[1].text) << c.temperature << " " << c.emissivity;
        // A refused OK must not leave a component behind that a caller could pick up.
        EXPECT_EQ(nullptr, dialog.GetDynamicEmissivity());
    }

    // Every row emptied.
    D dialog(nullptr, CString());
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd& open)
                  {
                      // Clears the default row, the only filled one. With both fields empty it
                      // counts as unused and not as half filled, so the message is the one for a
                      // table without points.
                      Type(open, D::IDC_TEMPERATURE_FIRST, "");
                      Type(open, D::IDC_EMISSIVITY_FIRST, "");
                      Click(open, IDOK);
                      Click(open, IDCANCEL);
                  });
    script.MessageBox(IDOK);
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(CString("Enter at least one temperature with its emissivity."), script.Requests()[1].text);
}
