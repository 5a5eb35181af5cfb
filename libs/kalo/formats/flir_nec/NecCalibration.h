#pragma once
// NEC calibration tables and the radiometry of NEC thermograms. A table is a piecewise-linear map
// between temperature (whole °C) and a normalised radiance signal; every NEC thermogram refers to
// its camera's table by an index into one process-wide list, in which equal tables are kept once.
// The four conversions undo the correction the camera applied when it recorded a raw value and
// then apply the user's correction.
//
// Where the thermogram keeps the NEC values:
//   m_A[0..4]      the camera's recorded correction: mode, emissivity, transmission (mode 1) or
//                  humidity (mode 2), atmosphere temperature (current unit), distance;
//   m_signalBase   temperature base, °C: the temperature of raw value 8192;
//   m_sensitivity  temperature resolution, °C per raw step;
//   m_calibrationTable  the index into the shared list (-1: none).

#include "basalt/Persistent.h"
#include "basalt/UserData.h"
#include "win/String.h"
#include "win/Types.h"

#include <array>
#include <cstdint>
#include <map>

namespace quarnet
{

class CThermo;
class IIStream;
class IOStream;

class CNECCalibrationTable : public IPersistent
{
public:
    static constexpr size_t kSize = 1040;
    static constexpr int kMaxPoints = 129;

    CNECCalibrationTable();
    // Copies a 1040-byte block (little-endian) and validates it; the result is not kept.
    explicit CNECCalibrationTable(const uint8_t* block);

    // 1 when the table holds 2 to 129 points with non-decreasing temperatures and signals; fills
    // missing slopes and clears what lies beyond the points. 0 otherwise.
    int Validate();
    // Temperature in °C to a signal (a fraction of full scale), and back. The end segments are
    // extended beyond the table.
    double SignalOfTemperature(double celsius) const;
    double TemperatureOfSignal(double signal) const;

    const std::array<uint8_t, kSize>& Bytes() const { return m_block; }
    std::array<uint8_t, kSize>& Bytes() { return m_block; }
    uint16_t AmbientSignal() const;
    void SetAmbientSignal(uint16_t value);
    int PointCount() const;

    // Converts the block between this little-endian form and a file's big-endian form (the
    // 16-bit fields at 0 and 4 and every point's fields).
    static void SwapBlock(uint8_t* block);

    // Persistence: the record "calibration" holding the block as one binary value.
    IPersistentFactory* GetFactory() const override;
    int IsComposite() const override { return 0; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
    // Reads the bare binary value (kind 5, exactly 1040 bytes; the archive exception otherwise).
    void LoadValue(IIStream* stream);

private:
    int16_t T(int i) const;
    uint16_t S(int i) const;
    uint32_t Slope(int i) const;
    // The points a lookup may use: 1 to 129, whatever the count field says.
    int LookupCount() const;

    std::array<uint8_t, kSize> m_block{};
};

// Registers a table (ownership passes) and returns its index; an equal table already listed gives
// its index and the new one is deleted.
uint64_t InvolveCalibration(CNECCalibrationTable* table);
// The listed table of an index, or null. Listed tables stay until the library ends.
const CNECCalibrationTable* FindNecCalibrationTable(int64_t index);
// The number of listed tables.
size_t GetNecCalibrationCount();
// Stores the index; a table with an ambient signal sets the ambient temperature. Returns 1.
int SetNecCalibrationIndex(CThermo* thermo, uint64_t index);

// Transmission of the air path: atmosphere temperature °C, relative humidity 0..1, distance.
double NecAtmosphericTransmission(double atmosphereCelsius, double humidity, double distance);

// The camera's recorded correction kept in the thermogram (see above).
int NecCameraMode(const CThermo* thermo);
double NecCameraEmissivity(const CThermo* thermo);
double NecCameraTransmissionOrHumidity(const CThermo* thermo);
double NecCameraAtmosphere(const CThermo* thermo);
double NecCameraDistance(const CThermo* thermo);
void SetNecCameraCorrection(CThermo* thermo, int mode, double emissivity, double transmissionOrHumidity,
                            double atmosphere, double distance);

// The values every conversion of one thermogram needs, built anew for each call.
struct NecConversionContext
{
    explicit NecConversionContext(const CThermo* thermo);

    const CNECCalibrationTable* table; // never null: an unknown index gives an empty table
    double Srefl = 0, Satm = 0, tau = 1, Sc = 0, tauc = 1;
    double epsilon = 1, cameraEpsilon = 1, base = 0, resolution = 1;
    bool temperatures = false; // the pixels already are temperatures

    double RawToSignal(double raw) const;
    double SignalToKelvin(double signal) const;
    double KelvinToSignal(double kelvin) const;
    double SignalToRaw(double signal) const;
};

double NecRawToSignal(const CThermo* thermo, const double* value);
double NecSignalToTemperature(const CThermo* thermo, const double* value);
double NecTemperatureToSignal(const CThermo* thermo, const double* value);
double NecSignalToRaw(const CThermo* thermo, const double* value);

// The temperatures (current unit) of a rectangle of the thermogram's pixels, right and bottom
// exclusive; a null raw buffer takes the thermogram's own.
void NecRawToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                         const RECT* rect);
// Raw values of Kelvin temperatures under the thermogram's corrections, truncated to 16 bits.
WORD NecKelvinToRaw(const NecConversionContext& context, double kelvin);

// The name under which a stream remembers a calibration index: "%dcali".
CString FormatCalibrationKey(int64_t index);

// What a stream's user-data container keeps per calibration index: the index it now has.
class CNecCaliReindex : public IUserData
{
public:
    explicit CNecCaliReindex(uint64_t index) : m_index(index) {}
    IUserData* Clone() const override { return nullptr; }
    uint64_t m_index;
};

// Writes "calibration_info" for the thermogram's table unless the stream already carries it.
void WriteNecCalibrationInfo(const CThermo* thermo, IOStream* stream);
// Reads the composite of a "calibration_info" record whose name was just read. With reindex, the
// index the table was written under and the index it now has are added there.
void ReadNecCalibrationInfo(IIStream* stream, std::map<int, uint64_t>* reindex = nullptr);

// The number of tables in the conversion cache (for tests), and emptying it.
size_t NecConversionCacheSize();
void ClearNecConversionCache();

} // namespace quarnet
