/*
 * Holds one packed DIB, that is header, colour table or masks, and pixel rows in a single block,
 * and copies, crops and draws it. The constructors build a block through Allocate or take over a
 * given one through Adopt; both end in UpdateDerived, which sets the stride that the row
 * arithmetic uses. m_allocator marks ownership: Release gives the block back only when it is set.
 * Drawing ends in GDI or GDI+, after clipping, rotation or blending has been worked out here. An
 * empty wrapper has no m_info, and Crop and the drawing methods then return at once.
 */
#include "basalt/DIBWrapper.h"

#include "basalt/GdiHelpers.h"
#include "win/Exception.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace quarnet
{
namespace
{

constexpr size_t kHeaderSize = sizeof(BITMAPINFOHEADER);
// No DIB block beyond this size is made.
constexpr uint64_t kMaxBlock = uint64_t{1} << 31;

bool ValidBitCount(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// ((width × bits + 31) ÷ 8) rounded down to a multiple of 4.
int64_t StrideOf(int64_t width, int bits)
{
    // Five 24-bit pixels need 15 bytes: (120 + 31) / 8 = 18, masked down to 16, so each row ends
    // on a 4-byte boundary.
    return ((width * bits + 31) / 8) & ~int64_t{3};
}

int64_t AbsHeight(LONG height)
{
    // Widened before the sign is turned, since the negative of the smallest LONG does not fit in a
    // LONG.
    return height < 0 ? -static_cast<int64_t>(height) : height;
}

// The stored row of an image row (rows of a bottom-up picture are stored from the bottom).
int64_t StoredRow(const BITMAPINFOHEADER& h, int64_t imageRow)
{
    // In a bottom-up picture of height 10, image row 0 is stored row 9.
    return h.biHeight < 0 ? imageRow : AbsHeight(h.biHeight) - 1 - imageRow;
}

} // namespace

CDIBAllocator CDIBWrapper::s_Allocator;

// The count follows from the bit depth: 4 bits give 16 entries, 8 bits give 256. The three 5-6-5
// masks are DWORDs, as large as an RGBQUAD, so they count as three entries and the same size
// arithmetic serves both.
int CDIBWrapper::ColorTableEntries(const BITMAPINFOHEADER& header)
{
    if (header.biBitCount == 16 && header.biCompression == BI_BITFIELDS)
        return 3;
    if (header.biBitCount > 0 && header.biBitCount <= 8)
        return 1 << header.biBitCount;
    return 0;
}

bool CDIBWrapper::CheckPackedDib(const BITMAPINFO* packedDib, size_t blockSize, CString* reason)
{
    const auto refuse = [reason](const char* text)
    {
        if (reason)
            *reason = text;
        return false;
    };
    // Must come first: the header fields may be read only once the block is known to hold a whole
    // header.
    if (!packedDib || blockSize < kHeaderSize)
        return refuse("The picture data is shorter than its header.");
    const BITMAPINFOHEADER& h = packedDib->bmiHeader;
    if (h.biSize != kHeaderSize)
        return refuse("The picture data has a header of an unknown kind.");
    // A negative height is valid and means top-down; INT32_MIN is refused because it has no
    // positive counterpart.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN || h.biPlanes != 1)
        return refuse("The picture data gives an invalid picture size.");
    if (!ValidBitCount(h.biBitCount))
        return refuse("The picture data has an unsupported number of bits per pixel.");
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && h.biBitCount == 16))
        return refuse("The picture data is compressed in a way that is not supported.");
    // A 100 by 50 picture at 8 bits needs 40 + 256 * 4 + 50 * 100 = 6064 bytes. In 64 bits the sum
    // cannot wrap, even for the largest width and height that get this far.
    const uint64_t needed =
        kHeaderSize + static_cast<uint64_t>(ColorTableEntries(h)) * sizeof(RGBQUAD) +
        static_cast<uint64_t>(AbsHeight(h.biHeight)) * static_cast<uint64_t>(StrideOf(h.biWidth, h.biBitCount));
    if (needed > blockSize)
        return refuse("The picture data is shorter than its header says.");
    return true;
}

