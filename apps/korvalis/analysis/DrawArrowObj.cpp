/*
 * Paints, hit-tests, bounds, stores and loads a polyline with optional arrowheads. The vertices
 * stay in image pixels and GetWorldMatrix takes them to the view. BuildPath and SetUpPen give hit
 * testing and bounds the outline and pen that DrawShape paints, so these must change together. One
 * head cap, made on construction, serves both ends, and DecideHeads settles from the current
 * vertices, width and style which ends wear it.
 */
#include "korvalis/analysis/DrawArrowObj.h"

#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/DialogArrowObj.h"
#include "korvalis/analysis/DrawObjectGraphics.h"
#include "gdi/DC.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
// SaveProperties and LoadProperty share these names. Renaming one makes the value unreadable in
// records that carry the old name.
const char* const DrawArrowObj::key_line_style = "line_style";
const char* const DrawArrowObj::key_arrow_style = "arrow_style";
const char* const DrawArrowObj::key_width = "width";
const char* const DrawArrowObj::key_color = "color";

namespace
{
// The first operand is widened to double before subtracting, so far-apart coordinates cannot
// overflow an integer.
double SegmentLength(const POINT& a, const POINT& b)
{
    return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}

// The head: a filled dart in pen widths, its tip on the end point and a notch at its back; the
// line stops four widths short of the tip so that its end hides under the head.
Gdiplus::CustomLineCap* NewArrowHead()
{
    Gdiplus::GraphicsPath fill;
    // The dart reaches 6 pen widths back and 2 to either side: with a pen of 2 it is 12 long and 8
    // wide. DecideHeads takes its minimum segment length of 6 widths from the same measure, so
    // change both together.
    const Gdiplus::PointF shape[] = {{0, 0}, {-2, -6}, {0, -4}, {2, -6}};
    fill.AddPolygon(shape, 4);
    auto* head = new Gdiplus::CustomLineCap(&fill, nullptr, Gdiplus::LineCapFlat, 4);
    // A cap that could not be made is dropped here, and the null result makes SetUpPen leave the
    // line without heads.
    if (!head->nativeCap || head->GetLastStatus() != Gdiplus::Ok)
    {
        delete head;
        return nullptr;
    }
    return head;
}

std::vector<Gdiplus::PointF> ToPointsF(const std::vector<POINT>& points)
{
    std::vector<Gdiplus::PointF> out;
    out.reserve(points.size());
    for (const POINT& p : points)
        out.push_back(Gdiplus::PointF{static_cast<Gdiplus::REAL>(p.x), static_cast<Gdiplus::REAL>(p.y)});
    return out;
}
} // namespace

const AnaObjectClassInfo& DrawArrowObj::GetClassInfoStatic()
{
    static const AnaObjectClassInfoImpl<DrawArrowObj> info(GetObjectTypeKey(e_DrawArrow), e_DrawArrow,
                                                           &IsDrawingObject);
    return info;
}

// The members start with the defaults of the class declaration, which stand for properties the
// record does not hold.
DrawArrowObj::DrawArrowObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index)
    : AnaBaseLineObj(info, owner, index), m_head(NewArrowHead())
{
}

DrawArrowObj::DrawArrowObj(AnaObjectOwner* owner, CPoint imagePoint)
    : AnaBaseLineObj(owner, -1, e_DrawArrow, CRect(imagePoint.x, imagePoint.y, imagePoint.x + 1, imagePoint.y + 1)),
      m_head(NewArrowHead())
{
}

DrawArrowObj::~DrawArrowObj() = default;

// The header only forward-declares the cap type, so the delete has to sit here, where the type is
// complete and its destructor is known.
void DrawArrowObj::HeadDeleter::operator()(Gdiplus::CustomLineCap* head) const
{
    delete head;
}

void DrawArrowObj::GetWorldMatrix(Gdiplus::Matrix& matrix) const
{
    SetImageMatrix(GetOwner(), matrix);
    // Vertices are pixels: shown at the centres of the view pixels that show them.
    const auto half = static_cast<Gdiplus::REAL>(ImageScaleRatio(GetOwner()) / 2);
    // The shift is in view pixels and so must come after the image matrix. At ratio 4, with no
    // turn or offset, vertex (10, 0) lands at (42, 2), the middle of the 4 by 4 block showing that
    // pixel.
    matrix.Translate(half, half, Gdiplus::MatrixOrderAppend);
}

