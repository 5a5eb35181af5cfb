/*
 * Runs the modal dialog that edits one conditional field style held in m_style. The constructor
 * registers a dialog template built in code, so that it exists before DoModal needs it.
 * OnInitDialog copies the style into the controls and OnOK copies bold and colour back, but
 * OnEditCondition changes the condition in m_style as soon as the nested formula dialog is
 * accepted. A caller must therefore ignore m_style unless DoModal returned IDOK.
 */
#include "FieldStyleConditionDialog.h"

#include "AddinResources.h"
#include "EditFormulaDialog.h"

#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "skandor_logic/ReportFieldScheme.h"

#include <mutex>

namespace quarnet
{
namespace
{
void RegisterFieldStyleConditionTemplate()
{
    // The flag is shared by every instance, so the template is registered once per process; a
    // second thread waits here until the first registration is complete.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = FieldStyleConditionDialog;
            const DWORD tab = WS_TABSTOP;
            afx::RegisterDialog(
                RegisterAddinResources(),
                afx::DialogTemplate{
                    D::IDD,
                    "QV001758_Field Style",
                    0,
                    0,
                    240,
                    118,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", UINT(-1), "QV001759_If condition is met:", 7, 7, 226, 10, 0},
                        {"Edit", D::IDC_CONDITION, "", 7, 19, 172, 14, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL},
                        {"Button", D::IDC_EDIT, "D0007_Edit", 183, 19, 50, 14, tab},
                        {"Static", UINT(-1), "QV001760_Then do the following:", 7, 42, 226, 10, 0},
                        {"Button", D::IDC_BOLD, "QV001761_Make bold", 14, 56, 120, 10, tab | BS_AUTOCHECKBOX},
                        {"Button", D::IDC_CHANGE_COLOR, "QV001762_Change color to:", 14, 72, 100, 10,
                         tab | BS_AUTOCHECKBOX},
                        {"ComboBox", D::IDC_COLOR, "", 118, 70, 115, 90, tab | WS_VSCROLL | CBS_DROPDOWNLIST},
                        {"Button", IDOK, "D0000_OK", 129, 97, 50, 14, tab | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 183, 97, 50, 14, tab},
                    }});
        });
}

// The automatic colour: the style changes no colour.
constexpr int kFieldStyleNoColor = static_cast<int>(0xFF000000u);
} // namespace

// COLORREF keeps red in the lowest byte: 0x0080FF is red 0xFF, green 0x80 and blue 0, which gives
// orange. The initialisers must match kColorCount, since missing ones would leave entries with
// null strings.
const FieldStyleConditionDialog::ColorEntry FieldStyleConditionDialog::kColors[kColorCount] = {
    {"D0241", "Red", 0x4040C1},      {"QV001743", "Green", 0x38A038}, {"QV001744", "Blue", 0xC04040},
    {"QV001745", "Orange", 0x0080FF}, {"QV001746", "Violet", 0x4F2F4F}, {"D0239", "Black", 0x000000},
    {"D0240", "White", 0xFFFFFF},    {"QV001747", "Gray", 0x808080},
};

BEGIN_MESSAGE_MAP(FieldStyleConditionDialog, CDialog)
ON_BN_CLICKED(FieldStyleConditionDialog::IDC_CHANGE_COLOR, OnChangeColor)
ON_BN_CLICKED(FieldStyleConditionDialog::IDC_EDIT, OnEditCondition)
END_MESSAGE_MAP()

FieldStyleConditionDialog::FieldStyleConditionDialog(CReportFieldScheme* scheme, CWnd* parent)
    : CDialog(IDD, parent), m_scheme(scheme)
{
    RegisterFieldStyleConditionTemplate();
}

FieldStyleConditionDialog::~FieldStyleConditionDialog() = default;

BOOL FieldStyleConditionDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Translation runs while the condition box is still empty, so it does not see the user's
    // formula text.
    CTranslatorCSV::Instance().TranslateWindow(this);
    SetDlgItemText(IDC_CONDITION, m_style.m_condition);
    CheckDlgButton(IDC_BOLD, m_style.m_makeBold ? BST_CHECKED : BST_UNCHECKED);
    // The top byte of 0xFF000000 is set, which is true of none of the table's colours, so black
    // (0) still counts as a real colour.
    const bool colored = m_style.m_color != kFieldStyleNoColor;
    CheckDlgButton(IDC_CHANGE_COLOR, colored ? BST_CHECKED : BST_UNCHECKED);
    m_colors.SubclassDlgItem(IDC_COLOR, this);
    for (const ColorEntry& entry : kColors)
    {
        const int item = m_colors.AddString(TranslateText(entry.key, entry.text));
        // The colour travels with the item, so OnOK can read it back without mapping the list
        // index to kColors.
        m_colors.SetItemData(item, entry.color);
        if (colored && static_cast<int>(entry.color) == m_style.m_color)
            m_colors.SetCurSel(item);
    }
    m_colors.EnableWindow(colored ? TRUE : FALSE);
    CenterWindow(m_pParentWnd);
    return TRUE;
}

void FieldStyleConditionDialog::OnChangeColor()
{
    // Disabling the list leaves its selection alone, so checking the box again brings back the
    // colour picked before.
    m_colors.EnableWindow(IsDlgButtonChecked(IDC_CHANGE_COLOR) ? TRUE : FALSE);
}

void FieldStyleConditionDialog::OnEditCondition()
{
    EditFormulaDialog edit(EditFormulaDialog::e_Condition, m_scheme, this);
    edit.m_formula.m_name = TranslateText("QV001748", "Field style condition");
    // The nested dialog works on its own formula; after Cancel there, m_style still has the old
    // condition.
    edit.m_formula.m_script = m_style.m_condition;
    if (edit.DoModal() != IDOK)
        return;
    m_style.m_condition = edit.m_formula.m_script;
    SetDlgItemText(IDC_CONDITION, m_style.m_condition);
}

void FieldStyleConditionDialog::OnOK()
{
    m_style.m_makeBold = IsDlgButtonChecked(IDC_BOLD) ? 1 : 0;
    m_style.m_color = kFieldStyleNoColor;
    const int selected = m_colors.GetCurSel();
    // Both tests matter: a checked box with nothing picked gives -1 from GetCurSel, and the
    // automatic colour set above then stays.
    if (IsDlgButtonChecked(IDC_CHANGE_COLOR) && selected >= 0)
        m_style.m_color = static_cast<int>(m_colors.GetItemData(selected));
    EndDialog(IDOK);
}
} // namespace quarnet
