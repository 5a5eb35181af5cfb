#pragma once
// Finding emissivities (and background temperatures) from known object temperatures: from one
// image by the image type's signal functions or, for types whose temperatures come from their own
// calibration only, by searching the emissivity; from two images of the same object at two known
// temperatures, where the background cancels out or is found as well. Emissivities no search or
// formula can give are replaced (the maximum when above it, else the image's own emissivity) and
// counted.

#include "kalo/types/KaloType.h"

#include <cstdint>
#include <functional>

namespace quarnet
{
class CThermo;

// The largest emissivity the thermogram accepts: 3 for images whose emissivity may exceed 1, else 1.
double GetEmissivityMax(const CThermo* thermo);

// Value flag of image types whose temperatures come from their own calibration only: their
// emissivity maps are searched pixel by pixel and made from one reference image.
inline constexpr uint32_t kValueFlagSolveEmissivity = 1u << 3;

class EmissivityConversion
{
public:
    // Thermogram 1 is the image the computation is for, temperature 1 the object temperature
    // (current unit) the pixels are to read. The second image and temperature belong to two-image
    // computations and may be null and 0. Every signal of the set-up is taken with the image's
    // emissivity set to 1 for the moment.
    EmissivityConversion(CThermo* thermo1, CThermo* thermo2, double temperature1, double temperature2);

    CThermo* GetThermo1() const { return m_thermo1; }
    double GetTemperature1() const { return m_temperature1; }
    double GetMaxEmissivity() const { return m_maxEmissivity; }
    int GetInvalidCount() const { return m_invalid; }
    // Whether the image type offers signal functions (otherwise only the search works).
    bool HasSignalFunctions() const { return m_rawToSignal && m_ambientSignalKnown; }

    // The single-image signal computation for one raw value: (S - S_amb) / (S_1 - S_amb).
    double EmissivityFromRaw(double raw);
    // Two images of the same object at temperatures 1 and 2 (raw values of one pixel of each):
    // (S1 - S2) / (signal 1 - signal 2), the background cancelling out.
    double EmissivityFromTwoImages(double raw1, double raw2);
    // The same emissivity and the background temperature (current unit) that explains both
    // pixels; the background is the image's ambient wherever none does.
    void EmissivityAndBackground(double raw1, double raw2, double& emissivity, double& background);
    // Whether both images offer what the two-image computations need.
    bool HasTwoImageFunctions() const { return HasSignalFunctions() && m_rawToSignal2 && m_signal2Known; }

    // An invalid emissivity (below 0.01 or above the maximum) replaced and counted.
    double ReplaceInvalid(double emissivity);
    void CountInvalid() { ++m_invalid; }

private:
    bool IsValidEmissivity(double emissivity) const;
    double RawEmissivityFromTwoImages(double raw1, double raw2, double& signal1) const;

    CThermo* m_thermo1;
    CThermo* m_thermo2;
    double m_temperature1;
    double m_temperature2;
    double m_ambientSignal = 0;
    double m_signal1 = 0;
    double m_signal2 = 0;
    double m_maxEmissivity = 1;
    bool m_ambientSignalKnown = false;
    bool m_signal2Known = false;
    CKaloType* m_type = nullptr;
    KaloConversion m_rawToSignal = nullptr;
    KaloConversion m_signalToTemperature = nullptr;
    KaloConversion m_rawToSignal2 = nullptr;
    int m_invalid = 0;
};

// The emissivity at which pixel (x, y) of thermogram 1 reads temperature 1, found by stepping up to
// a valid reading and bisecting (the thermogram's emissivity is put back after every try).
double SolveEmissivityForTemperature(EmissivityConversion& conversion, int x, int y);

// The search itself over a reading: the temperature (current unit) the pixel reads at an emissivity.
// ambient is the image's ambient temperature, ownEmissivity its own emissivity, toKelvin converts a
// temperature of the current unit. invalid grows by one when no emissivity gives the target.
double SolveEmissivity(const std::function<double(double)>& readingAt, double target, double ambient,
                       double maxEmissivity, double ownEmissivity, const std::function<double(double)>& toKelvin,
                       int& invalid);
} // namespace quarnet
