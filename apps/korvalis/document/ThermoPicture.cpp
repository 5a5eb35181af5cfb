/*
 * Turns a thermogram into an 8-bit bitmap with a colour table, draws it, and runs the filter
 * chains that change its temperatures. Pixels and colours are cached separately behind m_dibValid
 * and m_paletteValid: scale events, filter runs and Invalidate only clear these flags, and the
 * next drawing call rebuilds what is stale, pixels before palette. Filter runs apply the image
 * chain first and the object chains after it, then copy the correction parameters to the
 * thermogram and drop what depended on the old values.
 */
#include "korvalis/document/ThermoPicture.h"

#include "basalt/DIBWrapper.h"
#include "basalt/GdiHelpers.h"
#include "kalo/core/KaloFusion.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/ThermoConversion.h"
#include "kalo/types/Kalo.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/filters/AnaFilterList.h"
#include "win/Exception.h"

#include <algorithm>

namespace quarnet
{
namespace
{
// The largest rectangle of the image's aspect inside rect, centred.
CRect FitAspect(const RECT& rect, int width, int height)
{
    const CRect whole(rect);
    if (width <= 0 || height <= 0 || whole.IsRectEmpty())
        return whole;
    // Comparing cross products in 64 bits avoids both fractions and overflow. For a 400 by 400
    // rectangle and a 320 by 240 image, 96000 <= 128000, so the width limits: the result is 400 by
    // 300, moved down by 50.
    const int64_t w = whole.Width();
    const int64_t h = whole.Height();
    CRect fitted;
    if (w * height <= h * width)
        fitted = CRect(0, 0, int(w), int(w * height / width));
    else
        fitted = CRect(0, 0, int(h * width / height), int(h));
    fitted.OffsetRect(whole.left + (whole.Width() - fitted.Width()) / 2,
                      whole.top + (whole.Height() - fitted.Height()) / 2);
    return fitted;
}

CPoint ClampInto(CPoint point, int width, int height)
{
    // Width and height must be at least 1, since std::clamp is undefined when its upper bound lies
    // below the lower; the callers check this first.
    return CPoint(std::clamp<int>(point.x, 0, width - 1), std::clamp<int>(point.y, 0, height - 1));
}
} // namespace

// The temperature plane is allocated before the host gets the thermogram, and the sink is added
// last, so scale changes made during this setup do not reach OnPalScaleChanged.
ThermoPicture::ThermoPicture(CThermo* thermo, IKaloAllocator* allocator)
    : m_thermo(thermo), m_allocator(allocator ? allocator : &CThermo::DefaultAllocator()),
      m_host(new PalScaleHostSingleThermo)
{
    m_scale = new PalScale(*m_host);
    m_scale->DefaultInit();
    if (m_thermo)
    {
        m_thermo->AllocTemps(1, 1, m_allocator);
        m_host->SetThermo(m_thermo, this);
    }
    m_scale->AddSink(*this);
}

ThermoPicture::~ThermoPicture()
{
    // The scale must not call back into an object being destroyed, so the sink goes first. The
    // scale was built on the host and is therefore deleted before the host is released.
    m_scale->RemoveSink(*this);
    m_creator = nullptr;
    delete m_scale;
    m_host = nullptr;
    m_thermo = nullptr;
}

// Returns null for a null image, a failed load or a frame without a size. Pixel data is not
// required here, and IsEmpty tells later whether there is something to render.
CRefcountPtr<ThermoPicture> ThermoPicture::Create(CPreloadImage* image, IKaloAllocator* allocator)
{
    if (!image)
        return nullptr;
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    // The frame's pixels come from the picture's allocator as its temperature planes do.
    if (allocator)
        thermo->m_allocator = allocator;
    if (!image->LoadThermo(thermo, CKalo::lfPixels))
        return nullptr;
    // Images that know only their size (frames of a set not loaded yet) are still shown.
    if (thermo->m_width <= 0 || thermo->m_height <= 0)
        return nullptr;
    CRefcountPtr<ThermoPicture> picture(new ThermoPicture(thermo, allocator));
    picture->m_path = image->GetPath();
    return picture;
}

CRefcountPtr<ThermoPicture> ThermoPicture::CreateFromFile(const CString& path, IKaloAllocator* allocator)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    // A file must yield a valid image, whereas Create accepts a frame that has only a size.
    if (!CKalo::Load(thermo, path, CKalo::lfPixels, nullptr, nullptr) || !thermo->IsValidImage())
        return nullptr;
    CRefcountPtr<ThermoPicture> picture(new ThermoPicture(thermo, allocator));
    picture->m_path = path;
    return picture;
}

