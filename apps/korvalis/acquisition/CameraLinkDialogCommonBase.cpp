/*
 * Keeps two rate rows, the averaging list and the buffer length consistent while the user edits
 * them. Each rate row is a number with a unit; ComputeRateRange derives its limits, and the
 * processing row is also bounded by the acquisition row. ReadSettings collects the controls for
 * the duration text, the state of the "More" area and derived dialogs. Code that writes to
 * controls raises m_updating, so that the change handlers ignore it. OnInitDialog has to run
 * before the setup functions, and the acquisition row must be set up before the processing row.
 */
#include "korvalis/acquisition/CameraLinkDialogCommonBase.h"

#include "afx/Controls.h"
#include "afx/Messages.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "feedcore/FrameRateUnit.h"
#include "korvalis/acquisition/CameraLinkSettings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace quarnet
{
namespace
{
const char kMoreArea[] = "More";
// The fastest rate a row offers where the processing rule sets no limit: a million frames per
// second keeps every rate positive and finite in all units.
constexpr double kFastestFPS = 1e6;
// Applies only when the unit is frames per second; the other units have no limit at the slow end.
constexpr double kSlowestFPS = 0.1;

// Decimals that show the value exactly (up to 10), at least one: a value of 0.04 s/frame must
// not read back as 0.
int DisplayDecimalsOf(double value)
{
    // Infinity and NaN have no exact decimals, so they get the minimum.
    if (!std::isfinite(value))
        return 1;
    // Takes the first power of ten that makes the value whole: 0.04 gives 0.4, then 4, so 2
    // decimals; 0.125 needs 3.
    for (int decimals = 1; decimals < 10; ++decimals)
    {
        const double scale = std::pow(10.0, decimals);
        const double scaled = value * scale;
        // Binary rounding leaves tiny remainders after scaling. The tolerance grows with the
        // scaled value, so that these do not ask for extra decimals.
        if (std::fabs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, std::fabs(scaled)))
            return decimals;
    }
    return 10;
}

struct AveragingEntry
{
    // Null stands for the translated "Off", which goes with one frame, that is, no averaging.
    const char* text;
    int frames;
};
const AveragingEntry kAveraging[] = {{nullptr, 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"10", 10}};
} // namespace

// Only the rate spins need UDN_DELTAPOS, because they step in decimals. The edit notifications
// also arrive when the program writes a text, hence the m_updating checks in the handlers.
BEGIN_MESSAGE_MAP(CameraLinkDialogCommonBase, CDialog)
ON_EN_CHANGE(CameraLinkDialogCommonBase::IDC_FRAME_RATE, OnFrameRateChanged)
ON_CBN_SELCHANGE(CameraLinkDialogCommonBase::IDC_FRAME_RATE_UNIT, OnFrameRateUnitChanged)
ON_EN_CHANGE(CameraLinkDialogCommonBase::IDC_PROCESSING_RATE, OnProcessingRateChanged)
ON_CBN_SELCHANGE(CameraLinkDialogCommonBase::IDC_PROCESSING_RATE_UNIT, OnProcessingRateUnitChanged)
ON_EN_CHANGE(CameraLinkDialogCommonBase::IDC_BUFFER_LENGTH, OnBufferLengthChanged)
ON_BN_CLICKED(CameraLinkDialogCommonBase::IDC_MORE, OnMoreClicked)
ON_NOTIFY(UDN_DELTAPOS, CameraLinkDialogCommonBase::IDC_FRAME_RATE_SPIN, OnFrameRateDeltaPos)
ON_NOTIFY(UDN_DELTAPOS, CameraLinkDialogCommonBase::IDC_PROCESSING_RATE_SPIN, OnProcessingRateDeltaPos)
END_MESSAGE_MAP()

CameraLinkDialogCommonBase::CameraLinkDialogCommonBase(UINT templateId, CWnd* parent)
    : CDialog(templateId, parent), m_rateHosts{
                                       CDialogItemSpinHost(*this, IDC_FRAME_RATE, IDC_FRAME_RATE_SPIN),
                                       CDialogItemSpinHost(*this, IDC_PROCESSING_RATE, IDC_PROCESSING_RATE_SPIN)}
{
}

CameraLinkDialogCommonBase::~CameraLinkDialogCommonBase()
{
    // Detaches the spins from the host objects, so that none keeps a pointer to a host while the
    // members are being destroyed.
    for (auto& spin : m_rateSpins)
        spin.SetHost(nullptr);
}

