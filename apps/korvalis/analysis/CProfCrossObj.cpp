/*
 * Joins a horizontal and a vertical profile line, each across the whole image, into one object
 * that is moved by their crossing point. That point is the state all else follows from: SetCross
 * holds it inside the image and sets both lines from it, and dragging, handles and loading all end
 * there. The two lines are members that do the hit tests, calculations and markers, and the cross
 * joins their pixels, extremes and temperatures. The index must be the same in the cross and both
 * lines, so it is set through SetIndex.
 */
#include "korvalis/analysis/CProfCrossObj.h"

#include "afx/Cursor.h"
#include "basalt/GdiStyler.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "gdi/DC.h"
#include "gdi/Gdi.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quarnet
{
namespace
{
// A value is missing when it is the mark made by Unset, whose bit pattern is 1, or when it is
// infinite or not a number. Comparing the bits works even where the processor treats such tiny
// numbers as zero.
bool HasValue(double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits != 1 && std::isfinite(v);
}

double Unset()
{
    return std::numeric_limits<double>::denorm_min();
}

// Adds in 64 bits, as the sum of two large coordinates can overflow an int. The half is cut toward
// zero: 10 and 13 give 11.
CPoint RectCentre(const CRect& r)
{
    return CPoint(static_cast<int>((static_cast<int64_t>(r.left) + r.right) / 2),
                  static_cast<int>((static_cast<int64_t>(r.top) + r.bottom) / 2));
}
} // namespace

const AnaObjectClassInfo& CProfCrossObj::GetClassInfoStatic()
{
    // Made on the first call and shared by all later ones.
    static const AnaObjectClassInfoImpl<CProfCrossObj> info(GetObjectTypeKey(e_ProfCross), e_ProfCross,
                                                            &AnaProfObj::IsLineFamily);
    return info;
}

CProfCrossObj::CProfCrossObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index)
    : AnaProfObj(info, owner, index), m_crossPoint(0, 0), m_horizontal(owner, index, e_ProfHorizontal, CRect()),
      m_vertical(owner, index, e_ProfVertical, CRect())
{
    // The parts take the index the base class holds after its construction, not the argument.
    m_horizontal.SetIndex(GetIndex());
    m_vertical.SetIndex(GetIndex());
    SetCross(CPoint(0, 0));
}

CProfCrossObj::CProfCrossObj(AnaObjectOwner* owner, const POINT& imagePoint)
    : AnaProfObj(owner, -1, e_ProfCross, CRect()), m_crossPoint(0, 0),
      m_horizontal(owner, -1, e_ProfHorizontal, CRect()), m_vertical(owner, -1, e_ProfVertical, CRect())
{
    const CSize size = ImageSize();
    m_horizontal.SetEndPoints(POINT{0, imagePoint.y}, POINT{size.cx, imagePoint.y});
    m_vertical.SetEndPoints(POINT{imagePoint.x, 0}, POINT{imagePoint.x, size.cy});
    m_horizontal.SetIndex(GetIndex());
    m_vertical.SetIndex(GetIndex());
    // The lines above were set with the point as given; this sets them again with the point held
    // inside the image and gives the cross its own vertices.
    SetCross(imagePoint);
}

CProfCrossObj::~CProfCrossObj() = default;

// Without a thermogram the size is 0 by 0, which the callers must cope with; negative sizes count
// as 0.
CSize CProfCrossObj::ImageSize() const
{
    const CThermo* thermo = GetThermo();
    return thermo ? CSize(std::max(0, thermo->m_width), std::max(0, thermo->m_height)) : CSize(0, 0);
}

// Gives the view position of the middle of the crossing pixel. Without an owner there is no
// conversion, and the image coordinates are returned unchanged.
CPoint CProfCrossObj::ViewCross() const
{
    CPoint c = m_crossPoint;
    if (GetOwner())
        GetOwner()->ImageToViewPixelCenter(c, m_crossPoint);
    return c;
}

