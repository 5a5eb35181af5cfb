#pragma once
// A measurement source as the realtime framework sees it: a kind, names, the measurements it
// offers and their values. The program implements it for its analysis objects, groups, metadata and
// condition states; CachedThermoProbe keeps a copy that outlives the source it was taken from.

#include "feedcore/ThermoProbeNames.h"
#include "win/String.h"

#include <array>

namespace quarnet
{
class ThermoProbe
{
public:
    virtual ~ThermoProbe() = default;
    virtual e_ThermoProbeType GetKind() const = 0;
    // The display name of the bound source, and the object part of its name.
    virtual CString GetDisplayName() const = 0;
    virtual CString GetObjectName() const = 0;
    // The measurement offered first.
    virtual int GetDefaultMeasurement() const = 0;
    virtual bool IsMeasurementValid(int measurement) const = 0;
    // The value of a measurement; false when the source cannot give it.
    virtual bool GetValue(int measurement, double& value) const = 0;
    // Whether the word is the source kind's internal (display) word; the other form is written
    // when an output is given.
    virtual bool MatchInternalName(const CString& word, CString* display) const = 0;
    virtual bool MatchDisplayName(const CString& word, CString* internal) const = 0;
    // The object part of a name in the other form; false when the part is not one of the kind's.
    virtual bool ObjectNameToDisplay(const CString& part, CString& display) const = 0;
    virtual bool ObjectNameToInternal(const CString& part, CString& internal) const = 0;
};

// Converts measurement-source names between their stored (internal) and shown (display) forms and
// tells the kind of a name. A name that is not understood converts to itself.
class ThermoProbeNameConverter
{
public:
    virtual ~ThermoProbeNameConverter() = default;
    virtual bool GetKind(const CString& name, e_ThermoProbeType& kind) const = 0;
    virtual void ToDisplayName(CString& display, const CString& internal) const = 0;
    virtual void ToInternalName(CString& internal, const CString& display) const = 0;
    virtual void MeasurementDisplayName(CString& display, int measurement) const = 0;
};

// A copy of a source taken when it is made: its kind, names, default and each measurement's
// validity and value. Name conversions are the original kind's business and answer false here.
class CachedThermoProbe : public ThermoProbe
{
public:
    explicit CachedThermoProbe(const ThermoProbe& probe);

    e_ThermoProbeType GetKind() const override { return m_kind; }
    CString GetDisplayName() const override { return m_displayName; }
    CString GetObjectName() const override { return m_objectName; }
    int GetDefaultMeasurement() const override { return m_default; }
    bool IsMeasurementValid(int measurement) const override;
    bool GetValue(int measurement, double& value) const override;
    bool MatchInternalName(const CString&, CString*) const override { return false; }
    bool MatchDisplayName(const CString&, CString*) const override { return false; }
    bool ObjectNameToDisplay(const CString&, CString&) const override { return false; }
    bool ObjectNameToInternal(const CString&, CString&) const override { return false; }

private:
    struct Entry
    {
        bool valid = false;
        bool hasValue = false;
        double value = 0;
    };
    e_ThermoProbeType m_kind;
    CString m_displayName;
    CString m_objectName;
    int m_default;
    std::array<Entry, e_ThermoProbeMeasurementCount> m_entries{};
};
} // namespace quarnet
