// For people to look at, not compared: a dialog with every control and a child window painted through its
// device context, rendered offscreen to PNG files under the build folder.
#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "afx/Dialog.h"
#include "afx/PaintDC.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"

#include "testsupport/ModalScript.h"

#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// Fills a dialog with sample data and saves two pictures of it while it is open. The test
// registers the template and queues a script callback before it calls DoModal, because that call
// does not return until the dialog closes. OnInitDialog fills the controls and puts the painted
// child where a static control held room for it. The callback then saves both windows and hands
// its results out through locals captured by reference, which are checked after the dialog has
// ended.
constexpr UINT IDD_GALLERY = 510;
enum : UINT
{
    // The IDs count up from 1201 without gaps, which makes IDC_G_PICTURE 1217. The two radio
    // buttons must stay next to each other, because they are checked as an ID range.
    IDC_G_EDIT = 1201,
    IDC_G_SPIN,
    IDC_G_COMBO,
    IDC_G_CHECK,
    IDC_G_RADIO1,
    IDC_G_RADIO2,
    IDC_G_GROUP,
    IDC_G_STATIC,
    IDC_G_LISTBOX,
    IDC_G_LIST,
    IDC_G_TREE,
    IDC_G_SLIDER,
    IDC_G_PROGRESS,
    IDC_G_TAB,
    IDC_G_RICH,
    IDC_G_DATE,
    IDC_G_PICTURE,
};

// A child window that draws a temperature scale and a measuring spot with GDI.
class PaintedPicture : public CWnd
{
public:
    // Counts the runs of OnPaint, so the test can tell that the picture was drawn by this handler.
    int paints = 0;
    void OnPaint()
    {
        ++paints;
        CPaintDC dc(this);
        RECT r;
        GetClientRect(&r);
        for (int x = 0; x < r.right; ++x)
        {
            // Red rises and blue falls from left to right: with a width of 201, x = 100 gives 255
            // * 100 / 200 = 127. A width of 1 takes the zero branch, which avoids dividing by
            // zero.
            const int t = r.right > 1 ? 255 * x / (r.right - 1) : 0;
            CPen pen(PS_SOLID, 1, RGB(t, 64, 255 - t));
            CPen* old = dc.SelectObject(&pen);
            dc.MoveTo(x, 0);
            // LineTo leaves out its end point, so drawing to r.bottom colours the rows 0 to
            // r.bottom - 1.
            dc.LineTo(x, r.bottom);
            // The pen is destroyed at the end of each pass, so the device context must be given
            // its old pen back first.
            dc.SelectObject(old);
        }
        CBrush spot(RGB(255, 255, 255));
        CBrush* oldBrush = dc.SelectObject(&spot);
        // The box reaches 12 to each side of the middle, which gives a spot 24 across at any
        // window size.
        dc.Ellipse(r.right / 2 - 12, r.bottom / 2 - 12, r.right / 2 + 12, r.bottom / 2 + 12);
        dc.SelectObject(oldBrush);
        // Without this the text would be drawn on a filled background box that hides the gradient.
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(255, 255, 255));
        dc.TextOut(4, 4, CString("36.6 °C"));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(PaintedPicture, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

void RegisterGallery()
{
    using quarnet::afx::DialogTemplate;
    // The order of the entries matters: UDS_AUTOBUDDY pairs the spin control with the control
    // before it, here the edit. WS_GROUP on the first radio button starts the group that the
    // second one belongs to. The picture entry is an empty static that only marks a rectangle.
    quarnet::afx::RegisterDialog(
        nullptr, DialogTemplate{IDD_GALLERY,
                                "Every control",
                                0,
                                0,
                                330,
                                230,
                                WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                "MS Shell Dlg",
                                8,
                                {
                                    {"Static", IDC_G_STATIC, "Name:", 7, 9, 30, 8, 0},
                                    {"Edit", IDC_G_EDIT, "camera 1", 40, 7, 60, 14, WS_TABSTOP | WS_BORDER},
                                    {"msctls_updown32", IDC_G_SPIN, "", 0, 0, 10, 14, UDS_AUTOBUDDY | UDS_ALIGNRIGHT},
                                    {"ComboBox", IDC_G_COMBO, "", 7, 26, 93, 60, WS_TABSTOP | CBS_DROPDOWNLIST},
                                    {"Button", IDC_G_GROUP, "Mode", 7, 44, 93, 42, BS_GROUPBOX},
                                    {"Button", IDC_G_CHECK, "Enabled", 13, 55, 80, 10, WS_TABSTOP | BS_AUTOCHECKBOX},
                                    {"Button", IDC_G_RADIO1, "Auto", 13, 70, 40, 10, WS_GROUP | BS_AUTORADIOBUTTON},
                                    {"Button", IDC_G_RADIO2, "Manual", 55, 70, 40, 10, BS_AUTORADIOBUTTON},
                                    {WC_LISTBOX, IDC_G_LISTBOX, "", 7, 90, 93, 40, WS_BORDER | LBS_NOTIFY},
                                    {WC_LISTVIEW, IDC_G_LIST, "", 107, 7, 110, 60, WS_BORDER | LVS_REPORT},
                                    {WC_TREEVIEW, IDC_G_TREE, "", 222, 7, 100, 60,
                                     WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT},
                                    {TRACKBAR_CLASS, IDC_G_SLIDER, "", 107, 72, 110, 16, TBS_AUTOTICKS},
                                    {PROGRESS_CLASS, IDC_G_PROGRESS, "", 222, 74, 100, 10, 0},
                                    {WC_TABCONTROL, IDC_G_TAB, "", 107, 92, 110, 40, 0},
                                    {RICHEDIT_CLASS, IDC_G_RICH, "Notes on the inspection", 222, 92, 100, 40,
                                     WS_BORDER | ES_MULTILINE},
                                    {DATETIMEPICK_CLASS, IDC_G_DATE, "", 7, 136, 93, 14, DTS_SHORTDATEFORMAT},
                                    {"Static", IDC_G_PICTURE, "", 107, 136, 215, 66, 0},
                                    {"Button", IDOK, "OK", 218, 208, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
                                    {"Button", IDCANCEL, "Cancel", 272, 208, 50, 14, WS_TABSTOP},
                                }});
}

class GalleryDialog : public CDialog
{
public:
    GalleryDialog() : CDialog(IDD_GALLERY) {}
    PaintedPicture picture;
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // static_cast checks nothing at run time, so here and below the ID must belong to a
        // control of the class it is cast to.
        auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_G_COMBO));
        combo->AddString("Iron");
        combo->AddString("Rainbow");
        combo->SetCurSel(0);
        CheckDlgButton(IDC_G_CHECK, BST_CHECKED);
        // Checks the first button and clears the others whose IDs lie in the range.
        CheckRadioButton(IDC_G_RADIO1, IDC_G_RADIO2, IDC_G_RADIO1);
        auto* box = static_cast<CListBox*>(GetDlgItem(IDC_G_LISTBOX));
        box->AddString("Spot 1");
        box->AddString("Area 1");
        box->SetCurSel(1);
        auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_G_LIST));
        list->InsertColumn(0, "Point", LVCFMT_LEFT, 50);
        list->InsertColumn(1, "°C", LVCFMT_RIGHT, 50);
        list->InsertItem(0, "P1");
        // InsertItem fills column 0 only; the value in column 1 needs its own call.
        list->SetItemText(0, 1, "21.5");
        list->InsertItem(1, "P2");
        list->SetItemText(1, 1, "36.6");
        auto* tree = static_cast<CTreeCtrl*>(GetDlgItem(IDC_G_TREE));
        HTREEITEM root = tree->InsertItem("Inspection");
        tree->InsertItem("Image 1", root);
        tree->InsertItem("Image 2", root);
        // The children are inserted first, since an item without children has nothing to expand.
        tree->Expand(root, TVE_EXPAND);
        auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_G_SLIDER));
        slider->SetRange(0, 10);
        slider->SetPos(7);
        static_cast<CProgressCtrl*>(GetDlgItem(IDC_G_PROGRESS))->SetPos(60);
        auto* tab = static_cast<CTabCtrl*>(GetDlgItem(IDC_G_TAB));
        tab->InsertItem(0, "Image");
        tab->InsertItem(1, "Report");
        // The painted window takes the place the template keeps for it.
        CWnd* place = GetDlgItem(IDC_G_PICTURE);
        RECT r;
        // GetWindowRect answers in screen coordinates, while a child window is created in its
        // parent's client coordinates, hence the conversion before Create.
        place->GetWindowRect(&r);
        ScreenToClient(&r);
        place->ShowWindow(SW_HIDE);
        // The hidden static still exists with ID 1217, so the painted window gets 1317 and
        // GetDlgItem can tell them apart.
        picture.Create("AfxWnd", "picture", WS_CHILD | WS_VISIBLE | WS_BORDER, r, this, IDC_G_PICTURE + 100);
        // TRUE leaves the choice of the first focused control to the dialog.
        return TRUE;
    }
};

