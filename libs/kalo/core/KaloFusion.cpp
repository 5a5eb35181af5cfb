/*
 * Combines a photograph with a thermogram's picture, either as a separate layer or as edge detail
 * added to the infrared colours. Alignment is worked out in the unrotated image and then turned by
 * a rotate/flip code: ImageToView carries points forward for the layer, while FusionImagePixel
 * looks pixels up backward for the edge detail, so the two tables must stay inverse to each other.
 * PaintKaloVisualMSX chooses between the drawer's edge detail and its plain infrared. DrawKaloMSX
 * does the pixel work and returns 0 before drawing anything into dc when it cannot.
 */
#include "kalo/core/KaloFusion.h"

#include "basalt/DIBWrapper.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quarnet
{

namespace
{
// Largest picture the edge detail is computed for; bigger ones fall back to the plain picture.
constexpr int64_t kMaxMsxPixels = int64_t(8192) * 8192;

// The odd codes are those whose cases exchange x and y in both tables, so a w x h image fills an h
// x w view.
bool SwitchesAxes(int code)
{
    return (code & 1) != 0;
}

// A point of the unrotated image (w x h) to the view of a rotate/flip code, the inverse of the
// sampling table of the fused display.
void ImageToView(int code, double w, double h, double x, double y, double& c, double& d)
{
    // These are edge coordinates, not pixel indices, hence h - y rather than h - 1 - y. With code
    // 1 and a 320 x 240 image, the corner (0, 0) goes to (240, 0), the right edge of a view 240
    // wide.
    switch (code & 7)
    {
    case 1:
        c = h - y;
        d = x;
        break;
    case 2:
        c = w - x;
        d = h - y;
        break;
    case 3:
        c = y;
        d = w - x;
        break;
    case 4:
        c = w - x;
        d = y;
        break;
    case 5:
        c = y;
        d = x;
        break;
    case 6:
        c = x;
        d = h - y;
        break;
    case 7:
        c = h - y;
        d = w - x;
        break;
    default:
        c = x;
        d = y;
        break;
    }
}

BITMAPINFO Info32(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first in memory, so pixel (x, y) lies at y * width + x;
    // 32-bit rows need no padding.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Renders part of a DIB stretched into a new 32-bit picture of width x height.
bool RenderDib(const CDIBWrapper& dib, const RECT& src, int width, int height, std::vector<uint32_t>& out)
{
    BITMAPINFO info = Info32(width, height);
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = ::CreateCompatibleDC(nullptr);
    bool ok = bitmap && mem;
    if (ok)
    {
        HGDIOBJ old = ::SelectObject(mem, bitmap);
        ::SetStretchBltMode(mem, COLORONCOLOR);
        const_cast<CDIBWrapper&>(dib).DrawClip(mem, RECT{0, 0, width, height}, src);
        ::GdiFlush();
        // GDI may still hold drawing calls back, so the flush must precede this read. The copy is
        // needed because the bits go away with the bitmap.
        const auto* p = static_cast<const uint32_t*>(bits);
        out.assign(p, p + static_cast<size_t>(width) * height);
        ::SelectObject(mem, old);
    }
    // Either handle may have failed on its own, so each is released separately.
    if (mem)
        ::DeleteDC(mem);
    if (bitmap)
        ::DeleteObject(bitmap);
    return ok;
}

int Luma(uint32_t rgb)
{
    // The weights add up to 256, so the shift brings the result back to 0..255; white gives
    // exactly 255.
    return static_cast<int>((((rgb >> 16) & 0xFF) * 77 + ((rgb >> 8) & 0xFF) * 150 + (rgb & 0xFF) * 29) >> 8);
}
} // namespace

CRect VisualSourceRect(const CKaloVisualLayerInfo& info)
{
    CRect r(info.m_kaloRectLeft, info.m_kaloRectTop, info.m_kaloRectRight, info.m_kaloRectBottom);
    r.NormalizeRect();
    if (r.IsRectEmpty())
        return CRect();
    r.OffsetRect(info.m_extraOffsetX, info.m_extraOffsetY);
    // A zoom that is not finite or is at most 0.01 counts as 1, which keeps the divisions below
    // bounded.
    const double zoom = std::isfinite(info.m_extraZoom) && info.m_extraZoom > 0.01 ? info.m_extraZoom : 1.0;
    if (zoom != 1.0)
    {
        // Zooms about the centre, a larger zoom taking a smaller part of the photograph: 100..300
        // at zoom 2 becomes 150..250. The half size of at least 0.5 keeps the rectangle from
        // becoming empty.
        const double cx = (r.left + r.right) / 2.0;
        const double cy = (r.top + r.bottom) / 2.0;
        const double hw = std::max(0.5, r.Width() / zoom / 2);
        const double hh = std::max(0.5, r.Height() / zoom / 2);
        r = CRect(static_cast<int>(std::lround(cx - hw)), static_cast<int>(std::lround(cy - hh)),
                  static_cast<int>(std::lround(cx + hw)), static_cast<int>(std::lround(cy + hh)));
    }
    return r;
}

CRect VisualDestinationRect(const CKaloVisualLayerInfo& info, const CRect& imageRect)
{
    const CRect src = VisualSourceRect(info);
    if (src.IsRectEmpty() || imageRect.IsRectEmpty() || info.m_sourceWidth <= 0 || info.m_sourceHeight <= 0)
        return CRect();
    // The scale that lays the aligned part on imageRect is extended to the whole photograph, so
    // the result may reach beyond imageRect. With a source 640 wide, an aligned part of 160..480
    // and an image 320 wide at 0, kx is 1 and the photograph spans -160..480.
    const double kx = static_cast<double>(imageRect.Width()) / src.Width();
    const double ky = static_cast<double>(imageRect.Height()) / src.Height();
    const auto x = [&](double v) { return static_cast<int>(std::lround(imageRect.left + (v - src.left) * kx)); };
    const auto y = [&](double v) { return static_cast<int>(std::lround(imageRect.top + (v - src.top) * ky)); };
    return CRect(x(0), y(0), x(info.m_sourceWidth), y(info.m_sourceHeight));
}

void DrawVisualLayer(CDC* dc, IKaloFusionDrawer* drawer, int rotateFlip, const CRect& imageRect,
                     const CKaloVisualLayerInfo& info)
{
    CSize visual;
    if (!dc || !drawer || imageRect.IsRectEmpty() || !drawer->GetVisualSize(visual) || visual.cx <= 0 || visual.cy <= 0)
        return;
    // The layout in the unrotated frame of the image, then turned like the view.
    const bool sw = SwitchesAxes(rotateFlip);
    // imageRect is already turned, so its sides are swapped back: a 240 x 320 view under code 1
    // belongs to a 320 x 240 image.
    const int uw = sw ? imageRect.Height() : imageRect.Width();
    const int uh = sw ? imageRect.Width() : imageRect.Height();
    // Laid out at the origin because ImageToView mirrors within 0..w and 0..h; the position of
    // imageRect is added after turning.
    const CRect dest0 = VisualDestinationRect(info, CRect(0, 0, uw, uh));
    if (dest0.IsRectEmpty())
        return;
    double c0, d0, c1, d1;
    ImageToView(rotateFlip, uw, uh, dest0.left, dest0.top, c0, d0);
    ImageToView(rotateFlip, uw, uh, dest0.right, dest0.bottom, c1, d1);
    // Mirroring can exchange the corners, so the smaller and larger coordinates are sorted out
    // again.
    CRect dest(static_cast<int>(std::lround(std::min(c0, c1))), static_cast<int>(std::lround(std::min(d0, d1))),
               static_cast<int>(std::lround(std::max(c0, c1))), static_cast<int>(std::lround(std::max(d0, d1))));
    dest.OffsetRect(imageRect.left, imageRect.top);
    drawer->DrawVisual(dc, dest, rotateFlip, CRect(0, 0, visual.cx, visual.cy));
}

void PaintKaloVisualMSX(CDC* dc, IKaloFusionDrawer* drawer, int rotateFlip, const CRect& imageRect, const CRect& clip,
                        const CKaloVisualLayerInfo& info)
{
    if (!dc || !drawer || imageRect.IsRectEmpty())
        return;
    // The saved state brings back the caller's clip region at the end; an empty clip adds no
    // restriction.
    const int saved = dc->SaveDC();
    if (!clip.IsRectEmpty())
        dc->IntersectClipRect(clip.left, clip.top, clip.right, clip.bottom);
    const CDIBWrapper* photo = nullptr;
    CSize visual;
    if (info.m_msxAlpha > 0 && drawer->GetFusionImage(photo) && photo && !photo->IsEmpty())
    {
        VisualMSXInfo msx;
        msx.visual = photo;
        msx.alpha = info.m_msxAlpha;
        CRect src = VisualSourceRect(info);
        // The alignment refers to the info's source size; the photograph may have another.
        if (info.m_sourceWidth > 0 && info.m_sourceHeight > 0)
        {
            // Example: an edge at 320 in a source 640 wide lands at 640 in a photograph 1280 wide.
            const int pw = photo->GetWidth();
            const int ph = photo->GetHeight();
            src = CRect(MulDiv(src.left, pw, info.m_sourceWidth), MulDiv(src.top, ph, info.m_sourceHeight),
                        MulDiv(src.right, pw, info.m_sourceWidth), MulDiv(src.bottom, ph, info.m_sourceHeight));
        }
        msx.visualRect = src;
        drawer->DrawInfraredMSX(dc, msx, rotateFlip, imageRect);
    }
    else
        drawer->DrawInfrared(dc, rotateFlip, imageRect);
    dc->RestoreDC(saved);
}

int DrawKaloMSX(CDC* dc, const CDIBWrapper& infrared, const VisualMSXInfo& info, int rotateFlip, const CRect& rect)
{
    // Written as !(alpha > 0) so that a NaN is refused too.
    if (!dc || !dc->GetSafeHdc() || !info.visual || info.visual->IsEmpty() || !(info.alpha > 0) || infrared.IsEmpty() ||
        rect.IsRectEmpty() || info.visualRect.IsRectEmpty())
        return 0;
    const int w = infrared.GetWidth();
    const int h = infrared.GetHeight();
    // One factor is widened before multiplying, so the product cannot overflow an int.
    if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > kMaxMsxPixels)
        return 0;
    std::vector<uint32_t> ir, photo;
    // The photograph is rendered at the infrared size, so one index addresses the same spot in
    // both pictures.
    if (!RenderDib(infrared, RECT{0, 0, w, h}, w, h, ir) || !RenderDib(*info.visual, info.visualRect, w, h, photo))
        return 0;
    // Edge detail: the photograph's brightness minus its 3 x 3 mean.
    std::vector<int> luma(photo.size());
    for (size_t i = 0; i < photo.size(); ++i)
        luma[i] = Luma(photo[i]);
    const double alpha = std::min(info.alpha, 10.0);
    std::vector<uint32_t> fused(ir.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // At the border the window shrinks, to 4 pixels in a corner of a larger picture, so
            // the mean divides by the counted n.
            int sum = 0, n = 0;
            for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy)
                for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx, ++n)
                    sum += luma[static_cast<size_t>(yy) * w + xx];
            const size_t i = static_cast<size_t>(y) * w + x;
            // With alpha 1, a pixel of 120 among eight of 100 has a mean of 102.2 and gets a
            // detail of 18. Even areas get 0 and keep their infrared colour.
            const int detail = static_cast<int>(std::lround(alpha * (luma[i] - static_cast<double>(sum) / n)));
            uint32_t out = 0;
            // All three channels get the same offset, each clamped separately: 250 plus 18 stays
            // at 255 instead of spilling into the next channel.
            for (int shift = 0; shift < 24; shift += 8)
                out |= static_cast<uint32_t>(std::clamp(static_cast<int>((ir[i] >> shift) & 0xFF) + detail, 0, 255))
                       << shift;
            fused[i] = out;
        }
    // Turned like the view, then stretched into the rectangle.
    const int vw = SwitchesAxes(rotateFlip) ? h : w;
    const int vh = SwitchesAxes(rotateFlip) ? w : h;
    std::vector<uint32_t> view(fused.size());
    // Walking the view and looking up the source gives each target pixel exactly one value, so
    // turning leaves no holes.
    for (int d = 0; d < vh; ++d)
        for (int c = 0; c < vw; ++c)
        {
            const CPoint p = FusionImagePixel(rotateFlip, c, d, w, h);
            view[static_cast<size_t>(d) * vw + c] = fused[static_cast<size_t>(p.y) * w + p.x];
        }
    BITMAPINFO bi = Info32(vw, vh);
    const int oldMode = dc->SetStretchBltMode(COLORONCOLOR);
    ::StretchDIBits(dc->GetSafeHdc(), rect.left, rect.top, rect.Width(), rect.Height(), 0, 0, vw, vh, view.data(), &bi,
                    DIB_RGB_COLORS, SRCCOPY);
    dc->SetStretchBltMode(oldMode);
    return 1;
}

