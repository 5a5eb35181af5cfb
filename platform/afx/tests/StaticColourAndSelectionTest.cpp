// A static control takes its text colour from its parent's WM_CTLCOLORSTATIC answer at every
// paint; an edit's EM_SETSEL with -1 selects to the end of the text (and a start of -1 clears it).
#include "afx/Controls.h"
#include "afx/CtlColor.h"
#include "afx/Dialog.h"
#include "afx/Resource.h"
#include "afx/SysParams.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"

#include "testsupport/ModalScript.h"

#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace
{
// Opens one small dialog modally and checks its controls through the Qt widgets behind them.
// ColourDialog registers its own template and answers the colour question, with a switch that a
// test can flip between paints. Both tests work inside the script's callback, because the controls
// exist only while DoModal runs.
constexpr UINT IDD_COLOURS = 318;
enum : UINT
{
    IDC_PLAIN = 1101,
    IDC_WARNING,
    IDC_TEXT,
};

class ColourDialog : public CDialog
{
public:
    // The base class gets just the ID; the template has to be registered by the time DoModal runs.
    // The two statics carry the same text, so the ID alone tells them apart in OnCtlColor.
    ColourDialog() : CDialog(IDD_COLOURS)
    {
        quarnet::afx::RegisterDialog(
            nullptr, quarnet::afx::DialogTemplate{IDD_COLOURS,
                                                  "Colours",
                                                  0,
                                                  0,
                                                  160,
                                                  80,
                                                  WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                                  "MS Shell Dlg",
                                                  8,
                                                  {
                                                      {"Static", IDC_PLAIN, "MMMMMMMM", 10, 10, 100, 10, 0},
                                                      {"Static", IDC_WARNING, "MMMMMMMM", 10, 25, 100, 10, 0},
                                                      {"Edit", IDC_TEXT, "", 10, 40, 100, 14, WS_TABSTOP},
                                                      {"Button", IDOK, "OK", 100, 60, 50, 14, WS_TABSTOP},
                                                  }});
    }
    // Read at each colour question, so flipping it while the dialog is open affects the next
    // paint.
    bool warn = true;
    int asked = 0;
    // The answer is the text colour set on dc; when it is left alone, the default colour stands.
    // The null result supplies no background brush. A question of any other kind, such as for the
    // edit or the button, fails the test.
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind)
    {
        ++asked;
        EXPECT_EQ(static_cast<UINT>(CTLCOLOR_STATIC), kind);
        if (warn && control && control->GetDlgCtrlID() == static_cast<int>(IDC_WARNING))
            dc->SetTextColor(RGB(128, 0, 0));
        return nullptr;
    }
    DECLARE_MESSAGE_MAP()
};
// This map routes the colour message to OnCtlColor; without the entry, asked would stay 0 and the
// warning would keep the normal colour.
BEGIN_MESSAGE_MAP(ColourDialog, CDialog)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

QColor TextColourOf(CWnd& dialog, UINT id)
{
    auto* label =
        qobject_cast<QLabel*>(quarnet::afx::detail::WidgetOf(dialog.GetDlgItem(static_cast<int>(id))->m_hWnd));
    EXPECT_NE(label, nullptr);
    // A function that returns a value cannot use ASSERT_NE, so the failure is recorded above and
    // an invalid colour is returned instead of using a null label.
    if (!label)
        return {};
    label->grab(); // paints, asking the parent first
    // Read after the grab, because the paint is what brings the parent's answer into the palette.
    return label->palette().color(QPalette::WindowText);
}
} // namespace

TEST(StaticColour, TheParentsAnswerColoursTheTextAtEveryPaint)
{
    CWinApp app("StaticColour");
    ColourDialog dialog;
    quarnet::test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd&)
                  {
                      const COLORREF normal = GetSysColor(COLOR_BTNTEXT);
                      // Converted channel by channel, since COLORREF keeps red in its low byte
                      // while Qt's packed colour keeps blue there.
                      EXPECT_EQ(QColor(GetRValue(normal), GetGValue(normal), GetBValue(normal)),
                                TextColourOf(dialog, IDC_PLAIN));
                      EXPECT_EQ(QColor(128, 0, 0), TextColourOf(dialog, IDC_WARNING));
                      EXPECT_GT(dialog.asked, 0);
                      // The answer changes: the next paint follows it.
                      dialog.warn = false;
                      // The same label was dark red a moment ago, so this also shows that the
                      // earlier colour does not stick.
                      EXPECT_EQ(QColor(GetRValue(normal), GetGValue(normal), GetBValue(normal)),
                                TextColourOf(dialog, IDC_WARNING));
                  });
    EXPECT_EQ(IDOK, dialog.DoModal());
}

TEST(EditSelection, MinusOneSelectsToTheEndAndAMinusOneStartClears)
{
    CWinApp app("EditSelection");
    ColourDialog dialog;
    quarnet::test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& d)
                  {
                      d.SetDlgItemText(IDC_TEXT, "36.6");
                      auto* edit =
                          qobject_cast<QLineEdit*>(quarnet::afx::detail::WidgetOf(d.GetDlgItem(IDC_TEXT)->m_hWnd));
                      ASSERT_NE(edit, nullptr);
                      struct Case
                      {
                          int start;
                          int end;
                          const char* selected;
                      };
                      // Positions lie between characters and the end is exclusive: in "36.6", 1 to
                      // 3 gives "6." and 2 to the end gives ".6". An end of 99 is cut to the
                      // length, 4. The clearing case comes last, when the whole text is selected,
                      // so an empty result proves that the selection was removed.
                      for (const Case& c : {Case{0, -1, "36.6"}, Case{1, 3, "6."}, Case{2, -1, ".6"},
                                            Case{0, 99, "36.6"}, Case{-1, 0, ""}})
                      {
                          // The cast turns a start of -1 into a WPARAM with all bits set, which
                          // the edit has to recognise as -1.
                          d.GetDlgItem(IDC_TEXT)->SendMessage(EM_SETSEL, static_cast<WPARAM>(c.start), c.end);
                          EXPECT_EQ(QString(c.selected), edit->selectedText()) << c.start << " " << c.end;
                      }
                  });
    EXPECT_EQ(IDOK, dialog.DoModal());
}
