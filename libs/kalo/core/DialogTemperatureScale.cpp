/*
 * Shows a temperature scale in a child window and lets the user change it with the mouse, the
 * wheel, a context menu and dialogs. SetPalScaleFrontEnd binds a front end and registers the
 * window as a sink of its scale; change notifications invalidate the window and OnPaint redraws
 * from the scale, so no copy of the range is kept for drawing. Edits made here go to the scale
 * between BeginUserChange and EndUserChange of the front end. A limit drag spreads that pair over
 * several messages: it opens in OnLButtonDown and closes in OnLButtonUp or OnCaptureChanged, with
 * m_dragging telling whether it is running.
 */
#include "kalo/core/DialogTemperatureScale.h"

#include "afx/Cursor.h"
#include "afx/Menu.h"
#include "afx/PaintDC.h"
#include "basalt/DialogEnter.h"
#include "basalt/DisplayMenu.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/DialogKaloIsotherms.h"
#include "kalo/core/DialogKaloPalette.h"
#include "kalo/core/DisplayRange.h"
#include "kalo/core/PalScaleDrawer.h"
#include "kalo/core/TemperatureUnit.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
// Sizes at 96 DPI: the unit line above the scale, the range-mode line below it, and how far from
// an end of the bar a press still grabs that end.
constexpr int kLineHeight = 16;
constexpr int kGrip = 10;

CString RangeModeText(e_RangeType type)
{
    switch (type)
    {
    case range_auto:
        return TranslateText("TS010", "Automatic");
    case range_full:
        return TranslateText("TS011", "Full range");
    case range_custom:
        return TranslateText("TS012", "Manual");
    default:
        return TranslateText("TS013", "Preset");
    }
}

// Falls back to 96, at which sizes scaled with MulDiv stay as written.
int ScreenDpi()
{
    const int dpi = CScreenDPIInfo::Instance().GetDPIY();
    return dpi > 0 ? dpi : 96;
}

CString LimitText(double value)
{
    return T2S(nullptr, value);
}
} // namespace