BOOL CameraLinkDialogCommonBase::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    const struct
    {
        UINT spin;
        UINT buddy;
    } spins[] = {{IDC_FRAME_RATE_SPIN, IDC_FRAME_RATE},
                 {IDC_PROCESSING_RATE_SPIN, IDC_PROCESSING_RATE},
                 {IDC_BUFFER_LENGTH_SPIN, IDC_BUFFER_LENGTH}};
    // Links each spin to its edit field explicitly, independent of the control order in a
    // template. A pair with a missing control is skipped.
    for (const auto& s : spins)
        if (CWnd* spin = GetDlgItem(static_cast<int>(s.spin)))
            if (CWnd* buddy = GetDlgItem(static_cast<int>(s.buddy)))
                spin->SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy->GetSafeHwnd()));
    for (int row = 0; row < 2; ++row)
        m_rateSpins[row].SetHost(&m_rateHosts[row]);

    // The processing rate and the averaging form the "More" area: the band from the processing
    // rate's row down to the buffer length's row, which follows the averaging in both templates.
    m_collapser.RegisterInitialPositions(this);
    m_collapser.AddArea(kMoreArea, IDC_PROCESSING_RATE, IDC_BUFFER_LENGTH);
    // Starts collapsed; SyncMoreArea opens it when the settings call for it.
    m_collapser.CollapseArea(kMoreArea);
    m_collapser.Layout();
    return TRUE;
}

// Every unit except frames per second is treated as time per frame, where a faster rate is a
// smaller number. The fastest rate is therefore the upper limit in the first case and the lower
// limit in the others.
void CameraLinkDialogCommonBase::ComputeRateRange(int row, int unit, double& lower, double& upper)
{
    if (unit == e_FrameRateUnit_FPS)
    {
        lower = kSlowestFPS;
        upper = kFastestFPS;
    }
    else
    {
        // In seconds per frame this is 0.000001.
        lower = FPSToFrameRate(kFastestFPS, unit);
        upper = std::numeric_limits<double>::max();
    }
    if (row != kProcessingRow)
        return;
    double acquisition = 0;
    int acquisitionUnit = 0;
    // Reads the live controls rather than stored settings, so the limit follows what the user is
    // typing.
    ReadRate(kAcquisitionRow, acquisition, acquisitionUnit);
    const double fps = FrameRateWithUnitToFPS(acquisition, acquisitionUnit);
    // A rate of practically zero sets no limit for the processing row.
    if (std::fabs(fps) <= 1e-5)
        return;
    // Processing may not be faster than acquisition. At 25 frames per second the upper limit
    // becomes 25, or in seconds per frame the lower limit becomes 0.04. An acquisition of 0.05
    // frames per second leaves 0.05 as both limits.
    if (unit == e_FrameRateUnit_FPS)
        upper = std::min(upper, FPSToFrameRate(fps, e_FrameRateUnit_FPS));
    else
        lower = std::max(lower, FPSToFrameRate(fps, unit));
    // An acquisition slower than the slowest value of the unit leaves that one value, never an
    // empty range.
    lower = std::min(lower, upper);
}

void CameraLinkDialogCommonBase::ReadRate(int row, double& value, int& unit)
{
    // Stays in force when the list is missing or has no selection.
    unit = e_FrameRateUnit_FPS;
    if (auto* list = static_cast<CComboBox*>(GetDlgItem(static_cast<int>(UnitListOf(row)))))
    {
        const int selected = list->GetCurSel();
        // The unit is stored as item data, so it does not depend on the position in the list.
        if (selected >= 0)
            unit = static_cast<int>(list->GetItemData(selected));
    }
    value = m_rateSpins[row].GetPosition();
}

