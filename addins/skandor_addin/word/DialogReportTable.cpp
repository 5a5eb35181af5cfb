/*
 * Edits an ordered list of table rows, with a field tree on one side and the chosen rows on the
 * other. Tree selections arrive through the sink interface and are kept in m_group and m_field,
 * from which OnAdd takes the fields to append. Each edit changes m_structure and the list box
 * together, so that list position i shows m_rows[i]; the handlers rely on this pairing.
 * UpdateButtons follows each such edit and allows what the selection permits. The image number is
 * read from its spin when OK is pressed.
 */
#include "DialogReportTable.h"

#include "AddinResources.h"
#include "IrImageNumber.h"

#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "skandor_logic/ReportFieldScheme.h"

#include <mutex>

namespace quarnet
{
namespace
{
// Called from the constructor, so the template exists before DoModal needs it; std::call_once
// keeps later dialogs from registering it again. The row list has no LBS_SORT style, since sorting
// would break the match between list positions and structure rows.
void RegisterReportTableTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = CDialogReportTable;
            const DWORD tab = WS_TABSTOP;
            afx::RegisterDialog(
                RegisterAddinResources(),
                afx::DialogTemplate{
                    D::IDD,
                    "QV001226_Report Table Editor",
                    0,
                    0,
                    340,
                    230,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Button", D::IDC_GROUP, "", 7, 3, 326, 26, BS_GROUPBOX},
                        {"Static", UINT(-1), "QV001532_Source IR image:", 14, 14, 90, 10, 0},
                        {"Edit", D::IDC_IR_IMAGE, "", 108, 11, 36, 14, tab | WS_BORDER | ES_NUMBER},
                        {"msctls_updown32", D::IDC_IR_SPIN, "", 144, 11, 10, 14,
                         UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
                        {"Static", D::IDC_AVAILABLE_LABEL, "QV001227_Available rows:", 7, 34, 138, 10, 0},
                        {"SysTreeView32", D::IDC_TREE, "", 7, 46, 138, 120,
                         tab | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS},
                        {"Edit", D::IDC_DESCRIPTION, "", 7, 170, 326, 32,
                         WS_BORDER | ES_READONLY | ES_MULTILINE | WS_VSCROLL},
                        {"Static", D::IDC_SELECTED_LABEL, "QV001228_Selected rows:", 183, 34, 150, 10, 0},
                        {"ListBox", D::IDC_ROWS, "", 183, 46, 150, 104, tab | WS_BORDER | WS_VSCROLL | LBS_NOTIFY},
                        {"Button", D::IDC_ADD, "D0018_Add", 149, 60, 32, 14, tab},
                        {"Button", D::IDC_REMOVE, "D0019_Remove", 149, 78, 32, 14, tab},
                        {"Button", D::IDC_UP, "\xE2\x96\xB2", 183, 152, 18, 14, tab},
                        {"Button", D::IDC_DOWN, "\xE2\x96\xBC", 205, 152, 18, 14, tab},
                        {"Button", IDOK, "D0000_OK", 229, 209, 50, 14, tab | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 283, 209, 50, 14, tab},
                    }});
        });
}
} // namespace

BEGIN_MESSAGE_MAP(CDialogReportTable, CClientResizeDlg)
ON_BN_CLICKED(CDialogReportTable::IDC_ADD, OnAdd)
ON_BN_CLICKED(CDialogReportTable::IDC_REMOVE, OnRemove)
ON_BN_CLICKED(CDialogReportTable::IDC_UP, OnUp)
ON_BN_CLICKED(CDialogReportTable::IDC_DOWN, OnDown)
ON_LBN_DBLCLK(CDialogReportTable::IDC_ROWS, OnRemove)
ON_LBN_SELCHANGE(CDialogReportTable::IDC_ROWS, OnRowSelectionChange)
END_MESSAGE_MAP()

CDialogReportTable::CDialogReportTable(CReportFieldScheme* scheme, const CReportTableStructure& structure, CWnd* parent)
    : CClientResizeDlg(IDD, parent), m_scheme(scheme), m_structure(structure)
{
    RegisterReportTableTemplate();
}

