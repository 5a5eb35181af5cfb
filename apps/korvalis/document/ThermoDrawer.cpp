/*
 * Lays out and draws a thermogram with an optional palette scale to its right. Both Draw methods
 * first work out the rectangles and stop there without a device context; with one they fill the
 * background, draw the image and then the scale. The image goes out directly through
 * ThermoImagePainter or, when CGdiStyler asks for bitmaps in metafiles, as a bitmap painted off
 * screen by RenderBitmap and then copied. Sides are clamped before a bitmap is made from them.
 */
#include "korvalis/document/ThermoDrawer.h"

#include "afx/PaintDC.h"
#include "afx/View.h"
#include "basalt/DIBWrapper.h"
#include "basalt/DrawingHelpers.h"
#include "basalt/GdiStyler.h"
#include "basalt/UScrollView.h"
#include "kalo/core/ImageZoom.h"
#include "kalo/core/PalScaleDrawer.h"
#include "korvalis/analysis/LabelTextFloor.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoImagePainter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace quarnet
{
namespace
{
// The image size (w, h) as shown: swapped when the transform switches the axes; (0, 0) without an
// image.
CSize ShownImageSize(ThermoDoc* document)
{
    CThermo* thermo = document ? document->GetThermo() : nullptr;
    if (!thermo || thermo->m_width <= 0 || thermo->m_height <= 0)
        return CSize(0, 0);
    CSize size(thermo->m_width, thermo->m_height);
    if (document->GetTransform() && document->GetTransform()->IsAxisSwitch())
        std::swap(size.cx, size.cy);
    return size;
}

// Sizes far beyond any output are clamped, so that a wild setting cannot ask for a bitmap of
// gigabytes.
constexpr int kMaxOutputSide = 16384;

int RoundSize(double value)
{
    // Zero, negative and non-finite values give 0, which Draw takes as no image. Otherwise 500.4
    // gives 500 and 20000 gives 16384.
    if (!std::isfinite(value) || value <= 0)
        return 0;
    return static_cast<int>(std::min(std::round(value), double(kMaxOutputSide)));
}

int ClampSide(LONG side)
{
    return std::clamp<LONG>(side, 0, kMaxOutputSide);
}

// Draws the bitmap 1:1 into rect.
void StretchOneToOne(CDC* dc, CDIBWrapper& dib, const CRect& rect)
{
    const int oldMode = dc->SetStretchBltMode(COLORONCOLOR);
    StretchDIBits(dc->GetSafeHdc(), rect.left, rect.top, rect.Width(), rect.Height(), 0, 0, dib.GetWidth(),
                  dib.GetHeight(), dib.GetBits(), dib.GetInfo(), DIB_RGB_COLORS, SRCCOPY);
    dc->SetStretchBltMode(oldMode);
}

// Draws into a new screen-compatible bitmap of size filled with the background and wraps it.
template <class Paint> CDIBWrapper* RenderBitmap(CSize size, COLORREF background, const Paint& paint)
{
    if (size.cx <= 0 || size.cy <= 0)
        return nullptr;
    // A null window gives the DC of the screen. The bitmap takes its colour format from it,
    // because a fresh memory DC is monochrome.
    CClientDC screen(nullptr);
    CDC memory;
    if (!memory.CreateCompatibleDC(&screen))
        return nullptr;
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(&screen, size.cx, size.cy))
        return nullptr;
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, size.cx, size.cy, background);
    paint(memory);
    // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
    // before the pixels are read.
    memory.SelectObject(old);
    // The wrapper takes the pixels in a DIB of its own.
    const int w = size.cx;
    const int h = size.cy;
    auto dib = std::make_unique<CDIBWrapper>(w, h, 24, &CDIBWrapper::s_Allocator);
    if (dib->IsEmpty())
        return nullptr;
    GetDIBits(screen.GetSafeHdc(), static_cast<HBITMAP>(bitmap.GetSafeHandle()), 0, UINT(h), dib->GetBits(),
              dib->GetInfo(), DIB_RGB_COLORS);
    return dib.release();
}
} // namespace

