/*
 * Lets the user set the lower and upper limit, and for an area also the edge cut, of the pixels
 * that count. Opening the dialog first begins an undo entry, then finds or makes the masks to edit
 * and stores their values. Edits and clicks only restart a timer; when it fires, the control
 * values go into the masks as a preview. OK writes them once more as final and completes the undo
 * entry, while Cancel restores the opening state and ends the entry as not kept. Both ways stop
 * the timer first and share ApplyValues, which repaints and announces the change.
 */
#include "korvalis/analysis/DialogRangeOI.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaObjectOwner.h"
#include "korvalis/analysis/ImageRangeOI.h"
#include "korvalis/analysis/PixelMask.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <mutex>

namespace quarnet
{
namespace
{
using D = DialogRangeOI;

void RegisterTemplate()
{
    // Each dialog constructed comes through here, but the template is registered a single time per
    // process, also when two threads arrive together.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            constexpr DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
            constexpr DWORD spin = UDS_ALIGNRIGHT | UDS_ARROWKEYS;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "S0025_Range of Interest",
                    0,
                    0,
                    200,
                    124,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", D::kObjectName, "Object", 7, 7, 186, 10, 0},
                        {"Button", D::kLowerCheck, "D0332_Min:", 7, 25, 56, 10, WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Edit", D::kLowerEdit, "", 66, 23, 62, 14, edit},
                        {"msctls_updown32", D::kLowerSpin, "", 128, 23, 11, 14, spin},
                        {"Static", D::kUnit, "", 144, 25, 49, 8, 0},
                        {"Button", D::kUpperCheck, "D0331_Max:", 7, 43, 56, 10, WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Edit", D::kUpperEdit, "", 66, 41, 62, 14, edit},
                        {"msctls_updown32", D::kUpperSpin, "", 128, 41, 11, 14, spin},
                        {"Static", D::kStrengthLabel, "D0333_Cut edges:", 7, 61, 56, 8, 0},
                        {"Edit", D::kStrengthEdit, "", 66, 59, 40, 14, edit | ES_NUMBER},
                        {"msctls_updown32", D::kStrengthSpin, "", 106, 59, 11, 14, spin | UDS_SETBUDDYINT},
                        {"Static", D::kHint,
                         "QV001930_Only pixels with temperatures within the limits belong to the object and are used "
                         "in all calculations.",
                         7, 78, 186, 20, SS_EDITCONTROL},
                        {"Button", IDOK, "D0000_OK", 88, 103, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 143, 103, 50, 14, WS_TABSTOP},
                    }});
        });
}

// Decimals of the thermogram's values: the temperature precision for temperatures, none for
// other kinds of value.
int ValueDecimals(const CThermo* thermo)
{
    // A value kind that is not flagged as present counts as temperature, and so does having no
    // thermogram at all.
    if (thermo && (thermo->m_presence & CThermo::pfValueKind) != 0 && thermo->m_valueKind != CThermo::vkTemperature)
        return 0;
    return TemperaturePrecision();
}

// The values the spins offer: the thermogram's full range when it has one, else any value.
void ValueRange(const CThermo* thermo, double& minimum, double& maximum)
{
    // The range must be flagged as present and have a real width: a full range of 20 to 20 fails
    // the strict comparison and the spins get the unlimited range instead.
    if (thermo && (thermo->m_presence & CThermo::pfFullRange) != 0 && thermo->m_fullMin < thermo->m_fullMax)
    {
        minimum = thermo->m_fullMin;
        maximum = thermo->m_fullMax;
        return;
    }
    minimum = -DBL_MAX;
    maximum = DBL_MAX;
}
} // namespace

