// The correction parameters dialog and its command, driven as a person would: numbers typed and
// boxes clicked through Qt, the dialog, the material table and the messages answered through the
// modal hook.

#include "korvalis/document/DialogEmissivity.h"
#include "kalo/tests/TemperatureSettingsScope.h"

#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/WindowLayer.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo_desk/DialogEmissivityTable.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/document/CorrectionTarget.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/document/tests/dialog/DialogInput.h"
#include "korvalis/filters/AnaFilterList.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "win/Registry.h"

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

using namespace quarnet;
using D = CDialogEmissivity;

namespace
{
// The two values that have edit fields of their own in the dialog. Tests add more presence bits to
// this to get rows in the inspector.
constexpr uint32_t kBothValues = CThermo::pfEmissivity | CThermo::pfAmbient;

// The gradient with emissivity 0.95 and ambient 20 °C, carrying the given parameters.
class CorrectableImage : public quarnet::testing::GradientImage
{
public:
    CorrectableImage(uint32_t presence, uint32_t valueFlags)
        : GradientImage(40, 30), m_presence(presence), m_valueFlags(valueFlags)
    {
    }
    // Lets the base class fill the gradient first and gives up with 0 when that fails, so the
    // parameters are only put on a loaded thermogram.
    int LoadThermo(CThermo* thermo, unsigned flags) override
    {
        if (!GradientImage::LoadThermo(thermo, flags))
            return 0;
        // The bits are added to those the base class set and none is taken away. A test that wants
        // a value absent therefore relies on GradientImage not marking it.
        thermo->m_presence |= m_presence;
        thermo->m_valueFlags |= m_valueFlags;
        thermo->m_emissivity = 0.95;
        // Converted into the unit in force at loading time: 293.15 K becomes 20 in Celsius. The
        // unit has to be chosen before the image is shown.
        thermo->m_ambient = KelvinToCurrentUnit(293.15);
        // The values are written whether or not their presence bit is set; the bits decide what
        // counts as carried.
        thermo->m_transmission = 0.9;
        thermo->m_distance = 2.0;
        thermo->m_humidity = 0.5;
        thermo->m_correctionMode = 2; // by distance, where the mode is carried
        return 1;
    }

private:
    uint32_t m_presence;
    uint32_t m_valueFlags;
};

// A document that shows one CorrectableImage, together with the application object the dialogs
// need.
struct CorrectionDocument
{
    explicit CorrectionDocument(uint32_t presence = kBothValues, uint32_t valueFlags = 0)
    {
        InstallBasaltIntoWindowLayer();
        CRefcountPtr<CPreloadImage> image(new CorrectableImage(presence, valueFlags));
        // A constructor cannot use gtest's fatal assertions, so this is an EXPECT.
        EXPECT_TRUE(doc.ShowLiveImage(image, 1));
    }
    // The spot is handed to the document's objects; the returned pointer is for the test to work
    // with.
    AnaPointObj* AddSpot()
    {
        auto* spot = new AnaPointObj(doc.GetAnaObjectOwner(), 0, POINT{5, 5});
        doc.GetAnalysisObjects()->AddObject(spot);
        return spot;
    }
    // Declared before the document, so it is created first and destroyed last.
    CWinApp app{"Korvalis"};
    ThermoDoc doc;
};

// Finds a parameter by its tag. The result is null when the set has no such parameter and also
// when its property does not hold a number, so callers that cannot be sure must check it.
CPropDoubleImpl<IPropString>* Value(const CCorrectParameterSet& set, const char* tag)
{
    for (int i = 0; i < set.GetParameterCount(); ++i)
        if (IProp* prop = set.GetParameter(i)->GetProp(); prop->Tag() == tag)
            return dynamic_cast<CPropDoubleImpl<IPropString>*>(prop);
    return nullptr;
}

// Returns -1 for a missing set or value. The dialog's limits start at 0.01, so -1 cannot pass for
// a real emissivity and the comparison fails instead of reading through null.
double Emissivity(const CCorrectParameterSet* set)
{
    const auto* value = set ? Value(*set, CCorrectParameterSet::tag_emissivity) : nullptr;
    return value ? value->GetDouble() : -1.0;
}

// Gives the object a correction of its own with the emissivity.
void GiveOwnCorrection(ThermoDoc& doc, AnaObject* object, double emissivity)
{
    // The set is built from the document's thermogram, and only the emissivity is then changed.
    // Tests read the undo count after this call, so that a step it may add is not taken for one of
    // the command's.
    CCorrectParameterSet set(doc.GetThermo(), CString());
    ASSERT_TRUE(Value(set, CCorrectParameterSet::tag_emissivity)->SetDouble(emissivity, nullptr));
    ASSERT_TRUE(CorrectionTarget(&doc, object).SetCorrectParameters(set, 0));
}

// A click on a button; on the check box, on its indicator at the left.
void Click(CWnd& dialog, UINT id)
{
    QWidget* widget = test::DialogItemWidget(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    const QPoint at = id == D::kResetCheck ? QPoint(6, widget->height() / 2) : widget->rect().center();
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    // Lets the messages that the click caused run, so that the caller can read the new state at
    // once.
    afx::PumpPending();
}

bool Checked(CWnd& dialog)
{
    return dialog.IsDlgButtonChecked(D::kResetCheck) == BST_CHECKED;
}

// Brings a control's screen rectangle into the dialog's client coordinates, so that the positions
// of two controls can be compared by top and bottom.
CRect ClientRectOf(CWnd& dialog, UINT id)
{
    CRect rect;
    dialog.GetDlgItem(static_cast<int>(id))->GetWindowRect(&rect);
    dialog.ScreenToClient(&rect);
    return rect;
}

// Selects the display unit as the program does at start-up, in a registry of its own; the default
// comes back at the end.
class UnitScope
{
public:
    explicit UnitScope(const char* unit) : m_unit(unit) {}

private:
    // Must stand before the unit. Members are built in this order, so the unit is set inside the
    // separate registry, and destroyed in reverse, so the unit is put back while that registry is
    // still there.
    test::ScopedQuarnetRoot m_root;
    test::TemperatureSettingsScope m_unit;
};
} // namespace

// A row types one text into one field and presses OK. Emissivity runs from 0.01 to 1.00, or to
// 3.00 when the image carries vfEmissivityAbove1, and both ends belong to the range. The ambient
// temperature is checked in the current unit.
TEST(DialogEmissivity, EmissivityAndAmbientAreCheckedAgainstTheirLimitsAtOk)
{
    struct Case
    {
        const char* unit;
        uint32_t valueFlags;
        UINT edit;
        const char* typed;
        double stored; // the value the set holds after OK; NaN when refused
        // Part of the expected message; null in the rows whose value is accepted.
        const char* message;
    };
    // NaN marks a refusal because 0 and negative numbers are valid stored values here. It has to
    // be tested with isnan, as NaN does not compare equal even to itself.
    const double refused = std::nan("");
    // The lowest ambient temperature is absolute zero in either unit: 0 is accepted in K and
    // -273.15 in C, while -0.5 and -273.5 are refused. At the other end, 99727 in C is 100000.15 K
    // and is refused too.
    const Case cases[] = {
        {"K", 0, D::kEmissivityEdit, "0.009", refused, "[0.01, 1.00]."},
        {"K", 0, D::kEmissivityEdit, "0.01", 0.01, nullptr},
        {"K", 0, D::kEmissivityEdit, "1", 1.0, nullptr},
        {"C", 0, D::kEmissivityEdit, "1.5", refused, "[0.01, 1.00]."},
        {"C", CThermo::vfEmissivityAbove1, D::kEmissivityEdit, "1.5", 1.5, nullptr},
        {"C", CThermo::vfEmissivityAbove1, D::kEmissivityEdit, "3.01", refused, "[0.01, 3.00]."},
        {"C", 0, D::kEmissivityEdit, "0.5x", refused, "Please, enter a correct emissivity value."},
        {"K", 0, D::kAmbientEdit, "-0.5", refused, "Please, enter a correct temperature value."},
        {"K", 0, D::kAmbientEdit, "0", 0.0, nullptr},
        {"C", 0, D::kAmbientEdit, "-273.5", refused, "Please, enter a correct temperature value."},
        {"C", 0, D::kAmbientEdit, "-273.15", -273.15, nullptr},
        {"C", 0, D::kAmbientEdit, "99727", refused, "Please, enter a correct temperature value."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.unit) + " " + c.typed);
        // Comes before the document, whose image converts its ambient temperature while loading.
        UnitScope unit(c.unit);
        CorrectionDocument s(kBothValues, c.valueFlags);
        D dialog(&s.doc, nullptr, TRUE);
        test::ModalScript script;
        script.Dialog(IDOK, [&](CWnd& open) { test::TypeIntoDialogItem(open, c.edit, c.typed); });
        const bool accepted = !std::isnan(c.stored);
        // A refused value needs two more answers: OK for the message and Cancel for the dialog,
        // which is asked again after it. That makes the three requests counted below, with the
        // message at index 1.
        if (!accepted)
            script.MessageBox(IDOK).Dialog(IDCANCEL);
        EXPECT_EQ(accepted ? IDOK : IDCANCEL, dialog.DoModal());
        const char* tag =
            c.edit == D::kEmissivityEdit ? CCorrectParameterSet::tag_emissivity : CCorrectParameterSet::tag_ambient;
        if (accepted)
        {
            EXPECT_NEAR(c.stored, Value(dialog.GetParameters(), tag)->GetDouble(), 1e-9);
            continue;
        }
        ASSERT_EQ(3u, script.Requests().size());
        EXPECT_NE(-1, script.Requests()[1].text.Find(c.message)) << script.Requests()[1].text.GetString();
        // The set must still hold what the image brought: 0.95, or 20 °C in the unit of the row.
        EXPECT_NEAR(c.edit == D::kEmissivityEdit ? 0.95 : KelvinToCurrentUnit(293.15),
                    Value(dialog.GetParameters(), tag)->GetDouble(), 1e-9)
            << "nothing is stored for a refused field";
    }
}

