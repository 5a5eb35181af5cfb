/*
 * Holds the settings of a false-colour palette and renders them into a colour table. Setters store
 * a value under the owner's lock, release it and then notify the owner; MakePalette holds the lock
 * for the whole build and layers the settings over a library palette in a fixed order. Isotherms
 * are kept as positions or as temperatures, and GetIsothermPosition is where the two meet: it asks
 * the owner's range map and may rewrite a position as a temperature, so even reading an isotherm
 * can change state. Saving and loading use named records, with temperatures in degrees Celsius.
 */
#include "kalo/core/PaletteDefinition.h"

#include "basalt/Lock2.h"
#include "kalo/core/DisplayRange.h"
#include "kalo/core/PaletteLoader.h"
#include "kalo/core/TemperatureUnit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quarnet
{

namespace
{
// Indexed by e_Isotherm, so the order must follow the enum. The texts are also the record names
// that SaveImpl writes and LoadImpl looks for; changing one makes existing records unreadable.
constexpr const char* kIsothermNames[e_IsothermCount] = {
    "isotherm_bottom_main", "isotherm_bottom_extra", "isotherm_bottom_rangeoi", "isotherm_top_main",
    "isotherm_top_extra",   "isotherm_top_rangeoi",  "isotherm_dew_point"};

constexpr double kZeroCelsius = 273.15;

// The owner of a definition made without one: no lock, no range map, no enhancer, and change
// notices go nowhere.
class DefaultOwner : public KaloPaletteDefinitionOwner
{
public:
    CRITICAL_SECTION* GetCriticalSection() override { return nullptr; }
    int GetRangeMap(CRefcountPtr<PaletteRangeMap>&) override { return 0; }
    int GetContrastEnhancer(const ContrastEnhancement&, CRefcountPtr<PaletteContrastEnhancer>&) override { return 0; }
    void OnDefinitionChanged(unsigned, const void*) override {}
};

// One shared instance serves all definitions made without an owner. It keeps no state, so sharing
// it mixes nothing between them.
DefaultOwner& TheDefaultOwner()
{
    static DefaultOwner owner;
    return owner;
}

// Relies on the three top kinds being consecutive in the enum (3 to 5). The dew point (6) falls
// outside and is treated like a bottom isotherm, with 0 as its resting position.
bool IsTop(int index)
{
    return index >= e_IsothermTopMain && index <= e_IsothermTopRangeOfInterest;
}

// A palette with fewer isotherm colours than expected yields pure red (red is the low byte)
// instead of a read past the end of the vector.
COLORREF Slot(const KaloPalette& p, int slot)
{
    return static_cast<size_t>(slot) < p.m_isothermColors.size() ? p.m_isothermColors[slot] : 0x0000FF;
}

// A missing gamma counts as 1.0. PaintIsotherms also divides by this value, so the fallback must
// not be 0.
double Gamma(const KaloPalette& p, int slot)
{
    return static_cast<size_t>(slot) < p.m_isothermGammas.size() ? p.m_isothermGammas[slot] : 1.0;
}

// A palette of the library by display name (the ramp when there is none of that name).
KaloPalette RangePalette(const CString& name)
{
    KaloPaletteLoader& loader = KaloPaletteLoader::Instance();
    KaloPalette palette;
    loader.FillPalette(palette, loader.Find(name));
    return palette;
}

// Any text not listed here, including one from an unknown method, ends as e_ContrastNone.
e_ContrastEnhancementMethod MethodFromText(const CString& text)
{
    // Projection is not read back: a record that names it loads without enhancement.
    if (text == "histogram_equalization")
        return e_HistogramEqualization;
    if (text == "recursive_plateau_equalization")
        return e_RecursivePlateauEqualization;
    if (text == "plateau_equalization")
        return e_PlateauEqualization;
    return e_ContrastNone;
}
} // namespace

// Holds the owner's critical section, when it has one, for a scope.
class KaloPaletteDefinition::Lock : public CLock2
{
public:
    // Methods here take this lock again while already holding it, for example MakePalette through
    // GetIsothermPosition. That works because a Windows critical section can be entered repeatedly
    // by the same thread.
    explicit Lock(const KaloPaletteDefinition& d) : CLock2(d.m_owner->GetCriticalSection()) {}
};

const char* KaloPaletteDefinition::IsothermName(int index)
{
    return index >= 0 && index < e_IsothermCount ? kIsothermNames[index] : "";
}

double KaloPaletteDefinition::DefaultIsothermPosition(int index)
{
    return IsTop(index) ? 1.0 : 0.0;
}

// m_owner is never null after this, so the other methods use it unchecked. The pointer is not
// owned: the owner has to outlive the definition.
KaloPaletteDefinition::KaloPaletteDefinition(KaloPaletteDefinitionOwner* owner)
    : m_owner(owner ? owner : &TheDefaultOwner())
{
}

// Called after the lock scope of the changing method has closed, so the owner's handler does not
// run inside it and may read the definition or take other locks.
void KaloPaletteDefinition::Changed(unsigned mask, const void* sender)
{
    m_owner->OnDefinitionChanged(mask, sender);
}

void KaloPaletteDefinition::DefaultInit(const void* sender)
{
    {
        Lock lock(*this);
        m_paletteName = "Iron";
        m_colorSteps = -1;
        m_isotherms = {};
        m_contrast = ContrastEnhancement();
    }
    Changed(kChangeAll, sender);
}

// Copies through a local snapshot so that the two definitions' locks are never held together here;
// two threads assigning in opposite directions could otherwise block each other.
void KaloPaletteDefinition::Assign(const KaloPaletteDefinition& other)
{
    if (&other == this)
        return;
    IsWithVisibleIsotherms();
    // The other definition's fields are read under its own lock (GetIsotherm may resolve its
    // positions), then stored under this one's.
    std::array<IsothermRecord, e_IsothermCount> isotherms;
    // GetIsotherm is not const because it may turn the source's stored positions into
    // temperatures, hence the cast.
    KaloPaletteDefinition& source = const_cast<KaloPaletteDefinition&>(other);
    for (int i = 0; i < e_IsothermCount; ++i)
        isotherms[i] = source.GetIsotherm(i);
    const CString name = other.GetPaletteName();
    const int steps = other.GetColorSteps();
    const int inverted = other.IsInverted();
    const ContrastEnhancement contrast = other.GetContrastEnhancement();
    {
        Lock lock(*this);
        m_paletteName = name;
        m_colorSteps = steps;
        m_inverted = inverted;
        m_isotherms = isotherms;
        m_contrast = contrast;
    }
    // Called for its side effect: without colour steps it resolves positions that are still
    // unresolved against this owner's range, before listeners are told.
    IsWithVisibleIsotherms();
    Changed(kChangeAll, nullptr);
}

CString KaloPaletteDefinition::GetPaletteName() const
{
    Lock lock(*this);
    return m_paletteName;
}

void KaloPaletteDefinition::SetPaletteName(const CString& name, const void* sender)
{
    {
        Lock lock(*this);
        m_paletteName = name;
    }
    Changed(kChangeName, sender);
}

int KaloPaletteDefinition::GetColorSteps() const
{
    Lock lock(*this);
    return m_colorSteps;
}

void KaloPaletteDefinition::SetColorSteps(int steps, const void* sender)
{
    {
        Lock lock(*this);
        m_colorSteps = steps;
    }
    Changed(kChangeColorSteps, sender);
}

int KaloPaletteDefinition::IsInverted() const
{
    Lock lock(*this);
    return m_inverted;
}

void KaloPaletteDefinition::SetInverted(int inverted, const void* sender)
{
    {
        Lock lock(*this);
        m_inverted = inverted ? 1 : 0;
    }
    Changed(kChangeInverted, sender);
}

ContrastEnhancement KaloPaletteDefinition::GetContrastEnhancement() const
{
    Lock lock(*this);
    return m_contrast;
}

void KaloPaletteDefinition::SetContrastEnhancement(const ContrastEnhancement& contrast, const void* sender)
{
    {
        Lock lock(*this);
        m_contrast = contrast;
    }
    Changed(kChangeContrast, sender);
}

// Replaces the whole record, so an earlier position form is dropped and the isotherm is enabled in
// one step. An index out of range is ignored without a notice.
void KaloPaletteDefinition::SetIsothermT(int index, double temperature, const void* sender)
{
    if (index < 0 || index >= e_IsothermCount)
        return;
    {
        Lock lock(*this);
        m_isotherms[index] = IsothermRecord{1, temperature, 0};
    }
    Changed(kChangeIsotherms, sender);
}

// Stores the position as given, without clamping. It becomes a temperature at the first
// GetIsothermPosition call that finds a range map.
void KaloPaletteDefinition::SetIsothermPosition(int index, double position, const void* sender)
{
    if (index < 0 || index >= e_IsothermCount)
        return;
    {
        Lock lock(*this);
        m_isotherms[index] = IsothermRecord{1, position, 1};
    }
    Changed(kChangeIsotherms, sender);
}

void KaloPaletteDefinition::DeleteIsotherm(int index, const void* sender)
{
    if (index < 0 || index >= e_IsothermCount)
        return;
    {
        Lock lock(*this);
        m_isotherms[index] = IsothermRecord{};
    }
    Changed(kChangeIsotherms, sender);
}

// Returns where the isotherm lies on the palette. A disabled one, or a temperature that cannot be
// mapped, gives the end it belongs to, where it covers nothing. Not const, because a stored
// position may be converted on the way.
double KaloPaletteDefinition::GetIsothermPosition(int index)
{
    if (index < 0 || index >= e_IsothermCount)
        return 0;
    Lock lock(*this);
    IsothermRecord& iso = m_isotherms[index];
    const double fallback = DefaultIsothermPosition(index);
    if (!iso.m_enabled)
        return fallback;
    CRefcountPtr<PaletteRangeMap> map;
    // Both the return value and the pointer are tested, so an owner that reports success without a
    // map is treated as having none.
    const bool haveMap = m_owner->GetRangeMap(map) && map;
    if (iso.m_isPosition)
    {
        // A position read from a record becomes a temperature as soon as a range is known, so
        // that it stays on its temperature when the range changes afterwards.
        double value = 0;
        if (haveMap && map->FromPosition(iso.m_value, value))
        {
            // The position is saved before the record is overwritten and returned as it was, so
            // this call gives the exact value rather than one that went through the map and back.
            // Later calls compute it from the temperature.
            const double position = iso.m_value;
            iso.m_value = value;
            iso.m_isPosition = 0;
            return position;
        }
        return iso.m_value;
    }
    double position = 0;
    if (haveMap && map->ToPosition(iso.m_value, position))
        return position;
    return fallback;
}

// For a disabled isotherm the result stays disabled but carries the display value of its resting
// end: with a range of 20 to 80, a top kind reports 80 and a bottom kind 20. Without a map the
// value is 0.
IsothermRecord KaloPaletteDefinition::GetIsotherm(int index)
{
    if (index < 0 || index >= e_IsothermCount)
        return IsothermRecord{};
    Lock lock(*this);
    // The returned position is not needed; the call converts a stored position to a temperature
    // before the record is copied.
    GetIsothermPosition(index);
    const IsothermRecord& iso = m_isotherms[index];
    if (iso.m_enabled)
        return iso;
    IsothermRecord out;
    CRefcountPtr<PaletteRangeMap> map;
    double value = 0;
    if (m_owner->GetRangeMap(map) && map && map->FromPosition(DefaultIsothermPosition(index), value))
        out.m_value = value;
    return out;
}

// Tells whether the built palette changes with the display range. Colour steps count because their
// borders lie at round display values, and isotherms because they are held as temperatures once
// resolved.
int KaloPaletteDefinition::IsRangeDependent() const
{
    Lock lock(*this);
    if (m_contrast.m_method != e_ContrastNone || m_colorSteps > 0)
        return 1;
    for (const IsothermRecord& iso : m_isotherms)
        if (iso.m_enabled)
            return 1;
    return 0;
}

// An isotherm within 1/128 of its own end does not count as visible: a bottom one at 0.005 is
// ignored, one at 0.02 counts, and a top one must lie below about 0.992. Colour steps alone give 1
// and return before any isotherm is resolved.
int KaloPaletteDefinition::IsWithVisibleIsotherms()
{
    Lock lock(*this);
    if (m_colorSteps > 0)
        return 1;
    int visible = 0;
    for (int i = 0; i < e_IsothermCount; ++i)
    {
        if (!m_isotherms[i].m_enabled)
            continue;
        // Every enabled isotherm is resolved, even after a visible one was found.
        const double p = GetIsothermPosition(i);
        if (IsTop(i) ? p < 127.0 / 128.0 : p > 1.0 / 128.0)
            visible = 1;
    }
    return visible;
}

// The order of the layers matters. Contrast remapping comes before the isotherms so that it does
// not move their colours; the steps then band the painted result; range of interest and dew point
// come last, so their borders are not rounded to bands.
void KaloPaletteDefinition::MakePalette(int enhanced, KaloPalette& out)
{
    Lock lock(*this);
    KaloPaletteLoader& loader = KaloPaletteLoader::Instance();
    loader.FillPalette(out, loader.Find(m_paletteName));
    if (m_inverted)
        out.Invert();
    if (enhanced)
    {
        CRefcountPtr<PaletteContrastEnhancer> enhancer;
        if (m_owner->GetContrastEnhancer(m_contrast, enhancer) && enhancer)
            out.Remap(*enhancer);
    }
    // All positions are resolved once up front, so that the painting steps below work with the
    // same set.
    std::array<double, e_IsothermCount> p{};
    for (int i = 0; i < e_IsothermCount; ++i)
        p[i] = GetIsothermPosition(i);
    PaintIsotherms(out, p);
    // With as many steps as entries or more there is nothing to band. The test also guarantees at
    // least two entries, which ApplyColorSteps needs because it divides by count - 1.
    if (m_colorSteps > 0 && static_cast<size_t>(m_colorSteps) < out.GetCount())
        ApplyColorSteps(out, m_colorSteps);
    // Outside the range of interest the colours are greyed: a tenth of the saturation remains
    // below it and three tenths above. Disabled limits rest at 0 and 1, which makes these ranges
    // empty.
    out.Desaturate(0, p[e_IsothermBottomRangeOfInterest], 0.1);
    out.Desaturate(p[e_IsothermTopRangeOfInterest], 1, 0.3);
    // A purple to green gradient at 70 percent opacity, so the palette still shows through. A
    // disabled dew point is at 0 and paints nothing.
    out.FillRange(0, p[e_IsothermDewPoint], 0x640064, 0x40C840, 1.0, 0.7);
}

// The order of main and extra selects the style at each end. With bottom main 0.3 and extra 0.1,
// the palette starts at 0.3, 0 to 0.1 is solid and 0.1 to 0.3 a gradient. With main 0.1 and extra
// 0.3, the palette keeps its full length and only the band between them is replaced.
void KaloPaletteDefinition::PaintIsotherms(KaloPalette& out, const std::array<double, e_IsothermCount>& p) const
{
    // Stretch the palette between the main isotherms.
    double e = p[e_IsothermTopMain];
    if (e > p[e_IsothermTopExtra])
        e = 1;
    double f = p[e_IsothermBottomMain];
    if (f < p[e_IsothermBottomExtra])
        f = 0;
    if (e > f && (e < 1 || f > 0))
    {
        // The source must be a separate copy, since painting overwrites the entries that are still
        // to be read.
        const KaloPalette copy(out);
        out.PaintFromPalette(f, e, copy);
    }

    // Main and extra colours change ends with the palette; the band colours do not.
    const int bottomMain = m_inverted ? 4 : 0;
    const int bottomExtra = m_inverted ? 5 : 1;
    const int topMain = m_inverted ? 0 : 4;
    const int topExtra = m_inverted ? 1 : 5;

    double g = p[e_IsothermBottomMain];
    double h = p[e_IsothermBottomExtra];
    if (g > h)
    {
        const COLORREF extra = Slot(out, bottomExtra);
        out.FillRange(0, h, extra, extra, 1, 1);
        // Runs from the extra colour at h up to the main colour at g, so it joins the solid part
        // below without an edge.
        out.FillRange(h, g, extra, Slot(out, bottomMain), Gamma(out, 0), 1);
    }
    else if (g > 0 || h > 0)
    {
        // A range palette named by the colour palette takes precedence over the plain gradient
        // between slots 2 and 3.
        if (!out.m_bottomRangePalette.IsEmpty())
            out.PaintFromPalette(g, h, RangePalette(out.m_bottomRangePalette));
        else
            out.FillRange(g, h, Slot(out, 2), Slot(out, 3), 1, 1);
    }

    g = p[e_IsothermTopMain];
    h = p[e_IsothermTopExtra];
    if (g < h)
    {
        const COLORREF extra = Slot(out, topExtra);
        // Mirror image of the bottom: here the gradient starts at the main colour, and the
        // exponent is the reciprocal of the gamma.
        out.FillRange(g, h, Slot(out, topMain), extra, 1.0 / Gamma(out, 4), 1);
        out.FillRange(h, 1, extra, extra, 1, 1);
    }
    else if (g < 1 || h < 1)
    {
        if (!out.m_topRangePalette.IsEmpty())
            out.PaintFromPalette(h, g, RangePalette(out.m_topRangePalette));
        else
            out.FillRange(h, g, Slot(out, 6), Slot(out, 7), 1, 1);
    }
}

// Bands the table at round display values, so that borders fall on multiples of w. Whenever the
// range cannot be used, Quantize makes equal bands instead. Must be called with at least two
// entries in the table.
void KaloPaletteDefinition::ApplyColorSteps(KaloPalette& out, int steps)
{
    const size_t count = out.GetCount();
    CRefcountPtr<PaletteRangeMap> map;
    double lo = 0;
    double hi = 0;
    if (!m_owner->GetRangeMap(map) || !map || !map->FromPosition(0.0, lo) || !map->FromPosition(1.0, hi))
    {
        out.Quantize(steps);
        return;
    }
    const double w = NiceScaleStep(hi - lo, steps);
    // Counts the multiples-of-w intervals that the range touches. For 18 to 41 with w = 10: 4 - 1,
    // plus 1 because 4.1 is not whole, gives 4 bands. For 18 to 40 it is 3, as the top lies
    // exactly on a border.
    const double bands = w > 0 ? std::floor(hi / w) - std::floor(lo / w) + (std::floor(hi / w) != hi / w ? 1 : 0) : 0;
    // A band count that is not a sensible number (no span, values that are not numbers) falls
    // back to equal bands of the palette.
    if (!(bands >= 1) || bands > 1e6)
    {
        out.Quantize(steps);
        return;
    }
    const size_t n = static_cast<size_t>(bands);
    std::vector<COLORREF> bandColors(n);
    const COLORREF* colors = out.GetColors();
    for (size_t j = 0; j < n; ++j)
    {
        // A span narrower than one band gives one band: it takes the middle colour rather than
        // dividing by n - 1 = 0.
        const uint64_t entry = n > 1 ? (static_cast<uint64_t>(j) * (count - 1)) / (n - 1) : (count - 1) / 2;
        bandColors[j] = colors[entry];
    }
    // Built aside, so that the table is still unchanged if a position fails to convert below and
    // Quantize has to start from it.
    std::vector<COLORREF> result(count);
    const double floorLo = std::floor(lo / w);
    for (size_t e = 0; e < count; ++e)
    {
        double t = 0;
        if (!map->FromPosition(static_cast<double>(e) / static_cast<double>(count - 1), t))
        {
            out.Quantize(steps);
            return;
        }
        // Numbers the bands from 0 at the bottom. The clamp is needed at the top: for 18 to 40
        // with w = 10, the value 40 gives 4 - 1 = 3, but the last of the 3 bands is 2.
        double band = std::floor(t / w) - floorLo;
        // A NaN is caught first, because clamp would pass it on and converting it to an index is
        // undefined.
        band = std::isnan(band) ? 0 : std::clamp(band, 0.0, static_cast<double>(n - 1));
        result[e] = bandColors[static_cast<size_t>(band)];
    }
    std::copy(result.begin(), result.end(), out.GetColors());
}

// --- persistence ---

void KaloPaletteDefinition::SaveImpl(IOStream* stream) const
{
    Lock lock(*this);
    stream->BeginRecordOut("palette_name");
    stream->WriteStr(m_paletteName);
    stream->BeginRecordOut("color_steps");
    stream->WriteInt(m_colorSteps);
    stream->BeginRecordOut("inverted");
    stream->WriteBool(m_inverted);
    for (int i = 0; i < e_IsothermCount; ++i)
    {
        const IsothermRecord& iso = m_isotherms[i];
        if (!iso.m_enabled)
            continue;
        // The two forms differ only by the "_t" suffix in the record name, which LoadImpl uses to
        // tell a position from a temperature.
        if (iso.m_isPosition)
        {
            stream->BeginRecordOut(kIsothermNames[i]);
            stream->WriteDbl(iso.m_value);
        }
        else
        {
            // Temperatures are stored in degrees Celsius whatever unit is shown.
            stream->BeginRecordOut(CString(kIsothermNames[i]) + "_t");
            stream->WriteDbl(CurrentTemperatureUnit().ToKelvin(&iso.m_value) - kZeroCelsius);
        }
    }
    if (m_contrast.m_method != e_ContrastNone)
    {
        stream->BeginRecordOut("contrast_enhancement");
        stream->BeginCompositeOut();
        stream->BeginRecordOut("method");
        stream->WriteStr(ContrastEnhancement::ToString(m_contrast.m_method));
        stream->BeginRecordOut("parameter");
        stream->WriteDbl(m_contrast.m_parameter);
        stream->EndCompositeOut();
    }
}

// Isotherms and contrast are reset first because their absence in the stream means disabled; old
// ones would otherwise survive. Name, steps and inversion are not reset, so a stream lacking one
// of those records keeps its present value. Listeners get one notice for the whole load.
void KaloPaletteDefinition::Load(IIStream* stream)
{
    {
        Lock lock(*this);
        m_isotherms = {};
        m_contrast = ContrastEnhancement();
    }
    {
        Lock lock(*this);
        IPersistentStatic::Load(stream);
    }
    Changed(kChangeAll, nullptr);
}

// Handles one record and returns 0 for a name it does not know. It takes no lock and sends no
// notice itself; Load does both around it.
int KaloPaletteDefinition::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "palette_name")
        m_paletteName = stream->ReadStr();
    else if (name == "color_steps")
        m_colorSteps = stream->ReadInt();
    else if (name == "inverted")
        m_inverted = stream->ReadBool() ? 1 : 0;
    else if (name == "contrast_enhancement")
    {
        stream->BeginCompositeIn();
        CString item;
        while (stream->BeginRecordIn(item))
        {
            if (item == "method")
                m_contrast.m_method = MethodFromText(stream->ReadStr());
            else if (item == "parameter")
                m_contrast.m_parameter = stream->ReadDbl();
            else
                stream->SkipRecord();
        }
    }
    else
    {
        // Cuts the "_t" off: "isotherm_top_main_t" leaves "isotherm_top_main". A name of two
        // characters or fewer gives an empty stem, which matches no isotherm.
        const CString stem = name.GetLength() > 2 ? name.Left(name.GetLength() - 2) : CString();
        for (int i = 0; i < e_IsothermCount; ++i)
        {
            if (stem == kIsothermNames[i])
            {
                // Reverses the conversion in SaveImpl: a stored 25 becomes 298.15 kelvin and then
                // the unit in use at load time.
                const double kelvin = stream->ReadDbl() + kZeroCelsius;
                m_isotherms[i] = IsothermRecord{1, CurrentTemperatureUnit().FromKelvin(&kelvin), 0};
                return 1;
            }
        }
        for (int i = 0; i < e_IsothermCount; ++i)
        {
            if (name == kIsothermNames[i])
            {
                m_isotherms[i] = IsothermRecord{1, stream->ReadDbl(), 1};
                return 1;
            }
        }
        return 0;
    }
    return 1;
}

} // namespace quarnet
