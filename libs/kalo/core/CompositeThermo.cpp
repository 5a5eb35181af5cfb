#include "kalo/core/CompositeThermo.h"

#include "kalo/core/Thermo.h"
#include "kalo/types/KaloTypeComposition.h"

#include <algorithm>
#include <limits>

namespace quarnet
{

namespace
{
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
        part.rect.NormalizeRect();
        CRect cut;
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
    if (!m_cache.empty() || size == 0)
        return;
    m_cache.assign(size, -1);
    // Later parts never take a pixel an earlier one holds; at most 127 parts are told apart.
    for (size_t i = m_parts.size(); i-- > 0;)
    {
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
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const ThermoLayout& part : m_parts)
    {
        if (!part.inUse)
            continue;
        for (int y = part.rect.top; y < part.rect.bottom; ++y)
        {
            const double* row = m_thermo->m_temperatures + static_cast<ptrdiff_t>(y) * w;
            for (int x = part.rect.left; x < part.rect.right; ++x)
            {
                const double t = row[x];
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
    m_cache.clear();
    m_cache.shrink_to_fit();
}

} // namespace quarnet
