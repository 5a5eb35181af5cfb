// A property sheet of two template pages, modal through the script: page changes with validation, Apply
// following the pages' changes, OK applying every page made, Cancel resetting them.
#include "afx/PropertySheet.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"

#include "testsupport/ModalScript.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Runs CPropertySheet modally and checks what its pages see and keep. Two registered templates
// back RangePage and ViewPage, which write their notifications into one shared Log, so a test can
// compare the order across pages. A test registers the templates, builds pages and sheet, queues
// answers in a ModalScript and then calls DoModal. The script's callbacks act on the sheet while
// its windows exist; page members and the log are checked after DoModal returns.
constexpr UINT IDD_PAGE_RANGE = 410;
constexpr UINT IDD_PAGE_VIEW = 411;
constexpr UINT IDC_LIMIT = 1101;
constexpr UINT IDC_GRID = 1102;

// Must run before DoModal, since a page knows its template by ID alone. The template's caption
// becomes the tab's text, which is how a test finds "Range" on tab 0. The two sizes differ in both
// directions: one template is wider, the other taller.
void RegisterPages()
{
    using quarnet::afx::DialogTemplate;
    quarnet::afx::RegisterDialog(nullptr, DialogTemplate{IDD_PAGE_RANGE,
                                                         "Range",
                                                         0,
                                                         0,
                                                         160,
                                                         80,
                                                         WS_CHILD | WS_CAPTION,
                                                         "MS Shell Dlg",
                                                         8,
                                                         {{"Edit", IDC_LIMIT, "", 10, 10, 60, 14, WS_TABSTOP}}});
    quarnet::afx::RegisterDialog(
        nullptr, DialogTemplate{IDD_PAGE_VIEW,
                                "View",
                                0,
                                0,
                                120,
                                100,
                                WS_CHILD | WS_CAPTION,
                                "MS Shell Dlg",
                                8,
                                {{"Button", IDC_GRID, "Grid", 10, 10, 60, 10, WS_TABSTOP | BS_AUTOCHECKBOX}}});
}

// Pages hold this by reference, so a test declares it before them and it outlives them.
struct Log
{
    std::vector<std::string> lines;
};

// Records activation, apply and reset, but not deactivation: leaving this page adds no line to the
// log.
class RangePage : public CPropertyPage
{
public:
    explicit RangePage(Log& log) : CPropertyPage(IDD_PAGE_RANGE), m_log(log) {}
    int m_limit = 40;
    void DoDataExchange(CDataExchange* pDX) override
    {
        // The transfer comes before the check, because the check tests the value just read from
        // the edit. With 500 in the field the limit of 100 refuses it; with 60 both steps pass and
        // m_limit becomes 60.
        DDX_Text(pDX, IDC_LIMIT, m_limit);
        DDV_MinMaxInt(pDX, m_limit, 0, 100);
    }
    BOOL OnSetActive() override
    {
        // Logged before the base class is called, so the line records the notification itself,
        // whatever the base answers.
        m_log.lines.push_back("range on");
        return CPropertyPage::OnSetActive();
    }
    BOOL OnApply() override
    {
        m_log.lines.push_back("range apply");
        return CPropertyPage::OnApply();
    }
    void OnReset() override { m_log.lines.push_back("range reset"); }
    Log& m_log;
};

class ViewPage : public CPropertyPage
{
public:
    explicit ViewPage(Log& log) : CPropertyPage(IDD_PAGE_VIEW), m_log(log) {}
    int m_grid = 0;
    void DoDataExchange(CDataExchange* pDX) override { DDX_Check(pDX, IDC_GRID, m_grid); }
    BOOL OnSetActive() override
    {
        m_log.lines.push_back("view on");
        return CPropertyPage::OnSetActive();
    }
    // The base call takes the page's data through DoDataExchange, so m_grid follows the check box
    // when the page is left. Returning its result lets a failed exchange hold the page.
    BOOL OnKillActive() override
    {
        m_log.lines.push_back("view off");
        return CPropertyPage::OnKillActive();
    }
    BOOL OnApply() override
    {
        m_log.lines.push_back("view apply");
        return CPropertyPage::OnApply();
    }
    void OnReset() override { m_log.lines.push_back("view reset"); }
    Log& m_log;
};