// GetReportBackgroundColor lives with the report picture settings (korvalis/reports).

CRect& ThermoDrawerStandard::Draw(CRect& out, CDC* dc, bool withScale)
{
    out.SetRectEmpty();
    const CSize shown = ShownImageSize(m_document);
    const int sw = withScale ? PalScaleDrawer::GetGoodWidth(0, dc) : 0;
    int iw = 0;
    int ih = 0;
    if (m_fixedSize.cx != 0 || m_fixedSize.cy != 0)
    {
        // The fixed size covers image and scale together, so the scale's width comes off the
        // image: 800 wide with a scale of 60 leaves 740.
        iw = std::max(ClampSide(m_fixedSize.cx) - sw, 0);
        ih = ClampSide(m_fixedSize.cy);
    }
    else if (shown.cx > 0)
    {
        CThermo* thermo = m_document->GetThermo();
        // The zoom is found from the thermogram's own size and applied to the shown one, so
        // switching the axes does not change the factor.
        const SIZE own{thermo->m_width, thermo->m_height};
        double f = 1.0;
        switch (m_sizeMode)
        {
        case 0:
            f = GetImageStandardZoom(own, 1.0);
            break;
        case 1:
            f = GetImageStandardZoom(own, 1.5);
            break;
        case 3:
            // A factor of 0.8 is raised to 1.0 here, while 2.0 stays 2.0.
            f = std::max(GetImageStandardZoom(own, 1.5), 1.0);
            break;
        default:
            break;
        }
        iw = RoundSize(shown.cx * f);
        ih = RoundSize(shown.cy * f);
    }
    CRect image(0, 0, iw, ih);
    CRect scale;
    if (withScale)
    {
        // The scale starts where the image box ends and is cut to its height, so it does not make
        // the output taller.
        scale = CRect(iw, 0, iw + sw, std::min<int>(PalScaleDrawer::GetNormalLength(0, dc).cy, ih));
        out.UnionRect(scale, image);
    }
    else
        out = image;
    out.OffsetRect(-out.left, -out.top);
    if (!dc)
        return out;

    const int W = out.Width();
    const int H = out.Height();
    // A picture of a fixed size (a report's, an export's) shrinks a large image to fit; the labels
    // on it keep the GUI font's size so that they stay readable.
    std::unique_ptr<LabelTextFloor> floor;
    if (m_fixedSize.cx != 0 || m_fixedSize.cy != 0)
        floor = std::make_unique<LabelTextFloor>(1.0);
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->FillSolidRect(0, 0, W, H, m_background);
    if (shown.cx > 0 && iw > 0 && ih > 0)
    {
        image = KeepRectAspectRatio(image, shown.cx, shown.cy);
        const int scaleWidth = withScale ? scale.Width() : 0;
        // Centres the fitted image in the room left of the scale. With W 800, a scale 60 wide and
        // an image 600 wide, the left edge is (800 - 600 - 60) / 2 = 70.
        image.OffsetRect((W - image.Width() - scaleWidth) / 2 - image.left, (H - image.Height()) / 2 - image.top);
        if (CGdiStyler::Instance()->IsBitmapInMetafile())
        {
            std::unique_ptr<CDIBWrapper> bitmap(RenderImageBitmap(image.Size()));
            if (bitmap)
                StretchOneToOne(dc, *bitmap, image);
        }
        else
            ThermoImagePainter(m_document, m_painterFlags).PaintFitted(dc, image);
    }
    if (withScale && m_document && m_document->GetPicture() && scale.Height() > 0)
    {
        scale.OffsetRect(0, (H - scale.Height()) / 2);
        PalScaleDrawer drawer(m_document->GetPicture()->GetPalScale(), 0);
        drawer.SetPalScaleRect(dc, scale);
        drawer.Draw(dc);
    }
    return out;
}

