#pragma once
// A test image type with a closed-form radiometric relation: the raw value is the signal, and a
// pixel's signal is e K(T) + (1 - e) K(Ta) with K(T) = 100 (T / 100 K)^4, e the image's
// emissivity and Ta its ambient (background) temperature. Registered with the library's other
// test types before the first type lookup of the program.

#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloType.h"

#include <cmath>

namespace quarnet::test
{
constexpr ETPicFileType kRadiometricTypeId = 9107;

inline double ObjectSignal(double kelvin)
{
    return 100 * std::pow(kelvin / 100, 4);
}
inline double KelvinOfObjectSignal(double signal)
{
    return signal > 0 ? 100 * std::pow(signal / 100, 0.25) : NAN;
}

class RadiometricType : public CKaloType
{
public:
    static RadiometricType& Instance()
    {
        static RadiometricType type;
        return type;
    }
    ETPicFileType GetId() const override { return kRadiometricTypeId; }
    ECameraId IsThermoPicture(CFile&, int) override { return 0; }
    BOOL Load(CThermo*, CFile&, unsigned) override { return FALSE; }
    BOOL UpdateFileParameters(const CThermo*, const CString&) override { return FALSE; }
    BOOL Save(const CThermo*, CFile&, const double*) override { return FALSE; }
    CString GetName() override { return "Radiometric"; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        if (extensions)
            *extensions = "rad";
        if (defaultExtension)
            *defaultExtension = "rad";
    }
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override
    {
        RawBufferToTemperature(thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, rect);
    }
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override
    {
        for (int y = rect->top; y < rect->bottom; ++y)
            for (int x = rect->left; x < rect->right; ++x)
            {
                const double signal = raw[y * rawStride + x];
                out[(y - rect->top) * outStride + (x - rect->left)] = ToTemperature(thermo, &signal);
            }
    }
    KaloConversion GetRawToSignal(const CThermo*) override { return Identity; }
    KaloConversion GetSignalToTemperature(const CThermo*) override { return ToTemperature; }
    KaloConversion GetTemperatureToSignal(const CThermo*) override { return ToSignal; }
    KaloConversion GetSignalToRaw(const CThermo*) override { return Identity; }

    // The raw value of an object at kelvin with the emissivity before a background at ambient.
    static double RawOf(double kelvin, double emissivity, double ambientKelvin)
    {
        return emissivity * ObjectSignal(kelvin) + (1 - emissivity) * ObjectSignal(ambientKelvin);
    }

private:
    static double Identity(const CThermo*, const double* v) { return *v; }
    static double ToTemperature(const CThermo* thermo, const double* signal)
    {
        const double ambient = CurrentUnitToKelvin(thermo->m_ambient);
        const double e = thermo->m_emissivity;
        const double kelvin = KelvinOfObjectSignal((*signal - (1 - e) * ObjectSignal(ambient)) / e);
        return std::isfinite(kelvin) ? KelvinToCurrentUnit(kelvin) : InvalidTemperature();
    }
    static double ToSignal(const CThermo* thermo, const double* temperature)
    {
        return RawOf(CurrentUnitToKelvin(*temperature), thermo->m_emissivity, CurrentUnitToKelvin(thermo->m_ambient));
    }
};

// A thermogram of the radiometric type with the given raw values (row after row).
inline CRefcountPtr<CThermo> RadiometricThermo(int width, int height, const std::vector<double>& raw,
                                               double emissivity, double ambient)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_typeId = kRadiometricTypeId;
    thermo->m_width = width;
    thermo->m_height = height;
    thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient;
    thermo->m_emissivity = emissivity;
    thermo->m_ambient = ambient;
    thermo->m_valueFlags |= CThermo::vfTemperatureMetric;
    thermo->AllocRawData();
    for (size_t i = 0; i < raw.size(); ++i)
        thermo->m_raw[i] = static_cast<WORD>(std::lround(raw[i]));
    return thermo;
}
} // namespace quarnet::test
