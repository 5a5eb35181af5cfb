// A dialog from a template with an edit, a combo box, a check box, a radio group and an up-down control with its
// buddy, exchanging data both ways, refusing an out-of-range value and answering Cancel, all through the script.
#include "afx/Dialog.h"
#include "afx/CommonControls.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"

#include "testsupport/EnvironmentScope.h"
#include "testsupport/ModalScript.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
constexpr UINT IDD_SETTINGS = 310;
enum : UINT
{
    // The numbers run on from 1001, so the radio buttons are 1006, 1007 and 1008. They must stay
    // consecutive and in this order, because the first test walks from IDC_RADIO_A to IDC_RADIO_C
    // and takes the difference as the index.
    IDC_NAME = 1001,
    IDC_COUNT,
    IDC_SPIN,
    IDC_MODE,
    IDC_ENABLED,
    IDC_RADIO_A,
    IDC_RADIO_B,
    IDC_RADIO_C,
    IDC_POINTS,
};

void RegisterSettingsTemplate()
{
    using quarnet::afx::DialogTemplate;
    // The order of the items carries meaning. UDS_AUTOBUDDY takes the control just before the
    // up-down, so IDC_SPIN has to follow IDC_COUNT directly. WS_GROUP on radio A opens the radio
    // group and WS_GROUP on OK closes it; without the second one the group would run on past C.
    quarnet::afx::RegisterDialog(
        nullptr,
        DialogTemplate{
            IDD_SETTINGS,
            "Settings",
            0,
            0,
            220,
            140,
            WS_POPUP | WS_CAPTION | WS_SYSMENU,
            "MS Shell Dlg",
            8,
            {
                {"Edit", IDC_NAME, "", 10, 10, 100, 14, WS_TABSTOP | ES_AUTOHSCROLL},
                {"Edit", IDC_COUNT, "", 10, 30, 40, 14, WS_TABSTOP | ES_NUMBER},
                {"msctls_updown32", IDC_SPIN, "", 0, 0, 10, 14,
                 UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
                {"ComboBox", IDC_MODE, "", 10, 50, 80, 60, WS_TABSTOP | CBS_DROPDOWNLIST},
                {"Button", IDC_ENABLED, "Enabled", 10, 70, 80, 10, WS_TABSTOP | BS_AUTOCHECKBOX},
                {"Button", IDC_RADIO_A, "A", 10, 85, 30, 10, WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
                {"Button", IDC_RADIO_B, "B", 45, 85, 30, 10, BS_AUTORADIOBUTTON},
                {"Button", IDC_RADIO_C, "C", 80, 85, 30, 10, BS_AUTORADIOBUTTON},
                {"SysListView32", IDC_POINTS, "", 120, 10, 95, 90, WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL},
                {"Button", IDOK, "OK", 110, 120, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                {"Button", IDCANCEL, "Cancel", 165, 120, 50, 14, WS_TABSTOP},
            }});
}

class SettingsDialog : public CDialog
{
public:
    SettingsDialog() : CDialog(IDD_SETTINGS) {}
    // From here to m_radio are the exchanged values: the first exchange shows them and a
    // successful OK overwrites them. Indexes count from zero, so m_mode 1 is "Auto" and m_radio 2
    // is button C.
    CString m_name = "camera";
    int m_count = 5;
    int m_mode = 1;
    int m_enabled = 1;
    int m_radio = 2;
    // These three objects wrap windows that the template creates. They have no window until
    // DDX_Control attaches them, so nothing may be called on them before the first exchange.
    CSpinButtonCtrl m_spin;
    CComboBox m_modeBox;
    CListCtrl m_points;
    // The selected row at the time of the last saving exchange, or -1 when no row was selected. It
    // goes one way only: setting it does not select anything in the list.
    int m_point = -1;
    int spinNotes = 0;
    int pointNotes = 0;
    BOOL OnInitDialog() override
    {
        // Controls are attached by the first exchange; the combo needs its items before its index is set.
        CComboBox* box = static_cast<CComboBox*>(GetDlgItem(IDC_MODE));
        // The list has no CBS_SORT, so insertion order is index order: Off 0, Auto 1, Manual 2.
        // The tests rely on these positions.
        box->AddString("Off");
        box->AddString("Auto");
        box->AddString("Manual");
        CDialog::OnInitDialog();
        // The same limits as the DDV_MinMaxInt check below; keep the two in step, or the arrows
        // could reach a value that OK then refuses.
        m_spin.SetRange32(0, 10);
        // With UDS_SETBUDDYINT the position is also written into the buddy edit. The control needs
        // its own position because the arrows count on from there.
        m_spin.SetPos32(m_count);
        m_points.InsertColumn(0, "Point", LVCFMT_LEFT, 60);
        m_points.InsertColumn(1, "°C", LVCFMT_RIGHT, 50);
        for (int i = 0; i < 3; ++i)
        {
            CString name;
            name.Format("P%d", i + 1);
            m_points.InsertItem(i, name);
            m_points.SetItemText(i, 1, i == 0 ? "21.5" : i == 1 ? "36.6" : "-4.0");
        }
        // Filling the list can itself raise LVN_ITEMCHANGED. Starting again from zero here leaves
        // only the changes made after the start, which is what the test counts.
        pointNotes = 0;
        return TRUE;
    }
    // One routine serves both directions: m_bSaveAndValidate is false when members go to the
    // controls and true when they come back. While saving, a failed conversion or check leaves the
    // routine by an exception, so the lines above it have already stored their values and the
    // lines below have not run.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_SPIN, m_spin);
        DDX_Control(pDX, IDC_MODE, m_modeBox);
        DDX_Control(pDX, IDC_POINTS, m_points);
        if (pDX->m_bSaveAndValidate)
            m_point = m_points.GetNextItem(-1, LVNI_SELECTED);
        DDX_Text(pDX, IDC_NAME, m_name);
        DDX_Text(pDX, IDC_COUNT, m_count);
        // The check belongs directly after the exchange of its own field, since it reports on the
        // control exchanged last. m_count already holds the new number at this point, so a refused
        // 42 stays in the member.
        DDV_MinMaxInt(pDX, m_count, 0, 10);
        DDX_CBIndex(pDX, IDC_MODE, m_mode);
        DDX_Check(pDX, IDC_ENABLED, m_enabled);
        // Only the first button of the group is named; the value is the position within the group,
        // so A gives 0 and C gives 2.
        DDX_Radio(pDX, IDC_RADIO_A, m_radio);
    }
    void OnDeltaPos(NMHDR*, LRESULT* result)
    {
        // The notification comes before the position moves. A result of 0 lets the move happen;
        // any other value would veto it and the count would stay at 5.
        ++spinNotes;
        *result = 0;
    }
    void OnPointChanged(NMHDR*, LRESULT* result)
    {
        ++pointNotes;
        *result = 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(SettingsDialog, CDialog)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN, OnDeltaPos)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_POINTS, OnPointChanged)
END_MESSAGE_MAP()

TEST(Dialog, ExchangesDataBothWaysValidatesAndCancels)
{
    CWinApp app("afxdialog");
    RegisterSettingsTemplate();
    quarnet::test::ModalScript script;
    CString shownName, shownCount, shownMode;
    int shownRadio = -1;
    HWND buddyOfSpin = nullptr, countEdit = nullptr;
    // The answers are queued before DoModal, which does not return until the dialog has ended. The
    // callback works on the live dialog, after its start, and IDOK is the answer given afterwards.
    // What the controls show is copied to locals, because their windows no longer exist when the
    // checks below run.
    script.Dialog(IDOK,
                  [&](CWnd& dlg)
                  {
                      // What OnInitDialog put into the controls.
                      dlg.GetDlgItemText(IDC_NAME, shownName);
                      dlg.GetDlgItemText(IDC_COUNT, shownCount);
                      dlg.GetDlgItem(IDC_MODE)->GetWindowText(shownMode);
                      // If button 1008 is the checked one the result is 1008 - 1006 = 2; if none
                      // is checked shownRadio stays at -1 and the check fails.
                      for (int id = static_cast<int>(IDC_RADIO_A); id <= static_cast<int>(IDC_RADIO_C); ++id)
                          if (dlg.IsDlgButtonChecked(id))
                              shownRadio = id - static_cast<int>(IDC_RADIO_A);
                      auto& d = static_cast<SettingsDialog&>(dlg);
                      buddyOfSpin = d.m_spin.GetBuddy()->GetSafeHwnd();
                      countEdit = dlg.GetDlgItem(IDC_COUNT)->GetSafeHwnd();
                      // The user: a new name, the spin pressed up twice, a mode, the check box off, radio A.
                      dlg.SetDlgItemText(IDC_NAME, "lens");
                      // Each press sends UDN_DELTAPOS to OnDeltaPos and then changes the buddy's
                      // text, so 5 becomes 6 and then 7. The exchange on OK reads that text, which
                      // is how m_count ends at 7 with two notes.
                      quarnet::afx::PressUpDown(d.m_spin.m_hWnd, +1);
                      quarnet::afx::PressUpDown(d.m_spin.m_hWnd, +1);
                      d.m_modeBox.SetCurSel(2);
                      dlg.CheckDlgButton(IDC_ENABLED, BST_UNCHECKED);
                      // A real click is sent because the automatic radio button then clears C as
                      // well. CheckDlgButton would set A alone and leave two buttons checked in
                      // the group.
                      static_cast<CButton*>(dlg.GetDlgItem(IDC_RADIO_A))->SendMessage(BM_CLICK);
                      // The list control attached by DDX_Control is the dialog's own control.
                      EXPECT_EQ(d.m_points.m_hWnd, dlg.GetDlgItem(IDC_POINTS)->GetSafeHwnd());
                      EXPECT_EQ(d.m_points.GetItemCount(), 3);
                      // Nothing was selected before, so this changes one row and gives one
                      // notification. The saving exchange then finds row 1 for m_point.
                      d.m_points.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
                  });
    SettingsDialog dlg;
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_STREQ(shownName.GetString(), "camera");
    EXPECT_STREQ(shownCount.GetString(), "5");
    EXPECT_STREQ(shownMode.GetString(), "Auto");
    EXPECT_EQ(shownRadio, 2);
    EXPECT_EQ(buddyOfSpin, countEdit) << "the up-down took the control before it as its buddy";
    EXPECT_EQ(dlg.spinNotes, 2);
    EXPECT_STREQ(dlg.m_name.GetString(), "lens");
    EXPECT_EQ(dlg.m_count, 7);
    EXPECT_EQ(dlg.m_mode, 2);
    EXPECT_EQ(dlg.m_enabled, 0);
    EXPECT_EQ(dlg.m_radio, 0);
    EXPECT_EQ(dlg.m_point, 1);
    EXPECT_EQ(dlg.pointNotes, 1) << "LVN_ITEMCHANGED reached the dialog";
    EXPECT_EQ(dlg.m_hWnd, nullptr) << "the modal dialog is gone after DoModal";
}

TEST(Dialog, OutOfRangeValueIsRefusedAndCancelKeepsTheData)
{
    CWinApp app("afxdialog");
    RegisterSettingsTemplate();
    quarnet::test::ModalScript script;
    // All five answers belong to one DoModal call. A refused OK shows its message box and leaves
    // the dialog open, so the script is asked about the same dialog again. The requests therefore
    // alternate: dialog, box, dialog, box, dialog.
    script.Dialog(IDOK, [](CWnd& dlg) { dlg.SetDlgItemText(IDC_COUNT, "42"); })
        .MessageBox(IDOK) // "Please enter an integer between 0 and 10."
        .Dialog(IDOK, [](CWnd& dlg) { dlg.SetDlgItemText(IDC_COUNT, "4x"); })
        .MessageBox(IDOK) // "Please enter an integer."
        .Dialog(IDCANCEL);
    SettingsDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // This has to stop the test on failure, because the next lines index requests 1 and 3.
    ASSERT_EQ(script.Requests().size(), 5u);
    EXPECT_STREQ(script.Requests()[1].text.GetString(), "Please enter an integer between 0 and 10.");
    EXPECT_STREQ(script.Requests()[3].text.GetString(), "Please enter an integer.");
    // The 42 comes from the first attempt: it was stored before the range check refused it. "4x"
    // could not be converted and left the member alone, and Cancel does not put the old 5 back.
    EXPECT_EQ(dlg.m_count, 42) << "values before the failing check were taken, as the framework does";
}

TEST(Dialog, EnterPressesTheFocusedOrTheDefaultButtonAndEscapeCancels)
{
    CWinApp app("afxdialog");
    RegisterSettingsTemplate();
    struct Case
    {
        const char* what;
        UINT focus;       // the control the user is in
        Qt::Key key;      // the key the user presses there
        bool okDisabled;  // the default button greyed out
        INT_PTR scripted; // what the script answers when the key did nothing
        INT_PTR expected;
    };
    // Where the key should act, scripted is the opposite of expected, so the script's own answer
    // can never make such a row pass. In the row with the disabled button both are IDCANCEL: there
    // the scripted answer has to be the one that ends the dialog, and a key that pressed OK anyway
    // would show up as IDOK.
    const Case cases[] = {
        {"Enter in an edit: the default button", IDC_NAME, Qt::Key_Return, false, IDCANCEL, IDOK},
        {"Enter on the keypad in a check box", IDC_ENABLED, Qt::Key_Enter, false, IDCANCEL, IDOK},
        {"Enter on a focused push button: that button", IDCANCEL, Qt::Key_Return, false, IDOK, IDCANCEL},
        {"Enter while the default button is disabled: nothing", IDC_NAME, Qt::Key_Return, true, IDCANCEL, IDCANCEL},
        {"Escape: Cancel", IDC_NAME, Qt::Key_Escape, false, IDOK, IDCANCEL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        quarnet::test::ModalScript script;
        script.Dialog(c.scripted,
                      [&c](CWnd& dlg)
                      {
                          dlg.SetDlgItemText(IDC_NAME, "lens");
                          if (c.okDisabled)
                              dlg.GetDlgItem(IDOK)->EnableWindow(FALSE);
                          // The key is sent through Qt, which needs the widget behind the window
                          // handle.
                          QWidget* widget =
                              quarnet::afx::detail::WidgetOf(dlg.GetDlgItem(static_cast<int>(c.focus))->m_hWnd);
                          // A failed ASSERT returns from this callback only, not from the test.
                          ASSERT_NE(widget, nullptr);
                          // Focus is set on the Qt widget and through the CWnd as well, because
                          // the Enter key's meaning depends on which control the dialog takes as
                          // focused.
                          widget->setFocus();
                          dlg.GetDlgItem(static_cast<int>(c.focus))->SetFocus();
                          QTest::keyClick(widget, c.key);
                      });
        SettingsDialog dlg;
        EXPECT_EQ(dlg.DoModal(), c.expected);
        // OK exchanged the data; Cancel left it.
        EXPECT_STREQ(dlg.m_name.GetString(), c.expected == IDOK ? "lens" : "camera");
    }
}

// Runs a dialog in the loop a person meets (no script: the loop waits for input) and, once it waits, clicks
// a button with a press and a release of the mouse. A loop that misses the click would wait for the next
// input; a watchdog gives that input (Escape's cancel) after five seconds, so the test fails instead of hanging.
namespace
{
// The start value -1 is neither IDOK nor IDCANCEL, so a run that never got a result cannot pass
// for an answer.
struct PersonRun
{
    INT_PTR result = -1;
    bool clicked = false;
    bool watchdogFired = false;
};

// DoModal blocks until the dialog ends, so both timers are armed first and do their work from
// inside the dialog's own loop. The references captured here are valid for that whole time.
PersonRun ClickInTheWaitingLoop(CDialog& dlg, UINT button)
{
    PersonRun run;
    quarnet::test::EnvironmentScope person("QT_QPA_PLATFORM", "xcb"); // a person answers: the waiting loop runs
    // Both timer callbacks are tied to this object. When the function returns after a quick click,
    // its destruction cancels the five-second shot still pending, which would otherwise run with
    // references to locals that are gone. It is declared after run, so it is destroyed first.
    QObject context;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &context,
                     [&]
                     {
                         // The polling starts before the window exists, so the early ticks find no
                         // handle or an invisible dialog and simply wait for the next one, 10 ms
                         // later.
                         if (run.clicked || !dlg.m_hWnd || !dlg.IsWindowVisible())
                             return;
                         CWnd* item = dlg.GetDlgItem(static_cast<int>(button));
                         QWidget* widget = item ? quarnet::afx::detail::WidgetOf(item->m_hWnd) : nullptr;
                         if (!widget)
                             return;
                         // Set before the mouse events, because the release may end the dialog or
                         // run further events, and a later tick must not click a second time.
                         run.clicked = true;
                         QTest::mousePress(widget, Qt::LeftButton);
                         QTest::mouseRelease(widget, Qt::LeftButton);
                     });
    poll.start();
    QTimer::singleShot(5000, &context,
                       [&]
                       {
                           run.watchdogFired = true;
                           if (dlg.m_hWnd)
                               dlg.PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                       });
    run.result = dlg.DoModal();
    return run;
}
} // namespace

TEST(Dialog, OneClickOnOkOrCancelEndsTheDialogInTheLoopThatWaitsForInput)
{
    CWinApp app("afxdialog");
    RegisterSettingsTemplate();
    for (const UINT button : {IDOK, IDCANCEL})
    {
        SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
        SettingsDialog dlg;
        dlg.m_name = "lens";
        const PersonRun run = ClickInTheWaitingLoop(dlg, button);
        EXPECT_TRUE(run.clicked);
        // The result alone would not show a missed click on Cancel, since the watchdog also ends
        // the dialog with IDCANCEL. Only this flag tells the two apart.
        EXPECT_FALSE(run.watchdogFired) << "the dialog stayed after the click, until the next input";
        EXPECT_EQ(run.result, static_cast<INT_PTR>(button));
        EXPECT_EQ(dlg.m_hWnd, nullptr);
    }
}

TEST(Dialog, AModalDialogOverAnotherStaysUsableWhileItsOwnerIsDisabled)
{
    CWinApp app("afxdialog");
    RegisterSettingsTemplate();
    quarnet::test::ModalScript script;
    SettingsDialog outer;
    SettingsDialog inner;
    // Both flags start at the value that fails, so the test cannot pass if the inner callback
    // never runs.
    bool innerEnabled = false;
    bool outerEnabled = true;
    // The first entry answers the outer dialog and the second the inner one. The inner DoModal
    // runs inside the first callback, so the second entry is used up before the first has
    // finished.
    script
        .Dialog(IDCANCEL,
                [&](CWnd& dlg)
                {
                    // This makes the outer dialog the owner, which is what gets disabled while the
                    // inner one runs and enabled again when it ends.
                    inner.m_pParentWnd = &dlg;
                    inner.DoModal();
                    EXPECT_TRUE(dlg.IsWindowEnabled()) << "the owner is enabled again";
                    EXPECT_TRUE(quarnet::afx::detail::WidgetOf(dlg.m_hWnd)->isEnabled());
                })
        .Dialog(IDCANCEL,
                [&](CWnd& dlg)
                {
                    outerEnabled = outer.IsWindowEnabled();
                    QWidget* list = quarnet::afx::detail::WidgetOf(dlg.GetDlgItem(IDC_POINTS)->m_hWnd);
                    // A control inside the inner dialog is examined, not just its frame: disabling
                    // a Qt widget also disables its children, and the owner's disabled state must
                    // not reach this far down.
                    innerEnabled = list && list->isEnabled();
                });
    EXPECT_EQ(outer.DoModal(), IDCANCEL);
    EXPECT_FALSE(outerEnabled) << "the owner is disabled while the dialog over it runs";
    EXPECT_TRUE(innerEnabled) << "the dialog over it takes input";
}

// A template at 0,0 would put the dialog in the screen's corner: it comes up centred over its owner,
// kept on the screen, and a dialog that places itself in its start keeps that place.
class PlacedDialog : public SettingsDialog
{
public:
    bool placeItself = false;
    BOOL OnInitDialog() override
    {
        // The base start runs first, so the dialog is complete before it moves. The position set
        // here has to survive the centring.
        SettingsDialog::OnInitDialog();
        if (placeItself)
            SetWindowPos(nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    }
};

TEST(Dialog, AModalDialogComesUpCentredOverItsOwnerUnlessItPlacedItself)
{
    CWinApp app("afxdialog");
    RegisterSettingsTemplate();
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_POPUP | WS_CAPTION, CRect(200, 100, 1000, 700), nullptr, 0));
    owner.ShowWindow(SW_SHOW);
    struct Case
    {
        CRect ownerRect;
        bool placeItself;
    };
    // The first owner has its centre at (600, 400), and the dialog's centre must match. The second
    // lies wholly at negative coordinates with its centre at (-500, -400), so the dialog is held
    // at the corner 0,0. The third repeats the first owner, but the dialog's own 30,40 must win.
    for (const Case& c : {Case{CRect(200, 100, 1000, 700), false}, Case{CRect(-900, -700, -100, -100), false},
                          Case{CRect(200, 100, 1000, 700), true}})
    {
        owner.MoveWindow(c.ownerRect);
        PlacedDialog dlg;
        dlg.m_pParentWnd = &owner;
        dlg.placeItself = c.placeItself;
        CRect shown;
        quarnet::test::ModalScript script;
        // The rectangle is read while the dialog is up, in screen coordinates, as the owner's
        // rectangle is.
        script.Dialog(IDCANCEL, [&](CWnd& window) { window.GetWindowRect(&shown); });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        if (c.placeItself)
            EXPECT_EQ(CPoint(30, 40), shown.TopLeft());
        else if (c.ownerRect.left >= 0)
        {
            // One pixel of tolerance, because halving an odd width or height rounds.
            EXPECT_NEAR(shown.CenterPoint().x, c.ownerRect.CenterPoint().x, 1);
            EXPECT_NEAR(shown.CenterPoint().y, c.ownerRect.CenterPoint().y, 1);
        }
        else
            EXPECT_EQ(CPoint(0, 0), shown.TopLeft()) << "an owner off the screen leaves the dialog on it";
    }
    owner.DestroyWindow();
}

TEST(Dialog, MissingTemplateFailsWithoutAWindow)
{
    CWinApp app("afxdialog");
    // No template is registered under 9999, so DoModal has nothing to build from and reports -1,
    // which no button returns.
    CDialog dlg(9999);
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}
// For people to look at: the dialog with its controls, rendered offscreen to a PNG under the build folder.
TEST(Gallery, RendersTheSettingsDialog)
{
    CWinApp app("afxgallery");
    RegisterSettingsTemplate();
    quarnet::test::ModalScript script;
    bool saved = false;
    // The folder must exist before the picture is saved, since QPixmap::save does not create
    // folders.
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    const std::string file = std::string(QUARNET_GALLERY_DIR) + "/settings-dialog.png";
    script.Dialog(IDCANCEL,
                  [&](CWnd& dlg)
                  {
                      static_cast<SettingsDialog&>(dlg).m_points.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
                      QWidget* w = quarnet::afx::detail::WidgetOf(dlg.m_hWnd);
                      ASSERT_NE(w, nullptr);
                      // The picture has to be taken inside the callback, while the widget still
                      // exists. save reports failure through its result, which is checked after
                      // the dialog has closed.
                      saved = w->grab().save(QString::fromStdString(file), "PNG");
                  });
    SettingsDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(saved);
    EXPECT_GT(std::filesystem::file_size(file), 0u);
}
} // namespace
