// The emissivity filter: its correction set and dynamic emissivity, its records, and the fixed
// and dynamic correction of the image, areas, spots and lines.
#include "korvalis/filters/AnaFilterEmissivity.h"

#include "basalt/RegionBuilder.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ThermoConversion.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "korvalis/analysis/AnaBaseLineObj.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/filters/FilterRun.h"
#include "korvalis/filters/TempOffsetChain.h"
#include "korvalis/filters/ThermoCorrectionScope.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quarnet
{
namespace
{
// Null until SetLatestThermoSource is called. It is atomic, so storing and reading the pointer
// from different threads is no data race.
std::atomic<AnaFilterEmissivity::LatestThermoSource> g_latestThermo{nullptr};

// Makes the filter known to the class registry during static initialisation and removes it at
// exit. The class info is a function-local static first used inside this constructor, so it
// finishes construction earlier and is destroyed only after the registrar has unregistered it.
struct Registrar
{
    Registrar() { AnaFilter::ClassInfo::Register(&AnaFilterEmissivity::ClassInfo::Instance()); }
    ~Registrar() { AnaFilter::ClassInfo::Unregister(&AnaFilterEmissivity::ClassInfo::Instance()); }
} g_registrar;

// The rectangle normalised, grown by the margin on every side and clipped to the image.
CRect Inflated(CRect rect, int margin, int width, int height)
{
    // Normalising comes first, because growing a rectangle with swapped edges would shrink it.
    // Pixel (0, 0) with margin 2 grows to (-2, -2, 3, 3) and is clipped to (0, 0, 3, 3).
    rect.NormalizeRect();
    rect.InflateRect(margin, margin);
    CRect clipped;
    // With nothing left inside the image the result is an empty rectangle at the origin, over
    // which callers' loops do not run.
    if (!clipped.IntersectRect(rect, CRect(0, 0, width, height)))
        return CRect(0, 0, 0, 0);
    return clipped;
}

CRect PixelRect(const CPoint& p)
{
    return CRect(p.x, p.y, p.x + 1, p.y + 1);
}

bool Inside(const CPoint& p, int width, int height)
{
    return p.x >= 0 && p.y >= 0 && p.x < width && p.y < height;
}

size_t Index(int x, int y, int width)
{
    // Both factors are widened before the multiplication, so a large image cannot overflow int.
    // Coordinates must not be negative.
    return size_t(y) * size_t(width) + size_t(x);
}

// An object that is not a spot object is represented by the top left corner of its rectangle.
CPoint SpotPixel(const AnaObject& object)
{
    const auto* spot = dynamic_cast<const AnaPointObj*>(&object);
    return spot ? spot->GetPosition() : object.GetRect().TopLeft();
}

// The pixel list of a line inside the image.
std::vector<POINT> LinePixels(const AnaObject& object, int width, int height)
{
    std::vector<POINT> pixels;
    if (const auto* line = dynamic_cast<const AnaBaseLineObj*>(&object))
        line->GetPixels(CRect(0, 0, width, height), pixels);
    return pixels;
}

// A run of an area's shape region: one row, first and last column (the last included).
struct ShapeRun
{
    int y;
    int first;
    int last;
};

std::vector<ShapeRun> ShapeRuns(const AnaObject& object)
{
    std::vector<ShapeRun> runs;
    const auto* area = dynamic_cast<const AnaHistObj*>(&object);
    if (!area)
        return runs;
    std::vector<POINT> points;
    area->GetRuns(points, true);
    // The points come in pairs, the start and end of one run: (4, 7) and (9, 7) become row 7,
    // columns 4 to 9. The bound i + 1 leaves out a last point without a partner.
    for (size_t i = 0; i + 1 < points.size(); i += 2)
        runs.push_back(ShapeRun{int(points[i].y), int(points[i].x), int(points[i + 1].x)});
    return runs;
}
} // namespace

namespace
{
// Emissivity above 0 and at most 3 (some cameras allow more than 1), a background that is a
// finite temperature; the filter stays unchanged when the set is refused.
void CheckValues(const CCorrectParameterSet& set)
{
    const double emissivity = set.GetEmissivity(nullptr);
    const double ambient = set.GetAmbient(nullptr);
    // The isfinite test is needed beside the range, because a NaN compares false with both limits
    // and would pass them.
    if (!std::isfinite(emissivity) || emissivity <= 0.0 || emissivity > 3.0)
        throw AnaFilterError("The emissivity of the correction is not valid.");
    if (!std::isfinite(ambient) || ambient < -1000.0 || ambient > 100000.0)
        throw AnaFilterError("The background temperature of the correction is not valid.");
}
} // namespace

// ---- class info

AnaFilterEmissivity::ClassInfo& AnaFilterEmissivity::ClassInfo::Instance()
{
    static ClassInfo info;
    return info;
}

CRefcountPtr<AnaFilterEmissivity> AnaFilterEmissivity::ClassInfo::CreateFor(const CThermo* thermo) const
{
    return CRefcountPtr<AnaFilterEmissivity>(new AnaFilterEmissivity(thermo));
}

CRefcountPtr<AnaFilter> AnaFilterEmissivity::ClassInfo::CreateForLoad(CWnd*, const CPoint*, const CThermo* thermo,
                                                                      FilterOutsideAccess*) const
{
    return CreateFor(thermo);
}

CRefcountPtr<AnaFilter> AnaFilterEmissivity::ClassInfo::Create(CWnd*, const CPoint*, FilterOutsideAccess*) const
{
    // Loaded once into a local, so the null test and the call use the same pointer even if another
    // thread replaces it in between. Without a source the filter is built for a null thermogram.
    const LatestThermoSource source = g_latestThermo.load();
    return CreateFor(source ? source() : nullptr);
}

void AnaFilterEmissivity::SetLatestThermoSource(LatestThermoSource source)
{
    g_latestThermo.store(source);
}

// ---- the filter

AnaFilterEmissivity::AnaFilterEmissivity(const CThermo* thermo)
    : AnaFilter(&ClassInfo::Instance()), m_correction(thermo, CString())
{
}

AnaFilterEmissivity::~AnaFilterEmissivity() = default;

CString AnaFilterEmissivity::GetName() const
{
    return CTranslatorCSV::Instance().Translate("ID012", "Emissivity");
}


void AnaFilterEmissivity::SetCorrectParameters(const CThermo* thermo, const CCorrectParameterSet& set)
{
    // Throws before the correction is touched and before any sink is told.
    CheckValues(set);
    m_correction.Recreate(thermo, set, 1);
    NotifyChanged();
}

void AnaFilterEmissivity::AssignCorrectParameters(const CThermo* thermo, const CCorrectParameterSet& set)
{
    CheckValues(set);
    m_correction.AssignSync(thermo, set, 1, nullptr);
    NotifyChanged();
}

void AnaFilterEmissivity::SetDynamicEA(IDynamicEA* dynamic)
{
    m_dynamicEA = dynamic;
    // Until a run walks it, the ranges tell the set's own values.
    m_emissivityMin = m_emissivityMax = m_correction.GetEmissivity(nullptr);
    m_ambientMin = m_ambientMax = m_correction.GetAmbient(nullptr);
}

bool AnaFilterEmissivity::GetDynamicEA(CRefcountPtr<IDynamicEA>& dynamic) const
{
    dynamic = m_dynamicEA;
    return dynamic != nullptr;
}

void AnaFilterEmissivity::ClearDynamicEA(bool clearEmissivity, bool clearBackground)
{
    if (!m_dynamicEA)
        return;
    m_dynamicEA->Clear(clearEmissivity, clearBackground);
    // An object with nothing left in it is dropped, so the next application takes the fixed path
    // instead of walking an empty map.
    if (m_dynamicEA->IsEmpty())
        m_dynamicEA = nullptr;
}

// True without a dynamic object, or with one that does not depend on the position.
bool AnaFilterEmissivity::IsDynamicEAUsable() const
{
    return !m_dynamicEA || m_dynamicEA->IsPositionIndependent();
}

// With a dynamic object the range is that of its latest walk, or the set's own values before one,
// and thermo is not consulted. Without one both ends are the same fixed value.
void AnaFilterEmissivity::GetEmissivityRange(double& minimum, double& maximum, const CThermo* thermo) const
{
    if (m_dynamicEA)
    {
        minimum = m_emissivityMin;
        maximum = m_emissivityMax;
        return;
    }
    minimum = maximum = m_correction.GetEmissivity(thermo);
}

void AnaFilterEmissivity::GetAmbientRange(double& minimum, double& maximum, const CThermo* thermo) const
{
    if (m_dynamicEA)
    {
        minimum = m_ambientMin;
        maximum = m_ambientMax;
        return;
    }
    minimum = maximum = m_correction.GetAmbient(thermo);
}

void AnaFilterEmissivity::GetMeanEmissivityAndAmbient(double& emissivity, double& ambient, const CThermo* thermo) const
{
    double minimum = 0;
    double maximum = 0;
    GetEmissivityRange(minimum, maximum, thermo);
    // This is the middle of the range, not a mean over pixels: a walk from 0.80 to 0.96 gives 0.88
    // even when nearly every pixel had 0.96.
    emissivity = (minimum + maximum) / 2;
    GetAmbientRange(minimum, maximum, thermo);
    ambient = (minimum + maximum) / 2;
}

// ---- records

void AnaFilterEmissivity::Load(IIStream* stream)
{
    // Dropped before reading, so a record without dynamic entries leaves a fixed correction and
    // not the map of the previous state.
    m_dynamicEA = nullptr;
    AnaFilter::Load(stream);
    // A stored value that is no usable number fails the load rather than corrupt every pixel.
    CheckValues(m_correction);
}

void AnaFilterEmissivity::SaveValues(IOStream* stream) const
{
    m_correction.SaveValues(stream);
    if (m_dynamicEA)
        m_dynamicEA->SaveValues(stream);
}

bool AnaFilterEmissivity::LoadValue(IIStream* stream, const CString& key)
{
    // The correction set is offered each key first; only keys it refuses can reach the old flag or
    // the dynamic object.
    if (m_correction.LoadValue(stream, key))
        return true;
    // Records of an earlier version wrote the ambient temperature in the display unit of the time
    // beside this flag, which the set read in its own stored unit: the stored number is taken
    // back as a temperature of the display unit. The flag itself has no meaning any more
    // (per-pixel entries are written wherever the thermogram has them).
    if (key == "per_pixel")
    {
        stream->ReadBool();
        if (const ICorrectParameter* parameter = m_correction.GetParameter(CCorrectParameterSet::tag_ambient))
            if (const auto* prop = dynamic_cast<const CPropAmbientTemp*>(parameter->GetProp()))
            {
                // Works on the ambient value the set holds at this moment, so that record must
                // already have been read. With Fahrenheit as the display unit, a stored 68 becomes
                // 293.15 K, and 20 where the parameter is kept in Celsius.
                double stored = CurrentUnitToKelvin(m_correction.GetAmbient(nullptr));
                if (prop->GetKelvinPersistence() == 0)
                    stored -= 273.15;
                m_correction.SetAmbient(stored, nullptr);
            }
        return true;
    }
    // The first key that nothing else has taken decides which dynamic object is created; later
    // keys go to that same object. If none is created, the key is reported as unknown.
    if (!m_dynamicEA)
        CreateDynamicEA(key, m_dynamicEA);
    return m_dynamicEA && m_dynamicEA->LoadValue(stream, key);
}

// ---- applying

double AnaFilterEmissivity::GetIntensityOffset(FilterRun& run) const
{
    return GetReferenceIntensityOffset(run.list, run.parentList, run.GetAccess());
}

template <class Compute> void AnaFilterEmissivity::Run(FilterRun& run, int width, int height, Compute compute)
{
    CThermo* thermo = run.thermo;
    // The size must match the thermogram, because pixel indexes are computed from width and used
    // on its arrays too. The type must exist, because Walk dereferences it without a test. When a
    // condition fails, nothing is computed and both planes stay as they were.
    if (!thermo || width <= 0 || height <= 0 || width != thermo->m_width || height != thermo->m_height ||
        !CKalo::GetType(thermo->m_typeId) || !(thermo->m_raw || thermo->m_signal))
        return;
    // The scope puts back every parameter and the offset, also when compute throws.
    ThermoCorrectionScope scope(thermo, m_correction);
    // Set only after the scope exists, so the scope has the previous offset to put back.
    thermo->m_intensityOffset = GetIntensityOffset(run);
    compute(*thermo);
}

void AnaFilterEmissivity::ApplyKind(int kind, AnaObject* object, double* values, double* final, int width, int height,
                                FilterRun& run)
{
    if (m_dynamicEA)
        ApplyDynamic(kind, object, values, final, width, height, run);
    else
        ApplyFixed(kind, object, values, final, width, height, run);
}

void AnaFilterEmissivity::ApplyImage(double* values, double* final, int width, int height, FilterRun& run)
{
    ApplyKind(kImage, nullptr, values, final, width, height, run);
}

void AnaFilterEmissivity::ApplyPoint(AnaObject& object, double* values, double* final, int width, int height,
                                     FilterRun& run)
{
    ApplyKind(kSpot, &object, values, final, width, height, run);
}

void AnaFilterEmissivity::ApplyArea(AnaObject& object, double* values, double* final, int width, int height,
                                    FilterRun& run)
{
    ApplyKind(kArea, &object, values, final, width, height, run);
}

void AnaFilterEmissivity::ApplyLine(AnaObject& object, double* values, double* final, int width, int height,
                                    FilterRun& run)
{
    ApplyKind(kLine, &object, values, final, width, height, run);
}

void AnaFilterEmissivity::ApplyFixed(int kind, AnaObject* object, double* values, double* final, int width, int height,
                                     FilterRun& run)
{
    // The values plane is required, while final may be null and is tested before each use.
    if (!values)
        return;
    Run(run, width, height,
        [&](CThermo& thermo)
        {
            // Inside Run the scope has already put the correction into the thermogram, so these
            // are the filter's values and not the thermogram's own.
            const ThermoPixelInfo info{thermo.m_emissivity, thermo.m_ambient};
            const CRect image(0, 0, width, height);
            const size_t count = size_t(width) * size_t(height);
            if (kind == kImage || !object)
            {
                thermo.Calculate(values, image);
                if (thermo.m_pixelInfo)
                    std::fill(thermo.m_pixelInfo, thermo.m_pixelInfo + count, info);
                // The copy is left out when both names mean the same plane or when the run states
                // that final is copied afterwards.
                if (final && final != values && !run.finalCopiedAfter)
                    CopyValuePlane(values, final, count);
                return;
            }
            switch (kind)
            {
            case kArea:
            {
                // The values plane is corrected over the rectangle grown by the run's margin,
                // while final receives only the object's pixels. CopyPixels reads from values, so
                // it must follow this calculation.
                thermo.Calculate(values, Inflated(object->GetRect(), run.margin, width, height));
                if (final)
                    object->CopyPixels(final, values, width, width, image);
                // The per-pixel record covers only the area's region, without the margin around
                // it.
                if (thermo.m_pixelInfo)
                    if (const auto* area = dynamic_cast<const AnaHistObj*>(object))
                        for (const RECT& r : GetRegionRects(area->GetRegion(false)))
                        {
                            // Margin 0 makes this a plain normalise and clip, so region parts
                            // outside the image end up as empty rectangles.
                            const CRect clipped = Inflated(CRect(r), 0, width, height);
                            for (int y = clipped.top; y < clipped.bottom; ++y)
                                std::fill(thermo.m_pixelInfo + Index(clipped.left, y, width),
                                          thermo.m_pixelInfo + Index(clipped.right, y, width), info);
                        }
                break;
            }
            case kSpot:
            {
                const CPoint p = SpotPixel(*object);
                if (!Inside(p, width, height))
                    break;
                if (final)
                    thermo.Calculate(final, PixelRect(p));
                // With margin 2 the single pixel becomes a 5 x 5 block in values, cut at the
                // image's border; final and the per-pixel record take the spot alone.
                thermo.Calculate(values, Inflated(PixelRect(p), run.margin, width, height));
                if (thermo.m_pixelInfo)
                    thermo.m_pixelInfo[Index(p.x, p.y, width)] = info;
                break;
            }
            case kLine:
                // With a margin the blocks of neighbouring line pixels overlap and are calculated
                // again. The correction is the same for each of them, so the order does not
                // matter.
                for (const POINT& pixel : LinePixels(*object, width, height))
                {
                    const CPoint p(pixel);
                    if (final)
                        thermo.Calculate(final, PixelRect(p));
                    thermo.Calculate(values, Inflated(PixelRect(p), run.margin, width, height));
                    if (thermo.m_pixelInfo)
                        thermo.m_pixelInfo[Index(p.x, p.y, width)] = info;
                }
                break;
            default:
                break;
            }
        });
}

// One walk of the dynamic emissivity: every visited pixel takes the next position's values.
// When the positions run out before the walk ends, the remaining pixels are corrected with the
// correction set's own values (rather than keeping temperatures of an earlier run), and the
// filter says so once the walk is done.
class AnaFilterEmissivity::Walk
{
public:
    // Needs an attached dynamic object, and must be built inside Run: the emissivity and ambient
    // saved here as the set's values are read from the thermogram while the scope has the
    // correction in place.
    Walk(AnaFilterEmissivity& filter, CThermo& thermo, double* values, double* final, int width)
        : m_filter(filter), m_thermo(thermo), m_type(*CKalo::GetType(thermo.m_typeId)), m_dynamic(*filter.m_dynamicEA),
          m_values(values), m_final(final), m_width(width), m_position(m_dynamic.Begin()), m_end(m_dynamic.End()),
          m_setEmissivity(thermo.m_emissivity), m_setAmbient(thermo.m_ambient)
    {
        // A walk that visits no pixel, such as a spot outside the image, therefore reports the
        // set's own values as its range.
        m_filter.m_emissivityMin = m_filter.m_emissivityMax = m_setEmissivity;
        m_filter.m_ambientMin = m_filter.m_ambientMax = m_setAmbient;
    }
    // The last pixel's values go: the scope puts back only the fields the set changed, so a set
    // equal to the thermogram's own values would otherwise leave them behind.
    ~Walk()
    {
        m_thermo.m_emissivity = m_setEmissivity;
        m_thermo.m_ambient = m_setAmbient;
    }
    // A copy would write the saved values back a second time and advance its own position.
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    void Visit(int x, int y, bool inside)
    {
        // Tested before the values are fetched, so the end position is never read. With three
        // positions and five pixels, the fourth visit sets the flag and pixels four and five use
        // the set's values. With exactly as many positions as pixels the flag stays false.
        if (!m_exhausted && m_position == m_end)
        {
            m_exhausted = true;
            // The thermogram still holds the last position's values, so they have to be replaced
            // before this pixel is calculated.
            m_thermo.m_emissivity = m_setEmissivity;
            m_thermo.m_ambient = m_setAmbient;
        }
        if (!m_exhausted)
        {
            // The values go straight into the thermogram's fields, because GetPixelTemperature
            // below is handed only the thermogram and the pixel.
            m_dynamic.GetValues(m_position, &m_thermo, x, y, m_thermo.m_emissivity, m_thermo.m_ambient);
            m_dynamic.Next(m_position);
        }
        const double emissivity = m_thermo.m_emissivity;
        const double ambient = m_thermo.m_ambient;
        // The first pixel replaces the starting range instead of widening it. With a set
        // emissivity of 0.95 and a map from 0.60 to 0.80, the range is 0.60 to 0.80 and does not
        // reach 0.95.
        if (m_first)
        {
            m_filter.m_emissivityMin = m_filter.m_emissivityMax = emissivity;
            m_filter.m_ambientMin = m_filter.m_ambientMax = ambient;
            m_first = false;
        }
        else
        {
            m_filter.m_emissivityMin = std::min(m_filter.m_emissivityMin, emissivity);
            m_filter.m_emissivityMax = std::max(m_filter.m_emissivityMax, emissivity);
            m_filter.m_ambientMin = std::min(m_filter.m_ambientMin, ambient);
            m_filter.m_ambientMax = std::max(m_filter.m_ambientMax, ambient);
        }
        const double temperature = m_type.GetPixelTemperature(&m_thermo, x, y);
        const size_t index = Index(x, y, m_width);
        m_values[index] = temperature;
        // A pixel of the margin changes only the values plane; final and the per-pixel record
        // belong to the object.
        if (inside)
        {
            if (m_final)
                m_final[index] = temperature;
            if (m_thermo.m_pixelInfo)
                m_thermo.m_pixelInfo[index] = ThermoPixelInfo{emissivity, ambient};
        }
    }

    // Every pixel of the rectangle, row by row; inside tells which belong to the object.
    template <class InsideTest> void VisitRect(const CRect& rect, InsideTest inside)
    {
        // Each visit takes the next position, so the row-by-row order decides which value a pixel
        // receives.
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                Visit(x, y, inside(x, y));
    }

    bool Exhausted() const { return m_exhausted; }

private:
    AnaFilterEmissivity& m_filter;
    CThermo& m_thermo;
    CKaloType& m_type;
    // Declared ahead of m_position and m_end, because members are initialised in declaration order
    // and both are obtained through it.
    IDynamicEA& m_dynamic;
    double* m_values;
    double* m_final;
    int m_width;
    uint64_t m_position;
    uint64_t m_end;
    double m_setEmissivity;
    double m_setAmbient;
    bool m_first = true;
    bool m_exhausted = false;
};

void AnaFilterEmissivity::ApplyDynamic(int kind, AnaObject* object, double* values, double* final, int width, int height,
                                       FilterRun& run)
{
    if (!values)
        return;
    // Kept for the walk: a change of the attached object while it runs must not free it.
    const CRefcountPtr<IDynamicEA> dynamic = m_dynamicEA;
    // Stays false when Run returns early without calling the lambda.
    bool exhausted = false;
    Run(run, width, height,
        [&](CThermo& thermo)
        {
            Walk walk(*this, thermo, values, final, width);
            // Margin pixels would use up positions meant for the object: a spot with margin 2
            // makes up to 25 visits instead of one. Position-dependent data is therefore walked
            // over the object alone.
            const int margin = dynamic->IsPositionIndependent() ? run.margin : 0;
            const auto all = [](int, int) { return true; };
            if (kind == kImage || !object)
                walk.VisitRect(CRect(0, 0, width, height), all);
            else
                switch (kind)
                {
                case kArea:
                {
                    std::vector<ShapeRun> runs = ShapeRuns(*object);
                    // Without a margin the runs are walked in the order they were delivered. Rows
                    // and columns outside the image are skipped and take no position.
                    if (margin == 0)
                    {
                        for (const ShapeRun& r : runs)
                        {
                            if (r.last < r.first || r.y < 0 || r.y >= height)
                                continue;
                            for (int x = std::max(0, r.first); x <= std::min(width - 1, r.last); ++x)
                                walk.Visit(x, r.y, true);
                        }
                        break;
                    }
                    // The binary search below needs this order and must use the same comparison.
                    std::sort(runs.begin(), runs.end(), [](const ShapeRun& a, const ShapeRun& b)
                              { return a.y != b.y ? a.y < b.y : a.first < b.first; });
                    // The run that starts last at or before x on the row is the only one that may
                    // cover it (runs of a region do not overlap).
                    const auto covered = [&runs](int x, int y)
                    {
                        // The probe is compared by row and first column only. With runs 4 to 9 and
                        // 15 to 20 on row 7, x = 12 finds the run at 15, steps back to 4 to 9 and
                        // fails on the last column; x = 17 steps back to 15 to 20 and is covered.
                        auto it = std::upper_bound(runs.begin(), runs.end(), ShapeRun{y, x, x}, [](const ShapeRun& a, const ShapeRun& b)
                                                   { return a.y != b.y ? a.y < b.y : a.first < b.first; });
                        // No run starts at or before this pixel, and stepping back from the
                        // beginning would be invalid.
                        if (it == runs.begin())
                            return false;
                        --it;
                        // The row is compared as well, because the preceding run may lie on an
                        // earlier row.
                        return it->y == y && it->first <= x && x <= it->last;
                    };
                    walk.VisitRect(Inflated(object->GetRect(), margin, width, height), covered);
                    break;
                }
                case kSpot:
                {
                    const CPoint p = SpotPixel(*object);
                    if (!Inside(p, width, height))
                        break;
                    // The whole block is corrected in values, but the test marks only the spot
                    // itself as part of the object.
                    walk.VisitRect(Inflated(PixelRect(p), margin, width, height),
                                   [p](int x, int y) { return x == p.x && y == p.y; });
                    break;
                }
                case kLine:
                    // One walk serves the whole line, so positions run on from pixel to pixel.
                    // With a margin the blocks overlap and a pixel may be visited several times,
                    // but it reaches final only from its own block.
                    for (const POINT& pixel : LinePixels(*object, width, height))
                        walk.VisitRect(Inflated(PixelRect(CPoint(pixel)), margin, width, height),
                                       [pixel](int x, int y) { return x == pixel.x && y == pixel.y; });
                    break;
                default:
                    break;
                }
            // Copied out because the walk ends with the lambda, while the message is raised only
            // after Run has restored the thermogram.
            exhausted = walk.Exhausted();
        });
    if (exhausted)
        ReportError("The emissivity map holds fewer values than the pixels it was applied to; the remaining pixels "
                    "were corrected with the fixed emissivity and background.");
}
} // namespace quarnet
