#include "korvalis/analysis/DrawArrowObj.h"

#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/DialogArrowObj.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
const char* const DrawArrowObj::key_line_style = "line_style";
const char* const DrawArrowObj::key_arrow_style = "arrow_style";
const char* const DrawArrowObj::key_width = "width";
const char* const DrawArrowObj::key_color = "color";

namespace
{
double SegmentLength(const POINT& a, const POINT& b)
{
    return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}
} // namespace

const AnaObjectClassInfo& DrawArrowObj::GetClassInfoStatic()
{
    static const AnaObjectClassInfoImpl<DrawArrowObj> info(GetObjectTypeKey(e_DrawArrow), e_DrawArrow,
                                                           &IsDrawingObject);
    return info;
}

DrawArrowObj::DrawArrowObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index)
    : AnaBaseLineObj(info, owner, index)
{
}

DrawArrowObj::DrawArrowObj(AnaObjectOwner* owner, CPoint imagePoint)
    : AnaBaseLineObj(owner, -1, e_DrawArrow, CRect(imagePoint.x, imagePoint.y, imagePoint.x + 1, imagePoint.y + 1))
{
}

DrawArrowObj::~DrawArrowObj() = default;

void DrawArrowObj::HeadDeleter::operator()(Gdiplus::CustomLineCap* /*head*/) const
{
}

bool DrawArrowObj::HitTest(const CPoint& viewPoint, int& distance)
{
    return AnaBaseLineObj::HitTest(viewPoint, distance);
}

void DrawArrowObj::GetBoundingRect(CRect& rect, CDC* dc)
{
    AnaBaseLineObj::GetBoundingRect(rect, dc);
}

void DrawArrowObj::DrawShape(CDC* dc, bool highlighted, bool fast)
{
    AnaBaseLineObj::DrawShape(dc, highlighted, fast);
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
    if (vertices.size() < 2)
        return heads;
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
    if (command != kCommandProperties)
        return false;
    key = "S0060";
    text = TranslateText(key, "Properties");
    flags = 0;
    return true;
}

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
    stream->WriteInt(static_cast<int>(m_color));
}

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