void CProfCrossObj::SetCross(const POINT& imagePoint)
{
    const CSize size = ImageSize();
    // In an image of 320 by 240 the point (400, -5) becomes (319, 0). Sizes below 2 are handled
    // apart because clamp needs an upper limit not below the lower one, and an empty image would
    // give -1.
    const int x = size.cx < 2 ? 0 : std::clamp<int>(imagePoint.x, 0, size.cx - 1);
    const int y = size.cy < 2 ? 0 : std::clamp<int>(imagePoint.y, 0, size.cy - 1);
    m_crossPoint = CPoint(x, y);
    m_horizontal.SetEndPoints(POINT{0, y}, POINT{size.cx, y});
    m_vertical.SetEndPoints(POINT{x, 0}, POINT{x, size.cy});
    // The cross's own vertices span the image, so that its rectangle covers both lines.
    AnaLineObj::SetEndPoints(POINT{0, 0}, POINT{size.cx, size.cy});
    // The joined pixel list was made for the old position and no longer fits the lines.
    InvalidatePixels();
}

// Keeps the lines in step when the container numbers or renumbers the cross.
void CProfCrossObj::SetIndex(int index)
{
    AnaProfObj::SetIndex(index);
    m_horizontal.SetIndex(index);
    m_vertical.SetIndex(index);
}

// The pointer leads to a member of this object: it is valid only as long as the cross lives and
// must not be deleted.
AnaObject* CProfCrossObj::GetPart(int i)
{
    if (i == 0)
        return &m_horizontal;
    if (i == 1)
        return &m_vertical;
    return nullptr;
}

bool CProfCrossObj::HitTest(const CPoint& viewPoint, int& distance)
{
    // The vertical line is asked only if the horizontal one is not hit, so at the crossing the
    // distance is that of the horizontal line.
    return m_horizontal.HitTest(viewPoint, distance) || m_vertical.HitTest(viewPoint, distance);
}

// The new place is the start centre plus the whole way of the mouse, not a step from the present
// position, so repeated calls during one drag do not add up. GetRect lies evenly around the
// crossing point, so the centre of the start rectangle is the crossing point at that time.
bool CProfCrossObj::Move(const CRect& startRect, const CPoint& from, const CPoint& to)
{
    CPoint p = m_crossPoint;
    CPoint imageFrom = from, imageTo = to;
    if (GetOwner())
    {
        GetOwner()->ViewToImagePoint(imageFrom, from);
        GetOwner()->ViewToImagePoint(imageTo, to);
    }
    const CPoint start = RectCentre(startRect);
    const CPoint n(static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(start.x) + imageTo.x - imageFrom.x,
                                                        INT32_MIN, INT32_MAX)),
                   static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(start.y) + imageTo.y - imageFrom.y,
                                                        INT32_MIN, INT32_MAX)));
    // Both lines stand where the drag began; the grabbed one follows the mouse.
    SetCross(start);
    // The test uses the point where the drag began, so each call of a drag finds the same lines.
    // Near the crossing both can be hit, and then both move.
    int distance = 0;
    const bool horizontal = m_horizontal.HitTest(from, distance);
    const bool vertical = m_vertical.HitTest(from, distance);
    const CSize size = ImageSize();
    // Only the coordinate of a grabbed line changes: with the cross at (50, 60) and the horizontal
    // line pulled down by 7 image pixels, p becomes (50, 67).
    if (horizontal)
    {
        m_horizontal.SetEndPoints(POINT{0, n.y}, POINT{size.cx, n.y});
        p.y = n.y;
    }
    if (vertical)
    {
        m_vertical.SetEndPoints(POINT{n.x, 0}, POINT{n.x, size.cy});
        p.x = n.x;
    }
    // Needed even when no line was hit: the lines were put back to the start above, and this
    // returns them to the cross's position.
    SetCross(p);
    return true;
}

bool CProfCrossObj::MoveHandle(int handle, const CPoint& handleStart, const CPoint& mouseDown, const CPoint& mouseNow)
{
    const auto shifted = [](int a, int b, int c)
    { return static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(a) + b - c, INT32_MIN, INT32_MAX)); };
    // The handle keeps its distance from the mouse: a handle at 100 gripped at 103 stands at 107
    // when the mouse is at 110.
    const CPoint view(shifted(handleStart.x, mouseNow.x, mouseDown.x), shifted(handleStart.y, mouseNow.y, mouseDown.y));
    CPoint q = view;
    if (GetOwner())
        GetOwner()->ViewToImagePixelCenter(q, view);
    CPoint p = m_crossPoint;
    // The ends of the horizontal line (2, 4) change only y and those of the vertical line (3, 5)
    // only x; any other handle moves the crossing point freely. GetHandlePoint and GetHandleCursor
    // use the same numbers and must agree with this.
    switch (handle)
    {
    case 2:
    case 4:
        p.y = q.y;
        break;
    case 3:
    case 5:
        p.x = q.x;
        break;
    default:
        p = q;
    }
    SetCross(p);
    return true;
}

