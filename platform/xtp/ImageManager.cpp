/*
 * Stores icons in a map by command id, state and width, and paints them over a known background.
 * SetIcons and SetIcon fill the map and reject sizes that do not fit the pixel data; GetImage
 * picks the best stored width and returns a pointer into the map, so RemoveIcon or RemoveAll ends
 * its life. DrawImage is static and works from the image it is given, scaling it as it paints.
 */
#include "xtp/ImageManager.h"

#include "gdi/DC.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using quarnet::afx::ImageResource;

CXTPImageManager::CXTPImageManager() = default;
CXTPImageManager::~CXTPImageManager() = default;

void CXTPImageManager::InternalAddRef()
{
    ++m_refs;
}

void CXTPImageManager::InternalRelease()
{
    // The count starts at 1 for the creator, so the object must come from new and is gone once the
    // last holder releases it.
    if (--m_refs == 0)
        delete this;
}

BOOL CXTPImageManager::SetIcons(UINT bitmapId, const UINT* ids, int count, CSize size, XTPImageState state)
{
    ImageResource strip;
    if (!ids || count <= 0 || size.cx <= 0 || size.cy <= 0 ||
        !quarnet::afx::FindImage(nullptr, quarnet::afx::ImageKind::Bitmap, bitmapId, strip))
        return FALSE;
    // Skipped cells count too: ten ids at 16 wide need 160 pixels. The product is taken in 64 bits
    // so that it cannot overflow, and all checks come before the first store, so FALSE leaves the
    // map as it was.
    if (strip.height < size.cy || static_cast<long long>(strip.width) < static_cast<long long>(size.cx) * count)
        return FALSE;
    for (int i = 0; i < count; ++i)
    {
        // The cell keeps its place in the strip: ids {5, 0, 7} at 16 wide take columns 0-15 and
        // 32-47.
        if (ids[i] == 0)
            continue;
        ImageResource cell;
        cell.width = size.cx;
        cell.height = size.cy;
        cell.argb.resize(static_cast<size_t>(size.cx) * size.cy);
        for (int y = 0; y < size.cy; ++y)
            std::copy_n(strip.argb.begin() + static_cast<size_t>(y) * strip.width + static_cast<size_t>(i) * size.cx,
                        size.cx, cell.argb.begin() + static_cast<size_t>(y) * size.cx);
        m_icons[ids[i]][state][size.cx] = std::move(cell);
    }
    return TRUE;
}

BOOL CXTPImageManager::SetIcon(const ImageResource& image, UINT id, XTPImageState state)
{
    // DrawImage indexes the pixels by width and height without a bounds check, so the sizes must
    // agree here.
    if (image.width <= 0 || image.height <= 0 ||
        image.argb.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        return FALSE;
    m_icons[id][state][image.width] = image;
    return TRUE;
}

BOOL CXTPImageManager::Lookup(UINT id, int width, XTPImageState state) const
{
    auto it = m_icons.find(id);
    if (it == m_icons.end())
        return FALSE;
    auto st = it->second.find(state);
    if (st == it->second.end() || st->second.empty())
        return FALSE;
    // Unlike GetImage, this does not fall back to the normal state or to another width.
    return width == 0 || st->second.count(width) ? TRUE : FALSE;
}

const ImageResource* CXTPImageManager::GetImage(UINT id, int width, XTPImageState state) const
{
    auto it = m_icons.find(id);
    if (it == m_icons.end())
        return nullptr;
    auto st = it->second.find(state);
    if (st == it->second.end())
        st = it->second.find(xtpImageNormal);
    if (st == it->second.end() || st->second.empty())
        return nullptr;
    // With widths 16, 24 and 32 stored, a request for 20 gives 24, and one for 48 finds nothing
    // larger and gives 32.
    auto larger = st->second.lower_bound(width);
    if (larger != st->second.end())
        return &larger->second;
    return &st->second.rbegin()->second;
}

void CXTPImageManager::RemoveIcon(UINT id)
{
    m_icons.erase(id);
}

void CXTPImageManager::RemoveAll()
{
    m_icons.clear();
}

int CXTPImageManager::GetCount() const
{
    // Counts ids: a command with two widths or states counts once.
    return static_cast<int>(m_icons.size());
}

void CXTPImageManager::DrawImage(CDC* dc, const ImageResource& image, int x, int y, int width, int height,
                                 COLORREF background, bool disabled)
{
    if (!dc || image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0)
        return;
    // Drawn as a masked picture, in two blits rather than a call per pixel (bars draw their
    // pictures on every paint): the mask keeps what lies under the transparent pixels and clears
    // the rest, then the picture adds the colours blended over the background.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Both start at zero, which in the mask clears the pixel below and in the colours adds
    // nothing.
    std::vector<uint32_t> mask(count), colours(count);
    const int br = GetRValue(background), bg = GetGValue(background), bb = GetBValue(background);
    size_t shown = 0;
    for (int dy = 0; dy < height; ++dy)
    {
        // Nearest source row, always inside the image: 16 rows drawn at 24 map the last row, 23,
        // to 23 * 16 / 24 = 15.
        const int sy = static_cast<int>(static_cast<int64_t>(dy) * image.height / height);
        for (int dx = 0; dx < width; ++dx)
        {
            const int sx = static_cast<int>(static_cast<int64_t>(dx) * image.width / width);
            const uint32_t p = image.argb[static_cast<size_t>(sy) * image.width + sx];
            const size_t at = static_cast<size_t>(dy) * static_cast<size_t>(width) + static_cast<size_t>(dx);
            const int a = static_cast<int>(p >> 24);
            if (a == 0)
            {
                mask[at] = 0x00FFFFFFu;
                continue;
            }
            int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Disabled icons become a pale grey between 100 and 227: white gives 255 / 2 + 100 =
            // 227.
            if (disabled)
                r = g = b = (r * 30 + g * 59 + b * 11) / 100 / 2 + 100;
            r = (r * a + br * (255 - a)) / 255;
            g = (g * a + bg * (255 - a)) / 255;
            b = (b * a + bb * (255 - a)) / 255;
            // A 32-bit DIB pixel holds red in bits 16-23, while a COLORREF holds it in the low
            // byte.
            colours[at] = (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
            ++shown;
        }
    }
    if (shown == 0)
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run top down, as the buffers were filled.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const HDC hdc = dc->GetSafeHdc();
    if (shown == count)
    {
        ::StretchDIBits(hdc, x, y, width, height, 0, 0, width, height, colours.data(), &info, DIB_RGB_COLORS, SRCCOPY);
        return;
    }
    ::StretchDIBits(hdc, x, y, width, height, 0, 0, width, height, mask.data(), &info, DIB_RGB_COLORS, SRCAND);
    ::StretchDIBits(hdc, x, y, width, height, 0, 0, width, height, colours.data(), &info, DIB_RGB_COLORS, SRCPAINT);
}

// The static pointer keeps the creator's reference, so holders must release only what they added.
CXTPImageManager* XTPImageManager()
{
    // Lives for the process: bars and panes of any window may hold it.
    static CXTPImageManager* shared = new CXTPImageManager;
    return shared;
}
