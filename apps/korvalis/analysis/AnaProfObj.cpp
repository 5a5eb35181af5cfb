/*
 * Samples temperatures along a line or polyline and derives minimum, maximum, average, length and
 * threshold crossings from them. AnaLineObj keeps the points; UpdateGeometry turns them into the
 * pixel list m_pixels, and Calculate reads one value per pixel into m_values, so UpdateGeometry
 * has to run first. The values then feed the peak and valley count and the drawer that paints the
 * curve over the image. Changes to the points go through overrides that invalidate the pixels. A
 * changed threshold only needs a recount of the stored values.
 */
#include "korvalis/analysis/AnaProfObj.h"

#include "afx/Wnd.h"
#include "basalt/CoordinateSystem.h"
#include "basalt/DialogEnter.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "gdi/DC.h"
#include "gdi/Gdi.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ValueWithUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace quarnet
{
namespace
{
// "No value": the double whose bit pattern is 1.
double Unset()
{
    return std::numeric_limits<double>::denorm_min();
}

bool IsUnset(double v)
{
    // The bit comparison separates the marker from 0.0 even if the processor treats denormal
    // numbers as zero.
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits == 1;
}

// A value that takes part in statistics: neither unset nor a non-number.
bool HasValue(double v)
{
    return !IsUnset(v) && std::isfinite(v);
}

COLORREF ContourColor(bool locked)
{
    return locked ? RGB(0xCC, 0xCC, 0xCC) : RGB(0xFF, 0xFF, 0xFF);
}

COLORREF ContourShadowColor()
{
    return RGB(0, 0, 0);
}

CPoint Bound(const POINT& p, int width, int height)
{
    // The inner max keeps the upper limit from falling below 0, which std::clamp requires, so an
    // empty image yields 0. For a width of 320, x = 400 becomes 319.
    return CPoint(std::clamp<int>(p.x, 0, std::max(0, width - 1)), std::clamp<int>(p.y, 0, std::max(0, height - 1)));
}

// Shared by the properties that hold a double, the length included, so the unit comes from the
// caller. The value is passed on unchanged, even when it is the no-value marker.
void FillTemperatureProperty(AnaObjectPropertyInfo& info, const CString& id, const char* key, const char* caption,
                             const char* shortKey, const char* shortCaption, double value, const CString& unit,
                             unsigned flags)
{
    info.id = id;
    info.caption = TranslateText(key, caption);
    info.shortCaption = TranslateText(shortKey, shortCaption);
    info.value = CComVariant(value);
    info.unit = unit;
    info.flags = flags;
}
} // namespace

bool AnaProfObj::IsLineFamily(const AnaObject* object)
{
    // Compares the base type, so that the line variants which share it count as one family; null
    // belongs to none.
    return object && GetAnaObjectBaseType(object->GetType()) == e_ProfLine;
}

const AnaObjectClassInfo& AnaProfObj::GetLineClassInfo()
{
    // The class infos for line, polyline, horizontal and vertical create the same C++ class and
    // share one membership test; they differ in the type they carry. Each is built on first use
    // and lives until the program ends.
    static const AnaObjectClassInfoImpl<AnaProfObj> info(GetObjectTypeKey(e_ProfLine), e_ProfLine, &IsLineFamily);
    return info;
}

const AnaObjectClassInfo& AnaProfObj::GetPolylineClassInfo()
{
    static const AnaObjectClassInfoImpl<AnaProfObj> info(GetObjectTypeKey(e_ProfPolyline), e_ProfPolyline,
                                                         &IsLineFamily);
    return info;
}

const AnaObjectClassInfo& AnaProfObj::GetHorizontalClassInfo()
{
    static const AnaObjectClassInfoImpl<AnaProfObj> info(GetObjectTypeKey(e_ProfHorizontal), e_ProfHorizontal,
                                                         &IsLineFamily);
    return info;
}

const AnaObjectClassInfo& AnaProfObj::GetVerticalClassInfo()
{
    static const AnaObjectClassInfoImpl<AnaProfObj> info(GetObjectTypeKey(e_ProfVertical), e_ProfVertical,
                                                         &IsLineFamily);
    return info;
}

// The statistics start as "no value", so a reader can tell a profile that was never calculated
// from one that measured 0.
AnaProfObj::AnaProfObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index)
    : AnaLineObj(info, owner, index), m_threshold(Unset()), m_minimum(Unset()), m_maximum(Unset()), m_average(Unset())
{
}