// The expected log follows the steps: the sheet opens on the view page ("view on"), switching to
// tab 0 gives "view off" and "range on", and the final OK applies in page order, range before
// view, although view was shown first. The refused OK and the refused page change add no apply and
// no second "view on".
TEST(PropertySheet, PagesValidateOnLeavingAndOkAppliesEveryPage)
{
    CWinApp app("afxsheet");
    RegisterPages();
    Log log;
    RangePage range(log);
    ViewPage view(log);
    // The last argument is the start page's index, so the sheet opens on the page added second.
    CPropertySheet sheet("Options", nullptr, 1);
    sheet.AddPage(&range);
    sheet.AddPage(&view);
    sheet.AddPage(&view); // a page is in a sheet once
    EXPECT_EQ(sheet.GetPageCount(), 2);

    quarnet::test::ModalScript script;
    script
        .Dialog(IDOK,
                [&](CWnd& w)
                {
                    // The script passes the window being run as a plain CWnd; here that is the
                    // sheet, which makes the cast valid.
                    auto& s = static_cast<CPropertySheet&>(w);
                    EXPECT_EQ(s.GetActiveIndex(), 1) << "the start page";
                    EXPECT_STREQ(s.GetTabControl()->GetItemText(0).GetString(), "Range");
                    CWnd* apply = s.GetDlgItem(ID_APPLY_NOW);
                    ASSERT_NE(apply, nullptr);
                    EXPECT_FALSE(apply->IsWindowEnabled()) << "nothing changed yet";
                    s.GetActivePage()->CheckDlgButton(IDC_GRID, BST_CHECKED);
                    // The page has no handler that marks it as changed when the box is checked, so
                    // the test does it, and that enables Apply.
                    s.GetActivePage()->SetModified();
                    EXPECT_TRUE(apply->IsWindowEnabled());
                    EXPECT_TRUE(s.SetActivePage(0));
                    EXPECT_TRUE(view.m_grid) << "leaving a page takes its data";
                    // The bad value just sits in the edit for now. It is checked when the callback
                    // has returned and the scripted IDOK reaches the sheet.
                    range.SetDlgItemText(IDC_LIMIT, "500");
                })
        .MessageBox(IDOK) // the range check refuses 500: the sheet stays on the page
        .Dialog(IDOK,
                [&](CWnd& w)
                {
                    // This is the same sheet, still open after the refused OK, and 500 is still in
                    // the edit. The message box from the page change below comes up inside this
                    // callback, so its answer is queued after this entry.
                    auto& s = static_cast<CPropertySheet&>(w);
                    EXPECT_EQ(s.GetActiveIndex(), 0);
                    EXPECT_FALSE(s.SetActivePage(1)) << "an invalid page cannot be left";
                    range.SetDlgItemText(IDC_LIMIT, "60");
                })
        .MessageBox(IDOK); // the refusal of the page change above
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(range.m_limit, 60);
    EXPECT_EQ(view.m_grid, 1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"view on", "view off", "range on", "range apply", "view apply"}));
    EXPECT_EQ(range.m_hWnd, nullptr) << "pages end with their sheet";
    EXPECT_EQ(sheet.m_hWnd, nullptr);
}