// Writes only the header; the colour table and the pixels hold whatever the allocator returned
// until the caller fills them. m_allocator has to be set before Allocate, which calls through it.
CDIBWrapper::CDIBWrapper(int width, int height, int bitsPerPixel, CDIBAllocator* allocator)
{
    if (!allocator)
        AfxThrowInvalidArgException();
    m_allocator = allocator;
    BITMAPINFOHEADER h{};
    h.biSize = kHeaderSize;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitsPerPixel);
    h.biCompression = BI_RGB;
    Allocate(h, ColorTableEntries(h));
}

// Makes a 16-bit 5-6-5 picture. The three masks take the place of a colour table between header
// and pixels, which is why Allocate is told to leave room for 3 entries.
CDIBWrapper::CDIBWrapper(int width, int height)
{
    m_allocator = &s_Allocator;
    BITMAPINFOHEADER h{};
    h.biSize = kHeaderSize;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 16;
    h.biCompression = BI_BITFIELDS;
    Allocate(h, 3);
    auto* masks = reinterpret_cast<DWORD*>(m_info->bmiColors);
    masks[0] = 0xF800;
    masks[1] = 0x07E0;
    masks[2] = 0x001F;
}

// The block must already be a well-formed packed DIB, as its length is not known here. With a null
// allocator it stays its owner's, because Release then frees nothing.
CDIBWrapper::CDIBWrapper(BITMAPINFO* packedDib, CDIBAllocator* allocator)
{
    if (!packedDib)
        return;
    m_allocator = allocator;
    Adopt(packedDib);
}

CDIBWrapper::CDIBWrapper(BITMAPINFO* packedDib, size_t blockSize, CDIBAllocator* allocator)
{
    if (!CheckPackedDib(packedDib, blockSize))
        return; // refused: the block stays the caller's
    m_allocator = allocator;
    Adopt(packedDib);
}

CDIBWrapper::CDIBWrapper(const CDIBWrapper& other, CDIBAllocator* allocator)
{
    if (!allocator)
        AfxThrowInvalidArgException();
    m_allocator = allocator;
    if (other.IsEmpty())
        return;
    const BITMAPINFOHEADER& h = other.m_info->bmiHeader;
    const int entries = ColorTableEntries(h);
    // The whole source header is carried over, with its compression and the sign of its height, so
    // table and rows can be copied unchanged in stored order.
    Allocate(h, entries);
    std::memcpy(m_info->bmiColors, other.m_info->bmiColors, static_cast<size_t>(entries) * sizeof(RGBQUAD));
    // The rows the header describes, whatever its image-size field says (it may be 0).
    std::memcpy(m_bits, other.m_bits, m_info->bmiHeader.biSizeImage);
}

CDIBWrapper::CDIBWrapper(Gdiplus::Bitmap& bitmap, CDIBAllocator* allocator)
{
    m_allocator = allocator ? allocator : &s_Allocator;
    HBITMAP hbm = nullptr;
    if (bitmap.GetHBITMAP(Gdiplus::Color(0xFF000000), &hbm) != Gdiplus::Ok)
        return; // the status stays with the bitmap
    CopyFromBitmap(hbm);
    // GetHBITMAP makes a bitmap that belongs to the caller; the pixels have been copied by now, so
    // the handle can go.
    DeleteObject(hbm);
}

CDIBWrapper::~CDIBWrapper()
{
    Release();
}

// The header, table and pixels are one block, so a single Free covers m_bits too. Clearing both
// pointers makes the wrapper empty and a second call harmless.
void CDIBWrapper::Release()
{
    if (m_allocator && m_info)
        m_allocator->Free(m_info);
    m_info = nullptr;
    m_bits = nullptr;
}

int CDIBWrapper::GetHeight() const
{
    return m_info ? static_cast<int>(AbsHeight(m_info->bmiHeader.biHeight)) : 0;
}

// The distance from the start of the block to its pixels: 40 + 256 * 4 = 1064 for an 8-bit
// picture, 0 when there is none.
size_t CDIBWrapper::HeaderSize() const
{
    return m_info ? kHeaderSize + static_cast<size_t>(ColorTableEntries(m_info->bmiHeader)) * sizeof(RGBQUAD) : 0;
}

