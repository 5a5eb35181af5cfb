#pragma once
// Radiometry of VarioCAM thermograms. Every IRB image carries its own calibration in its image
// header: a table of black-body temperatures over the raw range (every 256 counts), an effective
// wavelength and a signal offset; a Planck model with the scene's emissivity, transmission,
// reflected and atmosphere temperatures turns the black-body temperature into the object's.
// Whole images convert through cached tables of 65536 temperatures.

#include "basalt/UserData.h"
#include "kalo/core/ConversionTableCache.h"
#include "kalo/formats/other/IrbFile.h"

#include <cstdint>

namespace quarnet
{

class CThermo;

// The image header of the file a thermogram came from, kept for saves and conversions.
class CVariocamUserData : public IUserData
{
public:
    CVariocamUserData() = default;
    explicit CVariocamUserData(const VarioCamImageHeader& header) : m_header(header) {}
    IUserData* Clone() const override { return new CVariocamUserData(m_header); }

    // Writes the thermogram's emissivity, reflected and atmosphere temperatures, distance and
    // transmission into the header given (a copy of the stored one: conversions never write it).
    void UpdateFromThermo(const CThermo& thermo, VarioCamImageHeader& header) const;

    VarioCamImageHeader m_header;
};

struct VarioCamCalibration
{
    static constexpr double kC2 = 14388;

    VarioCamCalibration() = default;
    explicit VarioCamCalibration(const VarioCamImageHeader& h);

    // 1 / (exp(c2 / (lambda T)) - 1); 0 below 1e-8 K.
    double P(double kelvin) const;

    double T[vch::TablePoints] = {};
    double lambda = 0;
    double epsilon = 1;
    double tau = 1;
    double O = 0;
    double A = 0;
    double B = 0;
    double D = 1;
    int storedWidth = 0;
    int storedHeight = 0;
};

// Raw value to temperature in the current unit, and back (neither rounded nor clamped).
double VarioCamRawToTemperature(const VarioCamCalibration& c, double raw);
double VarioCamTemperatureToRaw(const VarioCamCalibration& c, double temperature);

// The calibration of a thermogram: its stored header with its current parameters applied, the
// stored header itself left untouched. False when the thermogram holds no VarioCAM header.
bool VarioCamCalibrationOf(const CThermo* thermo, VarioCamCalibration& out);

// The number of a calibration (wavelength, signal offset and the table's 16 group means); the
// first one seen in the process is 1.
uint64_t VarioCamCalibrationNumber(const VarioCamImageHeader& header);

// Single values (current unit); raw counts (value kind 4) pass unchanged.
double IrbSignalToTemperature(const CThermo* thermo, const double* signal);
double IrbTemperatureToSignal(const CThermo* thermo, const double* temperature);
double IrbIdentity(const CThermo* thermo, const double* value);

// The key of a cached table: the calibration number and the scene; the attenuation coefficient
// enters the transmission of the path too, and the unit the table's values.
struct IrbTableKey
{
    uint64_t calibration = 0;
    double emissivity = 0;
    double reflected = 0;
    double atmosphere = 0;
    double distance = 0;
    double transmission = 0;
    float attenuation = 0;
    int unit = 0;

    static IrbTableKey FromThermo(const CThermo* thermo);
    bool operator<(const IrbTableKey& other) const;
};

using IrbTableCache = CConversionTableCacheT<IrbTableKey>;
IrbTableCache& GetIrbTableCache();

// Temperatures of a rectangle from the given raw buffer (the thermogram's when null); the
// rectangle's top-left pixel goes to out[0].
void IrbRawToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                         const RECT& rect);

} // namespace quarnet
