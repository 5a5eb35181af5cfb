// The temperature-offset dialog (440), driven through Qt's own clicks and keys and answered through
// the modal hook: the script area collapses with the constant chosen, scripts are checked on OK,
// a locked filter changes nothing; a gallery picture of each layout.

#include "korvalis/filters/FilterTempOffsetDialog.h"

#include "afx/Controls.h"
#include "afx/WndCore.h"
#include "afx/WndImpl.h"
#include "basalt/DialogPosition.h"
#include "basalt/WindowLayer.h"
#include "kalo/core/Thermo.h"
#include "korvalis/filters/FilterOutsideAccess.h"
#include "korvalis/filters/FilterTempOffsetParams.h"
#include "korvalis/probes/ObjectMeasurement.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>

using namespace quarnet;
using D = FilterTempOffsetDialog;

namespace
{
// A document with one measurement (area 1 max) and a thermogram showing temperatures.
class DocumentAccess : public FilterOutsideAccess
{
public:
    DocumentAccess()
    {
        thermo = CThermo::Create();
        // The flag is or-ed in, so the flags that Create() has set stay as they are.
        thermo->m_valueFlags |= CThermo::vfTemperatureMetric;
    }
    CThermo* GetThermo() override { return thermo; }
    bool GetMeasurement(const ObjectMeasurementKey& id, double* value) override
    {
        // The key counts from 0 while the script text counts from 1: "area 1 max" asks for index 0
        // and is known, "area 2 max" asks for index 1 and is refused. The test of refused scripts
        // relies on that.
        if (id.kind != ObjectMeasurementKey::e_Area || id.index != 0 || id.measurement != 2)
            return false;
        // A caller that only asks whether the measurement exists may pass null; the answer is the
        // same, only the value 20 is not written.
        if (value)
            *value = 20;
        return true;
    }
    bool TemperaturesToIntensities(const ObjectMeasurementKey&, const double*, int, double*) override { return false; }
    // Holds the reference that keeps the thermogram alive; GetThermo hands out the plain pointer,
    // so this object has to outlive the dialog that uses it.
    CRefcountPtr<CThermo> thermo;
};

// Remembers that it was asked and puts the dialog at a fixed place.
class FixedPlace : public IDialogPosition
{
public:
    void PlaceDialog(CWnd* dialog) override
    {
        ++placed;
        // SWP_NOSIZE makes the two zeros meaningless, so the dialog moves to (40, 30) but keeps
        // the size it has given itself; SWP_NOZORDER does the same for the null window.
        dialog->SetWindowPos(nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    int placed = 0;
};

// The dialogs get a pointer to access. As a member of the fixture it is built before the test body
// starts and destroyed after the body's dialogs are gone.
struct DialogSetup : ::testing::Test
{
    void SetUp() override { InstallBasaltIntoWindowLayer(); }
    DocumentAccess access;
};

// Gives the Qt widget behind a control, or null when the dialog has no such control. Click and
// Type assert on that before they touch the widget.
QWidget* Widget(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    return item ? afx::detail::WidgetOf(item->m_hWnd) : nullptr;
}

// Clicks 5 pixels from the left edge at half height, where a radio button has its mark; the middle
// of a wide button can lie beyond its label, where Qt does not count a click. The ASSERT leaves
// only this helper, so the calling test goes on after a failure.
void Click(CWnd& dialog, UINT id)
{
    QWidget* widget = Widget(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(5, widget->height() / 2));
    // Handles what the click has left pending, so that the caller sees the dialog in its new
    // state.
    afx::PumpPending();
}

// Replaces the text of an edit by typing; "\n" presses Return.
void Type(CWnd& dialog, UINT id, const std::string& text)
{
    QWidget* widget = Widget(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    widget->setFocus();
    // Selecting everything first lets one Delete empty the edit; with an edit that is already
    // empty both keys do nothing.
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    size_t start = 0;
    // With "table linear area 1 max\n20:1 30:2" the break is found at 23: the first 23 characters
    // are typed, Return is pressed and start becomes 24. The rest is typed after the loop, which
    // is also the whole text when there is no break.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    {
        QTest::keyClicks(widget, QString::fromStdString(text.substr(start, end - start)));
        QTest::keyClick(widget, Qt::Key_Return);
    }
    QTest::keyClicks(widget, QString::fromStdString(text.substr(start)));
    afx::PumpPending();
}

// A missing control reads as disabled, so false stands for both cases.
bool Enabled(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    return item && item->IsWindowEnabled();
}

bool Visible(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    return item && item->IsWindowVisible();
}

// Compares CWnd pointers, not handles, and so needs both calls to give the same object for one
// window. With no focus at all the answer is false.
bool HasFocus(CWnd& dialog, UINT id)
{
    CWnd* focus = CWnd::GetFocus();
    return focus && focus == dialog.GetDlgItem(static_cast<int>(id));
}

bool Checked(CWnd& dialog, UINT id)
{
    return dialog.IsDlgButtonChecked(static_cast<int>(id)) == BST_CHECKED;
}

// Measures the whole window with its frame and caption. The tests only compare such heights with
// each other, so the size of the frame does not matter.
int Height(CWnd& wnd)
{
    CRect rect;
    wnd.GetWindowRect(&rect);
    return rect.Height();
}

// Converted to client coordinates, the result does not depend on where the dialog stands on the
// screen, and two readings differ only if the button has moved inside the dialog.
int OkTop(CWnd& dialog)
{
    CRect rect;
    dialog.GetDlgItem(IDOK)->GetWindowRect(&rect);
    dialog.ScreenToClient(&rect);
    return rect.top;
}

CString Text(CWnd& dialog, UINT id)
{
    CString text;
    dialog.GetDlgItemText(static_cast<int>(id), text);
    return text;
}

bool SaveGallery(CWnd& window, const char* name)
{
    return test::SaveGalleryWindow(window, name);
}

FilterTempOffsetParams Params(int useScript, double offset, const char* script)
{
    FilterTempOffsetParams params;
    params.use_script = useScript;
    // The last argument marks the value as a difference between temperatures instead of a
    // temperature; the tests read it back with GetFlag to see that the dialog keeps it.
    params.offset = t_value(offset, e_PixelTemperature, true);
    params.script = script;
    return params;
}
} // namespace

using TempOffsetDialog = DialogSetup;

TEST_F(TempOffsetDialog, TheScriptAreaShowsOnlyWhileTheScriptIsChosen)
{
    FixedPlace place;
    // The two flags are "main offset" and "locked", in that order. The script is filled in
    // although the constant is chosen, so the dialog opens collapsed over a text that is not
    // empty.
    D dialog(Params(0, 1.5, "table area 1 max 20:1 30:2"), false, false, &access, &place);
    test::ModalScript script;
    // The callback is only stored here. It runs while DoModal has the dialog open, and IDOK is
    // answered after it returns.
    script.Dialog(IDOK,
                  [&](CWnd& d)
                  {
                      EXPECT_EQ(1, place.placed);
                      CString caption;
                      d.GetWindowText(caption);
                      EXPECT_EQ(CString("Temperature Offset"), caption);
                      EXPECT_TRUE(Checked(d, D::kConstantRadio));
                      EXPECT_FALSE(Checked(d, D::kScriptRadio));
                      EXPECT_EQ(CString("1.5"), Text(d, D::kConstantEdit));
                      EXPECT_FALSE(Text(d, D::kUnitText).IsEmpty());
                      EXPECT_FALSE(Visible(d, D::kScriptEdit));
                      EXPECT_TRUE(Enabled(d, D::kConstantEdit));
                      EXPECT_TRUE(Enabled(d, D::kConstantSpin));
                      EXPECT_TRUE(HasFocus(d, D::kConstantEdit));
                      // Both values are taken before the first click, as the reference for the
                      // expanded layout and for the return to the collapsed one.
                      const int collapsedHeight = Height(d);
                      const int collapsedOk = OkTop(d);
                      EXPECT_TRUE(SaveGallery(d, "korvalis_dialog_440_constant.png"));

                      Click(d, D::kScriptRadio);
                      EXPECT_TRUE(Visible(d, D::kScriptEdit));
                      EXPECT_FALSE(Enabled(d, D::kConstantEdit));
                      EXPECT_FALSE(Enabled(d, D::kConstantSpin));
                      EXPECT_TRUE(HasFocus(d, D::kScriptEdit));
                      EXPECT_GT(Height(d), collapsedHeight);
                      // The dialog must grow by exactly the distance the OK button moves down;
                      // otherwise the button would be cut off or a gap would be left below it.
                      EXPECT_EQ(Height(d) - collapsedHeight, OkTop(d) - collapsedOk);
                      // Return starts a new line; the script reads across it.
                      Type(d, D::kScriptEdit, "table linear area 1 max\n20:1 30:2");
                      // If Return had pressed the default button, the dialog would have closed and
                      // the edit would no longer be visible.
                      EXPECT_TRUE(Visible(d, D::kScriptEdit));
                      EXPECT_TRUE(SaveGallery(d, "korvalis_dialog_440.png"));

                      Click(d, D::kConstantRadio);
                      EXPECT_FALSE(Visible(d, D::kScriptEdit));
                      EXPECT_EQ(collapsedHeight, Height(d));
                      // The script is chosen again so that OK is answered in that state. The text
                      // typed before must survive having been hidden in between.
                      Click(d, D::kScriptRadio);
                  });
    ASSERT_EQ(IDOK, dialog.DoModal());
    const FilterTempOffsetParams& params = dialog.GetParams();
    EXPECT_EQ(1, params.use_script);
    // Return was sent for the "\n", but the edit hands out its line break as "\r\n", and the
    // parameters keep it that way.
    EXPECT_EQ(CString("table linear area 1 max\r\n20:1 30:2"), params.script);
    // The constant is kept beside the script, as an offset (a difference).
    EXPECT_DOUBLE_EQ(1.5, params.offset.GetValue());
    EXPECT_TRUE(params.offset.GetFlag());
}

TEST_F(TempOffsetDialog, ATypedConstantIsTakenAndTheScriptKept)
{
    // Opened as the main offset, because only there is a script that begins with "reference"
    // allowed.
    D dialog(Params(1, 0, "reference area 1 max 20"), true, false, &access);
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& d)
                  {
                      EXPECT_TRUE(Checked(d, D::kScriptRadio));
                      EXPECT_TRUE(Visible(d, D::kScriptEdit));
                      EXPECT_EQ(CString("reference area 1 max 20"), Text(d, D::kScriptEdit));
                      Click(d, D::kConstantRadio);
                      // The constant's edit is disabled while the script is chosen, so the radio
                      // button has to be clicked before typing.
                      Type(d, D::kConstantEdit, "-2.5");
                  });
    ASSERT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(0, dialog.GetParams().use_script);
    EXPECT_DOUBLE_EQ(-2.5, dialog.GetParams().offset.GetValue());
    EXPECT_TRUE(dialog.GetParams().offset.GetFlag());
    EXPECT_EQ(CString("reference area 1 max 20"), dialog.GetParams().script);
}

