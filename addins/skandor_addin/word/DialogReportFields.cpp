/*
 * Lets the user pick a report field from a tree and turns the choice into text, either a field
 * name or a script reference. The tree calls back through its sink interface into
 * OnFieldTreeSelectionChanged, which stores the group or field and redraws the details through
 * Refresh. The two number edits reach OnIrImageChange and OnIndexChange, which update the members
 * and then the name line. GetFieldText builds the result from those members alone, so it still
 * works after the window has closed. m_updating separates the dialog's own writes to its controls
 * from the user's.
 */
#include "DialogReportFields.h"

#include "AddinResources.h"
#include "IrImageNumber.h"

#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "skandor_logic/LuaNameBuilder.h"
#include "skandor_logic/ReportFieldScheme.h"

#include <mutex>

namespace quarnet
{
namespace
{
// Both constructors call this; std::call_once makes the registration happen a single time,
// whichever thread builds the first dialog.
void RegisterReportFieldsTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = CDialogReportFields;
            const DWORD tab = WS_TABSTOP;
            afx::RegisterDialog(
                RegisterAddinResources(),
                afx::DialogTemplate{
                    D::IDD,
                    "QV000489_Report Field",
                    0,
                    0,
                    260,
                    230,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Button", D::IDC_GROUP, "", 7, 3, 246, 26, BS_GROUPBOX},
                        {"Static", UINT(-1), "QV001532_Source IR image:", 14, 14, 90, 10, 0},
                        {"Edit", D::IDC_IR_IMAGE, "", 108, 11, 36, 14, tab | WS_BORDER | ES_NUMBER},
                        {"msctls_updown32", D::IDC_IR_SPIN, "", 144, 11, 10, 14,
                         UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
                        {"SysTreeView32", D::IDC_TREE, "", 7, 34, 246, 96,
                         tab | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS},
                        {"Edit", D::IDC_NAME, "", 7, 134, 246, 14, WS_BORDER | ES_READONLY},
                        {"Edit", D::IDC_DESCRIPTION, "", 7, 152, 246, 36,
                         WS_BORDER | ES_READONLY | ES_MULTILINE | WS_VSCROLL},
                        {"Static", D::IDC_INDEX_LABEL, "QV000488_Object index:", 7, 195, 70, 10, 0},
                        {"Edit", D::IDC_INDEX, "", 80, 192, 36, 14, tab | WS_BORDER | ES_NUMBER},
                        {"msctls_updown32", D::IDC_INDEX_SPIN, "", 116, 192, 10, 14,
                         UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
                        {"Button", IDOK, "D0000_OK", 149, 209, 50, 14, tab | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 203, 209, 50, 14, tab},
                    }});
        });
}
} // namespace

BEGIN_MESSAGE_MAP(CDialogReportFields, CClientResizeDlg)
ON_EN_CHANGE(CDialogReportFields::IDC_IR_IMAGE, OnIrImageChange)
ON_EN_CHANGE(CDialogReportFields::IDC_INDEX, OnIndexChange)
END_MESSAGE_MAP()

CDialogReportFields::CDialogReportFields(CReportFieldScheme* scheme, const CString& name, CWnd* parent)
    : CClientResizeDlg(IDD, parent), m_scheme(scheme)
{
    // The template has to be registered before the window is created, and the constructor is the
    // last point that surely precedes DoModal.
    RegisterReportFieldsTemplate();
    CString fieldId;
    CReportFieldIndex index;
    if (!CReportFieldNameBuilder::ParseFieldName(name, m_irIndex, fieldId, index))
        return;
    // A whole-frame field (-1) shows the first image, which its name never uses.
    if (m_irIndex < 0)
        m_irIndex = 0;
    // The parsed index is taken over only together with its field. If the lookup fails,
    // m_preselected stays empty and OnInitDialog starts on the scheme's first field with a default
    // index.
    if (m_scheme && m_scheme->FindFieldById(fieldId, m_preselected))
        m_objectIndex = index;
}

CDialogReportFields::CDialogReportFields(CReportFieldScheme* scheme, CWnd* parent)
    : CClientResizeDlg(IDD, parent), m_scheme(scheme)
{
    RegisterReportFieldsTemplate();
}

CString CDialogReportFields::GetFieldText() const
{
    if (!m_field)
        return CString();
    // Reference mode hands over the field itself, while the plain name needs just its id and
    // whether it depends on an image.
    if (m_referenceMode)
        return LuaNameBuilder::LuaReference(m_field, m_irIndex, m_field->GetId(), m_objectIndex);
    return CReportFieldNameBuilder::CreateFieldName(m_field->NeedsIrIndex(), m_irIndex, m_field->GetId(),
                                                    m_objectIndex);
}