// The image fills in an ambient temperature but does not mark it as present, and the presence bit
// is what decides about the field.
TEST(DialogEmissivity, OnlyTheValuesTheThermogramCarriesAreShownAndRead)
{
    // Fixed parameters (value-flag bit 4): the set holds no humidity or dew point of its own.
    CorrectionDocument s(CThermo::pfEmissivity, CThermo::vfUniversalParameters);
    D dialog(&s.doc, nullptr, FALSE);
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& open)
                  {
                      EXPECT_TRUE(test::DialogItemVisible(open, D::kEmissivityEdit));
                      EXPECT_FALSE(test::DialogItemVisible(open, D::kAmbientEdit));
                      EXPECT_FALSE(test::DialogItemVisible(open, D::kAmbientSpin));
                      EXPECT_FALSE(test::DialogItemVisible(open, D::kAmbientLabel));
                      EXPECT_FALSE(test::DialogItemVisible(open, D::kResetCheck)) << "no object";
                      // With nothing to list, the inspector is not created at all, so the test
                      // looks for a null pointer and not for a hidden window.
                      EXPECT_EQ(nullptr, open.GetDlgItem(D::kInspector)) << "no further parameters";
                      // Without extra parameters the box and the buttons move up over the place.
                      EXPECT_LT(ClientRectOf(open, IDOK).top, ClientRectOf(open, D::kParametersPlace).bottom);
                      // OK has to accept this although the hidden ambient field was never filled
                      // in.
                      test::TypeIntoDialogItem(open, D::kEmissivityEdit, "0.42");
                  });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_NEAR(0.42, Emissivity(&dialog.GetParameters()), 1e-12);
}

