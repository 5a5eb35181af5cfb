#pragma once
// The screen backend: a window's backing image. The window layer paints a window into it through
// device contexts (the whole window for its frame, the client part for its contents) and shows it
// on the screen through Qt; what was drawn stays until the window paints that part again, as on
// a Windows display.

#include "gdi/Backend.h"

#include <cstdint>
#include <vector>

namespace quarnet::gdi
{

class ScreenSurface
{
public:
    // Largest side a window image may have; a larger request is refused rather than allocated.
    static constexpr int kMaxSide = 32768;

    ScreenSurface() = default;
    ScreenSurface(const ScreenSurface&) = delete;
    ScreenSurface& operator=(const ScreenSurface&) = delete;
    // The pixels go back to a small shared pool: windows made anew (a document's frame for each
    // file opened) take memory that is already mapped instead of faulting in fresh pages.
    ~ScreenSurface();

    // Makes the image width x height pixels; its contents are undefined afterwards when the size
    // changed (the caller repaints it). False, leaving the image empty, for a size out of range.
    bool Resize(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool IsEmpty() const { return m_width == 0 || m_height == 0; }

    // A display context over a part of the image, its device origin at that part's top-left corner
    // and its device size the part's size (cut to the image); null when nothing of the part is in
    // the image. DeleteDC releases it; the surface must outlive it.
    HDC CreateDC(const RECT& part);

    // The pixels, 0xFFRRGGBB top row first, ready to be shown (the unused byte of each pixel set
    // to opaque, as Qt's 32-bit RGB images want it).
    const uint32_t* PresentBits();
    // The same for one part of the image only (cut to the image), for a paint that shows that part;
    // the pointer is to the whole image.
    const uint32_t* PresentBits(const RECT& part);
    uint32_t* Bits() { return m_pixels.data(); }
    const uint32_t* Bits() const { return m_pixels.data(); }
    int Stride() const { return m_width * 4; }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;
};

} // namespace quarnet::gdi
