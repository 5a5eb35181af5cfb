/*
 * Runs the dialog that shows a document's report properties in a property inspector and writes
 * them back on OK. The constructor loads the properties into a DocumentProperties object,
 * OnInitDialog makes that object the inspector's active property, and the button handlers change
 * it by the inspector's focused index. Changes stay in that object until OnOK, which applies them,
 * updates the fields and runs the document's macro, in that order. The inspector is given only
 * plain pointers to the properties and the styler, so it has to stop following events before the
 * properties go.
 */
#include "DocumentPropertiesDialog.h"

#include "AddinResources.h"
#include "DialogSizeSetting.h"
#include "ReportDocument.h"
#include "WordCalls.h"

#include "afx/CommonDialogs.h"
#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/ControlStyler.h"
#include "basalt/DialogEnter.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/DumpComErrorHandler.h"
#include "com/ComError.h"
#include "word/Word.h"

#include <mutex>

namespace quarnet
{
namespace
{
constexpr const char* kDocumentPropertiesSection = "DocumentPropertiesDialog";

// The flag is static, so the template is registered by the first dialog of the process and found
// by the later ones. The empty static with IDC_INSPECTOR is only a placeholder: OnInitDialog
// creates the inspector over its rectangle.
void RegisterDocumentPropertiesTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = DocumentPropertiesDialog;
            const DWORD tab = WS_TABSTOP;
            afx::RegisterDialog(
                RegisterAddinResources(),
                afx::DialogTemplate{
                    D::IDD,
                    "QV001541_Document Properties",
                    0,
                    0,
                    300,
                    200,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", D::IDC_FILL_IN_NOTE,
                         "QV001542_Please, fill in document properties used in this report.", 7, 7, 286, 10, 0},
                        {"Button", D::IDC_UP, "\xE2\x96\xB2", 7, 20, 18, 14, tab},
                        {"Button", D::IDC_DOWN, "\xE2\x96\xBC", 27, 20, 18, 14, tab},
                        {"Button", D::IDC_ADD, "D0018_Add", 189, 20, 50, 14, tab},
                        {"Button", D::IDC_DELETE, "D0005_Delete", 243, 20, 50, 14, tab},
                        {"Static", D::IDC_INSPECTOR, "", 7, 38, 286, 134, 0},
                        {"Button", D::IDC_EXPORT, "S0007_Export", 7, 179, 50, 14, tab},
                        {"Button", D::IDC_IMPORT, "L0023_Import", 61, 179, 50, 14, tab},
                        {"Button", IDOK, "D0000_OK", 189, 179, 50, 14, tab | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 243, 179, 50, 14, tab},
                    }});
        });
}

// A missing report document or Word document is raised as a COM error, so the dialog's constructor
// throws instead of leaving an object without properties.
CComPtr<IDispatch> OfficePropertiesOf(CReportDocument* document)
{
    if (!document || !document->GetWordDocument())
        _com_raise_error(E_POINTER);
    return wordcall::Object(document->GetWordDocument(), word::dispid::DocCustomProperties);
}

// The file dialog expects pairs of description and pattern split by bars, with two bars at the
// end. Only the description is translated; the pattern must stay as it is.
CString TextFileFilter()
{
    return TranslateText("QV001447", "Text files") + " (*.txt)|*.txt||";
}

void TellFileNotOpened(const CString& path)
{
    CString text;
    text.Format("The file cannot be opened:\n%s", path.GetString());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}
} // namespace

// ---- styler

bool DocumentPropertiesDialogInspectorStyler::GetBool(int index)
{
    return index == 1 ? true : CPropertyInspector::Styler::GetBool(index);
}

long DocumentPropertiesDialogInspectorStyler::GetLong(int index)
{
    return index == 0 ? 0 : CPropertyInspector::Styler::GetLong(index);
}

int DocumentPropertiesDialogInspectorStyler::GetSize(int index)
{
    return index == kNameColumnShare ? 40 : CPropertyInspector::Styler::GetSize(index);
}

CRefcountPtr<ISplitterStyler> DocumentPropertiesDialogInspectorStyler::CreateSplitterStyler()
{
    return CRefcountPtr<ISplitterStyler>(new CSplitterStylerFlat);
}

// ---- dialog

