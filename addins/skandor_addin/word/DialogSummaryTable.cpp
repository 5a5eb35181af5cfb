/*
 * Edits the columns of a summary table: fields are chosen in a tree, added to an ordered list, and
 * given a source image and an object index each. The dialog works on m_structure, its own clone or
 * a default one, and keeps list position i on column i. Tree events reach Controls, which updates
 * the description and forwards activation to OnAdd. Handlers that add, remove, move or select a
 * column end in Refresh, which loads the selected column into the lower controls. Changes made in
 * those controls go to the column and then to its caption through ReplaceListEntry.
 */
#include "DialogSummaryTable.h"

#include "AddinResources.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "skandor_addin/content/SummaryTableStructure.h"
#include "skandor_logic/ReportFieldIndexSpinButton.h"
#include "skandor_logic/ReportFieldScheme.h"
#include "skandor_logic/ReportFieldTree.h"

#include <mutex>

namespace quarnet
{
namespace
{
// Run once through std::call_once, however many dialogs are built. Neither the list box nor the
// combo box has a sort style, because the code identifies columns and image choices by their
// position.
void RegisterSummaryTableTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = CDialogSummaryTable;
            const DWORD tab = WS_TABSTOP;
            afx::RegisterDialog(
                RegisterAddinResources(),
                afx::DialogTemplate{
                    D::IDD,
                    "QV000483_Summary Table Editor",
                    0,
                    0,
                    330,
                    222,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", D::IDC_AVAILABLE_LABEL, "QV000484_Available columns:", 7, 7, 150, 8, 0},
                        {"SysTreeView32", D::IDC_FIELD_TREE, "", 7, 18, 150, 140,
                         tab | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS},
                        {"Edit", D::IDC_DESCRIPTION, "", 7, 162, 150, 36,
                         WS_BORDER | ES_READONLY | ES_MULTILINE | WS_VSCROLL},
                        {"Button", D::IDC_ADD, "D0018_Add", 162, 60, 40, 14, tab},
                        {"Button", D::IDC_REMOVE, "D0019_Remove", 162, 78, 40, 14, tab},
                        {"Static", D::IDC_SELECTED_LABEL, "QV000486_Selected columns:", 207, 7, 116, 8, 0},
                        {"ListBox", D::IDC_COLUMN_LIST, "", 207, 18, 116, 110,
                         tab | WS_BORDER | WS_VSCROLL | LBS_NOTIFY},
                        // Arrows as text: the stand-in's push buttons show no pictures.
                        {"Button", D::IDC_UP, "\xE2\x86\x91", 207, 131, 20, 14, tab},
                        {"Button", D::IDC_DOWN, "\xE2\x86\x93", 229, 131, 20, 14, tab},
                        {"Static", D::IDC_IMAGE_LABEL, "QV001532_Source IR image:", 207, 150, 62, 8, 0},
                        {"ComboBox", D::IDC_IMAGE_COMBO, "", 207, 160, 60, 60, tab | CBS_DROPDOWNLIST | WS_VSCROLL},
                        {"Static", D::IDC_OBJECT_INDEX_LABEL, "QV000488_Index:", 273, 150, 50, 8, 0},
                        {"Edit", D::IDC_OBJECT_INDEX_EDIT, "", 273, 160, 36, 14, tab | WS_BORDER | ES_NUMBER},
                        {"msctls_updown32", D::IDC_OBJECT_INDEX_SPIN, "", 309, 160, 10, 14,
                         UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
                        {"Button", IDOK, "D0000_OK", 219, 201, 50, 14, tab | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 273, 201, 50, 14, tab},
                    }});
        });
}
} // namespace

// The controls, and the tree's sink, which forwards to the dialog.
struct CDialogSummaryTable::Controls : public IReportFieldTreeChangeSink
{
    explicit Controls(CDialogSummaryTable& dialog) : owner(dialog) {}

    // Shows the description of whatever is selected and decides whether Add is available. It does
    // not touch the column list, so browsing the tree leaves the lower controls as they are.
    void OnFieldTreeSelectionChanged(CReportFieldGroup* group, CReportFieldTraits* field) override
    {
        // A group alone adds nothing: a column shows one field.
        if (CWnd* add = owner.GetDlgItem(IDC_ADD))
            add->EnableWindow(field != nullptr);
        CString description;
        if (group)
            description = group->GetText();
        else if (field)
            description = field->GetDescription();
        owner.SetDlgItemText(IDC_DESCRIPTION, description);
    }
    void OnFieldTreeActivated() override
    {
        // The Add button's state stands for the rule that a field is selected, so activating a
        // group does nothing.
        CWnd* add = owner.GetDlgItem(IDC_ADD);
        if (add && add->IsWindowEnabled())
            owner.OnAdd();
    }