// Both boxes share one handler and the three edits share another, because the handlers do not need
// to know which control changed: a preview reads all of them again.
BEGIN_MESSAGE_MAP(DialogRangeOI, CDialog)
ON_BN_CLICKED(DialogRangeOI::kLowerCheck, OnClickLimit)
ON_BN_CLICKED(DialogRangeOI::kUpperCheck, OnClickLimit)
ON_EN_CHANGE(DialogRangeOI::kLowerEdit, OnChangeValue)
ON_EN_CHANGE(DialogRangeOI::kUpperEdit, OnChangeValue)
ON_EN_CHANGE(DialogRangeOI::kStrengthEdit, OnChangeValue)
ON_NOTIFY(UDN_DELTAPOS, DialogRangeOI::kLowerSpin, OnDeltaPosLower)
ON_NOTIFY(UDN_DELTAPOS, DialogRangeOI::kUpperSpin, OnDeltaPosUpper)
ON_WM_TIMER()
END_MESSAGE_MAP()

DialogRangeOI::DialogRangeOI(AnaObjectOwner* document, AnaHistObj* area, CWnd* parent)
    : CDialog(IDD, parent), m_document(document), m_area(area)
{
    // The template has to be registered before DoModal creates the window from IDD.
    RegisterTemplate();
}

DialogRangeOI::~DialogRangeOI()
{
    // The hosts refer to this dialog. The destructor body runs before any member or the CDialog
    // base is destroyed, so the spins let go of their hosts while everything still exists.
    m_lowerSpin.SetHost(nullptr);
    m_upperSpin.SetHost(nullptr);
}

BOOL DialogRangeOI::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Translation comes before Setup, so the object name, unit and numbers that Setup writes later
    // do not pass through it.
    CTranslatorCSV::Instance().TranslateWindow(this);
    if (CFont* emphasised = CSystemFontManager::Instance().GetGUIFontTT(1.0, 1))
        if (CWnd* item = GetDlgItem(kObjectName))
            item->SetFont(emphasised);
    // The hint: a smaller face of the GUI font.
    if (CFont* hint = CSystemFontManager::Instance().GetGUIFontTT(0.9, 0))
        if (CWnd* item = GetDlgItem(kHint))
            item->SetFont(hint);
    // Each up-down control is tied to its edit explicitly. Only the strength spin has
    // UDS_SETBUDDYINT and so writes its whole number into the edit by itself; the two limits step
    // through the UDN_DELTAPOS handlers instead.
    for (const auto& [spin, buddy] : {std::pair{kLowerSpin, kLowerEdit}, std::pair{kUpperSpin, kUpperEdit},
                                      std::pair{kStrengthSpin, kStrengthEdit}})
        if (CWnd* item = GetDlgItem(static_cast<int>(spin)))
            item->SendMessage(UDM_SETBUDDY,
                              reinterpret_cast<WPARAM>(GetDlgItem(static_cast<int>(buddy))->GetSafeHwnd()));
    // The hosts must be attached before Setup, which already gives the spins their range, decimals
    // and position.
    m_lowerSpin.SetHost(&m_lowerHost);
    m_upperSpin.SetHost(&m_upperHost);
    Setup();
    PlaceWindow();
    return TRUE;
}

