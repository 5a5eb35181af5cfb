#pragma once
// A probed image: probed document data joined with one frame thermogram. It hands out the frame's
// measurement sources by kind, by name or by position. Each analysis object is evaluated once per
// probed image, over the user's scratch temperature buffer under the data's correction and
// filters, so that the frame's own temperatures stay as they were; the values are then kept in a
// cached copy of the source. A probed image is made per frame (or per evaluation) and dropped
// after use, on the thread that made it.

#include "basalt/RefCount.h"
#include "feedcore/ThermoProbe.h"
#include "korvalis/analysis/ExtremaSeek.h"
#include "korvalis/filters/ThermoCorrectionScope.h"
#include "korvalis/probes/ObjectMeasurement.h"
#include "korvalis/probes/ThermoDocProbeTempBuffer.h"
#include "korvalis/probes/ThermoProbes.h"

#include <memory>
#include <optional>
#include <vector>

namespace quarnet
{
class AnaObject;
class CThermo;
class FilterOutsideAccessProbedData;
class ThermoDocProbedData;

// Whether the thermogram's values are temperatures (not emissivities or plain values); true
// without a thermogram.
bool IsTemperatureSelected(const CThermo* thermo);

// For its lifetime puts the probed data's correction into the thermogram and the buffer's two
// arrays (resized to the image) in place of the thermogram's temperature arrays; puts the
// thermogram's arrays back, then its correction, when it ends (also by an exception). Nothing
// happens without a thermogram or a buffer.
class ThermoProbeTempScope
{
public:
    ThermoProbeTempScope(CThermo* thermo, ThermoDocProbedData* data, ThermoDocProbeTempBuffer* buffer);
    ~ThermoProbeTempScope();
    ThermoProbeTempScope(const ThermoProbeTempScope&) = delete;
    ThermoProbeTempScope& operator=(const ThermoProbeTempScope&) = delete;

    // Fills both scratch arrays over the rectangle (clipped to the image) with the temperatures
    // under the probed correction: computed from the raw values, else copied from the frame's own
    // temperatures. False when the scope is not active.
    bool Fill(const CRect& rect);

private:
    CThermo* m_thermo = nullptr;
    std::optional<ThermoCorrectionScope> m_correction;
    double* m_savedTemperatures = nullptr;
    double* m_savedFiltered = nullptr;
};

class ProbedThermoImage : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    virtual CThermo* GetThermo() = 0;
    // The source of a kind and object name, of a kind and position, or of a full internal name;
    // null when there is none. A source stays valid while the image lives (see flag 4).
    virtual ThermoProbe* GetProbe(int kind, const CString& objectName) = 0;
    virtual ThermoProbe* GetProbeAt(int kind, int position) = 0;
    virtual ThermoProbe* FindProbe(const CString& name) = 0;
    // Appends every valid measurement 0-30 of the source the name names, ascending; false when
    // the name names no source kind.
    virtual bool GetMeasurements(const CString& name, std::vector<int>& measurements) = 0;
    virtual bool GetDefaultMeasurement(const CString& name, int& measurement) = 0;
    virtual int GetProbeCount(int kind) = 0;
    // The converter shared by all probed images.
    virtual const ThermoProbeNameConverter& GetNameConverter() = 0;
};

// The region of the probed data's area object of an index, for the hot/cold seeking of a probed
// image.
class ProbedExtremaSeekArea : public ExtremaSeekArea
{
public:
    ProbedExtremaSeekArea(ThermoDocProbedData* data, CThermo* thermo) : m_data(data), m_thermo(thermo) {}
    HRGN GetSeekRegion(int seekArea) override;

private:
    ThermoDocProbedData* m_data;
    CThermo* m_thermo;
};

class ProbedThermoDoc : public ProbedThermoImage
{
public:
    // Flags: 1 filters running on this image get no measurement access; 2 object filters leave the
    // image chain out; 4 no cached copies (the kind's shared source is returned, valid until the
    // next bind of that kind) and automatic extrema spots are not counted as spots.
    static constexpr int kNoFilterMeasurements = 1;
    static constexpr int kWithoutImageChain = 2;
    static constexpr int kSharedSources = 4;

    // A probed image over the data and the frame (which may be null), reusing the buffer (one of
    // its own when null and a frame is given); null without data.
    static CRefcountPtr<ProbedThermoDoc> Create(ThermoDocProbedData* data, CThermo* thermo,
                                                ThermoDocProbeTempBuffer* buffer, int flags);
    ~ProbedThermoDoc() override;

    CThermo* GetThermo() override { return m_thermo; }
    ThermoProbe* GetProbe(int kind, const CString& objectName) override;
    ThermoProbe* GetProbeAt(int kind, int position) override;
    ThermoProbe* FindProbe(const CString& name) override;
    bool GetMeasurements(const CString& name, std::vector<int>& measurements) override;
    bool GetDefaultMeasurement(const CString& name, int& measurement) override;
    int GetProbeCount(int kind) override;
    const ThermoProbeNameConverter& GetNameConverter() override;

    // The evaluated source of one of the data's objects (spot, line or area); null for any other.
    ThermoProbe* GetObjectProbe(AnaObject* object);
    ThermoDocProbedData* GetData() const { return m_data; }
    int GetFlags() const { return m_flags; }

private:
    ProbedThermoDoc(ThermoDocProbedData* data, CThermo* thermo, ThermoDocProbeTempBuffer* buffer, int flags);
    // Moves an automatic hot or cold spot to the point found for it (the seeking runs once).
    void PlaceExtremaSpot(AnaObject* spot);
    bool PassesKind(int kind, const AnaObject* object) const;
    // The kind source a name resolves to without binding objects; null when none.
    ThermoProbe* ResolveForMeasurements(const CString& name);

    struct CacheEntry
    {
        AnaObject* object;
        std::shared_ptr<CachedThermoProbe> probe;
    };

    CRefcountPtr<ThermoDocProbedData> m_data;
    CRefcountPtr<ThermoDocProbeTempBuffer> m_buffer;
    CRefcountPtr<CThermo> m_thermo;
    int m_flags;
    std::unique_ptr<FilterOutsideAccessProbedData> m_access;
    ThermoProbeObjectSpot m_spot;
    ThermoProbeObjectLine m_line;
    ThermoProbeObjectArea m_area;
    ThermoProbeDelta m_delta;
    ThermoProbeGroup m_group;
    ThermoProbeMetadata m_metadata;
    ThermoProbeConditionState m_condition;
    int m_seekDone = 0;
    std::vector<CPoint> m_hot;
    std::vector<CPoint> m_cold;
    std::vector<CacheEntry> m_cache;
};
} // namespace quarnet
