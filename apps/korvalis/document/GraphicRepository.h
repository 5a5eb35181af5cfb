#pragma once
// The program's GDI styler and the contour drawing of analysis objects: outlines drawn as a
// black solid line under a light dashed one stay visible on any palette.

#include "basalt/GdiStyler.h"
#include "gdi/DC.h"

namespace quarnet
{

class GraphicRepository : public CGdiStyler
{
public:
    GraphicRepository() = default;
    // Sets the styler instance back to null when it is this one.
    ~GraphicRepository() override;

    // Makes the program's instance (once) and installs it as the styler instance; returns it.
    static GraphicRepository* Install();

    // 0xCCCCCC for a selected object, white otherwise.
    static COLORREF GetContourColor(bool selected);
    // Channel-wise mean of the unselected contour colour and black: 0x7F7F7F.
    static COLORREF GetContourShadowColor();

    // The styler's dashed pen in the contour colour, its width from the zoom scale.
    static BOOL CreateContourHatchedPen(CPen& pen, double scale, bool selected);

    // A solid black line of the contour width, drawn with the pen selected for the call only.
    static void DrawContourLine(CDC* dc, const POINT& from, const POINT& to, double scale);
    static void DrawContourPolyline(CDC* dc, const POINT* points, int count, double scale);
    // Rectangle and ellipse use whatever brush the context holds.
    static void DrawContourRectangle(CDC* dc, const RECT& rect, double scale);
    static void DrawContourEllipse(CDC* dc, const RECT& rect, double scale);
};

} // namespace quarnet