// Wraps the given thermogram itself instead of loading one, so filter runs on the picture change
// the caller's object. Memory comes from the default allocator.
CRefcountPtr<ThermoPicture> ThermoPicture::CreateFromThermo(CThermo* thermo)
{
    if (!thermo || thermo->m_width <= 0 || thermo->m_height <= 0)
        return nullptr;
    CRefcountPtr<ThermoPicture> picture(new ThermoPicture(thermo, nullptr));
    picture->m_path = thermo->m_fileTitle;
    return picture;
}

// The returned thermogram can still lack a bitmap, when the picture is empty or the bitmap could
// not be made, so callers have to check.
CThermo* ThermoPicture::GetThermoWithDib()
{
    UpdateDib();
    UpdateDibPalette();
    return m_thermo;
}

// A result of 1 means that the bitmap does not depend on the displayed temperatures, which lets
// RefreshAfterDataChange keep it.
int ThermoPicture::GetHostRangeState() const
{
    // In raw mode the bitmap is rendered from the raw values, which filters leave alone; a
    // thermogram without raw values is rendered from its displayed temperatures.
    return (m_host->IsRawMode() && m_thermo && m_thermo->m_raw) ? 1 : 0;
}

int ThermoPicture::IsEmpty()
{
    return (m_thermo && m_thermo->m_width > 0 && m_thermo->m_height > 0 &&
            (m_thermo->m_raw != nullptr || m_thermo->m_temperatures != nullptr))
               ? 0
               : 1;
}

int ThermoPicture::GetWidth()
{
    return m_thermo ? m_thermo->m_width : 0;
}

int ThermoPicture::GetHeight()
{
    return m_thermo ? m_thermo->m_height : 0;
}

double ThermoPicture::GetPixelValue(CPoint point) const
{
    // The emptiness test also guarantees the positive size that ClampInto needs; points outside
    // the image read the nearest edge pixel.
    if (const_cast<ThermoPicture*>(this)->IsEmpty())
        return 0.0;
    const CPoint p = ClampInto(point, m_thermo->m_width, m_thermo->m_height);
    return m_thermo->GetPixelValueT_Work(p.x, p.y);
}

bool ThermoPicture::GetPixelInfo(CPoint point, ThermoPixelInfo& info) const
{
    if (m_thermo && m_thermo->m_pixelInfo && m_thermo->m_width > 0 && m_thermo->m_height > 0)
    {
        const CPoint p = ClampInto(point, m_thermo->m_width, m_thermo->m_height);
        // The plane is stored row by row: in an image 320 wide, point (5, 2) is entry 2 * 320 + 5
        // = 645.
        info = m_thermo->m_pixelInfo[size_t(p.y) * size_t(m_thermo->m_width) + size_t(p.x)];
        return true;
    }
    // Without a plane the values for the whole image stand in, or 1.0 and 0.0 without a
    // thermogram. The false result tells the caller that they are not per pixel.
    info.emissivity = m_thermo ? m_thermo->m_emissivity : 1.0;
    info.ambient = m_thermo ? m_thermo->m_ambient : 0.0;
    return false;
}

