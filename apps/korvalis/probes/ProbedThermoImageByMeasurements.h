#pragma once
// A probed image without a thermogram that offers just a given list of measurements, grouped by
// source name in the list's order, so that the measurement dialog can pick among the measurements
// stored in a trend file. It is also the one source it hands out: the entry made current by the
// last lookup. No source gives a value.

#include "feedcore/ThermoProbe.h"
#include "korvalis/probes/ProbedByThermoDocNameConverter.h"
#include "korvalis/probes/ProbedThermoDoc.h"

#include <vector>

namespace quarnet
{
class ProbedThermoImageByMeasurements : public ProbedThermoImage, public ThermoProbe
{
public:
    static CRefcountPtr<ProbedThermoImage> Create(const std::vector<ThermoProbeMeasurementId>& ids);

    CThermo* GetThermo() override { return nullptr; }
    ThermoProbe* GetProbe(int, const CString&) override { return nullptr; }
    ThermoProbe* GetProbeAt(int kind, int position) override;
    ThermoProbe* FindProbe(const CString& name) override;
    bool GetMeasurements(const CString& name, std::vector<int>& measurements) override;
    bool GetDefaultMeasurement(const CString& name, int& measurement) override;
    int GetProbeCount(int kind) override;
    const ThermoProbeNameConverter& GetNameConverter() override { return m_converter; }

    e_ThermoProbeType GetKind() const override { return KindOf(m_current); }
    CString GetDisplayName() const override;
    CString GetObjectName() const override;
    int GetDefaultMeasurement() const override;
    bool IsMeasurementValid(int measurement) const override;
    bool GetValue(int, double&) const override { return false; }
    bool MatchInternalName(const CString&, CString*) const override { return false; }
    bool MatchDisplayName(const CString&, CString*) const override { return false; }
    bool ObjectNameToDisplay(const CString&, CString&) const override { return false; }
    bool ObjectNameToInternal(const CString&, CString&) const override { return false; }

private:
    struct Entry
    {
        CString name;
        std::vector<int> measurements;
    };
    explicit ProbedThermoImageByMeasurements(const std::vector<ThermoProbeMeasurementId>& ids);
    // The kind the converter gives the name; an area when it knows none.
    e_ThermoProbeType KindOf(const CString& name) const;
    const Entry* FindNoCase(const CString& name) const;

    ProbedByThermoDocNameConverter m_converter;
    std::vector<Entry> m_entries;
    CString m_current;
    std::vector<int> m_currentMeasurements;
};
} // namespace quarnet