CDIBWrapper* ThermoDrawerStandard::RenderImageBitmap(CSize size)
{
    // A zero in either component replaces both, so the proportions are those of the shown image.
    if (size.cx == 0 || size.cy == 0)
        size = ShownImageSize(m_document);
    size = CSize(ClampSide(size.cx), ClampSide(size.cy));
    return RenderBitmap(
        size, m_background,
        [&](CDC& memory)
        { ThermoImagePainter(m_document, m_painterFlags).PaintFitted(&memory, CRect(CPoint(0, 0), size)); });
}

ThermoDrawerClient::ThermoDrawerClient(ThermoDoc* document, COLORREF background)
    : m_document(document), m_view(document ? document->GetView() : nullptr), m_background(background)
{
}

namespace
{
CRect ClientRect(CView* view)
{
    CRect client;
    if (view)
        view->GetClientRect(&client);
    return client;
}
} // namespace

CRect& ThermoDrawerClient::Draw(CRect& out, CDC* dc, bool withScale)
{
    const CRect client = ClientRect(m_view);
    const int cw = ClampSide(client.Width());
    const int ch = ClampSide(client.Height());
    const int sw = withScale ? PalScaleDrawer::GetGoodWidth(0, dc) : 0;
    CRect image(0, 0, cw, ch);
    // The scale stands 7 pixels to the right of the image: a view 640 wide with a scale 60 wide
    // makes an output 707 wide.
    CRect scale(cw + 7, 0, cw + 7 + sw, std::min<int>(PalScaleDrawer::GetNormalLength(0, dc).cy, ch));
    if (withScale)
        out.UnionRect(scale, image);
    else
        out = image;
    out.OffsetRect(-out.left, -out.top);
    if (!dc)
        return out;

    // Taken off after the measuring return, so the size reported without a device context and the
    // size drawn into agree.
    scale.bottom -= 2;
    const int H = out.Height();
    image.OffsetRect(0, (H - image.Height()) / 2);
    scale.OffsetRect(0, (H - scale.Height()) / 2);
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->FillSolidRect(0, 0, out.Width(), H, m_background);
    if (CGdiStyler::Instance()->IsBitmapInMetafile())
    {
        std::unique_ptr<CDIBWrapper> bitmap(RenderVisibleBitmap());
        if (bitmap)
            StretchOneToOne(dc, *bitmap, image);
    }
    else
    {
        // PaintVisible draws from (0, 0), so the origin moves to the image's place and is put back
        // before the scale is drawn in output coordinates.
        const CPoint oldOrigin = dc->OffsetViewportOrg(image.left, image.top);
        PaintVisible(dc);
        dc->SetViewportOrg(oldOrigin.x, oldOrigin.y);
    }
    if (withScale && m_document && m_document->GetPicture() && scale.Height() > 0)
    {
        PalScaleDrawer drawer(m_document->GetPicture()->GetPalScale(), 0);
        drawer.SetPalScaleRect(dc, scale);
        drawer.Draw(dc);
    }
    return out;
}

void ThermoDrawerClient::PaintVisible(CDC* dc)
{
    if (!dc || !m_view)
        return;
    CRect client = ClientRect(m_view);
    const int saved = dc->SaveDC();
    // The clip is given in client coordinates and must be set before the scroll offset moves the
    // origin. RestoreDC undoes both.
    dc->IntersectClipRect(&client);
    CRect clip = client;
    if (auto* scroll = dynamic_cast<CUScrollView*>(m_view))
    {
        const CPoint position = scroll->GetScrollPosition();
        dc->OffsetViewportOrg(-position.x, -position.y);
        scroll->ClientToView(static_cast<RECT&>(clip));
    }
    ThermoImagePainter(m_document, m_painterFlags).Paint(dc, clip);
    dc->RestoreDC(saved);
}

CDIBWrapper* ThermoDrawerClient::RenderVisibleBitmap()
{
    const CRect client = ClientRect(m_view);
    return RenderBitmap(CSize(ClampSide(client.Width()), ClampSide(client.Height())), m_background,
                        [&](CDC& memory) { PaintVisible(&memory); });
}
} // namespace quarnet
