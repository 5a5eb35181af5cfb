#pragma once
// Converts measurement-source names between their stored and shown forms and tells a name's kind,
// through unbound sources of every kind made without a thermogram (which judge measurements by
// the numbers of images with temperatures). One shared instance serves the probed images; windows
// that need their own build one.

#include "feedcore/ThermoProbe.h"
#include "korvalis/probes/ThermoProbes.h"

#include <array>

namespace quarnet
{
class ProbedByThermoDocNameConverter : public ThermoProbeNameConverter
{
public:
    ProbedByThermoDocNameConverter();
    // The instance shared by all probed images, made on first use.
    static const ProbedByThermoDocNameConverter& Shared();

    // The first kind whose internal word is the name's first word.
    bool GetKind(const CString& name, e_ThermoProbeType& kind) const override;
    // The kind word and object part in the other form joined by a blank; a name no kind accepts
    // converts to itself (without leading white space).
    void ToDisplayName(CString& display, const CString& internal) const override;
    void ToInternalName(CString& internal, const CString& display) const override;
    void MeasurementDisplayName(CString& display, int measurement) const override;

private:
    ThermoProbeObjectSpot m_spot{nullptr};
    ThermoProbeObjectArea m_area{nullptr};
    ThermoProbeObjectLine m_line{nullptr};
    ThermoProbeDelta m_delta{nullptr};
    ThermoProbeGroup m_group{nullptr};
    ThermoProbeMetadata m_metadata{nullptr};
    ThermoProbeConditionState m_condition{nullptr, nullptr};
    // In kind order: spot, area, line, delta, group, metadata, condition.
    std::array<const ThermoProbe*, e_ThermoProbeTypeCount> m_table;
};
} // namespace quarnet
