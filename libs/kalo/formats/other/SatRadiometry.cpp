/*
 * Converts raw sensor values of a thermogram to temperatures and back, and translates the
 * calibration, parameters and date stamp between their stored form and CThermo. A raw value runs
 * through the calibration table to an apparent temperature, then through a fourth-power correction
 * for reflected radiance and transmission; the inverse takes the same steps backwards. Both
 * directions draw their constants from SatConversion::Make, so they stay consistent. Calibration
 * tables live in one registry, and whole images go through a cached kelvin table guarded by its
 * lock. The calibration has to be registered before ranges or pixels are converted.
 */
#include "kalo/formats/other/SatRadiometry.h"

#include "basalt/OleDate.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloTypeCommon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quarnet
{

namespace
{
// Saturated water-vapour density, g/m3 x 100, at every whole degree from -39 to 66 degrees Celsius.
constexpr int kWaterVapour[106] = {
    2,    3,    3,    3,    4,    4,    5,    7,    10,   15,   25,   34,   41,   48,   56,   61,   67,   74,
    81,   89,   98,   108,  118,  128,  140,  152,  166,  181,  198,  215,  234,  254,  275,  299,  324,  353,
    381,  413,  447,  484,  518,  554,  592,  633,  676,  722,  770,  822,  876,  933,  994,  1057, 1125, 1196,
    1271, 1350, 1434, 1522, 1614, 1722, 1814, 1922, 2036, 2155, 2280, 2411, 2549, 2700, 2845, 3004, 3170, 3345,
    3528, 3719, 3919, 4122, 4337, 4560, 4791, 5031, 5280, 5537, 5802, 6076, 6359, 6649, 6947, 7253, 7567, 7887,
    8214, 8547, 8885, 9229, 9577, 9928, 10282, 10639, 10996, 11353, 11709, 12062, 12411, 12756, 13093, 13422};

constexpr double kCelsiusZero = 273.15;

double Power4(double value)
{
    const double square = value * value;
    return square * square;
}

// Fills the cache's table with one entry per raw value, in kelvin; callers convert to the current
// unit after the lookup. Without a calibration every entry is NaN.
void BuildSatTable(int length, const CThermo* thermo, double* table)
{
    const SatConversion conversion = SatConversion::Make(thermo);
    for (int i = 0; i < length; ++i)
        table[i] = SatRawToKelvin(conversion, i);
}

// Reads the high nibble as tens and the low nibble as units: 0x59 gives 5 * 10 + 9 = 59.
int Bcd(uint8_t byte)
{
    return (byte >> 4) * 10 + (byte & 0x0F);
}

// The clamp to two digits keeps the tens within one nibble: 47 becomes 4 * 16 + 7 = 0x47, and 120
// is stored as 0x99.
uint8_t ToBcd(int value)
{
    value = std::clamp(value, 0, 99);
    return static_cast<uint8_t>((value / 10) * 16 + value % 10);
}
} // namespace

CCalibrationTableRegistry& SatCalibrationTables()
{
    // A function-local static is constructed on the first call, so the registry can be used during
    // static initialisation elsewhere.
    static CCalibrationTableRegistry registry;
    return registry;
}

bool SatBuildCalibrationTable(CThermo* thermo, const SatCalibrationArrays& arrays)
{
    // The count comes from the arrays themselves; the clamp keeps the highest index used, n + 1,
    // at 63 or below, the last word.
    const int n = std::clamp<int>(arrays.temperature[1], 0, SatCalibrationArrays::kMaxPoints);
    auto table = std::make_unique<CConversionTable>();
    // Each point goes in twice, once per direction, so that the table can be searched by raw value
    // and by temperature.
    for (int k = 2; k < n + 2; ++k)
    {
        const double raw = arrays.raw[k];
        const double celsius = arrays.temperature[k] * 0.1;
        table->AddPoint(CConversionTable::e_Forward, raw, celsius);
        table->AddPoint(CConversionTable::e_Reverse, celsius, raw);
    }
    if (table->GetPointCount(CConversionTable::e_Forward) < 2 || table->GetPointCount(CConversionTable::e_Reverse) < 3)
        return false;
    // Ownership passes on only here; on the early return above, the unique_ptr still frees the
    // table.
    thermo->m_calibrationTable = RegisterCalibrationTable(SatCalibrationTables(), table.release());

    // A first point below -100 degrees is not taken as the lower end of the range; the second
    // point is used in its place. Index 3 is valid because the check above lets through only
    // arrays with at least three points.
    double low = arrays.temperature[2] / 10.0;
    if (low < -100)
        low = arrays.temperature[3] / 10.0;
    const double high = arrays.temperature[n + 1] / 10.0;
    thermo->m_fullMin = KelvinToCurrentUnit(low + kCelsiusZero);
    thermo->m_fullMax = KelvinToCurrentUnit(high + kCelsiusZero);
    thermo->m_presence |= CThermo::pfFullRange;
    return true;
}

bool SatStoreCalibrationArrays(const CThermo* thermo, SatCalibrationArrays& arrays)
{
    const CConversionTable* registered = SatCalibrationTables().Get(thermo->m_calibrationTable);
    if (!registered)
        return false;
    // Listing moves a cursor kept in the table, so the copy leaves the registered, shared table
    // alone.
    CConversionTable table(*registered); // its own listing cursor
    SatCalibrationArrays out;
    // Start values for the running maximum and minimum; they stay as they are when the table has
    // no points.
    out.raw[0] = 0;
    out.raw[1] = 65535;
    int k = 2;
    for (table.Begin(CConversionTable::e_Forward); !table.AtEnd() && k < SatCalibrationArrays::kMaxPoints + 2;
         table.Next(), ++k)
    {
        double raw = 0, celsius = 0;
        table.GetPoint(&raw, &celsius);
        // Going through int64_t first avoids the undefined conversion of an out-of-range double to
        // a 16-bit type.
        out.raw[k] = static_cast<uint16_t>(static_cast<int64_t>(raw));
        out.temperature[k] = static_cast<int16_t>(static_cast<int64_t>(celsius * 10));
        out.raw[0] = std::max(out.raw[0], out.raw[k]);
        out.raw[1] = std::min(out.raw[1], out.raw[k]);
    }
    // k stands one past the last point written, so k - 1 is the last point. The result is
    // assembled in a local and assigned only when complete.
    const int written = k - 2;
    out.temperature[1] = static_cast<int16_t>(written);
    out.temperature[0] = written ? out.temperature[k - 1] : 0;
    arrays = out;
    return true;
}

double SatWaterVapourDensity(double celsius)
{
    // Index 0 is -39 degrees, and temperatures beyond the table take its end values. At 20.5
    // degrees x is 59.5, halfway between 1722 and 1814, which gives 17.68 g/m3.
    const double x = std::clamp(celsius + 39, 0.0, 105.0);
    const int i = static_cast<int>(std::floor(x));
    const double f = x - i;
    const int j = std::min(i + 1, 105);
    return (kWaterVapour[i] * (1 - f) + kWaterVapour[j] * f) / 100;
}

double SatAtmosphericTransmission(const CThermo* thermo)
{
    // A quantity whose presence flag is not set counts as zero, so a thermogram without a distance
    // gets a transmission of 1.
    const double d = (thermo->m_presence & CThermo::pfDistance) ? thermo->m_distance : 0;
    const double h = (thermo->m_presence & CThermo::pfHumidity) ? thermo->m_humidity : 0;
    if (std::fabs(d) <= 0.00001)
        return 1;
    // The reflected temperature stands in for the air temperature when no atmosphere value is
    // present.
    const double air = (thermo->m_presence & CThermo::pfAtmosphere) ? thermo->m_atmosphere : thermo->m_ambient;
    const double w = SatWaterVapourDensity(CurrentUnitToKelvin(air) - kCelsiusZero);
    // x grows with the water vapour and the path. With 20 degrees, 100 m and a humidity of 0.5 it
    // is (17.22 * 100 * 0.5 + 111.06) * 0.00001, about 0.0097, and the transmission is about 0.94.
    // The two formulas meet near 0.784 at x = 0.165.
    const double x = (w * d * h + 1.1106 * d) * 0.00001;
    if (x < 0.165)
        return std::exp(-0.598 * std::sqrt(std::max(x, 0.0)));
    return 0.784 * std::pow(0.165 / x, 0.122);
}

SatConversion SatConversion::Make(const CThermo* thermo)
{
    SatConversion c;
    c.table = SatCalibrationTables().Get(thermo->m_calibrationTable);
    const double tau = SatAtmosphericTransmission(thermo) * thermo->m_emissivity;
    // SatRawToKelvin divides by tau, hence the lower limit. NaN would pass through the clamp, so
    // it is caught first and replaced by 1.
    c.tau = std::isfinite(tau) ? std::clamp(tau, 0.001, 1.0) : 1.0;
    if (c.table)
    {
        // The offset makes raw value 32768 read as the reference temperature m_A[0]. If the table
        // gives 33000 for the reference, the offset is 232, and 32768 + 232 looks up 33000 again.
        const double raw = std::trunc(c.table->Convert(CConversionTable::e_Reverse, thermo->m_A[0]));
        // A reference far outside the raw scale cannot be meant; it shifts nothing.
        c.rawOffset = std::isfinite(raw) && std::fabs(raw) < 1e9 ? static_cast<int>(raw) - 32768 : 0;
    }
    c.ambientRadiance = Power4(CurrentUnitToKelvin(thermo->m_ambient));
    c.A1 = thermo->m_A[1];
    return c;
}

double SatRawToKelvin(const SatConversion& c, double raw)
{
    if (!c.table)
        return std::numeric_limits<double>::quiet_NaN();
    // Limited at absolute zero, because the fourth power would turn a negative kelvin value into a
    // positive radiance.
    const double t = std::max(c.table->Convert(CConversionTable::e_Forward, raw + c.rawOffset) + kCelsiusZero, 0.0);
    // Takes out the reflected share and scales the rest up. With tau 0.5, a reflected temperature
    // of 293 K and an apparent 310 K, the object comes out at about 324.6 K. The limit at 0 keeps
    // the fourth root from yielding NaN.
    const double w = std::max((Power4(t) - c.ambientRadiance) / c.tau + c.ambientRadiance, 0.0);
    return std::pow(w, 0.25) + c.A1;
}

double SatSignalToTemperature(const CThermo* thermo, const double* raw)
{
    const double kelvin = SatRawToKelvin(SatConversion::Make(thermo), *raw);
    return std::isfinite(kelvin) ? KelvinToCurrentUnit(kelvin) : InvalidTemperature();
}

double SatTemperatureToSignal(const CThermo* thermo, const double* temperature)
{
    const SatConversion c = SatConversion::Make(thermo);
    if (!c.table)
        return 0;
    // Undoes SatRawToKelvin from its last step to its first: A1, radiance, table, raw offset. A
    // change to one function needs its counterpart in the other.
    const double a = CurrentUnitToKelvin(*temperature) - c.A1;
    // Far below the reflected temperature no radiance is left: the coldest apparent temperature.
    const double w = std::max((Power4(a) - c.ambientRadiance) * c.tau + c.ambientRadiance, 0.0);
    const double apparent = std::pow(w, 0.25) - kCelsiusZero;
    return c.table->Convert(CConversionTable::e_Reverse, apparent) - c.rawOffset;
}

SatTableCache& GetSatTableCache()
{
    static SatTableCache cache(&BuildSatTable);
    return cache;
}

void ClearSatTableCache()
{
    GetSatTableCache().Clear();
}

const double* GetSatTable(const CThermo* thermo)
{
    return GetSatTableCache().GetCachedConversionTable(thermo);
}

void SatRawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0)
        return;
    if (thermo->m_signal)
    {
        // Signal values are not table indexes, so each pixel is computed directly. The signal rows
        // are m_width apart, while raw rows are RawDataWidth() apart.
        const SatConversion c = SatConversion::Make(thermo);
        if (!c.table)
            return typecommon::FillInvalid(out, outStride, rect);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out[static_cast<size_t>(y) * outStride + x] = SatRawToKelvin(
                    c, thermo->m_signal[static_cast<size_t>(rect->top + y) * thermo->m_width + rect->left + x]);
        // The output holds kelvin up to this point and is converted in place. The rectangle starts
        // at 0, 0 because the output does, whatever corner the source rectangle has.
        ConvertTemperatureArray(out, outStride, RECT{0, 0, width, height});
        return;
    }
    SatRawBufferToTemperature(thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, rect);
}

void SatRawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                               const RECT* rect)
{
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0)
        return;
    if (!raw || !SatCalibrationTables().Get(thermo->m_calibrationTable))
        return typecommon::FillInvalid(out, outStride, rect);
    SatTableCache& cache = GetSatTableCache();
    // Held until the last lookup, since the table pointer refers to memory owned by the cache.
    SatTableCache::Lock lock(cache);
    const double* table = cache.GetCachedConversionTable(thermo);
    for (int y = 0; y < height; ++y)
    {
        const WORD* in = raw + static_cast<size_t>(rect->top + y) * rawStride + rect->left;
        double* row = out + static_cast<size_t>(y) * outStride;
        for (int x = 0; x < width; ++x)
            row[x] = table[in[x]];
    }
    ConvertTemperatureArray(out, outStride, RECT{0, 0, width, height});
}

void SatApplyParameters(const SatParameters& p, CThermo* thermo)
{
    thermo->m_emissivity = std::clamp<double>(p.emissivity, 0.01, 1.0);
    thermo->m_ambient = KelvinToCurrentUnit(p.ambient + kCelsiusZero);
    thermo->m_distance = p.distance;
    thermo->m_humidity = p.humidity;
    // A span is a difference, so it is scaled without the unit's zero offset: 20 K is 36
    // Fahrenheit degrees. Centre 30 and span 20 in Celsius give 20 to 40.
    const double spanKelvin = p.span;
    const double span = CurrentTemperatureUnit().DeltaFromKelvin(&spanKelvin);
    const double centre = KelvinToCurrentUnit(p.centre + kCelsiusZero);
    thermo->m_currentMin = centre - span / 2;
    thermo->m_currentMax = thermo->m_currentMin + span;
    // Converted after emissivity and ambient are set, because the conversion reads them from the
    // thermogram. It also reads m_A, which is not set here and must already be in place.
    thermo->m_displayMin = SatTemperatureToSignal(thermo, &thermo->m_currentMin);
    thermo->m_displayMax = SatTemperatureToSignal(thermo, &thermo->m_currentMax);
    thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient | CThermo::pfDistance | CThermo::pfHumidity |
                          CThermo::pfCurrentRange | CThermo::pfDisplayRange;
}