AnaProfObj::AnaProfObj(AnaObjectOwner* owner, int index, int typeId, const CRect& rect)
    : AnaLineObj(owner, index, typeId, rect), m_threshold(Unset()), m_minimum(Unset()), m_maximum(Unset()),
      m_average(Unset())
{
}

AnaProfObj::~AnaProfObj() = default;

double AnaProfObj::GetLength() const
{
    const std::vector<POINT>& points = GetPoints();
    if (points.size() < 2)
        return 0;
    const CCoordinateSystem* system = GetOwner() ? GetOwner()->GetCoordinateSystem() : nullptr;
    // Takes the place of a missing coordinate system, so the loop below needs no second path. It
    // must outlive the loop because system may point to it.
    const CCoordinateSystem identity;
    if (!system)
        system = &identity;
    double length = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        // Each point is converted before measuring, so the sum is in the system's unit. Where the
        // conversion leaves points as they are, (0,0), (3,4), (3,10) gives 5 + 6 = 11.
        const CGeoPoint a = system->TPO2World(CGeoPoint(points[i]));
        const CGeoPoint b = system->TPO2World(CGeoPoint(points[i + 1]));
        length += (b - a).Length();
    }
    return length;
}

void AnaProfObj::SetThreshold(bool enabled, double value)
{
    // Switching off and passing a non-finite number both end in "no threshold", which makes the
    // recount below give zero peaks and valleys.
    m_threshold = enabled && std::isfinite(value) ? value : Unset();
    // Works on the values of the last Calculate, so no new measurement is needed. It comes before
    // the message so that the owner finds the new counts.
    CountPeaksValleys();
    if (GetOwner())
        GetOwner()->SendAppMessage(kMessageObjectChanged, 4, this);
}

bool AnaProfObj::HasThreshold() const
{
    return !IsUnset(m_threshold);
}

void AnaProfObj::GetPeaksValleys(int* peaks, int* valleys) const
{
    if (peaks)
        *peaks = m_peaks;
    if (valleys)
        *valleys = m_valleys;
}

void AnaProfObj::SetShowOnImageProfile(bool show)
{
    m_showOnImageProfile = show ? 1 : 0;
    if (GetOwner())
        GetOwner()->SendAppMessage(kMessageObjectChanged, 6, this);
}

// Counts with a dead band around the threshold, so that noise close to it does not add crossings.
// A peak is an upward crossing followed by a downward one, a valley the reverse. With threshold
// 30, minimum 20 and maximum 40 the band is 0.2, and 25, 35, 25, 35 gives one peak and one valley.
void AnaProfObj::CountPeaksValleys(const std::vector<double>& values, double threshold, double minimum,
                                   double maximum, int& peaks, int& valleys)
{
    peaks = valleys = 0;
    if (!HasValue(threshold))
        return;
    double band = 0;
    if (HasValue(minimum) && HasValue(maximum))
        band = (maximum - minimum) / 100.0;
    // The lower limit keeps a band in place when the profile is flat or its minimum and maximum
    // are unknown.
    band = std::max(band, 0.00001);
    int previousSide = 0;
    int lastCrossing = 0; // +1 upward, -1 downward
    for (double v : values)
    {
        if (!HasValue(v))
            continue;
        int side = 0;
        if (v < threshold - band)
            side = -1;
        else if (v > threshold + band)
            side = 1;
        else
            continue;
        if (previousSide == -1 && side == 1)
        {
            // A rise counts as the end of a valley only if a fall came before it. A profile that
            // starts low and rises once has no valley, and one that starts high and falls once has
            // no peak.
            if (lastCrossing == -1)
                ++valleys;
            lastCrossing = 1;
        }
        else if (previousSide == 1 && side == -1)
        {
            if (lastCrossing == 1)
                ++peaks;
            lastCrossing = -1;
        }
        previousSide = side;
    }
}

void AnaProfObj::CountPeaksValleys()
{
    CountPeaksValleys(m_values, m_threshold, m_minimum, m_maximum, m_peaks, m_valleys);
}

void AnaProfObj::SetEndPoints(const POINT& first, const POINT& second)
{
    AnaLineObj::SetEndPoints(first, second);
    // UpdateGeometry reuses a filled pixel list while the image rectangle is the same and does not
    // look at the points, so every change to them has to be followed by this call.
    InvalidatePixels();
}

