#pragma once
// The palette scale of one displayed image: a palette definition plus a display range. It tells
// renderers which range of values is shown and in which colours, caches the built palettes and
// tells its listeners when either changes.

#include "basalt/EventSource.h"
#include "basalt/Persistent.h"
#include "basalt/RefCount.h"
#include "kalo/core/DisplayRange.h"
#include "kalo/core/PalScaleHost.h"
#include "kalo/core/Palette.h"
#include "kalo/core/PaletteDefinition.h"

#include <cstdint>

namespace quarnet
{

class PalScale;

struct PalScaleEventData
{
    // Bit 0: the colours changed; bit 1: the range changed.
    static constexpr int kPalette = 1;
    static constexpr int kRange = 2;
    int flags = 0;
    // Who caused the change (null when not given), so that a listener can ignore its own.
    const void* sender = nullptr;
};

class PalScaleEventSink
{
public:
    virtual ~PalScaleEventSink() = default;
    virtual void OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data) = 0;
    virtual void OnPalScaleEnabledChanged(PalScale& scale) = 0;
};

// Display temperatures to palette positions, linear in host units.
class PaletteRangeMapImpl : public PaletteRangeMap
{
public:
    PaletteRangeMapImpl(PalScaleHost& host, double min, double max);
    int ToPosition(const double& value, double& position) const override;
    int FromPosition(const double& position, double& value) const override;

private:
    CRefcountPtr<PalScaleHost> m_host; // null: the map is unusable
    double m_low = 0;
    double m_high = 0;
};

class PalScale : public EventSourceT<PalScaleEventSink>,
                 public IPersistentStatic,
                 public CGettingDirtyImpl,
                 public PalScaleHostOwner,
                 public KaloPaletteDefinitionOwner
{
public:
    explicit PalScale(PalScaleHost& host);
    ~PalScale() override;
    PalScale(const PalScale&) = delete;
    PalScale& operator=(const PalScale&) = delete;

    CString GetTag() const { return "palscale_info"; }
    CString GetPersistID() const override { return GetTag(); }
    void DefaultInit();

    e_RangeType GetRangeType() const;
    void SetRangeType(e_RangeType type);
    void SetCustomMinMax(double min, double max);
    // The shown range: at least one unit wide, 0 to 100 degrees Celsius when the host has none.
    void GetRangeMinMax(double& min, double& max) const;

    void GetPalette(KaloPalette& out) const;
    void GetEnhancedContrastPalette(KaloPalette& out) const;
    int GetPaletteSize() const;

    PalScaleHost& GetHost() const { return *m_host; }
    KaloPaletteDefinition& GetDefinition() const { return m_definition; }

    int IsPaletteUnchanged() const { return m_paletteUnchanged; }
    int IsRangeUnchanged() const { return m_rangeUnchanged; }
    // Clears the unchanged-flags named by event flags and sends one event.
    void FireChanged(int flags, const void* sender);

    // The record: the definition, its palette name again, the range type and a custom range in
    // degrees Celsius. Loading is one change: listeners hear a single event {3}.
    void SaveImpl(IOStream* stream) const override;
    void Load(IIStream* stream) override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    // KaloPaletteDefinitionOwner
    CRITICAL_SECTION* GetCriticalSection() override;
    int GetRangeMap(CRefcountPtr<PaletteRangeMap>& map) override;
    int GetContrastEnhancer(const ContrastEnhancement& contrast, CRefcountPtr<PaletteContrastEnhancer>& out) override;
    void OnDefinitionChanged(unsigned mask, const void* sender) override;

    // PalScaleHostOwner
    void OnHostChanged(const void* sender) override;
    void OnHostEnabledChanged(const void* sender) override;

    // Marks the palettes for rebuilding when they depend on the range; 1 when it did.
    int InvalidateIfRangeDependent();

private:
    class Lock;
    void InvalidatePalettes();
    void RangeChanged(const void* sender);
    void BuildIfNeeded(int enhanced) const;

    CRefcountPtr<PalScaleHost> m_host;
    int32_t m_paletteUnchanged = 1;
    int32_t m_rangeUnchanged = 1;
    mutable KaloPaletteDefinition m_definition;
    mutable int32_t m_paletteBuilt = 0;
    mutable int32_t m_enhancedBuilt = 0;
    mutable KaloPalette m_palette;
    mutable KaloPalette m_enhancedPalette;
    e_RangeType m_rangeType = range_preset;
    double m_loadedMin = 0;
    double m_loadedMax = -1;
};

// Copies one scale's palette and/or range onto another as a single change.
class PalScaleAssigner : public PalScaleEventSink
{
public:
    enum e_RangeCopyMode : int32_t
    {
        // The range settings (type and custom range).
        copy_range_settings = 0,
        // The source's current range, as a custom range.
        copy_range_values = 1
    };

    explicit PalScaleAssigner(e_RangeCopyMode mode = copy_range_settings) : m_mode(mode) {}
    // 1 when the target changed; its listeners then receive one event for the whole assignment.
    int Assign(PalScale& target, PalScale& source, int copyPalette, int copyRange);

    void OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data) override;
    void OnPalScaleEnabledChanged(PalScale&) override {}

private:
    e_RangeCopyMode m_mode;
    int32_t m_collected = 0;
};

} // namespace quarnet
