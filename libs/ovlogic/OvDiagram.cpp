/*
 * Plots the temperatures along line shapes as curves over one shared vertical scale. Shapes arrive
 * as a list or a collection, pass the filter IsDiagramObject and are held with unique ids; later
 * changes and removals find their object by id. No values are kept between paints: Paint reads the
 * profiles through GetProfile, derives the common range from them and then draws labels, frame,
 * curves and legend. The measurement is a plain pointer, so its owner has to replace it here
 * before the measurement is destroyed.
 */
#include "ovlogic/OvDiagram.h"

#include "basalt/Diagram.h"
#include "gdi/DC.h"
#include "gdi/GdiObject.h"
#include "ovlogic/Measurement.h"
#include "ovlogic/OvShape.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quarnet
{
namespace
{
// Pixels kept free around the plot and between two legend entries.
constexpr int kMargin = 8;
constexpr COLORREF kBackground = RGB(255, 255, 255);
constexpr COLORREF kForeground = RGB(0, 0, 0);

// A null pointer fails the filter, so callers can pass a shape without testing it first.
bool IsDiagramObject(const COvShapePtr& shape)
{
    return shape && !shape->IsExcluded() && shape->GetKind() == COvShape::kindLine;
}

CString Number(double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1).ptr;
    return CString(std::string(text, end).c_str());
}
} // namespace

COvDiagram::COvDiagram() = default;
COvDiagram::~COvDiagram() = default;

bool COvDiagram::IsDiagramObjects(const std::vector<COvShapePtr>& shapes)
{
    // all_of holds for an empty list, hence the separate test.
    return !shapes.empty() && std::all_of(shapes.begin(), shapes.end(), IsDiagramObject);
}

void COvDiagram::SetDiagramObjects(const std::vector<COvShapePtr>& shapes)
{
    // The focus is remembered by id because the new list may bring another copy of the same shape.
    // The list passed in must not be the one GetObjects returns, as that is emptied before the
    // loop reads it.
    const COvShapeId focused = m_focused ? m_focused->GetId() : COvShapeId();
    m_objects.clear();
    m_focused.reset();
    // A second shape with an id already taken is left out, so a lookup by id has one possible
    // answer.
    for (const COvShapePtr& shape : shapes)
        if (IsDiagramObject(shape) && std::none_of(m_objects.begin(), m_objects.end(),
                                                   [&](const COvShapePtr& o) { return o->GetId() == shape->GetId(); }))
        {
            m_objects.push_back(shape);
            if (focused.IsValid() && shape->GetId() == focused)
                m_focused = shape;
        }
}

void COvDiagram::SetShapeCollection(const COvShapeCollection* shapes)
{
    if (!shapes)
    {
        Clear();
        return;
    }
    SetDiagramObjects(shapes->GetShapes());
    // The collection's focus replaces the one carried over by id, provided it is a line that is
    // not excluded; otherwise the earlier focus stays.
    if (const COvShapePtr focus = shapes->GetFocused(); IsDiagramObject(focus))
        SetFocusedObject(focus);
}

void COvDiagram::Clear()
{
    m_objects.clear();
    m_focused.reset();
}

bool COvDiagram::RemoveObject(const COvShape& shape)
{
    const auto at = std::find_if(m_objects.begin(), m_objects.end(),
                                 [&](const COvShapePtr& o) { return o->GetId() == shape.GetId(); });
    if (at == m_objects.end())
        return false;
    // The shape passed in may be the very object held in the list. It is therefore compared before
    // the erase, which can destroy it, and not used afterwards.
    if (m_focused && m_focused->GetId() == shape.GetId())
        m_focused.reset();
    m_objects.erase(at);
    return true;
}

