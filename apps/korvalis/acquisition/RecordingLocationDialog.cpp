/*
 * Builds the dialog templates of the location dialogs in code and runs the dialog that adds the
 * choice between one file and separate frame files. The base constructor triggers the
 * registration, so the templates exist before a window is made from them. The save-sequence and
 * trend dialogs share one item list and one class; the template id held by the window tells them
 * apart. The check box and the location's one-file flag have opposite senses, and each transfer
 * between them inverts the value.
 */
#include "korvalis/acquisition/RecordingLocationDialog.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "korvalis/acquisition/AdvRecordingLocationDialog.h"
#include "korvalis/acquisition/RecordingLocation.h"

#include <mutex>

namespace quarnet
{
namespace
{
// Shared by the three templates: a captioned popup with a system menu and a fixed frame, so the
// user cannot resize it and the item coordinates can be constant.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME;

// The location's part shared by 189 and 420: folder, sample name, change and "::".
std::vector<afx::DialogItemTemplate> LocationItems(const char* checkText)
{
    using D = RecordingLocationDialog;
    // OK and Cancel must stay the last two entries, because the trend template cuts off exactly
    // two items from the end to put its own rows there. The order is also the tab order.
    return {
        {"Button", 0xFFFF, "QV001929_Storage location", 7, 4, 246, 56, BS_GROUPBOX},
        {"Edit", D::kDirectory, "", 14, 16, 232, 14, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL},
        {"Edit", D::kSampleName, "", 14, 36, 150, 14, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL},
        {"Button", D::kChange, "**(D0259_Change) ...", 168, 36, 56, 14, WS_TABSTOP},
        {"Button", D::kAdvanced, "::", 228, 36, 18, 14, WS_TABSTOP},
        {"Button", D::kStoreSeparately, checkText, 7, 66, 160, 10, WS_TABSTOP | BS_AUTOCHECKBOX},
        {"Button", IDOK, "D0000_OK", 149, 83, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
        {"Button", IDCANCEL, "D0001_Cancel", 203, 83, 50, 14, WS_TABSTOP},
    };
}
} // namespace

void RegisterRecordingLocationTemplates()
{
    // Each dialog construction comes through here, but the lambda completes only once per process.
    // If it throws, the flag stays unset and the next call tries again.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = RecordingLocationDialog;
            afx::RegisterDialog(nullptr,
                                afx::DialogTemplate{D::IDD, "D0285_Save Sequence", 0, 0, 260, 104, kDialogStyle,
                                                    "MS Shell Dlg", 8, LocationItems("D0288_Store frames separately")});
            // The trend recording dialog adds the file format and the aggregate time; OK starts.
            std::vector<afx::DialogItemTemplate> trend = LocationItems("");
            // Drops the shared OK and Cancel: of the 8 items 6 remain, and the 8 added below make
            // 14. The check box stays among them with an empty text; it overlaps the row at y 66,
            // which is why OnInitDialog hides it.
            trend.resize(trend.size() - 2);
            // The extra rows push OK and Cancel from y 83 to 106, and the dialog grows by the same
            // 23 units, from 104 to 127. The combo box's height of 60 includes its dropped-down
            // list. The spin control has no UDS_AUTOBUDDY, so the template alone does not tie it
            // to the edit field.
            trend.insert(
                trend.end(),
                {
                    {"Static", 0xFFFF, "**(QV002935_Save as type):", 7, 68, 110, 8, SS_LEFT},
                    {"ComboBox", D::kTrendFormat, "", 120, 66, 133, 60, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                    {"Static", 0xFFFF, "**(QV002232_Aggregate measurements (recording)):", 7, 86, 150, 8, SS_LEFT},
                    {"Edit", D::kTrendAggregateTime, "", 160, 84, 50, 14, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
                    {"msctls_updown32", D::kTrendAggregateSpin, "", 210, 84, 11, 14, UDS_ALIGNRIGHT | UDS_ARROWKEYS},
                    {"Static", 0xFFFF, "QV000780_s", 225, 86, 28, 8, SS_LEFT},
                    {"Button", IDOK, "V0002_Start", 149, 106, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                    {"Button", IDCANCEL, "D0001_Cancel", 203, 106, 50, 14, WS_TABSTOP},
                });
            afx::RegisterDialog(nullptr, afx::DialogTemplate{D::IDD_TREND, "QV002231_Trend Recording", 0, 0, 260, 127,
                                                             kDialogStyle, "MS Shell Dlg", 8, std::move(trend)});
            using A = AdvRecordingLocationDialog;
            // WS_GROUP is left out here and added only to the first radio button. The group runs
            // from there to the next item with WS_GROUP, the frame tag box, so checking one of the
            // five modes clears the other four. Their ids run on from kModeFirst without gaps.
            // Further down, the digits field must stand directly before its spin control, since
            // UDS_AUTOBUDDY takes the preceding control as the buddy.
            const DWORD radio = WS_TABSTOP | BS_AUTORADIOBUTTON;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    A::IDD,
                    "QV001929_Storage location",
                    0,
                    0,
                    264,
                    190,
                    kDialogStyle,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", 0xFFFF, "**(QV001977_Folder):", 7, 7, 196, 8, SS_LEFT},
                        {"Edit", A::kFolder, "", 7, 17, 196, 14, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
                        {"Button", A::kBrowse, "**(D0002_Browse) ...", 207, 17, 50, 14, WS_TABSTOP},
                        {"Static", 0xFFFF, "**(V0005_Name):", 7, 36, 250, 8, SS_LEFT},
                        {"Edit", A::kName, "", 7, 46, 250, 14, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
                        {"Edit", A::kSample, "", 7, 64, 250, 14, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL},
                        {"Button", 0xFFFF, "QV001971_Make filename unique", 7, 84, 160, 78, BS_GROUPBOX},
                        {"Button", A::kModeFirst, "QV001972_Counter", 14, 96, 146, 10, WS_GROUP | radio},
                        {"Button", A::kModeFirst + 1, "QV001973_Date (+counter)", 14, 108, 146, 10, radio},
                        {"Button", A::kModeFirst + 2, "QV001973A_Date and Hour (+counter)", 14, 120, 146, 10, radio},
                        {"Button", A::kModeFirst + 3, "QV001974_Date and Time", 14, 132, 146, 10, radio},
                        {"Button", A::kModeFirst + 4, "QV001975_Custom Tags", 14, 144, 146, 10, radio},
                        {"Button", A::kFrameTag, "QV001786_Frame Tag", 175, 96, 82, 10,
                         WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Static", 0xFFFF, "QV001976_Digits in counter:", 175, 112, 82, 8, SS_LEFT},
                        {"Edit", A::kDigits, "", 175, 124, 40, 14, WS_BORDER | WS_TABSTOP | ES_NUMBER},
                        {"msctls_updown32", A::kDigitsSpin, "", 215, 124, 10, 14,
                         UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT},
                        {"Button", IDOK, "D0000_OK", 153, 169, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 207, 169, 50, 14, WS_TABSTOP},
                    }});
        });
}

RecordingLocationDialog::RecordingLocationDialog(const RecordingLocation& location, CWnd* parent)
    : RecordingLocationBaseDialog(IDD, location, parent)
{
}

// The empty tag type only selects this overload, which differs from the public one in the template
// id. It is protected, so only a derived class can ask for the trend template.
RecordingLocationDialog::RecordingLocationDialog(const RecordingLocation& location, CWnd* parent, TrendTemplate)
    : RecordingLocationBaseDialog(IDD_TREND, location, parent)
{
}

RecordingLocationDialog::~RecordingLocationDialog() = default;

BOOL RecordingLocationDialog::OnInitDialog()
{
    RecordingLocationBaseDialog::OnInitDialog();
    // A location with kFramesInOneFile set shows an unchecked box; one without it shows a checked
    // box.
    CheckDlgButton(kStoreSeparately,
                   m_location->HasFlag(RecordingLocation::kFramesInOneFile) ? BST_UNCHECKED : BST_CHECKED);
    // The trend recording dialog's frames always go into one file.
    if (GetDlgItem(kStoreSeparately) && m_lpszTemplateName == IDD_TREND)
        GetDlgItem(kStoreSeparately)->ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL RecordingLocationDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The click is stored at once rather than on OK, so a file dialog or editor opened afterwards
    // starts from a location that already carries the choice; ChooseLocationFile copies the flags
    // into the new location.
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kStoreSeparately)
    {
        m_location->SetFramesInOneFile(IsDlgButtonChecked(kStoreSeparately) != BST_CHECKED);
        return TRUE;
    }
    return RecordingLocationBaseDialog::OnCommand(wParam, lParam);
}

void RecordingLocationDialog::OnOK()
{
    // The box as it shows is the choice, also when it was set without a click.
    if (GetDlgItem(kStoreSeparately) && m_lpszTemplateName != IDD_TREND)
        m_location->SetFramesInOneFile(IsDlgButtonChecked(kStoreSeparately) != BST_CHECKED);
    // The base call ends the dialog with IDOK, so the flag has to be in m_location before it. In
    // the trend dialog the hidden box is not read, and the location keeps the flag it has.
    RecordingLocationBaseDialog::OnOK();
}
} // namespace quarnet