// Expects m_allocator to be set and does not free a block already held; a caller that replaces one
// must keep the old pointer itself. Each way to fail throws before m_info and m_bits are changed.
void CDIBWrapper::Allocate(const BITMAPINFOHEADER& header, int tableEntries)
{
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN ||
        !ValidBitCount(header.biBitCount))
        AfxThrowInvalidArgException();
    const uint64_t imageSize = static_cast<uint64_t>(AbsHeight(header.biHeight)) *
                               static_cast<uint64_t>(StrideOf(header.biWidth, header.biBitCount));
    const uint64_t total = kHeaderSize + static_cast<uint64_t>(tableEntries) * sizeof(RGBQUAD) + imageSize;
    if (total > kMaxBlock)
        AfxThrowMemoryException();
    auto* block = static_cast<uint8_t*>(m_allocator->Allocate(static_cast<size_t>(total)));
    m_info = reinterpret_cast<BITMAPINFO*>(block);
    std::memcpy(&m_info->bmiHeader, &header, kHeaderSize);
    m_info->bmiHeader.biSize = kHeaderSize;
    // The size fits in a DWORD because the total was held to kMaxBlock above. It is computed
    // rather than taken from the given header, so later copies can rely on it.
    m_info->bmiHeader.biSizeImage = static_cast<DWORD>(imageSize);
    m_bits = block + kHeaderSize + static_cast<size_t>(tableEntries) * sizeof(RGBQUAD);
    UpdateDerived();
}

// Takes the pointer without copying; the pixels are found from the bit depth and compression in
// the header, right behind the table or masks.
void CDIBWrapper::Adopt(BITMAPINFO* packedDib)
{
    m_info = packedDib;
    m_bits = reinterpret_cast<BYTE*>(packedDib) + kHeaderSize +
             static_cast<size_t>(ColorTableEntries(packedDib->bmiHeader)) * sizeof(RGBQUAD);
    UpdateDerived();
}

// Has to run after every change of width or bit depth, or row addresses would be worked out with
// the old stride.
void CDIBWrapper::UpdateDerived()
{
    if (!m_info)
        return;
    const int bits = m_info->bmiHeader.biBitCount;
    m_stride = static_cast<int>(StrideOf(m_info->bmiHeader.biWidth, bits));
    // Shifting a 32-bit value by 32 is undefined, so that depth gets its mask directly; 4 bits
    // give 0xF.
    m_pixelMask = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
    // A 4-bit picture has 2 pixels per byte; 0 means that a pixel takes more than one byte.
    m_pixelsPerByte = bits > 0 && bits <= 8 ? 8 / bits : 0;
}

void CDIBWrapper::CopyFromBitmap(HBITMAP bitmap)
{
    DIBSECTION ds{};
    // GetObject fills a whole DIBSECTION only for a DIB section. For another kind of bitmap it
    // returns a smaller size, and the wrapper stays as it was.
    if (GetObject(bitmap, sizeof(ds), &ds) != static_cast<int>(sizeof(ds)) || !ds.dsBm.bmBits)
        return;
    BITMAPINFOHEADER h = ds.dsBmih;
    h.biCompression = BI_RGB;
    h.biSize = kHeaderSize;
    h.biPlanes = 1;
    // The new block replaces the old one. The old one goes back to the allocator that owns it; a
    // block adopted without an allocator stays its owner's, and the copy then comes from the
    // default allocator.
    CDIBAllocator* oldOwner = m_allocator;
    BITMAPINFO* oldInfo = m_info;
    if (!m_allocator)
        m_allocator = &s_Allocator;
    m_info = nullptr;
    try
    {
        Allocate(h, ColorTableEntries(h));
    }
    catch (CException*)
    {
        // Puts the old picture back whole before the exception goes on. m_bits needs no restoring,
        // since a failed Allocate has not touched it, but the derived values are worked out again
        // from the old header.
        m_allocator = oldOwner;
        m_info = oldInfo;
        UpdateDerived();
        throw;
    }
    const size_t bytes = m_info->bmiHeader.biSizeImage;
    // Copies only when the section holds at least as many bytes as the new block needs, so the
    // read cannot run past its end.
    if (static_cast<int64_t>(ds.dsBm.bmWidthBytes) * ds.dsBm.bmHeight >= static_cast<int64_t>(bytes))
        std::memcpy(m_bits, ds.dsBm.bmBits, bytes);
    if (oldInfo && oldOwner)
        oldOwner->Free(oldInfo);
}