// Changes the emissivity through the material table and the ambient temperature by typing, and
// expects both in the image's set after one OK.
TEST(DialogEmissivity, TheImageCommandAppliesTypedAndTableValuesAsOneUndoStep)
{
    CorrectionDocument s(kBothValues | CThermo::pfTransmission | CThermo::pfDistance | CThermo::pfHumidity);
    const double before = Emissivity(s.doc.GetCorrectParameterSet());
    ASSERT_NEAR(0.95, before, 1e-12);
    // Taken as a base, so that the test does not depend on steps the set-up may have left.
    const int steps = s.doc.GetUndoHistory()->GetUndoCount();
    s.doc.SetModifiedFlag(FALSE);
    test::ModalScript script;
    // Answers are used in the order in which the windows open. The table opens from the button
    // inside the first dialog's action, so the second entry runs while the first is still in
    // progress.
    script
        .Dialog(IDOK,
                [&](CWnd& open)
                {
                    EXPECT_EQ(CString("0.95"), test::DialogItemText(open, D::kEmissivityEdit));
                    EXPECT_FALSE(test::DialogItemVisible(open, D::kResetCheck));
                    CWnd* inspector = open.GetDlgItem(D::kInspector);
                    ASSERT_NE(nullptr, inspector) << "transmission, distance and humidity";
                    auto* rows = qobject_cast<QTreeWidget*>(afx::detail::WidgetOf(inspector->m_hWnd));
                    ASSERT_NE(nullptr, rows);
                    // A lower bound, because the set may bring rows beyond the three named here.
                    EXPECT_GE(rows->topLevelItemCount(), 3);
                    // With an inspector present, the box and the buttons stand below it, the
                    // opposite of the layout without further parameters.
                    EXPECT_GT(ClientRectOf(open, D::kResetCheck).top, ClientRectOf(open, D::kInspector).top);
                    EXPECT_GE(ClientRectOf(open, IDOK).top, ClientRectOf(open, D::kInspector).bottom);
                    // The material table's choice is shown and focused.
                    Click(open, D::kTableButton);
                    // The table is modal, so it has been answered and closed when Click returns,
                    // and Wood's value already stands in the field.
                    EXPECT_EQ(CString("0.90"), test::DialogItemText(open, D::kEmissivityEdit));
                    test::TypeIntoDialogItem(open, D::kAmbientEdit, "30");
                    EXPECT_TRUE(test::SaveDialogGallery(open, "dialog_emissivity.png"));
                })
        .Dialog(IDOK,
                [&](CWnd& table)
                {
                    auto* list = qobject_cast<QTreeWidget*>(
                        afx::detail::WidgetOf(table.GetDlgItem(CDialogEmissivityTable::kMaterialList)->m_hWnd));
                    ASSERT_NE(nullptr, list);
                    // The position in this list is used as the row number in the window, so the
                    // test relies on both having the same order.
                    const auto& materials = CDialogEmissivityTable::Materials();
                    int wood = -1;
                    for (size_t i = 0; i < materials.size(); ++i)
                        if (CString(materials[i].name) == "Wood")
                            wood = static_cast<int>(i);
                    ASSERT_GE(wood, 0);
                    // The click goes to a point in the viewport, and a row scrolled out of sight
                    // has no usable one. The pending messages are run so that the scrolling is
                    // done before the row's rectangle is read.
                    list->scrollToItem(list->topLevelItem(wood));
                    afx::PumpPending();
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                      list->visualItemRect(list->topLevelItem(wood)).center());
                    afx::PumpPending();
                });
    ShowEmissivityDialog(&s.doc, nullptr, nullptr, 0);
    ASSERT_EQ(2u, script.Requests().size());
    EXPECT_EQ(195u, script.Requests()[0].templateId);
    const CCorrectParameterSet* applied = s.doc.GetCorrectParameterSet();
    EXPECT_NEAR(0.90, Emissivity(applied), 1e-12);
    EXPECT_NEAR(30.0, Value(*applied, CCorrectParameterSet::tag_ambient)->GetDouble(), 1e-9) << "current unit";
    // Two values changed, but the command records them together as a single step.
    EXPECT_EQ(steps + 1, s.doc.GetUndoHistory()->GetUndoCount());
    EXPECT_TRUE(s.doc.IsModified());

    // Cancel changes nothing.
    script.Dialog(IDCANCEL, [&](CWnd& open) { test::TypeIntoDialogItem(open, D::kEmissivityEdit, "0.3"); });
    // Cleared again, since the first half left the document modified and the cancel must be seen
    // to leave the flag alone.
    s.doc.SetModifiedFlag(FALSE);
    ShowEmissivityDialog(&s.doc, nullptr, nullptr, 1);
    EXPECT_NEAR(0.90, Emissivity(s.doc.GetCorrectParameterSet()), 1e-12);
    // Still the one step from the first half.
    EXPECT_EQ(steps + 1, s.doc.GetUndoHistory()->GetUndoCount());
    EXPECT_FALSE(s.doc.IsModified());
}