BEGIN_MESSAGE_MAP(DialogTemperatureScale, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEWHEEL()
ON_WM_CONTEXTMENU()
ON_WM_SETCURSOR()
ON_WM_CAPTURECHANGED()
// Entries with a handler are enabled when the menu is shown.
ON_COMMAND_RANGE(DialogTemperatureScale::cmdPalette, DialogTemperatureScale::cmdIsotherms, RunCommand)
END_MESSAGE_MAP()

DialogTemperatureScale::DialogTemperatureScale(int options, int /*reserved*/) : m_options(options) {}

// Unbinding removes this object from the scale's sinks, which would otherwise still refer to a
// destroyed window object.
DialogTemperatureScale::~DialogTemperatureScale()
{
    Unbind();
}

// WS_VISIBLE is not set, so the window stays hidden until the caller shows it.
BOOL DialogTemperatureScale::Create(CWnd* parent, UINT id)
{
    return CreateEx(0, "KaloTemperatureScale", "", WS_CHILD, CRect(0, 0, kDefaultWidth, 250), parent, id);
}

// Can be called when nothing is bound. The front end is notified and the sink removed while both
// pointers are still set; clearing them comes last.
void DialogTemperatureScale::Unbind()
{
    if (m_frontEnd)
        m_frontEnd->OnBound(0);
    if (m_scale)
        m_scale->RemoveSink(*this);
    m_scale = nullptr;
    m_frontEnd = nullptr;
}

// Passing null just unbinds. Passing the front end already bound unbinds and binds it again, and
// restarts the change count.
void DialogTemperatureScale::SetPalScaleFrontEnd(PalScaleFrontEnd* frontEnd)
{
    // Taken first: the old front end may be the only owner of the new one's parts.
    CRefcountPtr<PalScaleFrontEnd> keep(frontEnd);
    // A drag of the old scale ends with it.
    if (m_dragging != End::none)
    {
        // Cleared before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED
        // at once and OnCaptureChanged would still see a running drag.
        m_dragging = End::none;
        if (GetCapture() == this)
            ReleaseCapture();
    }
    Unbind();
    m_frontEnd = keep;
    m_changes = 0;
    m_scale = frontEnd ? frontEnd->GetPalScale() : nullptr;
    if (m_scale)
        m_scale->AddSink(*this);
    if (m_frontEnd)
        m_frontEnd->OnBound(1);
    // Binding is allowed before the window is created, hence the check. The background need not be
    // erased, as OnPaint fills the whole client area.
    if (m_hWnd)
        Invalidate(FALSE);
}

void DialogTemperatureScale::OnPalScaleChanged(PalScale&, const PalScaleEventData&)
{
    ++m_changes;
    if (m_hWnd)
        Invalidate(FALSE);
}

void DialogTemperatureScale::OnPalScaleEnabledChanged(PalScale&)
{
    if (m_hWnd)
        Invalidate(FALSE);
}

// Besides asking the front end, this guarantees that m_scale and m_frontEnd are set, which the
// edit methods rely on after calling it.
bool DialogTemperatureScale::IsEditable() const
{
    return m_scale && m_frontEnd && m_frontEnd->IsEditable() != 0;
}

// Splits the client area into the unit line, the scale and the range-mode line. Each text line is
// 16 pixels at 96 DPI and 20 at 120 DPI; the scale gets the rest, less 4 pixels on the left and
// right.
void DialogTemperatureScale::Layout(CRect& scaleArea, CRect& header, CRect& footer) const
{
    CRect client;
    GetClientRect(&client);
    const int line = MulDiv(kLineHeight, ScreenDpi(), 96);
    header = CRect(client.left, client.top, client.right, client.top + line);
    footer = CRect(client.left, client.bottom - line, client.right, client.bottom);
    scaleArea = CRect(client.left, header.bottom, client.right, footer.top);
    scaleArea.DeflateRect(4, 0);
}

// Asks a drawer set up with the same option and area as in OnPaint, so that hit tests and drags
// refer to the bar as it is laid out there. Without a scale or a window the result is empty, and
// callers check for that.
CRect DialogTemperatureScale::GetBarRect() const
{
    if (!m_scale || !m_hWnd)
        return CRect();
    CRect area, header, footer;
    Layout(area, header, footer);
    PalScaleDrawer drawer(*m_scale, PalScaleDrawer::kWithoutUnit);
    drawer.SetPalScaleRect(nullptr, area);
    return drawer.GetBarRect();
}

// Takes the value at the middle of a pixel row, with the upper limit at the top. For a range of 20
// to 40 on a bar of 200 rows, the first row gives 20 + 20 * 0.9975 = 39.95 and the last 20.05.
// Without a usable bar it returns the upper limit.
double DialogTemperatureScale::ValueAtRow(int y) const
{
    double lo = 0, hi = 0;
    if (m_scale)
        m_scale->GetRangeMinMax(lo, hi);
    const CRect bar = GetBarRect();
    if (bar.Height() <= 0)
        return hi;
    // The drawer paints row y with the colour at 1 - (y + 0.5) / rows.
    const double x = 1.0 - (static_cast<double>(y - bar.top) + 0.5) / bar.Height();
    return lo + (hi - lo) * x;
}

void DialogTemperatureScale::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(255, 255, 255));
    // An unbound window is simply white.
    if (!m_scale)
        return;
    CRect area, header, footer;
    Layout(area, header, footer);
    PalScaleDrawer drawer(*m_scale, PalScaleDrawer::kWithoutUnit);
    drawer.SetPalScaleRect(&dc, area);
    drawer.Draw(&dc);

    // The unit above the bar and the range mode below it.
    CFont font;
    font.CreateFont(-MulDiv(11, ScreenDpi(), 96), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Sans");
    // The previous font is kept so it can be selected again at the end; a GDI font must not be
    // deleted while it is selected, and the local font is destroyed before the device context.
    CFont* oldFont = dc.SelectObject(&font);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc.SetTextColor(RGB(0, 0, 0));
    CRect unit = header;
    unit.left += 4;
    dc.DrawText(m_scale->GetHost().GetUnitText(), &unit, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    dc.SetTextColor(RGB(96, 96, 96));
    CRect mode = footer;
    mode.left += 4;
    dc.DrawText(RangeModeText(m_scale->GetRangeType()), &mode, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
    dc.SelectObject(oldFont);
}

// Each end is grabbed from a little outside the bar as well as inside it.
DialogTemperatureScale::End DialogTemperatureScale::EndAt(POINT point) const
{
    const CRect bar = GetBarRect();
    if (bar.IsRectEmpty())
        return End::none;
    // Limiting the grip to a third of the height keeps the two zones apart on a short bar: with 24
    // rows at 96 DPI the grip is 8, leaving the middle 8 rows free.
    const int grip = std::min(MulDiv(kGrip, ScreenDpi(), 96), bar.Height() / 3);
    if (point.y < bar.top + grip && point.y >= bar.top - grip)
        return End::upper;
    if (point.y >= bar.bottom - grip && point.y < bar.bottom + grip)
        return End::lower;
    return End::none;
}

// Gives the largest power of ten not above a fiftieth of the span, so a drag lands on round
// values: a span of 100 gives 1, a span of 20 gives 0.1.
double DialogTemperatureScale::LimitStep(double span)
{
    span = std::fabs(span);
    // Written as a negation so that NaN is caught along with zero; the logarithm needs a positive
    // span.
    if (!(span > 0))
        return 1.0;
    return std::pow(10.0, std::floor(std::log10(span / 50.0)));
}

// Accepts the limits in either order. The caller must have checked that a scale is bound and must
// have opened the user change.
void DialogTemperatureScale::SetManualRange(double lower, double upper)
{
    if (lower > upper)
        std::swap(lower, upper);
    // The limits are stored before the type is switched, so the custom range never takes effect
    // with older limits.
    m_scale->SetCustomMinMax(lower, upper);
    if (m_scale->GetRangeType() != range_custom)
        m_scale->SetRangeType(range_custom);
}

// Applies a range type as one user change; does nothing while the scale is not editable.
void DialogTemperatureScale::SetRangeType(e_RangeType type)
{
    if (!IsEditable())
        return;
    m_frontEnd->BeginUserChange();
    if (type == range_custom)
    {
        // Manual starts from what is on show.
        double lo = 0, hi = 0;
        m_scale->GetRangeMinMax(lo, hi);
        SetManualRange(lo, hi);
    }
    else
    {
        if (type == range_auto)
            m_frontEnd->OnBeforeUserAction(PalScaleFrontEnd::kActionRecomputeRange);
        m_scale->SetRangeType(type);
    }
    m_frontEnd->EndUserChange(PalScaleFrontEnd::kAspectRange, 0);
}

void DialogTemperatureScale::OnLButtonDown(UINT, POINT point)
{
    if (!Offers(kOptionEditLimits))
        return;
    const End end = EndAt(point);
    if (end == End::none)
        return;
    // The starting range is remembered and every move is computed from it, so rounding errors do
    // not add up during the drag.
    m_scale->GetRangeMinMax(m_dragMin, m_dragMax);
    m_dragStartY = point.y;
    m_dragging = end;
    m_dragMoved = false;
    m_frontEnd->BeginUserChange();
    // With the capture, moves and the release still arrive when the pointer leaves the window.
    SetCapture();
}

// Also called by OnLButtonUp for the final position. Only the grabbed limit moves; the other keeps
// its starting value.
void DialogTemperatureScale::OnMouseMove(UINT, POINT point)
{
    if (m_dragging == End::none || !m_scale)
        return;
    const CRect bar = GetBarRect();
    if (bar.Height() <= 0)
        return;
    // The end follows the pointer over the range the drag started with, on round values.
    const double span = m_dragMax - m_dragMin;
    const double step = LimitStep(span);
    // Rows count downwards while values rise upwards, hence the minus sign. With a range of 20 to
    // 40 on a bar of 200 rows, dragging the upper end up by 15 rows gives 15 * 20 / 200 = 1.5, so
    // the limit becomes 41.5.
    const double delta = -static_cast<double>(point.y - m_dragStartY) * span / bar.Height();
    double lower = m_dragMin;
    double upper = m_dragMax;
    // The dragged limit stops one unit short of the other, so the ends cannot cross.
    if (m_dragging == End::upper)
        upper = std::max(std::round((m_dragMax + delta) / step) * step, m_dragMin + 1.0);
    else
        lower = std::min(std::round((m_dragMin + delta) / step) * step, m_dragMax - 1.0);
    double lo = 0, hi = 0;
    m_scale->GetRangeMinMax(lo, hi);
    // A custom range that already has these limits is left alone and does not count as moved,
    // which avoids repeated notifications while the pointer stays within one step.
    if (m_scale->GetRangeType() == range_custom && lo == lower && hi == upper)
        return;
    m_dragMoved = true;
    SetManualRange(lower, upper);
    // WM_PAINT otherwise waits behind queued mouse input, and the bar would lag behind the
    // pointer.
    UpdateWindow();
}

void DialogTemperatureScale::OnLButtonUp(UINT flags, POINT point)
{
    if (m_dragging == End::none)
        return;
    // Applies the release position while the drag is still running, since OnMouseMove ignores
    // calls once m_dragging is none.
    OnMouseMove(flags, point);
    // Must come before ReleaseCapture: OnCaptureChanged then finds no drag and the user change is
    // not ended twice.
    m_dragging = End::none;
    if (GetCapture() == this)
        ReleaseCapture();
    if (m_frontEnd)
        m_frontEnd->EndUserChange(PalScaleFrontEnd::kAspectRange, m_dragMoved ? 0 : 1);
}

void DialogTemperatureScale::OnCaptureChanged(CWnd* window)
{
    // Capture taken away mid-drag: what was dragged so far stays.
    if (m_dragging != End::none && window != this)
    {
        m_dragging = End::none;
        if (m_frontEnd)
            m_frontEnd->EndUserChange(PalScaleFrontEnd::kAspectRange, m_dragMoved ? 0 : 1);
    }
}

BOOL DialogTemperatureScale::OnMouseWheel(UINT, short delta, POINT point)
{
    if (!Offers(kOptionEditLimits) || delta == 0)
        return FALSE;
    // Wheel messages carry screen coordinates, unlike the button and move messages.
    CPoint client(point);
    ScreenToClient(&client);
    const CRect bar = GetBarRect();
    if (bar.IsRectEmpty() || client.y < bar.top - kGrip || client.y >= bar.bottom + kGrip)
        return FALSE;
    double lo = 0, hi = 0;
    m_scale->GetRangeMinMax(lo, hi);
    // A notch moves the nearer limit by a twentieth of the range, on round values; up raises it.
    const double step = NiceScaleStep(hi - lo, 20);
    const double notches = static_cast<double>(delta) / WHEEL_DELTA;
    const bool upper = client.y < bar.CenterPoint().y;
    double lower = lo, higher = hi;
    // The result is rounded to a multiple of the step, so with a step of 1 a notch up takes 40.3
    // to 41. The limits stay at least one unit apart.
    if (upper)
        higher = std::max(std::round((hi + notches * step) / step) * step, lo + 1.0);
    else
        lower = std::min(std::round((lo + notches * step) / step) * step, hi - 1.0);
    m_frontEnd->BeginUserChange();
    SetManualRange(lower, higher);
    m_frontEnd->EndUserChange(PalScaleFrontEnd::kAspectRange, 0);
    return TRUE;
}

// Shows the vertical resize cursor over a grabbable end, and throughout a drag even when the
// pointer has moved away from the end.
BOOL DialogTemperatureScale::OnSetCursor(CWnd* window, UINT hitTest, UINT message)
{
    if (hitTest == HTCLIENT && Offers(kOptionEditLimits))
    {
        CPoint at;
        ::GetCursorPos(&at);
        ScreenToClient(&at);
        if (m_dragging != End::none || EndAt(at) != End::none)
        {
            ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
            return TRUE;
        }
    }
    return CWnd::OnSetCursor(window, hitTest, message);
}

void DialogTemperatureScale::OnLButtonDblClk(UINT, POINT)
{
    if (Offers(kOptionPalette))
        ShowPaletteDialog();
}

void DialogTemperatureScale::OnContextMenu(CWnd*, POINT point)
{
    if (!IsEditable())
        return;
    // A position of -1, -1 means the menu was opened from the keyboard, so it is placed at the
    // centre of the window.
    if (point.x == -1 && point.y == -1)
    {
        CRect rect;
        GetWindowRect(&rect);
        point = rect.CenterPoint();
    }
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    const e_RangeType type = m_scale->GetRangeType();
    // Adds a separator only when something precedes it, so the menu does not begin with one
    // whichever groups are offered.
    auto separate = [&]
    {
        if (menu.GetMenuItemCount() > 0)
            menu.AppendMenu(MF_SEPARATOR);
    };
    if (Offers(kOptionPalette))
        menu.AppendMenu(MF_STRING, cmdPalette, TranslateText("TS001", "Palette..."));
    if (Offers(kOptionInverted))
        menu.AppendMenu(MF_STRING | (m_scale->GetDefinition().IsInverted() ? MF_CHECKED : 0), cmdInverted,
                        TranslateText("TS002", "Inverted Palette"));
    if (Offers(kOptionRangeMode))
    {
        separate();
        menu.AppendMenu(MF_STRING | (type == range_auto ? MF_CHECKED : 0), cmdRangeAuto,
                        TranslateText("TS003", "Automatic Range"));
        menu.AppendMenu(MF_STRING | (type == range_custom ? MF_CHECKED : 0), cmdRangeManual,
                        TranslateText("TS004", "Manual Range"));
        menu.AppendMenu(MF_STRING | (type == range_full ? MF_CHECKED : 0), cmdRangeFull,
                        TranslateText("TS005", "Full Range"));
    }
    if (Offers(kOptionEditLimits))
    {
        separate();
        menu.AppendMenu(MF_STRING, cmdUpperLimit, TranslateText("TS006", "Upper Limit..."));
        menu.AppendMenu(MF_STRING, cmdLowerLimit, TranslateText("TS007", "Lower Limit..."));
    }
    if (Offers(kOptionIsotherms))
    {
        separate();
        menu.AppendMenu(MF_STRING, cmdIsotherms, TranslateText("TS008", "Isotherms..."));
    }
    if (menu.GetMenuItemCount() == 0)
        return;
    // TPM_RETURNCMD makes the chosen id the return value instead of a WM_COMMAND message, so
    // RunCommand is called directly below; zero means nothing was chosen.
    const UINT flags = TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD;
    CDisplayMenuRegister& display = CDisplayMenuRegister::Instance();
    const int command = display.GetImplementation() ? display.TrackPopupMenu(menu, flags, point.x, point.y, this)
                                                    : menu.TrackPopupMenu(flags, point.x, point.y, this);
    if (command > 0)
        RunCommand(static_cast<UINT>(command));
}

void DialogTemperatureScale::RunCommand(UINT command)
{
    // Checked again because messages are dispatched while the menu is open, and the scale may have
    // been unbound or locked meanwhile.
    if (!IsEditable())
        return;
    switch (command)
    {
    case cmdPalette:
        ShowPaletteDialog();
        break;
    case cmdInverted:
        m_frontEnd->BeginUserChange();
        m_scale->GetDefinition().SetInverted(m_scale->GetDefinition().IsInverted() ? 0 : 1, nullptr);
        m_frontEnd->EndUserChange(PalScaleFrontEnd::kAspectPalette, 0);
        break;
    case cmdRangeAuto:
        SetRangeType(range_auto);
        break;
    case cmdRangeManual:
        SetRangeType(range_custom);
        break;
    case cmdRangeFull:
        SetRangeType(range_full);
        break;
    case cmdUpperLimit:
        AskLimit(End::upper);
        break;
    case cmdLowerLimit:
        AskLimit(End::lower);
        break;
    case cmdIsotherms:
        ShowIsothermsDialog();
        break;
    default:
        break;
    }
}

void DialogTemperatureScale::AskLimit(End end)
{
    double lo = 0, hi = 0;
    m_scale->GetRangeMinMax(lo, hi);
    const CString unit = m_scale->GetHost().GetUnitText();
    CString caption =
        end == End::upper ? TranslateText("TS006", "Upper Limit...") : TranslateText("TS007", "Lower Limit...");
    // The menu text doubles as the caption: "Upper Limit..." with the unit text "K" becomes "Upper
    // Limit (K)".
    caption.Remove('.');
    caption.TrimRight();
    if (!unit.IsEmpty())
        caption += " (" + unit + ")";
    CDialogEnter dialog(caption, LimitText(end == End::upper ? hi : lo), this);
    dialog.SetNumeric(true);
    if (dialog.DoModal() != IDOK)
        return;
    double value = 0;
    // The modal loop dispatches messages too, so the binding is checked again before the scale is
    // used.
    if (!dialog.GetNumber(value) || !IsEditable())
        return;
    // Read again because the range may have changed while the dialog was open; the limit not being
    // edited should be the present one.
    m_scale->GetRangeMinMax(lo, hi);
    m_frontEnd->BeginUserChange();
    // A limit typed beyond the other one swaps the two.
    if (end == End::upper)
        SetManualRange(lo, value);
    else
        SetManualRange(value, hi);
    m_frontEnd->EndUserChange(PalScaleFrontEnd::kAspectRange, 0);
}

INT_PTR DialogTemperatureScale::ShowPaletteDialog()
{
    if (!IsEditable())
        return IDCANCEL;
    // Holds a reference for as long as the dialog runs, since m_frontEnd may be replaced or
    // cleared by messages handled in its modal loop.
    CRefcountPtr<PalScaleFrontEnd> keep(m_frontEnd);
    CDialogKaloPalette dialog(*keep, this);
    return dialog.DoModal();
}

INT_PTR DialogTemperatureScale::ShowIsothermsDialog()
{
    if (!IsEditable())
        return IDCANCEL;
    // Keeps the front end alive through the modal loop, as for the palette dialog.
    CRefcountPtr<PalScaleFrontEnd> keep(m_frontEnd);
    CDialogKaloIsotherms dialog(*keep, this);
    return dialog.DoModal();
}
} // namespace quarnet
