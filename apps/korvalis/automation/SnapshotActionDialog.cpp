/*
 * Edits a snapshot routine's options and target location in a panel without an OK step.
 * OnInitDialog fills the controls from the routine; after that OnCommand answers a click or a list
 * choice by having StoreOptions rebuild the options word from the controls and set it in the
 * routine. The location takes its own path: the two choosers hand a new object to SetLocation,
 * which updates the routine and the read-only edits. Without a routine the panel starts from
 * options 0 and the default location, and changes stay in the panel.
 */
#include "korvalis/automation/SnapshotActionDialog.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/acquisition/AdvRecordingLocationDialog.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/acquisition/RecordingLocationBaseDialog.h"
#include "korvalis/automation/ActionRoutineSnapshot.h"

#include <mutex>

namespace quarnet
{
namespace
{
// Called by every constructor; call_once lets the first one register the template and makes the
// others, even on another thread, skip it.
void RegisterSnapshotPanelTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = SnapshotActionDialog;
            const DWORD check = WS_TABSTOP | BS_AUTOCHECKBOX;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "",
                    0,
                    0,
                    240,
                    124,
                    WS_CHILD,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Button", D::kShowOnScreen, "QV002294_Show on screen", 0, 4, 233, 10, check},
                        {"Button", D::kSaveToDisk, "QV002295_Save to disk:", 0, 21, 233, 10, check},
                        {"Edit", D::kDirectory, "", 17, 35, 222, 12, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL},
                        {"Edit", D::kSampleName, "", 17, 51, 222, 12, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL},
                        {"Button", D::kChange, "**(D0259_Change) ...", 171, 68, 51, 14, WS_TABSTOP},
                        {"Button", D::kAdvanced, "::", 223, 68, 16, 14, WS_TABSTOP},
                        {"Static", D::kFormatLabel, "**(QV002935_Save as type):", 17, 74, 131, 8, SS_LEFT},
                        {"ComboBox", D::kFormatList, "", 17, 85, 111, 30, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                        {"Button", D::kJpegPreview, "QV002225_Also save preview image in jpeg format", 17, 105, 150, 16,
                         check},
                    }});
        });
}

// The list's format bit of the format code the options save in (0: the program's own format), so
// the list shows the format that is written when several bits are set.
int SnapshotFormatBitOfOptions(int options)
{
    using P = SnapshotActionRoutineParams;
    // The first match in this order wins: options with both kFormatJpeg and kFormatCsv give
    // kFormatJpeg.
    for (const int bit : {P::kFormatJpeg, P::kFormatBinary, P::kFormatText, P::kFormatCsv})
        if (options & bit)
            return bit;
    return 0;
}
} // namespace

SnapshotActionDialog::SnapshotActionDialog(ActionRoutineSnapshot* routine)
    : ActionRoutinePanel(IDD), m_routine(routine),
      m_location(routine ? routine->GetEffectiveLocation() : GetDefaultSnapshotLocation())
{
    // The template has to be registered before the panel's window is created from IDD, and that
    // happens after construction.
    RegisterSnapshotPanelTemplate();
}

SnapshotActionDialog::~SnapshotActionDialog() = default;

