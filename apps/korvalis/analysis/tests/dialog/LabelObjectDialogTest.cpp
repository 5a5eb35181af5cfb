// The label properties dialog through Qt input: live preview of every edit, Cancel giving the
// label back as it was, OK closing the change as one step (none when nothing changed or the label
// is hidden), the values offered, the scale's range and the defaults buttons.
#include "korvalis/analysis/LabelObjectDialog.h"

#include "afx/CommonControls.h"
#include "afx/WndImpl.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/tests/TestObjectOwner.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <QtGui/QPixmap>
#include <QtTest/QTest>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionViewItem>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace quarnet
{
namespace
{
using D = LabelObjectDialog;

// An owner that ties labels to their objects.
class LabelOwner : public test::TestObjectOwner
{
public:
    // Maps each object to its label. The pointers are not owned here; LabelFixture deletes both
    // objects.
    std::map<AnaObject*, AnaObject*> labelOf;
    void AttachLabel(AnaObject* object, AnaObject* label) override { labelOf[object] = label; }
    // Uses find instead of the index operator, which would add an empty entry for an object that
    // has no label.
    AnaObject* FindLabel(AnaObject* object) override
    {
        const auto at = labelOf.find(object);
        return at == labelOf.end() ? nullptr : at->second;
    }
    // The map is keyed by object, so the way back from a label is a search through the values. A
    // label that was never attached gives null.
    AnaObject* GetLabeledObject(AnaObject* label) override
    {
        for (const auto& [object, l] : labelOf)
            if (l == label)
                return object;
        return nullptr;
    }
    bool IsLabelOf(AnaObject* object, AnaObject* label) override { return FindLabel(object) == label; }
    // Counts the messages with code 27 and the given parameter. The tests ask for 4, the changes
    // kept as a step, and the count grows over all dialogs run on this owner.
    int Commits(int parameter) const
    {
        int n = 0;
        for (const Message& m : messages)
            n += m.code == 27 && m.parameter == parameter;
        return n;
    }
};

// A spot with three values: two that labels may show (flag 0x4) and one that they may not.
class ValuedSpot : public AnaObject
{
public:
    using AnaObject::AnaObject;
    bool CanBeLabeled() override { return true; }
    // The value that labels may not show stands in the middle, so leaving it out moves "min" up to
    // row 1 of the dialog's list.
    void GetPropertyIds(std::vector<CString>& ids) override { ids = {"max", "hidden_value", "min"}; }
    // Fills the id, short caption and value before it knows the id. For an unknown id it returns
    // false with those three already set, so the result has to be checked before the info is used.
    bool GetPropertyInfo(const CString& id, AnaObjectPropertyInfo& info) override
    {
        info.id = id;
        info.shortCaption = id;
        info.value = 20.5;
        if (id == "max")
            info.caption = "Maximum";
        else if (id == "min")
            info.caption = "Minimum";
        else if (id == "hidden_value")
            info.caption = "Not for labels";
        else
            return false;
        // "max" and "min" carry e_Base next to 0x1, while "hidden_value" has 0x1 alone. That bit
        // is the only difference in flags between a listed value and one left out.
        info.flags = id == "hidden_value" ? 0x1u : (0x1u | AnaObjectPropertyInfo::e_Base);
        return true;
    }
};

// Leads from a control id to its Qt widget, for sending input; null when the dialog has no such
// control.
QWidget* Item(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    return item ? afx::detail::WidgetOf(item->m_hWnd) : nullptr;
}

// Presses 6 pixels from the left edge, where a check box has its mark. The middle of a wide check
// box may lie beyond its text, and Qt does not take a click there as a hit. Push buttons accept
// either place.
void Click(CWnd& dialog, UINT id)
{
    QWidget* widget = Item(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
    afx::PumpPending();
}

// Replaces the whole text key by key, so the preview runs on the intermediate texts as well. The
// scale test sets its text in one go instead.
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

// A click on the check box of a row of the values list.
void ClickRowCheck(CWnd& dialog, int row)
{
    // The check mark is no widget of its own, so its place is asked from the style that draws it.
    // The style needs the row's rectangle and the HasCheckIndicator feature to work it out.
    auto* list = qobject_cast<QListWidget*>(Item(dialog, D::kValuesList));
    ASSERT_NE(list, nullptr);
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = list->visualItemRect(list->item(row));
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    // The click goes to the viewport, because visualItemRect gives the row in the viewport's
    // coordinates, not in those of the list with its frame.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    afx::PumpPending();
}

// A control that does not exist counts as disabled.
bool Enabled(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    return item && item->IsWindowEnabled();
}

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

// The answer of a colour dialog closed with OK. A COLORREF has no alpha, so the alpha seen in the
// label afterwards is the one it had before.
afx::ModalAnswer ColorAnswer(COLORREF color)
{
    afx::ModalAnswer answer;
    answer.result = IDOK;
    answer.color = color;
    return answer;
}

// One spot with a label attached, ready for the dialog. The order of the members matters: root has
// to come before defaults, which are read on construction, and spotClass before spot, which it
// creates. In reverse order, root goes last, after the destructor has written the defaults.
struct LabelFixture
{
    test::ScopedQuarnetRoot root; // the label defaults live in the registry
    LabelOwner owner;
    AnaObjectClassInfoImpl<ValuedSpot> spotClass{"label_dialog_spot", 1, nullptr};
    AnaObject* spot = spotClass.Create(&owner, 0);
    AnaLabelObj* label = nullptr;
    // The defaults as they were before the test. The destructor saves them again, since some tests
    // store others.
    LabelAppearance defaults = GetLabelDefaults();

    LabelFixture()
    {
        owner.objects.push_back(spot);
        // The label is made for the spot, attached through the owner and given the caption "Old"
        // with only "min" shown. The tests start from this state: row 0 is unchecked and row 1
        // checked.
        label = new AnaLabelObj(&owner, spot);
        owner.AttachLabel(spot, label);
        owner.objects.push_back(label);
        label->SetCaption("Old");
        label->SetDisplayedProperties({"min"});
    }
    // The body runs before the members are destroyed, so the defaults are still written while root
    // exists. The label is deleted before the spot it refers to, and both before the owner.
    ~LabelFixture()
    {
        SaveLabelDefaults(defaults);
        delete label;
        delete spot;
    }
    // Opens the dialog directly, not through the label's command, and returns the code that closed
    // it. The call blocks until then, so a ModalScript with the answers must be set up first.
    INT_PTR Run()
    {
        D dialog(label, nullptr);
        return dialog.DoModal();
    }
};
} // namespace

TEST(LabelObjectDialog, EditsPreviewAtOnceAndCancelGivesTheLabelBackWithoutAStep)
{
    LabelFixture f;
    // A copy, not a reference, so the live edits in the dialog cannot change what the label is
    // compared with later.
    const LabelAppearance before = f.label->GetAppearance();
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd& dialog)
                  {
                      // Only the values labels may show, checked as the label shows them.
                      auto* list = static_cast<CCheckListBox*>(dialog.GetDlgItem(D::kValuesList));
                      // The spot offers three ids; only "max" and "min" become rows.
                      ASSERT_EQ(2, list->GetCount()) << "a value without flag 0x4 is never listed";
                      CString row;
                      list->GetText(0, row);
                      EXPECT_EQ(CString("Maximum"), row);
                      EXPECT_EQ(BST_UNCHECKED, list->GetCheck(0));
                      EXPECT_EQ(BST_CHECKED, list->GetCheck(1));
                      EXPECT_EQ(CString("Old"), Text(dialog, D::kCaptionEdit));

                      Type(dialog, D::kCaptionEdit, "Hot");
                      EXPECT_EQ(CString("Hot"), f.label->GetCaption()) << "the caption changes at once";
                      ClickRowCheck(dialog, 0);
                      std::vector<CString> shown;
                      f.label->GetDisplayedProperties(shown);
                      // "max" was ticked after "min" was already shown, but comes first: the order
                      // is that of the rows, not that of the clicks.
                      EXPECT_EQ((std::vector<CString>{"max", "min"}), shown) << "in the list's order";
                      Click(dialog, D::kArrowCheck);
                      // The box is only expected to turn the arrow setting round, so the test does
                      // not depend on which way the defaults have it.
                      EXPECT_NE(before.showArrow, f.label->GetAppearance().showArrow);
                      Type(dialog, D::kScaleEdit, "150");
                      EXPECT_EQ(150, f.label->GetScalePercent());
                      SaveGallery(dialog, "korvalis-label-properties.png");
                  });
    EXPECT_EQ(IDCANCEL, f.Run());
    EXPECT_EQ(CString("Old"), f.label->GetCaption());
    std::vector<CString> shown;
    f.label->GetDisplayedProperties(shown);
    EXPECT_EQ((std::vector<CString>{"min"}), shown);
    EXPECT_TRUE(f.label->GetAppearance() == before);
    // The change is begun and ended once even on Cancel; only the message that would make it a
    // step is left out.
    EXPECT_EQ(1, f.owner.changesBegun);
    EXPECT_EQ(1, f.owner.changesEnded);
    EXPECT_EQ(0, f.owner.Commits(4)) << "Cancel leaves no undo step";
}