    // A plain reference is enough, because the dialog owns this object through m_controls and
    // outlives it.
    CDialogSummaryTable& owner;
    CReportFieldTree tree;
    CListBox list;
    CComboBox image;
    CReportFieldIndexSpinButton index;
    // Set while the dialog itself writes the controls, whose change notices then mean nothing.
    bool updating = false;
};

BEGIN_MESSAGE_MAP(CDialogSummaryTable, CClientResizeDlg)
ON_BN_CLICKED(CDialogSummaryTable::IDC_ADD, OnAdd)
ON_BN_CLICKED(CDialogSummaryTable::IDC_REMOVE, OnRemove)
ON_BN_CLICKED(CDialogSummaryTable::IDC_UP, OnUp)
ON_BN_CLICKED(CDialogSummaryTable::IDC_DOWN, OnDown)
ON_LBN_SELCHANGE(CDialogSummaryTable::IDC_COLUMN_LIST, OnListSelectionChange)
ON_LBN_DBLCLK(CDialogSummaryTable::IDC_COLUMN_LIST, OnRemove)
ON_CBN_SELCHANGE(CDialogSummaryTable::IDC_IMAGE_COMBO, OnImageChange)
ON_EN_CHANGE(CDialogSummaryTable::IDC_OBJECT_INDEX_EDIT, OnObjectIndexChange)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDialogSummaryTable::CDialogSummaryTable(CReportFieldScheme* scheme, CSummaryTableStructure* structure, CWnd* parent)
    : CClientResizeDlg(IDD, parent), m_scheme(scheme),
      m_structure(structure ? structure->Clone() : CSummaryTableStructure::CreateDefault()),
      m_controls(std::make_unique<Controls>(*this))
{
    // m_structure is by now a clone of the caller's structure, or the default one when null was
    // passed, so later edits work on the dialog's own object.
    RegisterSummaryTableTemplate();
}

// Passes a null structure on, which makes the main constructor start from the default columns.
CDialogSummaryTable::CDialogSummaryTable(CReportFieldScheme* scheme, CWnd* parent)
    : CDialogSummaryTable(scheme, nullptr, parent)
{
}

// Defined here because Controls is a complete type just in this file, and deleting it requires the
// complete type.
CDialogSummaryTable::~CDialogSummaryTable() = default;

BOOL CDialogSummaryTable::OnInitDialog()
{
    Controls& c = *m_controls;
    // Attaching the index spin can change its edit and raise EN_CHANGE while the controls are half
    // set up; the flag makes OnObjectIndexChange ignore that.
    c.updating = true;
    CClientResizeDlg::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    c.index.SubclassDlgItem(IDC_OBJECT_INDEX_SPIN, this);
    c.index.SetBuddy(GetDlgItem(IDC_OBJECT_INDEX_EDIT));
    c.list.SubclassDlgItem(IDC_COLUMN_LIST, this);
    c.image.SubclassDlgItem(IDC_IMAGE_COMBO, this);

    static const CClientResize::ResizeData resize[] = {
        {IDC_AVAILABLE_LABEL, CClientResize::stretchX},
        {IDC_FIELD_TREE, CClientResize::stretchX | CClientResize::stretchY},
        {IDC_DESCRIPTION, CClientResize::moveY | CClientResize::stretchX},
        {IDC_SELECTED_LABEL, CClientResize::moveX},
        {IDC_COLUMN_LIST, CClientResize::moveX | CClientResize::stretchY},
        {IDC_ADD, CClientResize::moveX | CClientResize::moveY},
        {IDC_REMOVE, CClientResize::moveX | CClientResize::moveY},
        {IDC_UP, CClientResize::moveX | CClientResize::moveY},
        {IDC_DOWN, CClientResize::moveX | CClientResize::moveY},
        {IDC_OBJECT_INDEX_LABEL, CClientResize::moveX | CClientResize::moveY},
        {IDC_OBJECT_INDEX_EDIT, CClientResize::moveX | CClientResize::moveY},
        {IDC_OBJECT_INDEX_SPIN, CClientResize::moveX | CClientResize::moveY},
        {IDC_IMAGE_LABEL, CClientResize::moveX | CClientResize::moveY},
        {IDC_IMAGE_COMBO, CClientResize::moveX | CClientResize::moveY},
        {IDOK, CClientResize::moveX | CClientResize::moveY},
        {IDCANCEL, CClientResize::moveX | CClientResize::moveY},
    };
    SetResizeData(resize);

    // First must be entry 0 and Last entry 1, because Refresh selects by position. The item data
    // carries the value that OnImageChange stores in the column.
    c.image.SetItemData(c.image.AddString(TranslateText("QV001449", "First")),
                        DWORD_PTR(CSummaryTableColumn::kFirstImage));
    c.image.SetItemData(c.image.AddString(TranslateText("QV001450", "Last")),
                        DWORD_PTR(INT_PTR(CSummaryTableColumn::kLastImage)));

    c.tree.SubclassDlgItem(IDC_FIELD_TREE, this);
    // The sink is the Controls object, which lives as long as the dialog object; OnDestroy removes
    // it again.
    c.tree.SetChangeSink(m_controls.get());
    c.tree.LoadReportFieldScheme(m_scheme);
    c.updating = false;
    // A null scheme or one without a first field leaves nothing to select, so the handler is run
    // directly to disable Add and clear the description.
    if (!c.tree.SelectFieldTraits(m_scheme ? m_scheme->GetFirstField() : nullptr))
        c.OnFieldTreeSelectionChanged(nullptr, nullptr);

    // The captions are added in column order, which sets up the match of positions that the
    // handlers depend on.
    for (const auto& column : m_structure->GetColumns())
        c.list.AddString(column->GetFullCaption());
    // On an empty list this selects nothing, and Refresh then disables the column controls and OK.
    c.list.SetCurSel(0);
    Refresh();
    CenterWindow(m_pParentWnd);
    return TRUE;
}