// The order matters at the end: UpdateEnabled reads the save check and the selected format, so
// both must be set before it runs.
BOOL SnapshotActionDialog::OnInitDialog()
{
    ActionRoutinePanel::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    const int options = m_routine ? m_routine->GetParams().options : 0;
    using P = SnapshotActionRoutineParams;
    CheckDlgButton(kShowOnScreen, (options & P::kShow) ? BST_CHECKED : BST_UNCHECKED);
    // kNoSave is stored inverted: options 0 shows "Save to disk" checked, with the program's own
    // format selected.
    CheckDlgButton(kSaveToDisk, (options & P::kNoSave) ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(kJpegPreview, (options & P::kJpegPreview) ? BST_CHECKED : BST_UNCHECKED);
    FillFormatList(options);
    ShowLocation();
    UpdateEnabled();
    return TRUE;
}

// Rebuilds the list and selects the row whose bits match the options. The bits travel as item
// data, so GetSelectedFormatBits does not depend on the row order.
void SnapshotActionDialog::FillFormatList(int options)
{
    auto* list = static_cast<CComboBox*>(GetDlgItem(kFormatList));
    if (!list)
        return;
    using P = SnapshotActionRoutineParams;
    // Bits 0 stands for the program's own format. It is also what SnapshotFormatBitOfOptions
    // returns when no format bit is set, so that case finds a row too.
    const struct
    {
        CString text;
        int bits;
    } items[] = {
        {TranslateText("IR009", "Analyzed images") + " (*." + P::kOwnExtension + ")", 0},
        {TranslateText("**(S0009_Jpeg Files) (*.jpg)"), P::kFormatJpeg},
        {TranslateText("**(S0011_Excel Files) (*.csv)"), P::kFormatCsv},
        {TranslateText("**(S0010_ASCII Files) (*.txt)"), P::kFormatText},
        {TranslateText("**(QV001785_Binary Files) (*.bin)"), P::kFormatBinary},
    };
    const int shown = SnapshotFormatBitOfOptions(options);
    list->ResetContent();
    for (const auto& item : items)
    {
        // A row that could not be added has no index to attach bits to and is left out.
        const int index = list->AddString(item.text.GetString());
        if (index < 0)
            continue;
        list->SetItemData(index, static_cast<DWORD_PTR>(item.bits));
        if (item.bits == shown)
            list->SetCurSel(index);
    }
}

void SnapshotActionDialog::ShowLocation()
{
    // Before the window exists there is nothing to write to; OnInitDialog calls this again and
    // shows the location held by then.
    if (!m_hWnd || !m_location)
        return;
    SetDlgItemText(kDirectory, m_location->GetDirectory().GetString());
    SetDlgItemText(kSampleName, m_location->GetSampleFileName().GetString());
}

// A null location is ignored, so the panel keeps the one it has.
void SnapshotActionDialog::SetLocation(const CRefcountPtr<RecordingLocation>& location)
{
    if (!location)
        return;
    m_location = location;
    if (m_routine)
    {
        // Changes a copy of the routine's current params, so the options stored there are kept
        // when the location is replaced.
        SnapshotActionRoutineParams params = m_routine->GetParams();
        params.location = location;
        m_routine->SetParams(params);
    }
    ShowLocation();
}

// With no list or no selection the result is 0, the same value as the program's own format.
int SnapshotActionDialog::GetSelectedFormatBits() const
{
    auto* list = static_cast<CComboBox*>(GetDlgItem(kFormatList));
    const int index = list ? list->GetCurSel() : -1;
    return index >= 0 ? static_cast<int>(list->GetItemData(index)) : 0;
}

// Builds the word from zero instead of changing single bits. A routine that had several format
// bits set therefore keeps just the displayed one after the first change made here.
void SnapshotActionDialog::StoreOptions()
{
    using P = SnapshotActionRoutineParams;
    int options = 0;
    if (IsDlgButtonChecked(kShowOnScreen) == BST_CHECKED)
        options |= P::kShow;
    if (IsDlgButtonChecked(kSaveToDisk) != BST_CHECKED)
        options |= P::kNoSave;
    if (IsDlgButtonChecked(kJpegPreview) == BST_CHECKED)
        options |= P::kJpegPreview;
    // The mask keeps the item data from reaching any option bit outside the format field.
    options |= GetSelectedFormatBits() & P::kFormatMask;
    if (m_routine)
    {
        // As in SetLocation, the params are read first so that the other half, here the location,
        // survives.
        SnapshotActionRoutineParams params = m_routine->GetParams();
        params.options = options;
        m_routine->SetParams(params);
    }
    // The save check and the format decide what is enabled, so the rule is applied again after
    // each change.
    UpdateEnabled();
}

// Disabling leaves a control's value alone: the format and the preview check come back as they
// were when saving is switched on again, and StoreOptions still reads them meanwhile.
void SnapshotActionDialog::UpdateEnabled()
{
    const bool saving = IsDlgButtonChecked(kSaveToDisk) == BST_CHECKED;
    for (const int id :
         {int(kDirectory), int(kSampleName), int(kChange), int(kAdvanced), int(kFormatList), int(kFormatLabel)})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(saving ? TRUE : FALSE);
    // A JPEG preview beside a file that is itself a JPEG is not offered, so the check needs saving
    // on and another format.
    const bool jpeg = GetSelectedFormatBits() == SnapshotActionRoutineParams::kFormatJpeg;
    if (CWnd* preview = GetDlgItem(kJpegPreview))
        preview->EnableWindow(saving && !jpeg ? TRUE : FALSE);
}

BOOL SnapshotActionDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (code == BN_CLICKED)
        switch (id)
        {
        case kShowOnScreen:
        case kSaveToDisk:
        case kJpegPreview:
            StoreOptions();
            return TRUE;
        case kChange:
        {
            // The chooser fills this object; it is taken over only when the chooser returns true,
            // so a cancelled choice changes nothing.
            CRefcountPtr<RecordingLocation> chosen;
            if (m_location && ChooseLocationFile(this, *m_location, chosen))
                SetLocation(chosen);
            return TRUE;
        }
        case kAdvanced:
        {
            if (!m_location)
                return TRUE;
            // The result is fetched while the editor object still exists, and only after OK.
            AdvRecordingLocationDialog editor(*m_location, this);
            if (editor.DoModal() == IDOK)
                SetLocation(editor.GetLocation());
            return TRUE;
        }
        default:
            break;
        }
    // Notification codes are shared between control classes, so the code says something only
    // together with the id.
    if (code == CBN_SELCHANGE && id == kFormatList)
    {
        StoreOptions();
        return TRUE;
    }
    return ActionRoutinePanel::OnCommand(wParam, lParam);
}
} // namespace quarnet