TEST_F(TempOffsetDialog, ARefusedScriptIsShownAndKeepsTheDialogOpen)
{
    struct Case
    {
        bool mainOffset;
        const char* bad;
        const char* error;
        const char* good;
    };
    // The first case is refused only because mainOffset is false, the second because the document
    // knows no area 2. The third differs from its good script by one leading blank, which spoils
    // the first word.
    const Case cases[] = {
        {false, "reference area 1 max 20", "Script 'reference' can only be used as the main offset, not as a filter.",
         "table area 1 max 20:1 30:2"},
        {true, "table area 2 max 20:1 30:2", "Measurement 'area 2 max' does not exist or is not supported.",
         "table area 1 max 20:1 30:2"},
        {true, " table area 1 max 20:1 30:2", "Script begin word is invalid, should be: 'table' or 'reference'.",
         "table area 1 max 20:1 30:2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bad);
        D dialog(Params(1, 0, c.bad), c.mainOffset, false, &access);
        test::ModalScript script;
        // One DoModal takes three answers: OK on the refused script, OK on the message box, then
        // the same dialog again, where the good text is typed and confirmed.
        script.Dialog(IDOK).MessageBox(IDOK).Dialog(IDOK, [&](CWnd& d) { Type(d, D::kScriptEdit, c.good); });
        ASSERT_EQ(IDOK, dialog.DoModal());
        ASSERT_EQ(3u, script.Requests().size());
        // Request 0 is the dialog's first round and request 2 its second, so the message box is at
        // index 1.
        const afx::ModalRequest& box = script.Requests()[1];
        EXPECT_EQ(CString(c.error), box.text);
        // The type also carries the bits for the buttons; the mask leaves only the icon to
        // compare.
        EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), box.type & MB_ICONMASK);
        ASSERT_EQ(1u, box.menuItems.size());
        EXPECT_EQ(static_cast<UINT>(IDOK), box.menuItems[0].id);
        EXPECT_EQ(CString(c.good), dialog.GetParams().script);
    }
}

TEST_F(TempOffsetDialog, ALockedFilterDisablesEverythingAndOkCancels)
{
    const FilterTempOffsetParams opened = Params(0, 3, "table area 1 max 20:1 30:2");
    D dialog(opened, false, true, &access);
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& d)
                  {
                      // The UINT casts give the list a single element type, without which the loop
                      // over the braces would not compile.
                      for (UINT id : {UINT(D::kConstantRadio), UINT(D::kScriptRadio), UINT(D::kConstantEdit),
                                      UINT(D::kConstantSpin), UINT(D::kScriptEdit), UINT(IDOK)})
                          EXPECT_FALSE(Enabled(d, id)) << id;
                      EXPECT_TRUE(Enabled(d, IDCANCEL));
                  });
    // The hook answers IDOK, yet the caller gets IDCANCEL, so code that takes the parameters only
    // on IDOK leaves a locked filter alone.
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(opened.offset, dialog.GetParams().offset);
    EXPECT_EQ(0, dialog.GetParams().use_script);
}
