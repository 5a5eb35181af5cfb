#pragma once
// Draws a palette scale: a colour bar from the highest shown value at the top to the lowest at
// the bottom, with value labels beside it, laid out in a rectangle given by the caller.

#include "gdi/DC.h"
#include "win/Geometry.h"

#include <vector>

namespace quarnet
{

class PalScale;

class PalScaleDrawer
{
public:
    // The scale is drawn without its unit above the bar (for a window that shows the unit itself).
    static constexpr int kWithoutUnit = 1;
    // options: 0 is the standard look (the unit above, bar on the left, labels on the right).
    explicit PalScaleDrawer(PalScale& scale, int options = 0);

    // The width a scale needs at the context's resolution (the screen's when dc is null).
    static int GetGoodWidth(int options, CDC* dc);
    // The lengths a scale looks right at: cx the shortest, cy the longest (the upper value).
    static CSize GetNormalLength(int options, CDC* dc);

    // Lays the scale out in rect (logical units of dc, which may be null).
    void SetPalScaleRect(CDC* dc, const RECT& rect);
    const CRect& GetPalScaleRect() const { return m_rect; }
    // The colour bar inside the scale rectangle (empty when the rectangle is too small).
    const CRect& GetBarRect() const { return m_bar; }

    struct Label
    {
        double value = 0; // host units
        int y = 0;        // the bar row the value belongs to
        CString text;
    };
    // The labels of the layout: highest value first, lowest last.
    const std::vector<Label>& GetLabels() const { return m_labels; }
    // The unit drawn above the bar ("°C"); empty when none is drawn.
    const CString& GetUnitText() const { return m_unit; }

    // Paints the scale: background white, the unit, the bar row by row in the palette's colours,
    // a frame and the labels. Nothing without a layout.
    void Draw(CDC* dc);

private:
    PalScale& m_scale;
    int m_options;
    CRect m_rect;
    CRect m_bar;
    std::vector<Label> m_labels;
    CString m_unit;
    int m_fontHeight = 0;
};

} // namespace quarnet