// The three dialogs share one label, so the count must reach 1 with the first and stay there
// through the other two.
TEST(LabelObjectDialog, OkKeepsAChangeAsOneStepButNoneWhenNothingChangedOrTheLabelIsHidden)
{
    LabelFixture f;
    test::ModalScript script;
    script.Dialog(IDOK, [](CWnd& dialog) { Type(dialog, D::kCaptionEdit, "New"); });
    EXPECT_EQ(IDOK, f.Run());
    EXPECT_EQ(CString("New"), f.label->GetCaption());
    EXPECT_EQ(1, f.owner.Commits(4));

    // Typed and typed back: nothing changed.
    script.Dialog(IDOK,
                  [](CWnd& dialog)
                  {
                      // The caption really changes to "Other" and back under the live preview. No
                      // step follows, because it ends as it was when this dialog opened.
                      Type(dialog, D::kCaptionEdit, "Other");
                      Type(dialog, D::kCaptionEdit, "New");
                  });
    EXPECT_EQ(IDOK, f.Run());
    EXPECT_EQ(1, f.owner.Commits(4));

    // Hidden: the change closes without a step; the label's command deletes it afterwards.
    script.Dialog(IDOK,
                  [](CWnd& dialog)
                  {
                      EXPECT_EQ(BST_UNCHECKED, dialog.IsDlgButtonChecked(D::kHideCheck));
                      Click(dialog, D::kHideCheck);
                  });
    EXPECT_EQ(IDOK, f.Run());
    // The label did change here, from shown to hidden, and still the count of steps stays at 1.
    // Each of the three dialogs has closed its change all the same.
    EXPECT_FALSE(f.label->GetAppearance().show);
    EXPECT_EQ(1, f.owner.Commits(4));
    EXPECT_EQ(3, f.owner.changesEnded);
}