void ThermoPicture::UpdateDib()
{
    if (IsEmpty())
        return;
    CThermo& thermo = *m_thermo;
    CDIBWrapper* dib = thermo.GetSolidDib();
    // The flag alone is not enough, because the bitmap belongs to the thermogram and can be gone
    // while the flag is still set.
    if (m_dibValid && dib)
        return;
    // Set before rendering, so that a range event arriving during CreateDIB can clear it again and
    // its request is not lost.
    m_dibValid = 1;
    try
    {
        // An existing bitmap is reused only with the same size and 8 bits per pixel; otherwise it
        // is replaced.
        if (!dib || dib->GetWidth() != GetWidth() || dib->GetHeight() != GetHeight() || dib->GetBitCount() != 8)
        {
            thermo.FreeDib();
            IKaloAllocator& allocator = thermo.m_allocator ? *thermo.m_allocator : *m_allocator;
            thermo.SetSolidDib(new CDIBWrapper(GetWidth(), GetHeight(), 8, allocator.GetDIBAllocator()));
            // A new bitmap has no colours of this scale yet, so the palette must be written again
            // even if the scale did not change.
            m_paletteValid = 0;
        }
        if (!m_creator)
            m_creator = new CDIBCreator;
        m_creator->CreateDIB(*thermo.GetSolidDib(), thermo, *m_scale);
    }
    catch (CException* e)
    {
        // No memory for the bitmap: the picture draws as its background.
        e->Delete();
        thermo.FreeDib();
        // Clearing the flag makes the next drawing call try again.
        m_dibValid = 0;
    }
}

void ThermoPicture::UpdateDibPalette()
{
    if (IsEmpty())
        return;
    // The pixels come first, because making a new bitmap clears m_paletteValid and would discard a
    // table written earlier.
    if (!m_thermo->GetSolidDib())
        UpdateDib();
    CDIBWrapper* dib = m_thermo->GetSolidDib();
    if (!dib || m_paletteValid)
        return;
    m_paletteValid = 1;
    KaloPalette palette;
    if (m_scale->GetDefinition().IsWithVisibleIsotherms() == 1)
        m_scale->GetEnhancedContrastPalette(palette);
    else
        m_scale->GetPalette(palette);
    const size_t c = palette.GetCount();
    const size_t d = static_cast<size_t>(CDIBWrapper::ColorTableEntries(dib->GetInfo()->bmiHeader));
    // The smaller count limits the loop, so neither array is read or written past its end; an
    // empty palette runs no iteration and never divides by zero.
    const size_t m = std::min(c, d);
    // The table follows the header; bmiColors is declared with one entry only.
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(dib->GetInfo()) + sizeof(BITMAPINFOHEADER));
    const COLORREF* colors = palette.GetColors();
    for (size_t i = 0; i < m; ++i)
    {
        // A longer palette is sampled evenly: with 1024 colours and 256 entries, entry 1 takes
        // colour 4 and entry 255 takes colour 1020. A shorter one is copied one to one, and the
        // remaining entries keep their content.
        const COLORREF color = colors[(i * c) / m];
        // RGBQUAD stores blue first while COLORREF has red in its lowest byte, so the channels are
        // set one by one.
        table[i] = RGBQUAD{GetBValue(color), GetGValue(color), GetRValue(color), 0};
    }
}

void ThermoPicture::Draw(CDC* dc, const RECT& rect, DWORD rop, int keepAspect, COLORREF background)
{
    if (!dc)
        return;
    UpdateDib();
    UpdateDibPalette();
    CDIBWrapper* dib = m_thermo ? m_thermo->GetSolidDib() : nullptr;
    if (IsEmpty() || !dib)
    {
        dc->FillSolidRect(&rect, background);
        return;
    }
    // Without keepAspect the image is stretched over the whole rectangle.
    const CRect target = keepAspect ? FitAspect(rect, GetWidth(), GetHeight()) : CRect(rect);
    dib->Draw(dc->GetSafeHdc(), target, rop);
    FillAreas(dc, rect, target, background);
}

// Unlike Draw, this paints no background: with an empty picture the destination stays as it was.
void ThermoPicture::DrawPart(CDC* dc, const RECT& source, const RECT& destination)
{
    if (!dc)
        return;
    UpdateDib();
    UpdateDibPalette();
    if (CDIBWrapper* dib = IsEmpty() ? nullptr : m_thermo->GetSolidDib())
        dib->DrawClip(dc->GetSafeHdc(), destination, source);
}