BEGIN_MESSAGE_MAP(DocumentPropertiesDialog, CClientResizeDlg)
ON_BN_CLICKED(DocumentPropertiesDialog::IDC_UP, OnUp)
ON_BN_CLICKED(DocumentPropertiesDialog::IDC_DOWN, OnDown)
ON_BN_CLICKED(DocumentPropertiesDialog::IDC_ADD, OnAdd)
ON_BN_CLICKED(DocumentPropertiesDialog::IDC_DELETE, OnDelete)
ON_BN_CLICKED(DocumentPropertiesDialog::IDC_EXPORT, OnExport)
ON_BN_CLICKED(DocumentPropertiesDialog::IDC_IMPORT, OnImport)
ON_WM_DESTROY()
END_MESSAGE_MAP()

DocumentPropertiesDialog::DocumentPropertiesDialog(CReportDocument* reportDocument, int mode, CWnd* parent)
    : CClientResizeDlg(IDD, parent), m_document(reportDocument), m_mode(mode)
{
    // The template must be known before the dialog window is created from IDD.
    RegisterDocumentPropertiesTemplate();
    m_properties = std::make_unique<DocumentProperties>(OfficePropertiesOf(m_document));
}

DocumentPropertiesDialog::~DocumentPropertiesDialog()
{
    // The inspector lets go of the composite before the composite goes.
    m_inspector.FollowEvents(false);
}

BOOL DocumentPropertiesDialog::OnInitDialog()
{
    CClientResizeDlg::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);

    CRect place;
    // The inspector takes over the placeholder's place and its id. The screen rectangle is turned
    // into client coordinates because the inspector is created as a child of the dialog. The
    // hidden static gives up its id, or two children would answer to IDC_INSPECTOR and the resize
    // table could move the wrong one.
    if (CWnd* holder = GetDlgItem(IDC_INSPECTOR))
    {
        holder->GetWindowRect(&place);
        ScreenToClient(&place);
        holder->ShowWindow(SW_HIDE);
        holder->SetDlgCtrlID(0);
    }
    m_inspector.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, place, this, IDC_INSPECTOR);
    // m_styler is declared before m_inspector, so it is destroyed after it and the pointer stays
    // valid for the inspector's whole life.
    m_inspector.SetStyler(&m_styler);
    m_inspector.FollowEvents(true);
    m_inspector.SetActiveProperty(m_properties.get());

    // Fill-in mode shows the note and hides the four buttons that change the list of properties.
    // Export and import stay in both modes, since they deal with values only.
    const bool fillIn = m_mode == e_FillIn;
    if (CWnd* note = GetDlgItem(IDC_FILL_IN_NOTE))
        note->ShowWindow(fillIn ? SW_SHOW : SW_HIDE);
    for (UINT id : {UINT(IDC_UP), UINT(IDC_DOWN), UINT(IDC_ADD), UINT(IDC_DELETE)})
        if (CWnd* button = GetDlgItem(id); button && fillIn)
            button->ShowWindow(SW_HIDE);

    // The inspector takes up the extra space, and the other controls keep their distance to the
    // edges they lie at. If the dialog grows by 40 by 30 pixels, OK and Cancel move by 40 and 30,
    // Export and Import only down by 30.
    const UINT corner = CClientResize::moveX | CClientResize::moveY;
    const CClientResize::ResizeData resize[] = {
        {IDC_UP, CClientResize::resizeNone},
        {IDC_DOWN, CClientResize::resizeNone},
        {IDC_ADD, CClientResize::moveX},
        {IDC_DELETE, CClientResize::moveX},
        {IDC_FILL_IN_NOTE, CClientResize::stretchX},
        {IDC_INSPECTOR, CClientResize::stretchX | CClientResize::stretchY},
        {IDC_EXPORT, CClientResize::moveY},
        {IDC_IMPORT, CClientResize::moveY},
        {IDOK, corner},
        {IDCANCEL, corner},
    };
    SetResizeData(resize);
    // The stored size comes after the resize table, so that the controls are laid out by the table
    // for that size.
    RestoreDialogSize(*this, kDocumentPropertiesSection);
    m_inspector.SetFocus();
    if (m_properties->GetSubPropCount() > 0)
        m_inspector.SetFocusedIndex(0);
    // FALSE keeps the focus set above; TRUE would let the dialog manager choose the control.
    return FALSE;
}