// Cuts the picture in place: the header shrinks and the rows move towards the start, while the
// block keeps its size. Depths under 8 bits are left alone because their pixels need not start on
// a byte.
void CDIBWrapper::Crop(const RECT& rect)
{
    if (IsEmpty() || m_info->bmiHeader.biBitCount < 8)
        return;
    BITMAPINFOHEADER& h = m_info->bmiHeader;
    const int width = h.biWidth;
    const int height = GetHeight();
    const LONG left = std::clamp<LONG>(rect.left, 0, width);
    const LONG right = std::clamp<LONG>(rect.right, 0, width);
    const LONG top = std::clamp<LONG>(rect.top, 0, height);
    const LONG bottom = std::clamp<LONG>(rect.bottom, 0, height);
    // A rectangle that covers the whole picture or misses it altogether changes nothing, so a crop
    // never leaves an empty picture.
    if ((left == 0 && top == 0 && right == width && bottom == height) || left >= right || top >= bottom)
        return;
    const int bytes = h.biBitCount / 8;
    // Saved before UpdateDerived overwrites it; the rows still lie at the old distance while they
    // are being moved.
    const int oldStride = m_stride;
    h.biWidth = right - left;
    // The rows keep their order, so a top-down picture stays top-down (and upright).
    h.biHeight = h.biHeight < 0 ? -(bottom - top) : bottom - top;
    UpdateDerived();
    h.biSizeImage = static_cast<DWORD>(static_cast<int64_t>(bottom - top) * m_stride);
    // Rows go in ascending order because each target ends no later than the next source row
    // begins. With 8 bits, width 10 cut to columns 2 to 6 and top 1, row 3 moves from byte 3 * 12
    // + 2 = 38 to byte 2 * 4 = 8. memmove allows a row to overlap its own target.
    for (LONG row = top; row < bottom; ++row)
        std::memmove(m_bits + static_cast<size_t>(row - top) * m_stride,
                     m_bits + static_cast<size_t>(row) * oldStride + static_cast<size_t>(left) * bytes,
                     static_cast<size_t>(right - left) * bytes);
}

// Plain copies go through GDI+; any other raster operation goes to StretchDIBits, which takes the
// code directly.
void CDIBWrapper::Draw(HDC hdc, const RECT& dest, DWORD rop)
{
    if (IsEmpty())
        return;
    if (rop == SRCCOPY)
    {
        using namespace Gdiplus;
        GpBitmap* picture = nullptr;
        if (GdipCreateBitmapFromGdiDib(m_info, m_bits, &picture) != Ok)
            return;
        {
            // The inner block ends the graphics object before the picture it draws is disposed of.
            CDCGdiplusGraphics graphics(CDC::FromHandle(hdc));
            if (graphics.GetGraphics())
            {
                // Nearest neighbour keeps enlarged pixels as sharp blocks, and the half-pixel
                // offset lines the sampling up with pixel centres, so edge pixels are not cut to
                // half their size.
                graphics.Check(GdipSetInterpolationMode(graphics.GetGraphics(), InterpolationModeNearestNeighbor));
                graphics.Check(GdipSetPixelOffsetMode(graphics.GetGraphics(), PixelOffsetModeHalf));
                graphics.Check(GdipDrawImageRectI(graphics.GetGraphics(), picture, dest.left, dest.top,
                                                  dest.right - dest.left, dest.bottom - dest.top));
            }
        }
        GdipDisposeImage(picture);
        return;
    }
    const int previous = SetStretchBltMode(hdc, COLORONCOLOR);
    StretchDIBits(hdc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, 0, 0,
                  m_info->bmiHeader.biWidth, GetHeight(), m_bits, m_info, DIB_RGB_COLORS, rop);
    SetStretchBltMode(hdc, previous);
}