bool COvDiagram::OnObjectChanged(const COvShapePtr& shape, int)
{
    if (!shape)
        return false;
    for (COvShapePtr& object : m_objects)
        if (object->GetId() == shape->GetId())
        {
            // Pointers can be compared here since m_focused is taken from m_objects; this has to
            // happen before the slot gets the new copy.
            const bool focused = m_focused == object;
            // A shape switched off leaves the diagram.
            if (!IsDiagramObject(shape))
            {
                // The erase invalidates the loop's iterators and the reference to the object, so
                // the method has to return at once.
                RemoveObject(*object);
                return true;
            }
            object = shape;
            if (focused)
                m_focused = shape;
            return true;
        }
    return false;
}

void COvDiagram::OnPaletteChanged(bool, bool)
{
    // The profiles are read from the thermogram on every paint; the unit or range the palette
    // shows may have changed with it, which the next paint takes in.
}

CString COvDiagram::GetDiagramName() const
{
    if (m_objects.empty())
        return CString();
    CString names;
    for (const COvShapePtr& object : m_objects)
    {
        // Skipping nameless objects avoids stray commas in the title.
        if (object->GetName().IsEmpty())
            continue;
        names += names.IsEmpty() ? object->GetName() : ", " + object->GetName();
    }
    return names.IsEmpty() ? CString("Profile") : "Profile " + names;
}

COvShapePtr COvDiagram::GetFocusedObject() const
{
    // Without an explicit focus the first object stands in, so a diagram with objects has one
    // thick curve.
    return m_focused ? m_focused : (m_objects.empty() ? nullptr : m_objects.front());
}

// The argument merely identifies the object: the pointer kept is the diagram's own, on which the
// pointer comparisons in OnObjectChanged and Paint rely. Null or an unknown id drops the explicit
// focus.
void COvDiagram::SetFocusedObject(const COvShapePtr& shape)
{
    m_focused.reset();
    for (const COvShapePtr& object : m_objects)
        if (shape && object->GetId() == shape->GetId())
            m_focused = object;
}

std::vector<double> COvDiagram::GetProfile(const COvShapePtr& shape) const
{
    auto* line = dynamic_cast<const COvShapeLine*>(shape.get());
    if (!line || !m_measurement || !m_measurement->LoadImage())
        return {};
    // One value per pixel walked over the image, from the line's first point on; parts of the line
    // outside the image add none.
    std::vector<double> profile = line->GetProfile(m_measurement->GetThermo());
    // Values that are not numbers (damaged pixels) break nothing: they are left out of the scale.
    return profile;
}

COLORREF COvDiagram::CurveColor(size_t index)
{
    static constexpr COLORREF colors[] = {RGB(200, 0, 0),   RGB(0, 0, 200),   RGB(0, 140, 0),
                                          RGB(160, 0, 160), RGB(200, 120, 0), RGB(0, 140, 160)};
    // Six colours, then they repeat: index 7 looks like index 1. Paint passes the place in
    // m_objects, so removing an object recolours those after it.
    return colors[index % (sizeof colors / sizeof colors[0])];
}

