#pragma once
// One packed DIB (header, colour table and pixel bits in one memory block) and its drawing into
// a device context: whole, clipped to a source rectangle, through an ImageTransform, or blended
// over what the device already shows. The block comes from a CDIBAllocator and goes back to it.
//
// The header is always the 40-byte BITMAPINFOHEADER. The colour table holds 3 entries (the bit
// masks) for 16 bits per pixel with BI_BITFIELDS, 2^bits entries up to 8 bits per pixel and none
// otherwise.
//
// A wrapper is used by one thread at a time: DrawClip of a top-down picture turns its header and
// rows around for the duration of the call.

#include "basalt/DIBAllocator.h"
#include "basalt/ImageTransform.h"
#include "gdi/GdiPlus.h"
#include "win/String.h"

namespace quarnet
{

class CDIBWrapper
{
public:
    // A new DIB from the allocator (which must not be null): header filled, colour table and
    // bits as the allocator gives them. A negative height means top-down rows.
    CDIBWrapper(int width, int height, int bitsPerPixel, CDIBAllocator* allocator);
    // A 16-bit 5-6-5 DIB (BI_BITFIELDS) from the default allocator.
    CDIBWrapper(int width, int height);
    // Adopts a packed DIB made elsewhere, without copying; the allocator (may be null: not owned)
    // gets the block at destruction.
    CDIBWrapper(BITMAPINFO* packedDib, CDIBAllocator* allocator);
    // Adopts a block of blockSize bytes read from outside (a file): the wrapper stays empty and
    // leaves the block to the caller unless the block holds the whole DIB its header describes.
    CDIBWrapper(BITMAPINFO* packedDib, size_t blockSize, CDIBAllocator* allocator);
    // A deep copy into a block from the allocator.
    CDIBWrapper(const CDIBWrapper& other, CDIBAllocator* allocator);
    // The picture over opaque black. On failure the wrapper stays empty and the GDI+ status is
    // the bitmap's last status.
    CDIBWrapper(Gdiplus::Bitmap& bitmap, CDIBAllocator* allocator);
    virtual ~CDIBWrapper();
    CDIBWrapper(const CDIBWrapper&) = delete;
    CDIBWrapper& operator=(const CDIBWrapper&) = delete;

    virtual void Draw(HDC hdc, const RECT& dest, DWORD rop);
    virtual void DrawClip(HDC hdc, const RECT& dest, const RECT& src);
    virtual void DrawClipT(HDC hdc, const RECT& src, const ImageTransform& transform);
    // Opacity alpha / 256 over the device's pixels at (x, y); 16 and 32 bits per pixel.
    virtual void DrawBlended(HDC hdc, int x, int y, int alpha);

    // Replaces the block by a copy of a DIB section's header and bits (nothing happens for
    // anything else).
    void CopyFromBitmap(HBITMAP bitmap);
    // Cuts the picture down to a rectangle of stored rows (clamped), in place; whole-byte
    // pixels only.
    void Crop(const RECT& rect);

    bool IsEmpty() const { return m_info == nullptr; }
    BITMAPINFO* GetInfo() const { return m_info; }
    BYTE* GetBits() const { return m_bits; }
    int GetWidth() const { return m_info ? m_info->bmiHeader.biWidth : 0; }
    // Rows, whatever their order.
    int GetHeight() const;
    int GetBitCount() const { return m_info ? m_info->bmiHeader.biBitCount : 0; }
    // Bytes from the block's start to the bits: header and colour table.
    size_t HeaderSize() const;

    // Entries of the colour table of a header.
    static int ColorTableEntries(const BITMAPINFOHEADER& header);
    // Whether a block of blockSize bytes holds the whole DIB its header describes; otherwise
    // reason says what is wrong.
    static bool CheckPackedDib(const BITMAPINFO* packedDib, size_t blockSize, CString* reason = nullptr);

    static CDIBAllocator s_Allocator;

    // Fields, in order.
    CDIBAllocator* m_allocator = nullptr; // null: the block is not owned
    int m_stride = 0;
    DWORD m_pixelMask = 0;
    int m_pixelsPerByte = 0;
    BITMAPINFO* m_info = nullptr;
    BYTE* m_bits = nullptr;

private:
    void Allocate(const BITMAPINFOHEADER& header, int tableEntries);
    void Adopt(BITMAPINFO* packedDib);
    // Fills a temporary DIB of the target's size with the source part, turned by the transform.
    void FillRotated(CDIBWrapper& temp, const RECT& target, const RECT& src, const ImageTransform& transform) const;
    // Recomputes stride, pixel mask and pixels per byte from the header.
    void UpdateDerived();
    void Release();
};

} // namespace quarnet
