#pragma once
// Raw values of Viroka pictures to temperatures and back. The raw value is the detector signal; a
// calibration range gives the signal of a black body by quadratic segments of temperature, and
// the measurement model adds what the surroundings reflect and the atmosphere emits. Tables of
// 65536 temperatures are kept in a cache shared by every Viroka thermogram.

#include "kalo/core/ConversionTableCache.h"
#include "win/Types.h"

#include <CALIBRATION_DATA_VGPB.pb.h>

namespace quarnet
{
class CThermo;
}

namespace quarnet::tcr
{

// Signal of a black body at t degrees Celsius by the first segment holding t; 0 outside them.
double VirokaSignalOfTemperature(const viroka::CALIBRATION_RANGE_INFO_VGPB& range, double t);
// Temperature (degrees Celsius) of a black-body signal: the segment whose end signal is first not
// below it (the last one above every end), inverted. A segment without a square term is inverted
// linearly; one that cannot be inverted there answers its start temperature.
double VirokaTemperatureOfSignal(const viroka::CALIBRATION_RANGE_INFO_VGPB& range, double signal);

struct VirokaConversionContext
{
    const viroka::CALIBRATION_RANGE_INFO_VGPB* curves = nullptr;
    double emissivity = 1;
    double transmission = 1;
    double reflectedSignal = 0;
    double atmosphereSignal = 0;

    // The range in force, emissivity, transmission and the signal of the ambient temperature of a
    // Viroka thermogram; a thermogram without Viroka user data gets an empty range.
    static VirokaConversionContext FromThermo(const CThermo* thermo);
    // Measured signal of an object at t degrees Celsius.
    double MeasuredSignal(double t) const;
    // Object temperature in degrees Celsius of a measured signal; NaN when emissivity times
    // transmission leaves nothing of the object to measure.
    double ObjectTemperature(double measured) const;
};

// What a table depends on, in this order: emissivity, ambient (current unit), transmission, the
// unit the table is in, then the segments of the range in force.
struct VirokaConversionKey
{
    double emissivity = 0;
    double ambient = 0;
    double transmission = 0;
    int unit = 0;
    viroka::CALIBRATION_RANGE_INFO_VGPB range;

    static VirokaConversionKey FromThermo(const CThermo* thermo);
    bool operator<(const VirokaConversionKey& other) const;
};

using VirokaConversionCache = CConversionTableCacheT<VirokaConversionKey>;
VirokaConversionCache& GetVirokaConversionCache();
// Entry i: the temperature in the current unit of the measured signal i.
void BuildVirokaConversionTable(int length, const CThermo* thermo, double* table);

// Per-value conversions handed out by the image type.
double VirokaRawToSignal(const CThermo* thermo, const double* value);
double VirokaSignalToTemperature(const CThermo* thermo, const double* value);
double VirokaTemperatureToSignal(const CThermo* thermo, const double* value);

// Rectangles address the source and the target alike: element (x, y) is at y * stride + x.
// Temperatures (current unit) of the rectangle of a raw buffer, through the cache.
void VirokaRawToTemperatures(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                             const RECT& rect);
// Temperatures of the rectangle of raw values held as doubles, without a table.
void VirokaRawValuesToTemperatures(const CThermo* thermo, const double* values, int stride, double* out,
                                   int outStride, const RECT& rect);
// Raw words of temperatures (current unit): the signal rounded, 0 at or below 0, 65535 at most.
void VirokaTemperaturesToRaw(const CThermo* thermo, const double* temperatures, int stride, WORD* raw,
                             int rawStride, const RECT& rect);

} // namespace quarnet::tcr
