/*
 * Runs the editor of one formula or one condition expression, with a function list and a field
 * picker that insert text into the expression. The caller fills m_formula before DoModal,
 * OnInitDialog shows it in the controls, and OnOK writes it back once the name and the syntax
 * pass. The field style is the exception: it goes into m_formula as soon as its own dialog is
 * accepted, so m_formula is meant to be read only after IDOK. Scripts are kept with LF and shown
 * with CR LF, and are converted each time they pass between the two. Row numbers of the function
 * list are indexes into m_functions.
 */
#include "EditFormulaDialog.h"

#include "AddinResources.h"
#include "DialogReportFields.h"
#include "DialogSizeSetting.h"
#include "FieldStyleConditionDialog.h"

#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "skandor_logic/ReportFieldScheme.h"

#include <algorithm>
#include <mutex>

namespace quarnet
{
namespace
{
// Registered once for the process, whichever mode opens first; both modes share this template and
// OnInitDialog adapts it. The spin button has no automatic buddy style, so its edit is attached by
// hand there.
void RegisterEditFormulaTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = EditFormulaDialog;
            const DWORD tab = WS_TABSTOP;
            afx::RegisterDialog(
                RegisterAddinResources(),
                afx::DialogTemplate{
                    D::IDD,
                    "QV001750_Formula",
                    0,
                    0,
                    320,
                    250,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", UINT(-1), "**(V0005_Name):", 7, 9, 40, 10, 0},
                        {"Edit", D::IDC_NAME, "", 50, 7, 263, 14, tab | WS_BORDER | ES_AUTOHSCROLL},
                        {"Static", UINT(-1), "QV001753_Expression (or lua script):", 7, 26, 200, 10, 0},
                        {"Edit", D::IDC_EXPRESSION, "", 7, 38, 306, 90,
                         tab | WS_BORDER | ES_MULTILINE | WS_VSCROLL},
                        {"Button", D::IDC_REFERENCE, "QV001754_Reference", 7, 132, 70, 14, tab},
                        {"Button", D::IDC_FIELD_STYLE, "QV001758_Field Style", 81, 132, 70, 14, tab},
                        {"Button", D::IDC_KEEP_UNIT, "QV001755_Keep unit", 160, 134, 60, 10,
                         tab | BS_AUTOCHECKBOX},
                        {"Static", D::IDC_PRECISION_LABEL, "**(QV001756_Precision):", 224, 135, 45, 10, 0},
                        {"Edit", D::IDC_PRECISION, "", 271, 132, 30, 14, tab | WS_BORDER | ES_NUMBER},
                        {"msctls_updown32", D::IDC_PRECISION_SPIN, "", 301, 132, 12, 14,
                         UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
                        {"Static", D::IDC_FUNCTIONS_LABEL, "**(QV001757_Functions):", 7, 150, 100, 10, 0},
                        {"SysListView32", D::IDC_FUNCTIONS, "", 7, 162, 306, 42,
                         tab | WS_BORDER | LVS_LIST | LVS_SINGLESEL | LVS_SHOWSELALWAYS},
                        {"Edit", D::IDC_DESCRIPTION, "", 7, 207, 306, 18, ES_READONLY | ES_MULTILINE},
                        {"Button", IDOK, "D0000_OK", 209, 229, 50, 14, tab | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 263, 229, 50, 14, tab},
                    }});
        });
}

// The expression edit's selection as the edit counts it.
void ExpressionSelection(CWnd* edit, int& start, int& end)
{
    // The positions are fetched through pointers because the message's return value packs both
    // into 16 bits each, which is too little for a long script.
    DWORD from = 0, to = 0;
    edit->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    start = static_cast<int>(from);
    end = static_cast<int>(to);
}

// Sent after the selection is set, since EM_SETSEL alone does not scroll the caret into view.
constexpr UINT kScrollCaretMessage = 0x00B7;
} // namespace