int AnaProfObj::AddPoint(const POINT& viewPoint)
{
    const int count = AnaLineObj::AddPoint(viewPoint);
    InvalidatePixels();
    return count;
}

bool AnaProfObj::Move(const CRect& startRect, const CPoint& from, const CPoint& to)
{
    // A move the base class refused leaves the points alone, so the pixel list still fits them.
    if (!AnaLineObj::Move(startRect, from, to))
        return false;
    InvalidatePixels();
    return true;
}

bool AnaProfObj::MoveHandle(int handle, const CPoint& handleStart, const CPoint& mouseDown, const CPoint& mouseNow)
{
    if (!AnaLineObj::MoveHandle(handle, handleStart, mouseDown, mouseNow))
        return false;
    InvalidatePixels();
    return true;
}

void AnaProfObj::DrawHandles(CDC* dc, COLORREF color)
{
    AnaLineObj::DrawHandles(dc, color);
    // Drawn after the handles so that it lies on top of the first one.
    DrawStartMark(dc, true);
}

void AnaProfObj::UpdateGeometry(const CRect& imageRect)
{
    // An empty list is computed again each time, even for the same rectangle.
    if (!m_pixels.empty() && imageRect == m_pixelsRect)
        return;
    m_pixelsRect = imageRect;
    GetPixels(imageRect, m_pixels);
}

void AnaProfObj::Calculate(CThermo* thermo)
{
    m_values.clear();
    // Old results are dropped first, so with an empty pixel list no figures of an earlier image
    // remain.
    m_minimum = m_maximum = m_average = Unset();
    const double* temperatures = thermo ? thermo->m_temperatures : nullptr;
    const int width = thermo ? thermo->m_width : 0, height = thermo ? thermo->m_height : 0;
    if (!m_pixels.empty())
    {
        m_values.reserve(m_pixels.size());
        double sum = 0;
        int64_t count = 0;
        bool first = true;
        for (const POINT& p : m_pixels)
        {
            // A pixel the thermogram does not hold (its size changed since the pixels were
            // computed) has no value.
            double v = Unset();
            // Without a thermogram width and height are 0 and the pointer is null, so each pixel
            // gets the marker.
            if (temperatures && p.x >= 0 && p.y >= 0 && p.x < width && p.y < height)
                v = temperatures[static_cast<size_t>(p.y) * static_cast<size_t>(width) + static_cast<size_t>(p.x)];
            if (first)
            {
                m_minimum = m_maximum = v;
                m_average = 0;
                first = false;
            }
            // Pixels without a value are stored as well, which keeps m_values in step with
            // m_pixels; the drawing code addresses values by their position along the line.
            m_values.push_back(v);
            if (!HasValue(v))
                continue;
            // The first pixel may have had no value, in which case the first real one replaces it.
            // For 20, no value, 30, 40 the result is minimum 20, maximum 40 and average 90 / 3 =
            // 30.
            m_minimum = HasValue(m_minimum) ? std::min(m_minimum, v) : v;
            m_maximum = HasValue(m_maximum) ? std::max(m_maximum, v) : v;
            sum += v;
            ++count;
        }
        // Turns a non-number left by the first pixel into the regular marker when no pixel had a
        // value.
        if (!HasValue(m_minimum))
            m_minimum = m_maximum = Unset();
        if (count != 0)
            m_average = sum / static_cast<double>(count);
    }
    // Has to follow the minimum and maximum, since the dead band is one hundredth of their
    // distance.
    CountPeaksValleys();
    m_drawer.SetValues(m_values);
}

std::vector<double> AnaProfObj::GetProfileTemperatures() const
{
    const CThermo* thermo = GetThermo();
    // Stored values take precedence. Otherwise they are read for this call alone and not kept, so
    // the object stays as it was.
    if (!m_values.empty() || !thermo || !thermo->m_temperatures)
        return m_values;
    std::vector<POINT> pixels;
    // The lookup below does not test coordinates again; it relies on GetPixels staying within the
    // rectangle given here.
    GetPixels(CRect(0, 0, thermo->m_width, thermo->m_height), pixels);
    std::vector<double> values;
    values.reserve(pixels.size());
    for (const POINT& p : pixels)
        values.push_back(
            thermo->m_temperatures[static_cast<size_t>(p.y) * static_cast<size_t>(thermo->m_width) + static_cast<size_t>(p.x)]);
    return values;
}

