#include "kalo/core/ConversionTableCache.h"

#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "win/Exception.h"
#include "win/Parallel.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace quarnet
{

ConversionKey ConversionKey::FromThermo(const CThermo* thermo)
{
    ConversionKey key;
    key.emissivity = thermo->m_emissivity;
    key.ambient = thermo->m_ambient;
    key.fullMin = thermo->m_fullMin;
    key.fullMax = thermo->m_fullMax;
    std::copy(std::begin(thermo->m_A), std::end(thermo->m_A), key.A);
    key.transmission = thermo->m_transmission;
    key.calibrationTable = thermo->m_calibrationTable;
    key.signalBase = thermo->m_signalBase;
    key.sensitivity = thermo->m_sensitivity;
    key.temperatureValues = (thermo->m_valueFlags & CThermo::vfTemperatureMetric) != 0;
    key.unit = CurrentTemperatureUnitIndex();
    return key;
}

bool ConversionKey::operator<(const ConversionKey& o) const
{
    // Field by field with <, so two keys are equal when neither is less.
    auto less = [](auto a, auto b, bool& decided)
    {
        if (a < b)
        {
            decided = true;
            return true;
        }
        if (b < a)
            decided = true;
        return false;
    };
    bool decided = false;
    bool result = less(emissivity, o.emissivity, decided);
    if (decided)
        return result;
    if (result = less(ambient, o.ambient, decided); decided)
        return result;
    if (result = less(fullMin, o.fullMin, decided); decided)
        return result;
    if (result = less(fullMax, o.fullMax, decided); decided)
        return result;
    for (int i = 0; i < 5; ++i)
        if (result = less(A[i], o.A[i], decided); decided)
            return result;
    if (result = less(transmission, o.transmission, decided); decided)
        return result;
    if (result = less(static_cast<uint64_t>(calibrationTable), static_cast<uint64_t>(o.calibrationTable), decided);
        decided)
        return result;
    if (result = less(signalBase, o.signalBase, decided); decided)
        return result;
    if (result = less(sensitivity, o.sensitivity, decided); decided)
        return result;
    if (result = less(temperatureValues, o.temperatureValues, decided); decided)
        return result;
    return less(unit, o.unit, decided);
}

void ThrowConversionTableMemory()
{
    AfxThrowMemoryException();
}

template class CConversionTableCacheT<ConversionKey>;

namespace
{

void BuildUniversalTable(int length, const CThermo* thermo, double* table)
{
    CreateConversionTable(length, thermo, table);
}

// Raw or signal value to the Universal temperature: A1 is the resolution in Kelvin per digit,
// A2 the digit range, the signal base the base temperature in Kelvin. A value more than half a
// digit above the range is invalid; any other is value x A1 + base, in the current unit when the
// thermogram holds temperatures.
struct UniversalRule
{
    explicit UniversalRule(const CThermo* thermo)
        : resolution(thermo->m_A[1]), range(thermo->m_A[2]), base(thermo->m_signalBase),
          temperatures((thermo->m_valueFlags & CThermo::vfTemperatureMetric) != 0), unit(CurrentTemperatureUnit()),
          invalid(InvalidTemperature())
    {
    }
    double resolution;
    double range;
    double base;
    bool temperatures;
    const _unit::Unit& unit;
    double invalid;
};

} // namespace

CConversionTableCache& UniversalConversionCache()
{
    static CConversionTableCache cache(BuildUniversalTable);
    return cache;
}

const double* GetCachedConversionTable(const CThermo* thermo)
{
    return UniversalConversionCache().GetCachedConversionTable(thermo);
}

namespace
{
// Values by the Universal rule, with the unit's conversion chosen before the loop, so that the
// compiler can vectorise it.
template <int UnitIndex, class Value>
void ConvertValuesByUniversalRule(const Value& valueAt, double* out, int first, int last, double resolution,
                                  double base, double range, double invalid)
{
    for (int x = first; x < last; ++x)
    {
        const double value = valueAt(x);
        const double converted = KelvinToUnit<UnitIndex>(value * resolution + base);
        out[x] = value - range > 0.5 ? invalid : converted;
    }
}

template <class Value>
void ConvertByUniversalRule(const UniversalRule& rule, const Value& valueAt, double* out, int first, int last)
{
    // Values that are no temperatures stay in Kelvin, as Kelvin values do.
    const int unit = rule.temperatures ? rule.unit.GetIndex() : 0;
    if (unit == 1)
        ConvertValuesByUniversalRule<1>(valueAt, out, first, last, rule.resolution, rule.base, rule.range,
                                        rule.invalid);
    else if (unit == 2)
        ConvertValuesByUniversalRule<2>(valueAt, out, first, last, rule.resolution, rule.base, rule.range,
                                        rule.invalid);
    else
        ConvertValuesByUniversalRule<0>(valueAt, out, first, last, rule.resolution, rule.base, rule.range,
                                        rule.invalid);
}
} // namespace

double* CreateConversionTable(int length, const CThermo* thermo, double* table)
{
    if (length <= 0)
        return table;
    if (!table)
    {
        try
        {
            table = new double[static_cast<size_t>(length)];
        }
        catch (const std::bad_alloc&)
        {
            AfxThrowMemoryException();
        }
    }
    std::fill_n(table, length, 0.0);
    // Every frame of a sequence in this format has a resolution and base of its own, so playing one
    // builds a table per frame: the entries are filled in blocks on every core.
    const UniversalRule rule(thermo);
    constexpr int kBlock = 8192;
    double* entries = table;
    concurrency::parallel_for(0, (length + kBlock - 1) / kBlock,
                              [&](int block)
                              {
                                  ConvertByUniversalRule(
                                      rule, [](int i) { return static_cast<double>(i); }, entries, block * kBlock,
                                      std::min(length, (block + 1) * kBlock));
                              });
    return table;
}

void ConvertSignalsToTemperatures(int signalStride, int outStride, const RECT& rect, const double* signals, double* out,
                                  const CThermo* thermo)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    const UniversalRule rule(thermo);
    concurrency::parallel_for(static_cast<int>(rect.top), static_cast<int>(rect.bottom),
                              [&](int y)
                              {
                                  const double* in = signals + static_cast<ptrdiff_t>(y) * signalStride;
                                  ConvertByUniversalRule(
                                      rule, [in](int x) { return in[x]; }, out + static_cast<ptrdiff_t>(y) * outStride,
                                      static_cast<int>(rect.left), static_cast<int>(rect.right));
                              });
}

void ApplyConversionTable(int rawStride, int outStride, const RECT& rect, const WORD* raw, double* out,
                          const double* table)
{
    const int left = rect.left, right = rect.right;
    concurrency::parallel_for(static_cast<int>(rect.top), static_cast<int>(rect.bottom),
                              [&](int y)
                              {
                                  const WORD* in = raw + static_cast<ptrdiff_t>(y) * rawStride;
                                  double* row = out + static_cast<ptrdiff_t>(y) * outStride;
                                  for (int x = left; x < right; ++x)
                                      row[x] = table[in[x]];
                              });
}

} // namespace quarnet