void CameraLinkDialogCommonBase::SetupRateRow(int row, double value, int unit)
{
    // The former state is restored at the end instead of false, so a call made during another
    // update does not end that update early.
    const bool updating = m_updating;
    m_updating = true;
    if (auto* list = static_cast<CComboBox*>(GetDlgItem(static_cast<int>(UnitListOf(row)))))
    {
        list->ResetContent();
        int selected = -1;
        for (int u = 0; u < e_FrameRateUnit_Count; ++u)
        {
            const int index = list->AddString(FrameRateUnitToDisplayString(u).GetString());
            list->SetItemData(index, static_cast<DWORD_PTR>(u));
            if (u == unit)
                selected = index;
        }
        // An unknown unit is replaced by frames per second; the number itself is not converted.
        if (selected < 0)
        {
            selected = 0;
            unit = e_FrameRateUnit_FPS;
        }
        list->SetCurSel(selected);
    }
    double lower = 0;
    double upper = 0;
    ComputeRateRange(row, unit, lower, upper);
    CDoubleSpinButtonCtrl& spin = m_rateSpins[row];
    spin.SetRange(lower, upper);
    // Set before the position, so that the text is written with enough digits; with one decimal
    // 0.04 would lose its value.
    spin.SetDecimals(1, DisplayDecimalsOf(value));
    spin.SetDefaultValue(1);
    spin.SetPosition(value);
    // Remembers the rate asked for, whatever the limits allow at the moment; UpdateRateRange uses
    // it again.
    if (row == kProcessingRow)
        m_processingValue = value;
    m_updating = updating;
}

void CameraLinkDialogCommonBase::UpdateRateRange(int row)
{
    double value = 0;
    int unit = 0;
    ReadRate(row, value, unit);
    double lower = 0;
    double upper = 0;
    ComputeRateRange(row, unit, lower, upper);
    m_rateSpins[row].SetRange(lower, upper);
    // Starts again from the remembered rate, not from the one shown. If 25 is wanted and the user
    // types 30 as the acquisition rate, the limit is 3 after the first digit; at 30 the 25 comes
    // back.
    if (row == kProcessingRow)
    {
        const bool updating = m_updating;
        // Keeps OnProcessingRateChanged from overwriting m_processingValue with a limited value.
        m_updating = true;
        m_rateSpins[row].SetDecimals(1, DisplayDecimalsOf(std::clamp(m_processingValue, lower, upper)));
        m_rateSpins[row].SetPosition(m_processingValue);
        m_updating = updating;
    }
}

void CameraLinkDialogCommonBase::FillAveragingList(int framesToAverage)
{
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_AVERAGING));
    if (!list)
        return;
    const bool updating = m_updating;
    m_updating = true;
    list->ResetContent();
    // A count that is not in the table, such as 7, leaves the first entry selected.
    int selected = 0;
    for (const AveragingEntry& entry : kAveraging)
    {
        const CString text = entry.text ? CString(entry.text) : TranslateText("OS031", "Off");
        const int index = list->AddString(text.GetString());
        list->SetItemData(index, static_cast<DWORD_PTR>(entry.frames));
        if (entry.frames == framesToAverage)
            selected = index;
    }
    list->SetCurSel(selected);
    m_updating = updating;
}

void CameraLinkDialogCommonBase::SetupBufferSpin(int frames)
{
    const bool updating = m_updating;
    m_updating = true;
    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_BUFFER_LENGTH_SPIN)))
    {
        // The buffer holds at least one frame.
        spin->SetRange32(1, INT_MAX);
        spin->SetPos32(frames);
    }
    m_updating = updating;
}

void CameraLinkDialogCommonBase::SyncMoreArea()
{
    // Checked before reading, because ReadSettings looks at the processing rate and the averaging
    // only while the box is checked. Otherwise it would copy the acquisition rate and never find a
    // difference.
    CheckDlgButton(IDC_MORE, BST_CHECKED);
    CameraLinkSettings settings;
    if (!ReadSettings(settings))
        return;
    // A rate that is no number differs from everything, so the area shows it.
    const bool differs = !(settings.ProcessingFrameRate == settings.FrameRate) ||
                         settings.ProcessingFrameRateUnit != settings.FrameRateUnit || settings.FramesToAverage != 1;
    // Number and unit are compared separately, so 25 frames per second and 0.04 seconds per frame
    // count as different although they are equally fast.
    CheckDlgButton(IDC_MORE, differs ? BST_CHECKED : BST_UNCHECKED);
    ShowMore(differs);
}

void CameraLinkDialogCommonBase::ShowBufferDuration(int frames, double processingRate, int processingUnit)
{
    // The length counts processing frames, so the processing rate sets the duration: 250 frames at
    // 25 frames per second last 10 s.
    const CString text = TranslateText("QV001610", "frames") + " (" +
                         TimeLengthString(frames, FrameRateWithUnitToFPS(processingRate, processingUnit)) + ")";
    SetDlgItemText(IDC_BUFFER_DURATION, text.GetString());
}

