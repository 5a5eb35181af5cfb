// The formula dialogs driven as the user drives them: the list of formulas on its working copy,
// the formula editor in both modes with its line ends and syntax check, and the field style with
// its eight colours.
#include "skandor_addin/word/EditFormulaDialog.h"
#include "skandor_addin/word/FieldStyleConditionDialog.h"
#include "skandor_addin/word/FormulasDialog.h"

#include "afx/Messages.h"
#include "basalt/WindowLayer.h"
#include "skandor_logic/ReportFieldScheme.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnet
{
namespace
{
// The precision is not set here and keeps its default. A test that depends on it assigns
// m_precision itself.
ReportFormula MakeTestFormula(const char* name, const char* script, int bold, int color, const char* condition)
{
    ReportFormula formula;
    formula.m_name = name;
    formula.m_script = script;
    formula.m_fieldStyle.m_makeBold = bold;
    formula.m_fieldStyle.m_color = color;
    formula.m_fieldStyle.m_condition = condition;
    return formula;
}

std::string FormulaTextOf(CWnd& dialog, UINT id)
{
    CString text;
    dialog.GetDlgItemText(static_cast<int>(id), text);
    return text.GetString();
}

HWND FormulaControlOf(CWnd& dialog, UINT id)
{
    return ::GetDlgItem(dialog.m_hWnd, static_cast<int>(id));
}

// Reads the control's own style bit. IsWindowVisible would also depend on whether the parent
// windows are shown.
bool FormulaShown(CWnd& dialog, UINT id)
{
    return (::GetWindowLong(FormulaControlOf(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

// Sends the notification a click would cause and returns after the dialog has handled it. It does
// not toggle a check box, so a test sets the check state first.
void FormulaPress(CWnd& dialog, UINT id)
{
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(FormulaControlOf(dialog, id)));
}

// The three columns in order: running number, name, and expression with its styled mark. The row
// counts from 0, while the number shown counts from 1.
std::vector<std::string> FormulaRow(CListCtrl& list, int row)
{
    return {list.GetItemText(row, 0).GetString(), list.GetItemText(row, 1).GetString(),
            list.GetItemText(row, 2).GetString()};
}

// Gives each test a root folder of its own and a fresh scheme. Members are built before the
// constructor body runs, so the folder already stands when the window layer is installed.
class FormulaDialogs : public ::testing::Test
{
protected:
    FormulaDialogs() { InstallBasaltIntoWindowLayer(); }
    test::ScopedQuarnetRoot root;
    CRefcountPtr<CReportFieldScheme> scheme = new CReportFieldScheme;
    static constexpr int kNoColor = ConditionalFieldStyle::kAutomaticColor;
};
} // namespace

TEST_F(FormulaDialogs, TheListMarksStyledFormulasRenumbersAfterADeleteAndHandsOverItsCopy)
{
    CRefcountPtr<ReportFormulaCollection> formulas = new ReportFormulaCollection;
    // The three differ in what makes a style count: bold with a condition, a condition without
    // bold or colour, and a colour without a condition. The list is expected to mark the first
    // alone.
    formulas->m_formulas = {MakeTestFormula("Delta", "value(\"A\") - value(\"B\")", 1, kNoColor, "true"),
                            MakeTestFormula("Plain", "1", 0, kNoColor, "value(\"A\") > 1"),
                            MakeTestFormula("Third", "3", 0, 0x0080FF, "")};
    bool saved = false;
    {
        // The block ends this script and its dialog before the second script below is made.
        test::ModalScript script;
        script.Dialog(IDOK,
                      [&](CWnd& d)
                      {
                          // The cast to a reference throws if another dialog than the list came
                          // up, so a wrong window can't pass unnoticed.
                          CListCtrl& list = dynamic_cast<FormulasDialog&>(d).GetList();
                          ASSERT_EQ(3, list.GetItemCount());
                          EXPECT_EQ((std::vector<std::string>{"1", "Delta", "value(\"A\") - value(\"B\") (styled)"}),
                                    FormulaRow(list, 0));
                          EXPECT_EQ((std::vector<std::string>{"2", "Plain", "1"}), FormulaRow(list, 1))
                              << "a condition alone styles nothing";
                          EXPECT_EQ((std::vector<std::string>{"3", "Third", "3"}), FormulaRow(list, 2))
                              << "a colour without a condition styles nothing";
                          saved = test::SaveGalleryWindow(d, "skandor_addin_formulas_dialog.png");
                          // Item 1 is the second row, "Plain". Delete works on the selected row,
                          // so the selection has to be set before the button is pressed.
                          list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                          FormulaPress(d, FormulasDialog::IDC_DELETE);
                          ASSERT_EQ(2, list.GetItemCount());
                          // "Third" moves up from number 3 to 2: the number follows the position
                          // and is not stored with the formula.
                          EXPECT_EQ((std::vector<std::string>{"2", "Third", "3"}), FormulaRow(list, 1));
                      });
        FormulasDialog dialog(scheme, formulas);
        ASSERT_EQ(IDOK, dialog.DoModal());
        ASSERT_TRUE(dialog.GetResult());
        ASSERT_EQ(2u, dialog.GetResult()->m_formulas.size());
        EXPECT_EQ(CString("Third"), dialog.GetResult()->m_formulas[1].m_name);
    }
    EXPECT_TRUE(saved);
    EXPECT_EQ(3u, formulas->m_formulas.size()) << "the caller's formulas are only read";

    test::ModalScript script;
    script.Dialog(IDCANCEL);
    FormulasDialog cancelled(scheme, formulas);
    EXPECT_EQ(IDCANCEL, cancelled.DoModal());
    // After a cancel there is no result at all, so callers can tell it from an accepted but empty
    // list.
    EXPECT_FALSE(cancelled.GetResult());
}

TEST_F(FormulaDialogs, TheEditorShowsCrLfStoresLfAndRefusesAMissingNameOrABadExpression)
{
    using D = EditFormulaDialog;
    test::ModalScript script;
    // Notes after each refused OK whether the dialog window still exists. It is checked after
    // DoModal, where two true values mean that both attempts kept the editor open.
    std::vector<bool> open;
    script
        .Dialog(IDOK,
                [&](CWnd& d)
                {
                    // The formula below is stored with bare line feeds. The edit control shows a
                    // line break only for CR LF, so the editor converts when it fills the control.
                    EXPECT_EQ("if true then\r\n  return 1\r\nend", FormulaTextOf(d, D::IDC_EXPRESSION));
                    EXPECT_EQ("3", FormulaTextOf(d, D::IDC_PRECISION));
                    EXPECT_TRUE(FormulaShown(d, D::IDC_FIELD_STYLE));
                    EXPECT_TRUE(::IsWindowEnabled(FormulaControlOf(d, D::IDC_NAME)));
                    // A name of blanks counts as missing. A single message box is scripted and it
                    // goes to the syntax error further down, so this refusal is not answered by
                    // one.
                    d.SetDlgItemText(D::IDC_NAME, "  ");
                    d.SendMessage(WM_COMMAND, IDOK, 0);
                    open.push_back(::IsWindow(d.m_hWnd) != FALSE);
                    d.SetDlgItemText(D::IDC_NAME, " Sum ");
                    // The name is valid from here on, so the expression with its missing operand
                    // is the one reason left to refuse.
                    d.SetDlgItemText(D::IDC_EXPRESSION, "1 +");
                    d.SendMessage(WM_COMMAND, IDOK, 0);
                    open.push_back(::IsWindow(d.m_hWnd) != FALSE);
                    d.SetDlgItemText(D::IDC_EXPRESSION, "if true then\r\n  return 2\r\nend");
                })
        .MessageBox(IDOK);
    D dialog(D::e_Formula, scheme);
    dialog.m_formula = MakeTestFormula("Sum", "if true then\n  return 1\nend", 0, kNoColor, "");
    dialog.m_formula.m_precision = 3;
    ASSERT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ((std::vector<bool>{true, true}), open);
    // The name was typed as " Sum " and comes back without its outer blanks.
    EXPECT_EQ(CString("Sum"), dialog.m_formula.m_name);
    EXPECT_EQ(CString("if true then\n  return 2\nend"), dialog.m_formula.m_script);
    // Request 0 is the editor itself and request 1 the message box it raised.
    const CString told = script.Requests().at(1).text;
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The text after the first line is free to vary.
    EXPECT_EQ(0, std::string(told.GetString()).rfind("Formula expression is incorrect.\n", 0)) << told.GetString();
}

TEST_F(FormulaDialogs, TheFieldStyleTakesAColourOnlyWithItsBoxAndEditsItsConditionInConditionMode)
{
    using F = FieldStyleConditionDialog;
    using E = EditFormulaDialog;
    bool saved = false;
    // One run of the dialog: the colour it starts with, what the user does and the colour expected
    // afterwards.
    struct Case
    {
        int color;
        bool checkBox;         // "Change color to" when it ends
        int choose;            // the entry chosen, -1 none
        int selectedAtStart;   // the entry shown at the start
        int expected;
    };
    // Entry 2 is chosen in the first two runs, but only the ticked box turns it into 0xC04040.
    // 0x123456 is not one of the eight colours, so nothing is selected and even a ticked box gives
    // no colour. 0x808080 is entry 7 and survives untouched.
    for (const Case& c : {Case{kNoColor, false, 2, -1, kNoColor}, Case{kNoColor, true, 2, -1, 0xC04040},
                          Case{0x123456, true, -1, -1, kNoColor}, Case{0x808080, true, -1, 7, 0x808080}})
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [&](CWnd& d)
                      {
                          auto* colors = static_cast<CComboBox*>(CWnd::FromHandle(FormulaControlOf(d, F::IDC_COLOR)));
                          ASSERT_EQ(F::kColorCount, colors->GetCount());
                          EXPECT_EQ(c.selectedAtStart, colors->GetCurSel());
                          // The box starts ticked whenever the style has a colour, even one the
                          // list can't show, as with 0x123456.
                          EXPECT_EQ(c.color != kNoColor, d.IsDlgButtonChecked(F::IDC_CHANGE_COLOR) != 0);
                          EXPECT_EQ(c.color != kNoColor, ::IsWindowEnabled(FormulaControlOf(d, F::IDC_COLOR)) != 0);
                          if (c.choose >= 0)
                              colors->SetCurSel(c.choose);
                          // The state is set before the notification, because the handler reads
                          // the box to enable or disable the colour list.
                          d.CheckDlgButton(F::IDC_CHANGE_COLOR, c.checkBox ? BST_CHECKED : BST_UNCHECKED);
                          FormulaPress(d, F::IDC_CHANGE_COLOR);
                          EXPECT_EQ(c.checkBox, ::IsWindowEnabled(FormulaControlOf(d, F::IDC_COLOR)) != 0);
                          // Only the last case takes the gallery picture, as it shows both a
                          // ticked box and a selected colour.
                          if (c.color == 0x808080)
                              saved = test::SaveGalleryWindow(d, "skandor_addin_field_style_dialog.png");
                      });
        F dialog(scheme);
        dialog.m_style.m_condition = "value(\"A\") > 1";
        dialog.m_style.m_color = c.color;
        ASSERT_EQ(IDOK, dialog.DoModal());
        EXPECT_EQ(c.expected, dialog.m_style.m_color) << c.color;
    }
    EXPECT_TRUE(saved);

    // The condition is edited in condition mode: the name fixed, the formula's own controls hidden.
    test::ModalScript script;
    // The two dialogs nest: pressing Edit in the first opens the second. The script hands out its
    // entries in the order the windows appear, so the field style comes first.
    script
        .Dialog(IDOK,
                [](CWnd& d)
                {
                    d.CheckDlgButton(F::IDC_BOLD, BST_CHECKED);
                    FormulaPress(d, F::IDC_EDIT);
                    // The press returns only when the editor has closed, so the condition entered
                    // in the second step is already shown here.
                    EXPECT_EQ("value(\"B\") < 0", FormulaTextOf(d, F::IDC_CONDITION));
                })
        .Dialog(IDOK,
                [](CWnd& d)
                {
                    // In condition mode the name box holds a fixed title instead of a formula's
                    // name.
                    EXPECT_EQ("Field style condition", FormulaTextOf(d, E::IDC_NAME));
                    EXPECT_FALSE(::IsWindowEnabled(FormulaControlOf(d, E::IDC_NAME)));
                    for (UINT id : {UINT(E::IDC_FIELD_STYLE), UINT(E::IDC_PRECISION), UINT(E::IDC_PRECISION_SPIN),
                                    UINT(E::IDC_PRECISION_LABEL), UINT(E::IDC_KEEP_UNIT)})
                        EXPECT_FALSE(FormulaShown(d, id)) << id;
                    EXPECT_TRUE(FormulaShown(d, E::IDC_REFERENCE));
                    d.SetDlgItemText(E::IDC_EXPRESSION, "value(\"B\") < 0");
                });
    F dialog(scheme);
    ASSERT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(CString("value(\"B\") < 0"), dialog.m_style.m_condition);
    // The bold box was ticked before the editor opened, so this also shows that the nested dialog
    // does not lose the pending choice.
    EXPECT_EQ(1, dialog.m_style.m_makeBold);
}
} // namespace quarnet
