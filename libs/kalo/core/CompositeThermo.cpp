/*
 * Treats a thermogram as a list of part rectangles and answers which part owns a pixel, which
 * image a part shows and what temperatures the parts in use span. The constructors cut each
 * rectangle to the image, and the pixel loops index memory without further checks because of that.
 * The pixel lookup is built on first use and kept until ResetPixelCache. The rest places panels on
 * a grid, names cameras and looks up conditions by name.
 */
#include "kalo/core/CompositeThermo.h"

#include "kalo/core/AutomationState.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloTypeComposition.h"

#include <algorithm>
#include <limits>

namespace quarnet
{

namespace
{
// A null thermogram or one without a positive size gives an empty rectangle, which the callers
// treat as having no pixels.
CRect ImageRect(const CThermo* thermo)
{
    if (!thermo || thermo->m_width <= 0 || thermo->m_height <= 0)
        return CRect();
    return CRect(0, 0, thermo->m_width, thermo->m_height);
}
} // namespace

const CThermo* CompositeThermo::GetImage(int index) const
{
    if (index < 0 || index >= GetImageCount())
        return nullptr;
    if (const CThermo* own = m_parts[static_cast<size_t>(index)].image)
        return own;
    return index == 0 ? m_thermo : nullptr;
}

CString CompositeThermo::GetImageSourceText(int index, int style) const
{
    const CThermo* image = GetImage(index);
    // The title is read only when the presence flag says the thermogram has one.
    if (!image || style != 1 || !(image->m_presence & CThermo::pfFileTitle))
        return CString();
    return CString(image->m_fileTitle);
}

CompositeThermo::CompositeThermo(const CThermo* thermo) : m_thermo(thermo)
{
    const CRect image = ImageRect(thermo);
    if (!image.IsRectEmpty())
        m_parts.push_back(ThermoLayout{true, image});
}

CompositeThermo::CompositeThermo(const CThermo* thermo, std::vector<ThermoLayout> parts)
    : m_thermo(thermo), m_parts(std::move(parts))
{
    const CRect image = ImageRect(thermo);
    for (ThermoLayout& part : m_parts)
    {
        // Swapped edges are put in order first, since the intersection expects left before right
        // and top before bottom.
        part.rect.NormalizeRect();
        CRect cut;
        // A part wholly outside the image stays in the list as an empty rectangle, so the indices
        // of the others do not shift. In an image 320 wide, a part from 300 to 400 is cut to 300
        // to 320.
        if (!cut.IntersectRect(&part.rect, &image))
            cut = CRect(part.rect.left, part.rect.top, part.rect.left, part.rect.top);
        part.rect = cut;
    }
}

CompositeThermo CompositeThermo::Of(const CThermo* thermo)
{
    const auto* layout = thermo ? dynamic_cast<const CompositionUserData*>(thermo->m_userData) : nullptr;
    if (!layout || layout->m_entries.empty())
        return CompositeThermo(thermo);
    std::vector<ThermoLayout> parts;
    for (const CompositionLayoutEntry& entry : layout->m_entries)
    {
        // An entry without a thermogram becomes an empty part, which keeps part indices in step
        // with the composition's entries.
        const int width = entry.thermo ? std::max(entry.thermo->m_width, 0) : 0;
        const int height = entry.thermo ? std::max(entry.thermo->m_height, 0) : 0;
        parts.push_back(
            ThermoLayout{true, CRect(entry.left, entry.top, entry.left + width, entry.top + height), entry.thermo});
    }
    return CompositeThermo(thermo, std::move(parts));
}

void CompositeThermo::SetPartInUse(size_t index, bool inUse)
{
    if (index < m_parts.size())
        m_parts[index].inUse = inUse;
}

bool CompositeThermo::AllInUse() const
{
    return std::all_of(m_parts.begin(), m_parts.end(), [](const ThermoLayout& p) { return p.inUse; });
}

void CompositeThermo::BuildCache() const
{
    const CRect image = ImageRect(m_thermo);
    const size_t size = static_cast<size_t>(image.Width()) * static_cast<size_t>(image.Height());
    // An empty vector means not built, so an image without pixels is never cached.
    if (!m_cache.empty() || size == 0)
        return;
    m_cache.assign(size, -1);
    // Later parts never take a pixel an earlier one holds; at most 127 parts are told apart.
    for (size_t i = m_parts.size(); i-- > 0;)
    {
        // 127 is the highest index a signed char holds; pixels covered solely by later parts stay
        // at -1. Running from the last part to the first lets the earliest part write last and
        // win.
        if (i > 127)
            continue;
        const CRect& r = m_parts[i].rect;
        for (int y = r.top; y < r.bottom; ++y)
            std::fill_n(m_cache.begin() + static_cast<ptrdiff_t>(y) * image.Width() + r.left, r.Width(),
                        static_cast<signed char>(i));
    }
}

int CompositeThermo::GetImageSource(int x, int y) const
{
    const CRect image = ImageRect(m_thermo);
    if (x < 0 || y < 0 || x >= image.right || y >= image.bottom)
        return -1;
    BuildCache();
    if (m_cache.empty())
        return -1;
    return m_cache[static_cast<size_t>(y) * image.Width() + x];
}

bool CompositeThermo::GetRange(double& min, double& max) const
{
    if (!m_thermo || !m_thermo->m_temperatures)
        return false;
    const int w = m_thermo->m_width;
    // The limits start crossed, so lo stays above hi when no pixel counts; min and max are then
    // left untouched.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const ThermoLayout& part : m_parts)
    {
        // This goes by rectangles and not by GetImageSource: a pixel counts if some part in use
        // covers it, even where an earlier part not in use overlaps.
        if (!part.inUse)
            continue;
        for (int y = part.rect.top; y < part.rect.bottom; ++y)
        {
            const double* row = m_thermo->m_temperatures + static_cast<ptrdiff_t>(y) * w;
            for (int x = part.rect.left; x < part.rect.right; ++x)
            {
                const double t = row[x];
                // Comparing the value with itself rejects NaN, which would otherwise upset the
                // minimum and maximum.
                if (IsInvalidTemperature(t) || !(t == t))
                    continue;
                lo = std::min(lo, t);
                hi = std::max(hi, t);
            }
        }
    }
    if (lo > hi)
        return false;
    min = lo;
    max = hi;
    return true;
}

void CompositeThermo::ResetPixelCache()
{
    // Clearing marks the lookup as not built; shrinking asks for its memory back as well.
    m_cache.clear();
    m_cache.shrink_to_fit();
}

void CompositeThermoLayout::LayoutSimple(int imagesInRow, const CompositeImageList& list)
{
    // The list is kept by pointer, not copied, so it must outlive any use of GetList.
    m_list = &list;
    m_places.clear();
    m_width = m_height = 0;
    const int count = std::max(0, list.GetCount());
    if (count == 0)
        return;
    // The early return above guarantees a count of at least 1, which clamp needs for its bounds to
    // be in order.
    const int columns = std::clamp(imagesInRow, 1, count);
    int cellWidth = 0, cellHeight = 0;
    for (int i = 0; i < count; ++i)
    {
        int w = 0, h = 0;
        list.GetImageSize(i, w, h);
        cellWidth = std::max(cellWidth, w);
        cellHeight = std::max(cellHeight, h);
    }
    m_places.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        int w = 0, h = 0;
        list.GetImageSize(i, w, h);
        // With 5 panels, 2 in a row and cells of 100 by 80, panel 3 lands at left 100, top 80.
        const int left = (i % columns) * cellWidth;
        const int top = (i / columns) * cellHeight;
        m_places.push_back(Place{i, CRect(left, top, left + std::max(0, w), top + std::max(0, h))});
    }
    // Rounds up so that a partly filled last row counts: 5 panels in 2 columns make 3 rows.
    const int rows = (count + columns - 1) / columns;
    m_width = columns * cellWidth;
    m_height = rows * cellHeight;
}

int ImagesInRowCount(int count)
{
    int columns = 1;
    // For 5 images, 1 and 4 fall short and 9 suffices, giving 3 columns.
    while (columns * columns < count)
        ++columns;
    return columns;
}

CString CompositionCameraDisplayName(int index, const CString& cameraName)
{
    CString text;
    text.Format("Camera %d", index + 1);
    if (!cameraName.IsEmpty())
        text += " (" + cameraName + ")";
    return text;
}

int FindConditionState(const std::vector<KaloConditionState>& states, const CString& name)
{
    CString wanted = name;
    wanted.Trim();
    for (const KaloConditionState& state : states)
    {
        CString have = state.name;
        have.Trim();
        // Blanks around either name are ignored. An empty wanted name matches nothing, not even a
        // state without a name, and ends as -1.
        if (!wanted.IsEmpty() && have == wanted)
            return state.state ? 1 : 0;
    }
    // The automation library's constant-true condition; states need not list it.
    return wanted == "_true" ? 1 : -1;
}

} // namespace quarnet
