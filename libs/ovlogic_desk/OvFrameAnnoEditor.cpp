#include "ovlogic_desk/OvFrameAnnoEditor.h"

#include "afx/MessageBox.h"
#include "afx/Messages.h"
#include "afx/Resource.h"
#include "afx/Wnd.h"
#include "basalt/OStreamText.h"
#include "basalt/TranslatorCSV.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic/MeasurementFiles.h"
#include "ovlogic_desk/LegacyNotationsEditor.h"

#include <sys/stat.h>

#include <mutex>
#include <string>

namespace quarnet
{
namespace
{
constexpr UINT kEditorDialog = 2905;
constexpr UINT kEditorPlace = 1000;
constexpr UINT kEditorTree = 1001;
// Posted once the dialog is up: the first row's label editor opens.
constexpr UINT kStartEditingMessage = WM_APP + 0x2905;
// A folder's notations file larger than this is not the organiser's.
constexpr off_t kMaxFolderNotationsFileSize = 4 << 20;

void RegisterEditorTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       afx::RegisterDialog(
                           nullptr,
                           afx::DialogTemplate{kEditorDialog,
                                               "OVL0150_Edit Notations",
                                               0,
                                               0,
                                               240,
                                               180,
                                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                               "MS Shell Dlg",
                                               8,
                                               {
                                                   {"Static", kEditorPlace, "", 7, 7, 226, 144, 0},
                                                   {"Button", IDOK, "D0000_OK", 129, 159, 50, 14,
                                                    WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                                   {"Button", IDCANCEL, "D0001_Cancel", 183, 159, 50, 14, WS_TABSTOP},
                                               }});
                   });
}
} // namespace

const char* const COvFrameAnnoEditor::kFolderNotationsFileName = "folder.ovnotes";

BEGIN_MESSAGE_MAP(COvFrameAnnoEditor, CDialog)
ON_MESSAGE(kStartEditingMessage, OnStartEditing)
END_MESSAGE_MAP()

COvFrameAnnoEditor::COvFrameAnnoEditor(const COvShellItemRef& item, CWnd* parent)
    : CDialog(kEditorDialog, parent), m_item(item), m_editor(std::make_unique<CLegacyNotationsEditor>()),
      m_inherited(std::make_shared<CLegacyNotations>()), m_edited(std::make_shared<CLegacyNotations>())
{
    RegisterEditorTemplate();
    m_measurement = item ? item->GetMeasurement() : nullptr;
    if (m_measurement)
    {
        *m_edited = m_measurement->GetNotations();
        m_edited->SetChanged(false);
    }
    else if (item && item->IsFolder())
    {
        m_folderFile = item->GetPath();
        if (!m_folderFile.IsEmpty() && m_folderFile.Right(1) != "/")
            m_folderFile += "/";
        m_folderFile += kFolderNotationsFileName;
        struct stat info
        {
        };
        // No file yet: the folder has no notations of its own. One that cannot be read is left as
        // it is, and not edited: OK would write over what it holds.
        if (::stat(m_folderFile.GetString(), &info) == 0 &&
            (info.st_size > kMaxFolderNotationsFileSize || !m_edited->LoadFile(m_folderFile)))
        {
            m_folderError =
                FillTextPlaces(TranslateText("OVL0325", "The notations file \"%s\" cannot be read."), {m_folderFile});
        }
        m_edited->SetChanged(false);
    }
}

COvFrameAnnoEditor::~COvFrameAnnoEditor() = default;

INT_PTR COvFrameAnnoEditor::DoModal()
{
    // An item that is neither an image nor a folder has no notations to edit.
    if (!m_measurement && m_folderFile.IsEmpty())
        return IDCANCEL;
    if (!m_folderError.IsEmpty())
    {
        AfxMessageBox(m_folderError, MB_OK | MB_ICONEXCLAMATION);
        return IDCANCEL;
    }
    return CDialog::DoModal();
}

BOOL COvFrameAnnoEditor::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    CRect place(7, 7, 233, 151);
    if (CWnd* placeholder = GetDlgItem(kEditorPlace))
    {
        placeholder->GetWindowRect(&place);
        ScreenToClient(&place);
        placeholder->ShowWindow(SW_HIDE);
    }
    if (m_editor->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, place, this, kEditorTree))
    {
        m_editor->Load(0, CLegacyNotationsPair(m_inherited, m_edited), CLegacyNotationsPair());
        m_editor->SetFocus();
        // The first row is selected now and edited once the dialog is up, so what the user types
        // first goes into it.
        if (HTREEITEM first = m_editor->GetRootItem())
            m_editor->SelectItem(first);
        PostMessage(kStartEditingMessage);
        return FALSE;
    }
    return TRUE;
}

LRESULT COvFrameAnnoEditor::OnStartEditing(WPARAM, LPARAM)
{
    if (!m_editor->GetSafeHwnd())
        return 0;
    // The first row that takes an edit (a row of the set's may be read only).
    for (HTREEITEM row = m_editor->GetRootItem(); row; row = m_editor->GetNextSiblingItem(row))
    {
        m_editor->SelectItem(row);
        if (m_editor->EditLabel(row))
            break;
    }
    return 0;
}

void COvFrameAnnoEditor::OnOK()
{
    // A row still being edited (OK clicked while typing) keeps what was typed.
    if (m_editor->GetSafeHwnd())
        m_editor->SendMessage(TVM_ENDEDITLABELNOW, FALSE, 0);
    if (!m_folderFile.IsEmpty())
    {
        if (m_edited->IsChanged())
        {
            COStreamText stream;
            stream.BeginRecordOut("ovnotations");
            m_edited->Save(&stream);
            CString reason;
            if (!WriteFileReplacing(m_folderFile, stream.GetString().GetString(), reason))
            {
                // The dialog stays, with the edit, so the user can try again or cancel.
                AfxMessageBox(FormatFileWriteError(m_folderFile, reason), MB_OK | MB_ICONEXCLAMATION);
                return;
            }
            m_edited->SetChanged(false);
        }
        CDialog::OnOK();
        return;
    }
    if (m_measurement && m_edited->IsChanged())
        m_measurement->EditNotations(*m_edited);
    CDialog::OnOK();
}
} // namespace quarnet
