/*
 * Shows a sequence file as its first frame with a film-strip mark drawn over it. The constructor
 * has the factory read that frame into a thermogram and hands it to the image member, which does
 * the drawing. A read that throws leaves that member without a thermogram, and Draw adds no mark
 * to an image without an area. The mark is built from the character grids below on the first draw
 * that needs it; the icon handles are shared between previews and guarded by the module lock.
 */
#include "kalo/core/SequencePreview.h"

#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloRegistry.h"
#include "win/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace quarnet
{

namespace
{
// The library's icon resources, drawn pixel by pixel: a film strip with its perforations and a
// play mark. '.' is transparent.
const char* const kMarkSmall[16] = {
    "................", //
    "................", //
    "KKKKKKKKKKKKKKKK", //
    "KWKKWKKWKKWKKWKK", //
    "KKKKKKKKKKKKKKKK", //
    "KKBBBBBBBBBBBBKK", //
    "KKBBBBYYBBBBBBKK", //
    "KKBBBBYYYYBBBBKK", //
    "KKBBBBYYYYBBBBKK", //
    "KKBBBBYYBBBBBBKK", //
    "KKBBBBBBBBBBBBKK", //
    "KKKKKKKKKKKKKKKK", //
    "KWKKWKKWKKWKKWKK", //
    "KKKKKKKKKKKKKKKK", //
    "................", //
    "................", //
};

const char* const kMark[24] = {
    "........................", //
    "........................", //
    "........................", //
    "KKKKKKKKKKKKKKKKKKKKKKKK", //
    "KWWKKWWKKWWKKWWKKWWKKWWK", //
    "KKKKKKKKKKKKKKKKKKKKKKKK", //
    "KKBBBBBBBBBBBBBBBBBBBBKK", //
    "KKBBBBBBYBBBBBBBBBBBBBKK", //
    "KKBBBBBBYYYBBBBBBBBBBBKK", //
    "KKBBBBBBYYYYYBBBBBBBBBKK", //
    "KKBBBBBBYYYYYYYBBBBBBBKK", //
    "KKBBBBBBYYYYYYYYYBBBBBKK", //
    "KKBBBBBBYYYYYYYYYBBBBBKK", //
    "KKBBBBBBYYYYYYYBBBBBBBKK", //
    "KKBBBBBBYYYYYBBBBBBBBBKK", //
    "KKBBBBBBYYYBBBBBBBBBBBKK", //
    "KKBBBBBBYBBBBBBBBBBBBBKK", //
    "KKBBBBBBBBBBBBBBBBBBBBKK", //
    "KKKKKKKKKKKKKKKKKKKKKKKK", //
    "KWWKKWWKKWWKKWWKKWWKKWWK", //
    "KKKKKKKKKKKKKKKKKKKKKKKK", //
    "........................", //
    "........................", //
    "........................", //
};

struct IconResource
{
    UINT id;
    int size;
    // Must point to size strings of size characters each: LoadIconResource indexes them up to size
    // - 1 in both directions.
    const char* const* rows;
};

const IconResource kIcons[] = {
    {CKaloSequencePreviewImage::IDI_SEQUENCE_MARK_SMALL, 16, kMarkSmall},
    {CKaloSequencePreviewImage::IDI_SEQUENCE_MARK, 24, kMark},
};

// 0xAARRGGBB, which lies in memory as the blue, green, red and alpha bytes of a 32-bit bitmap.
uint32_t PixelOf(char c)
{
    switch (c)
    {
    case 'K':
        return 0xFF1E1E1E;
    case 'W':
        return 0xFFFFFFFF;
    case 'B':
        // Lies in memory as the bytes 78 5A 3C FF: blue, green, red, opaque alpha.
        return 0xFF3C5A78;
    case 'Y':
        return 0xFFFFA000;
    default:
        return 0x00000000;
    }
}

// Loaded on the first draw and kept for the life of the process.
HICON g_markSmall = nullptr;
HICON g_mark = nullptr;
// A flag of its own rather than a null test on the handles, so that an icon that could not be made
// is not tried again on every draw.
bool g_marksLoaded = false;
} // namespace

CKaloSequencePreviewImage::CKaloSequencePreviewImage(CKaloSq::factory* factory, const CString& path)
{
    if (!factory)
        return;
    try
    {
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        factory->LoadFirstFrame(path, thermo, CKalo::lfPixels | CKalo::lfPreview);
        m_image.SetThermo(thermo);
    }
    catch (CException* e)
    {
        // An exception caught by pointer belongs to the handler, which has to delete it.
        e->Delete();
        m_image.SetThermo(nullptr);
    }
    catch (const std::bad_alloc&)
    {
        m_image.SetThermo(nullptr);
    }
}

std::unique_ptr<CKaloSequencePreviewImage> CKaloSequencePreviewImage::Create(const CString& path)
{
    CKaloSq::factory* factory = CKaloSqManager::IsSequence(path);
    // Null means that no format claimed the file. A claimed file whose frame fails to load still
    // gives an object, an empty one.
    if (!factory)
        return nullptr;
    return std::make_unique<CKaloSequencePreviewImage>(factory, path);
}

RECT CKaloSequencePreviewImage::FittedRect(const RECT& rect, int w, int h)
{
    const CRect whole(rect);
    // Without this the divisions below would divide by zero; the result is an empty rectangle at
    // the top-left corner.
    if (w <= 0 || h <= 0)
        return CRect(whole.left, whole.top, whole.left, whole.top);
    // The smaller ratio makes both sides fit. For 640 x 480 in a 100 x 100 area at the origin the
    // ratios are 0.156 and 0.208, so the image becomes 100 x 75 and is moved down by 25 / 2 = 12,
    // covering rows 12 to 86.
    const double s = std::min(double(whole.Width()) / w, double(whole.Height()) / h);
    CRect fitted(0, 0, int(std::lround(w * s)), int(std::lround(h * s)));
    fitted.OffsetRect(whole.left, whole.top);
    fitted.OffsetRect((whole.Width() - fitted.Width()) / 2, (whole.Height() - fitted.Height()) / 2);
    CRect cut;
    cut.IntersectRect(fitted, whole);
    return cut;
}

HICON CKaloSequencePreviewImage::LoadIconResource(UINT id, int size)
{
    for (const IconResource& icon : kIcons)
    {
        // Both must match; an icon is not scaled to another size.
        if (icon.id != id || icon.size != size)
            continue;
        std::vector<uint32_t> pixels(size_t(size) * size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                pixels[size_t(y) * size + x] = PixelOf(icon.rows[y][x]);
        // At 32 bits per pixel the rows need no padding, so the vector can be passed as it is, top
        // row first.
        HBITMAP colour = ::CreateBitmap(size, size, 1, 32, pixels.data());
        if (!colour)
            return nullptr;
        ICONINFO info{};
        info.fIcon = TRUE;
        info.hbmColor = colour;
        HICON result = CreateIconIndirect(&info);
        // CreateIconIndirect copies the bitmap, so this one is released whether or not an icon
        // came back.
        DeleteObject(colour);
        return result;
    }
    return nullptr;
}

void CKaloSequencePreviewImage::Draw(CDC* dc, const RECT& rect, DWORD drawFlags, int keepAspect, COLORREF background)
{
    m_image.Draw(dc, rect, drawFlags, keepAspect, background);
    // An empty image has no area to mark.
    const int w = GetWidth();
    const int h = GetHeight();
    if (w <= 0 || h <= 0)
        return;
    const RECT fitted = FittedRect(rect, w, h);
    HICON mark = nullptr;
    {
        // Covers the one-time load and the copy of the handle. Drawing can happen outside the lock
        // because the handles are not replaced or destroyed once loaded.
        std::lock_guard<std::mutex> lock(KaloModuleLock());
        if (!g_marksLoaded)
        {
            g_markSmall = LoadIconResource(IDI_SEQUENCE_MARK_SMALL, 16);
            g_mark = LoadIconResource(IDI_SEQUENCE_MARK, 24);
            g_marksLoaded = true;
        }
        mark = g_mark;
    }
    // With a fitted area that ends at x = 100 and y = 87, the mark starts at 75, 62 and ends at
    // 99, 86, which leaves a margin of one pixel. A null mark leaves the plain frame.
    if (mark)
        DrawIconEx(dc->GetSafeHdc(), fitted.right - 25, fitted.bottom - 25, mark, 24, 24, 0, nullptr, DI_NORMAL);
}

} // namespace quarnet
