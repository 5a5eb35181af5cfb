/*
 * Plots the lowest and highest temperature of each column of a rectangle, or of each row when its
 * scan is vertical, as one pair per position. The source computes the pairs on first use and keeps
 * them until a message invalidates them. Points are handed out through BeginPoints and NextPoint,
 * in that order. Marker cursors hold a pair index and let the main source turn it into an axis
 * value, while EnvelopePairAtAxisValue goes the other way, so the two conversions must change
 * together.
 */
#include "korvalis/diagrams/ZpDiagramEnvelope.h"

#include "basalt/CoordinateSystem.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ValueTexts.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaObjectOwner.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaRectObj.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
CString ScanText(bool vertical)
{
    return vertical ? DiagramText("S0132", "vertical") : DiagramText("S0133", "horizontal");
}
} // namespace

double EnvelopePairAtAxisValue(double x, int pairs, bool pixelUnit, int extent, double extentInUnits)
{
    double index = 0;
    if (pixelUnit)
        index = std::trunc(x - 1);
    else if (extentInUnits > 0)
        index = std::trunc(std::clamp(x, 0.0, extentInUnits) / extentInUnits * (extent - 1));
    // The number of pairs can be smaller than the extent when the rectangle reaches beyond the
    // picture. With no pairs the upper limit is held at 0, which keeps the clamp valid and answers
    // 0.
    return std::clamp(index, 0.0, std::max(0.0, double(pairs - 1)));
}

CString CZpDiagramEnvelope::GetTitle() const
{
    return DiagramText("S0177", "Envelope Profile");
}

bool CZpDiagramEnvelope::AcceptsObject(AnaObject* object) const
{
    return object && object->GetType() == e_HistRect && dynamic_cast<AnaRectObj*>(object);
}

void CZpDiagramEnvelope::SetObject(AnaObject* object, const std::vector<AnaObject*>& documentObjects)
{
    // Checked again here because the base returns silently, and cursors would otherwise be made
    // for an object the diagram does not show.
    if (!AcceptsObject(object))
        return;
    CZpDiagram::SetObject(object, documentObjects);
    DiagramEnvelopeCursorFactory factory;
    CreateMarkerCursors(object, factory);
}

void CZpDiagramEnvelope::CreateSource(AnaObject* object, bool /*single*/, bool main, COLORREF /*color*/,
                                      CZpDiagramSourceList& list)
{
    list.AddDataSource(new CZpDiagramSourceEnvelope(object), main);
}

CZpDiagramSourceEnvelope* CZpDiagramEnvelope::GetMainEnvelopeSource() const
{
    return dynamic_cast<CZpDiagramSourceEnvelope*>(GetSourceList().GetMainSource());
}

CZpDiagramSourceEnvelope::CZpDiagramSourceEnvelope(AnaObject* object)
    : CZpDiagramSourceImpl(object), m_plotter(0x40C040, 0xC04040, 0x4040C1, DiagramScaled(1))
{
    ApplySmoothing();
}

// An object that is not a rectangle counts as scanned horizontally.
bool CZpDiagramSourceEnvelope::IsVerticalScan() const
{
    const auto* rect = dynamic_cast<const AnaRectObj*>(m_object);
    return rect && rect->IsVerticalScan();
}

bool CZpDiagramSourceEnvelope::IsPixelUnit() const
{
    CCoordinateSystem* system = DiagramCoordinates(m_object);
    return !system || !system->IsCalibrated();
}

// Measures the whole rectangle, including any part outside the picture, whereas Compute only
// covers the part inside.
int CZpDiagramSourceEnvelope::GetExtent() const
{
    if (!m_object)
        return 0;
    CRect r = m_object->GetRect();
    r.NormalizeRect();
    return IsVerticalScan() ? r.Height() : r.Width();
}

double CZpDiagramSourceEnvelope::GetExtentInUnits() const
{
    CCoordinateSystem* system = DiagramCoordinates(m_object);
    const double perPixel = system ? (IsVerticalScan() ? system->GetScaleY() : system->GetScaleX()) : 1.0;
    return GetExtent() * perPixel;
}

// Spreads the pairs so that the last pixel lands on the full length: 5 pixels measuring 2.5 units
// are 0.625 apart, with pair 0 at 0 and pair 4 at 2.5. In pixels the same pairs sit at 1 to 5.
double CZpDiagramSourceEnvelope::PairPosition(int i) const
{
    if (IsPixelUnit())
        return i + 1;
    const int e = GetExtent();
    // One row or column has no spacing: its pair sits at the start.
    return e > 1 ? i * GetExtentInUnits() / (e - 1) : 0.0;
}

