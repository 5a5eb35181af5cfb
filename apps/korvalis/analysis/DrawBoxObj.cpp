/*
 * Paints, bounds, stores and loads three kinds of box with one class, told apart at run time by
 * the type id. GetBoxGeometry gives the outline in image coordinates used for both painting and
 * bounds, and GetTextRect derives the text area from it. DrawShape paints fill, frame and text in
 * that order, the first two under the image matrix and the text in plain view coordinates.
 * SetDefaults depends on the type and runs on construction and again when a load begins.
 */
#include "korvalis/analysis/DrawBoxObj.h"

#include "basalt/Stream.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/DialogBoxObj.h"
#include "korvalis/analysis/DrawObjectGraphics.h"
#include "gdi/DC.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
const char* const DrawBoxObj::key_text = "text";
const char* const DrawBoxObj::key_text_scale = "text_scale";
const char* const DrawBoxObj::key_line_width = "line_width";
const char* const DrawBoxObj::key_text_color = "text_color";
const char* const DrawBoxObj::key_line_color = "line_color";
const char* const DrawBoxObj::key_fill_color = "fill_color";

// Three infos describe the same class and differ in key and type id; the type is what later
// selects ellipse or note behaviour.
const AnaObjectClassInfo& DrawBoxObj::GetRectClassInfo()
{
    static const AnaObjectClassInfoImpl<DrawBoxObj> info(GetObjectTypeKey(e_DrawRect), e_DrawRect, &IsDrawingObject);
    return info;
}

const AnaObjectClassInfo& DrawBoxObj::GetEllipseClassInfo()
{
    static const AnaObjectClassInfoImpl<DrawBoxObj> info(GetObjectTypeKey(e_DrawEllipse), e_DrawEllipse,
                                                         &IsDrawingObject);
    return info;
}

const AnaObjectClassInfo& DrawBoxObj::GetTextClassInfo()
{
    static const AnaObjectClassInfoImpl<DrawBoxObj> info(GetObjectTypeKey(e_DrawText), e_DrawText, &IsDrawingObject);
    return info;
}

DrawBoxObj::DrawBoxObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index)
    : AnaRectObj(info, owner, index)
{
    // Called from the body because SetDefaults asks GetType, which needs the base to be
    // constructed.
    SetDefaults();
}

DrawBoxObj::DrawBoxObj(AnaObjectOwner* owner, int typeId, CPoint imagePoint)
    : AnaRectObj(owner, -1, typeId, CRect(imagePoint.x, imagePoint.y, imagePoint.x + 1, imagePoint.y + 1))
{
    SetDefaults();
}

DrawBoxObj::~DrawBoxObj() = default;

void DrawBoxObj::SetDefaults()
{
    // A note starts with a text and a half-transparent white background (alpha 0x80); the other
    // two start with alpha 0, hence no background.
    const bool note = GetType() == e_DrawText;
    if (note)
        m_text = "Note";
    m_textScale = 1.0;
    m_lineWidth = 1;
    m_textColor = kDefaultTextColor;
    m_lineColor = kDefaultLineColor;
    m_fillColor = note ? kNoteFillColor : kDefaultFillColor;
}

// The check for not-a-number has to come first, since std::clamp would hand such a value through
// unchanged. Infinity is clamped to 5.
void DrawBoxObj::SetTextScale(double scale)
{
    // Not a number is no scale at all: the default.
    m_textScale = std::isnan(scale) ? 1.0 : std::clamp(scale, kMinTextScale, kMaxTextScale);
}

void DrawBoxObj::SetLineWidth(int width)
{
    m_lineWidth = std::clamp(width, 0, kMaxLineWidth);
}

void DrawBoxObj::GetBoxGeometry(float& x, float& y, float& width, float& height) const
{
    // A copy is normalized, so a box pulled out leftwards or upwards gives positive sizes while
    // m_rect keeps its orientation.
    CRect r = m_rect;
    r.NormalizeRect();
    // A rectangle from 10 to 20 gives x 10.5 and width 9, so a frame 1 wide covers exactly the
    // pixels 10 to 19. The ellipse gets width 8.
    x = static_cast<float>(r.left) + 0.5f;
    y = static_cast<float>(r.top) + 0.5f;
    width = static_cast<float>(r.Width() - 1);
    height = static_cast<float>(r.Height() - 1);
    if (IsEllipse())
    {
        width -= 1;
        height -= 1;
    }
    // A box one pixel wide comes to 0, and as an ellipse to -1, which is raised to 0 here.
    width = std::max(width, 0.0f);
    height = std::max(height, 0.0f);
}