CDialogReportTable::~CDialogReportTable() = default;

// Attaches the controls, selects a start field, then drops unknown rows and fills the list. The
// dropping loop runs from the last row to the first, so that removing a row does not shift those
// still to be tested. With a null scheme no field can be found and all rows go.
BOOL CDialogReportTable::OnInitDialog()
{
    CClientResizeDlg::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);

    const UINT corner = CClientResize::moveX | CClientResize::moveY;
    static const CClientResize::ResizeData resize[] = {
        {IDC_GROUP, CClientResize::stretchX},
        {IDC_AVAILABLE_LABEL, CClientResize::stretchX},
        {IDC_TREE, CClientResize::stretchX | CClientResize::stretchY},
        {IDC_DESCRIPTION, CClientResize::moveY | CClientResize::stretchX},
        {IDC_SELECTED_LABEL, CClientResize::moveX},
        {IDC_ROWS, CClientResize::moveX | CClientResize::stretchY},
        {IDC_ADD, corner},
        {IDC_REMOVE, corner},
        {IDC_UP, corner},
        {IDC_DOWN, corner},
        {IDOK, corner},
        {IDCANCEL, corner},
    };
    SetResizeData(resize);

    SetUpIrImageNumber(*this, m_spin, IDC_IR_IMAGE, IDC_IR_SPIN);
    m_spin.SetRange32(1, 100);
    // The structure counts images from 0 and the spin from 1, so index 0 is shown as 1.
    m_spin.SetPos32(m_structure.m_irIndex + 1);

    m_list.SubclassDlgItem(IDC_ROWS, this);
    m_tree.SubclassDlgItem(IDC_TREE, this);
    // Set before the selection below, so that the start field's description and the Add button are
    // brought up to date by the normal callback.
    m_tree.SetChangeSink(this);
    m_tree.LoadReportFieldScheme(m_scheme);
    CReportFieldTraits* start = nullptr;
    if (m_scheme && !m_structure.m_rows.empty())
        start = m_scheme->FindField(m_structure.m_rows.front().m_fieldId);
    // Used when the table has no rows yet or its first row names a field the scheme does not have.
    if (!start && m_scheme)
        start = m_scheme->GetFirstField();
    // If the tree could select nothing, the callback is run by hand with nulls, which disables Add
    // and empties the description.
    if (!m_tree.SelectFieldTraits(start))
        OnFieldTreeSelectionChanged(nullptr, nullptr);

    // Rows whose field the provider no longer offers leave the copy.
    for (size_t i = m_structure.m_rows.size(); i > 0; --i)
        if (!m_scheme || !m_scheme->FindField(m_structure.m_rows[i - 1].m_fieldId))
            m_structure.RemoveRow(i - 1);
    // Filled after the unknown rows are gone, so that list positions and structure indexes agree
    // from the start.
    for (const CReportTableRow& row : m_structure.m_rows)
        m_list.AddString(row.m_caption);
    m_list.SetCurSel(0);
    // A list box sends no LBN_SELCHANGE for a selection made by code, so the buttons have to be
    // updated explicitly here and after each edit.
    UpdateButtons();
    CenterWindow(m_pParentWnd);
    return TRUE;
}

void CDialogReportTable::Enable(UINT id, bool enable)
{
    if (CWnd* control = GetDlgItem(id))
        control->EnableWindow(enable ? TRUE : FALSE);
}

void CDialogReportTable::OnFieldTreeSelectionChanged(CReportFieldGroup* group, CReportFieldTraits* field)
{
    m_group = group;
    m_field = field;
    // A group can be added too; OnAdd then appends all the fields it holds.
    Enable(IDC_ADD, group || field);
    CString description;
    if (group)
        description = group->GetText();
    else if (field)
        description = field->GetDescription();
    SetDlgItemText(IDC_DESCRIPTION, description);
}

void CDialogReportTable::OnFieldTreeActivated()
{
    // Activation adds a single field. For a selected group m_field is null, so nothing is added; a
    // whole group needs the Add button.
    if (m_field)
        AddFields({static_cast<CReportFieldTraits*>(m_field)});
}