CPoint FusionImagePixel(int rotateFlip, int c, int d, int w, int h)
{
    // The last column is w - 1 and the last row h - 1: mirrored coordinates count from there, so
    // no edge pixel is lost or sampled twice.
    int x = c;
    int y = d;
    // w and h are the unrotated size, c and d a pixel of the view. With code 1 and 320 x 240, view
    // pixel (239, 0) reads image pixel (0, 0).
    switch (rotateFlip & 7)
    {
    case 1:
        x = d;
        y = h - 1 - c;
        break;
    case 2:
        x = w - 1 - c;
        y = h - 1 - d;
        break;
    case 3:
        x = w - 1 - d;
        y = c;
        break;
    case 4:
        x = w - 1 - c;
        y = d;
        break;
    case 5:
        x = d;
        y = c;
        break;
    case 6:
        x = c;
        y = h - 1 - d;
        break;
    case 7:
        x = w - 1 - d;
        y = h - 1 - c;
        break;
    default:
        break;
    }
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow;
    // an empty size gives (0, 0).
    return CPoint(std::clamp(x, 0, std::max(w - 1, 0)), std::clamp(y, 0, std::max(h - 1, 0)));
}

COLORREF AlarmRangeTypeToColor(int type, int upper)
{
    // For the inside type the colour is the same at both limits, so upper is not consulted.
    if (type == alarm_range_inside)
        return RGB(0, 255, 0);
    return upper ? RGB(255, 0, 0) : RGB(0, 0, 255);
}

} // namespace quarnet
