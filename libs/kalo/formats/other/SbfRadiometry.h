#pragma once
// Radiometry of SBF thermograms. Pixels are detector signals; the camera maker's optional
// library "ircradiometry" (looked for as "libircradiometry.so" beside the program, or in the
// folder set by SetSbfRadiometryFolder before its first use) turns a signal, the camera's
// metadata block (word order) and a 28-byte record of scene parameters into an object
// temperature in kelvin. Without the library, or when it refuses the block, signals stay as they
// are. Whole images convert through cached tables of 65536 temperatures.
//
// The library's functions (C linkage):
//     int32_t IsRadiometryValid(const void* wordOrderBlock);             non-zero: usable
//     float CalculateObjectTemperature(float signal, const void* wordOrderBlock, const void* parameters);

#include "kalo/formats/avio_dias/AvioCalibration.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstdint>

namespace quarnet
{

class CThermo;

typedef int32_t (*PFN_SBF_IS_RADIOMETRY_VALID)(const void* block);
typedef float (*PFN_SBF_OBJECT_TEMPERATURE)(float signal, const void* block, const void* parameters);

struct SbfRadiometryLibrary
{
    PFN_SBF_IS_RADIOMETRY_VALID isValid = nullptr;
    PFN_SBF_OBJECT_TEMPERATURE objectTemperature = nullptr;
};

// The bound library, null when it is absent or lacks either function.
const SbfRadiometryLibrary* GetSbfRadiometryLibrary();
// Looks for the library in another folder from the next use on. For tests and hosts.
void SetSbfRadiometryFolder(const CString& folder);

// The scene record handed to the library (7 × 4 bytes, little-endian).
struct SbfRadiometryParameters
{
    int32_t reserved = 0;
    float emissivity = 1;
    float reflectedKelvin = 0;
    float atmosphereKelvin = 0;
    float humidity = 0;
    float distance = 0;
    float extOptKelvin = 0;
};
static_assert(sizeof(SbfRadiometryParameters) == 28);

struct RadiometryRequest
{
    const uint8_t* record = nullptr; // null: no valid request
    const uint8_t* words = nullptr;
    SbfRadiometryParameters parameters;
    const SbfRadiometryLibrary* library = nullptr;

    bool IsEmpty() const { return record == nullptr; }
    // Object temperature in the current unit.
    double Temperature(double signal) const;
};

// The library's verdict on a block; 0 without the library.
int CheckRadiometryBlock(const uint8_t* words);
RadiometryRequest MakeRadiometryRequest(const CThermo* thermo);
// Format flag 0x1 set and a value kind other than 4.
bool IsSbfRadiometric(const CThermo* thermo);

// The key of a cached table: the block's 24 calibration values, then the Avio key.
struct SbfTableKey
{
    float values[24] = {};
    AvioTableKey avio;

    static SbfTableKey FromThermo(const CThermo* thermo);
    bool operator<(const SbfTableKey& other) const { return Less(*this, other); }
    static bool Less(const SbfTableKey& a, const SbfTableKey& b);
};
SbfTableKey MakeSbfTableKey(const CThermo* thermo);

using SbfTableCache = CConversionTableCacheT<SbfTableKey>;
SbfTableCache& GetSbfTableCache();
void ClearSbfTableCache();
// Fills table[i] with the temperature (current unit) of signal i.
void BuildSbfTable(int length, const CThermo* thermo, double* table);
// The thermogram's cached table; the caller holds the cache's lock while it uses it.
const double* GetSbfTable(const CThermo* thermo);

double SbfSignalToTemperature(const CThermo* thermo, double signal);
double SbfTemperatureToSignal(const CThermo* thermo, double temperature);
// The first table entry (of 0..65534) not below the temperature; 65535 above them all.
uint16_t SbfTemperatureToRaw(const double* table, double temperature);

// The temperatures of a rectangle, pixel (left + x, top + y) at out[y * outStride + x]: from the thermogram's own
// buffers (raw null) or from a caller's raw buffer.
void SbfRawToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                         const RECT& rect);

} // namespace quarnet