void COvDiagram::Paint(CDC* dc, const CRect& clip)
{
    if (!dc)
        return;
    CRect area = m_client;
    dc->FillSolidRect(&area, kBackground);
    if (area.IsRectEmpty())
        return;
    (void)clip; // the whole diagram is cheap to draw; the clip box only limits what reaches the screen

    // All profiles are read before anything is plotted, because the first curve can be placed only
    // once the common range is known. Entry i belongs to m_objects[i].
    std::vector<std::vector<double>> profiles;
    // The range starts inverted: the first finite value sets both ends, and if none comes, low
    // stays above high and the text branch below is taken.
    double low = INFINITY, high = -INFINITY;
    for (const COvShapePtr& object : m_objects)
    {
        profiles.push_back(GetProfile(object));
        for (double v : profiles.back())
            if (std::isfinite(v))
            {
                low = std::min(low, v);
                high = std::max(high, v);
            }
    }
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(kForeground);
    const int textHeight = std::max<int>(dc->GetTextExtent("0").cy, 1);
    if (!(low <= high))
    {
        // Nothing to draw: the diagram tells why.
        const CString text = m_objects.empty() ? "No profile line" : "No values";
        const CSize size = dc->GetTextExtent(text);
        dc->TextOut(area.left + (area.Width() - size.cx) / 2, area.top + (area.Height() - size.cy) / 2, text);
        return;
    }
    // A nearly flat profile would have its noise stretched over the full height. With all samples
    // at 20.0 the scale becomes 19.5 to 20.5 and the curve runs through the middle.
    if (high - low < 0.1)
    {
        low -= 0.5;
        high += 0.5;
    }
    const CString lowText = Number(low), highText = Number(high);
    const int labelWidth = std::max(dc->GetTextExtent(lowText).cx, dc->GetTextExtent(highText).cx);
    // A legend line on top, the value labels on the left.
    const CRect plot(area.left + labelWidth + 2 * kMargin, area.top + textHeight + kMargin, area.right - kMargin,
                     area.bottom - kMargin);
    // A client area too small for labels and legend shows just the background.
    if (plot.Width() < 4 || plot.Height() < 4)
        return;
    CDiagramAxis y;
    // The pixel ends are given bottom first since window rows grow downwards: low lands on the
    // last row, high on the first.
    y.Set(low, high, plot.bottom - 1, plot.top);
    dc->TextOut(plot.left - kMargin - dc->GetTextExtent(highText).cx, plot.top - textHeight / 2, highText);
    dc->TextOut(plot.left - kMargin - dc->GetTextExtent(lowText).cx, plot.bottom - textHeight / 2 - 1, lowText);

    CPen frame(PS_SOLID, 1, kForeground);
    CPen* old = dc->SelectObject(&frame);
    // Right and bottom of a CRect lie one past its pixels, hence the - 1; the fifth point closes
    // the frame.
    const POINT border[] = {{plot.left, plot.top},
                            {plot.right - 1, plot.top},
                            {plot.right - 1, plot.bottom - 1},
                            {plot.left, plot.bottom - 1},
                            {plot.left, plot.top}};
    dc->Polyline(border, 5);

    int legendX = plot.left;
    for (size_t i = 0; i < m_objects.size(); ++i)
    {
        const std::vector<double>& profile = profiles[i];
        const bool focused = m_objects[i] == GetFocusedObject();
        CPen pen(PS_SOLID, focused ? 2 : 1, CurveColor(i));
        dc->SelectObject(&pen);
        // Collects neighbouring finite samples. A sample that is not finite ends the run, which
        // leaves a gap in the curve instead of a line across it.
        std::vector<POINT> run;
        const size_t n = profile.size();
        auto flush = [&]
        {
            if (run.size() > 1)
                dc->Polyline(run.data(), static_cast<int>(run.size()));
            run.clear();
        };
        for (size_t k = 0; k < n; ++k)
        {
            if (!std::isfinite(profile[k]))
            {
                flush();
                continue;
            }
            // Samples are spread evenly: with 5 samples and a plot 101 pixels wide, k = 2 lands 50
            // pixels from the left edge. The product is taken in 64 bits, and the other branch
            // avoids a division by zero for a single sample.
            const int px = n > 1 ? plot.left + static_cast<int>((plot.Width() - 1) * static_cast<int64_t>(k) /
                                                                static_cast<int64_t>(n - 1))
                                 : plot.left + plot.Width() / 2;
            run.push_back(POINT{px, y.ValueToPixel(profile[k])});
        }
        flush();
        // The legend: the object's name in its colour.
        dc->SetTextColor(CurveColor(i));
        dc->TextOut(legendX, area.top + kMargin / 2, m_objects[i]->GetName());
        legendX += dc->GetTextExtent(m_objects[i]->GetName()).cx + kMargin;
        // The curve's pen is destroyed at the end of this pass and must not be selected then, so
        // the frame pen takes over.
        dc->SelectObject(&frame);
    }
    dc->SelectObject(old);
    dc->SetTextColor(kForeground);
}
} // namespace quarnet
