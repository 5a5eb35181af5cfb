/*
 * Shows a structuring element as a grid of check boxes with two radio buttons for its size, and
 * writes the boxes back on OK. The constructor copies the element and registers the template,
 * OnInitDialog fills the controls from the copy, and OnOK reads them again. Until then the edits
 * live in the controls alone, so leaving by Cancel keeps the copy as it was passed in. Box
 * identifiers follow one formula, row by row from kFirstCell, which the template and the code
 * reading the boxes must share.
 */
#include "korvalis/filters/DialogStructItem.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"

#include <mutex>

namespace quarnet
{
namespace
{
constexpr int kGrid = StructuringElement::kGrid;

void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = CDialogStructItem;
            afx::DialogTemplate t{D::IDD,
                                  "D0216_Structure Item",
                                  0,
                                  0,
                                  156,
                                  90,
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                  "MS Shell Dlg",
                                  8,
                                  {}};
            t.items.push_back({"Button", 0xFFFF, "", 7, 3, 82, 80, BS_GROUPBOX});
            for (int r = 0; r < kGrid; ++r)
                for (int c = 0; c < kGrid; ++c)
                {
                    const DWORD style = BS_AUTOCHECKBOX | WS_TABSTOP | (r == 0 && c == 0 ? WS_GROUP : 0);
                    // Cell (2, 3) gets identifier 262 + 13 = 275 and sits at x = 16 + 42 = 58, y =
                    // 14 + 26 = 40 in dialog units.
                    t.items.push_back({"Button", static_cast<UINT>(D::kFirstCell + kGrid * r + c), "",
                                       static_cast<short>(16 + 14 * c), static_cast<short>(14 + 13 * r), 10, 10,
                                       style});
                }
            // WS_GROUP here and on the OK button bounds the radio group, so that the two sizes
            // exclude each other and nothing else.
            t.items.push_back({"Button", D::kSize3, "3x3", 98, 50, 50, 10, WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON});
            t.items.push_back({"Button", D::kSize5, "5x5", 98, 63, 50, 10, BS_AUTORADIOBUTTON});
            t.items.push_back({"Button", IDOK, "D0000_OK", 98, 7, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON});
            t.items.push_back({"Button", IDCANCEL, "D0001_Cancel", 98, 25, 50, 14, WS_TABSTOP});
            afx::RegisterDialog(nullptr, std::move(t));
        });
}
} // namespace

BEGIN_MESSAGE_MAP(CDialogStructItem, CDialog)
ON_BN_CLICKED(CDialogStructItem::kSize3, OnSize3)
ON_BN_CLICKED(CDialogStructItem::kSize5, OnSize5)
END_MESSAGE_MAP()

CDialogStructItem::CDialogStructItem(const StructuringElement& element, CWnd* parent)
    : CDialog(IDD, parent), m_element(element)
{
    RegisterTemplate();
}

BOOL CDialogStructItem::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    for (int r = 0; r < kGrid; ++r)
        for (int c = 0; c < kGrid; ++c)
            CheckDlgButton(static_cast<int>(kFirstCell) + kGrid * r + c,
                           m_element.IsSet(r, c) ? BST_CHECKED : BST_UNCHECKED);
    // Any size other than 3 is shown as 5 x 5.
    const bool small = m_element.size == 3;
    CheckRadioButton(kSize3, kSize5, small ? kSize3 : kSize5);
    EnableOuterCells(!small);
    return TRUE;
}

// The 3 x 3 part is the top left corner of the grid, not its centre: cell (1, 3), box 270, is an
// outer one, while cell (2, 2) stays enabled.
void CDialogStructItem::EnableOuterCells(bool enable)
{
    for (int r = 0; r < kGrid; ++r)
        for (int c = 0; c < kGrid; ++c)
            if (r >= 3 || c >= 3)
                if (CWnd* box = GetDlgItem(static_cast<int>(kFirstCell) + kGrid * r + c))
                    box->EnableWindow(enable ? TRUE : FALSE);
}

// Disabling a box keeps its check mark, so going back to 5 x 5 brings the earlier outer cells
// back.
void CDialogStructItem::OnSize3()
{
    EnableOuterCells(false);
}

void CDialogStructItem::OnSize5()
{
    EnableOuterCells(true);
}

void CDialogStructItem::OnOK()
{
    // The controls are read before the base class ends the dialog.
    m_element.size = IsDlgButtonChecked(kSize3) == BST_CHECKED ? 3 : 5;
    for (int r = 0; r < kGrid; ++r)
        for (int c = 0; c < kGrid; ++c)
            m_element.cells[static_cast<size_t>(kGrid * r + c)] =
                IsDlgButtonChecked(static_cast<int>(kFirstCell) + kGrid * r + c) == BST_CHECKED ? 1 : 0;
    CDialog::OnOK();
}
} // namespace quarnet