// The lines are members of the cross, so it passes the call on to them itself.
void CProfCrossObj::OnAdded()
{
    AnaProfObj::OnAdded();
    m_horizontal.OnAdded();
    m_vertical.OnAdded();
}

// The lines must be updated first, as their fresh pixel lists are joined here, horizontal before
// vertical. Duplicates are not removed, so a pixel on both lines stands in the list twice.
void CProfCrossObj::UpdateGeometry(const CRect& imageRect)
{
    m_horizontal.UpdateGeometry(imageRect);
    m_vertical.UpdateGeometry(imageRect);
    std::vector<POINT> pixels = m_horizontal.GetProfilePixels();
    const std::vector<POINT>& vertical = m_vertical.GetProfilePixels();
    pixels.insert(pixels.end(), vertical.begin(), vertical.end());
    SetPixels(std::move(pixels), imageRect);
}

void CProfCrossObj::PrepareCalculation(CThermo* thermo)
{
    m_horizontal.PrepareCalculation(thermo);
    m_vertical.PrepareCalculation(thermo);
}

// The cross stores no results of its own; GetMinMaxAvg puts them together from the lines when
// asked.
void CProfCrossObj::Calculate(CThermo* thermo)
{
    m_horizontal.Calculate(thermo);
    m_vertical.Calculate(thermo);
}

void CProfCrossObj::CopyPixels(double* target, const double* source, int targetRowLength, int sourceRowLength,
                               const CRect& rect)
{
    m_horizontal.CopyPixels(target, source, targetRowLength, sourceRowLength, rect);
    m_vertical.CopyPixels(target, source, targetRowLength, sourceRowLength, rect);
}

void CProfCrossObj::GetNearestPoint(const CGeoPoint& imagePoint, AnaObjectAnchor& anchor)
{
    // Both lines start from a copy of the caller's anchor, so neither sees what the other wrote.
    // The nearer point wins, and the vertical line's on a tie.
    AnaObjectAnchor h = anchor, v = anchor;
    m_horizontal.GetNearestPoint(imagePoint, h);
    m_vertical.GetNearestPoint(imagePoint, v);
    const double dh = (h.point - imagePoint).Length(), dv = (v.point - imagePoint).Length();
    anchor = dh < dv ? h : v;
}

void CProfCrossObj::PlaceLabelRect(CRect& rect)
{
    const CPoint c = ViewCross();
    // Places the label 15 to the right of and 25 below the crossing in view coordinates; its size
    // stays.
    rect.MoveToXY(c.x + 15, c.y + 25);
}

CPoint CProfCrossObj::GetHandlePoint(int handle) const
{
    const CPoint c = ViewCross();
    const CSize size = ImageSize();
    CRect view(0, 0, size.cx, size.cy);
    if (GetOwner())
        GetOwner()->ImageToViewRect(view, CRect(0, 0, size.cx, size.cy));
    switch (handle)
    {
    case 2:
        return CPoint(0, c.y);
    case 3:
        return CPoint(c.x, 0);
    case 4:
        // The last pixel inside the view image: a width of 640 puts the right end at 639.
        return CPoint(view.Width() - 1, c.y);
    case 5:
        return CPoint(c.x, view.Height() - 1);
    default:
        return c;
    }
}

// The arrows show the way a handle can go: the ends of the horizontal line up and down, those of
// the vertical line sideways, the centre everywhere.
HCURSOR CProfCrossObj::GetHandleCursor(int handle) const
{
    switch (handle)
    {
    case 2:
    case 4:
        return LoadCursor(nullptr, IDC_SIZENS);
    case 3:
    case 5:
        return LoadCursor(nullptr, IDC_SIZEWE);
    default:
        return LoadCursor(nullptr, IDC_SIZEALL);
    }
}

