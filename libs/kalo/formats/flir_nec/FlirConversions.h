#pragma once
// The radiometric conversions of FLIR FFF and AFF thermograms: raw values to object temperatures
// with the camera's Planck-type calibration and the thermogram's correction parameters, and back.
// The calibration record is derived afresh from the thermogram on every call.

#include "win/Types.h"

namespace quarnet
{

class CThermo;

struct FlirCalibration
{
    int c0 = 0;                     // A0, truncated
    double c4 = 0, c8 = 0, c12 = 0; // A1, A2, A3
    double R = 0, B = 0, F = 0;     // B0, B1, B2
    double lower = 0, upper = 0;    // bounds of the object signal
    double eps = 1, tau = 1, taux = 1;
    double Sr = 0, Sa = 0, Sx = 0;
};

FlirCalibration MakeFffCalibration(const CThermo* thermo);
FlirCalibration MakeAffCalibration(const CThermo* thermo);
// The black-body signal of a temperature in the current unit; 0 below 1 K.
double FlirBlackbodySignal(const FlirCalibration& calibration, double temperature);
// The transmission of the air path from the FLIR user data's constants; 1 without them.
double FlirAtmosphericTransmission(const CThermo* thermo);

double FlirSignalToTemperature(const FlirCalibration& calibration, double signal);
double FlirTemperatureToSignal(const FlirCalibration& calibration, double temperature);
double FffRawToSignal(const FlirCalibration& calibration, double raw);
double FffSignalToRaw(const FlirCalibration& calibration, double signal);
double AffRawToSignal(const FlirCalibration& calibration, double raw);
double AffSignalToRaw(const FlirCalibration& calibration, double signal);

// The plain functions the image types hand out: (thermogram, value) -> value.
namespace flir
{
double FffRawToSignalFn(const CThermo* thermo, const double* value);
double FffSignalToRawFn(const CThermo* thermo, const double* value);
double FffSignalToTemperatureFn(const CThermo* thermo, const double* value);
double FffTemperatureToSignalFn(const CThermo* thermo, const double* value);
double AffRawToSignalFn(const CThermo* thermo, const double* value);
double AffSignalToRawFn(const CThermo* thermo, const double* value);
double AffSignalToTemperatureFn(const CThermo* thermo, const double* value);
double AffTemperatureToSignalFn(const CThermo* thermo, const double* value);
} // namespace flir

// The temperatures of a rectangle (right and bottom exclusive) of raw values; out[(y - top) *
// outStride + (x - left)]. A null raw buffer takes the thermogram's own pixels.
void FlirRawToTemperature(const CThermo* thermo, bool aff, const WORD* raw, int rawStride, double* out, int outStride,
                          const RECT* rect);

// The same for a buffer of raw values the caller gives: without one, every temperature of the
// rectangle is invalid (the thermogram's own pixels do not stand in for it).
void FlirRawBufferToTemperature(const CThermo* thermo, bool aff, const WORD* raw, int rawStride, double* out,
                                int outStride, const RECT* rect);

} // namespace quarnet
