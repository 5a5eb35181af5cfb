/*
 * Turns a recording location into dialog controls and back again. OnInitDialog fills the controls
 * from the simplified tags of the dialog's own copy, and BuildLocation goes the other way, reading
 * the controls into a fresh location. The sample name, the start folder for browsing and the
 * result of OK come from BuildLocation, so the sample shows the naming that OK would keep. Edits
 * and mode clicks count only once m_ready is set, after the controls are filled.
 */
#include "korvalis/acquisition/AdvRecordingLocationDialog.h"

#include "afx/Controls.h"
#include "basalt/NameBuilder.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/acquisition/RecordingLocationDialog.h"
#include "shell/BrowseForFolder.h"

namespace quarnet
{
namespace
{
// Bounds both the spin range and the value that BuildLocation accepts.
constexpr int kMaxDigits = 16;
}

AdvRecordingLocationDialog::AdvRecordingLocationDialog(const RecordingLocation& location, CWnd* parent)
    : CDialog(IDD, parent), m_location(new RecordingLocation(location))
{
    RegisterRecordingLocationTemplates();
}

AdvRecordingLocationDialog::~AdvRecordingLocationDialog() = default;

BOOL AdvRecordingLocationDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    SimplifiedNameBuilderTags tags;
    m_location->GetSimplifiedTags(tags);
    // A mode without a radio button falls back to 0; mode 3 checks button 733.
    const int mode = tags.mode < 0 || tags.mode > kModeLast - kModeFirst ? 0 : tags.mode;
    CheckRadioButton(kModeFirst, kModeLast, kModeFirst + mode);
    CheckDlgButton(kFrameTag, tags.frameTag ? BST_CHECKED : BST_UNCHECKED);
    Spin(UDM_SETRANGE32, 0, kMaxDigits);
    Spin(UDM_SETPOS32, 0, tags.digits);
    SetDlgItemText(kFolder, m_location->GetDirectory().GetString());
    SetDlgItemText(kName, tags.nameText.GetString());
    if (auto* name = dynamic_cast<CEdit*>(GetDlgItem(kName)))
    {
        // Puts the caret behind the text with nothing selected, so typing appends instead of
        // replacing the name.
        name->SetSel(tags.nameText.GetLength(), tags.nameText.GetLength());
        GotoDlgCtrl(name);
    }
    // Set only now, because filling the edit fields raises EN_CHANGE and would build samples from
    // half-filled controls. The two calls below make up for the ignored changes.
    m_ready = true;
    EnableDigits();
    UpdateSample();
    return FALSE; // the focus is on the name
}

CRefcountPtr<RecordingLocation> AdvRecordingLocationDialog::BuildLocation()
{
    CString folder;
    GetDlgItemText(kFolder, folder);
    SimplifiedNameBuilderTags tags;
    GetDlgItemText(kName, tags.nameText);
    const int checked = GetCheckedRadioButton(kModeFirst, kModeLast);
    // GetCheckedRadioButton returns 0 when no button is checked, which gives mode 0.
    tags.mode = checked >= kModeFirst ? checked - kModeFirst : 0;
    BOOL error = FALSE;
    const int digits = static_cast<int>(Spin(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)));
    // Keeps the count in range whatever the control returns: 20 becomes 16, a negative value 0.
    tags.digits = digits < 0 ? 0 : (digits > kMaxDigits ? kMaxDigits : digits);
    tags.frameTag = IsDlgButtonChecked(kFrameTag) == BST_CHECKED;
    // Custom tags that cannot tell names apart get a counter.
    if (tags.mode == e_UniqueCustomTags && !CNameBuilder::IsUnique(tags.nameText))
    {
        // Changes only the location being built; the radio buttons keep showing the custom-tags
        // mode.
        tags.mode = e_UniqueCounter;
        tags.digits = 0;
    }
    // The flags have no control here, so they are carried over from the current location.
    return CRefcountPtr<RecordingLocation>(new RecordingLocation(folder, tags, m_location->GetFlags()));
}

LRESULT AdvRecordingLocationDialog::Spin(UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* spin = GetDlgItem(kDigitsSpin);
    return spin ? spin->SendMessage(message, wParam, lParam) : 0;
}

void AdvRecordingLocationDialog::EnableDigits()
{
    const int checked = GetCheckedRadioButton(kModeFirst, kModeLast);
    // Relies on the order of the mode values: those up to e_UniqueDateHourCounter take digits,
    // later ones do not. With no button checked the digits are disabled too.
    const BOOL enable = checked >= kModeFirst && checked <= kModeFirst + e_UniqueDateHourCounter;
    for (const int id : {kDigits, kDigitsSpin})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(enable);
}

void AdvRecordingLocationDialog::UpdateSample()
{
    SetDlgItemText(kSample, BuildLocation()->GetSampleFileName().GetString());
}

void AdvRecordingLocationDialog::OnBrowse()
{
    const CRefcountPtr<RecordingLocation> location = BuildLocation();
    const CString title = TranslateText("SD014", "Select folder to save images into:");
    char name[MAX_PATH] = {};
    BROWSEINFO info;
    info.hwndOwner = GetSafeHwnd();
    LPITEMIDLIST start = ILCreateFromPath(location->GetDirectory());
    info.pidlRoot = start;
    info.pszDisplayName = name;
    info.lpszTitle = title.GetString();
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    LPITEMIDLIST list = SHBrowseForFolder(&info);
    ILFree(start);
    // Null when the user cancels; the folder field then stays as it was.
    if (!list)
        return;
    char folder[MAX_PATH] = {};
    // Fails for shell items without a file system path, which leaves the folder alone. A new text
    // raises EN_CHANGE, and OnCommand then refreshes the sample.
    if (SHGetPathFromIDList(list, folder))
        SetDlgItemText(kFolder, folder);
    ILFree(list);
}

BOOL AdvRecordingLocationDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (m_ready && code == EN_CHANGE && (id == kFolder || id == kName || id == kDigits))
    {
        EnableDigits();
        UpdateSample();
        return TRUE;
    }
    if (code == BN_CLICKED)
    {
        if (id == kBrowse)
        {
            OnBrowse();
            return TRUE;
        }
        if (m_ready && ((id >= kModeFirst && id <= kModeLast) || id == kFrameTag))
        {
            // The modes with a date start their counter without digits.
            if (id == kModeFirst + e_UniqueDateCounter || id == kModeFirst + e_UniqueDateHourCounter)
                Spin(UDM_SETPOS32, 0, 0);
            EnableDigits();
            UpdateSample();
            return TRUE;
        }
    }
    // OK, Cancel and changes arriving before m_ready take the normal route.
    return CDialog::OnCommand(wParam, lParam);
}

void AdvRecordingLocationDialog::OnOK()
{
    // Replaces the copy on OK only, so after Cancel GetLocation still returns the location as it
    // was passed in.
    m_location = BuildLocation();
    CDialog::OnOK();
}
} // namespace quarnet