BEGIN_MESSAGE_MAP(EditFormulaDialog, CClientResizeDlg)
ON_BN_CLICKED(EditFormulaDialog::IDC_REFERENCE, OnReference)
ON_BN_CLICKED(EditFormulaDialog::IDC_FIELD_STYLE, OnFieldStyle)
ON_NOTIFY(LVN_ITEMCHANGED, EditFormulaDialog::IDC_FUNCTIONS, OnFunctionChanged)
ON_NOTIFY(NM_DBLCLK, EditFormulaDialog::IDC_FUNCTIONS, OnFunctionDoubleClick)
ON_EN_KILLFOCUS(EditFormulaDialog::IDC_NAME, OnNameKillFocus)
ON_EN_SETFOCUS(EditFormulaDialog::IDC_NAME, OnNameSetFocus)
ON_WM_DESTROY()
END_MESSAGE_MAP()

EditFormulaDialog::EditFormulaDialog(int mode, CReportFieldScheme* scheme, CWnd* parent)
    : CClientResizeDlg(IDD, parent), m_mode(mode), m_scheme(scheme)
{
    RegisterEditFormulaTemplate();
    // The mode decides which functions are offered. The list is filled here, so GetFunctions works
    // before the window exists.
    ReportFormulaCalculator::GetFunctionsList(m_mode == e_Condition, m_functions);
}

EditFormulaDialog::~EditFormulaDialog() = default;

// Line ends are first brought down to LF, because replacing LF directly would turn an existing CR
// LF into CR CR LF. Text with mixed ends, such as "a\r\nb\nc", comes out as "a\r\nb\r\nc".
CString EditFormulaDialog::ToEditLineEnds(const CString& script)
{
    CString text = script;
    text.Replace("\r\n", "\n");
    text.Replace("\n", "\r\n");
    return text;
}

CString EditFormulaDialog::ToStoredLineEnds(const CString& text)
{
    CString script = text;
    script.Replace("\r\n", "\n");
    return script;
}

// The mode number is part of the name, so formulas ("EditFormulaDialog0") and conditions
// ("EditFormulaDialog1") each remember their own size.
CString EditFormulaDialog::SettingsSection() const
{
    CString section;
    section.Format("EditFormulaDialog%d", m_mode);
    return section;
}

BOOL EditFormulaDialog::OnInitDialog()
{
    CClientResizeDlg::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // A condition has no unit, precision or style to edit, and its name is shown but locked. OnOK
    // refuses an empty name in this mode too, so the caller must set m_formula.m_name beforehand.
    if (m_mode == e_Condition)
    {
        for (UINT id : {UINT(IDC_FIELD_STYLE), UINT(IDC_PRECISION_SPIN), UINT(IDC_PRECISION),
                        UINT(IDC_PRECISION_LABEL), UINT(IDC_KEEP_UNIT)})
            if (CWnd* control = GetDlgItem(id))
                control->ShowWindow(SW_HIDE);
        if (CWnd* name = GetDlgItem(IDC_NAME))
            name->EnableWindow(FALSE);
    }
    SetDlgItemText(IDC_NAME, m_formula.m_name);
    SetDlgItemText(IDC_EXPRESSION, ToEditLineEnds(m_formula.m_script));
    CheckDlgButton(IDC_KEEP_UNIT, m_formula.m_keepUnit ? BST_CHECKED : BST_UNCHECKED);
    // The buddy and the range come before the position: the spin writes its position into the
    // buddy edit and keeps it within the range. A stored precision of 15 would show as 10.
    m_spin.SubclassDlgItem(IDC_PRECISION_SPIN, this);
    m_spin.SetBuddy(GetDlgItem(IDC_PRECISION));
    m_spin.SetRange32(0, 10);
    m_spin.SetPos32(m_formula.m_precision);
    SetFieldStyleFont();

    m_functionList.SubclassDlgItem(IDC_FUNCTIONS, this);
    // Rows go in by index and the list has no sort style, so row i stays m_functions[i]. The
    // notification handlers rely on this.
    for (size_t i = 0; i < m_functions.size(); ++i)
        m_functionList.InsertItem(static_cast<int>(i), m_functions[i].caption);
    CFont* fixed = CSystemFontManager::Instance().GetFixedPitchFont();
    if (CWnd* expression = GetDlgItem(IDC_EXPRESSION))
        expression->SetFont(fixed);
    m_functionList.SetFont(fixed);

    const UINT corner = CClientResize::moveX | CClientResize::moveY;
    const CClientResize::ResizeData resize[] = {
        {IDC_NAME, CClientResize::stretchX},
        {IDC_EXPRESSION, CClientResize::stretchX | CClientResize::stretchY},
        {IDC_REFERENCE, CClientResize::moveY},
        {IDC_FUNCTIONS_LABEL, CClientResize::moveY},
        {IDC_FIELD_STYLE, CClientResize::moveY},
        {IDC_KEEP_UNIT, corner},
        {IDC_PRECISION_LABEL, corner},
        {IDC_PRECISION, corner},
        {IDC_PRECISION_SPIN, corner},
        {IDOK, corner},
        {IDCANCEL, corner},
        {IDC_FUNCTIONS, CClientResize::moveY | CClientResize::stretchX},
        {IDC_DESCRIPTION, CClientResize::moveY | CClientResize::stretchX},
    };
    SetResizeData(resize);
    // Must follow SetResizeData, so that the controls take their places for the restored size.
    RestoreDialogSize(*this, SettingsSection());

    // A formula that has a name is opened for work on its expression, which is selected as a whole
    // (0 to -1). A new one starts in the name field.
    if (!m_formula.m_name.IsEmpty())
    {
        if (CWnd* expression = GetDlgItem(IDC_EXPRESSION))
        {
            expression->SetFocus();
            expression->SendMessage(EM_SETSEL, 0, -1);
            expression->SendMessage(kScrollCaretMessage);
        }
    }
    else if (CWnd* name = GetDlgItem(IDC_NAME))
        name->SetFocus();
    return FALSE;
}

