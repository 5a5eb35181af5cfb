/*
 * Turns a thermogram into an 8-bit bitmap with a colour table and paints it on a device context.
 * SetThermo makes sure there are values to draw, then hands the thermogram to the palette-scale
 * host. Draw and DrawPart both go through UpdateDisplayBitmap, which redoes stale pixel indices
 * first and a stale colour table second. Palette-scale events just clear m_bitsValid or
 * m_paletteValid, so the work waits for the next draw.
 */
#include "kalo/core/KaloImage.h"

#include "basalt/DIBWrapper.h"
#include "basalt/GdiHelpers.h"
#include "kalo/core/KaloAllocator.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{

// m_scale is built on *m_host, so m_host has to stay declared before it: members are initialised
// in declaration order.
CKaloImage::CKaloImage()
    : m_host(new PalScaleHostSingleThermo), m_scale(new PalScale(*m_host)), m_creator(new CDIBCreator)
{
    m_scale->AddSink(*this);
    m_scale->DefaultInit();
}

CKaloImage::~CKaloImage()
{
    m_paletteValid = 0;
    m_thermo = nullptr;
    m_creator = nullptr;
    // Unregistering comes before the delete, and the host reference is dropped last because the
    // scale was built on that host.
    m_scale->RemoveSink(*this);
    delete m_scale;
    m_host = nullptr;
}

namespace
{
// Types that keep their pixels as 64-bit values (the super frame) leave no raw values to draw:
// their temperatures are computed once, so that the image can draw them.
void EnsureDrawableValues(CThermo& thermo)
{
    // Existing raw values or temperatures end it here, so setting the same thermogram again
    // computes nothing twice.
    if (thermo.m_raw || thermo.m_temperatures || !thermo.m_signal || thermo.m_width <= 0 || thermo.m_height <= 0)
        return;
    CKaloType* type = CKalo::GetType(thermo.m_typeId);
    if (type == nullptr)
        return;
    IKaloAllocator* allocator = thermo.m_allocator ? thermo.m_allocator : &CThermo::DefaultAllocator();
    thermo.m_allocator = allocator;
    thermo.m_temperatures = allocator->AllocDoubles(size_t(thermo.m_width) * size_t(thermo.m_height));
    // Without this memory the thermogram has neither raw values nor temperatures: IsEmpty gives 1
    // and Draw fills the background.
    if (thermo.m_temperatures == nullptr)
        return;
    const RECT all{0, 0, thermo.m_width, thermo.m_height};
    type->RawToTemperature(&thermo, thermo.m_temperatures, thermo.m_width, &all);
}

} // namespace

void CKaloImage::SetThermo(CRefcountPtr<CThermo> thermo)
{
    m_paletteValid = 0;
    if (thermo)
        EnsureDrawableValues(*thermo);
    m_thermo = thermo;
    m_host->SetThermo(thermo, this);
}

int CKaloImage::IsEmpty()
{
    // Pixels are drawn from raw values or, for thermograms that carry only temperatures, from those.
    return (m_thermo && m_thermo->m_typeId != 0 && m_thermo->m_width > 0 && m_thermo->m_height > 0 &&
            (m_thermo->m_raw != nullptr || m_thermo->m_temperatures != nullptr))
               ? 0
               : 1;
}

int CKaloImage::GetWidth()
{
    return m_thermo ? m_thermo->m_width : 0;
}

int CKaloImage::GetHeight()
{
    return m_thermo ? m_thermo->m_height : 0;
}

void CKaloImage::OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data)
{
    if (&scale != m_scale)
        return;
    if (data.flags & PalScaleEventData::kPalette)
        m_paletteValid = 0;
    if (data.flags & PalScaleEventData::kRange)
        m_bitsValid = 0;
}