void CDIBWrapper::DrawClip(HDC hdc, const RECT& destIn, const RECT& srcIn)
{
    if (IsEmpty())
        return;
    RECT dest = destIn;
    RECT src = srcIn;
    // The sizes are taken before any cut, so all four cuts use the original ratio. They also serve
    // as divisors, hence the test for zero.
    const int64_t destWidth = dest.right - dest.left;
    const int64_t destHeight = dest.bottom - dest.top;
    const int64_t srcWidth = src.right - src.left;
    const int64_t srcHeight = src.bottom - src.top;
    if (destWidth == 0 || destHeight == 0 || srcWidth == 0 || srcHeight == 0)
        return;
    const LONG width = m_info->bmiHeader.biWidth;
    const LONG height = GetHeight();
    // Cut the source to the picture; the destination shrinks in proportion.
    if (src.left < 0)
    {
        // For source columns -10 to 90 drawn into 0 to 200, the left edge moves by 10 * 200 / 100
        // = 20 and the source starts at 0.
        dest.left += static_cast<LONG>(-static_cast<int64_t>(src.left) * destWidth / srcWidth);
        src.left = 0;
    }
    if (src.top < 0)
    {
        dest.top += static_cast<LONG>(-static_cast<int64_t>(src.top) * destHeight / srcHeight);
        src.top = 0;
    }
    if (src.right > width)
    {
        dest.right -= static_cast<LONG>((static_cast<int64_t>(src.right) - width) * destWidth / srcWidth);
        src.right = width;
    }
    if (src.bottom > height)
    {
        dest.bottom -= static_cast<LONG>((static_cast<int64_t>(src.bottom) - height) * destHeight / srcHeight);
        src.bottom = height;
    }
    if (src.right <= src.left || src.bottom <= src.top)
        return; // nothing of the source lies in the picture
    const int previous = SetStretchBltMode(hdc, COLORONCOLOR);
    BITMAPINFOHEADER& h = m_info->bmiHeader;
    if (h.biHeight < 0)
    {
        // Drawn as a bottom-up picture whose source rows are turned around in place, then put back.
        const size_t first = static_cast<size_t>(src.left) * h.biBitCount / 8;
        // Widened to whole bytes: at 1 bit, columns 3 to 13 give first = 0 and last = 2.
        // Neighbouring pixels in those bytes are swapped along and come back with the second
        // mirror.
        const size_t last = (static_cast<size_t>(src.right) * h.biBitCount + 7) / 8;
        std::vector<BYTE> swap(last - first);
        const auto mirror = [&]()
        {
            // Swaps the rows of the source band from the outside in: for rows 2 to 4, row 2
            // changes places with row 4 and row 3 stays.
            for (LONG a = src.top, b = src.bottom - 1; a < b; ++a, --b)
            {
                BYTE* ra = m_bits + static_cast<size_t>(a) * m_stride + first;
                BYTE* rb = m_bits + static_cast<size_t>(b) * m_stride + first;
                std::memcpy(swap.data(), ra, swap.size());
                std::memcpy(ra, rb, swap.size());
                std::memcpy(rb, swap.data(), swap.size());
            }
        };
        h.biHeight = -h.biHeight;
        mirror();
        StretchDIBits(hdc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, src.left, src.top,
                      src.right - src.left, src.bottom - src.top, m_bits, m_info, DIB_RGB_COLORS, SRCCOPY);
        // The same swaps again restore the pixels, and the sign of the height follows. Until then
        // the picture is altered, so nothing else may read it during the call.
        mirror();
        h.biHeight = -h.biHeight;
    }
    else
    {
        // Bottom-up: source rows count from the lower-left corner.
        StretchDIBits(hdc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, src.left,
                      height - src.bottom, src.right - src.left, src.bottom - src.top, m_bits, m_info, DIB_RGB_COLORS,
                      SRCCOPY);
    }
    SetStretchBltMode(hdc, previous);
}

