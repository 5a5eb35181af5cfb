/*
 * Shows the share of pixels per temperature bin of an area object, with a movable band that marks
 * a temperature interval. SetObject lets the base class take the object first and then restores
 * the band from the settings attached to it. A source walks the non-empty bins with BeginPoints
 * and NextPoint, while the band converts between temperature and pixels with the axis given to it
 * and writes its moves back to existing settings. A histogram comes from the object itself or is
 * computed from its pixel temperatures on each request.
 */
#include "korvalis/diagrams/ZpDiagramHistogram.h"

#include "afx/Cursor.h"
#include "afx/WinApp.h"
#include "basalt/CoordinateSystem.h"
#include "basalt/Stream.h"
#include "basalt/Utils.h"
#include "gdi/DC.h"
#include "gdi/GdiPlus.h"
#include "kalo/core/Histogram.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ValueTexts.h"
#include "kalo/core/ValueWithUnit.h"
#include "korvalis/analysis/AnaDiagramValues.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaObjectChildRecords.h"
#include "korvalis/analysis/AnaObjectOwner.h"
#include "korvalis/analysis/AnaObjectQueries.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
// Keeps the record name registered as an object child record for exactly as long as the factory
// exists.
class CursorDataFactory : public CPersistentFactoryT<CZpHistogramCursorData>
{
public:
    CursorDataFactory() : CPersistentFactoryT<CZpHistogramCursorData>("histogram_cursor")
    {
        RegisterObjectChildRecord("histogram_cursor");
    }
    ~CursorDataFactory() override { UnregisterObjectChildRecord("histogram_cursor"); }
};
CursorDataFactory g_cursorDataFactory;

const CHistogram& EmptyHistogram()
{
    static const CHistogram empty(1);
    return empty;
}

// The histogram of an area that keeps none of its own, from its pixel temperatures: 128 bins
// between the lowest and the highest finite value.
void FillFromTemperatures(CHistogram& h, const std::vector<double>& values)
{
    constexpr int kBins = 128;
    h.SetBinCount(kBins);
    double lo = 0, hi = 0;
    int count = 0;
    for (double v : values)
        if (std::isfinite(v))
        {
            lo = count == 0 ? v : std::min(lo, v);
            hi = count == 0 ? v : std::max(hi, v);
            ++count;
        }
    if (count == 0)
        return;
    // When all finite values are equal the range is widened by 1, because the bin calculation
    // below divides by hi - lo.
    if (!(hi > lo))
        hi = lo + 1;
    h.m_min = lo;
    h.m_max = hi;
    h.m_edges.resize(kBins + 1);
    for (int i = 0; i <= kBins; ++i)
        h.m_edges[static_cast<size_t>(i)] = lo + (hi - lo) * i / kBins;
    h.m_densities.assign(kBins, 0.0);
    // Each finite value adds 1 / count, so the densities sum to 1. With values from 20 to 30, 25
    // falls in bin 0.5 * 128 = 64, while 30 gives 128 and is clamped to the last bin, 127.
    for (double v : values)
        if (std::isfinite(v))
            h.m_densities[static_cast<size_t>(
                std::clamp(static_cast<int>((v - lo) / (hi - lo) * kBins), 0, kBins - 1))] += 1.0 / count;
    h.m_count = count;
    h.UpdateBinExtremes();
}

const CHistogram& HistogramOf(AnaObject* object)
{
    if (const auto* area = dynamic_cast<const AnaHistObj*>(object))
        return area->GetHistogram();
    if (const auto* values = dynamic_cast<const IDiagramObject*>(object))
    {
        // Reused by each call on this thread that computes a histogram, so finish with one
        // object's result before asking for another's.
        thread_local CHistogram computed(1);
        FillFromTemperatures(computed, values->GetAreaTemperatures());
        return computed;
    }
    return EmptyHistogram();
}

int Tolerance()
{
    return DiagramScaled(2);
}

// The move cursor of the band (a cursor resource of the program; the system's when it is missing).
HCURSOR MoveCursor()
{
    CWinApp* app = AfxGetApp();
    HCURSOR cursor = app ? app->LoadCursor(338) : nullptr;
    return cursor ? cursor : ::LoadCursor(nullptr, IDC_SIZEALL);
}
} // namespace