BOOL CDialogReportFields::OnInitDialog()
{
    // Setting up the spins writes numbers into their edits, which raises EN_CHANGE. Without the
    // flag those notices would overwrite m_irIndex and m_objectIndex before the opening values are
    // shown.
    m_updating = true;
    CClientResizeDlg::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    SetUpIrImageNumber(*this, m_irSpin, IDC_IR_IMAGE, IDC_IR_SPIN);
    m_indexSpin.SubclassDlgItem(IDC_INDEX_SPIN, this);
    m_indexSpin.SetBuddy(GetDlgItem(IDC_INDEX));

    static const CClientResize::ResizeData resize[] = {
        {IDC_GROUP, CClientResize::stretchX},
        {IDC_NAME, CClientResize::stretchX},
        {IDC_TREE, CClientResize::stretchY},
        {IDC_DESCRIPTION, CClientResize::stretchX | CClientResize::stretchY},
        {IDC_INDEX_LABEL, CClientResize::moveX | CClientResize::moveY},
        {IDC_INDEX, CClientResize::moveX | CClientResize::moveY},
        {IDC_INDEX_SPIN, CClientResize::moveX | CClientResize::moveY},
        {IDOK, CClientResize::moveX | CClientResize::moveY},
        {IDCANCEL, CClientResize::moveX | CClientResize::moveY},
    };
    SetResizeData(resize);

    m_irSpin.SetRange32(1, 100);
    // The spin counts from 1 and the member from 0, so image index 4 appears as 5.
    m_irSpin.SetPos32(m_irIndex + 1);

    m_tree.SubclassDlgItem(IDC_TREE, this);
    // The sink is set before the selection below, so that selecting the start field already runs
    // OnFieldTreeSelectionChanged.
    m_tree.SetChangeSink(this);
    m_tree.LoadReportFieldScheme(m_scheme);
    CReportFieldTraits* start = m_preselected ? static_cast<CReportFieldTraits*>(m_preselected)
                                              : (m_scheme ? m_scheme->GetFirstField() : nullptr);
    m_updating = false;
    // With nothing to select, as with a null scheme, the handler is called by hand so that the
    // description is emptied and OK is disabled.
    if (!m_tree.SelectFieldTraits(start))
        OnFieldTreeSelectionChanged(nullptr, nullptr);
    CenterWindow(m_pParentWnd);
    return TRUE;
}

void CDialogReportFields::OnFieldTreeSelectionChanged(CReportFieldGroup* group, CReportFieldTraits* field)
{
    m_group = group;
    m_field = field;
    // The index follows the type the new field asks for. A group or an empty selection uses the
    // image type, which Refresh treats as having no object index.
    m_objectIndex.SetType(field ? field->GetIndexType() : e_ReportFieldIndexImage);
    Refresh();
}

// Activating an entry equals pressing OK, but just while OK is enabled, so activating a group does
// not close the dialog.
void CDialogReportFields::OnFieldTreeActivated()
{
    CWnd* ok = GetDlgItem(IDOK);
    if (ok && ok->IsWindowEnabled())
        OnOK();
}

void CDialogReportFields::Refresh()
{
    m_updating = true;
    CString description;
    if (m_group)
        description = m_group->GetText();
    else if (m_field)
        description = m_field->GetDescription();
    SetDlgItemText(IDC_DESCRIPTION, description);
    const BOOL indexed = m_objectIndex.GetType() != e_ReportFieldIndexImage;
    for (UINT id : {UINT(IDC_INDEX_LABEL), UINT(IDC_INDEX), UINT(IDC_INDEX_SPIN)})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(indexed);
    // Runs under m_updating, because writing the spin changes the index edit and would otherwise
    // come back through OnIndexChange.
    m_indexSpin.SetIndex(m_objectIndex);
    const BOOL image = m_field && m_field->NeedsIrIndex();
    for (UINT id : {UINT(IDC_IR_IMAGE), UINT(IDC_IR_SPIN)})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(image);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(m_field != nullptr);
    // The flag is a plain bool, not a counter. UpdateName sets and clears it again, so it must
    // come after the writes above and not between them.
    m_updating = false;
    UpdateName();
}

void CDialogReportFields::UpdateName()
{
    m_updating = true;
    SetDlgItemText(IDC_NAME, GetFieldText());
    m_updating = false;
}

void CDialogReportFields::OnIrImageChange()
{
    // The window handle is tested as well, since an edit can report a change before its spin is
    // attached.
    if (m_updating || !m_irSpin.m_hWnd)
        return;
    m_irIndex = m_irSpin.GetPos32() - 1;
    UpdateName();
}

void CDialogReportFields::OnIndexChange()
{
    if (m_updating || !m_indexSpin.m_hWnd)
        return;
    // The typed index comes back through the spin, and the name line is then rebuilt from the
    // member.
    m_objectIndex = m_indexSpin.GetIndex();
    UpdateName();
}
} // namespace quarnet