void SatFitDisplayRange(CThermo* thermo)
{
    if (!(thermo->m_presence & CThermo::pfRawMinMax))
        return;
    const double rawMin = thermo->m_rawMin, rawMax = thermo->m_rawMax;
    const double tMin = SatSignalToTemperature(thermo, &rawMin);
    const double tMax = SatSignalToTemperature(thermo, &rawMax);
    // One end inside the image is enough to keep a range. For an image of 15 to 35, a range of 20
    // to 40 stays, but 50 to 60 is replaced, and so is 10 to 50, which has neither end inside.
    auto inside = [&](double t) { return t >= tMin && t <= tMax; };
    if ((inside(thermo->m_currentMin) || inside(thermo->m_currentMax)) &&
        thermo->m_currentMax - thermo->m_currentMin >= 4)
        return;
    thermo->m_currentMin = tMin;
    thermo->m_currentMax = tMax;
    if ((thermo->m_presence & CThermo::pfFullRange) && thermo->m_fullMin > thermo->m_currentMin)
        thermo->m_currentMin = thermo->m_fullMin;
    thermo->m_displayMin = SatTemperatureToSignal(thermo, &thermo->m_currentMin);
    thermo->m_displayMax = SatTemperatureToSignal(thermo, &thermo->m_currentMax);
    thermo->m_presence |= CThermo::pfCurrentRange | CThermo::pfDisplayRange;
}

