/*
 * Tests draw through the public dc member into an uncompressed DIB section that the constructor
 * selects into a memory context and the destructor deletes.
 */
#pragma once
// A memory device context drawing into a 24-bit bitmap, for reading back what was drawn.

#include "gdi/DC.h"

namespace quarnet::test
{

class Canvas
{
public:
    Canvas(int width, int height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc.CreateCompatibleDC(nullptr);
        m_old = SelectObject(dc.GetSafeHdc(), m_bitmap);
    }
    ~Canvas()
    {
        // A bitmap still selected into a context cannot be deleted, so the previous one goes back
        // first; dc itself is destroyed after this body.
        SelectObject(dc.GetSafeHdc(), m_old);
        DeleteObject(m_bitmap);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    CDC dc;

private:
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

} // namespace quarnet::test