void CDIBWrapper::DrawClipT(HDC hdc, const RECT& srcIn, const ImageTransform& transform)
{
    if (IsEmpty())
        return;
    if (transform.IsIdentityMatrix())
    {
        const RECT dest = transform.m_transform ? static_cast<RECT>(transform.Image2View(srcIn, TRUE)) : srcIn;
        DrawClip(hdc, dest, srcIn);
        return;
    }
    // A rotation or flip: the source part is turned into a temporary DIB first.
    const LONG width = m_info->bmiHeader.biWidth;
    const LONG height = GetHeight();
    RECT src{std::clamp<LONG>(srcIn.left, 0, width), std::clamp<LONG>(srcIn.top, 0, height),
             std::clamp<LONG>(srcIn.right, 0, width), std::clamp<LONG>(srcIn.bottom, 0, height)};
    if (src.left >= src.right || src.top >= src.bottom)
        return;
    // Without the scale the target has the picture's own resolution, so the turned copy is made
    // pixel for pixel and the zoom is left to the final Draw.
    ImageTransform unscaled = transform;
    unscaled.m_scale = FALSE;
    const CRect target = unscaled.Image2View(src, TRUE);
    if (target.Width() <= 0 || target.Height() <= 0)
        return;
    const BITMAPINFOHEADER& h = m_info->bmiHeader;
    const int bits = h.biBitCount;
    // The temporary DIB has the same layout, masks included for 5-6-5 pictures.
    std::unique_ptr<CDIBWrapper> temp;
    if (h.biCompression == BI_BITFIELDS && bits == 16)
        temp = std::make_unique<CDIBWrapper>(target.Width(), target.Height());
    else
        temp = std::make_unique<CDIBWrapper>(target.Width(), target.Height(), bits, &s_Allocator);
    std::memcpy(temp->m_info->bmiColors, m_info->bmiColors,
                static_cast<size_t>(ColorTableEntries(h)) * sizeof(RGBQUAD));
    FillRotated(*temp, target, src, transform);
    temp->Draw(hdc, transform.Image2View(src, TRUE), SRCCOPY);
}

// Walks over the target and looks up the source pixel for each position, which leaves no holes as
// walking over the source could. The inverse matrix does the lookup, so a determinant of 0 ends
// the method.
void CDIBWrapper::FillRotated(CDIBWrapper& temp, const RECT& target, const RECT& src,
                              const ImageTransform& transform) const
{
    const BITMAPINFOHEADER& h = m_info->bmiHeader;
    const int bits = h.biBitCount;
    if (bits != 8 && bits != 16 && bits != 24)
        return; // other layouts are not filled
    const int bytes = bits / 8;
    const int64_t det = static_cast<int64_t>(transform.m_m11) * transform.m_m22 -
                        static_cast<int64_t>(transform.m_m12) * transform.m_m21;
    if (det == 0)
        return;
    const LONG tw = target.right - target.left;
    const LONG th = target.bottom - target.top;
    for (LONG i = 0; i < th; ++i)
    {
        BYTE* out = temp.m_bits + static_cast<size_t>(i) * temp.m_stride;
        for (LONG j = 0; j < tw; ++j)
        {
            int64_t x = target.left + j;
            // The temporary DIB is made with a positive height, so its stored row 0 is the lowest
            // row of the target.
            int64_t y = target.bottom - 1 - i;
            if (transform.m_transform)
            {
                const int64_t X = x + transform.m_offset.x;
                const int64_t Y = y + transform.m_offset.y;
                // For a flip with m11 = -1, m22 = 1, the other two 0 and offset.x = -9, the
                // determinant is -1; target point (2, 4) gives X = -7 and thus x = 7, y = 4.
                x = (X * transform.m_m22 - Y * transform.m_m21) / det;
                y = (Y * transform.m_m11 - X * transform.m_m12) / det;
            }
            // Positions that map outside the source part are skipped. Since the caller clamps src
            // to the picture, this also keeps the read below inside the pixels.
            if (x < src.left || x >= src.right || y < src.top || y >= src.bottom)
                continue;
            const BYTE* in = m_bits + static_cast<size_t>(StoredRow(h, y)) * m_stride + static_cast<size_t>(x) * bytes;
            std::memcpy(out + static_cast<size_t>(j) * bytes, in, static_cast<size_t>(bytes));
        }
    }
}

