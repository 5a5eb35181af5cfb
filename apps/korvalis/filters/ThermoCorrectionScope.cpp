/*
 * Lets a correction set act on a thermogram until the scope object dies. The constructors hand the
 * set a restore point along with the thermogram, and the destructors play that point back. With a
 * null thermogram nothing is written or restored, so both ends test m_thermo first.
 */
#include "korvalis/filters/ThermoCorrectionScope.h"

#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ThermoMemberPoint.h"
#include "korvalis/filters/AnaFilterEmissivity.h"

#include <memory>

namespace quarnet
{
ThermoCorrectionScope::ThermoCorrectionScope(CThermo* thermo, const CCorrectParameterSet* set) : m_thermo(thermo)
{
    Apply(set);
}

ThermoCorrectionScope::ThermoCorrectionScope(CThermo* thermo, const AnaFilterEmissivity* filter)
    : m_thermo(filter ? thermo : nullptr)
{
    // Without a filter m_thermo is already null, so Apply returns before it records even the
    // intensity offset.
    Apply(filter ? &filter->GetCorrectParameters() : nullptr);
}

void ThermoCorrectionScope::Apply(const CCorrectParameterSet* set)
{
    if (!m_thermo)
        return;
    // No destructor runs for an object whose constructor throws, so the undo cannot be left to it.
    try
    {
        if (set)
            set->UpdateTPO(m_thermo, &m_restore);
        m_restore.AddMember(std::make_unique<ThermoMemberPoint<double>>(&CThermo::m_intensityOffset, *m_thermo));
    }
    catch (...)
    {
        // What was written so far goes back before the failure leaves the constructor.
        m_restore.Restore(*m_thermo);
        throw;
    }
}

ThermoCorrectionScope::~ThermoCorrectionScope()
{
    if (!m_thermo)
        return;
    try
    {
        m_restore.Restore(*m_thermo);
    }
    catch (...)
    {
    }
}

CompositeCorrectionScope::CompositeCorrectionScope(CThermo* thermo, const CCorrectParameterSet& set)
    : m_thermo(thermo), m_composite(thermo)
{
    if (!m_thermo)
        return;
    m_points.resize(size_t(m_composite.GetImageCount()) + 1);
    set.UpdateTPO(m_thermo, &m_points[0]);
    for (int i = 0; i < m_composite.GetImageCount(); ++i)
        if (const CThermo* image = m_composite.GetImage(i))
            set.UpdateTPO(const_cast<CThermo*>(image), &m_points[size_t(i) + 1]);
}

CompositeCorrectionScope::~CompositeCorrectionScope()
{
    if (!m_thermo)
        return;
    // Undoes in the opposite order to the constructor, last component first and the main image at
    // the end. Each restore has its own try, so one failure does not keep the others from running.
    for (int i = m_composite.GetImageCount() - 1; i >= 0; --i)
        if (const CThermo* image = m_composite.GetImage(i); image && size_t(i) + 1 < m_points.size())
            try
            {
                m_points[size_t(i) + 1].Restore(*const_cast<CThermo*>(image));
            }
            catch (...)
            {
            }
    if (!m_points.empty())
        try
        {
            m_points[0].Restore(*m_thermo);
        }
        catch (...)
        {
        }
    m_points.clear();
}
} // namespace quarnet