TEST(PropertySheet, EnterInAPageIsOkAndEscapeIsCancel)
{
    CWinApp app("afxsheet");
    RegisterPages();
    // Both passes build new pages, since OK changes m_limit. The lambda below takes key = key
    // because C++17 does not let a lambda capture a structured binding by its plain name.
    for (const auto& [key, expected] : {std::pair{Qt::Key_Return, IDOK}, std::pair{Qt::Key_Escape, IDCANCEL}})
    {
        Log log;
        RangePage range(log);
        CPropertySheet sheet("Options");
        sheet.AddPage(&range);
        quarnet::test::ModalScript script;
        // The script's answer is the other one: what happens is the key's doing.
        script.Dialog(expected == IDOK ? IDCANCEL : IDOK,
                      [&range, key = key](CWnd&)
                      {
                          // Differs from the initial 40, so the final m_limit tells whether the
                          // data was taken: 60 after Enter, 40 after Escape.
                          range.SetDlgItemText(IDC_LIMIT, "60");
                          QWidget* edit = quarnet::afx::detail::WidgetOf(range.GetDlgItem(IDC_LIMIT)->m_hWnd);
                          ASSERT_NE(edit, nullptr);
                          edit->setFocus();
                          range.GetDlgItem(IDC_LIMIT)->SetFocus();
                          // The key goes to an edit on the page, not to a button of the sheet, so
                          // the sheet has to act on keys typed in a page's control.
                          QTest::keyClick(edit, key);
                      });
        EXPECT_EQ(sheet.DoModal(), expected);
        EXPECT_EQ(range.m_limit, expected == IDOK ? 60 : 40);
    }
}

// Settings and every other sheet come up centred over the window that opens them, not in the screen's corner
// where the sheet is made.
TEST(PropertySheet, ASheetComesUpCentredOverItsOwner)
{
    CWinApp app("afxsheet");
    RegisterPages();
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_POPUP | WS_CAPTION, CRect(300, 120, 1100, 720), nullptr, 0));
    owner.ShowWindow(SW_SHOW);
    Log log;
    RangePage range(log);
    ViewPage view(log);
    CPropertySheet sheet("Settings", &owner);
    sheet.AddPage(&range);
    sheet.AddPage(&view);
    CRect shown;
    quarnet::test::ModalScript script;
    // The rectangle is read in the callback because the sheet has a window only while DoModal
    // runs.
    script.Dialog(IDCANCEL, [&](CWnd& w) { w.GetWindowRect(&shown); });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_GT(shown.Width(), 200) << "sized to its pages";
    // The owner spans 300 to 1100 and 120 to 720, so its centre is (700, 420). The tolerance of 1
    // allows for rounding when a size is odd.
    EXPECT_NEAR(shown.CenterPoint().x, CRect(300, 120, 1100, 720).CenterPoint().x, 1);
    EXPECT_NEAR(shown.CenterPoint().y, CRect(300, 120, 1100, 720).CenterPoint().y, 1);
    owner.DestroyWindow();
}

// The view page is never shown, so there is no "view on", yet it is reset too. The 70 typed into
// the edit is dropped because Cancel transfers no data, and m_limit stays 40.
TEST(PropertySheet, CancelResetsThePagesAndKeepsTheirData)
{
    CWinApp app("afxsheet");
    RegisterPages();
    Log log;
    RangePage range(log);
    ViewPage view(log);
    CPropertySheet sheet("Options");
    sheet.AddPage(&range);
    sheet.AddPage(&view);
    quarnet::test::ModalScript script;
    script.Dialog(IDCANCEL, [&](CWnd&) { range.SetDlgItemText(IDC_LIMIT, "70"); });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(range.m_limit, 40);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"range on", "range reset", "view reset"}));

    CPropertySheet empty("Nothing");
    EXPECT_EQ(empty.DoModal(), -1) << "a sheet without pages does not open";
    CPropertySheet missing("Missing");
    // RegisterPages registers no template with this ID, so the failure shows when the sheet opens,
    // not when the page is added.
    CPropertyPage ghost(9998);
    missing.AddPage(&ghost);
    EXPECT_EQ(missing.DoModal(), -1) << "a page without a template fails the sheet";
    EXPECT_EQ(missing.m_hWnd, nullptr);
}
} // namespace
