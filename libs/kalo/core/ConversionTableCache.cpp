#include "kalo/core/ConversionTableCache.h"

#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "win/Exception.h"
#include "win/Parallel.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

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
// A2 the digit range, the signal base the base temperature in Kelvin.
struct UniversalRule
{
    explicit UniversalRule(const CThermo* thermo)
        : resolution(thermo->m_A[1]), range(thermo->m_A[2]), base(thermo->m_signalBase),
          temperatures((thermo->m_valueFlags & CThermo::vfTemperatureMetric) != 0), unit(CurrentTemperatureUnit()),
          invalid(InvalidTemperature())
    {
    }
    double operator()(double value) const
    {
        if (value - range > 0.5)
            return invalid;
        const double kelvin = value * resolution + base;
        return temperatures ? unit.FromKelvin(&kelvin) : kelvin;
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
    const UniversalRule rule(thermo);
    for (int i = 0; i < length; ++i)
        table[i] = rule(static_cast<double>(i));
    return table;
}

namespace
{
// One row by the Universal rule: the same arithmetic as UniversalRule value by value, with the
// unit's conversion chosen before the loop, so that the compiler can vectorise it.
template <int UnitIndex, class Value>
void ConvertRowByUniversalRule(const Value* in, double* row, int left, int right, double resolution, double base)
{
    for (int x = left; x < right; ++x)
        row[x] = KelvinToUnit<UnitIndex>(static_cast<double>(in[x]) * resolution + base);
}

// The smallest raw value above the digit range (value - range > 0.5), as an integer: 65536 when
// none is (a range that is no number marks none).
int FirstRawAboveRange(double range)
{
    const double limit = range + 0.5;
    if (std::isnan(limit) || limit >= 65535.0)
        return 65536;
    if (limit < 0.0)
        return 0;
    return static_cast<int>(std::floor(limit)) + 1;
}

// The Universal rule over the rectangle, rows in parallel. Each frame of a sequence has a
// resolution and base of its own, so a table of every raw value would serve one frame only:
// converting the pixels themselves costs less.
template <class Value>
void ConvertByUniversalRule(int inStride, int outStride, const RECT& rect, const Value* values, double* out,
                            const CThermo* thermo)
{
    const UniversalRule rule(thermo);
    const int left = rect.left, right = rect.right;
    if (right <= left || rect.bottom <= rect.top)
        return;
    const double resolution = rule.resolution, base = rule.base, range = rule.range, invalid = rule.invalid;
    // Values that are no temperatures stay in Kelvin, as Kelvin values do.
    const int unit = rule.temperatures ? rule.unit.GetIndex() : 0;
    const int firstInvalid = FirstRawAboveRange(range);
    auto convertRow = [=](int y)
    {
        const Value* in = values + static_cast<ptrdiff_t>(y) * inStride;
        double* row = out + static_cast<ptrdiff_t>(y) * outStride;
        if (unit == 1)
            ConvertRowByUniversalRule<1>(in, row, left, right, resolution, base);
        else if (unit == 2)
            ConvertRowByUniversalRule<2>(in, row, left, right, resolution, base);
        else
            ConvertRowByUniversalRule<0>(in, row, left, right, resolution, base);
        // Values above the digit range are no measurements. Most rows hold none: their largest
        // value says so in a pass the compiler vectorises.
        if constexpr (std::is_integral_v<Value>)
        {
            Value largest = 0;
            for (int x = left; x < right; ++x)
                largest = std::max(largest, in[x]);
            if (static_cast<int>(largest) >= firstInvalid)
                for (int x = left; x < right; ++x)
                    if (static_cast<int>(in[x]) >= firstInvalid)
                        row[x] = invalid;
        }
        else
        {
            for (int x = left; x < right; ++x)
                if (static_cast<double>(in[x]) - range > 0.5)
                    row[x] = invalid;
        }
    };
    concurrency::parallel_for(static_cast<int>(rect.top), static_cast<int>(rect.bottom), convertRow);
}
} // namespace

void ConvertSignalsToTemperatures(int signalStride, int outStride, const RECT& rect, const double* signals, double* out,
                                  const CThermo* thermo)
{
    ConvertByUniversalRule(signalStride, outStride, rect, signals, out, thermo);
}

void ConvertRawToTemperatures(int rawStride, int outStride, const RECT& rect, const WORD* raw, double* out,
                              const CThermo* thermo)
{
    ConvertByUniversalRule(rawStride, outStride, rect, raw, out, thermo);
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