void DialogRangeOI::Setup()
{
    // Filling the edits below raises EN_CHANGE just as typing does. While this flag is set
    // OnChangeValue ignores it, so opening the dialog does not start a preview.
    m_initialising = true;
    CThermo* thermo = m_document ? m_document->GetThermo() : nullptr;

    // The pending undo entry comes first, so that it holds the area's mask (or the range of
    // interest) as it was before the dialog touched it.
    if (UndoHistory* undo = m_document ? m_document->GetUndoHistory() : nullptr)
        m_pendingUndo = undo->BeginPixelMaskChange(m_area);

    // 1. The masks edited: with an area its range-and-edges pair (made when it has another mask),
    // else the document's range.
    if (m_area)
    {
        // This reference holds on to the mask found, even when the area gets a new pair below, and
        // OnCancel compares it with the area's current mask to see whether it was replaced.
        m_openingMask = m_area->GetPixelMask();
        auto* pair = dynamic_cast<PixelMaskPair*>(static_cast<PixelMask*>(m_openingMask));
        // The order inside the pair matters: range on the left, edges on the right. An area with
        // no mask, a single mask or another combination fails this test and gets a new pair.
        if (!pair || !dynamic_cast<PixelMaskRangeOI*>(pair->GetLeft()) ||
            !dynamic_cast<PixelMaskEdges*>(pair->GetRight()))
        {
            pair = new PixelMaskPair(new PixelMaskRangeOI, new PixelMaskEdges, true);
            m_area->SetPixelMask(pair);
            m_area->MarkRegionStale();
        }
        // The plain casts hold because the pair either passed the type check above or was just
        // built with these two masks.
        m_range = static_cast<PixelMaskRangeOI*>(pair->GetLeft());
        m_edges = static_cast<PixelMaskEdges*>(pair->GetRight());
    }
    else if (m_document)
        m_range = m_document->GetRangeOfInterest();
    m_locked = IsAnalysisLocked(m_area);

    // 2. The values the dialog starts with.
    double imageMin = 0;
    double imageMax = 0;
    // Without a valid image both values stay 0.
    if (thermo && thermo->IsValidImage())
        thermo->CalculateMinMax(imageMin, imageMax, 1);
    int limits = 0;
    // With no range mask both limits count as off, and the image's extremes serve as starting
    // values.
    if (!m_range)
    {
        m_openLower = imageMin;
        m_openUpper = imageMax;
    }
    else
    {
        limits = m_range->GetLimits(thermo, m_openLower, m_openUpper);
        // Crossed values are repaired only on a side that is switched off. With a lower limit of
        // 30 switched on, an unused upper value of 10 and an image maximum of 45, the dialog opens
        // with 30 and 45. Two limits that are both on stay as they are.
        if (m_openLower > m_openUpper)
        {
            if (!(limits & PixelMaskRangeOI::kLower))
                m_openLower = imageMin;
            if (!(limits & PixelMaskRangeOI::kUpper))
                m_openUpper = imageMax;
        }
    }
    // These members are the state Cancel writes back. They keep the full values, independent of
    // the decimals shown in the edits.
    m_openLowerOn = (limits & PixelMaskRangeOI::kLower) != 0;
    m_openUpperOn = (limits & PixelMaskRangeOI::kUpper) != 0;
    m_openStrength = m_edges ? m_edges->GetStrength() : 0;

    // 4. The controls.
    if (m_area)
        SetDlgItemText(kObjectName, m_area->GetName(false));
    else
        SetDlgItemText(kObjectName, thermo ? thermo->m_fileTitle : "");
    CheckDlgButton(kLowerCheck, m_openLowerOn ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kUpperCheck, m_openUpperOn ? BST_CHECKED : BST_UNCHECKED);
    double minimum = 0;
    double maximum = 0;
    ValueRange(thermo, minimum, maximum);
    const int decimals = ValueDecimals(thermo);
    for (CDoubleSpinButtonCtrl* spin : {&m_lowerSpin, &m_upperSpin})
    {
        spin->SetRange(minimum, maximum);
        spin->SetDecimals(decimals, decimals);
    }
    m_lowerSpin.SetPosition(m_openLower);
    m_upperSpin.SetPosition(m_openUpper);
    SetDlgItemText(kUnit, ValueUnit(thermo));
    if (auto* strength = static_cast<CSpinButtonCtrl*>(GetDlgItem(kStrengthSpin)))
    {
        strength->SetRange32(0, PixelMaskEdges::kMaxStrength);
        strength->SetPos32(m_openStrength);
    }
    CString strengthText;
    strengthText.Format("%d", m_openStrength);
    SetDlgItemText(kStrengthEdit, strengthText);
    m_initialising = false;
    UpdateEnabling();
}