namespace
{
// The inspector's row of the property with the tag, -1 for none.
int RowOf(CPropertyInspector& inspector, const char* tag)
{
    // The rows change with the correction mode, so an index found here is good only until another
    // mode is chosen. Rows without a property are skipped.
    for (int row = 0; row < inspector.GetItemCount(); ++row)
        if (IProp* prop = inspector.GetRowProp(row); prop && prop->Tag() == tag)
            return row;
    return -1;
}

// A click on the value cell of a row.
void ClickValue(QTreeWidget* rows, int row)
{
    // Column 1 holds the value. The point lies 8 pixels inside that column, at half the height of
    // the row.
    QTreeWidgetItem* item = rows->topLevelItem(row);
    ASSERT_NE(nullptr, item);
    const QRect cell = rows->visualItemRect(item);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      QPoint(rows->columnViewportPosition(1) + 8, cell.center().y()));
    afx::PumpPending();
}

// Qt makes the editor of a cell a child of the viewport while the edit lasts, so null means that
// no cell is being edited. The pointer must not be kept beyond the end of the edit.
QLineEdit* OpenEditor(QTreeWidget* rows)
{
    return rows->viewport()->findChild<QLineEdit*>();
}

// Replaces the editor's text and ends it with the key.
void TypeAndEnd(QLineEdit* editor, const char* text, Qt::Key key)
{
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, key);
    // Lets the edit finish and the editor go away, so that a following OpenEditor does not find
    // the old one.
    afx::PumpPending();
}
} // namespace

