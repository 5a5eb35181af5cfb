/*
 * Turns detector signals into temperatures and back for one thermogram. A conversion starts by
 * building a calibration, which fixes the signal curve, its two straight continuations and the
 * background signal. The forward direction evaluates that curve; the reverse one sets the offset
 * to background minus signal, takes an estimate and lets the Newton solver refine it. Raw images
 * go through a cached kelvin table filled by the same solver, while floating-point signals are
 * solved pixel by pixel. The root tables and the table cache are shared by the whole process and
 * created on first use.
 */
#include "kalo/formats/avio_dias/AvioCalibration.h"

#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/AtmosphericTransmission.h"
#include "kalo/formats/avio_dias/CachedTableStep.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace quarnet
{

namespace
{

bool Has(const CThermo* thermo, uint32_t flags)
{
    return (thermo->m_presence & flags) == flags;
}

// A NaN residual counts as infinitely bad, so when the solver compares its two end points, a
// usable one wins over one that ran off to NaN.
double Residual(const AvioCalibration& c, double factor, double kelvin)
{
    const double r = std::fabs(factor * c.Signal(kelvin) + c.offset);
    return std::isnan(r) ? HUGE_VAL : r;
}

} // namespace

double AvioCalibration::Polynomial(double t) const
{
    const float* a = thermo->m_A;
    return (((double(a[4]) * t + a[3]) * t + a[2]) * t + a[1]) * t + a[0];
}

double AvioCalibration::Derivative(double t) const
{
    const float* a = thermo->m_A;
    return ((4.0 * a[4] * t + 3.0 * a[3]) * t + 2.0 * a[2]) * t + a[1];
}

// The comparisons are strict, so the knees themselves belong to the polynomial. Knees and lines
// must be filled in before this is called, which is why MakeAvioCalibration uses Polynomial and
// Derivative directly while it sets them up.
double AvioCalibration::Signal(double t) const
{
    if (t < lowerKnee)
        return lowerSlope * t + lowerIntercept;
    if (t > upperKnee)
        return upperSlope * t + upperIntercept;
    return Polynomial(t);
}

double AvioCalibration::Slope(double t) const
{
    if (t < lowerKnee)
        return lowerSlope;
    if (t > upperKnee)
        return upperSlope;
    return Derivative(t);
}

AvioCalibration MakeAvioCalibration(const CThermo* thermo)
{
    AvioCalibration c;
    c.thermo = thermo;
    c.lowerKnee = CurrentUnitToKelvin(thermo->m_fullMin);
    c.upperKnee = CurrentUnitToKelvin(thermo->m_fullMax);
    c.lowerSlope = c.Derivative(c.lowerKnee);
    // This intercept makes the line meet the curve at the knee, leaving no jump for the solver to
    // cross. With P = 5000 and slope 40 at 300 K it is 5000 - 40 * 300 = -7000, and 40 * 300 -
    // 7000 gives 5000 again.
    c.lowerIntercept = c.Polynomial(c.lowerKnee) - c.lowerSlope * c.lowerKnee;
    c.upperSlope = c.Derivative(c.upperKnee);
    c.upperIntercept = c.Polynomial(c.upperKnee) - c.upperSlope * c.upperKnee;
    c.emissivity = thermo->m_emissivity;
    c.transmission = 1.0;
    double atmosphereSignal = 0;
    // A correction mode counts only with its presence flags all set. Otherwise the transmission
    // stays 1 and the atmosphere signal 0, and the atmosphere drops out of the background.
    if (thermo->m_correctionMode == 1 && Has(thermo, CThermo::pfTransmission | CThermo::pfAtmosphere))
    {
        c.transmission = thermo->m_transmission;
        atmosphereSignal = c.Signal(CurrentUnitToKelvin(thermo->m_atmosphere));
    }
    else if (thermo->m_correctionMode == 2 &&
             Has(thermo, CThermo::pfAtmosphere | CThermo::pfDistance | CThermo::pfHumidity))
    {
        c.transmission =
            AvioPolynomialTemperature(CurrentUnitToKelvin(thermo->m_atmosphere) - 273.15, thermo->m_distance,
                                      thermo->m_humidity, 0.006569f, 0.01262f, -0.002276f, -0.00667f, 1.9f);
        atmosphereSignal = c.Signal(CurrentUnitToKelvin(thermo->m_atmosphere));
    }
    const double reflected = c.Signal(CurrentUnitToKelvin(thermo->m_ambient));
    // With emissivity 0.9, transmission 0.8, reflected signal 1000 and atmosphere signal 500 this
    // is 0.1 * 0.8 * 1000 + 0.2 * 500 = 180.
    c.background = (1 - c.emissivity) * c.transmission * reflected + (1 - c.transmission) * atmosphereSignal;
    // The bare background is what the forward conversion adds. Code that solves for a temperature
    // must first replace it with background minus signal.
    c.offset = c.background;
    return c;
}

double AvioInitialTemperature(const AvioCalibration& calibration, double reflectedKelvin, double signal)
{
    const float* b = calibration.thermo->m_B;
    // A negative signal would make the square roots NaN and spoil the estimate, so it counts as 0
    // here; the solver still works with the real signal through the offset.
    const double s = std::max(signal, 0.0);
    const double half = std::sqrt(s);
    const double quarter = std::sqrt(half);
    const double q = b[0] + b[1] * quarter + b[2] * half + b[3] * quarter * half + double(b[4]) * s;
    // Without a usable emissivity the estimate stays uncorrected; the solver does the rest.
    const double e = calibration.emissivity;
    // Dividing by the emissivity stretches the distance from the reflected temperature: with 300 K
    // reflected, q = 310 and emissivity 0.5 the estimate is 320 K.
    return e > 0 ? reflectedKelvin + (q - reflectedKelvin) / e : q;
}

double AvioSolveTemperature(const AvioSolverLimits& limits, double estimate, const AvioCalibration& c)
{
    const double f = c.emissivity * c.transmission;
    double t = estimate;
    for (int i = 0; i < limits.maxIterations; ++i)
    {
        const double step = f * c.Slope(t);
        // A flat or degenerate step cannot move towards the root.
        if (step == 0 || !std::isfinite(step))
            break;
        // One Newton step: a residual of 100 signal units on a slope of 50 per kelvin lowers t by
        // 2 K.
        t -= (f * c.Signal(t) + c.offset) / step;
        if (std::isnan(t))
            break;
        // The residual is measured again at the new t, so the tolerance applies to the point
        // returned and not to the one before it.
        if (std::fabs(f * c.Signal(t) + c.offset) < limits.tolerance)
            return t;
    }
    // The better of start and end; on a tie the end.
    return Residual(c, f, estimate) < Residual(c, f, t) ? estimate : t;
}

double AvioSignalToTemperature(const CThermo* thermo, double signal)
{
    AvioCalibration c = MakeAvioCalibration(thermo);
    const double estimate = AvioInitialTemperature(c, CurrentUnitToKelvin(thermo->m_ambient), signal);
    c.offset = c.background - signal;
    return KelvinToCurrentUnit(AvioSolveTemperature(AvioSolverLimits(), estimate, c));
}

double AvioTemperatureToSignal(const CThermo* thermo, double temperature)
{
    const AvioCalibration c = MakeAvioCalibration(thermo);
    return c.emissivity * c.transmission * c.Signal(CurrentUnitToKelvin(temperature)) + c.offset;
}

double AvioIdentity(const CThermo*, const double* value)
{
    return *value;
}

double AvioSignalToTemperatureFn(const CThermo* thermo, const double* signal)
{
    return AvioSignalToTemperature(thermo, *signal);
}

double AvioTemperatureToSignalFn(const CThermo* thermo, const double* temperature)
{
    return AvioTemperatureToSignal(thermo, *temperature);
}

uint16_t AvioRoundRaw(double signal)
{
    // This test has to come before the clamp, which lets NaN through, and converting NaN to an
    // integer is undefined.
    if (std::isnan(signal))
        return 0;
    return static_cast<uint16_t>(std::clamp(std::round(signal), 0.0, 65535.0));
}

const AvioRootTables& GetAvioRootTables()
{
    // Allocated once and never deleted, so the reference stays valid until the process ends.
    // Taking the higher powers as products of the fourth root saves further root calls: entry 16
    // holds 2, 4 and 8.
    static const AvioRootTables* tables = []
    {
        auto* t = new AvioRootTables;
        for (int i = 0; i < AvioRootTables::kSize; ++i)
        {
            const double q = std::sqrt(std::sqrt(static_cast<double>(i)));
            t->quarter[i] = q;
            t->half[i] = q * q;
            t->threeQuarters[i] = q * q * q;
        }
        return t;
    }();
    return *tables;
}

AvioTableKey AvioTableKey::FromThermo(const CThermo* thermo)
{
    AvioTableKey key;
    key.base = ConversionKey::FromThermo(thermo);
    key.correctionMode = thermo->m_correctionMode;
    key.atmosphere = thermo->m_atmosphere;
    key.distance = thermo->m_distance;
    key.humidity = thermo->m_humidity;
    key.extOptTemperature = thermo->m_extOptTemperature;
    key.extOptTransmission = thermo->m_extOptTransmission;
    // The atmosphere enters the table only where its flags let the calibration use it; the key
    // still holds the fields as the thermogram does, so equal thermograms share one table.
    return key;
}

// Two tuple comparisons tell "less", "greater" and "equal" apart; the common key decides only
// between equal atmosphere parameters. A parameter that comes to affect the table must join both
// tuples in the same position, or thermograms that differ in it would share a table.
bool AvioTableKey::operator<(const AvioTableKey& o) const
{
    const auto mine = std::tie(correctionMode, atmosphere, distance, humidity, extOptTemperature, extOptTransmission);
    const auto theirs =
        std::tie(o.correctionMode, o.atmosphere, o.distance, o.humidity, o.extOptTemperature, o.extOptTransmission);
    if (mine < theirs)
        return true;
    if (theirs < mine)
        return false;
    return base < o.base;
}

// The estimate follows AvioInitialTemperature with its roots looked up instead of computed. The
// calibration is built once, and only its offset changes from row to row.
void BuildAvioTable(int length, const CThermo* thermo, double* table)
{
    const AvioRootTables& roots = GetAvioRootTables();
    AvioCalibration c = MakeAvioCalibration(thermo);
    const double reflected = CurrentUnitToKelvin(thermo->m_ambient);
    const float* b = thermo->m_B;
    const double e = c.emissivity;
    const AvioSolverLimits limits;
    for (int i = 0; i < std::min(length, 65536); ++i)
    {
        // Raw values beyond the root tables start from the estimate of the last entry. Row 20000
        // uses the roots of 16383, but its offset still holds 20000, so the solver aims at the
        // right signal.
        const int d = std::min(i, AvioRootTables::kSize - 1);
        // B4 * d in single precision, as the cameras' own software forms it.
        const float linear = b[4] * static_cast<float>(d);
        const double q = b[0] + b[1] * roots.quarter[d] + b[2] * roots.half[d] + b[3] * roots.threeQuarters[d] + linear;
        const double estimate = e > 0 ? reflected + (q - reflected) / e : q;
        c.offset = c.background - i;
        table[i] = AvioSolveTemperature(limits, estimate, c);
    }
}

AvioTableCache& GetAvioTableCache()
{
    static AvioTableCache cache(BuildAvioTable);
    return cache;
}

void ClearAvioTableCache()
{
    GetAvioTableCache().Clear();
}

const double* GetAvioTable(const CThermo* thermo)
{
    return GetAvioTableCache().GetCachedConversionTable(thermo);
}

void AvioRawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    if (!thermo || !out || !rect || rect->right <= rect->left || rect->bottom <= rect->top)
        return;
    const LONG width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (thermo->m_signal)
    {
        AvioCalibration c = MakeAvioCalibration(thermo);
        const double reflected = CurrentUnitToKelvin(thermo->m_ambient);
        const AvioSolverLimits limits;
        const double background = c.background;
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x)
            {
                // The index steps by the full image width, not the rectangle's: with width 320,
                // the corner at left 10, top 5 reads element 5 * 320 + 10 = 1610.
                const double v =
                    thermo->m_signal[static_cast<ptrdiff_t>(rect->top + y) * thermo->m_width + rect->left + x];
                const double estimate = AvioInitialTemperature(c, reflected, v);
                c.offset = background - v;
                out[static_cast<ptrdiff_t>(y) * outStride + x] = AvioSolveTemperature(limits, estimate, c);
            }
        // The solver left kelvin in the output. The rectangle starts at 0, 0 because out already
        // begins at the corner of the requested area.
        ConvertTemperatureArray(out, outStride, RECT{0, 0, width, height});
        return;
    }
    if (!thermo->m_raw)
    {
        FillInvalidBlock(out, outStride, width, height);
        return;
    }
    ApplyCachedTable(GetAvioTableCache(), thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, *rect);
}

void AvioRawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect)
{
    if (!thermo || !out || !rect || rect->right <= rect->left || rect->bottom <= rect->top)
        return;
    if (!raw)
    {
        FillInvalidBlock(out, outStride, rect->right - rect->left, rect->bottom - rect->top);
        return;
    }
    ApplyCachedTable(GetAvioTableCache(), thermo, raw, rawStride, out, outStride, *rect);
}

} // namespace quarnet