bool AnaProfObj::Link(AnaObject* object, bool add)
{
    // The type matters only when adding; removing a link goes straight to SetLinked, also with a
    // null object. e_ProfCross is excluded explicitly although it may share the base type.
    if (add && (!object || GetAnaObjectBaseType(object->GetType()) != e_ProfLine || object->GetType() == e_ProfCross))
        return false;
    return SetLinked(object, add);
}

void AnaProfObj::GetMinMaxAvg(double& minimum, double& maximum, double& average)
{
    minimum = m_minimum;
    maximum = m_maximum;
    average = m_average;
}

void AnaProfObj::CopyPixels(double* target, const double* source, int targetRowLength, int sourceRowLength,
                            const CRect& rect)
{
    if (!target || !source)
        return;
    for (const POINT& p : m_pixels)
    {
        // Negative coordinates are skipped because the casts to size_t would turn them into huge
        // offsets. Elements of target off the line are left untouched.
        if (!rect.PtInRect(p) || p.x < 0 || p.y < 0)
            continue;
        target[static_cast<size_t>(p.x) + static_cast<size_t>(targetRowLength) * static_cast<size_t>(p.y)] =
            source[static_cast<size_t>(p.x) + static_cast<size_t>(sourceRowLength) * static_cast<size_t>(p.y)];
    }
}

bool AnaProfObj::TestState(int state) const
{
    if (state == e_StateDragUpdated)
        return true;
    return AnaLineObj::TestState(state);
}

void AnaProfObj::GetPropertyIds(std::vector<CString>& ids)
{
    std::vector<CString> base;
    AnaObject::GetPropertyIds(base);
    // The profile's own figures come first, followed by the ids of AnaObject.
    ids = {"max", "min", "avr", "mma_dev", "length", "threshold", "peaks", "valleys"};
    ids.insert(ids.end(), base.begin(), base.end());
}

bool AnaProfObj::GetPropertyInfo(const CString& id, AnaObjectPropertyInfo& info)
{
    const CString unit = ValueUnit(GetThermo());
    if (id == "max")
        FillTemperatureProperty(info, id, "S0196", "Maximum", "S0055", "Max", m_maximum, unit, 47);
    else if (id == "min")
        FillTemperatureProperty(info, id, "S0194", "Minimum", "S0053", "Min", m_minimum, unit, 47);
    else if (id == "avr")
        FillTemperatureProperty(info, id, "S0195", "Average", "S0054", "Avg", m_average, unit, 39);
    else if (id == "mma_dev")
    {
        double deviation = Unset();
        // The deviation is the larger distance from the average to either extreme, not a standard
        // deviation: minimum 20, average 25 and maximum 40 give 15. If one of the three is missing
        // it stays without a value.
        if (HasValue(m_minimum) && HasValue(m_maximum) && HasValue(m_average))
            deviation = std::max(m_average - m_minimum, m_maximum - m_average);
        FillTemperatureProperty(info, id, "QV001674", "Deviation", "QV001670", "Dev", deviation, unit, 36);
    }
    else if (id == "length")
    {
        const CCoordinateSystem* system = GetOwner() ? GetOwner()->GetCoordinateSystem() : nullptr;
        // Without a coordinate system a default unit is used, to go with the default system in
        // GetLength.
        const CString lengthUnit = system ? system->GetUnit().GetText() : CUnit().GetText();
        FillTemperatureProperty(info, id, "S0056", "Length", "S0197", "Len", GetLength(), lengthUnit, 5);
    }
    else if (id == "threshold")
        FillTemperatureProperty(info, id, "QV002642", "Threshold", "QV002643", "Th", m_threshold, unit, 37);
    else if (id == "peaks" || id == "valleys")
    {
        const bool peaks = id == "peaks";
        info.id = id;
        info.caption = peaks ? TranslateText("QV002617", "Peaks") : TranslateText("QV002619", "Valleys");
        info.shortCaption = peaks ? TranslateText("QV002618", "Pks") : TranslateText("QV002620", "Vals");
        info.value = CComVariant(peaks ? m_peaks : m_valleys);
        info.unit = CString();
        info.flags = 4;
    }
    else
        return AnaLineObj::GetPropertyInfo(id, info);
    return true;
}