void CZpDiagramSourceEnvelope::Compute()
{
    // Set before the early returns, so a missing thermogram or a rectangle outside the picture
    // leaves an empty result that is not tried again until a message resets the flag.
    m_computed = true;
    m_envelope.clear();
    CThermo* thermo = m_object ? m_object->GetThermo() : nullptr;
    if (!thermo || !thermo->m_temperatures || thermo->m_width <= 0 || thermo->m_height <= 0)
        return;
    CRect r = m_object->GetRect();
    r.NormalizeRect();
    CRect cut;
    if (!cut.IntersectRect(r, CRect(0, 0, thermo->m_width, thermo->m_height)))
        return;
    const double* t = thermo->m_temperatures;
    const size_t width = static_cast<size_t>(thermo->m_width);
    const bool vertical = IsVerticalScan();
    // The outer range yields one pair per step and the inner range is searched for its extremes. A
    // cut 4 wide and 3 high gives 4 pairs of 3 pixels each when horizontal, 3 pairs of 4 when
    // vertical. Right and bottom are exclusive.
    const int outer0 = vertical ? cut.top : cut.left, outer1 = vertical ? cut.bottom : cut.right;
    const int inner0 = vertical ? cut.left : cut.top, inner1 = vertical ? cut.right : cut.bottom;
    for (int o = outer0; o < outer1; ++o)
    {
        double lo = 0, hi = 0;
        for (int i = inner0; i < inner1; ++i)
        {
            const int x = vertical ? i : o, y = vertical ? o : i;
            const double v = t[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
            // The first pixel replaces the initial zeros, which would otherwise pass for a minimum
            // or maximum. The cut is not empty here, so there is always a first pixel.
            lo = i == inner0 ? v : std::min(lo, v);
            hi = i == inner0 ? v : std::max(hi, v);
        }
        m_envelope.emplace_back(lo, hi);
    }
}

const std::vector<std::pair<double, double>>& CZpDiagramSourceEnvelope::GetEnvelope()
{
    if (!m_computed)
        Compute();
    return m_envelope;
}

void CZpDiagramSourceEnvelope::GetAxisInfo(int axis, int* flags, CString* unit, CString* caption)
{
    GetPositionAxisInfo(axis, flags, unit, caption);
}

bool CZpDiagramSourceEnvelope::GetAxisRange(double& min, double& max, int axis)
{
    const auto& pairs = GetEnvelope();
    if (axis == 0)
    {
        min = PairPosition(0);
        // Without pairs the index would be -1; it is held at 0 and both ends of the axis coincide.
        max = PairPosition(std::max(0, static_cast<int>(pairs.size()) - 1));
        return true;
    }
    // Auto Scale takes the summary of the object here, not the extremes of the computed pairs.
    GetTemperatureRange(min, max);
    return true;
}

DiagramPointHandle CZpDiagramSourceEnvelope::BeginPoints()
{
    m_position = 0;
    // This call also computes the pairs if needed. NextPoint reads the stored list directly and
    // relies on it. The position is kept in the source, so only one pass can run at a time.
    return GetEnvelope().empty() ? 0 : 1;
}

void CZpDiagramSourceEnvelope::NextPoint(DiagramPointHandle& handle, double& x, double& low, double& high)
{
    const int n = static_cast<int>(m_envelope.size());
    // Reached when there is nothing left to hand out: the handle ends the pass and the point
    // values stay unset.
    if (m_position >= n)
    {
        handle = 0;
        m_position = 0;
        return;
    }
    x = PairPosition(m_position);
    low = m_envelope[static_cast<size_t>(m_position)].first;
    high = m_envelope[static_cast<size_t>(m_position)].second;
    // The handle is cleared together with the last point, so the caller has to use that point even
    // though the handle is already 0.
    if (++m_position >= n)
    {
        handle = 0;
        m_position = 0;
    }
}

bool CZpDiagramSourceEnvelope::GetInfoLine(int index, CString& caption, CString& value, COLORREF& color, int group)
{
    if (group == 0)
        return GetSummaryInfoLine(index, caption, value, color);
    switch (index)
    {
    case 0:
        caption = DiagramText("S0134", "Scan") + ":";
        value = ScanText(IsVerticalScan());
        return true;
    case 1:
    {
        caption = DiagramText("S0128", "Len") + ":";
        const int n = static_cast<int>(GetEnvelope().size());
        // The length is the position of the last pair, so 5 pairs in pixels read 5.00.
        value.Format("%.2f %s", PairPosition(std::max(0, n - 1)), DiagramLengthUnit(m_object).GetString());
        return true;
    }
    case 2:
        caption = GetObjectCaption(m_object, true);
        value.Empty();
        return true;
    default:
        return false;
    }
}

int CZpDiagramSourceEnvelope::OnAppMessage(const AppMessage& message)
{
    if (message.code == AppMsg::ModeChanged)
        ApplySmoothing();
    // Answered here because the base class ignores this message.
    if (message.code == AppMsg::DiagramObjectChanged && message.data == m_object)
    {
        m_computed = false;
        return e_UpdateData;
    }
    const int kind = CZpDiagramSourceImpl::OnAppMessage(message);
    // An appearance update, such as a mode change, also drops the pairs; they are computed again
    // on the next request.
    if (kind == e_UpdateData || kind == e_UpdateAppearance)
        m_computed = false;
    return kind;
}

void CZpDiagramSourceEnvelope::GetLegend(CString& text, bool& twoValues, bool& xIsTemperature)
{
    text = GetObjectCaption(m_object, true) + ": " + ScanText(IsVerticalScan());
    twoValues = true;
    xIsTemperature = false;
}

DiagramEnvelopeCursor::DiagramEnvelopeCursor(CZpDiagramEnvelope* diagram, AnaLineMarker* marker)
    : ZpDiagramLineCursor(diagram->GetColorer(), marker), m_diagram(diagram)
{
}

double DiagramEnvelopeCursor::GetPosition()
{
    // Limits the marker position to a magnitude that fits an int and cuts it to a whole index.
    const double position = std::trunc(std::clamp(ZpDiagramLineCursor::GetPosition(), -1e9, 1e9));
    CZpDiagramSourceEnvelope* main = m_diagram->GetMainEnvelopeSource();
    if (!main)
        return position;
    const int n = static_cast<int>(main->GetEnvelope().size());
    // A marker beyond the data shows the last pair: position 12 with 10 pairs becomes 9.
    return std::clamp(position, 0.0, std::max(0.0, double(n - 1)));
}

bool DiagramEnvelopeCursor::GetInfoString(int index, CString& caption, CString& value, COLORREF& color)
{
    CZpDiagramSourceEnvelope* main = m_diagram->GetMainEnvelopeSource();
    if (!main || index < 0 || index > 1)
        return false;
    const auto& pairs = main->GetEnvelope();
    if (pairs.empty())
        return false;
    // GetPosition limits the index to the existing pairs, which is enough only because an empty
    // list has been turned away above.
    const auto& pair = pairs[static_cast<size_t>(GetPosition())];
    CThermo* thermo = main->GetObject() ? main->GetObject()->GetThermo() : nullptr;
    GetLabel(caption);
    if (index == 0)
    {
        caption += DiagramText("S0175", "hi");
        value = T2SU(thermo, pair.second, 0, 1);
        color = kDiagramMaxColor;
    }
    else
    {
        caption += DiagramText("S0176", "lo");
        value = T2SU(thermo, pair.first, 0, 1);
        color = kDiagramMinColor;
    }
    return true;
}

int DiagramEnvelopeCursor::Position2I(double position, const IAxis* axis)
{
    CZpDiagramSourceEnvelope* main = m_diagram->GetMainEnvelopeSource();
    // Clamping does not catch a NaN, and converting one to int is undefined, so values that are
    // not finite leave here.
    if (!axis || !main || !std::isfinite(position))
        return 0;
    return axis->ValueToPixel(main->PairPosition(static_cast<int>(std::clamp(position, -1e9, 1e9))));
}

double DiagramEnvelopeCursor::I2Position(int pixel, const IAxis* axis)
{
    CZpDiagramSourceEnvelope* main = m_diagram->GetMainEnvelopeSource();
    if (!axis || !main)
        return 0;
    // Passes the full extent as well as the pair count, because PairPosition spaces the pairs by
    // the extent.
    return EnvelopePairAtAxisValue(axis->PixelToValue(pixel), static_cast<int>(main->GetEnvelope().size()),
                                   main->IsPixelUnit(), main->GetExtent(), main->GetExtentInUnits());
}

AnaObject* DiagramEnvelopeCursor::GetObject()
{
    CZpDiagramSourceEnvelope* main = m_diagram->GetMainEnvelopeSource();
    return main ? main->GetObject() : nullptr;
}

ZpDiagramLineCursor* DiagramEnvelopeCursorFactory::CreateCursor(CZpDiagram* diagram, AnaLineMarker* marker)
{
    auto* envelope = dynamic_cast<CZpDiagramEnvelope*>(diagram);
    // Null for any other kind of diagram, which CreateMarkerCursors skips. The caller releases the
    // new cursor once it is added.
    return envelope ? new DiagramEnvelopeCursor(envelope, marker) : nullptr;
}
} // namespace quarnet
