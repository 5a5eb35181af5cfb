#pragma once
// The radiometric model shared by the SAT image types: a calibration of up to 62 (raw value,
// temperature) points kept in the files as two 64-word arrays, a fourth-power radiance
// correction for emissivity, atmospheric transmission and the reflected temperature, cached
// 65536-entry tables, and the six-byte BCD date stamp of the files.

#include "kalo/core/CalibrationTableRegistry.h"
#include "kalo/core/ConversionTableCache.h"
#include "kalo/formats/avio_dias/AvioCalibration.h"
#include "win/Types.h"

#include <cstdint>

namespace quarnet
{

class CThermo;

// Word 0: highest raw value / last temperature; word 1: lowest raw value / point count; words
// 2 .. n+1: the points (temperatures in tenths of a degree Celsius). Host order here; every file
// keeps them big-endian.
struct SatCalibrationArrays
{
    static constexpr int kWords = 64;
    static constexpr int kMaxPoints = 62;
    uint16_t raw[kWords] = {};
    int16_t temperature[kWords] = {};
};

// The eight radiometric parameters the SAT files carry, in this order.
struct SatParameters
{
    float emissivity = 1;
    float ambient = 20;   // degrees Celsius
    float distance = 0;
    float humidity = 0;   // fraction 0..1
    float span = 0;       // kelvin
    float centre = 0;     // degrees Celsius
    float A0 = 0;         // reference temperature, degrees Celsius
    float A1 = 0;         // temperature offset, kelvin
};

// The calibration tables of SAT thermograms; a thermogram's m_calibrationTable indexes it.
CCalibrationTableRegistry& SatCalibrationTables();

// Builds and registers the table of the arrays and sets the thermogram's calibration index and
// full range. False (nothing registered) when the arrays hold fewer than 2 raw points or fewer than
// 3 distinct temperatures.
bool SatBuildCalibrationTable(CThermo* thermo, const SatCalibrationArrays& arrays);
// The arrays of the thermogram's registered table; false, arrays untouched, when it has none.
bool SatStoreCalibrationArrays(const CThermo* thermo, SatCalibrationArrays& arrays);

// Saturated water-vapour density in g/m3 at a temperature in degrees Celsius.
double SatWaterVapourDensity(double celsius);
// The transmission of the air between the camera and the object.
double SatAtmosphericTransmission(const CThermo* thermo);

// One conversion's worth of the thermogram's parameters.
struct SatConversion
{
    static SatConversion Make(const CThermo* thermo);

    const CConversionTable* table = nullptr; // null: the thermogram has no SAT calibration
    int rawOffset = 0;
    double tau = 1;             // transmission x emissivity, at least 0.001
    double ambientRadiance = 0; // kelvin^4
    double A1 = 0;
};

// The object temperature in kelvin of a raw value (NaN without a calibration).
double SatRawToKelvin(const SatConversion& conversion, double raw);
// Slot functions: temperatures in the current unit, signals are raw values.
double SatSignalToTemperature(const CThermo* thermo, const double* raw);
double SatTemperatureToSignal(const CThermo* thermo, const double* temperature);

using SatTableCache = CConversionTableCacheT<AvioTableKey>;
SatTableCache& GetSatTableCache();
void ClearSatTableCache();
// The cached kelvin table of the thermogram; the caller holds the cache's lock while using it.
const double* GetSatTable(const CThermo* thermo);

// Temperatures (current unit) of a rectangle, written with its corner at out[0].
void SatRawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect);
void SatRawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                               const RECT* rect);

// Sets emissivity, ambient, distance, humidity, the current and the display range. The calibration
// table must be registered first (the display range converts through it).
void SatApplyParameters(const SatParameters& parameters, CThermo* thermo);
// Replaces a current range that misses the image or is narrower than 4 units by the image's.
void SatFitDisplayRange(CThermo* thermo);
// Raw minimum and maximum over the values at least the lowest calibrated raw value.
void SatStoreRawRange(CThermo* thermo, uint16_t lowestCalibrated);

// Six BCD bytes: year - 2000, month, day, hour, minute, second. 0 for an invalid date.
double SatDecodeDateTime(const uint8_t* bytes);
void SatEncodeDateTime(double date, uint8_t* bytes);

} // namespace quarnet