void DrawBoxObj::GetTextRect(float& x, float& y, float& width, float& height) const
{
    GetBoxGeometry(x, y, width, height);
    // The pen is centred on the outline, so only half the frame reaches inwards. Taking the full
    // width off each side leaves the other half as a gap before the text.
    const float frame = static_cast<float>(m_lineWidth);
    x += frame;
    y += frame;
    width = std::max(width - 2 * frame, 0.0f);
    height = std::max(height - 2 * frame, 0.0f);
    if (IsEllipse())
    {
        // The largest rectangle of the box's aspect inside the ellipse, centred in it.
        const float w = width / 1.4142135f;
        // The largest rectangle in an ellipse has its axes divided by the square root of 2: a
        // width of 96 gives about 67.9, leaving 14.1 on either side.
        const float h = height / 1.4142135f;
        x += (width - w) / 2;
        y += (height - h) / 2;
        width = w;
        height = h;
    }
}

CString DrawBoxObj::GetName(bool /*withMark*/) const
{
    return CString();
}

bool DrawBoxObj::GetCommandInfo(UINT command, CString& key, CString& text, UINT& flags)
{
    return GetPropertiesCommandInfo(command, key, text, flags);
}

void DrawBoxObj::GetDefaultCommand(UINT& command) const
{
    command = kCommandProperties;
}

void DrawBoxObj::ExecuteCommand(UINT command)
{
    if (command == kCommandProperties)
        RunBoxDialog(this);
}

void DrawBoxObj::SaveProperties(IOStream* stream) const
{
    AnaRectObj::SaveProperties(stream);
    stream->BeginRecordOut(key_text);
    stream->WriteStr(m_text);
    stream->BeginRecordOut(key_text_scale);
    stream->WriteDbl(m_textScale);
    stream->BeginRecordOut(key_line_width);
    stream->WriteInt(m_lineWidth);
    stream->BeginRecordOut(key_text_color);
    stream->WriteInt(static_cast<int>(m_textColor));
    stream->BeginRecordOut(key_line_color);
    stream->WriteInt(static_cast<int>(m_lineColor));
    stream->BeginRecordOut(key_fill_color);
    // Colours go out as signed numbers: 0x80FFFFFF is written as -2130706433 and cast back on
    // loading.
    stream->WriteInt(static_cast<int>(m_fillColor));
}

// Scale and frame width go through the setters and are brought into range; text and colours are
// taken as read.
bool DrawBoxObj::LoadProperty(IIStream* stream, const CString& key)
{
    if (key == key_text)
        m_text = stream->ReadStr();
    else if (key == key_text_scale)
        SetTextScale(stream->ReadDbl());
    else if (key == key_line_width)
        SetLineWidth(stream->ReadInt());
    else if (key == key_text_color)
        m_textColor = static_cast<DWORD>(stream->ReadInt());
    else if (key == key_line_color)
        m_lineColor = static_cast<DWORD>(stream->ReadInt());
    else if (key == key_fill_color)
        m_fillColor = static_cast<DWORD>(stream->ReadInt());
    else
        return AnaRectObj::LoadProperty(stream, key);
    return true;
}

void DrawBoxObj::BeginLoad(IIStream* stream)
{
    AnaRectObj::BeginLoad(stream);
    // Has to happen before the properties are read, or it would overwrite them. Scale, frame width
    // and colours that the record lacks thus end up at the defaults of the type.
    SetDefaults();
}

CRect DrawBoxObj::GetCaptionRect(CDC* /*dc*/)
{
    return CRect();
}

bool DrawBoxObj::IsOutside(const CRect& /*rect*/) const
{
    return false;
}

CFont* DrawBoxObj::GetFont() const
{
    double ratio = 1.0;
    // The font follows the zoom relative to the standard zoom: zoom 2 over standard 1 with a text
    // scale of 1.5 asks for factor 3. Without an owner, or with a standard zoom of 0, the division
    // is skipped and the text scale counts alone.
    if (AnaObjectOwner* owner = GetOwner(); owner && owner->GetStandardZoom() > 0)
        ratio = owner->GetZoom() / owner->GetStandardZoom();
    return CSystemFontManager::Instance().GetGUIFontTT(ratio * m_textScale, 0);
}

