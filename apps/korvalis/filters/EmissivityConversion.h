#pragma once
// Finding emissivities from known temperatures of one image: the emissivity at which a pixel reads
// a given temperature, by the image type's signal functions or, for types whose temperatures come
// from their own calibration only, by searching the emissivity. Emissivities no search or formula
// can give are replaced (the maximum when above it, else the image's own emissivity) and counted.

#include "kalo/types/KaloType.h"

#include <functional>

namespace quarnet
{
class CThermo;

// The largest emissivity the thermogram accepts: 3 for images whose emissivity may exceed 1, else 1.
double GetEmissivityMax(const CThermo* thermo);

class EmissivityConversion
{
public:
    // Thermogram 1 is the image the computation is for, temperature 1 the object temperature
    // (current unit) the pixels are to read. The second image and temperature belong to two-image
    // computations and may be null and 0.
    EmissivityConversion(CThermo* thermo1, CThermo* thermo2, double temperature1, double temperature2);

    CThermo* GetThermo1() const { return m_thermo1; }
    double GetTemperature1() const { return m_temperature1; }
    double GetMaxEmissivity() const { return m_maxEmissivity; }
    int GetInvalidCount() const { return m_invalid; }
    // Whether the image type offers signal functions (otherwise only the search works).
    bool HasSignalFunctions() const { return m_rawToSignal && m_ambientSignalKnown; }

    // The single-image signal computation for one raw value: (S - S_amb) / (S_1 - S_amb).
    double EmissivityFromRaw(double raw);
    // An invalid emissivity (below 0.01 or above the maximum) replaced and counted.
    double ReplaceInvalid(double emissivity);
    void CountInvalid() { ++m_invalid; }

private:
    CThermo* m_thermo1;
    CThermo* m_thermo2;
    double m_temperature1;
    double m_temperature2;
    double m_ambientSignal = 0;
    double m_signal1 = 0;
    double m_maxEmissivity = 1;
    bool m_ambientSignalKnown = false;
    CKaloType* m_type = nullptr;
    KaloConversion m_rawToSignal = nullptr;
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