bool AnaProfObj::GetCommandInfo(UINT command, CString& key, CString& text, UINT& flags)
{
    switch (command)
    {
    case kCommandOnImageProfile:
        key = "QV000112";
        text = TranslateText(key, "On-Image Profile");
        flags = m_showOnImageProfile ? 8 : 0;
        return true;
    case kCommandThreshold:
        key = "QV002642";
        text = TranslateText(key, "Threshold");
        flags = HasThreshold() ? 8 : 0;
        return true;
    default:
        return AnaLineObj::GetCommandInfo(command, key, text, flags);
    }
}

void AnaProfObj::ExecuteCommand(UINT command)
{
    switch (command)
    {
    case kCommandOnImageProfile:
        SetShowOnImageProfile(!m_showOnImageProfile);
        break;
    case kCommandThreshold:
        EditThreshold();
        break;
    default:
        AnaLineObj::ExecuteCommand(command);
    }
}

void AnaProfObj::EditThreshold()
{
    AnaObjectOwner* owner = GetOwner();
    const CThermo* thermo = GetThermo();
    CWnd* parent = owner && owner->GetView() ? owner->GetView()->GetWindow() : nullptr;
    CString text;
    // The field stays empty without a threshold, so the marker never shows up as a tiny number.
    if (HasThreshold())
        text.Format("%g", m_threshold);
    CDialogEnter dialog(TranslateText("QV002642", "Threshold"), text, parent);
    dialog.SetSizeMultiplier(0.75, 1);
    dialog.SetCheck(1);
    dialog.SetRange(ValueMin(thermo), ValueMax(thermo), ValuePrecision(thermo));
    // Cancelling returns before anything changes, so the owner is not marked as modified.
    if (dialog.DoModal() != IDOK)
        return;
    CString entered = dialog.GetText();
    entered.Trim();
    // Clearing the field is how the user removes the threshold; the 0 passed here is ignored.
    if (entered.IsEmpty())
        SetThreshold(false, 0);
    else
        SetThreshold(true, dialog.InputAsFloat());
    if (owner)
        owner->SetModified();
}

void AnaProfObj::SaveProperties(IOStream* stream) const
{
    AnaLineObj::SaveProperties(stream);
    stream->BeginRecordOut("show_on_image_profile");
    stream->WriteBool(m_showOnImageProfile ? 1 : 0);
    // No record is written without a threshold, and its absence is what says so on loading;
    // BeginLoad therefore clears the old one first.
    if (HasThreshold())
    {
        stream->BeginRecordOut("threshold");
        // Stored as a value with its unit through the thermogram's conversion; LoadProperty
        // applies the reverse one.
        T2Stored(GetThermo(), m_threshold).Save(stream);
    }
}

bool AnaProfObj::LoadProperty(IIStream* stream, const CString& key)
{
    if (AnaLineObj::LoadProperty(stream, key))
        return true;
    if (key == "show_on_image_profile")
    {
        m_showOnImageProfile = stream->ReadBool() != 0 ? 1 : 0;
        return true;
    }
    if (key == "threshold")
    {
        // Set directly, without a recount or a message to the owner; the peaks and valleys follow
        // with the next Calculate.
        m_threshold = Stored2T(GetThermo(), ValueWithUnit::Load(stream));
        return true;
    }
    return false;
}

void AnaProfObj::BeginLoad(IIStream* stream)
{
    AnaLineObj::BeginLoad(stream);
    // Has to happen before the properties are read, or a stream without a threshold record would
    // leave the previous threshold in force.
    m_threshold = Unset();
}

void AnaProfObj::GetBoundingRect(CRect& rect, CDC* dc)
{
    AnaLineObj::GetBoundingRect(rect, dc);
    const std::vector<POINT>& points = GetPoints();
    if (m_showOnImageProfile && points.size() >= 2)
        for (size_t i = 0; i + 1 < points.size(); ++i)
        {
            // The drawer holds one segment at a time, so each is set before its area is estimated.
            m_drawer.SetProfileSegment(PointToView(points[i]), PointToView(points[i + 1]));
            m_drawer.EstimatePaintRect(rect);
        }
    // The start mark is painted inside the rectangle of handle 1 and so has to be part of the
    // area.
    CRect start = GetHandleRect(1);
    if (rect.IsRectEmpty())
        rect = start;
    else
        rect.UnionRect(rect, start);
}