// Serves the Add button and, through Controls, activation in the tree. The new column is selected
// at once, so that its image and index can be set next.
void CDialogSummaryTable::OnAdd()
{
    Controls& c = *m_controls;
    CReportFieldTraits* field = c.tree.GetSelectedField();
    if (!field)
        return;
    CRefcountPtr<CSummaryTableColumn> column(new CSummaryTableColumn(*field));
    // The page number stays last while it is last.
    size_t at = m_structure->GetColumnCount();
    // With 4 columns and the page number last, the insert position drops from 4 to 3 and the page
    // number moves to 4. If the page number stands elsewhere, the new column simply goes to the
    // end.
    if (at > 0 && m_structure->GetColumn(at - 1)->GetFieldId() == CSummaryTableColumn::kPageNumberFieldId)
        --at;
    m_structure->InsertColumn(at, column);
    c.list.InsertString(int(at), column->GetFullCaption());
    c.list.SetCurSel(int(at));
    // Selecting by code raises no LBN_SELCHANGE, so the lower controls are refreshed by hand, here
    // and in the other editing handlers.
    Refresh();
}

void CDialogSummaryTable::OnRemove()
{
    Controls& c = *m_controls;
    const int row = c.list.GetCurSel();
    // The row is -1 without a selection. The sign is tested first, since -1 turned into size_t
    // would be a huge number.
    if (row < 0 || size_t(row) >= m_structure->GetColumnCount())
        return;
    m_structure->RemoveColumn(size_t(row));
    c.list.DeleteString(UINT(row));
    const int count = c.list.GetCount();
    // Keeps the selection at the same position, or on the new last entry: deleting row 2 of 3
    // selects row 1. An emptied list is left without a selection.
    if (count > 0)
        c.list.SetCurSel(row < count ? row : count - 1);
    Refresh();
}

void CDialogSummaryTable::OnUp()
{
    Controls& c = *m_controls;
    const int row = c.list.GetCurSel();
    // Row 0 has nowhere to go, and -1 means no selection; both end here.
    if (row <= 0 || size_t(row) >= m_structure->GetColumnCount())
        return;
    // The column moves first, because the caption inserted below is read from its new position.
    m_structure->MoveColumn(size_t(row), size_t(row - 1));
    c.list.DeleteString(UINT(row));
    c.list.InsertString(row - 1, m_structure->GetColumn(size_t(row - 1))->GetFullCaption());
    c.list.SetCurSel(row - 1);
    Refresh();
}

void CDialogSummaryTable::OnDown()
{
    Controls& c = *m_controls;
    const int row = c.list.GetCurSel();
    // The last column cannot move down: with 3 columns, row 2 gives 2 + 1 >= 3 and returns. The
    // sum is formed as size_t after the sign test, so it cannot wrap.
    if (row < 0 || size_t(row) + 1 >= m_structure->GetColumnCount())
        return;
    m_structure->MoveColumn(size_t(row), size_t(row + 1));
    c.list.DeleteString(UINT(row));
    // After the delete the later entries have moved up by one, so inserting at row + 1 puts the
    // caption behind its former neighbour.
    c.list.InsertString(row + 1, m_structure->GetColumn(size_t(row + 1))->GetFullCaption());
    c.list.SetCurSel(row + 1);
    Refresh();
}