// The button's font shows whether a field style is set, so this is called at the start and again
// after the style was edited.
void EditFormulaDialog::SetFieldStyleFont()
{
    if (CWnd* button = GetDlgItem(IDC_FIELD_STYLE))
        button->SetFont(CSystemFontManager::Instance().GetGUIFontTT(1.0, m_formula.m_fieldStyle.IsEmpty() ? 0 : 1));
}

// Works on the text around the selection, then sets the caret relative to the end of what was
// inserted. With "1+2", the "2" selected (2 to 3), the text "sin()" and a shift of -1, the result
// is "1+sin()" and the caret goes to 2 + 5 - 1 = 6, between the parentheses.
void EditFormulaDialog::InsertIntoExpression(const CString& text, int shift)
{
    CWnd* edit = GetDlgItem(IDC_EXPRESSION);
    if (!edit)
        return;
    edit->SetFocus();
    int start = 0, end = 0;
    ExpressionSelection(edit, start, end);
    // The edit counts a line end as one position, so the splice is made on LF text.
    CString current;
    edit->GetWindowText(current);
    current = ToStoredLineEnds(current);
    const CString inserted = ToStoredLineEnds(text);
    // Keeps 0 <= start <= end <= length, so that Left and Mid below stay within the text whatever
    // the edit reported.
    start = std::clamp(start, 0, current.GetLength());
    end = std::clamp(end, start, current.GetLength());
    const CString changed = current.Left(start) + inserted + current.Mid(end);
    // Setting the text resets the edit's selection, so the caret can only be placed afterwards.
    edit->SetWindowText(ToEditLineEnds(changed));
    const int caret = std::clamp(start + inserted.GetLength() + shift, 0, changed.GetLength());
    edit->SendMessage(EM_SETSEL, static_cast<WPARAM>(caret), caret);
    edit->SendMessage(kScrollCaretMessage);
}

// The list reports every kind of item change, such as focus, so only a flip of the selected state
// counts. When the selection goes from row 2 to row 5, the notice for row 2 clears the description
// and the one for row 5 fills it. A negative item means that no single row is concerned.
void EditFormulaDialog::OnFunctionChanged(NMHDR* header, LRESULT* result)
{
    if (result)
        *result = 0;
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    if (!change || change->iItem < 0)
        return;
    const bool was = (change->uOldState & LVIS_SELECTED) != 0, now = (change->uNewState & LVIS_SELECTED) != 0;
    if (was && !now)
        SetDlgItemText(IDC_DESCRIPTION, "");
    else if (now && !was && change->iItem < static_cast<int>(m_functions.size()))
        SetDlgItemText(IDC_DESCRIPTION, m_functions[static_cast<size_t>(change->iItem)].description);
}