void AnaProfObj::DrawOnImageProfile(CDC* dc)
{
    AnaObjectOwner* owner = GetOwner();
    const CThermo* thermo = GetThermo();
    const std::vector<POINT>& points = GetPoints();
    if (!owner || !thermo || !m_showOnImageProfile || m_values.empty() || points.size() < 2 ||
        !TestState(e_StateComplete))
        return;
    const double standard = owner->GetStandardZoom();
    // Without a usable standard zoom the factor falls back to 1, which also avoids dividing by
    // zero.
    m_drawer.SetZoom(standard > 0 ? owner->GetZoom() / standard : 1.0);
    m_drawer.SetColors(ContourColor(false), ContourShadowColor());
    double low = 0, high = 0;
    // Scaling the curve to the palette range, not to the line's own extremes, makes profiles in
    // the same image comparable.
    owner->GetPaletteRange(low, high);
    m_drawer.SetValuesScale(low, high);
    const int width = thermo->m_width, height = thermo->m_height;
    const int64_t last = static_cast<int64_t>(m_values.size()) - 1;
    int64_t d = 0, e = 0;
    const auto setSegment = [&](size_t i)
    {
        // Points outside the image are pulled to its border before measuring. The returned step
        // count is the longer of the two axis distances: from (0,0) to (10,4) it is 10.
        const CPoint a = Bound(points[i], width, height), b = Bound(points[i + 1], width, height);
        m_drawer.SetProfileSegment(PointToView(a), PointToView(b));
        return std::max(std::abs(static_cast<int64_t>(b.x) - a.x), std::abs(static_cast<int64_t>(b.y) - a.y));
    };
    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const int64_t m = setSegment(i);
        // Splits the values among the segments, d and e being the first and last index. Points
        // (0,0), (10,4), (10,9) with 16 values give 0 to 10 and then 11 to 15. The limit at last
        // keeps the indexes within m_values, and a segment of no length gets no values and is
        // skipped.
        e = std::min(e + m, last);
        if (d <= e)
            m_drawer.DrawProfileSegment(dc, static_cast<int>(d), static_cast<int>(e));
        d = e + 1;
    }
    // The loop leaves the drawer on the last segment, so the first has to be set again before its
    // starting bound is drawn.
    setSegment(0);
    m_drawer.DrawSegmentBound(dc, true);
    setSegment(points.size() - 2);
    m_drawer.DrawSegmentBound(dc, false);
}

void AnaProfObj::DrawStartMark(CDC* dc, bool withHandles)
{
    if (!dc || GetPoints().empty())
        return;
    CRect mark = GetHandleRect(1);
    // Together with handles the mark is one pixel smaller on each side, so it stays within the
    // edge of the handle.
    if (withHandles)
        mark.DeflateRect(1, 1);
    const COLORREF color = ContourColor(false);
    CPen pen(PS_SOLID, 1, color);
    CBrush brush(color);
    CPen* previousPen = dc->SelectObject(&pen);
    CBrush* previousBrush = dc->SelectObject(&brush);
    dc->Ellipse(mark);
    // Both objects are taken out of the DC before the local pen and brush are destroyed.
    dc->SelectObject(previousBrush);
    dc->SelectObject(previousPen);
}

void AnaProfObj::DrawShape(CDC* dc, bool highlighted, bool fast)
{
    // The fast form draws just the line and leaves out the curve, the markers and the start mark.
    if (fast)
    {
        AnaLineObj::DrawShape(dc, highlighted, fast);
        return;
    }
    // The order sets what covers what: the curve lies under the line, and the markers and the
    // start mark come on top.
    DrawOnImageProfile(dc);
    AnaLineObj::DrawShape(dc, highlighted, fast);
    DrawMarkers(dc, m_pixels);
    DrawStartMark(dc, false);
}

bool AnaProfObj::IsVerticalConstrained() const
{
    // A vertical profile is constrained by its type at all times; for other types the base class
    // decides. The horizontal test below works the same way.
    return GetType() == e_ProfVertical || AnaLineObj::IsVerticalConstrained();
}

bool AnaProfObj::IsHorizontalConstrained() const
{
    return GetType() == e_ProfHorizontal || AnaLineObj::IsHorizontalConstrained();
}
} // namespace quarnet