// The scale is kept between 20 and 500 percent: 600 becomes 500 and 10 becomes 20. "abc" and the
// empty text leave the 100 set before.
TEST(LabelObjectDialog, ScaleTypedOutsideTheRangeIsClampedAndTextThatIsNoNumberIgnored)
{
    struct Case
    {
        const char* typed;
        int percent;
    };
    // Each case has a fixture of its own, so a scale kept by one case cannot be the starting value
    // of the next.
    for (const Case& c : {Case{"250", 250}, Case{"600", 500}, Case{"10", 20}, Case{"abc", 100}, Case{"", 100}})
    {
        LabelFixture f;
        f.label->SetScale(100);
        test::ModalScript script;
        script.Dialog(IDOK,
                      [&](CWnd& dialog)
                      {
                          EXPECT_EQ(CString("100"), Text(dialog, D::kScaleEdit));
                          // Sets the text as a whole. Typed key by key, "250" would pass through 2
                          // and 25, and the test would meet the lower limit on the way.
                          dialog.SetDlgItemText(D::kScaleEdit, c.typed);
                          afx::PumpPending();
                      });
        f.Run();
        EXPECT_EQ(c.percent, f.label->GetScalePercent()) << "typed \"" << c.typed << "\"";
    }
}

TEST(LabelObjectDialog, ByDefaultDisablesResetAndAnotherArrowColourEnablesIt)
{
    LabelFixture f;
    LabelAppearance start = f.label->GetAppearance();
    // Colours are stored with alpha, red, green and blue from the high byte down: 0x800000FF has
    // alpha 0x80 and full blue. Each of the three values differs from the next check's result if
    // the bytes are mixed up.
    start.arrowColor = 0x800000FF; // half-transparent blue
    start.fillColor = 0x40102030;
    start.scale = 1.5;
    f.label->SetAppearance(start);
    test::ModalScript script;
    script
        .Dialog(IDOK,
                [&](CWnd& dialog)
                {
                    // Colours show as the system's colour values: red in the low byte.
                    EXPECT_EQ(CString("0xFF0000"), Text(dialog, D::kArrowField));
                    EXPECT_EQ(CString("0x302010"), Text(dialog, D::kFillField));
                    auto* slider = static_cast<CSliderCtrl*>(dialog.GetDlgItem(D::kTransparencySlider));
                    EXPECT_EQ(0x40, slider->GetPos()) << "the fill's alpha";
                    EXPECT_TRUE(Enabled(dialog, D::kResetButton)) << "the label differs from the defaults";

                    // Declined: nothing is stored.
                    Click(dialog, D::kByDefaultButton);
                    // The first message box is answered with Cancel, so the stored defaults still
                    // differ from the label. The second is answered with OK; then both agree and
                    // Reset has nothing left to do.
                    EXPECT_TRUE(Enabled(dialog, D::kResetButton));
                    Click(dialog, D::kByDefaultButton);
                    EXPECT_FALSE(Enabled(dialog, D::kResetButton));
                    EXPECT_TRUE(GetLabelDefaults().arrowColor == 0x800000FF);

                    // Green from the colour dialog; the alpha stays.
                    Click(dialog, D::kArrowButton);
                    // Only the lower three bytes come from the colour dialog: 0x80 stays in front
                    // of the green 0x00FF00.
                    EXPECT_EQ(0x8000FF00u, f.label->GetAppearance().arrowColor);
                    EXPECT_EQ(CString("0x00FF00"), Text(dialog, D::kArrowField));
                    EXPECT_TRUE(Enabled(dialog, D::kResetButton));

                    // Hiding is no difference from the defaults.
                    Click(dialog, D::kResetButton);
                    // Reset goes back to the defaults stored a moment ago by the second message
                    // box, not to those the test began with. That is why the arrow is blue again
                    // and the scale stays at 150.
                    EXPECT_EQ(0x800000FFu, f.label->GetAppearance().arrowColor);
                    EXPECT_EQ(CString("0xFF0000"), Text(dialog, D::kArrowField));
                    EXPECT_EQ(CString("150"), Text(dialog, D::kScaleEdit));
                    EXPECT_FALSE(Enabled(dialog, D::kResetButton));
                    Click(dialog, D::kHideCheck);
                    EXPECT_FALSE(Enabled(dialog, D::kResetButton));
                })
        .MessageBox(IDCANCEL)
        .MessageBox(IDOK)
        .Add(afx::ModalKind::ColorDialog, ColorAnswer(RGB(0, 255, 0)));
    EXPECT_EQ(IDOK, f.Run());
    // The requests are recorded in the order they were made: the label dialog at 0, the two
    // message boxes at 1 and 2, the colour dialog at 3. The size is asserted before each access by
    // index.
    ASSERT_GE(script.Requests().size(), 2u);
    EXPECT_EQ(CString("Current appearance will be remembered as the appearance by default for all new labels."),
              script.Requests()[1].text);
    EXPECT_EQ(static_cast<UINT>(MB_OKCANCEL | MB_ICONINFORMATION), script.Requests()[1].type);
    ASSERT_GE(script.Requests().size(), 4u);
    // The starting colour is the arrow's blue without its alpha of 0x80.
    EXPECT_EQ(RGB(0, 0, 255), script.Requests()[3].color) << "the colour dialog starts at the arrow's colour";
}