bool CameraLinkDialogCommonBase::ReadSettings(CameraLinkSettings& settings)
{
    // Without a window or a frame rate field the settings are left untouched.
    if (!GetSafeHwnd() || !GetDlgItem(IDC_FRAME_RATE))
        return false;
    double rate = 0;
    int unit = 0;
    ReadRate(kAcquisitionRow, rate, unit);
    settings.FrameRate = rate;
    settings.FrameRateUnit = static_cast<e_FrameRateUnit>(unit);
    if (IsDlgButtonChecked(IDC_MORE) == BST_CHECKED)
    {
        ReadRate(kProcessingRow, rate, unit);
        settings.ProcessingFrameRate = rate;
        settings.ProcessingFrameRateUnit = static_cast<e_FrameRateUnit>(unit);
        settings.FramesToAverage = 1;
        if (auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_AVERAGING)))
        {
            const int selected = list->GetCurSel();
            if (selected >= 0)
                settings.FramesToAverage = static_cast<int>(list->GetItemData(selected));
        }
    }
    else
    {
        // With the box unchecked the processing rate follows the acquisition rate and averaging is
        // off, whatever the hidden controls still contain.
        settings.ProcessingFrameRate = settings.FrameRate;
        settings.ProcessingFrameRateUnit = settings.FrameRateUnit;
        settings.FramesToAverage = 1;
    }
    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_BUFFER_LENGTH_SPIN)))
        settings.BufferLengthInFrames = spin->GetPos32();
    return true;
}

void CameraLinkDialogCommonBase::RefreshBufferDuration()
{
    CameraLinkSettings settings;
    // Going through ReadSettings makes the duration use the acquisition rate while the "More" box
    // is unchecked.
    if (ReadSettings(settings))
        ShowBufferDuration(settings.BufferLengthInFrames, settings.ProcessingFrameRate,
                           settings.ProcessingFrameRateUnit);
}

void CameraLinkDialogCommonBase::ShowMore(bool show)
{
    m_collapser.ShowArea(kMoreArea, show);
    m_collapser.Layout();
}

void CameraLinkDialogCommonBase::OnFrameRateChanged()
{
    if (m_updating)
        return;
    // The limits of the processing row depend on the acquisition rate, so each change to it moves
    // them.
    UpdateRateRange(kProcessingRow);
    RefreshBufferDuration();
}

void CameraLinkDialogCommonBase::OnFrameRateUnitChanged()
{
    if (m_updating)
        return;
    // The acquisition row goes first, because the processing limits are then computed from it.
    UpdateRateRange(kAcquisitionRow);
    UpdateRateRange(kProcessingRow);
    RefreshBufferDuration();
}

void CameraLinkDialogCommonBase::OnProcessingRateChanged()
{
    if (m_updating)
        return;
    double value = 0;
    int unit = 0;
    ReadRate(kProcessingRow, value, unit);
    // Takes over what the user entered; changes made by the program have already returned above.
    m_processingValue = value;
    RefreshBufferDuration();
}

void CameraLinkDialogCommonBase::OnProcessingRateUnitChanged()
{
    if (m_updating)
        return;
    // The number is kept and only its limits are recomputed: 25 stays 25 in the new unit if the
    // limits allow it.
    UpdateRateRange(kProcessingRow);
    RefreshBufferDuration();
}

void CameraLinkDialogCommonBase::OnBufferLengthChanged()
{
    if (m_updating)
        return;
    RefreshBufferDuration();
}

void CameraLinkDialogCommonBase::OnMoreClicked()
{
    if (m_updating)
        return;
    ShowMore(IsDlgButtonChecked(IDC_MORE) == BST_CHECKED);
}

void CameraLinkDialogCommonBase::OnFrameRateDeltaPos(NMHDR* header, LRESULT* result)
{
    auto* updown = reinterpret_cast<NMUPDOWN*>(header);
    // A missing header counts as no step. The result goes back to the up-down control, where a
    // nonzero value stops it from making its own whole-number move.
    int delta = updown ? updown->iDelta : 0;
    *result = m_rateSpins[kAcquisitionRow].OnDeltaPos(&delta);
}

void CameraLinkDialogCommonBase::OnProcessingRateDeltaPos(NMHDR* header, LRESULT* result)
{
    auto* updown = reinterpret_cast<NMUPDOWN*>(header);
    // OnDeltaPos takes the step by pointer, so it gets a local copy and the notification's own
    // data stays unchanged.
    int delta = updown ? updown->iDelta : 0;
    *result = m_rateSpins[kProcessingRow].OnDeltaPos(&delta);
}
} // namespace quarnet