void CDialogReportTable::OnAdd()
{
    if (m_group)
    {
        std::vector<CReportFieldTraits*> fields;
        // The fields are gathered as plain pointers; the group, held by m_group, stays referenced
        // while AddFields runs.
        for (const auto& field : m_group->GetFields())
            fields.push_back(field);
        AddFields(fields);
    }
    else if (m_field)
        AddFields({static_cast<CReportFieldTraits*>(m_field)});
}

// Appends the fields in the given order and selects the last one added. A field that is already in
// the table is not filtered out, so it can appear in several rows.
void CDialogReportTable::AddFields(const std::vector<CReportFieldTraits*>& fields)
{
    if (fields.empty())
        return;
    for (CReportFieldTraits* field : fields)
    {
        // The position is read again for each field because the structure grows: with 3 rows
        // present, two new fields go to positions 3 and 4.
        const size_t at = m_structure.m_rows.size();
        const CReportTableRow row(*field);
        m_structure.InsertRow(at, row);
        m_list.InsertString(static_cast<int>(at), row.m_caption);
    }
    m_list.SetCurSel(m_list.GetCount() - 1);
    UpdateButtons();
}

// Serves the Remove button and a double click on a row.
void CDialogReportTable::OnRemove()
{
    const int selected = m_list.GetCurSel();
    // GetCurSel gives -1 when no row is selected.
    if (selected < 0 || static_cast<size_t>(selected) >= m_structure.m_rows.size())
        return;
    m_structure.RemoveRow(static_cast<size_t>(selected));
    m_list.DeleteString(static_cast<UINT>(selected));
    const int count = m_list.GetCount();
    // The selection stays at the same position, or moves to the new last row. Removing row 2 of 3
    // (counted from 0) leaves 2 rows and selects row 1; removing the sole row passes -1, which
    // clears the selection.
    m_list.SetCurSel(selected < count ? selected : count - 1);
    UpdateButtons();
}

void CDialogReportTable::MoveSelected(int delta)
{
    const int selected = m_list.GetCurSel();
    const int target = selected + delta;
    // The selection needs its own test: with none, -1 plus a delta of +1 gives target 0, which
    // would pass the target checks alone.
    if (selected < 0 || target < 0 || target >= m_list.GetCount() ||
        static_cast<size_t>(target) >= m_structure.m_rows.size())
        return;
    // The structure is changed first, because the list entry inserted below takes its caption from
    // the row's new position. Moving row 1 down by one deletes entry 1 and inserts the caption of
    // m_rows[2] at 2.
    m_structure.MoveRow(static_cast<size_t>(selected), static_cast<size_t>(target));
    m_list.DeleteString(static_cast<UINT>(selected));
    m_list.InsertString(target, m_structure.m_rows[static_cast<size_t>(target)].m_caption);
    m_list.SetCurSel(target);
    UpdateButtons();
}

void CDialogReportTable::OnUp()
{
    MoveSelected(-1);
}

void CDialogReportTable::OnDown()
{
    MoveSelected(+1);
}

void CDialogReportTable::OnRowSelectionChange()
{
    UpdateButtons();
}

// Works from the list box alone. With no selection (-1) Remove, Up and Down are all off; in a list
// of 3, row 0 cannot go up and row 2 cannot go down.
void CDialogReportTable::UpdateButtons()
{
    const int selected = m_list.GetCurSel();
    const int count = m_list.GetCount();
    Enable(IDC_REMOVE, selected >= 0);
    Enable(IDC_UP, selected > 0);
    Enable(IDC_DOWN, selected >= 0 && selected < count - 1);
    // An empty table cannot be confirmed; Cancel is then the way out.
    Enable(IDOK, count > 0);
}

void CDialogReportTable::OnOK()
{
    // The spin still exists here, before the base class ends the dialog. Position 5 is stored as
    // index 4.
    m_structure.m_irIndex = m_spin.GetPos32() - 1;
    CClientResizeDlg::OnOK();
}
} // namespace quarnet