// Goes through the ways to edit a row: click, Return, Escape, F2 and the menu of a list. The
// image's mode is 2, by distance, so the distance row is there at the start.
TEST(DialogEmissivity, TheInspectorEditsTheFurtherParametersInPlace)
{
    CorrectionDocument s(kBothValues | CThermo::pfTransmission | CThermo::pfDistance | CThermo::pfHumidity |
                         CThermo::pfCorrectionMode);
    s.doc.SetModifiedFlag(FALSE);
    test::ModalScript script;
    script
        .Dialog(IDOK,
                [&](CWnd& open)
                {
                    auto* inspector = dynamic_cast<CPropertyInspector*>(open.GetDlgItem(D::kInspector));
                    ASSERT_NE(nullptr, inspector);
                    auto* rows = qobject_cast<QTreeWidget*>(afx::detail::WidgetOf(inspector->m_hWnd));
                    ASSERT_NE(nullptr, rows);
                    const int distance = RowOf(*inspector, CCorrectParameterSet::tag_distance);
                    ASSERT_GE(distance, 0);
                    // Points into the open dialog's own set, so each edit can be checked before
                    // the dialog is closed.
                    auto* value = Value(dynamic_cast<D&>(open).GetParameters(), CCorrectParameterSet::tag_distance);
                    ASSERT_NE(nullptr, value);

                    // A click on the value opens the editor on the number (with the unit the row shows).
                    ClickValue(rows, distance);
                    QLineEdit* editor = OpenEditor(rows);
                    ASSERT_NE(nullptr, editor);
                    // The number must come first in the text; a unit may follow it.
                    EXPECT_EQ(0, editor->text().indexOf(QString::fromUtf8(value->GetEditValue().GetString())))
                        << editor->text().toStdString();
                    editor->selectAll();
                    QTest::keyClicks(editor, "12.5");
                    EXPECT_TRUE(test::SaveDialogGallery(open, "dialog_emissivity_distance.png"));
                    // The editor is looked up again in case the edit ended while the picture was
                    // taken. Either way 12.5 has to be stored.
                    if (QLineEdit* still = OpenEditor(rows))
                        QTest::keyClick(still, Qt::Key_Return);
                    afx::PumpPending();
                    EXPECT_EQ(nullptr, OpenEditor(rows));
                    EXPECT_DOUBLE_EQ(12.5, value->GetDouble());
                    EXPECT_EQ(value->GetDisplayValue(), inspector->GetItemText(distance, 1));

                    // A text that is no number is refused, Escape drops the edit: both leave the value.
                    ClickValue(rows, distance);
                    ASSERT_NE(nullptr, OpenEditor(rows));
                    TypeAndEnd(OpenEditor(rows), "far", Qt::Key_Return);
                    EXPECT_DOUBLE_EQ(12.5, value->GetDouble());
                    ClickValue(rows, distance);
                    ASSERT_NE(nullptr, OpenEditor(rows));
                    // 7 would be a valid distance, so it is the Escape that keeps it out.
                    TypeAndEnd(OpenEditor(rows), "7", Qt::Key_Escape);
                    EXPECT_DOUBLE_EQ(12.5, value->GetDouble());
                    EXPECT_EQ(value->GetDisplayValue(), inspector->GetItemText(distance, 1));

                    // The keyboard: F2 on the focused row edits it too.
                    inspector->SetFocus();
                    // F2 works on the focused row, so the row gets the selection and the focus
                    // first.
                    inspector->SetItemState(distance, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                    QTest::keyClick(rows, Qt::Key_F2);
                    afx::PumpPending();
                    ASSERT_NE(nullptr, OpenEditor(rows));
                    TypeAndEnd(OpenEditor(rows), "3", Qt::Key_Return);
                    EXPECT_DOUBLE_EQ(3.0, value->GetDouble());

                    // A list offers its items in a menu; choosing another shows the rows the mode uses.
                    const int mode = RowOf(*inspector, CCorrectParameterSet::tag_correction_mode);
                    ASSERT_GE(mode, 0);
                    // The click opens a menu, which the script's second entry answers. When it
                    // returns, the mode has changed and the earlier index of the distance row is
                    // no longer valid.
                    ClickValue(rows, mode);
                    EXPECT_EQ(-1, RowOf(*inspector, CCorrectParameterSet::tag_distance)) << "transmission mode";
                    EXPECT_GE(RowOf(*inspector, CCorrectParameterSet::tag_transmission), 0);
                })
        .PopupMenu(CPropertyInspector::kFirstItemCommand + 1); // "Transmission"
    ShowEmissivityDialog(&s.doc, nullptr, nullptr, 0);
    ASSERT_EQ(2u, script.Requests().size());
    const std::vector<afx::ModalMenuItem>& items = script.Requests()[1].menuItems;
    ASSERT_EQ(3u, items.size());
    // Index 2 is the mode the image carries; the script chose the item at index 1.
    EXPECT_TRUE(items[2].checked) << "the mode in force is checked";
    const CCorrectParameterSet* applied = s.doc.GetCorrectParameterSet();
    ASSERT_NE(nullptr, applied);
    // The distance row was hidden when the dialog closed, yet its last value is applied: leaving a
    // mode hides a parameter and does not drop it.
    EXPECT_DOUBLE_EQ(3.0, Value(*applied, CCorrectParameterSet::tag_distance)->GetDouble());
    EXPECT_TRUE(s.doc.IsModified());
}

// Uses three values that cannot be confused: 0.95 from the image, 0.7 from the spot's own
// correction and 0.8 typed in the dialog.
TEST(DialogEmissivity, ResetToImageValuesKeepsTypedValuesAndRemovesTheObjectsCorrection)
{
    CorrectionDocument s;
    AnaPointObj* spot = s.AddSpot();
    GiveOwnCorrection(s.doc, spot, 0.7);
    // Counted after the spot got its correction, so the difference at the end belongs to the
    // dialog.
    const int steps = s.doc.GetUndoHistory()->GetUndoCount();
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& open)
                  {
                      ASSERT_TRUE(test::DialogItemVisible(open, D::kResetCheck)) << "the spot has its own correction";
                      EXPECT_EQ(CString("0.70"), test::DialogItemText(open, D::kEmissivityEdit));
                      test::TypeIntoDialogItem(open, D::kEmissivityEdit, "0.8");
                      // Checking the box shows the image's values and puts the typed ones aside;
                      // unchecking brings them back.
                      Click(open, D::kResetCheck);
                      EXPECT_TRUE(Checked(open));
                      EXPECT_EQ(CString("0.95"), test::DialogItemText(open, D::kEmissivityEdit))
                          << "the image's values";
                      Click(open, D::kResetCheck);
                      EXPECT_FALSE(Checked(open));
                      EXPECT_EQ(CString("0.80"), test::DialogItemText(open, D::kEmissivityEdit))
                          << "the typed value is back";
                      // Editing a field after checking the box unchecks it.
                      Click(open, D::kResetCheck);
                      EXPECT_TRUE(Checked(open));
                      test::TypeIntoDialogItem(open, D::kAmbientEdit, "25");
                      EXPECT_FALSE(Checked(open));
                      // Typing the ambient temperature has just unchecked the box. It must be
                      // checked again before OK, or the dialog would store a correction instead of
                      // removing one.
                      Click(open, D::kResetCheck);
                      EXPECT_TRUE(Checked(open));
                  });
    ShowEmissivityDialog(&s.doc, nullptr, spot, 1);
    // A spot without this filter has no correction of its own.
    EXPECT_EQ(nullptr, spot->GetFilterList()->GetEmissivityFilter()) << "the spot follows the image again";
    ASSERT_EQ(steps + 1, s.doc.GetUndoHistory()->GetUndoCount());
    EXPECT_TRUE(s.doc.IsModified());
    // The step is the correction's removal: undo gives the spot its correction back.
    s.doc.GetUndoHistory()->Undo();
    ASSERT_NE(nullptr, spot->GetFilterList()->GetEmissivityFilter());
    EXPECT_NEAR(0.7, Emissivity(s.doc.GetCorrectParameterSet(spot)), 1e-12);
    // Redo takes the correction away once more, and the second half starts from that state.
    s.doc.GetUndoHistory()->Redo();
    EXPECT_EQ(nullptr, spot->GetFilterList()->GetEmissivityFilter());

    // Without the box, OK gives the spot its own correction again.
    script.Dialog(IDOK, [&](CWnd& open) { test::TypeIntoDialogItem(open, D::kEmissivityEdit, "0.66"); });
    ShowEmissivityDialog(&s.doc, nullptr, spot, 1);
    // The new correction belongs to the spot alone.
    EXPECT_NEAR(0.66, Emissivity(s.doc.GetCorrectParameterSet(spot)), 1e-12);
    EXPECT_NEAR(0.95, Emissivity(s.doc.GetCorrectParameterSet()), 1e-12) << "the image keeps its own";
}

