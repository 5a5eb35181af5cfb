#pragma once
// Measurement sources: a spot, line or area analysis object, the difference of two objects, a
// group of all objects of one kind, the metadata of an image of a composite thermogram, or the
// state of an automation condition. Each has a name in an internal form, which is stored, and a
// display form, which is shown: a kind word, a blank and an object part. Sources are values owned
// by a probed image (one per kind), which binds them to the objects of its frame.

#include "feedcore/ThermoProbe.h"
#include "kalo/core/AutomationState.h"
#include "win/String.h"

#include <cstdint>
#include <vector>

namespace quarnet
{
class AnaFilterList;
class AnaObject;
class CThermo;
class FilterOutsideAccess;
class KaloAutomationState;
class KaloMetadataValues;
class ProbedThermoDoc;

// The unset marker of a statistic (the smallest positive double).
double ThermoProbeUnsetValue();

// (whole, first word, rest): whole is the name without leading white space, the first word runs
// to the first blank or tab (all of whole when there is none), rest is what follows that
// character, trimmed at both ends.
void SplitSourceName(const CString& name, CString& whole, CString& first, CString& rest);
// The kind part alone when the object part is empty, the object part alone when the kind part is
// empty, else both joined by one blank.
CString JoinSourceName(const CString& kindPart, const CString& objectPart);
// A temperature measurement's counterpart on images without temperatures (0-5 to 10-15, 17 to
// 19, 18 to 20); others unchanged.
int MapMeasurementForUnit(int measurement);

// Sources whose names a converter can read.
class ThermoProbeConvertBase : public ThermoProbe
{
};

// Sources with a kind word of their own (every kind but the group).
class ThermoProbeObjectBase : public ThermoProbeConvertBase
{
public:
    e_ThermoProbeType GetKind() const override { return m_kind; }
    // The kind words are compared without regard to case.
    bool MatchInternalName(const CString& word, CString* display) const override;
    bool MatchDisplayName(const CString& word, CString* internal) const override;
    // Object parts read the same in both forms.
    bool ObjectNameToDisplay(const CString& part, CString& display) const override;
    bool ObjectNameToInternal(const CString& part, CString& internal) const override;
    virtual CString GetInternalName() const;
    virtual CString GetKindDisplayName() const;

protected:
    ThermoProbeObjectBase(e_ThermoProbeType kind, const char* key, const char* text)
        : m_kind(kind), m_key(key), m_text(text)
    {
    }

private:
    e_ThermoProbeType m_kind;
    const char* m_key;
    const char* m_text;
};

// The source of one analysis object of a kind (spot, line, area).
class ThermoProbeObjectSource : public ThermoProbeObjectBase
{
public:
    CString GetDisplayName() const override;
    CString GetObjectName() const override;
    // Remembers the object, lets the object's own filters prepare its values on the probed image
    // (mode: leave the image chain out) and reads them; nothing without a thermogram or object.
    void Bind(AnaObject* object, AnaFilterList* imageFilters, bool mode, FilterOutsideAccess* access);
    void Unbind() { m_object = nullptr; }
    AnaObject* GetObject() const { return m_object; }
    virtual void Refresh() = 0;

protected:
    ThermoProbeObjectSource(e_ThermoProbeType kind, const char* key, const char* text, CThermo* thermo);
    // Temperature numbers (true) or raw numbers.
    bool Temperatures() const { return m_temperatures; }

    CThermo* m_thermo;
    bool m_temperatures;
    AnaObject* m_object = nullptr;
};

class ThermoProbeObjectSpot : public ThermoProbeObjectSource
{
public:
    explicit ThermoProbeObjectSpot(CThermo* thermo);
    int GetDefaultMeasurement() const override;
    bool IsMeasurementValid(int measurement) const override;
    bool GetValue(int measurement, double& value) const override;
    void Refresh() override;

private:
    double m_value = 0;
};

class ThermoProbeObjectLine : public ThermoProbeObjectSource
{
public:
    explicit ThermoProbeObjectLine(CThermo* thermo);
    int GetDefaultMeasurement() const override;
    bool IsMeasurementValid(int measurement) const override;
    bool GetValue(int measurement, double& value) const override;
    void Refresh() override;

private:
    double m_min = 0, m_avg = 0, m_max = 0;
    int m_peaks = 0, m_valleys = 0;
};

class ThermoProbeObjectArea : public ThermoProbeObjectSource
{
public:
    explicit ThermoProbeObjectArea(CThermo* thermo);
    int GetDefaultMeasurement() const override;
    bool IsMeasurementValid(int measurement) const override;
    bool GetValue(int measurement, double& value) const override;
    void Refresh() override;

private:
    double m_min = 0, m_avg = 0, m_max = 0, m_std = 0, m_count = 0, m_percent = 0;
};

// The difference of two objects' values.
class ThermoProbeDelta : public ThermoProbeObjectBase
{
public:
    explicit ThermoProbeDelta(CThermo* thermo);
    CString GetDisplayName() const override;
    CString GetObjectName() const override;
    int GetDefaultMeasurement() const override;
    bool IsMeasurementValid(int measurement) const override;
    bool GetValue(int measurement, double& value) const override;

