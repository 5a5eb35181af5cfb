/*
 * Shows a recording location as a folder and a sample file name, and lets the user replace it
 * through a file dialog or the full editor. Both routes end in SetLocation, which swaps in a fresh
 * copy, calls the OnLocationChanged hook and refreshes the fields. A location may be set before
 * the window exists; OnInitDialog then shows it.
 */
#include "korvalis/acquisition/RecordingLocationBaseDialog.h"

#include "basalt/FolderPaths.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "korvalis/acquisition/AdvRecordingLocationDialog.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/acquisition/RecordingLocationDialog.h"
#include "korvalis/document/FilePreviewDialog.h"

namespace quarnet
{
bool ChooseLocationFile(CWnd* parent, const RecordingLocation& current, CRefcountPtr<RecordingLocation>& chosen)
{
    CString filter;
    filter.Format("%s (*.*)|*.*||", TranslateText("S0071", "All files").GetString());
    const CString initial = current.GetSuggestedFilePath();
    // The dialog opens in the location's folder, which the first recording makes anyway; a folder
    // that is not there would leave it in some other one, with no name offered.
    if (current.IsValid() && !IsExistingFile(current.GetDirectory()))
        CreatePath(current.GetDirectory());
    CFilePreviewDialog dialog(FALSE, nullptr, initial.GetString(), 0, filter.GetString(), parent);
    if (dialog.DoModal() != IDOK)
        return false;
    CString folder, name, base;
    // The path is cut in two steps: C:\Data\run.seq gives the name run.seq, then the base run. The
    // extension is dropped and does not reach the new location.
    SplitPath2(dialog.GetPathName(), &folder, &name, 0);
    SplitName2(name, &base, nullptr);
    // A choice without a folder or a name is no location.
    if (folder.IsEmpty() || base.IsEmpty())
        return false;
    SimplifiedNameBuilderTags tags;
    tags.nameText = base;
    tags.mode = e_UniqueCounter;
    tags.digits = 0;
    chosen = CRefcountPtr<RecordingLocation>(new RecordingLocation(folder, tags, current.GetFlags()));
    return true;
}

RecordingLocationBaseDialog::RecordingLocationBaseDialog(UINT templateId, const RecordingLocation& location,
                                                         CWnd* parent)
    : CDialog(templateId, parent), m_location(new RecordingLocation(location))
{
    // The templates must be registered before the dialog window is created from templateId.
    // Repeated calls cost nothing, as the registration runs once.
    RegisterRecordingLocationTemplates();
}

RecordingLocationBaseDialog::~RecordingLocationBaseDialog() = default;

void RecordingLocationBaseDialog::SetLocation(const CRefcountPtr<RecordingLocation>& location)
{
    // Null keeps the old location, so m_location stays non-null; the other methods dereference it
    // unchecked.
    if (!location)
        return;
    // The dialog edits a copy of its own; the caller's location stays as it was.
    m_location = CRefcountPtr<RecordingLocation>(new RecordingLocation(*location));
    // The hook runs before the fields are filled, so a change an override makes to the location is
    // already in the text shown.
    OnLocationChanged(m_location);
    ShowLocation();
}

void RecordingLocationBaseDialog::EnableLocationControls(bool enable)
{
    // A control that the template lacks is skipped.
    for (const int id : {kDirectory, kSampleName, kChange, kAdvanced})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(enable ? TRUE : FALSE);
}

void RecordingLocationBaseDialog::ShowLocation()
{
    // Without a window there are no fields to fill yet; OnInitDialog calls this again once they
    // exist.
    if (!m_hWnd)
        return;
    SetDlgItemText(kDirectory, m_location->GetDirectory().GetString());
    SetDlgItemText(kSampleName, m_location->GetSampleFileName().GetString());
}

BOOL RecordingLocationBaseDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    ShowLocation();
    return TRUE;
}

BOOL RecordingLocationBaseDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED)
        switch (LOWORD(wParam))
        {
        case kChange:
        {
            CRefcountPtr<RecordingLocation> chosen;
            if (ChooseLocationFile(this, *m_location, chosen))
                SetLocation(chosen);
            return TRUE;
        }
        case kAdvanced:
        {
            // Only OK takes over the editor's location; after Cancel m_location still points to
            // the same object.
            AdvRecordingLocationDialog editor(*m_location, this);
            if (editor.DoModal() == IDOK)
                SetLocation(editor.GetLocation());
            return TRUE;
        }
        default:
            break;
        }
    return CDialog::OnCommand(wParam, lParam);
}
} // namespace quarnet