void ThermoPicture::DrawTransformed(CDC* dc, const RECT& source, const ImageTransform& transform)
{
    if (!dc)
        return;
    UpdateDib();
    UpdateDibPalette();
    if (CDIBWrapper* dib = IsEmpty() ? nullptr : m_thermo->GetSolidDib())
        dib->DrawClipT(dc->GetSafeHdc(), source, transform);
}

void ThermoPicture::DrawMSX(CDC* dc, const VisualMSXInfo& info, int rotateFlip, const RECT& rect)
{
    if (!dc)
        return;
    UpdateDib();
    UpdateDibPalette();
    CDIBWrapper* dib = IsEmpty() ? nullptr : m_thermo->GetSolidDib();
    // When there is no bitmap or the MSX drawing reports 0, the plain picture is drawn instead;
    // Draw then also handles the empty case by filling the rectangle.
    if (!dib || DrawKaloMSX(dc, *dib, info, rotateFlip, CRect(rect)) == 0)
        Draw(dc, rect, SRCCOPY, 1, 0);
}

// Copies the part at one bitmap pixel per image pixel. The caller owns the returned handle and has
// to delete it; null means an empty part or a failed GDI call.
HBITMAP ThermoPicture::CreatePartBitmap(CDC* dc, const RECT& rect)
{
    const CRect part(rect);
    if (!dc || part.Width() <= 0 || part.Height() <= 0)
        return nullptr;
    CDC memory;
    if (!memory.CreateCompatibleDC(dc))
        return nullptr;
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(dc, part.Width(), part.Height()))
        return nullptr;
    CBitmap* old = memory.SelectObject(&bitmap);
    DrawPart(&memory, part, CRect(0, 0, part.Width(), part.Height()));
    memory.SelectObject(old);
    return static_cast<HBITMAP>(bitmap.Detach());
}

// The palette is always marked stale, the pixels only when keepDib is zero. Nothing is rebuilt
// until the next drawing call.
void ThermoPicture::Invalidate(int keepDib)
{
    m_paletteValid = 0;
    if (!keepDib)
        m_dibValid = 0;
}

void ThermoPicture::OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data)
{
    if (&scale != m_scale)
        return;
    // A palette change needs only a new colour table, since the pixels are indices into it; a
    // range change alters which index a temperature gets and needs a new render. One event can
    // carry both flags.
    if (data.flags & PalScaleEventData::kPalette)
        m_paletteValid = 0;
    if (data.flags & PalScaleEventData::kRange)
        m_dibValid = 0;
}

// The per-pixel plane is off the thermogram while image filters run, so that filters that do not
// need it leave it alone; it is put back when the run ends, also by an exception.
class ThermoPicture::PixelInfoDetach
{
public:
    PixelInfoDetach(CThermo* thermo, bool detach) : m_thermo(thermo)
    {
        if (detach && thermo)
        {
            m_plane = thermo->m_pixelInfo;
            thermo->m_pixelInfo = nullptr;
        }
    }
    ~PixelInfoDetach()
    {
        // With nothing taken off there is nothing to put back, and a plane made by a filter during
        // the run stays on the thermogram.
        if (m_plane)
        {
            // A filter that made a plane of its own loses it to the one taken off.
            if (m_thermo->m_pixelInfo && m_thermo->m_pixelInfo != m_plane)
                m_thermo->FreePixelInfo();
            m_thermo->m_pixelInfo = m_plane;
        }
    }
    // A copy would put the same plane back a second time, possibly after it had been replaced.
    PixelInfoDetach(const PixelInfoDetach&) = delete;
    PixelInfoDetach& operator=(const PixelInfoDetach&) = delete;

private:
    CThermo* m_thermo;
    // Holds the detached plane during the run; null when detaching was not asked for or there was
    // no plane.
    ThermoPixelInfo* m_plane = nullptr;
};

