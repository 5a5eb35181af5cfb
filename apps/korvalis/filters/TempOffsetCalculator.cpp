/*
 * Offset calculators answer a run in one of two ways. The reference kind gives a constant zero
 * offset but hands out a measured and a reference value, while the table kind turns the
 * measurement's current value into an offset through LookUp. Both read that value from the
 * FilterOutsideAccess at call time, so the result follows the run it is asked for.
 */
#include "korvalis/filters/TempOffsetCalculator.h"

#include "korvalis/filters/AnaFilter.h"
#include "korvalis/filters/FilterOutsideAccess.h"

namespace quarnet
{
TempOffsetCalculator* FindTempOffsetCalculator(const AnaFilter* filter)
{
    // A dynamic_cast of null yields null, so a null filter ends up with no calculator without a
    // test of its own.
    const auto* source = dynamic_cast<const TempOffsetCalculatorSource*>(filter);
    return source ? source->GetCalculator() : nullptr;
}

bool HasReferenceCalculator(const AnaFilter* filter)
{
    const TempOffsetCalculator* calculator = FindTempOffsetCalculator(filter);
    return calculator && calculator->IsReference();
}

bool TempOffsetCalculatorReference::GetMeasurementId(ObjectMeasurementKey& id) const
{
    id = m_id;
    return true;
}

double TempOffsetCalculatorReference::ComputeOffset(FilterOutsideAccess&, CThermo*)
{
    // The reference only steers the emissivity filter's intensity correction.
    return 0.0;
}

bool TempOffsetCalculatorReference::GetReferencePair(FilterOutsideAccess& access, double& measured, double& reference)
{
    double value = 0.0;
    if (!access.GetMeasurement(m_id, &value))
        return false;
    measured = value;
    reference = m_reference;
    return true;
}

bool TempOffsetCalculatorTable::GetMeasurementId(ObjectMeasurementKey& id) const
{
    id = m_id;
    return true;
}

double TempOffsetCalculatorTable::ComputeOffset(FilterOutsideAccess& access, CThermo*)
{
    if (m_table.size() < 2)
        return 0.0;
    double value = 0.0;
    if (!access.GetMeasurement(m_id, &value))
        return 0.0;
    return LookUp(value);
}

// With entries 10:1 and 20:3, 15 gives 2 when linear and 1 when stepwise; 25 gives 4 or 3, and 5
// gives 0 or 1.
double TempOffsetCalculatorTable::LookUp(double v) const
{
    if (m_table.size() < 2)
        return 0.0;
    // line(a, b): the straight line through entries a and b, evaluated from a.
    const auto line = [v](Table::const_iterator a, Table::const_iterator b)
    { return a->second + (b->second - a->second) * (v - a->first) / (b->first - a->first); };
    const auto first = m_table.begin();
    const auto last = std::prev(m_table.end());
    if (v > last->first)
        return m_linear ? line(last, std::prev(last)) : last->second;
    // Never the end iterator, since values above the last key have already returned.
    const auto r = m_table.lower_bound(v); // first entry with key >= v
    if (r->first == v)
        return r->second;
    if (r == first)
        return m_linear ? line(first, std::next(first)) : first->second;
    const auto below = std::prev(r);
    return m_linear ? line(below, r) : below->second;
}
} // namespace quarnet
