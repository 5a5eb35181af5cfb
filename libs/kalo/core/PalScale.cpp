/*
 * Combines a palette definition with the display range kept by a host, and hands out built
 * palettes and a mapping from values to palette positions. A change marks the cached palettes
 * stale where it affects them and then fires an event; the next request for a palette rebuilds it.
 * The range is not cached but worked out from the host on each request. The scale shares the
 * host's critical section, and its methods leave their own lock scope before they fire. Loading
 * and assigning gather their separate changes into one event.
 */
#include "kalo/core/PalScale.h"

#include "basalt/Lock2.h"
#include "kalo/core/TemperatureUnit.h"

#include <cmath>
#include <utility>

namespace quarnet
{

// Dropping the host marks the map unusable, and both conversions then return 0. This also keeps
// ToPosition from dividing by the width of a range that is practically empty.
PaletteRangeMapImpl::PaletteRangeMapImpl(PalScaleHost& host, double min, double max) : m_host(&host)
{
    m_low = host.ToHostValue(min);
    m_high = host.ToHostValue(max);
    if (max - min <= 1e-5 || !host.HasThermo())
        m_host = nullptr;
}

int PaletteRangeMapImpl::ToPosition(const double& value, double& position) const
{
    if (!m_host)
        return 0;
    // The result is not clamped: the lower end gives 0, the upper end 1, and values beyond them
    // fall outside 0 to 1. With host values 100 and 300 at the ends, a host value of 150 gives
    // 0.25.
    position = (m_host->ToHostValue(value) - m_low) / (m_high - m_low);
    return 1;
}

int PaletteRangeMapImpl::FromPosition(const double& position, double& value) const
{
    if (!m_host)
        return 0;
    value = m_host->FromHostValue(m_low + (m_high - m_low) * position);
    return 1;
}

class PalScale::Lock : public CLock2
{
public:
    explicit Lock(const PalScale& scale) : CLock2(scale.m_host->GetCriticalSection()) {}
};

PalScale::PalScale(PalScaleHost& host) : m_host(&host), m_definition(this)
{
    host.SetOwner(this);
}

PalScale::~PalScale()
{
    // The host is reference counted and may outlive the scale, so it must not keep a pointer to
    // it.
    m_host->SetOwner(nullptr);
}

void PalScale::DefaultInit()
{
    {
        Lock lock(*this);
        m_rangeType = range_preset;
        // Passing this as the sender lets OnDefinitionChanged recognise and skip the scale's own
        // change; the single event follows below.
        m_definition.DefaultInit(this);
        InvalidatePalettes();
    }
    FireChanged(PalScaleEventData::kPalette | PalScaleEventData::kRange, nullptr);
}

e_RangeType PalScale::GetRangeType() const
{
    Lock lock(*this);
    return m_rangeType;
}

void PalScale::SetRangeType(e_RangeType type)
{
    {
        Lock lock(*this);
        m_rangeType = type;
    }
    RangeChanged(nullptr);
}

// The host stores the range whatever type is active, but listeners hear of it only when the custom
// range is the one shown.
void PalScale::SetCustomMinMax(double min, double max)
{
    m_host->SetCustomRange(min, max);
    if (GetRangeType() == range_custom)
        RangeChanged(nullptr);
}

void PalScale::GetRangeMinMax(double& min, double& max) const
{
    const e_RangeType type = GetRangeType();
    PalScaleHost& host = *m_host;
    int ok = 0;
    switch (type)
    {
    case range_preset:
        // The automatic range is asked for only when the host cannot give the preset one.
        ok = host.GetRange(predefined_range_preset, min, max) || host.GetRange(predefined_range_auto, min, max);
        break;
    case range_full:
        ok = host.GetRange(predefined_range_full, min, max) || host.GetRange(predefined_range_auto, min, max);
        break;
    case range_custom:
        ok = host.GetCustomRange(min, max);
        break;
    default:
        // A type that cannot be served shows the automatic range.
        ok = host.GetRange(predefined_range_auto, min, max);
        break;
    }
    if (!ok)
    {
        // The fallback is rounded in the display unit: 0 to 100 in Celsius, 32 to 212 in
        // Fahrenheit.
        const double freezing = 273.15;
        const double boiling = 373.15;
        const _unit::Unit& unit = CurrentTemperatureUnit();
        min = std::round(unit.FromKelvin(&freezing));
        max = std::round(unit.FromKelvin(&boiling));
    }
    // Swapping must come before widening: 30 to 20 becomes 20 to 30, whereas widening first would
    // make it 30 to 31. An empty range of 25 to 25 becomes 25 to 26.
    if (min > max)
        std::swap(min, max);
    if (max - min < 1)
        max = min + 1;
}

// Check and build happen under one lock, so two threads cannot build the same palette at once. The
// flag is set last; if building throws, the palette still counts as stale.
void PalScale::BuildIfNeeded(int enhanced) const
{
    Lock lock(*this);
    int32_t& built = enhanced ? m_enhancedBuilt : m_paletteBuilt;
    if (built)
        return;
    m_definition.MakePalette(enhanced, enhanced ? m_enhancedPalette : m_palette);
    built = 1;
}

void PalScale::GetPalette(KaloPalette& out) const
{
    BuildIfNeeded(0);
    Lock lock(*this);
    out.Assign(m_palette);
}

void PalScale::GetEnhancedContrastPalette(KaloPalette& out) const
{
    BuildIfNeeded(1);
    Lock lock(*this);
    out.Assign(m_enhancedPalette);
}

// The count comes from the enhanced palette, so this call may have to build it.
int PalScale::GetPaletteSize() const
{
    BuildIfNeeded(1);
    Lock lock(*this);
    return static_cast<int>(m_enhancedPalette.GetCount());
}

void PalScale::FireChanged(int flags, const void* sender)
{
    // The flags are cleared before the listeners run, so a listener that asks already sees the
    // change.
    if (flags & PalScaleEventData::kPalette)
        m_paletteUnchanged = 0;
    if (flags & PalScaleEventData::kRange)
        m_rangeUnchanged = 0;
    PalScaleEventData data;
    data.flags = flags;
    data.sender = sender;
    Fire([this, &data](PalScaleEventSink* sink) { sink->OnPalScaleChanged(*this, data); });
}

namespace
{
constexpr double kZeroCelsius = 273.15;
}

void PalScale::SaveImpl(IOStream* stream) const
{
    Lock lock(*this);
    m_definition.Save(stream);
    stream->BeginRecordOut("palette_name");
    stream->WriteStr(m_definition.GetPaletteName());
    stream->BeginRecordOut("range");
    stream->WriteStr(RangeTypeToString(m_rangeType));
    double min = 0;
    double max = 0;
    // Without a custom range no min and max are written, and loading then leaves the host's custom
    // range as it is.
    if (m_host->GetCustomRange(min, max))
    {
        const _unit::Unit& unit = CurrentTemperatureUnit();
        stream->BeginRecordOut("min");
        stream->WriteDbl(unit.ToKelvin(&min) - kZeroCelsius);
        stream->BeginRecordOut("max");
        stream->WriteDbl(unit.ToKelvin(&max) - kZeroCelsius);
    }
}

void PalScale::Load(IIStream* stream)
{
    {
        Lock lock(*this);
        // Lower above upper means that no range was read; the test after loading then fails and
        // the host is not touched.
        m_loadedMin = 0;
        m_loadedMax = -1;
        // The definition's own notices would report a half-read record.
        const bool wasSilent = SetSilent(true);
        try
        {
            IPersistentStatic::Load(stream);
        }
        catch (...)
        {
            // The earlier silent state must come back before the exception goes on, or the scale
            // would stay mute after a failed read.
            SetSilent(wasSilent);
            throw;
        }
        SetSilent(wasSilent);
        InvalidatePalettes();
        if (m_loadedMin < m_loadedMax)
            m_host->SetCustomRange(m_loadedMin, m_loadedMax);
    }
    FireChanged(PalScaleEventData::kPalette | PalScaleEventData::kRange, nullptr);
}

int PalScale::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == m_definition.GetPersistID())
        m_definition.Load(stream);
    else if (name == "range")
        m_rangeType = RangeTypeFromString(stream->ReadStr());
    else if (name == "min" || name == "max")
    {
        // Records hold Celsius and the members the display unit: a stored 10 becomes 50 under
        // Fahrenheit. The limits wait in members because they arrive as separate records.
        const double kelvin = stream->ReadDbl() + kZeroCelsius;
        (name == "min" ? m_loadedMin : m_loadedMax) = CurrentTemperatureUnit().FromKelvin(&kelvin);
    }
    else if (name == "palette_name")
        m_definition.SetPaletteName(stream->ReadStr(), this);
    else
        return 0;
    return 1;
}