// Copies the correction's parameters to the thermogram, so that its own values match what the
// filters used. It does nothing unless the list has an emissivity filter of this type.
void ThermoPicture::UpdateParametersFrom(AnaFilterList* imageList)
{
    if (imageList && m_thermo)
        if (auto* emissivity = dynamic_cast<AnaFilterEmissivity*>(imageList->GetEmissivityFilter()))
            emissivity->GetCorrectParameters().UpdateTPO(m_thermo, nullptr);
}

void ThermoPicture::ApplyFilters(AnaFilterList* list)
{
    if (!m_thermo)
        return;
    // The block below ends before the refresh, so the per-pixel plane is already back when the
    // dependent data is dropped.
    FilterOutsideAccessNull access;
    {
        PixelInfoDetach detach(m_thermo, true);
        if (list)
            list->ApplyToImage(*m_thermo, &access);
        else
        {
            // Without a list the run still converts, using a temporary chain with one correction
            // built from the thermogram's own parameters.
            AnaFilterList own;
            own.Add(new AnaFilterEmissivity(m_thermo));
            own.ApplyToImage(*m_thermo, &access);
        }
    }
    RefreshAfterDataChange();
}

void ThermoPicture::ApplyAllFilters(const std::vector<AnaObject*>& objects, AnaFilterList* imageList,
                                    FilterOutsideAccess* access, int keepPixelInfo, int flag)
{
    if (!m_thermo)
        return;
    const std::vector<AnaObject*> filtered = CollectFilterObjects(objects);
    // A chain of the image's fixed correction alone (no reference offset, no object chains)
    // leaves the plane as the plain conversion under the values the thermogram holds afterwards:
    // a run repeated with the same values (the collection's reset after the first frame) need not
    // convert again.
    const AnaFilterEmissivity* correction = imageList ? imageList->GetEmissivityFilterEx() : nullptr;
    // Decided before the run, from the chain and offset as they stand at the start.
    const bool plainConversion = correction && imageList->GetCount() == 1 && !correction->HasDynamicEmissivity() &&
                                 filtered.empty() && m_thermo->m_intensityOffset == 0;
    {
        PixelInfoDetach detach(m_thermo, !keepPixelInfo);
        if (imageList)
            imageList->ApplyToImage(*m_thermo, access);
        // Object chains run after the image chain and in the collected order, so each works on
        // what the earlier ones left.
        for (AnaObject* object : filtered)
            object->GetFilterList()->ApplyToObject(*object, imageList, *m_thermo, access, flag != 0);
    }
    UpdateParametersFrom(imageList);
    RefreshAfterDataChange();
    // Comes after UpdateParametersFrom, because the conversion is remembered together with the
    // values the thermogram finally holds.
    if (plainConversion)
        KeepThermoConversion(m_thermo);
}

void ThermoPicture::ApplyFiltersInArea(const RECT& rect, const std::vector<AnaObject*>& objects,
                                       AnaFilterList* imageList, FilterOutsideAccess* access)
{
    if (!m_thermo || m_thermo->m_width <= 0 || m_thermo->m_height <= 0)
        return;
    CRect area(rect);
    area.IntersectRect(area, CRect(0, 0, m_thermo->m_width, m_thermo->m_height));
    // The area goes back to the image-level values first; otherwise the object chains would work
    // on their own earlier results there.
    ResetArea(area, imageList, access);
    for (AnaObject* object : CollectFilterObjects(objects))
        object->GetFilterList()->ApplyToObject(*object, imageList, *m_thermo, access, true);
    UpdateParametersFrom(imageList);
    RefreshAfterDataChange();
}

void ThermoPicture::ApplyObjectFilters(AnaObject* object, AnaFilterList* imageList, FilterOutsideAccess* access)
{
    if (!m_thermo || !object || !object->GetFilterList())
        return;
    // Works on the object's values only and does not call RefreshAfterDataChange, so the bitmap
    // and histograms stay as they are.
    object->GetFilterList()->ApplyToObjectValues(*object, imageList, false, *m_thermo, access);
    UpdateParametersFrom(imageList);
}