CDIBWrapper* CKaloImage::UpdateDisplayBitmap()
{
    if (IsEmpty())
        return nullptr;
    CThermo& thermo = *m_thermo;
    const int width = thermo.m_width;
    const int height = thermo.m_height;
    try
    {
        if (!m_bitsValid || thermo.m_rendered == nullptr)
        {
            CDIBWrapper* dib = thermo.m_rendered;
            if (dib == nullptr || dib->GetWidth() != width || dib->GetHeight() != height || dib->GetBitCount() != 8)
            {
                delete thermo.m_rendered;
                // Cleared before the new: if that throws, the thermogram must not keep a pointer
                // to the deleted bitmap.
                thermo.m_rendered = nullptr;
                IKaloAllocator& allocator = thermo.m_allocator ? *thermo.m_allocator : CThermo::DefaultAllocator();
                thermo.m_rendered = new CDIBWrapper(width, height, 8, allocator.GetDIBAllocator());
                // A new bitmap does not have the palette's colours yet, so its table must be
                // written below even when no colour changed.
                m_paletteValid = 0;
            }
            m_creator->CreateDIB(*thermo.m_rendered, thermo, *m_scale);
            m_bitsValid = 1;
        }
    }
    catch (CException* e)
    {
        // No memory for the bitmap: the image is drawn as its background.
        e->Delete();
        return nullptr;
    }
    CDIBWrapper& dib = *thermo.m_rendered;
    if (!m_paletteValid)
    {
        KaloPalette palette;
        if (m_scale->GetDefinition().IsWithVisibleIsotherms() == 1)
            m_scale->GetEnhancedContrastPalette(palette);
        else
            m_scale->GetPalette(palette);
        const size_t c = palette.GetCount();
        const size_t d = static_cast<size_t>(CDIBWrapper::ColorTableEntries(dib.GetInfo()->bmiHeader));
        const size_t m = std::min(c, d);
        // The table follows the header; bmiColors is declared with one entry only.
        RGBQUAD* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(dib.GetInfo()) + sizeof(BITMAPINFOHEADER));
        const COLORREF* colors = palette.GetColors();
        for (size_t i = 0; i < m; ++i)
        {
            // Samples a palette longer than the table evenly: with 512 colours and 256 entries,
            // entry 1 takes colour 2 and entry 255 takes colour 510. When c is not above d, m
            // equals c and the index is simply i.
            const COLORREF color = colors[(i * c) / m];
            table[i].rgbBlue = GetBValue(color);
            table[i].rgbGreen = GetGValue(color);
            table[i].rgbRed = GetRValue(color);
            table[i].rgbReserved = 0;
        }
        m_paletteValid = 1;
    }
    return &dib;
}

void CKaloImage::Draw(CDC* dc, const RECT& rect, DWORD drawFlags, int keepAspect, COLORREF background)
{
    CDIBWrapper* dib = UpdateDisplayBitmap();
    if (dib == nullptr)
    {
        dc->FillSolidRect(&rect, background);
        return;
    }
    CRect target(rect);
    if (keepAspect)
    {
        const CRect whole(rect);
        const int w = GetWidth();
        const int h = GetHeight();
        // The smaller ratio lets the whole image fit: 320 x 240 in 800 x 480 gives min(2.5, 2.0) =
        // 2, so a target of 640 x 480 with 80 pixels free on each side. A bitmap was returned, so
        // w and h are above 0.
        const double s = std::min(double(whole.Width()) / w, double(whole.Height()) / h);
        target = CRect(0, 0, int(std::round(w * s)), int(std::round(h * s)));
        target.OffsetRect(whole.left, whole.top);
        target.OffsetRect((whole.Width() - target.Width()) / 2, (whole.Height() - target.Height()) / 2);
        target.IntersectRect(target, whole);
    }
    dib->Draw(dc->GetSafeHdc(), target, drawFlags);
    FillFrame(dc, rect, target, background);
}

void CKaloImage::DrawPart(CDC* dc, const RECT& source, const RECT& destination)
{
    // Unlike Draw, an empty image paints no background here; the destination stays as it was.
    if (CDIBWrapper* dib = UpdateDisplayBitmap())
        dib->DrawClip(dc->GetSafeHdc(), destination, source);
}

} // namespace quarnet