void SatStoreRawRange(CThermo* thermo, uint16_t lowestCalibrated)
{
    // Inverted start values: if no pixel qualifies, they are stored as they are, with the minimum
    // above the maximum. Only m_width pixels of each row count, so row padding has no influence.
    WORD low = 65535, high = 0;
    const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
    for (size_t y = 0; thermo->m_raw && y < static_cast<size_t>(thermo->m_height); ++y)
        for (size_t x = 0; x < static_cast<size_t>(thermo->m_width); ++x)
        {
            const WORD v = thermo->m_raw[y * stride + x];
            if (v < lowestCalibrated)
                continue;
            low = std::min(low, v);
            high = std::max(high, v);
        }
    thermo->m_rawMin = low;
    thermo->m_rawMax = high;
    thermo->m_presence |= CThermo::pfRawMinMax;
}

double SatDecodeDateTime(const uint8_t* b)
{
    double day = 0;
    if (!OleDayNumber(2000 + Bcd(b[0]), Bcd(b[1]), Bcd(b[2]), &day))
        return 0;
    // The time of day becomes a fraction of a day: 06:00:00 is 21600 * 1000 / 86400000 = 0.25.
    return day + (Bcd(b[3]) * 3600.0 + Bcd(b[4]) * 60.0 + Bcd(b[5])) * 1000 / 86400000;
}

void SatEncodeDateTime(double date, uint8_t* b)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    // Milliseconds are split off and dropped, as the stamp ends at whole seconds.
    SplitOleDate(&date, &year, &month, &day, &hour, &minute, &second, &millisecond);
    if (year < 2000 || year > 2099)
    {
        // Outside the stamp's century (no date at all, for one): an empty stamp reads back as none.
        std::memset(b, 0, 6);
        return;
    }
    b[0] = ToBcd(year - 2000);
    b[1] = ToBcd(month);
    b[2] = ToBcd(day);
    b[3] = ToBcd(hour);
    b[4] = ToBcd(minute);
    b[5] = ToBcd(second);
}

} // namespace quarnet