bool SaveWindow(HWND h, const std::string& name)
{
    QWidget* w = quarnet::afx::detail::WidgetOf(h);
    if (!w)
        return false;
    // Missing parent directories are made too, and a directory that already exists is no error.
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    const std::string file = std::string(QUARNET_GALLERY_DIR) + "/" + name;
    // The order of the two tests matters: file_size throws for a file that does not exist, so it
    // is asked only after the save succeeded.
    return w->grab().save(QString::fromStdString(file), "PNG") && std::filesystem::file_size(file) > 0;
}

TEST(Gallery, RendersEveryControlAndAPaintedWindow)
{
    CWinApp app("afxgallery");
    RegisterGallery();
    quarnet::test::ModalScript script;
    bool savedDialog = false, savedPicture = false;
    int paints = 0;
    script.Dialog(IDCANCEL,
                  [&](CWnd& dlg)
                  {
                      // The cast holds because GalleryDialog is the only dialog this test runs.
                      auto& g = static_cast<GalleryDialog&>(dlg);
                      savedDialog = SaveWindow(g.m_hWnd, "every-control.png");
                      savedPicture = SaveWindow(g.picture.m_hWnd, "painted-window.png");
                      paints = g.picture.paints;
                  });
    GalleryDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(savedDialog);
    EXPECT_TRUE(savedPicture);
    // A lower bound, because the window may be painted more than once before the count is read.
    EXPECT_GE(paints, 1) << "the picture came from WM_PAINT";
}
} // namespace