TEST(LabelObjectDialog, TheTransparencySliderSetsTheFillsAlphaAndKeepsItsColour)
{
    LabelFixture f;
    LabelAppearance start = f.label->GetAppearance();
    // Starts with an alpha of 0, so the position of the slider and the alpha can be counted up
    // from zero.
    start.fillColor = 0x00ABCDEF;
    f.label->SetAppearance(start);
    test::ModalScript script;
    script
        .Dialog(IDOK,
                [&](CWnd& dialog)
                {
                    auto* slider = static_cast<CSliderCtrl*>(dialog.GetDlgItem(D::kTransparencySlider));
                    QWidget* widget = Item(dialog, D::kTransparencySlider);
                    ASSERT_NE(widget, nullptr);
                    widget->setFocus();
                    EXPECT_EQ(0, slider->GetPos());
                    // Each Right key moves the slider by one, so three of them give an alpha of 3
                    // above the unchanged 0xABCDEF.
                    for (int i = 0; i < 3; ++i)
                        QTest::keyClick(widget, Qt::Key_Right);
                    afx::PumpPending();
                    EXPECT_EQ(3, slider->GetPos());
                    EXPECT_EQ(0x03ABCDEFu, f.label->GetAppearance().fillColor);
                    // A click on the swatch asks for the colour as its button does.
                    QWidget* swatch = Item(dialog, D::kFillSwatch);
                    ASSERT_NE(swatch, nullptr);
                    QTest::mouseClick(swatch, Qt::LeftButton, {}, swatch->rect().center());
                    afx::PumpPending();
                    // RGB(0x33, 0x22, 0x11) is stored as 0x332211 below the alpha of 3, while the
                    // field shows the COLORREF with the bytes the other way round, 0x112233.
                    EXPECT_EQ(0x03332211u, f.label->GetAppearance().fillColor);
                    EXPECT_EQ(CString("0x112233"), Text(dialog, D::kFillField));
                    // So does a click on its colour text.
                    QWidget* field = Item(dialog, D::kFillField);
                    ASSERT_NE(field, nullptr);
                    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
                    afx::PumpPending();
                    EXPECT_EQ(0x03445566u, f.label->GetAppearance().fillColor);
                })
        .Add(afx::ModalKind::ColorDialog, ColorAnswer(RGB(0x33, 0x22, 0x11)))
        .Add(afx::ModalKind::ColorDialog, ColorAnswer(RGB(0x44, 0x55, 0x66)));
    EXPECT_EQ(IDOK, f.Run());
    // The slider and two colour dialogs changed the fill, but all of it happened in one label
    // dialog and makes one step.
    EXPECT_EQ(1, f.owner.Commits(4));
}
TEST(LabelObjectDialog, ResetKeepsTheLabelShownWhenNewObjectsAreNotLabelled)
{
    LabelFixture f;
    // Works on a copy, so f.defaults keeps the original values for the destructor to restore.
    LabelAppearance defaults = f.defaults;
    defaults.show = false; // no automatic labels
    defaults.textColor = 0xFF00FF00;
    // The defaults have to be stored before the dialog runs, since Reset is enabled by the
    // difference between them and the label.
    SaveLabelDefaults(defaults);
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& dialog)
                  {
                      ASSERT_TRUE(Enabled(dialog, D::kResetButton));
                      Click(dialog, D::kResetButton);
                      EXPECT_EQ(0xFF00FF00u, f.label->GetAppearance().textColor);
                      // Reset takes the text colour but not the hidden state from the defaults.
                      // Otherwise the label would count as hidden at OK and no step would be
                      // recorded.
                      EXPECT_TRUE(f.label->GetAppearance().show);
                      EXPECT_EQ(BST_UNCHECKED, dialog.IsDlgButtonChecked(D::kHideCheck));
                  });
    EXPECT_EQ(IDOK, f.Run());
    EXPECT_TRUE(f.label->GetAppearance().show);
    EXPECT_EQ(1, f.owner.Commits(4)) << "a shown label keeps its reset as a step";
}
} // namespace quarnet
