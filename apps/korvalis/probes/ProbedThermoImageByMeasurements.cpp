/*
 * Groups a flat list of measurement ids into one entry per source name and answers lookups from
 * these entries. A successful GetProbeAt or FindProbe copies the entry into m_current and
 * m_currentMeasurements and returns this object, so the source's own queries describe the latest
 * hit. A later hit therefore changes what an earlier pointer reports, and a failed lookup leaves
 * the current entry in place. The measurement queries that take a name read the entries directly
 * and do not touch this state.
 */
#include "korvalis/probes/ProbedThermoImageByMeasurements.h"

#include <algorithm>

namespace quarnet
{
CRefcountPtr<ProbedThermoImage>
ProbedThermoImageByMeasurements::Create(const std::vector<ThermoProbeMeasurementId>& ids)
{
    return CRefcountPtr<ProbedThermoImage>(new ProbedThermoImageByMeasurements(ids));
}

ProbedThermoImageByMeasurements::ProbedThermoImageByMeasurements(const std::vector<ThermoProbeMeasurementId>& ids)
{
    // Entries keep the order in which names first appear: the ids (A, 1), (B, 2), (A, 3) become A
    // with 1 and 3, then B with 2. Repeated measurements are kept.
    for (const ThermoProbeMeasurementId& id : ids)
    {
        auto entry =
            std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.name == id.source; });
        if (entry == m_entries.end())
            m_entries.push_back({id.source, {id.measurement}});
        else
            entry->measurements.push_back(id.measurement);
    }
}

e_ThermoProbeType ProbedThermoImageByMeasurements::KindOf(const CString& name) const
{
    e_ThermoProbeType kind = e_ThermoProbeTypeArea;
    // A name the converter does not know is thus counted and found among the areas.
    if (!m_converter.GetKind(name, kind))
        return e_ThermoProbeTypeArea;
    return kind;
}

// Names that differ only in case form separate entries, since grouping compares exactly; the first
// of them answers here.
const ProbedThermoImageByMeasurements::Entry* ProbedThermoImageByMeasurements::FindNoCase(const CString& name) const
{
    for (const Entry& entry : m_entries)
        if (entry.name.CompareNoCase(name) == 0)
            return &entry;
    return nullptr;
}

ThermoProbe* ProbedThermoImageByMeasurements::GetProbeAt(int kind, int position)
{
    int n = 0;
    for (const Entry& entry : m_entries)
    {
        if (KindOf(entry.name) != kind)
            continue;
        // Only entries of the wanted kind advance the counter, in step with GetProbeCount.
        if (n++ == position)
        {
            m_current = entry.name;
            m_currentMeasurements = entry.measurements;
            return this;
        }
    }
    return nullptr;
}

ThermoProbe* ProbedThermoImageByMeasurements::FindProbe(const CString& name)
{
    for (const Entry& entry : m_entries)
        if (entry.name == name)
        {
            m_current = entry.name;
            m_currentMeasurements = entry.measurements;
            return this;
        }
    return nullptr;
}

bool ProbedThermoImageByMeasurements::GetMeasurements(const CString& name, std::vector<int>& measurements)
{
    const Entry* entry = FindNoCase(name);
    if (!entry)
        return false;
    measurements.insert(measurements.end(), entry->measurements.begin(), entry->measurements.end());
    return true;
}

bool ProbedThermoImageByMeasurements::GetDefaultMeasurement(const CString& name, int& measurement)
{
    const Entry* entry = FindNoCase(name);
    if (!entry || entry->measurements.empty())
        return false;
    // The default is the measurement listed first for the source, not the smallest.
    measurement = entry->measurements.front();
    return true;
}

int ProbedThermoImageByMeasurements::GetProbeCount(int kind)
{
    return static_cast<int>(
        std::count_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return KindOf(e.name) == kind; }));
}

CString ProbedThermoImageByMeasurements::GetDisplayName() const
{
    CString display;
    m_converter.ToDisplayName(display, m_current);
    return display;
}

CString ProbedThermoImageByMeasurements::GetObjectName() const
{
    // The object name is what follows the last blank, so "A B C" gives "C"; a name without a blank
    // gives an empty string.
    const int blank = m_current.ReverseFind(' ');
    return blank < 0 ? CString() : m_current.Mid(blank + 1);
}

int ProbedThermoImageByMeasurements::GetDefaultMeasurement() const
{
    // Gives 0 until a lookup has made an entry current.
    return m_currentMeasurements.empty() ? 0 : m_currentMeasurements.front();
}

bool ProbedThermoImageByMeasurements::IsMeasurementValid(int measurement) const
{
    return std::find(m_currentMeasurements.begin(), m_currentMeasurements.end(), measurement) !=
           m_currentMeasurements.end();
}
} // namespace quarnet
