/*
 * Turns raw values into temperatures and back by formula, both as a registered image type and as
 * free functions for expected values. A raw value becomes a signal by adding the offset;
 * ObjectTemperature then takes out the reflected and atmospheric shares and draws the fourth root.
 * The type and ClosedFormTemperature both go through ObjectTemperature, so they agree by
 * construction. The conversions keep no state and read every parameter from the thermogram passed
 * to them. MakeClosedFormThermo registers the type, sets the parameters and raw values, and
 * computes temperatures last.
 */
#include "korvalis/filters/tests/support/ClosedFormType.h"

#include "kalo/types/KaloRegistry.h"
#include "kalo/core/TemperatureUnit.h"

#include <algorithm>
#include <cmath>

namespace quarnet::test
{
namespace
{
double BlackBody(double kelvin)
{
    return ClosedFormType::kC * kelvin * kelvin * kelvin * kelvin;
}

double AtmosphereKelvin(const CThermo* thermo, double ambientKelvin)
{
    // The thermogram's own atmosphere value counts only while its presence flag is set;
    // ambientKelvin is already converted and passes through unchanged.
    return (thermo->m_presence & CThermo::pfAtmosphere) ? CurrentUnitToKelvin(thermo->m_atmosphere) : ambientKelvin;
}

double ObjectTemperature(double signal, double emissivity, double ambientKelvin, double transmission,
                         double atmosphereKelvin)
{
    // The negated comparisons also catch NaN, and they keep the divisions below away from zero.
    if (!(emissivity > 0) || !(transmission > 0))
        return InvalidTemperature();
    // With emissivity 0.5, transmission 1 and ambient 300 K (black-body signal 8100), a signal of
    // 8100 gives 16200 - 8100 - 0 = 8100, which is 300 K again.
    const double object = signal / (transmission * emissivity) - (1 - emissivity) * BlackBody(ambientKelvin) / emissivity -
                          (1 - transmission) * BlackBody(atmosphereKelvin) / (transmission * emissivity);
    if (!(object > 0))
        return InvalidTemperature();
    return KelvinToCurrentUnit(std::pow(object / ClosedFormType::kC, 0.25));
}

double RawToSignal(const CThermo* thermo, const double* raw)
{
    return *raw + thermo->m_intensityOffset;
}

double SignalToRaw(const CThermo* thermo, const double* signal)
{
    return *signal - thermo->m_intensityOffset;
}

double SignalToTemperature(const CThermo* thermo, const double* signal)
{
    const double ambient = CurrentUnitToKelvin(thermo->m_ambient);
    return ObjectTemperature(*signal, thermo->m_emissivity, ambient, thermo->m_transmission,
                             AtmosphereKelvin(thermo, ambient));
}

double TemperatureToSignal(const CThermo* thermo, const double* temperature)
{
    const double e = thermo->m_emissivity;
    const double tau = thermo->m_transmission;
    const double ambient = CurrentUnitToKelvin(thermo->m_ambient);
    // ObjectTemperature solved for the signal, so the two must change together. With everything at
    // 300 K, emissivity 0.5 and transmission 0.8 the shares are 3240 + 3240 + 1620 = 8100.
    return tau * e * BlackBody(CurrentUnitToKelvin(*temperature)) + tau * (1 - e) * BlackBody(ambient) +
           (1 - tau) * BlackBody(AtmosphereKelvin(thermo, ambient));
}
} // namespace

void ClosedFormType::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    // Without a thermogram or raw data the output keeps its old contents.
    if (thermo && thermo->m_raw)
        RawBufferToTemperature(thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, rect);
}

void ClosedFormType::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                            int outStride, const RECT* rect)
{
    // Right and bottom are exclusive. The raw buffer is indexed by image coordinates, the output
    // from the rectangle's corner: for a rectangle starting at (2, 1), pixel (3, 1) reads
    // raw[rawStride + 3] and writes out[1].
    for (int y = rect->top; y < rect->bottom; ++y)
        for (int x = rect->left; x < rect->right; ++x)
        {
            const double value = raw[size_t(y) * size_t(rawStride) + size_t(x)];
            const double signal = RawToSignal(thermo, &value);
            out[size_t(y - rect->top) * size_t(outStride) + size_t(x - rect->left)] = SignalToTemperature(thermo, &signal);
        }
}

KaloConversion ClosedFormType::GetRawToSignal(const CThermo*)
{
    // The thermogram matters only when the conversion is called, so one function pointer serves
    // them all.
    return &RawToSignal;
}

KaloConversion ClosedFormType::GetSignalToTemperature(const CThermo*)
{
    return &SignalToTemperature;
}

KaloConversion ClosedFormType::GetTemperatureToSignal(const CThermo*)
{
    return &TemperatureToSignal;
}

KaloConversion ClosedFormType::GetSignalToRaw(const CThermo*)
{
    return &SignalToRaw;
}

void ClosedFormType::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    if (extensions)
        *extensions = "closedform";
    if (defaultExtension)
        *defaultExtension = "closedform";
}

void RegisterClosedFormType()
{
    static ClosedFormType type;
    // The comma expression makes the registration part of a static's initialization, which runs
    // once even with concurrent callers. The type is static too, so the registered address stays
    // valid between tests.
    static const bool registered = (RegisterObject(&type), true);
    (void)registered;
}

CRefcountPtr<CThermo> MakeClosedFormThermo(int width, int height, const std::vector<WORD>& raw,
                                           const ClosedFormParams& params)
{
    RegisterClosedFormType();
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_typeId = ClosedFormType::kId;
    thermo->m_width = width;
    thermo->m_height = height;
    // The atmosphere flag stays unset, so the conversions use the ambient temperature for the
    // atmosphere as well.
    thermo->m_presence = CThermo::pfEmissivity | CThermo::pfAmbient | kReferenceCorrectionFlag;
    thermo->m_valueFlags = params.valueFlags;
    thermo->m_emissivity = params.emissivity;
    thermo->m_ambient = params.ambient;
    thermo->m_transmission = params.transmission;
    // The flag only records that a transmission is present; the formulas read m_transmission
    // whether or not it is set.
    if (params.transmission != 1.0)
        thermo->m_presence |= CThermo::pfTransmission;
    thermo->AllocRawData();
    // Rows are placed by the thermogram's own raw row length, which need not equal the width.
    const size_t stride = size_t(thermo->RawDataWidth());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const size_t index = size_t(y) * size_t(width) + size_t(x);
            // The list has no padding: in a 3 x 2 image pixel (1, 1) takes entry 4. A list that is
            // too short, unless it has exactly one entry, makes at() throw instead of reading past
            // its end.
            thermo->m_raw[size_t(y) * stride + size_t(x)] = raw.size() == 1 ? raw[0] : raw.at(index);
        }
    thermo->AllocTemps(1, 1, nullptr);
    return thermo;
}

double ClosedFormTemperature(double raw, double emissivity, double ambient, double transmission,
                             double intensityOffset)
{
    const double ambientKelvin = CurrentUnitToKelvin(ambient);
    // Ambient stands in for the atmosphere too, as in a thermogram without the atmosphere flag.
    return ObjectTemperature(raw + intensityOffset, emissivity, ambientKelvin, transmission, ambientKelvin);
}

double ClosedFormRawFor(double temperature)
{
    // Raw equals signal only at offset 0. In Celsius, 20 degrees is 293.15 K and gives about
    // 7385.15; storing that as a WORD loses the fraction.
    return BlackBody(CurrentUnitToKelvin(temperature));
}
} // namespace quarnet::test
