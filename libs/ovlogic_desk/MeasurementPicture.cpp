/*
 * Draws infrared images turned by quarter turns, on a device context or as thumbnails.
 * DrawTurnedKaloImage is the shared drawing path; MakeKaloThumbnail runs it on a new bitmap, and
 * both public thumbnail functions end there. They differ in their source: a loaded measurement is
 * drawn from the thermo it holds, one not loaded is read from its path. For the latter,
 * GetMeasurementLook first copies turns and palette, so reading the file needs no measurement.
 */
#include "ovlogic_desk/MeasurementPicture.h"

#include "basalt/DIBWrapper.h"
#include "gdi/Gdi.h"
#include "kalo/core/KaloImage.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleHost.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "ovlogic/OvShape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quarnet
{
namespace
{
// What a thumbnail reads of a file (pixels, no extra data), as the desktop's thumbnails do.
constexpr unsigned kMeasurementThumbnailLoadFlags = 9;

// The row of a picture counted from its top, whichever way its rows are stored.
BYTE* TurnPictureRow(const CDIBWrapper& dib, int row)
{
    const int height = dib.GetHeight();
    const bool topDown = dib.GetInfo()->bmiHeader.biHeight < 0;
    // In a bottom-up picture of height 4, row 0 from the top is stored as row 3.
    const int stored = topDown ? row : height - 1 - row;
    return dib.GetBits() + static_cast<size_t>(stored) * static_cast<size_t>(dib.m_stride);
}
} // namespace

// The caller keeps kalo between calls as a cache, and it is made anew only when the measurement
// has another thermo. The returned pointer belongs to kalo and ends with it.
CKaloImage* PrepareMeasurementKaloImage(CMeasurement& measurement, std::unique_ptr<CKaloImage>& kalo)
{
    CThermo* thermo = measurement.GetThermo();
    if (!thermo)
        return nullptr;
    if (!kalo || kalo->GetThermo() != thermo)
    {
        kalo = std::make_unique<CKaloImage>();
        kalo->SetThermo(thermo);
    }
    // Nothing happens when the scale is the same already, so this runs before every draw.
    PalScaleAssigner().Assign(kalo->GetPalScale(), measurement.GetPalScale(), 1, 1);
    return kalo.get();
}

std::unique_ptr<CDIBWrapper> TurnDib(const CDIBWrapper& source, int turns)
{
    // Brings any count into 0 to 3: 5 becomes 1, and -1 becomes 3.
    turns &= 3;
    if (source.IsEmpty())
        return nullptr;
    const BITMAPINFOHEADER& h = source.GetInfo()->bmiHeader;
    const int bits = h.biBitCount;
    // Pixels are copied as whole bytes below, which rules out depths that pack several pixels into
    // one byte.
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return nullptr;
    const int w = source.GetWidth(), ht = source.GetHeight();
    const int tw = (turns & 1) ? ht : w, th = (turns & 1) ? w : ht;
    std::unique_ptr<CDIBWrapper> turned;
    // With BI_BITFIELDS the three colour masks lie where a colour table would. They must go along,
    // or the copied pixels could be read with other masks.
    if (bits == 16 && h.biCompression == BI_BITFIELDS)
    {
        turned = std::make_unique<CDIBWrapper>(tw, th);
        std::memcpy(turned->GetInfo()->bmiColors, source.GetInfo()->bmiColors, 3 * sizeof(DWORD));
    }
    else
    {
        turned = std::make_unique<CDIBWrapper>(tw, -th, bits, &CDIBWrapper::s_Allocator);
        const int entries = CDIBWrapper::ColorTableEntries(h);
        std::memcpy(turned->GetInfo()->bmiColors, source.GetInfo()->bmiColors,
                    static_cast<size_t>(entries) * sizeof(RGBQUAD));
        // Keeps the entry count in step with the colour table just copied.
        turned->GetInfo()->bmiHeader.biClrUsed = h.biClrUsed;
    }
    const size_t bytes = static_cast<size_t>(bits / 8);
    for (int v = 0; v < th; ++v)
    {
        BYTE* out = TurnPictureRow(*turned, v);
        for (int u = 0; u < tw; ++u)
        {
            // Goes from each target pixel back to its source, so every target pixel is written
            // exactly once. Both points count from the top left, since TurnPictureRow hides how
            // either bitmap stores its rows.
            const CPoint from = UnturnImagePixel(CPoint(u, v), CSize(w, ht), turns);
            std::memcpy(out + static_cast<size_t>(u) * bytes,
                        TurnPictureRow(source, from.y) + static_cast<size_t>(from.x) * bytes, bytes);
        }
    }
    return turned;
}

void DrawTurnedKaloImage(CDC* dc, CKaloImage& kalo, int turns, const CRect& ir, double zoom)
{
    CRect clip;
    dc->GetClipBox(&clip);
    CRect visible;
    // Only the part of the image inside the clip box is drawn. The zoom check also protects the
    // divisions below.
    if (!visible.IntersectRect(&ir, &clip) || zoom <= 0)
        return;
    turns &= 3;
    std::unique_ptr<CDIBWrapper> turned;
    // An image that is not turned skips the copy and is drawn by kalo directly.
    if (turns != 0)
    {
        CDIBWrapper* dib = kalo.UpdateDisplayBitmap();
        if (!dib)
            return;
        turned = TurnDib(*dib, turns);
        if (!turned)
            return;
    }
    const int w = turned ? turned->GetWidth() : kalo.GetWidth();
    const int h = turned ? turned->GetHeight() : kalo.GetHeight();
    // Rounds outwards, so image pixels seen in part are taken whole. With ir.left 10, zoom 2 and
    // 15 to 20 visible, 2.5 becomes 2 and 5 stays 5; the destination then runs from 14 to 20, and
    // the clip cuts the extra column.
    const int left = std::clamp(static_cast<int>(std::floor((visible.left - ir.left) / zoom)), 0, w);
    const int top = std::clamp(static_cast<int>(std::floor((visible.top - ir.top) / zoom)), 0, h);
    const int right = std::clamp(static_cast<int>(std::ceil((visible.right - ir.left) / zoom)), 0, w);
    const int bottom = std::clamp(static_cast<int>(std::ceil((visible.bottom - ir.top) / zoom)), 0, h);
    if (left >= right || top >= bottom)
        return;
    const CRect source(left, top, right, bottom);
    // Worked out from whole image pixels, not from the visible rect, so a pixel lands in the same
    // place whichever part is repainted.
    const CRect destination(
        ir.left + static_cast<int>(std::lround(left * zoom)), ir.top + static_cast<int>(std::lround(top * zoom)),
        ir.left + static_cast<int>(std::lround(right * zoom)), ir.top + static_cast<int>(std::lround(bottom * zoom)));
    if (turned)
        turned->DrawClip(dc->GetSafeHdc(), destination, source);
    else
        kalo.DrawPart(dc, source, destination);
}

MeasurementLook GetMeasurementLook(CMeasurement& measurement)
{
    MeasurementLook look;
    look.turns = measurement.GetRotation();
    look.palette = measurement.GetPaletteRecord();
    // An image never adjusted takes the default palette as it is now, so that what makes the
    // picture later (on any thread) reads no settings.
    if (look.palette.empty())
    {
        // The scale is built on its host, so the host is declared first and goes last.
        CRefcountPtr<PalScaleHostSingleThermo> host(new PalScaleHostSingleThermo());
        PalScale scale(*host);
        CMeasurement::ApplyPaletteRecord(scale, std::string());
        look.palette = CMeasurement::FormatPaletteRecord(scale);
    }
    return look;
}

namespace
{
HBITMAP MakeKaloThumbnail(CKaloImage& image, int turns, int size)
{
    if (size <= 0 || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return nullptr;
    const CSize turnedSize = TurnedImageSize(CSize(image.GetWidth(), image.GetHeight()), turns);
    // The largest size of the image's aspect that fits, each side rounded half away from zero.
    const double scale = std::min(1.0 * size / turnedSize.cx, 1.0 * size / turnedSize.cy);
    // A 320 by 240 image at size 100 has scale 0.3125 and becomes 100 by 75. The lower bound keeps
    // very flat images drawable: 1000 by 2 gives a height of 0.2, which rounds to 0 and is raised
    // to 1.
    const int w = std::clamp(static_cast<int>(std::lround(turnedSize.cx * scale)), 1, size);
    const int h = std::clamp(static_cast<int>(std::lround(turnedSize.cy * scale)), 1, size);
    BITMAPINFO info{};
    // The negative height stores the rows from the top down.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return nullptr;
    CDC dc;
    dc.Attach(CreateCompatibleDC(nullptr));
    HGDIOBJ old = dc.SelectObject(static_cast<HGDIOBJ>(bitmap));
    dc.FillSolidRect(0, 0, w, h, RGB(0, 0, 0));
    // Taken again from the rounded sides, so the image does not run past the bitmap. An edge it
    // leaves uncovered keeps the black filled in above.
    const double zoom = std::min(1.0 * w / turnedSize.cx, 1.0 * h / turnedSize.cy);
    DrawTurnedKaloImage(&dc, image, turns, CRect(0, 0, w, h), zoom);
    // The bitmap has to leave the context before the context is deleted. It then belongs to the
    // caller, who frees it with DeleteObject.
    dc.SelectObject(old);
    dc.DeleteDC();
    return bitmap;
}
} // namespace

HBITMAP MakeThermogramThumbnail(const CString& path, int size, const MeasurementLook& look)
{
    if (size <= 0 || path.IsEmpty())
        return nullptr;
    // Read as the desktop's thumbnails read it (the preloading reader), else whole.
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    CRefcountPtr<CPreloadImage> preload = CPreloadImage::CreateSingleImage(path);
    if (!preload || !preload->LoadThermo(thermo, kMeasurementThumbnailLoadFlags) || !thermo->IsValidImage())
    {
        // Starts over with a new thermo, so nothing a failed preload left behind mixes with the
        // full load.
        thermo = CThermo::Create();
        if (!CKalo::Load(thermo, path, CKalo::lfPixels, nullptr, nullptr) || !thermo->IsValidImage())
            return nullptr;
    }
    CKaloImage image;
    image.SetThermo(thermo);
    CMeasurement::ApplyPaletteRecord(image.GetPalScale(), look.palette);
    return MakeKaloThumbnail(image, look.turns, size);
}

HBITMAP MakeMeasurementThumbnail(CMeasurement& measurement, int size)
{
    // An image not loaded for analysis is not loaded for its picture either.
    if (!measurement.IsLoaded())
        return MakeThermogramThumbnail(measurement.GetPath(), size, GetMeasurementLook(measurement));
    // Serves this one call, so the image is built here and released on return.
    std::unique_ptr<CKaloImage> kalo;
    CKaloImage* image = PrepareMeasurementKaloImage(measurement, kalo);
    return image ? MakeKaloThumbnail(*image, measurement.GetRotation(), size) : nullptr;
}
} // namespace quarnet