void DrawBoxObj::GetBoundingRect(CRect& rect, CDC* dc)
{
    AnaRectObj::GetBoundingRect(rect, dc);
    Gdiplus::Matrix matrix;
    SetImageMatrix(GetOwner(), matrix);
    float x, y, w, h;
    GetBoxGeometry(x, y, w, h);
    Gdiplus::GraphicsPath path;
    if (IsEllipse())
        path.AddEllipse(x, y, w, h);
    else
        path.AddRectangle(Gdiplus::RectF(x, y, w, h));
    Gdiplus::Pen pen(Gdiplus::Color(m_lineColor), static_cast<Gdiplus::REAL>(m_lineWidth));
    Gdiplus::RectF bounds;
    // With frame width 0 no pen is passed, so the bounds are those of the bare outline. Sizes that
    // are not numbers fail the negated test, and the base rectangle stands.
    if (path.GetBounds(&bounds, &matrix, m_lineWidth > 0 ? &pen : nullptr) != Gdiplus::Ok ||
        !(bounds.Width >= 0 && bounds.Height >= 0))
        return;
    const CRect drawn(static_cast<int>(std::floor(bounds.X)), static_cast<int>(std::floor(bounds.Y)),
                      static_cast<int>(std::ceil(bounds.X + bounds.Width)) + 1,
                      static_cast<int>(std::ceil(bounds.Y + bounds.Height)) + 1);
    rect.UnionRect(rect, drawn);
}

void DrawBoxObj::DrawShape(CDC* dc, bool /*highlighted*/, bool /*fast*/)
{
    if (!dc || !dc->GetSafeHdc())
        return;
    // Failures of single calls leave the rest of the drawing standing.
    Gdiplus::Graphics graphics(dc->GetSafeHdc());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    Gdiplus::Matrix matrix;
    SetImageMatrix(GetOwner(), matrix);
    graphics.SetTransform(&matrix);
    float x, y, w, h;
    GetBoxGeometry(x, y, w, h);
    // A fill colour of alpha 0 paints nothing: no background at all.
    if (m_fillColor > 0x00FFFFFFu)
    {
        // The test above compares whole values: any colour with a non-zero alpha is at least
        // 0x01000000 and so above 0x00FFFFFF.
        Gdiplus::SolidBrush brush{Gdiplus::Color(m_fillColor)};
        if (IsEllipse())
            graphics.FillEllipse(&brush, x, y, w, h);
        else
            graphics.FillRectangle(&brush, x, y, w, h);
    }
    // Width 0 must skip the drawing, because GDI+ still draws a thin line with a pen of width 0.
    if (m_lineWidth != 0)
    {
        Gdiplus::Pen pen(Gdiplus::Color(m_lineColor), static_cast<Gdiplus::REAL>(m_lineWidth));
        if (IsEllipse())
            graphics.DrawEllipse(&pen, x, y, w, h);
        else
            graphics.DrawRectangle(&pen, x, y, w, h);
    }
    // GetFont already includes the zoom, so under the image matrix the text would be scaled twice,
    // and turned or mirrored with the image.
    graphics.ResetTransform();
    if (m_text.IsEmpty())
        return;
    float tx, ty, tw, th;
    GetTextRect(tx, ty, tw, th);
    constexpr float kTiny = 1.0f / (1 << 23);
    // A frame can use up the whole inside: a rectangle 3 pixels wide with frame 1 leaves 2 - 2 =
    // 0. GDI+ takes a layout size of 0 as no limit, so the text is left out instead.
    if (!(tw > kTiny && th > kTiny))
        return;
    Gdiplus::PointF corners[2] = {{tx, ty}, {tx + tw, ty + th}};
    matrix.TransformPoints(corners, 2);
    // A turn or flip can swap the corners: (0, 0) and (30, 10) may become (0, 0) and (-10, 30).
    // The smaller coordinates and absolute differences give a rectangle 10 by 30 starting at -10.
    const Gdiplus::RectF layout(std::min(corners[0].X, corners[1].X), std::min(corners[0].Y, corners[1].Y),
                                std::fabs(corners[1].X - corners[0].X), std::fabs(corners[1].Y - corners[0].Y));
    // The font the object drawing selected into the device context.
    Gdiplus::Font font(dc->GetSafeHdc());
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::SolidBrush textBrush{Gdiplus::Color(m_textColor)};
    const std::u16string text = ToUtf16(m_text);
    graphics.DrawString(text.c_str(), static_cast<INT>(text.size()), &font, layout, &format, &textBrush);
}

// Draws nothing, as DrawShape has already painted the text inside the box.
void DrawBoxObj::DrawCaption(CDC* /*dc*/)
{
}
} // namespace quarnet