// The focus follows the moved property, so repeated clicks carry the same one on. From index 2 a
// step of -1 focuses index 1; from index 0 it finds no neighbour, MoveProperty returns false and
// the focus stays.
void DocumentPropertiesDialog::Move(int step)
{
    const int index = m_inspector.GetFocusedIndex();
    if (m_properties->MoveProperty(index, step))
        m_inspector.SetFocusedIndex(index + step);
}

void DocumentPropertiesDialog::OnUp()
{
    Move(-1);
}

void DocumentPropertiesDialog::OnDown()
{
    Move(1);
}

// The typed name is trimmed and stored with an underscore in front: "Cost" becomes "_Cost".
// AddProperty returns the index of a property that already has that name, so a duplicate adds
// nothing and only gets the focus.
void DocumentPropertiesDialog::OnAdd()
{
    CDialogEnter enter(TranslateText("QV001446", "New document property name:"), CString(), this);
    if (enter.DoModal() != IDOK)
        return;
    CString typed = enter.GetText();
    typed.Trim();
    // A name of nothing names no property.
    if (typed.IsEmpty())
        return;
    m_inspector.SetFocusedIndex(m_properties->AddProperty(MakeStoredPropertyName(typed)));
}

void DocumentPropertiesDialog::OnDelete()
{
    m_properties->RemoveProperty(m_inspector.GetFocusedIndex());
}

// The suggested file name is the document's name with " Properties" added; without a readable
// document name the file dialog opens with none.
void DocumentPropertiesDialog::OnExport()
{
    CString name;
    try
    {
        name = wordcall::Text(m_document->GetWordDocument(), word::dispid::DocName) + " Properties";
    }
    catch (const _com_error&)
    {
        name.Empty(); // no default name
    }
    const CString filter = TextFileFilter();
    CFileDialog dialog(FALSE, "txt", name.IsEmpty() ? nullptr : name.GetString(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.GetString(), this);
    if (dialog.DoModal() != IDOK)
        return;
    if (!m_properties->ExportText(dialog.GetPathName()))
        TellFileNotOpened(dialog.GetPathName());
}

void DocumentPropertiesDialog::OnImport()
{
    const CString filter = TextFileFilter();
    CFileDialog dialog(TRUE, "txt", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.GetString(), this);
    if (dialog.DoModal() != IDOK)
        return;
    if (!m_properties->ImportText(dialog.GetPathName()))
        TellFileNotOpened(dialog.GetPathName());
    // ImportText changes the properties behind the inspector, which has to be told to show the new
    // values. They reach the document only with OK.
    m_inspector.RefreshValues();
}

// EndDialog only marks the modal loop to end, so the writing below is done before DoModal returns.
// The result is already IDOK by then: a COM error is shown to the user but does not change it.
void DocumentPropertiesDialog::OnOK()
{
    // A value still in the inspector's editor counts.
    m_inspector.SetFocus();
    EndDialog(IDOK);
    CWaitCursor wait;
    // Declared outside the try block so that the handler can turn screen updating on again. It is
    // still null if fetching it failed, and then updating was never turned off.
    CComPtr<IDispatch> application;
    try
    {
        application = wordcall::Object(wordcall::Object(m_document->GetWordDocument(), word::dispid::DocContent),
                                       word::dispid::RangeApplication);
        wordcall::Put(application, word::dispid::AppScreenUpdating, wordcall::Arg(false));
        // The order matters: the fields are updated from the values just written, and the macro
        // runs after both. An error in one step skips the steps after it.
        m_properties->Apply();
        m_document->UpdateAllFields();
        m_document->RunDocumentMacro("SkandorDocPropertiesChanged");
        wordcall::Put(application, word::dispid::AppScreenUpdating, wordcall::Arg(true));
    }
    catch (const _com_error& error)
    {
        try
        {
            if (application)
                wordcall::Put(application, word::dispid::AppScreenUpdating, wordcall::Arg(true));
        }
        catch (const _com_error&)
        {
            // the first error is the one the user hears of
        }
        CDumpComErrorHandler::ShowDumpErrorDialog(
            TranslateText("QV000191", "This command cannot complete. An unexpected system error has happened."), error);
    }
}

// The size is stored and the inspector let go while the window and its children still exist.
void DocumentPropertiesDialog::OnDestroy()
{
    StoreDialogSize(*this, kDocumentPropertiesSection);
    m_inspector.FollowEvents(false);
    CClientResizeDlg::OnDestroy();
}
} // namespace quarnet