    // The object part "caption-caption" looked up among the objects by short caption; the parts'
    // sources come from the probed image. Nothing is bound unless both captions name objects.
    void Bind(const CString& objectPart, const std::vector<AnaObject*>& objects, ProbedThermoDoc* image);
    // The pair itself.
    void BindPair(AnaObject* first, AnaObject* second, ProbedThermoDoc* image);
    // Only the kinds of the two parts from their caption prefixes (for measurement lists); false
    // unless both resolve.
    bool ResolveKinds(const CString& objectPart);
    void Clear();

private:
    AnaObject* m_first = nullptr;
    AnaObject* m_second = nullptr;
    const ThermoProbe* m_firstPart = nullptr;
    const ThermoProbe* m_secondPart = nullptr;
    CString m_firstCaption, m_secondCaption;
    ThermoProbeObjectSpot m_spot;
    ThermoProbeObjectLine m_line;
    ThermoProbeObjectArea m_area;
};

// All objects of one kind ("All Points", "All Lines", "All Areas").
class ThermoProbeGroup : public ThermoProbeConvertBase
{
public:
    explicit ThermoProbeGroup(CThermo* thermo);
    e_ThermoProbeType GetKind() const override { return e_ThermoProbeTypeGroup; }
    CString GetDisplayName() const override;
    CString GetObjectName() const override;
    int GetDefaultMeasurement() const override;
    bool IsMeasurementValid(int measurement) const override;
    bool GetValue(int measurement, double& value) const override;
    bool MatchInternalName(const CString& word, CString* display) const override;
    bool MatchDisplayName(const CString& word, CString* internal) const override;
    bool ObjectNameToDisplay(const CString& part, CString& display) const override;
    bool ObjectNameToInternal(const CString& part, CString& internal) const override;

    // Clears the members; the name's object part must be Points, Lines or Areas (without regard
    // to case). The bound flag becomes the result.
    bool Parse(const CString& name);
    // Parse, then the sources of all objects of the kind.
    bool Bind(const CString& name, const std::vector<AnaObject*>& objects, ProbedThermoDoc* image);
    // Group kind 0 points, 1 lines, 2 areas, directly.
    void BindKind(int kind, const std::vector<AnaObject*>& objects, ProbedThermoDoc* image);

private:
    bool m_temperatures;
    int m_bound = 0;
    int m_kind = 0;
    std::vector<const ThermoProbe*> m_members;
};

// The metadata of one image of a composite thermogram.
class ThermoProbeMetadata : public ThermoProbeObjectBase
{
public:
    explicit ThermoProbeMetadata(CThermo* thermo);
    CString GetDisplayName() const override;
    CString GetObjectName() const override;
    int GetDefaultMeasurement() const override { return e_ThermoProbeMetadata0; }
    bool IsMeasurementValid(int measurement) const override;
    bool GetValue(int measurement, double& value) const override;
    // Empty: the first image; else the 1-based image number, bound when that image exists.
    void Bind(const CString& objectPart);
    // The n-th non-empty image (0-based).
    void BindAt(int position);
    // Measurement 26 is offered only with the program's expert features (read when made).
    void SetExpertFeatures(bool on) { m_expert = on; }

private:
    bool m_expert;
    CThermo* m_thermo;
    const CThermo* m_image = nullptr;
    CString m_number;
};

// The state of an automation condition, or of one of its parts ("name::P2").
class ThermoProbeConditionState : public ThermoProbeObjectBase
{
public:
    // The state given, else the one attached to the thermogram.
    ThermoProbeConditionState(CThermo* thermo, KaloAutomationState* state);
    ~ThermoProbeConditionState() override;
    CString GetDisplayName() const override;
    CString GetObjectName() const override;
    int GetDefaultMeasurement() const override { return e_ThermoProbeConditionState; }
    bool IsMeasurementValid(int measurement) const override;
    bool GetValue(int measurement, double& value) const override;

    void Bind(const CString& objectPart);
    // The n-th entry of the enumeration: each visible condition, then (with expert features) each
    // of its parts when it has two or more.
    void BindAt(int position);
    int GetEntryCount() const;
    // Part entries and values 24, 25 only with the program's expert features (read when made).
    void SetExpertFeatures(bool on) { m_expert = on; }

private:
    struct Entry
    {
        CString name;
        int64_t part;
    };
    std::vector<Entry> Enumerate() const;

    bool m_expert;
    CRefcountPtr<KaloAutomationState> m_state;
    CString m_name;
    int64_t m_part = -1;
};

// "name::P" + (part + 1), or the name alone for the whole condition (-1).
CString FormatConditionPart(const CString& name, int64_t part);
// The condition name and the part identifier (-1: the whole condition) of an object part.
void ParseConditionPart(const CString& text, CString& name, int64_t& part);
} // namespace quarnet