namespace HistogramBins
{
// Takes the smaller of the declared bin count and the number of stored densities, so a bin below
// the result can be indexed even if the two differ.
int Count(const CHistogram& h)
{
    if (h.IsEmpty())
        return 0;
    return std::min<int>(h.m_bins, static_cast<int>(h.m_densities.size()));
}

double Density(const CHistogram& h, int bin)
{
    return bin >= 0 && bin < Count(h) ? h.m_densities[static_cast<size_t>(bin)] : 0.0;
}

// Bins of density 0 are passed over even at threshold 0, which lets NotEmpty use this search. A
// start outside the bins gives the not-found result at once, so callers may pass the position
// after the last bin.
int Large(const CHistogram& h, double threshold, int start, int step)
{
    const int n = Count(h);
    for (int i = start; i >= 0 && i < n; i += step)
        if (Density(h, i) >= threshold && Density(h, i) > 0)
            return i;
    return step > 0 ? n : -1;
}

int NotEmpty(const CHistogram& h, int start, int step)
{
    return Large(h, 0.0, start, step);
}

// Walks up while the next bin's lower edge is not above the value. With edges 20, 21 and 22 the
// value 21 gives bin 1; values below the first edge give 0, and values beyond the last edge give
// the last bin.
int BinOf(const CHistogram& h, double value)
{
    const int n = Count(h);
    if (n == 0)
        return 0;
    int bin = 0;
    while (bin + 1 < n && h.GetValue(bin + 1) <= value)
        ++bin;
    return bin;
}

bool SignificantSpan(const CHistogram& h, double& low, double& high)
{
    const int n = Count(h);
    if (n == 0)
        return false;
    // A twentieth of the density an even spread would give, about 0.00039 for 128 bins, so thinly
    // filled outer bins do not widen the span.
    const double t = 0.05 / n;
    const int first = Large(h, t, 0, 1);
    const int last = Large(h, t, n - 1, -1);
    if (first >= n || last < 0)
        return false;
    low = h.GetValue(first);
    high = h.GetValue(last + 1);
    return true;
}
} // namespace HistogramBins

CZpHistogramCursorData::CZpHistogramCursorData()
{
    m_factory = &g_cursorDataFactory;
}

// The limits are converted with the thermogram set by SetThermo, so it must be current before
// saving; GetHistogramCursorData refreshes it on each lookup.
void CZpHistogramCursorData::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("TLoU");
    T2Stored(m_thermo, low).Save(stream);
    stream->BeginRecordOut("THiU");
    T2Stored(m_thermo, high).Save(stream);
    stream->BeginRecordOut("show");
    stream->WriteBool(shown);
    stream->BeginRecordOut("lo");
    stream->WriteInt(lowBin);
    stream->BeginRecordOut("hi");
    stream->WriteInt(highBin);
}

// Handles one record per call; for an unknown name it returns 0 without reading from the stream.
int CZpHistogramCursorData::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "TLoU" || name == "THiU")
    {
        const double value = Stored2T(m_thermo, ValueWithUnit::Load(stream));
        (name == "TLoU" ? low : high) = value;
    }
    else if (name == "TLo" || name == "THi")
    {
        // Older collections hold degrees Celsius.
        double value = stream->ReadDbl();
        // Only temperatures are converted: 20 becomes 293.15 K and then the current unit. Without
        // a thermogram, or for another kind of value, the number is kept as read.
        if (m_thermo && m_thermo->m_valueKind == CThermo::vkTemperature)
            value = KelvinToCurrentUnit(value + 273.15);
        (name == "TLo" ? low : high) = value;
    }
    else if (name == "lo")
        lowBin = stream->ReadInt();
    else if (name == "hi")
        highBin = stream->ReadInt();
    else if (name == "show")
        shown = stream->ReadBool() != 0;
    else
        return 0;
    return 1;
}

CZpHistogramCursorData* GetHistogramCursorData(AnaObject* object, bool create)
{
    if (!object)
        return nullptr;
    auto* data = dynamic_cast<CZpHistogramCursorData*>(object->FindPersistent("histogram_cursor"));
    if (!data && create)
    {
        data = new CZpHistogramCursorData;
        object->AttachPersistent(data);
    }
    if (data)
        data->SetThermo(object->GetThermo());
    return data;
}

CString CZpDiagramHistogram::GetTitle() const
{
    return DiagramText("S0173", "Histogram");
}

bool CZpDiagramHistogram::AcceptsObject(AnaObject* object) const
{
    return IsAreaObject(object);
}

void CZpDiagramHistogram::SetObject(AnaObject* object, const std::vector<AnaObject*>& documentObjects)
{
    if (!AcceptsObject(object))
        return;
    // The base class goes first, because InitFromData may ask the diagram's main source for its
    // histogram.
    CZpDiagram::SetObject(object, documentObjects);
    if (object)
        ShowHistogramCursor(object, false);
}