void CDialogSummaryTable::OnListSelectionChange()
{
    Refresh();
}

void CDialogSummaryTable::OnImageChange()
{
    Controls& c = *m_controls;
    const int row = c.list.GetCurSel();
    const int choice = c.image.GetCurSel();
    // Nothing is stored while the dialog writes its own controls, without a selected column, or
    // without a chosen entry.
    if (c.updating || row < 0 || size_t(row) >= m_structure->GetColumnCount() || choice < 0)
        return;
    // The item data goes back through INT_PTR to int, the reverse of the casts used when the
    // entries were added, so a negative value would survive.
    m_structure->GetColumn(size_t(row))->SetImageIndex(int(INT_PTR(c.image.GetItemData(choice))));
    ReplaceListEntry(row);
}

void CDialogSummaryTable::OnObjectIndexChange()
{
    Controls& c = *m_controls;
    const int row = c.list.GetCurSel();
    // The edit can raise a change before the spin is attached, and GetIndex needs the spin's
    // window.
    if (c.updating || !c.index.m_hWnd || row < 0 || size_t(row) >= m_structure->GetColumnCount())
        return;
    m_structure->GetColumn(size_t(row))->SetFieldIndex(c.index.GetIndex());
    // The caption is rebuilt after the column has changed. Refresh is not called, as it would
    // write the index edit again while the user is typing in it.
    ReplaceListEntry(row);
}

void CDialogSummaryTable::OnDestroy()
{
    // WM_DESTROY reaches the dialog before its child windows are destroyed, so selection notices
    // from the tree's own teardown no longer find a sink.
    if (m_controls)
        m_controls->tree.SetChangeSink(nullptr);
    CClientResizeDlg::OnDestroy();
}

// A list box cannot change the text of an entry in place, so the entry is deleted and inserted
// again at the same position. Deleting it drops the selection, which is then restored. The caller
// must pass a valid row.
void CDialogSummaryTable::ReplaceListEntry(int row)
{
    Controls& c = *m_controls;
    c.updating = true;
    c.list.DeleteString(UINT(row));
    c.list.InsertString(row, m_structure->GetColumn(size_t(row))->GetFullCaption());
    c.list.SetCurSel(row);
    c.updating = false;
}

// Brings the buttons and the lower controls in line with the selected column. It writes to the
// controls and leaves the structure unchanged, so it can be called after each edit.
void CDialogSummaryTable::Refresh()
{
    Controls& c = *m_controls;
    const int row = c.list.GetCurSel();
    const int count = c.list.GetCount();
    // A null column stands for no selection, and each test below treats it as such.
    const CSummaryTableColumn* column =
        row >= 0 && size_t(row) < m_structure->GetColumnCount() ? m_structure->GetColumn(size_t(row)) : nullptr;
    const auto enable = [this](UINT id, bool on)
    {
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(on);
    };
    enable(IDC_REMOVE, column != nullptr);
    enable(IDC_UP, column && row > 0);
    enable(IDC_DOWN, column && row < count - 1);

    // A field whose index type is the image type has no object index to edit, so the label, edit
    // and spin are disabled together.
    const bool indexed = column && column->GetFieldIndex().GetType() != e_ReportFieldIndexImage;
    for (UINT id : {UINT(IDC_OBJECT_INDEX_LABEL), UINT(IDC_OBJECT_INDEX_EDIT), UINT(IDC_OBJECT_INDEX_SPIN)})
        enable(id, indexed);
    // Setting the index rewrites its edit, and that notice would otherwise store the value back
    // into the column and rebuild its caption.
    c.updating = true;
    c.index.SetIndex(column ? column->GetFieldIndex() : CReportFieldIndex());
    // Entry 0 is First and entry 1 is Last. Any image index other than kFirstImage shows as Last,
    // and so does having no column, where the box is disabled anyway.
    c.image.SetCurSel(column && column->GetImageIndex() == CSummaryTableColumn::kFirstImage ? 0 : 1);
    c.updating = false;
    const bool image = column && column->NeedsImageIndex();
    enable(IDC_IMAGE_COMBO, image);
    enable(IDC_IMAGE_LABEL, image);
    // A summary table without columns cannot be confirmed.
    enable(IDOK, count > 0);
}
} // namespace quarnet