std::vector<AnaObject*> ThermoPicture::CollectFilterObjects(const std::vector<AnaObject*>& objects)
{
    std::vector<AnaObject*> out;
    // The order of the families is the order in which their chains run. Objects given as
    // family/index 1/0, 3/2, 3/1, 8/5 come out as 8/5, 3/1, 3/2, 1/0. Other families, null entries
    // and objects without a filter list are left out.
    for (int family : {8, 3, 1})
    {
        std::vector<AnaObject*> group;
        for (AnaObject* object : objects)
            if (object && object->GetFilterList() && GetAnaObjectBaseType(object->GetType()) == family)
                group.push_back(object);
        // The stable sort keeps the given order for objects with equal indices, so repeated runs
        // give the same result.
        std::stable_sort(group.begin(), group.end(),
                         [](const AnaObject* a, const AnaObject* b) { return a->GetIndex() < b->GetIndex(); });
        out.insert(out.end(), group.begin(), group.end());
    }
    return out;
}

void ThermoPicture::ResetArea(const RECT& rect, AnaFilterList* imageList, FilterOutsideAccess* access)
{
    if (!m_thermo || m_thermo->m_width <= 0 || m_thermo->m_height <= 0)
        return;
    CThermo& thermo = *m_thermo;
    auto* emissivity = imageList ? dynamic_cast<AnaFilterEmissivity*>(imageList->GetEmissivityFilter()) : nullptr;
    // The loop further down writes one emissivity and ambient into the whole area, which cannot
    // stand for a correction that varies by pixel, so here the image chain runs over the full
    // picture instead.
    if (emissivity && emissivity->HasDynamicEmissivity() && thermo.m_pixelInfo)
    {
        imageList->ApplyToImage(thermo, access);
        return;
    }
    CRect area(rect);
    area.IntersectRect(area, CRect(0, 0, thermo.m_width, thermo.m_height));
    // The planes are about to be changed by hand, after which a remembered conversion would no
    // longer describe them.
    ForgetThermoConversion(&thermo);
    const ThermoPixelInfo info{emissivity ? emissivity->GetCorrectParameters().GetEmissivity(&thermo) : thermo.m_emissivity,
                               emissivity ? emissivity->GetCorrectParameters().GetAmbient(&thermo) : thermo.m_ambient};
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
        {
            const size_t i = size_t(y) * size_t(thermo.m_width) + size_t(x);
            // m_imageFiltered supplies the temperatures to go back to; without it the current ones
            // stay, and only the per-pixel parameters are reset.
            if (thermo.m_temperatures && thermo.m_imageFiltered)
                thermo.m_temperatures[i] = thermo.m_imageFiltered[i];
            if (thermo.m_pixelInfo)
                thermo.m_pixelInfo[i] = info;
        }
}

void ThermoPicture::RefreshAfterDataChange()
{
    // State 0 means that the bitmap was rendered from the temperatures just changed, so it is
    // marked stale; in state 1 it came from raw values and stays valid.
    if (GetHostRangeState() == 0)
        m_dibValid = GetHostRangeState();
    // The pixels may have changed (and with them the histograms and automatic range).
    if (m_thermo)
        m_thermo->ResetHistograms();
}

// Compares type, value kind, size, camera and calibration table, not the pixels. A missing picture
// or thermogram gives false, even when both are missing.
bool PicturesAlike(const ThermoPicture* a, const ThermoPicture* b)
{
    if (!a || !b)
        return false;
    const CThermo* ta = a->GetThermo();
    const CThermo* tb = b->GetThermo();
    if (!ta || !tb)
        return false;
    return ta->m_typeId == tb->m_typeId && ta->m_valueKind == tb->m_valueKind && ta->m_width == tb->m_width &&
           ta->m_height == tb->m_height && ta->m_cameraId == tb->m_cameraId &&
           ta->m_calibrationTable == tb->m_calibrationTable;
}
} // namespace quarnet