void CZpDiagramHistogram::ClearCursors()
{
    // The stored flag is cleared as well, so the removed band does not come back when the object
    // is selected again.
    if (CZpHistogramCursorData* data = GetHistogramCursorData(m_object, false))
        data->shown = false;
    CZpDiagram::ClearCursors();
}

void CZpDiagramHistogram::CreateSource(AnaObject* object, bool single, bool main, COLORREF color,
                                       CZpDiagramSourceList& list)
{
    list.AddDataSource(new CZpDiagramSourceHist(object, single, main, color), main);
}

void CZpDiagramHistogram::ShowHistogramCursor(AnaObject* object, bool create)
{
    // The CDiagram version is called because this class's own override would set shown to false
    // and lose the state tested below.
    CDiagram::ClearCursors();
    CZpHistogramCursorData* data = GetHistogramCursorData(object, create);
    if (!data)
        return;
    if (create)
        data->shown = true;
    if (!data->shown)
        return;
    auto* cursor = new CZpHistogramCursor(this);
    cursor->InitFromData(*data);
    AddCursor(cursor);
    // Drops the reference held since construction; from here on the cursor lives only as long as
    // others hold it.
    cursor->Release();
}

CZpDiagramSourceHist::CZpDiagramSourceHist(AnaObject* object, bool single, bool thick, COLORREF color)
    : CZpDiagramSourceImpl(object)
{
    // A lone histogram gets a gradient fill; several are drawn as plain lines, which do not cover
    // each other, with the main one thicker.
    if (single)
    {
        m_plotter = std::make_unique<CPlotterTrapezium>(0);
        m_plotter->SetGradientColor(this, 0);
    }
    else
        m_plotter = std::make_unique<CPlotterLine>(0, color, DiagramScaled(thick ? 2 : 1));
    ApplySmoothing();
}

const CHistogram& CZpDiagramSourceHist::GetHistogram() const
{
    return HistogramOf(m_object);
}

void CZpDiagramSourceHist::GetAxisInfo(int axis, int* flags, CString* unit, CString* caption)
{
    if (flags)
        *flags = 0;
    if (axis == 0)
    {
        CThermo* thermo = m_object ? m_object->GetThermo() : nullptr;
        if (unit)
            *unit = ValueUnit(thermo);
        if (caption)
            *caption = ValueName(thermo, 0);
        return;
    }
    if (unit)
        *unit = "%";
    if (caption)
        *caption = DiagramText("S0129", "Density");
}

bool CZpDiagramSourceHist::GetAxisRange(double& min, double& max, int axis)
{
    const CHistogram& h = GetHistogram();
    if (axis != 0)
    {
        double peak = 0;
        for (int i = 0; i < HistogramBins::Count(h); ++i)
            peak = std::max(peak, HistogramBins::Density(h, i));
        min = 0;
        // Leaves 5 % headroom above the tallest bin but stops at 100 %: a peak of 0.2 gives 21,
        // and a peak of 0.99 gives 100 instead of 103.95.
        max = std::clamp(peak * 100 * 1.05, 0.0, 100.0);
        return true;
    }
    if (GetBoundType() == e_BoundAutoScale)
    {
        if (!HistogramBins::SignificantSpan(h, min, max))
        {
            min = 0;
            max = 0;
        }
        return true;
    }
    GetColorRange(min, max);
    return true;
}

// The position is kept in the source, not in the handle, so only one walk over the points can run
// at a time. The handle is merely non-zero while points remain.
DiagramPointHandle CZpDiagramSourceHist::BeginPoints()
{
    const CHistogram& h = GetHistogram();
    m_position = HistogramBins::NotEmpty(h, 0, 1);
    if (m_position >= HistogramBins::Count(h))
    {
        m_position = 0;
        return 0;
    }
    return 1;
}

void CZpDiagramSourceHist::NextPoint(DiagramPointHandle& handle, double& x, double& low, double& high)
{
    const CHistogram& h = GetHistogram();
    const int n = HistogramBins::Count(h);
    if (m_position < 0 || m_position >= n)
    {
        handle = 0;
        m_position = 0;
        return;
    }
    // The point sits in the middle of its bin, with low equal to high: edges 20 and 21 with
    // density 0.1 give x = 20.5 and 10 %.
    x = (h.GetValue(m_position) + h.GetValue(m_position + 1)) / 2;
    low = high = HistogramBins::Density(h, m_position) * 100;
    m_position = HistogramBins::NotEmpty(h, m_position + 1, 1);
    // The handle turns 0 together with the last point, so a caller must use the values of this
    // call before it stops.
    if (m_position >= n)
    {
        handle = 0;
        m_position = 0;
    }
}