CRITICAL_SECTION* PalScale::GetCriticalSection()
{
    return m_host->GetCriticalSection();
}

int PalScale::GetRangeMap(CRefcountPtr<PaletteRangeMap>& map)
{
    if (!m_host->HasThermo())
        return 0;
    double min = 0;
    double max = 0;
    GetRangeMinMax(min, max);
    map = new PaletteRangeMapImpl(*m_host, min, max);
    return 1;
}

// The limits are converted first because the transform works on host values. When the host offers
// no transform, the result is 0 and out keeps its content.
int PalScale::GetContrastEnhancer(const ContrastEnhancement& contrast, CRefcountPtr<PaletteContrastEnhancer>& out)
{
    double min = 0;
    double max = 0;
    GetRangeMinMax(min, max);
    const double low = m_host->ToHostValue(min);
    const double high = m_host->ToHostValue(max);
    HistogramTransform transform;
    if (!m_host->GetContrastTransform(contrast, low, high, transform))
        return 0;
    out = new PaletteContrastEnhancerImpl(std::move(transform), low, high);
    return 1;
}

void PalScale::OnDefinitionChanged(unsigned mask, const void* sender)
{
    if (sender == this)
        return;
    {
        Lock lock(*this);
        InvalidatePalettes();
    }
    // Either bit of 0x180 is enough: mask 0x80 fires both flags, mask 0x01 the palette flag alone.
    const bool rangeToo = (mask & 0x180) != 0;
    FireChanged(rangeToo ? PalScaleEventData::kPalette | PalScaleEventData::kRange : PalScaleEventData::kPalette,
                sender);
}

