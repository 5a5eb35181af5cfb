#pragma once
// Radiometry of Optris thermograms: a two-point Planck model through the camera's two calibration
// temperatures (A0, A1, Kelvin) and the signals measured there (A2, A3), at the effective
// wavelength kept in the thermogram's radiometric parameter (0: the raw signal is the temperature
// in Kelvin). Signals are raw values minus 32768. Whole images convert through cached tables of
// 65536 temperatures, one per raw value.

#include "kalo/core/ConversionTableCache.h"
#include "win/Types.h"

namespace quarnet
{

class CThermo;

struct OptrisRadiometry
{
    // The numerator of the Planck term; a little above the usual second radiation constant.
    static constexpr double kC = 14404.34782608696;

    bool planck = false;
    double lambda = 0;
    double planckLow = 0;
    double planckHigh = 0;
    double signalLow = 0;
    double signalHigh = 0;
    // The scene: what lies between the object and the detector.
    double emissivity = 1;
    double reflectedSignal = 0;
    double atmosphereSignal = 0;
    double transmission = 1;

    // The calibration alone (the scene stays neutral).
    static OptrisRadiometry FromCalibration(const CThermo* thermo);
    // Calibration and scene.
    static OptrisRadiometry FromThermo(const CThermo* thermo);

    // 1 / (exp(C / (lambda T)) - 1).
    double Planck(double kelvin) const;
    // Blackbody signal of a temperature in Kelvin; the identity without the Planck model.
    double ToSignal(double kelvin) const;
    // Temperature in Kelvin of a blackbody signal; the identity without the Planck model.
    double ToTemperature(double signal) const;
    // The object's own signal once the reflected and the atmospheric parts are taken off.
    double ObjectSignal(double measured) const;
};

// The conversion functions of the Optris types (temperatures in the current unit).
double OptrisRawToSignal(const CThermo* thermo, const double* raw);
double OptrisSignalToTemperature(const CThermo* thermo, const double* signal);
double OptrisTemperatureToSignal(const CThermo* thermo, const double* temperature);
double OptrisSignalToRaw(const CThermo* thermo, const double* signal);

// Raw values of a rectangle of temperatures (current unit): rounded half away from zero, below 1
// giving 0 and above 65534 giving 65535. Element (x, y) is at y * rowLength + x in both buffers.
void OptrisTemperaturesToRaw(int srcRowLength, int dstRowLength, const RECT& rect, const double* temperatures,
                             WORD* raw, const OptrisRadiometry& scene);
// Temperatures (current unit) of a rectangle of floating-point signals.
void OptrisSignalsToTemperatures(int srcRowLength, int dstRowLength, const RECT& rect, const double* signals,
                                 double* out, const OptrisRadiometry& scene);

// Fills table[0..length) with the temperature (current unit) of every raw value.
void BuildOptrisTable(int length, const CThermo* thermo, double* table);
// The process-wide cache of Optris tables; hold its lock while a table is in use.
CConversionTableCache& OptrisTableCache();
// The cached table of the thermogram's parameters; the caller holds the cache's lock.
const double* GetOptrisTable(const CThermo* thermo);

// Temperatures of a rectangle: from the floating-point signals when the thermogram has them (and
// raw is null), else through the cached table from the raw buffer given (or the thermogram's).
// The rectangle's top-left pixel goes to out[0].
void OptrisRawToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                            const RECT& rect);

} // namespace quarnet