// Callers make sure of two vertices or more first. DrawShape does not use this path but makes the
// same choice between curve and lines itself, so a new line style has to be added in both places.
void DrawArrowObj::BuildPath(Gdiplus::GraphicsPath& path) const
{
    const std::vector<Gdiplus::PointF> points = ToPointsF(m_points);
    if (m_lineStyle == e_LineCurve)
        path.AddCurve(points.data(), static_cast<INT>(points.size()));
    else
        path.AddLines(points.data(), static_cast<INT>(points.size()));
}

void DrawArrowObj::SetUpPen(Gdiplus::Pen& pen) const
{
    pen.SetLineJoin(Gdiplus::LineJoinRound);
    if (!m_head)
        return;
    // Asked again for each pen, so a head comes or goes as soon as its segment crosses the minimum
    // length.
    const Heads heads = GetHeads();
    if (heads.start)
        pen.SetCustomStartCap(m_head.get());
    if (heads.end)
        pen.SetCustomEndCap(m_head.get());
}

// Works in image space: the view point is taken back through the inverse matrix and tested against
// the untransformed outline. The distance is set to 0 on a hit and left alone on a miss.
bool DrawArrowObj::HitTest(const CPoint& viewPoint, int& distance)
{
    if (m_points.size() < 2)
        return false;
    Gdiplus::Matrix matrix;
    GetWorldMatrix(matrix);
    // A matrix that flattens the image, as a scale of 0 does, cannot be reversed, so nothing is
    // hit.
    if (!matrix.IsInvertible())
        return false;
    matrix.Invert();
    Gdiplus::PointF point{static_cast<Gdiplus::REAL>(viewPoint.x), static_cast<Gdiplus::REAL>(viewPoint.y)};
    matrix.TransformPoints(&point);
    Gdiplus::GraphicsPath path;
    BuildPath(path);
    Gdiplus::Pen pen(Gdiplus::Color(m_color), static_cast<Gdiplus::REAL>(m_width));
    SetUpPen(pen);
    // A thin arrow is still hit within 5 view pixels.
    const auto minimum = static_cast<Gdiplus::REAL>(5.0 / ImageScaleRatio(GetOwner()));
    // The minimum is converted to image pixels: at ratio 2 it is 2.5, so an arrow 2 wide is tested
    // at 2.5 and one 3 wide as it is. SetUpPen has already decided the heads by the real width, so
    // widening does not change which ends have one.
    if (pen.GetWidth() < minimum)
        pen.SetWidth(minimum);
    if (!path.IsOutlineVisible(point.X, point.Y, &pen))
        return false;
    distance = 0;
    return true;
}

void DrawArrowObj::GetBoundingRect(CRect& rect, CDC* dc)
{
    AnaBaseLineObj::GetBoundingRect(rect, dc);
    if (m_points.size() < 2)
        return;
    Gdiplus::Matrix matrix;
    GetWorldMatrix(matrix);
    Gdiplus::GraphicsPath path;
    BuildPath(path);
    Gdiplus::Pen pen(Gdiplus::Color(m_color), static_cast<Gdiplus::REAL>(m_width));
    SetUpPen(pen);
    Gdiplus::RectF bounds;
    // Written as a negated test so that sizes that are not numbers are refused too. The base
    // rectangle then stands alone.
    if (path.GetBounds(&bounds, &matrix, &pen) != Gdiplus::Ok || !(bounds.Width >= 0 && bounds.Height >= 0))
        return;
    // Rounded outwards with one spare pixel: an extent from 10.2 to 15.7 gives 10 to 17.
    const CRect drawn(static_cast<int>(std::floor(bounds.X)), static_cast<int>(std::floor(bounds.Y)),
                      static_cast<int>(std::ceil(bounds.X + bounds.Width)) + 1,
                      static_cast<int>(std::ceil(bounds.Y + bounds.Height)) + 1);
    rect.UnionRect(rect, drawn);
}