void CProfCrossObj::GetMinMaxAvg(double& minimum, double& maximum, double& average)
{
    double minH = 0, maxH = 0, avgH = 0, minV = 0, maxV = 0, avgV = 0;
    m_horizontal.GetMinMaxAvg(minH, maxH, avgH);
    m_vertical.GetMinMaxAvg(minV, maxV, avgV);
    // A part without values takes no part.
    const auto pick = [](double a, double b, auto better)
    {
        // With one line lacking a value the other's is taken alone; with both lacking, the result
        // is the mark from Unset, which HasValue rejects again.
        if (!HasValue(a))
            return HasValue(b) ? b : Unset();
        if (!HasValue(b))
            return a;
        return better(a, b);
    };
    minimum = pick(minH, minV, [](double a, double b) { return std::min(a, b); });
    maximum = pick(maxH, maxV, [](double a, double b) { return std::max(a, b); });
    // The mean of the two line averages, whatever the lines' lengths: 20 and 30 give 25.
    average = pick(avgH, avgV, [](double a, double b) { return (a + b) / 2; });
}

bool CProfCrossObj::TestState(int state) const
{
    // One degenerate line is enough to make the cross degenerate. Other states are the cross's own
    // and are asked of AnaObject directly, past AnaProfObj.
    if (state == e_StateDegenerate)
        return m_horizontal.TestState(state) || m_vertical.TestState(state);
    return AnaObject::TestState(state);
}

CRect CProfCrossObj::GetRect() const
{
    CSize total(0, 0);
    if (AnaObjectView* view = GetOwner() ? GetOwner()->GetView() : nullptr)
        total = view->GetTotalSize();
    const int64_t x = m_crossPoint.x, y = m_crossPoint.y;
    // Half the width is the longer way from the crossing to either side, so the rectangle covers
    // the total size and still has the crossing as its centre, which Move relies on. Example:
    // total 640 by 480 and crossing (100, 300) give 540 and 300, so (-440, 0, 640, 600).
    const int64_t hw = std::max<int64_t>(x, total.cx - x), hh = std::max<int64_t>(y, total.cy - y);
    return CRect(static_cast<int>(x - hw), static_cast<int>(y - hh), static_cast<int>(x + hw),
                 static_cast<int>(y + hh));
}

CPoint CProfCrossObj::GetCenter() const
{
    return ViewCross();
}

void CProfCrossObj::GetPropertyIds(std::vector<CString>& ids)
{
    std::vector<CString> base;
    // Takes the list of AnaObject, not that of AnaProfObj, and puts the cross's three values in
    // front of it.
    AnaObject::GetPropertyIds(base);
    ids = {"max", "min", "avr"};
    ids.insert(ids.end(), base.begin(), base.end());
}

bool CProfCrossObj::GetPropertyInfo(const CString& id, AnaObjectPropertyInfo& info)
{
    if (id != "max" && id != "min" && id != "avr")
        return AnaObject::GetPropertyInfo(id, info);
    double minimum = 0, maximum = 0, average = 0;
    // If neither line has values, the mark from Unset is passed on as the property's value.
    GetMinMaxAvg(minimum, maximum, average);
    info.id = id;
    info.unit = ValueUnit(GetThermo());
    if (id == "max")
    {
        info.caption = TranslateText("S0196", "Maximum");
        info.shortCaption = TranslateText("S0055", "Max");
        info.value = CComVariant(maximum);
        info.flags = 47;
    }
    else if (id == "min")
    {
        info.caption = TranslateText("S0194", "Minimum");
        info.shortCaption = TranslateText("S0053", "Min");
        info.value = CComVariant(minimum);
        info.flags = 47;
    }
    else
    {
        info.caption = TranslateText("S0195", "Average");
        info.shortCaption = TranslateText("S0054", "Avg");
        info.value = CComVariant(average);
        info.flags = 39;
    }
    return true;
}

bool CProfCrossObj::GetCommandInfo(UINT command, CString& key, CString& text, UINT& flags)
{
    if (command != kCommandClearCursors)
        return false;
    key = "S0052";
    text = TranslateText(key, "Clear Cursors");
    // The flags are 2 only if neither line has a marker; a marker on one of them is enough for 0.
    flags = m_horizontal.GetMarkerCount() == 0 && m_vertical.GetMarkerCount() == 0 ? 2 : 0;
    return true;
}

// Hands every command to both lines without a test of its own.
void CProfCrossObj::ExecuteCommand(UINT command)
{
    m_horizontal.ExecuteCommand(command);
    m_vertical.ExecuteCommand(command);
}