bool CZpDiagramSourceHist::GetInfoLine(int index, CString& caption, CString& value, COLORREF& color, int group)
{
    if (group == 0)
        return GetSummaryInfoLine(index, caption, value, color);
    const auto withColon = [](CString text) { return text.IsEmpty() ? text : text + ":"; };
    switch (index)
    {
    case 0:
    {
        caption = withColon(DiagramText("S0131", "S"));
        AnaObjectOwner* owner = m_object ? m_object->GetOwner() : nullptr;
        CCoordinateSystem* system = owner ? owner->GetCoordinateSystem() : nullptr;
        const double area = double(GetHistogram().m_count) * (system ? system->OnePixelArea() : 1.0);
        char buffer[8] = {};
        CString number;
        if (DoubleToString(area, buffer, 7))
            number = buffer;
        else
            number.Format("%g", area);
        value = number + " " + (system ? system->GetUnit().GetText() : CUnit().GetText());
        return true;
    }
    case 1:
    {
        caption = withColon(DiagramText("S0130", "E"));
        double emissivity = 1, ambient = 0;
        if (m_object)
            m_object->GetEmissivityAndAmbient(emissivity, ambient);
        value = Emissivity2S(emissivity);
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

int CZpDiagramSourceHist::OnAppMessage(const AppMessage& message)
{
    if (message.code == AppMsg::ModeChanged)
        ApplySmoothing();
    return CZpDiagramSourceImpl::OnAppMessage(message);
}

void CZpDiagramSourceHist::GetLegend(CString& text, bool& twoValues, bool& xIsTemperature)
{
    CZpDiagramSourceImpl::GetLegend(text, twoValues, xIsTemperature);
    xIsTemperature = true;
}

CZpHistogramCursor::CZpHistogramCursor(CZpDiagramHistogram* diagram) : m_diagram(diagram) {}

void CZpHistogramCursor::Release()
{
    if (--m_refs == 0)
        delete this;
}

// The axis may run from high to low, and std::clamp needs ordered bounds, so the ends are sorted.
// Before SetInfo has supplied an axis the value passes unchanged.
double CZpHistogramCursor::Clamp(double value) const
{
    if (!m_axis)
        return value;
    return std::clamp(value, std::min(m_axis->GetStart(), m_axis->GetEnd()),
                      std::max(m_axis->GetStart(), m_axis->GetEnd()));
}

void CZpHistogramCursor::InitFromData(const CZpHistogramCursorData& data)
{
    double a = data.low, b = data.high;
    if (!(a < b))
    {
        // The default bins, 0 and -1, lead here. A significant span from 20 to 40 gives q = 5 and
        // a band from 25 to 35.
        if (data.highBin < data.lowBin)
        {
            auto* main = dynamic_cast<CZpDiagramSourceHist*>(m_diagram->GetSourceList().GetMainSource());
            double s1 = 0, s2 = 0;
            if (main && HistogramBins::SignificantSpan(main->GetHistogram(), s1, s2))
            {
                const double q = (s2 - s1) / 4;
                a = s1 + q;
                b = s2 - q;
            }
            else
            {
                const CHistogram& h = main ? main->GetHistogram() : EmptyHistogram();
                a = h.GetValue(0);
                b = h.GetValue(32);
            }
        }
        else
        {
            const CHistogram& h = HistogramOf(m_diagram->GetObject());
            a = h.GetValue(data.lowBin);
            b = h.GetValue(data.highBin);
        }
    }
    m_low = std::min(a, b);
    m_high = std::max(a, b);
}

bool CZpHistogramCursor::HitTest(int x, HCURSOR* icon)
{
    if (!m_axis)
        return false;
    int c = m_axis->ValueToPixel(m_low), e = m_axis->ValueToPixel(m_high);
    if (c > e)
        std::swap(c, e);
    const int tolerance = Tolerance();
    // The edges are tested before the inside, so near an edge the resize cursor wins even on a
    // narrow band. Both cases count as a hit.
    if (std::abs(x - c) > tolerance && std::abs(x - e) > tolerance)
    {
        if (x < c || x > e)
            return false;
        if (icon)
            *icon = MoveCursor();
        return true;
    }
    if (icon)
        *icon = ::LoadCursor(nullptr, IDC_SIZEWE);
    return true;
}

bool CZpHistogramCursor::IsMovable()
{
    return m_diagram->GetObject() != nullptr;
}

// Remembers the starting state of the drag. Move calculates from it and not from the previous
// step, so rounding does not add up.
void CZpHistogramCursor::BeginMove(const CPoint& point)
{
    m_startX = point.x;
    m_startLow = Clamp(m_low);
    m_startHigh = Clamp(m_high);
}

void CZpHistogramCursor::Move(const CPoint& point)
{
    if (!m_axis)
        return;
    const int d = m_axis->ValueToPixel(m_startLow), e = m_axis->ValueToPixel(m_startHigh);
    const int tolerance = Tolerance();
    const double value = m_axis->PixelToValue(point.x);
    // The starting pixel decides what is dragged: the low edge, the high edge, or else the whole
    // band. If both edges are within reach, the low one is taken.
    if (std::abs(d - m_startX) <= tolerance)
        m_low = Clamp(value);
    else if (std::abs(e - m_startX) <= tolerance)
        m_high = Clamp(value);
    else
    {
        const double s = value - m_axis->PixelToValue(m_startX);
        // Each edge is clamped by itself: a band from 80 to 90 moved by 15 on an axis ending at
        // 100 becomes 95 to 100. Moving back in the same drag restores the width, since the
        // starting limits stay unchanged.
        m_low = Clamp(m_startLow + s);
        m_high = Clamp(m_startHigh + s);
    }
    AnaObject* object = m_diagram->GetObject();
    if (CZpHistogramCursorData* data = GetHistogramCursorData(object, false))
    {
        const CHistogram& h = HistogramOf(object);
        // One edge can be dragged past the other, so the limits are sorted before they are stored.
        data->low = std::min(m_low, m_high);
        data->high = std::max(m_low, m_high);
        data->lowBin = HistogramBins::BinOf(h, data->low);
        data->highBin = HistogramBins::BinOf(h, data->high);
        data->shown = true;
    }
}

CRect CZpHistogramCursor::GetPaintRect()
{
    if (!m_axis)
        return CRect();
    // The right side of a rectangle is exclusive, so one pixel is added; a band whose limits share
    // a pixel still covers one column.
    int a = m_axis->ValueToPixel(Clamp(m_low)), b = m_axis->ValueToPixel(Clamp(m_high)) + 1;
    if (a > b)
        std::swap(a, b);
    return CRect(a, m_rect.top, b, m_rect.bottom);
}

void CZpHistogramCursor::PrePaint(CDC* dc)
{
    const CRect r = GetPaintRect();
    if (!dc || r.IsRectEmpty())
        return;
    Gdiplus::Graphics graphics(dc->GetSafeHdc());
    Gdiplus::SolidBrush band(Gdiplus::Color(0xFFE4E8EF));
    graphics.FillRectangle(&band, static_cast<INT>(r.left), static_cast<INT>(r.top), static_cast<INT>(r.Width()),
                           static_cast<INT>(r.Height()));
}

void CZpHistogramCursor::PostPaint(CDC* dc)
{
    const CRect r = GetPaintRect();
    if (!dc || !m_axis)
        return;
    Gdiplus::Graphics graphics(dc->GetSafeHdc());
    Gdiplus::Pen pen(Gdiplus::Color(0xFFDB70DB), 1.0f);
    graphics.DrawLine(&pen, static_cast<INT>(r.left), static_cast<INT>(r.top), static_cast<INT>(r.left),
                      static_cast<INT>(r.bottom));
    graphics.DrawLine(&pen, static_cast<INT>(r.right - 1), static_cast<INT>(r.top), static_cast<INT>(r.right - 1),
                      static_cast<INT>(r.bottom));
}

bool CZpHistogramCursor::GetInfoString(int index, CString& caption, CString& value, COLORREF& /*color*/)
{
    AnaObject* object = m_diagram->GetObject();
    if (!object || index < 0 || index > 2)
        return false;
    CThermo* thermo = object->GetThermo();
    switch (index)
    {
    case 0:
        caption = DiagramText("S0170", "Tlo");
        value = T2SU(thermo, m_low, 0, 1);
        break;
    case 1:
        caption = DiagramText("S0171", "Thi");
        value = T2SU(thermo, m_high, 0, 1);
        break;
    default:
        caption = DiagramText("S0172", "Dens");
        // The density is a fraction, so 0.25 is shown as 25.00 %.
        value.Format("%.2f %%", HistogramOf(object).GetDensityForValueRange(m_low, m_high) * 100);
        break;
    }
    return true;
}
} // namespace quarnet
