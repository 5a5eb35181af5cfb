/*
 * Supplies the styler through which the program gets its pens, and draws contour shapes in solid
 * black. Install runs as a static initialiser and puts the one instance in place. The drawing
 * methods share WithContourPen, which makes the pen, runs the shape's own drawing call and removes
 * the pen again; without a device context or a pen nothing is drawn.
 */
#include "korvalis/document/GraphicRepository.h"

namespace quarnet
{

namespace
{
// The instance is made while static objects are initialised, before anything draws.
GraphicRepository* const g_installed = GraphicRepository::Install();

template <class F> void WithContourPen(CDC* dc, double scale, F&& draw)
{
    if (!dc || !dc->GetSafeHdc())
        return;
    CPen pen;
    if (!CGdiStyler::Instance()->CreateSolidPen(pen, CGdiStyler::Instance()->GetContourPenWidth(scale), 0))
        return;
    CPen* old = dc->SelectObject(&pen);
    draw();
    // The old pen has to go back before DeleteObject, because GDI does not delete a pen that is
    // still selected into a device context.
    dc->SelectObject(old);
    pen.DeleteObject();
}
} // namespace

GraphicRepository::~GraphicRepository()
{
    // Another styler may have been installed since; that one is left in place.
    if (CGdiStyler::GetInstalled() == this)
        CGdiStyler::SetInstance(nullptr);
}

GraphicRepository* GraphicRepository::Install()
{
    static GraphicRepository instance;
    CGdiStyler::SetInstance(&instance);
    return &instance;
}

COLORREF GraphicRepository::GetContourColor(bool selected)
{
    return selected ? RGB(0xCC, 0xCC, 0xCC) : RGB(0xFF, 0xFF, 0xFF);
}

COLORREF GraphicRepository::GetContourShadowColor()
{
    const COLORREF c = GetContourColor(false);
    return RGB(GetRValue(c) / 2, GetGValue(c) / 2, GetBValue(c) / 2);
}

BOOL GraphicRepository::CreateContourHatchedPen(CPen& pen, double scale, bool selected)
{
    CGdiStyler* styler = CGdiStyler::Instance();
    return styler->CreateHatchedPen(pen, styler->GetContourPenWidth(scale), GetContourColor(selected));
}

void GraphicRepository::DrawContourLine(CDC* dc, const POINT& from, const POINT& to, double scale)
{
    WithContourPen(dc, scale,
                   [&]
                   {
                       dc->MoveTo(from.x, from.y);
                       dc->LineTo(to.x, to.y);
                   });
}

void GraphicRepository::DrawContourPolyline(CDC* dc, const POINT* points, int count, double scale)
{
    // A single point makes no line, so it draws nothing.
    if (!points || count < 2)
        return;
    WithContourPen(dc, scale, [&] { dc->Polyline(points, count); });
}

void GraphicRepository::DrawContourRectangle(CDC* dc, const RECT& rect, double scale)
{
    WithContourPen(dc, scale, [&] { dc->Rectangle(rect.left, rect.top, rect.right, rect.bottom); });
}

void GraphicRepository::DrawContourEllipse(CDC* dc, const RECT& rect, double scale)
{
    WithContourPen(dc, scale, [&] { dc->Ellipse(rect.left, rect.top, rect.right, rect.bottom); });
}

} // namespace quarnet