// Fetches what the context shows at (x, y), mixes the picture into that copy and writes the copy
// back at its own size.
void CDIBWrapper::DrawBlended(HDC hdc, int x, int y, int alpha)
{
    if (IsEmpty())
        return;
    const int width = m_info->bmiHeader.biWidth;
    const int height = GetHeight();
    const HDC memory = CreateCompatibleDC(hdc);
    const HBITMAP screen = CreateCompatibleBitmap(hdc, width, height);
    if (!memory || !screen)
    {
        DeleteDC(memory);
        DeleteObject(screen);
        return;
    }
    const HGDIOBJ old = SelectObject(memory, screen);
    BitBlt(memory, 0, 0, width, height, hdc, x, y, SRCCOPY);

    // The screen's pixels as a DIB.
    BITMAPINFO query{};
    query.bmiHeader.biSize = kHeaderSize;
    std::unique_ptr<CDIBWrapper> copy;
    // Called without a pixel buffer and with a bit count of 0, GetDIBits only fills in the
    // bitmap's size and format, from which the copy is made.
    if (GetDIBits(memory, screen, 0, static_cast<UINT>(height), nullptr, &query, DIB_RGB_COLORS))
    {
        query.bmiHeader.biCompression = BI_RGB;
        query.bmiHeader.biSize = kHeaderSize;
        query.bmiHeader.biPlanes = 1;
        copy = std::make_unique<CDIBWrapper>(query.bmiHeader.biWidth, query.bmiHeader.biHeight,
                                             query.bmiHeader.biBitCount, &s_Allocator);
        if (!GetDIBits(memory, screen, 0, static_cast<UINT>(copy->GetHeight()), copy->m_bits, copy->m_info,
                       DIB_RGB_COLORS))
            copy.reset();
    }
    // Mixing goes pixel by pixel on the raw bytes, so both sides must have the same depth.
    if (copy && copy->GetBitCount() == GetBitCount())
    {
        const int rows = std::min(copy->GetHeight(), height);
        const int columns = std::min(copy->GetWidth(), width);
        const int bits = GetBitCount();
        // Here alpha counts in 256ths: 128 takes 100 towards 200 by 12800 >> 8 = 50, giving 150,
        // while 255 stops at 199.
        const auto mix = [alpha](int dst, int src) { return dst + ((alpha * (src - dst)) >> 8); };
        for (int i = 0; i < rows; ++i)
        {
            // Aligned at the last stored row of each.
            BYTE* d = copy->m_bits + static_cast<size_t>(copy->GetHeight() - 1 - i) * copy->m_stride;
            const BYTE* s = m_bits + static_cast<size_t>(height - 1 - i) * m_stride;
            for (int k = 0; k < columns; ++k)
            {
                if (bits == 16)
                {
                    uint16_t dv, sv;
                    std::memcpy(&dv, d + k * 2, 2);
                    std::memcpy(&sv, s + k * 2, 2);
                    int out = 0;
                    for (int c = 0; c < 3; ++c)
                        out |= (mix((dv >> (5 * c)) & 0x1F, (sv >> (5 * c)) & 0x1F) & 0x1F) << (5 * c);
                    const auto v = static_cast<uint16_t>(out);
                    std::memcpy(d + k * 2, &v, 2);
                }
                else if (bits == 32)
                    for (int c = 0; c < 3; ++c)
                        d[k * 4 + c] = static_cast<BYTE>(mix(d[k * 4 + c], s[k * 4 + c]));
            }
        }
    }
    // If the screen could not be read there is no copy, and the context is left as it was.
    if (copy)
        SetDIBitsToDevice(hdc, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                          static_cast<UINT>(height), copy->m_bits, copy->m_info, DIB_RGB_COLORS);
    // The bitmap has to be out of the memory context before it can be deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(screen);
}

} // namespace quarnet