void DialogRangeOI::PlaceWindow()
{
    // Without an area or a view window there is no place to sit beside, so the dialog is centred
    // on its parent.
    CWnd* view = m_document && m_document->GetView() ? m_document->GetView()->GetWindow() : nullptr;
    if (!view || !m_area)
    {
        CenterWindow(GetParent());
        return;
    }
    // Beside the area: to the right of its place in the view, at its top.
    CRect place;
    // The area's rectangle goes from image to view to screen coordinates, as SetWindowPos needs
    // for a popup. A right edge at 300 on the screen puts the dialog at 308; the zero size is
    // ignored because of SWP_NOSIZE.
    m_document->ImageToViewRect(place, m_area->GetRect());
    view->ClientToScreen(&place);
    SetWindowPos(nullptr, place.right + 8, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool DialogRangeOI::IsChecked(UINT id) const
{
    return IsDlgButtonChecked(static_cast<int>(id)) == BST_CHECKED;
}

void DialogRangeOI::UpdateEnabling()
{
    auto enable = [this](UINT id, bool on)
    {
        if (CWnd* item = GetDlgItem(static_cast<int>(id)))
            item->EnableWindow(on ? TRUE : FALSE);
    };
    enable(kLowerCheck, !m_locked);
    enable(kUpperCheck, !m_locked);
    enable(IDOK, !m_locked);
    // A limit can be edited only when there is a range mask, its box is ticked and the area is not
    // locked.
    const bool lower = m_range && IsChecked(kLowerCheck) && !m_locked;
    const bool upper = m_range && IsChecked(kUpperCheck) && !m_locked;
    enable(kLowerEdit, lower);
    enable(kLowerSpin, lower);
    enable(kUpperEdit, upper);
    enable(kUpperSpin, upper);
    // The edge cut needs an edge mask, which exists only with an area, and at least one active
    // limit.
    const bool strength = m_edges && (lower || upper);
    enable(kStrengthEdit, strength);
    enable(kStrengthSpin, strength);
    enable(kStrengthLabel, strength);
}

void DialogRangeOI::RestartTimer()
{
    // Each change starts the delay anew, so changes at 0, 100 and 150 ms lead to one preview at
    // about 350 ms.
    KillTimer(kPreviewTimer);
    SetTimer(kPreviewTimer, kPreviewDelay);
}

void DialogRangeOI::OnClickLimit()
{
    // CheckDlgButton sends no click notification, so this runs only for the user's clicks and
    // needs no check of m_initialising.
    UpdateEnabling();
    RestartTimer();
}

void DialogRangeOI::OnChangeValue()
{
    if (!m_initialising)
        RestartTimer();
}

void DialogRangeOI::OnTimer(UINT_PTR id)
{
    if (id != kPreviewTimer)
        return;
    // A window timer repeats until it is killed; stopping it here gives one preview for each pause
    // in the edits.
    KillTimer(kPreviewTimer);
    Apply(0);
}

void DialogRangeOI::OnDeltaPosLower(NMHDR* header, LRESULT* result)
{
    auto* updown = reinterpret_cast<NMUPDOWN*>(header);
    // The spin gets a copy of the step, so the notification's own iDelta stays unchanged. Its
    // return value becomes the result, where Windows takes nonzero as a refusal to move the
    // control's own position.
    int delta = updown ? updown->iDelta : 0;
    *result = m_lowerSpin.OnDeltaPos(&delta);
}

void DialogRangeOI::OnDeltaPosUpper(NMHDR* header, LRESULT* result)
{
    auto* updown = reinterpret_cast<NMUPDOWN*>(header);
    int delta = updown ? updown->iDelta : 0;
    *result = m_upperSpin.OnDeltaPos(&delta);
}

// Leading spaces are skipped and digits are read up to the first other character, so "12x" gives
// 12. A number too large for int gives the maximum, or 0 with a minus sign. Empty text or plain
// letters fall back to the spin's position. A value such as -5 is returned as it is and limited
// later by ApplyValues.
int DialogRangeOI::StrengthPosition() const
{
    CString text;
    GetDlgItemText(kStrengthEdit, text);
    const char* begin = text.GetString();
    while (*begin == ' ')
        ++begin;
    int value = 0;
    const char* end = begin + std::strlen(begin);
    const auto parsed = std::from_chars(begin, end, value);
    if (parsed.ec == std::errc())
        return value;
    if (parsed.ec == std::errc::result_out_of_range)
        return *begin == '-' ? 0 : PixelMaskEdges::kMaxStrength;
    auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(kStrengthSpin));
    return spin ? spin->GetPos32() : 0;
}

void DialogRangeOI::ApplyValues(bool lowerOn, double lower, bool upperOn, double upper, int strength, int flag)
{
    AnaObjectView* view = m_document ? m_document->GetView() : nullptr;
    // 1. The area's old place is repainted.
    if (m_area && view)
        view->InvalidateObject(m_area, 0);
    // 2. The limits.
    CThermo* thermo = m_document ? m_document->GetThermo() : nullptr;
    // Builds a bit set with 1 for the lower and 2 for the upper limit: both on gives 3, only lower
    // 3 - 2 = 1, only upper 3 - 1 = 2, none 0. The values are passed on even for a limit that is
    // off.
    const int limits = 3 - (lowerOn ? 0 : 1) - (upperOn ? 0 : 2);
    if (m_range)
        m_range->SetLimits(thermo, limits, lower, upper, flag);
    // 3. The edge strength.
    if (m_edges)
        m_edges->SetStrength(std::clamp(strength, 0, static_cast<int>(PixelMaskEdges::kMaxStrength)), flag);
    // 4. The new place, and the change announced.
    if (m_area)
    {
        // The region depends on the masks, so it is marked stale after they changed and before the
        // new place is invalidated.
        m_area->MarkRegionStale();
        if (view)
            view->InvalidateObject(m_area, 0);
    }
    if (m_document)
        m_document->SendAppMessage(kMessageObjectChanged, flag ? 1 : 4, m_area);
}

void DialogRangeOI::Apply(int flag)
{
    ApplyValues(IsChecked(kLowerCheck), m_lowerSpin.GetPosition(), IsChecked(kUpperCheck), m_upperSpin.GetPosition(),
                StrengthPosition(), flag);
    // Only a final change completes the undo entry and marks the document as modified; previews
    // leave the entry pending. Clearing the pointer keeps the entry from being ended a second
    // time.
    if (flag && m_document)
    {
        if (UndoHistory* undo = m_pendingUndo ? m_document->GetUndoHistory() : nullptr)
            undo->EndPixelMaskChange(m_pendingUndo, true);
        m_pendingUndo = nullptr;
        m_document->SetModified();
    }
}

void DialogRangeOI::OnOK()
{
    if (m_locked)
    {
        // Nothing may change on a locked area: Enter closes the dialog as Cancel does.
        OnCancel();
        return;
    }
    // Apply reads the controls directly, so a change whose preview was still waiting is included
    // although its timer is stopped.
    KillTimer(kPreviewTimer);
    Apply(1);
    CDialog::OnOK();
}

void DialogRangeOI::OnCancel()
{
    KillTimer(kPreviewTimer);
    // The masks get their opening values back, and the area the very mask it had: a mask that was
    // not a range-and-edges pair is not lost by opening the dialog.
    if (m_area && m_openingMask && m_openingMask != m_area->GetPixelMask())
    {
        m_area->SetPixelMask(m_openingMask);
        m_area->MarkRegionStale();
        AnaObjectView* view = m_document ? m_document->GetView() : nullptr;
        if (view)
            view->InvalidateObject(m_area, 0);
        if (m_document)
            m_document->SendAppMessage(kMessageObjectChanged, 1, m_area);
    }
    else
        ApplyValues(m_openLowerOn, m_openLower, m_openUpperOn, m_openUpper, m_openStrength, 1);
    // The entry is ended with false only after the masks are restored.
    if (UndoHistory* undo = m_pendingUndo && m_document ? m_document->GetUndoHistory() : nullptr)
        undo->EndPixelMaskChange(m_pendingUndo, false);
    m_pendingUndo = nullptr;
    CDialog::OnCancel();
}

INT_PTR RunDialogRangeOI(AnaObjectOwner* document, AnaHistObj* area, CWnd* parent)
{
    // When DoModal returns, OK or Cancel has already written or restored the masks, so the result
    // only tells the caller which it was.
    DialogRangeOI dialog(document, area, parent);
    return dialog.DoModal();
}
} // namespace quarnet
