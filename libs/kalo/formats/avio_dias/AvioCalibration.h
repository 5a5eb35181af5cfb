#pragma once
// Avio radiometry: a fourth-order polynomial P(T) gives the detector signal of a black body at T
// kelvin, straight tangent lines continue it beyond the calibrated range, and the object signal
// adds reflected and atmospheric radiation. Temperatures come back by Newton's method from an
// estimate of a second polynomial in fourth roots of the signal. For these cameras the raw pixel
// value is the signal itself.
//
// Whole images convert through tables of 65536 temperatures (one per raw value), kept in a
// process-wide cache of ten tables keyed by every parameter that changes the result.

#include "kalo/core/ConversionTableCache.h"
#include "win/Types.h"

#include <cstdint>

namespace quarnet
{

class CThermo;

// Built from one thermogram for one call; temperatures in kelvin.
struct AvioCalibration
{
    const CThermo* thermo = nullptr;
    double emissivity = 1;
    double transmission = 1;
    double background = 0; // signal of the reflected and atmospheric radiation
    double offset = 0;     // background minus the signal being solved
    double lowerKnee = 0;
    double upperKnee = 0;
    double lowerSlope = 0;
    double lowerIntercept = 0;
    double upperSlope = 0;
    double upperIntercept = 0;

    // P(T) between the knees, the tangent line at the nearer knee outside them.
    double Signal(double kelvin) const;
    // The derivative matching Signal.
    double Slope(double kelvin) const;
    // The polynomial itself and its derivative (Horner's rule, double precision).
    double Polynomial(double kelvin) const;
    double Derivative(double kelvin) const;
};

struct AvioSolverLimits
{
    int maxIterations = 1000;
    double tolerance = 0.01; // signal units
};

AvioCalibration MakeAvioCalibration(const CThermo* thermo);

// Tr + (Q(max(signal, 0)) - Tr) / emissivity, Tr the reflected temperature in kelvin.
double AvioInitialTemperature(const AvioCalibration& calibration, double reflectedKelvin, double signal);
// Solves emissivity * transmission * Signal(T) + offset = 0 from the estimate; the kelvin result.
// A run that does not converge gives the better of its start and end points.
double AvioSolveTemperature(const AvioSolverLimits& limits, double estimateKelvin, const AvioCalibration& calibration);

// Signal to temperature and back; temperatures in the current unit. The signal is not rounded.
double AvioSignalToTemperature(const CThermo* thermo, double signal);
double AvioTemperatureToSignal(const CThermo* thermo, double temperature);

// The shapes the image types hand out (slots of the raw/signal/temperature conversions).
double AvioIdentity(const CThermo* thermo, const double* value);
double AvioSignalToTemperatureFn(const CThermo* thermo, const double* signal);
double AvioTemperatureToSignalFn(const CThermo* thermo, const double* temperature);

// A raw value computed from a temperature for a saved file: rounded half away from zero and
// limited to 0..65535 (a value that is not a number gives 0).
uint16_t AvioRoundRaw(double signal);

// i^(1/4), i^(1/2) and i^(3/4) for i below 16384, filled once.
struct AvioRootTables
{
    static constexpr int kSize = 16384;
    double quarter[kSize];
    double half[kSize];
    double threeQuarters[kSize];
};
const AvioRootTables& GetAvioRootTables();

// The key of a cached table: the common conversion key and the atmosphere parameters, ordered by
// the atmosphere parameters first.
struct AvioTableKey
{
    ConversionKey base;
    int correctionMode = 0;
    double atmosphere = 0;
    double distance = 0;
    double humidity = 0;
    double extOptTemperature = 0;
    double extOptTransmission = 0;

    static AvioTableKey FromThermo(const CThermo* thermo);
    bool operator<(const AvioTableKey& other) const;
    static bool Less(const AvioTableKey& a, const AvioTableKey& b) { return a < b; }
};

using AvioTableCache = CConversionTableCacheT<AvioTableKey>;
AvioTableCache& GetAvioTableCache();
// Frees every cached table.
void ClearAvioTableCache();

// Fills table[i] with the kelvin temperature of raw value i (length at most 65536).
void BuildAvioTable(int length, const CThermo* thermo, double* table);
// The cached kelvin table of the thermogram. The caller holds the cache's lock while it uses it.
const double* GetAvioTable(const CThermo* thermo);

// The temperatures (current unit) of a rectangle of the thermogram's pixels, written with the
// rectangle's corner at out[0]: from the floating-point buffer when there is one, else from the
// raw buffer through the cached table.
void AvioRawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect);
// The same from a raw buffer the caller gives.
void AvioRawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect);

} // namespace quarnet