// Checks the lock twice, on the dialog itself and on the command that opens it.
TEST(DialogEmissivity, ALockedObjectDisablesEveryControlAndOkCancels)
{
    CorrectionDocument s(kBothValues | CThermo::pfTransmission);
    AnaPointObj* spot = s.AddSpot();
    GiveOwnCorrection(s.doc, spot, 0.7);
    // Locked only after it has received its correction, so that there is a value the dialog could
    // change.
    spot->SetLocked(true);
    const int steps = s.doc.GetUndoHistory()->GetUndoCount();
    s.doc.SetModifiedFlag(FALSE);
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& open)
                  {
                      // The element type is spelled out because the list mixes the dialog's own
                      // ids with IDOK.
                      for (UINT id : std::initializer_list<UINT>{D::kEmissivityEdit, D::kAmbientEdit,
                                                                 D::kEmissivitySpin, D::kAmbientSpin, D::kTableButton,
                                                                 D::kResetCheck, D::kInspector, IDOK})
                          EXPECT_FALSE(test::DialogItemEnabled(open, id)) << id;
                      EXPECT_TRUE(test::DialogItemEnabled(open, IDCANCEL));
                  });
    D dialog(&s.doc, spot, TRUE);
    EXPECT_TRUE(dialog.IsReadOnly());
    // The script answers OK, but a read-only dialog ends as cancelled, so a caller that applies
    // values on IDOK changes nothing.
    EXPECT_EQ(IDCANCEL, dialog.DoModal());

    // The same answer given to the command must leave the correction, the undo history and the
    // modified flag as they were.
    script.Dialog(IDOK);
    ShowEmissivityDialog(&s.doc, nullptr, spot, 1);
    EXPECT_NEAR(0.7, Emissivity(s.doc.GetCorrectParameterSet(spot)), 1e-12);
    EXPECT_EQ(steps, s.doc.GetUndoHistory()->GetUndoCount());
    EXPECT_FALSE(s.doc.IsModified());
}
