// The region and statistics level of areas: the shape region clipped to the image, the masked
// region of the pixels the document's range of interest and the area's own mask select, the
// histogram and statistics over it, the properties, the copy of the area's pixels for filters,
// the hatching of masked pixels with the mask's description, and the "pixel_mask" record.
#include "korvalis/analysis/AnaHistObj.h"

#include "basalt/CoordinateSystem.h"
#include "basalt/GdiHelpers.h"
#include "basalt/ImageTransform.h"
#include "basalt/RegionBuilder.h"
#include "basalt/Stream.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "gdi/DC.h"
#include "gdi/Region.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaObjectOwner.h"
#include "korvalis/analysis/AreaRegionBuilder.h"
#include "korvalis/analysis/ImageRangeOI.h"
#include "korvalis/analysis/PixelMask.h"
#include "korvalis/filters/DynamicEA.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quarnet
{
namespace
{
const char* const key_pixel_mask = "pixel_mask";

void FillProperty(AnaObjectPropertyInfo& info, const CString& id, const char* key, const char* caption,
                  const char* shortKey, const char* shortCaption, const CComVariant& value, const CString& unit,
                  unsigned flags)
{
    info.id = id;
    info.caption = TranslateText(key, caption);
    info.shortCaption = TranslateText(shortKey, shortCaption);
    info.value = value;
    info.unit = unit;
    info.flags = flags;
}

// The mask of the document's range of interest, when the owner has one.
PixelMask* RangeOfInterest(AnaObjectOwner* owner)
{
    return owner ? owner->GetRangeOfInterest() : nullptr;
}
} // namespace

int AnaHistObj::BinCountForSize(int width, int height)
{
    const double product = static_cast<double>(std::max(width, 0)) * static_cast<double>(std::max(height, 0));
    const double n = std::floor(std::sqrt(product));
    if (n < 17)
        return 16;
    return n > 128 ? 128 : static_cast<int>(n);
}

HRGN AnaHistObj::GetRegion(bool shapeOnly) const
{
    if (!m_masked || shapeOnly)
        return m_shapeRegion.get();
    if (!m_maskedRegion)
    {
        // The builder walked only the shape's pixels, so its region is the shape's AND the
        // masks'. When the masks leave no pixel of the shape, the area measures none: falling
        // back to the whole shape would report values the range of interest excludes as the
        // area's.
        if (m_regionBuilder)
            m_maskedRegion = m_regionBuilder->TakeRegion();
        if (!m_maskedRegion)
            m_maskedRegion.reset(CreateRectRgn(0, 0, 0, 0));
    }
    return m_maskedRegion.get();
}

int AnaHistObj::GetRuns(std::vector<POINT>& runs, bool shapeOnly) const
{
    runs.clear();
    return AppendRegionRuns(GetRegion(shapeOnly), runs);
}

void AnaHistObj::UpdateGeometry(const CRect& imageRect)
{
    // Besides the stale mark of the shape's own edits, a shape set any other way (a rectangle or
    // vertices given directly) is recognised by comparing it with the one the region was built for.
    if (!m_regionStale && m_shapeRegion && imageRect == m_regionImageRect && m_rect == m_regionShapeRect &&
        std::equal(m_points.begin(), m_points.end(), m_regionShapePoints.begin(), m_regionShapePoints.end(),
                   [](const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }))
        return;
    m_shapeRegion.reset();
    m_regionImageRect = imageRect;
    m_regionShapeRect = m_rect;
    m_regionShapePoints = m_points;
    m_shapePixelCount = 0;
    // Regions take coordinates up to 2^27 either way; clamping first keeps the arithmetic on
    // absurd rectangles from a record inside int.
    const int limit = gdi::Region::kMaxCoordinate;
    CRect shape(std::clamp<int>(m_rect.left, -limit, limit), std::clamp<int>(m_rect.top, -limit, limit),
                std::clamp<int>(m_rect.right, -limit, limit), std::clamp<int>(m_rect.bottom, -limit, limit));
    shape.NormalizeRect();
    CRect clipped;
    clipped.IntersectRect(shape, imageRect);
    if (GetType() == e_HistCircle)
        shape = MakeSquareRect(shape);
    if (GetType() == e_HistRect)
    {
        m_shapeRegion.reset(CreateRectRgnIndirect(&clipped));
        m_shapePixelCount = int64_t(clipped.Width()) * clipped.Height();
    }
    else
    {
        // Only the rows and columns of the image are walked, so a huge shape from a record costs
        // no more than the image; a shape refused for its size measures nothing.
        bool ok = true;
        gdi::Region region;
        if (GetType() == e_HistEllipse || GetType() == e_HistCircle)
            region = gdi::Region::FromEllipseClipped(shape.left, shape.top, shape.right, shape.bottom, imageRect, &ok);
        else if (!m_points.empty())
            region = gdi::Region::FromPolygonClipped(m_points.data(), static_cast<int>(m_points.size()), ALTERNATE,
                                                     imageRect, &ok);
        if (ok && !region.IsEmpty())
        {
            m_shapeRegion.reset(CreateRegionFromRects(region.Rects()));
            m_shapePixelCount = static_cast<int64_t>(region.PixelCount());
        }
    }
    if (!m_shapeRegion)
        m_shapeRegion.reset(CreateRectRgn(0, 0, 0, 0));
    m_regionStale = false;
}

void AnaHistObj::PrepareCalculation(CThermo* thermo)
{
    AnaRectObj::PrepareCalculation(thermo);
    m_masked = false;
    m_maskedRegion.reset();
    m_regionBuilder.reset();
    if (!m_shapeRegion)
        return;
    PixelMask* range = RangeOfInterest(GetOwner());
    CRefcountPtr<PixelMaskPair> pair(new PixelMaskPair(range, m_pixelMask, false));
    if (pair->SelectsAll())
        return;
    // When one side of the AND selects every pixel the pair answers as the other side does;
    // asking that one directly spares a call per pixel.
    const PixelMask* walked = pair;
    if (!range || range->SelectsAll())
        walked = m_pixelMask;
    else if (m_pixelMask->SelectsAll())
        walked = range;
    m_regionBuilder = std::make_unique<AreaRegionBuilder>(thermo, *this, *walked, &m_viewTables);
    m_masked = true;
}

void AnaHistObj::Calculate(CThermo* thermo)
{
    AnaRectObj::Calculate(thermo);
    // A masked region is measured over the builder's runs and box, the same pixels the region
    // holds, without making the region or reading them back out of it.
    const bool runs = m_masked && m_regionBuilder;
    RECT box{0, 0, 0, 0};
    if (runs)
        box = m_regionBuilder->GetBox();
    else if (HRGN region = GetRegion(false))
        GetRgnBox(region, &box);
    m_histogram.SetBinCount(BinCountForSize(box.right - box.left, box.bottom - box.top));
    HistogramMods mods;
    mods.step = 1;
    mods.lowerLimit = std::numeric_limits<double>::lowest();
    if (runs)
        CalculateHistogramT(m_histogram, m_regionBuilder->GetRuns(), thermo, mods);
    else
        CalculateHistogramT(m_histogram, GetRegion(false), thermo, mods);
}

void AnaHistObj::GetMinMaxAvg(double& minimum, double& maximum, double& average)
{
    m_histogram.GetMinMaxValueUnchecked(minimum, maximum, average);
}

void AnaHistObj::CopyPixels(double* target, const double* source, int targetRowLength, int sourceRowLength,
                            const CRect& rect)
{
    if (!target || !source)
        return;
    // A masked area copies along the builder's runs: the region's pixels, without making it.
    std::vector<RECT> regionRects;
    const std::vector<RECT>* rects = &regionRects;
    if (m_masked && m_regionBuilder)
        rects = &m_regionBuilder->GetRuns();
    else
        regionRects = GetRegionRects(GetRegion(false));
    for (const RECT& r : *rects)
    {
        const LONG start = std::clamp(r.left, rect.left, rect.right);
        const LONG end = std::clamp(r.right, rect.left, rect.right);
        if (start >= end)
            continue;
        for (LONG y = std::max(r.top, rect.top); y < std::min(r.bottom, rect.bottom); ++y)
            std::memcpy(target + static_cast<ptrdiff_t>(y) * targetRowLength + start,
                        source + static_cast<ptrdiff_t>(y) * sourceRowLength + start,
                        static_cast<size_t>(end - start) * sizeof(double));
    }
}

bool AnaHistObj::IsRestricted() const
{
    if (!m_pixelMask->SelectsAll())
        return true;
    PixelMask* range = RangeOfInterest(GetOwner());
    return !((!range || range->SelectsAll()) && !m_masked);
}

bool AnaHistObj::IsPlainRectArea(const AnaObject* object)
{
    const auto* area = dynamic_cast<const AnaHistObj*>(object);
    return area && area->GetType() == e_HistRect && area->m_pixelMask->SelectsAll();
}

double AnaHistObj::GetRelativeArea() const
{
    if (m_shapePixelCount == 0)
        return 1.0;
    return static_cast<double>(m_histogram.m_regionPixels) / static_cast<double>(m_shapePixelCount);
}

void AnaHistObj::GetPropertyIds(std::vector<CString>& ids)
{
    std::vector<CString> base;
    AnaObject::GetPropertyIds(base);
    ids = {"max", "min", "avr", "mma_dev", "std_dev", "area", "area_px", "rel_area"};
    ids.insert(ids.end(), base.begin(), base.end());
}

bool AnaHistObj::GetPropertyInfo(const CString& id, AnaObjectPropertyInfo& info)
{
    const CString unit = ValueUnit(GetThermo());
    double minimum, maximum, average;
    m_histogram.GetMinMaxValueUnchecked(minimum, maximum, average);
    if (id == "min")
        FillProperty(info, id, "S0194", "Minimum", "S0053", "Min", CComVariant(minimum), unit, 47);
    else if (id == "max")
        FillProperty(info, id, "S0196", "Maximum", "S0055", "Max", CComVariant(maximum), unit, 47);
    else if (id == "avr")
        FillProperty(info, id, "S0195", "Average", "S0054", "Avg", CComVariant(average), unit, 39);
    else if (id == "mma_dev")
    {
        const double deviation =
            IsInvalidTemperature(minimum) ? minimum : std::max(average - minimum, maximum - average);
        FillProperty(info, id, "QV001674", "Deviation", "QV001670", "Dev", CComVariant(deviation), unit, 36);
    }
    else if (id == "std_dev")
        FillProperty(info, id, "QV001675", "Std. deviation", "QV001671", "SD", CComVariant(m_histogram.m_stdDev), unit,
                     36);
    else if (id == "area" || id == "area_px")
    {
        const double counted = static_cast<double>(m_histogram.m_uncheckedCount);
        CString areaUnit;
        CComVariant value;
        if (id == "area")
        {
            const CCoordinateSystem* system = GetOwner() ? GetOwner()->GetCoordinateSystem() : nullptr;
            if (!system || !system->GetUnit().IsUsable())
                return false;
            areaUnit = system->GetUnit().GetText() + "\xC2\xB2"; // the square sign
            value = CComVariant(system->OnePixelArea() * counted);
        }
        else
        {
            areaUnit = TranslateText("ID014", "px");
            value = CComVariant(static_cast<int32_t>(std::min<int64_t>(m_histogram.m_uncheckedCount, INT32_MAX)));
        }
        FillProperty(info, id, "S0122", "Area", "S0122", "Area", value, areaUnit, id == "area" ? 5 : 4);
        info.caption += " (" + areaUnit + ")";
    }
    else if (id == "rel_area")
    {
        FillProperty(info, id, "QV001676", "Rel. Area", "QV001676", "Rel. Area", CComVariant(100.0 * GetRelativeArea()),
                     "%", 68);
    }
    else
        return AnaRectObj::GetPropertyInfo(id, info);
    return true;
}

std::vector<double> AnaHistObj::GetAreaTemperatures() const
{
    std::vector<double> values;
    CThermo* thermo = GetThermo();
    if (!thermo || !thermo->m_temperatures)
        return values;
    const CRect image(0, 0, thermo->m_width, thermo->m_height);
    for (const RECT& r : GetRegionRects(GetRegion(false)))
    {
        CRect cut;
        if (!cut.IntersectRect(CRect(r), image))
            continue;
        for (int y = cut.top; y < cut.bottom; ++y)
            for (int x = cut.left; x < cut.right; ++x)
            {
                const double v = thermo->m_temperatures[static_cast<size_t>(y) * image.Width() + x];
                if (std::isfinite(v) && !IsInvalidTemperature(v))
                    values.push_back(v);
            }
    }
    return values;
}

void AnaHistObj::DrawRegion(CDC* dc, bool /*highlighted*/, bool fast)
{
    AnaObjectOwner* owner = GetOwner();
    if (!dc || !owner || fast)
        return;
    const COLORREF colour = dc->GetTextColor();
    ImageTransform* transform = owner->GetImageTransform();
    if (!m_pixelMask->SelectsAll() && m_regionBuilder && transform)
    {
        if (HRGN drawing = m_regionBuilder->GetDrawingRegion(*transform))
        {
            const int saved = dc->SaveDC();
            RegionHandle clip(CreateRectRgn(0, 0, 0, 0));
            CombineRgn(clip.get(), drawing, nullptr, RGN_COPY);
            const CPoint viewport = dc->GetViewportOrg(), window = dc->GetWindowOrg();
            OffsetRgn(clip.get(), viewport.x - window.x, viewport.y - window.y);
            dc->SelectClipRgn(CRgn::FromHandle(clip.get()));
            RECT box;
            GetRgnBox(drawing, &box);
            CPen pen(PS_SOLID, 1, colour);
            dc->SelectObject(&pen);
            const int spacing = std::max(10, static_cast<int>(4 * owner->GetZoom()));
            const int height = box.bottom - box.top;
            // Lines at 45 degrees running down to the right, the first starting far enough left
            // that the hatching reaches the box's bottom-left corner.
            for (int x = box.left + box.top - box.bottom; x < box.right; x += spacing)
            {
                dc->MoveTo(x, box.top);
                dc->LineTo(x + height, box.bottom);
            }
            RegionHandle border;
            if (m_regionBuilder->GetBorderRegion(*transform, border))
            {
                CBrush brush(colour);
                dc->FillRgn(CRgn::FromHandle(border.get()), &brush);
            }
            dc->RestoreDC(saved);
        }
    }

    CString text;
    m_pixelMask->Describe(text, GetThermo());
    if (text.IsEmpty())
        return;
    CRect rect;
    owner->ImageToViewRect(rect, GetRect());
    rect.NormalizeRect();
    rect.DeflateRect(4, 4);
    CFont* font = CSystemFontManager::Instance().GetGUIFontTT(0.85, 0);
    CFont* oldFont = font ? dc->SelectObject(font) : nullptr;
    const int oldMode = dc->SetBkMode(OPAQUE);
    dc->DrawText(text, rect, DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_END_ELLIPSIS);
    dc->SetBkMode(oldMode);
    if (oldFont)
        dc->SelectObject(oldFont);
}

bool AnaHistObj::IsRegionEditable() const
{
    // Values of a dynamic-emissivity source that depend on the order of the pixels it is walked
    // over (a filled emissivity map) would no longer fit a moved or reshaped area.
    const IDynamicEA* source = FindDynamicEA(GetFilterList());
    return !source || source->IsPositionIndependent();
}

void AnaHistObj::SaveProperties(IOStream* stream) const
{
    AnaRectObj::SaveProperties(stream);
    stream->BeginRecordOut(key_pixel_mask);
    PixelMask::WriteToComposite(stream, m_pixelMask);
}

bool AnaHistObj::LoadProperty(IIStream* stream, const CString& key)
{
    if (key == key_pixel_mask)
    {
        SetPixelMask(PixelMask::ReadFromComposite(stream));
        return true;
    }
    return AnaRectObj::LoadProperty(stream, key);
}
} // namespace quarnet