// Stores only the crossing point, as the lines follow from it. The bytes are written one by one, x
// before y and the lowest byte first, so the record does not depend on the machine's byte order: x
// = 300 gives 44, 1, 0, 0.
void CProfCrossObj::SaveProperties(IOStream* stream) const
{
    AnaObject::SaveProperties(stream);
    uint8_t bytes[8];
    const uint32_t x = static_cast<uint32_t>(m_crossPoint.x), y = static_cast<uint32_t>(m_crossPoint.y);
    for (int k = 0; k < 4; ++k)
    {
        bytes[k] = static_cast<uint8_t>(x >> (8 * k));
        bytes[4 + k] = static_cast<uint8_t>(y >> (8 * k));
    }
    stream->BeginRecordOut("position");
    stream->WriteBin(bytes, 8, IOStream::e_PackNone);
}

bool CProfCrossObj::LoadProperty(IIStream* stream, const CString& key)
{
    if (AnaObject::LoadProperty(stream, key))
        return true;
    if (key != "position")
        return false;
    const void* data = nullptr;
    int length = 0;
    stream->ReadBin(data, length);
    // Must come before the loop, which reads eight bytes without looking at the length.
    stream->Check(length == 8 && data);
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t x = 0, y = 0;
    for (int k = 0; k < 4; ++k)
    {
        x |= static_cast<uint32_t>(bytes[k]) << (8 * k);
        y |= static_cast<uint32_t>(bytes[4 + k]) << (8 * k);
    }
    // A stored point outside the present image is moved to its edge. The thermogram must be
    // reachable by now, as without an image size the point becomes (0, 0).
    SetCross(POINT{static_cast<int32_t>(x), static_cast<int32_t>(y)});
    return true;
}

CRect CProfCrossObj::GetCaptionRect(CDC* dc)
{
    const CPoint c = ViewCross();
    const CSize size = GetCaptionSize(dc, CString());
    CSize total(0, 0);
    if (AnaObjectView* view = GetOwner() ? GetOwner()->GetView() : nullptr)
        total = view->GetTotalSize();
    // The caption goes to the side of the crossing with more room, 6 away from the line. With a
    // total width of 640 and a caption 80 wide, a crossing at 400 gives 314 and one at 100 gives
    // 106.
    const int x = c.x > total.cx / 2 ? c.x - size.cx - 6 : c.x + 6;
    const int y = c.y > total.cy / 2 ? c.y - size.cy - 6 : c.y + 6;
    return CRect(x, y, x + size.cx, y + size.cy);
}

bool CProfCrossObj::IsOutside(const CRect& rect) const
{
    // One line outside is enough for the whole cross to count as outside.
    return m_horizontal.IsOutside(rect) || m_vertical.IsOutside(rect);
}

void CProfCrossObj::DrawShape(CDC* dc, bool /*highlighted*/, bool /*fast*/)
{
    if (!dc || !GetOwner())
        return;
    const double standard = GetOwner()->GetStandardZoom();
    // The contour's width follows the zoom relative to the standard zoom; 1 stands in when that is
    // not positive, which also avoids a division by zero.
    const double scale = standard > 0 ? GetOwner()->GetZoom() / standard : 1.0;
    CGdiStyler* styler = CGdiStyler::Instance();
    CPen contour;
    styler->CreateSolidPen(contour, styler->GetContourPenWidth(scale), RGB(0, 0, 0));
    // Draws each line twice: first in black with the contour pen, then over it with the pen the
    // caller had selected, which is thereby restored before the contour pen is destroyed. The
    // second MoveTo is needed because LineTo leaves the position at the far end.
    const auto line = [&](int a, int b)
    {
        const CPoint from = GetHandlePoint(a), to = GetHandlePoint(b);
        CPen* current = dc->SelectObject(&contour);
        dc->MoveTo(from);
        dc->LineTo(to);
        dc->SelectObject(current);
        dc->MoveTo(from);
        dc->LineTo(to);
    };
    line(2, 4);
    line(3, 5);
    // The markers come last so that the lines do not cover them.
    m_horizontal.DrawMarkers(dc, m_horizontal.GetProfilePixels());
    m_vertical.DrawMarkers(dc, m_vertical.GetProfilePixels());
}

// Horizontal values come first, then vertical ones, the same order in which UpdateGeometry joins
// the pixels; the two must stay alike for values and pixels to match.
std::vector<double> CProfCrossObj::GetProfileTemperatures() const
{
    std::vector<double> values = m_horizontal.GetProfileTemperatures();
    const std::vector<double> vertical = m_vertical.GetProfileTemperatures();
    values.insert(values.end(), vertical.begin(), vertical.end());
    return values;
}
} // namespace quarnet