// Inserts the chosen function's text; its caretShift can put the caret inside the inserted text,
// for instance between parentheses. Without a marked row the index is -1 and nothing is inserted.
void EditFormulaDialog::OnFunctionDoubleClick(NMHDR*, LRESULT* result)
{
    if (result)
        *result = 0;
    const int entry = m_functionList.GetSelectionMark();
    if (entry < 0 || entry >= static_cast<int>(m_functions.size()))
        return;
    const ReportFunctionEntry& function = m_functions[static_cast<size_t>(entry)];
    InsertIntoExpression(function.insertText, function.caretShift);
}

// On OK the insertion gives the focus to the expression; after a cancel it is done here, so the
// user is back in the expression either way.
void EditFormulaDialog::OnReference()
{
    CDialogReportFields fields(m_scheme, this);
    fields.SetReferenceMode(1);
    if (fields.DoModal() == IDOK)
        InsertIntoExpression(fields.GetFieldText(), 0);
    else if (CWnd* edit = GetDlgItem(IDC_EXPRESSION))
        edit->SetFocus();
}

// The style dialog works on its own m_style, so cancelling it leaves the formula's style as it
// was.
void EditFormulaDialog::OnFieldStyle()
{
    FieldStyleConditionDialog style(m_scheme, this);
    style.m_style = m_formula.m_fieldStyle;
    if (style.DoModal() != IDOK)
        return;
    m_formula.m_fieldStyle = style.m_style;
    SetFieldStyleFont();
}

// Keeps the expression's selection as it is when the name field loses the focus, for
// OnNameSetFocus to put back.
void EditFormulaDialog::OnNameKillFocus()
{
    if (CWnd* edit = GetDlgItem(IDC_EXPRESSION))
        ExpressionSelection(edit, m_savedStart, m_savedEnd);
}

// Before the name field has lost the focus for the first time, the saved values are 0 and -1,
// which selects the whole expression.
void EditFormulaDialog::OnNameSetFocus()
{
    if (CWnd* edit = GetDlgItem(IDC_EXPRESSION))
    {
        edit->SendMessage(EM_SETSEL, static_cast<WPARAM>(m_savedStart), m_savedEnd);
        edit->SendMessage(kScrollCaretMessage);
    }
}

// Everything is read and checked before m_formula is touched, so a refused OK leaves its name,
// script, unit flag and precision unchanged and the dialog open.
void EditFormulaDialog::OnOK()
{
    CString name, script;
    GetDlgItemText(IDC_NAME, name);
    GetDlgItemText(IDC_EXPRESSION, script);
    script = ToStoredLineEnds(script);
    // Trimming comes before the test below, so a name of blanks counts as empty. Blank lines
    // around the script are dropped as well.
    name.Trim();
    script.Trim();
    const int keepUnit = IsDlgButtonChecked(IDC_KEEP_UNIT) ? 1 : 0;
    const int precision = m_spin.GetPos32();
    if (name.IsEmpty())
    {
        if (CWnd* edit = GetDlgItem(IDC_NAME))
            edit->SetFocus();
        return;
    }
    CString error;
    // The check runs on the trimmed LF text, exactly what is stored below; its error text is added
    // to the message.
    if (!ReportFormulaCalculator::CheckSyntax(script, error))
    {
        AfxMessageBox(TranslateText("QV001742", "Formula expression is incorrect.") + "\n" + error, MB_OK);
        return;
    }
    m_formula.m_name = name;
    m_formula.m_script = script;
    m_formula.m_keepUnit = keepUnit;
    m_formula.m_precision = precision;
    EndDialog(IDOK);
}

// Stored under the same section that OnInitDialog restores from, while the window still has its
// size.
void EditFormulaDialog::OnDestroy()
{
    StoreDialogSize(*this, SettingsSection());
    CClientResizeDlg::OnDestroy();
}
} // namespace quarnet
