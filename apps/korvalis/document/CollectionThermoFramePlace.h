#pragma once
// The places of the image's windows kept with an analysis collection: the record "window_places"
// inside the collection's "voluntary_storage". Reading also takes the temperature-scale record of
// older collections.

#include "basalt/Persistent.h"
#include "win/Geometry.h"
#include "win/String.h"

#include <functional>

namespace quarnet
{
class ThermoDoc;

// The image window's place: its rectangle, zoom relative to the standard zoom (dParam3), scroll
// position and window state.
struct FramePlace
{
    CRect rect{0, 0, 0, 0};
    double dParam1 = 0;
    double dParam2 = 0;
    double dParam3 = 0;
    int nParam1 = 0;
    int nParam2 = 0;
    int flags = 0;

    bool operator==(const FramePlace& o) const
    {
        return rect == o.rect && dParam1 == o.dParam1 && dParam2 == o.dParam2 && dParam3 == o.dParam3 &&
               nParam1 == o.nParam1 && nParam2 == o.nParam2 && flags == o.flags;
    }
};

// The palette settings of an older collection's "temp_scale_params".
struct LegacyScaleSettings
{
    int rangeType = 0;      // 0, 1 (sequence, auto) or 3 (custom)
    bool applyRange = true; // false: a custom range without a usable minimum and maximum
    double minimum = 0;
    double maximum = -1;
    CString palette; // empty: the palette stays as it is
    int steps = 0;
    bool inverted = false;
};

// The program's palette name for a palette name of older collections; empty when there is none.
CString MapLegacyPaletteName(const CString& name);

class CollectionThermoFramePlace : public IPersistentStatic
{
public:
    explicit CollectionThermoFramePlace(ThermoDoc* document);
    ~CollectionThermoFramePlace() override;

    CString GetPersistID() const override { return "window_places"; }
    void Load(IIStream* stream) override;
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    // How the place reaches the image window; without them the place is only kept here.
    void SetFrameAccess(std::function<bool(FramePlace&)> get, std::function<void(const FramePlace&)> apply);
    const FramePlace& GetPlace() const { return m_place; }
    void SetPlace(const FramePlace& place) { m_place = place; }
    int IsLoaded() const { return m_loaded; }
    void SetApplyOnLoad(int on) { m_applyOnLoad = on; }
    // The settings the last older temperature-scale record gave; null when none was read.
    const LegacyScaleSettings* GetLegacyScale() const { return m_hasLegacyScale ? &m_legacyScale : nullptr; }
    // Gives the document's palette scale the settings of an older temperature-scale record read
    // by the last load (its limits are in °C); nothing without one.
    void ApplyLegacyScale();
    // Forgets what an earlier load read (a collection without window places brings none).
    void ForgetLoaded()
    {
        m_loaded = 0;
        m_hasLegacyScale = false;
    }

    // The record of the document's view transform (rotation, flips and zoom) in "window_places".
    static constexpr const char* kTransformTag = "image_transform";

private:
    void ReadLegacyScale(IIStream* stream);
    void WriteTransform(IOStream* stream) const;
    void ReadTransform(IIStream* stream);

    ThermoDoc* m_document;
    int m_loaded = 0;
    int m_applyOnLoad = 0;
    mutable FramePlace m_place;
    std::function<bool(FramePlace&)> m_getPlace;
    std::function<void(const FramePlace&)> m_applyPlace;
    bool m_hasLegacyScale = false;
    LegacyScaleSettings m_legacyScale;
};

// The screen DPI a collection was written at, kept as user data "DPI" of the stream being read.
void SetStreamDPI(IStream* stream, int dpi);
int GetStreamDPI(const IStream* stream); // 96 when none
} // namespace quarnet