void DrawArrowObj::DrawShape(CDC* dc, bool /*highlighted*/, bool /*fast*/)
{
    if (!dc || !dc->GetSafeHdc() || m_points.size() < 2)
        return;
    // Failures of single calls leave the rest of the drawing standing.
    Gdiplus::Graphics graphics(dc->GetSafeHdc());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    Gdiplus::Matrix matrix;
    GetWorldMatrix(matrix);
    // With the transform on the graphics, pen width and heads grow with the zoom along with the
    // vertices.
    graphics.SetTransform(&matrix);
    Gdiplus::Pen pen(Gdiplus::Color(m_color), static_cast<Gdiplus::REAL>(m_width));
    SetUpPen(pen);
    const std::vector<Gdiplus::PointF> points = ToPointsF(m_points);
    if (m_lineStyle == e_LineCurve)
        graphics.DrawCurve(&pen, points.data(), static_cast<INT>(points.size()));
    else
        graphics.DrawLines(&pen, points.data(), static_cast<INT>(points.size()));
}

void DrawArrowObj::SetWidth(int width)
{
    m_width = std::clamp(width, kMinWidth, kMaxWidth);
}

void DrawArrowObj::SetArrowStyle(int style)
{
    m_arrowStyle = style >= e_ArrowNone && style <= e_ArrowBoth ? style : e_ArrowEnd;
}

DrawArrowObj::Heads DrawArrowObj::DecideHeads(const std::vector<POINT>& vertices, int width, int arrowStyle)
{
    Heads heads;
    // Without a segment there is nothing to measure, and n - 2 below would wrap around for a
    // single vertex.
    if (vertices.size() < 2)
        return heads;
    // For width 2 the minimum is 12. A two-vertex arrow 20 long with both heads passes at each end
    // but is below 24, so it loses the start head; from 24 on it shows both. Lengths run straight
    // between vertices, even when a curve is drawn.
    const double minimum = 6.0 * width;
    const size_t n = vertices.size();
    heads.start = (arrowStyle == e_ArrowStart || arrowStyle == e_ArrowBoth) &&
                  SegmentLength(vertices[0], vertices[1]) >= minimum;
    heads.end = (arrowStyle == e_ArrowEnd || arrowStyle == e_ArrowBoth) &&
                SegmentLength(vertices[n - 2], vertices[n - 1]) >= minimum;
    // Two heads on one short segment would overlap: the end head alone points the way.
    if (n == 2 && arrowStyle == e_ArrowBoth && SegmentLength(vertices[0], vertices[1]) < 2.0 * minimum)
        heads.start = false;
    return heads;
}

CString DrawArrowObj::GetName(bool /*withMark*/) const
{
    return CString();
}

bool DrawArrowObj::GetCommandInfo(UINT command, CString& key, CString& text, UINT& flags)
{
    return GetPropertiesCommandInfo(command, key, text, flags);
}

// Must name a command that ExecuteCommand handles, since that method ignores other ids.
void DrawArrowObj::GetDefaultCommand(UINT& command) const
{
    command = kCommandProperties;
}

void DrawArrowObj::ExecuteCommand(UINT command)
{
    if (command == kCommandProperties)
        RunArrowDialog(this);
}

void DrawArrowObj::SaveProperties(IOStream* stream) const
{
    AnaBaseLineObj::SaveProperties(stream);
    stream->BeginRecordOut(key_line_style);
    stream->WriteInt(m_lineStyle);
    stream->BeginRecordOut(key_arrow_style);
    stream->WriteInt(m_arrowStyle);
    stream->BeginRecordOut(key_width);
    stream->WriteInt(m_width);
    stream->BeginRecordOut(key_color);
    // The colour is stored as a signed number: 0xFFFF0000 goes out as -65536, and the cast in
    // LoadProperty restores the same bits.
    stream->WriteInt(static_cast<int>(m_color));
}

// Style and width pass through the setters, so a stored width of 50 becomes 20 and an arrow style
// of 9 becomes the end head. Keys not known here go to the base.
bool DrawArrowObj::LoadProperty(IIStream* stream, const CString& key)
{
    if (key == key_line_style)
        SetLineStyle(stream->ReadInt());
    else if (key == key_arrow_style)
        SetArrowStyle(stream->ReadInt());
    else if (key == key_width)
        SetWidth(stream->ReadInt());
    else if (key == key_color)
        m_color = static_cast<DWORD>(stream->ReadInt());
    else
        return AnaBaseLineObj::LoadProperty(stream, key);
    return true;
}

CRect DrawArrowObj::GetCaptionRect(CDC* /*dc*/)
{
    return CRect();
}

bool DrawArrowObj::IsOutside(const CRect& /*rect*/) const
{
    return false;
}
} // namespace quarnet