void PalScale::OnHostChanged(const void* sender)
{
    RangeChanged(sender);
}

// The palette event depends on the definition, but the enabled event is sent in either case.
void PalScale::OnHostEnabledChanged(const void* sender)
{
    if (InvalidateIfRangeDependent())
        FireChanged(PalScaleEventData::kPalette, sender);
    Fire([this](PalScaleEventSink* sink) { sink->OnPalScaleEnabledChanged(*this); });
}

// A palette that does not depend on the range stays cached, which saves a rebuild on each change
// of the range.
int PalScale::InvalidateIfRangeDependent()
{
    if (m_definition.IsRangeDependent() != 1)
        return 0;
    Lock lock(*this);
    InvalidatePalettes();
    return 1;
}

void PalScale::InvalidatePalettes()
{
    m_paletteBuilt = 0;
    m_enhancedBuilt = 0;
}

// Palettes go stale before the event, so a listener that fetches one in its handler gets it
// rebuilt for the new range.
void PalScale::RangeChanged(const void* sender)
{
    const int paletteToo = InvalidateIfRangeDependent();
    FireChanged(paletteToo ? PalScaleEventData::kPalette | PalScaleEventData::kRange : PalScaleEventData::kRange,
                sender);
}

// While the redirect sink is set, the target's events end up in m_collected instead of at its
// listeners. Copying both parts collects 1 | 2 = 3, which is then fired once. If nothing was
// collected, no event follows and the result is 0.
int PalScaleAssigner::Assign(PalScale& target, PalScale& source, int copyPalette, int copyRange)
{
    if (!copyPalette && !copyRange)
        return 0;
    target.SetRedirectSink(this);
    m_collected = 0;
    if (copyPalette)
        target.GetDefinition().Assign(source.GetDefinition());
    if (copyRange)
    {
        if (m_mode == copy_range_settings)
        {
            // The custom range is copied even when the source shows another type, and before the
            // type, so a switch to custom finds the new limits in place.
            double min = 0;
            double max = 0;
            if (source.GetHost().GetCustomRange(min, max))
                target.SetCustomMinMax(min, max);
            target.SetRangeType(source.GetRangeType());
        }
        else
        {
            double min = 0;
            double max = 0;
            // Freezes what the source shows now: a preset range of 10 to 50 becomes a custom 10 to
            // 50 that does not follow the source afterwards.
            source.GetRangeMinMax(min, max);
            target.SetCustomMinMax(min, max);
            target.SetRangeType(range_custom);
        }
    }
    // The redirect must end before the final event, which would otherwise come back to this
    // assigner.
    target.SetRedirectSink(nullptr);
    const int collected = m_collected;
    m_collected = 0;
    if (collected == 0)
        return 0;
    target.FireChanged(collected, nullptr);
    return 1;
}

void PalScaleAssigner::OnPalScaleChanged(PalScale&, const PalScaleEventData& data)
{
    m_collected |= data.flags;
}

} // namespace quarnet
