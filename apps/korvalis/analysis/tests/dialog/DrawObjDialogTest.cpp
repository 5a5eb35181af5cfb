// The arrow and box property dialogs: live preview, Cancel gives back every value without a
// recorded change, OK records one change with flags 4 when something differs, colours are shown
// in the colour dialog's byte order.
#include "afx/WndImpl.h"
#include "korvalis/analysis/DialogArrowObj.h"
#include "korvalis/analysis/DialogBoxObj.h"
#include "korvalis/analysis/DrawArrowObj.h"
#include "korvalis/analysis/DrawBoxObj.h"
#include "korvalis/analysis/tests/TestObjectOwner.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <QtTest/QTest>
#include <QtWidgets/QSlider>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quarnet
{
namespace
{
// Looks the control up by id and gives the Qt widget behind its window handle, so the tests can
// send real Qt input to it. A dialog without that control gives null, which the callers assert
// against.
QWidget* Item(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    return item ? afx::detail::WidgetOf(item->m_hWnd) : nullptr;
}

// Presses in the middle of the control, then pumps the pending messages, so the dialog's handlers
// have run before the caller checks the object. A failed ASSERT leaves only this helper: the test
// goes on with the failure recorded.
void Click(CWnd& dialog, UINT id)
{
    QWidget* widget = Item(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
    afx::PumpPending();
}

// The widget gets the focus before the key is sent, as it would under a user's hand. The tests use
// this to step a combo to its neighbouring entry with Up or Down.
void Key(CWnd& dialog, UINT id, Qt::Key key)
{
    QWidget* widget = Item(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    widget->setFocus();
    QTest::keyClick(widget, key);
    afx::PumpPending();
}

// Selects all and deletes first, so the text replaces the old value instead of being added to it.
// The field passes through the empty text and each partial one: typing "12" goes through "" and
// "1", and a live preview has to cope with both.
void Type(CWnd& dialog, UINT id, const char* text)
{
    QWidget* widget = Item(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    QTest::keyClicks(widget, text);
    afx::PumpPending();
}

// Drags the slider's handle from its left end to the right end.
void DragSliderToEnd(CWnd& dialog, UINT id)
{
    // The cast gives null both for a missing control and for one that is no QSlider, so one
    // assertion covers both.
    auto* slider = qobject_cast<QSlider*>(Item(dialog, id));
    ASSERT_NE(slider, nullptr);
    // Holding the slider down around the move makes Qt treat it as a drag with press, move and
    // release, not as a value set by the program.
    slider->setSliderDown(true);
    slider->setSliderPosition(slider->maximum());
    slider->setSliderDown(false);
    afx::PumpPending();
}

// Reads the text through the dialog's own interface, not from the Qt widget, so it works alike for
// edits and static fields.
CString Text(CWnd& dialog, UINT id)
{
    CString text;
    dialog.GetDlgItemText(static_cast<int>(id), text);
    return text;
}

void SaveGallery(CWnd& dialog, const char* name)
{
    EXPECT_TRUE(test::SaveGalleryWindow(dialog, name)) << name;
}

// Builds the answer of a colour dialog closed with OK. The colour is a COLORREF with red in the
// low byte, so RGB(0, 0, 255) is 0xFF0000 as a number, while the objects store the same blue as
// 0xFF0000FF.
afx::ModalAnswer ColorAnswer(COLORREF color)
{
    afx::ModalAnswer answer;
    answer.result = IDOK;
    answer.color = color;
    return answer;
}

// Counts the owner's messages with code 27 and this parameter; each match adds 1 as a bool. The
// owner keeps its messages for the whole test, so the count runs on over several dialogs.
int ChangeMessages(const test::TestObjectOwner& owner, int parameter)
{
    int count = 0;
    for (const auto& m : owner.messages)
        count += m.code == 27 && m.parameter == parameter;
    return count;
}
} // namespace

TEST(ArrowDialog, LiveChangesAndCancelRestoreEverything)
{
    test::TestObjectOwner owner;
    DrawArrowObj arrow(&owner, CPoint(5, 5));
    arrow.SetColor(0xFF112233u);
    test::ModalScript script;
    // The answers are taken in the order they are queued, and the steps run inside ExecuteCommand
    // below. The whole script therefore has to be ready before the command is sent.
    script
        .Dialog(IDCANCEL,
                [&](CWnd& dialog)
                {
                    // Stored red 0x11, green 0x22, blue 0x33: shown blue first.
                    EXPECT_EQ(CString("0x332211"), Text(dialog, CDialogArrowObj::kColorText));
                    EXPECT_EQ(CString("2"), Text(dialog, CDialogArrowObj::kWidthEdit));
                    SaveGallery(dialog, "korvalis-arrow-properties.png");
                    // One step up from the curve, the line type the arrow starts with, leads to
                    // the straight line. The arrow is read while the dialog is still open, so the
                    // value can only come from the live preview.
                    Key(dialog, CDialogArrowObj::kLineType, Qt::Key_Up);
                    EXPECT_EQ(DrawArrowObj::e_LineStraight, arrow.GetLineStyle()) << "applied at once";
                    Key(dialog, CDialogArrowObj::kArrowStyle, Qt::Key_Down);
                    EXPECT_EQ(DrawArrowObj::e_ArrowBoth, arrow.GetArrowStyle());
                    Type(dialog, CDialogArrowObj::kWidthEdit, "7");
                    EXPECT_EQ(7, arrow.GetWidth());
                    // The click opens the colour dialog inside this step; it takes the next queued
                    // answer, the blue one.
                    Click(dialog, CDialogArrowObj::kColorButton);
                    // The chosen colour (blue in the dialog's order) is stored opaque.
                    EXPECT_EQ(0xFF0000FFu, arrow.GetColor());
                    // The text follows the COLORREF order, so the blue stored as 0xFF0000FF reads
                    // 0xFF0000 here, without its alpha.
                    EXPECT_EQ(CString("0xFF0000"), Text(dialog, CDialogArrowObj::kColorText));
                })
        .Add(afx::ModalKind::ColorDialog, ColorAnswer(RGB(0, 0, 255)));
    // The colour dialog is asked for after the arrow dialog's own step, inside it.
    arrow.ExecuteCommand(AnaObject::kCommandProperties);
    // Line type, arrow style, width and colour were each seen changed inside the dialog, so these
    // checks prove that Cancel put them back.
    EXPECT_EQ(DrawArrowObj::e_LineCurve, arrow.GetLineStyle());
    EXPECT_EQ(DrawArrowObj::e_ArrowEnd, arrow.GetArrowStyle());
    EXPECT_EQ(2, arrow.GetWidth());
    EXPECT_EQ(0xFF112233u, arrow.GetColor());
    // The dialog brackets its work in one begun and one ended change even when cancelled; the two
    // counts have to stay equal.
    EXPECT_EQ(1, owner.changesBegun);
    EXPECT_EQ(1, owner.changesEnded);
    EXPECT_EQ(0, ChangeMessages(owner, 4)) << "no change recorded";
}

// Four dialogs run on the same arrow and owner, so the number of recorded changes builds up: 0, 0,
// 1 and then 2.
TEST(ArrowDialog, OkRecordsOneChangeOnlyWhenSomethingDiffers)
{
    test::TestObjectOwner owner;
    DrawArrowObj arrow(&owner, CPoint(5, 5));
    test::ModalScript script;
    script.Dialog(IDOK);
    arrow.ExecuteCommand(AnaObject::kCommandProperties);
    EXPECT_EQ(0, ChangeMessages(owner, 4)) << "nothing changed";

    // A width typed back to its value is no change either.
    script.Dialog(IDOK, [&](CWnd& dialog) { Type(dialog, CDialogArrowObj::kWidthEdit, "2"); });
    // The width passed through the empty text on its way back to 2, yet nothing is recorded: what
    // counts is the value at OK against the one at opening, not whether an edit took place.
    arrow.ExecuteCommand(AnaObject::kCommandProperties);
    EXPECT_EQ(0, ChangeMessages(owner, 4));

    script.Dialog(IDOK, [&](CWnd& dialog) { Type(dialog, CDialogArrowObj::kWidthEdit, "12"); });
    arrow.ExecuteCommand(AnaObject::kCommandProperties);
    EXPECT_EQ(12, arrow.GetWidth());
    EXPECT_EQ(1, ChangeMessages(owner, 4));
    // Each of the three dialogs ended its change, but only the last one recorded it.
    EXPECT_EQ(3, owner.changesEnded);

    // The swatch and the colour text open the colour dialog as the button does; a cancelled
    // colour dialog changes nothing.
    afx::ModalAnswer cancelled;
    cancelled.result = IDCANCEL;
    script
        .Dialog(IDOK,
                [&](CWnd& dialog)
                {
                    // The first click takes the green answer and the second the cancelled one, so
                    // the green seen after the second click shows that cancelling kept the colour.
                    Click(dialog, CDialogArrowObj::kSwatch);
                    EXPECT_EQ(0xFF00FF00u, arrow.GetColor());
                    Click(dialog, CDialogArrowObj::kColorText);
                    EXPECT_EQ(0xFF00FF00u, arrow.GetColor());
                })
        .Add(afx::ModalKind::ColorDialog, ColorAnswer(RGB(0, 255, 0)))
        .Add(afx::ModalKind::ColorDialog, cancelled);
    arrow.ExecuteCommand(AnaObject::kCommandProperties);
    EXPECT_EQ(2, ChangeMessages(owner, 4));
}

TEST(BoxDialog, LiveChangesAndCancelRestoreEverything)
{
    test::TestObjectOwner owner;
    DrawBoxObj note(&owner, e_DrawText, CPoint(2, 2));
    note.SetShapeRect(CRect(2, 2, 60, 30));
    test::ModalScript script;
    script
        .Dialog(IDCANCEL,
                [&](CWnd& dialog)
                {
                    EXPECT_EQ(CString("Note"), Text(dialog, CDialogBoxObj::kText));
                    EXPECT_EQ(CString("100"), Text(dialog, CDialogBoxObj::kScaleEdit));
                    EXPECT_EQ(CString("0x0000FF"), Text(dialog, CDialogBoxObj::kLineText)) << "red, swapped";
                    EXPECT_EQ(CString("0xFFFFFF"), Text(dialog, CDialogBoxObj::kFillText));
                    SaveGallery(dialog, "korvalis-box-properties.png");
                    Type(dialog, CDialogBoxObj::kText, "Leak");
                    EXPECT_EQ(CString("Leak"), note.GetText());
                    Type(dialog, CDialogBoxObj::kScaleEdit, "250");
                    // The field holds a percentage and the object a factor: 250 becomes 2.5.
                    EXPECT_DOUBLE_EQ(2.5, note.GetTextScale());
                    Type(dialog, CDialogBoxObj::kWidthEdit, "0");
                    EXPECT_EQ(0, note.GetLineWidth());
                    DragSliderToEnd(dialog, CDialogBoxObj::kAlphaSlider);
                    // The fill was shown as white before the drag. At the right end the alpha is
                    // 0xFF and the white below it is unchanged.
                    EXPECT_EQ(0xFFFFFFFFu, note.GetFillColor()) << "the slider sets the alpha only";
                    // The fill button has to be clicked before the text button, because the green
                    // answer is queued before the blue one.
                    Click(dialog, CDialogBoxObj::kFillButton);
                    EXPECT_EQ(0xFF00FF00u, note.GetFillColor()) << "a new colour keeps the alpha";
                    Click(dialog, CDialogBoxObj::kTextButton);
                    EXPECT_EQ(0xFF0000FFu, note.GetTextColor());
                    EXPECT_EQ(CString("0xFF0000"), Text(dialog, CDialogBoxObj::kTextColorText));
                })
        .Add(afx::ModalKind::ColorDialog, ColorAnswer(RGB(0, 255, 0)))
        .Add(afx::ModalKind::ColorDialog, ColorAnswer(RGB(0, 0, 255)));
    note.ExecuteCommand(AnaObject::kCommandProperties);
    // Text, scale, line width, fill and text colour were changed in the dialog and must all be
    // back. The line colour was not touched there and must have stayed at its default.
    EXPECT_EQ(CString("Note"), note.GetText());
    EXPECT_DOUBLE_EQ(1.0, note.GetTextScale());
    EXPECT_EQ(1, note.GetLineWidth());
    EXPECT_EQ(DrawBoxObj::kNoteFillColor, note.GetFillColor());
    EXPECT_EQ(DrawBoxObj::kDefaultTextColor, note.GetTextColor());
    EXPECT_EQ(DrawBoxObj::kDefaultLineColor, note.GetLineColor());
    EXPECT_EQ(1, owner.changesEnded);
    EXPECT_EQ(0, ChangeMessages(owner, 4));
}

// An ellipse opens the same dialog class as the note does; its text is edited through the same
// field.
TEST(BoxDialog, OkWithAChangedTextRecordsOneChange)
{
    test::TestObjectOwner owner;
    DrawBoxObj box(&owner, e_DrawEllipse, CPoint(2, 2));
    test::ModalScript script;
    script.Dialog(IDOK, [&](CWnd& dialog) { Type(dialog, CDialogBoxObj::kText, "Hot joint"); });
    box.ExecuteCommand(AnaObject::kCommandProperties);
    EXPECT_EQ(CString("Hot joint"), box.GetText());
    EXPECT_EQ(1, ChangeMessages(owner, 4));
}
} // namespace quarnet
