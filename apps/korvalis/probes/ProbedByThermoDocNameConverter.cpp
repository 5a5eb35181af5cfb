/*
 * Translates source names by splitting off the first word and offering it to one unbound source
 * per kind, in table order. The source that accepts it also converts the rest of the name, and the
 * two parts are joined again.
 */
#include "korvalis/probes/ProbedByThermoDocNameConverter.h"

namespace quarnet
{
// The order must follow e_ThermoProbeType, because GetKind casts the table position to the kind.
// The entries point to this instance's own members.
ProbedByThermoDocNameConverter::ProbedByThermoDocNameConverter()
    : m_table{&m_spot, &m_area, &m_line, &m_delta, &m_group, &m_metadata, &m_condition}
{
}

const ProbedByThermoDocNameConverter& ProbedByThermoDocNameConverter::Shared()
{
    // Thread-safe first use; it stays until the program ends.
    static const ProbedByThermoDocNameConverter converter;
    return converter;
}

bool ProbedByThermoDocNameConverter::GetKind(const CString& name, e_ThermoProbeType& kind) const
{
    CString whole, first, rest;
    SplitSourceName(name, whole, first, rest);
    // Only the first word is judged, so a known kind with a malformed object part still succeeds.
    // On failure kind is left unchanged.
    for (size_t i = 0; i < m_table.size(); ++i)
        if (m_table[i]->MatchInternalName(first, nullptr))
        {
            kind = static_cast<e_ThermoProbeType>(i);
            return true;
        }
    return false;
}

void ProbedByThermoDocNameConverter::ToDisplayName(CString& display, const CString& internal) const
{
    CString whole, first, rest;
    SplitSourceName(internal, whole, first, rest);
    for (const ThermoProbe* probe : m_table)
    {
        // Declared anew for each source, so a kind word matched by a source that then rejects the
        // object part is not carried over.
        CString kindWord, objectPart;
        if (probe->MatchInternalName(first, &kindWord) && probe->ObjectNameToDisplay(rest, objectPart))
        {
            display = JoinSourceName(kindWord, objectPart);
            return;
        }
    }
    display = whole;
}

void ProbedByThermoDocNameConverter::ToInternalName(CString& internal, const CString& display) const
{
    CString whole, first, rest;
    SplitSourceName(display, whole, first, rest);
    for (const ThermoProbe* probe : m_table)
    {
        CString kindWord, objectPart;
        // Both parts must be accepted; otherwise the search goes on with the next kind.
        if (probe->MatchDisplayName(first, &kindWord) && probe->ObjectNameToInternal(rest, objectPart))
        {
            internal = JoinSourceName(kindWord, objectPart);
            return;
        }
    }
    internal = whole;
}

void ProbedByThermoDocNameConverter::MeasurementDisplayName(CString& display, int measurement) const
{
    display = DisplayName(static_cast<e_ThermoProbeMeasurement>(measurement), 0);
}
} // namespace quarnet
