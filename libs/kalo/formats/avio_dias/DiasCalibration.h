#pragma once
// DIAS pyrometer cameras carry no calibration in their images. Each device has a description
// ("<device>.cfg") and one calibration file per measuring range ("<device>.tk<range>") in the
// "Kali_Dat" folder beside the library. A calibration record built from them is shared by every
// thermogram of that device, range and calibration index through a process-wide registry; the
// thermogram refers to it by its calibration table index.
//
// Records keep their ranges in Kelvin, so a change of the display unit never alters them; the
// document-stream form holds them in the unit current when it is written.

#include "basalt/ConversionTable.h"
#include "kalo/core/ConversionTableCache.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace quarnet
{

class CThermo;
class CKaloType;
class IIStream;
class IOStream;

// The device string inside a longer text ("... KAMERA-ID: X1234 ..."), or the text itself.
CString ExtractDiasDeviceId(const CString& text);
// The camera id a device string names; 0 when it names no DIAS device.
int DiasCameraIdFromDeviceString(const CString& device);

// The calibration folder: "Kali_Dat" beside the library unless set (tests point it elsewhere).
CString GetDiasCalibrationFolder();
void SetDiasCalibrationFolder(const CString& folder);
// Whether a device or range text from a file may become part of a file name: no separators, no
// "..", no NUL, at most 255 bytes.
bool IsSafeDiasNamePart(const CString& text);
// The two calibration-folder files. A device or range that could leave the folder throws a
// CFileException (bad path) naming it, so no file outside the folder is ever opened.
CString DiasDeviceDescriptionPath(const CString& device);
CString DiasCalibrationPath(const CString& device, const CString& range);

struct DiasDeviceDescription
{
    int orientation = 0; // bit 0: mirror rows left to right; bit 1: flip rows top to bottom
    double fovX = 0;     // degrees
    double fovY = 0;
    double frameRate = 15.0;
};

// Presets of the camera, then the device description when it can be read. Never fails.
DiasDeviceDescription ParseDiasDeviceDescription(const CString& device, int accumulation);
// Reorders the pixels in place; applying it twice gives the original.
void ApplyDiasOrientation(int orientation, int width, int height, WORD* pixels);

// One calibration; complete and never changed once registered.
struct DiasCalibration
{
    int64_t index = -1;
    CString kameraId;
    CString tRange;
    CString kaliIndex;
    CConversionTable table; // forward: raw to Kelvin; reverse: Kelvin to raw
    double fullMinK = 0;
    double fullMaxK = 0;
    double resolutionK = 0; // temperature step of one raw unit (a difference)
    int offset = 0;

    bool SameTriple(const DiasCalibration& other) const
    {
        return kameraId == other.kameraId && tRange == other.tRange && kaliIndex == other.kaliIndex;
    }
};

using DiasCalibrationPtr = std::shared_ptr<const DiasCalibration>;

class DiasCalibrationRegistry
{
public:
    static DiasCalibrationRegistry& Instance();
    // Registers a complete record; an existing record of the same triple wins. Returns the
    // registered record; added tells whether it is the new one.
    DiasCalibrationPtr Register(std::shared_ptr<DiasCalibration> record, bool* added = nullptr);
    bool Unregister(int64_t index);
    DiasCalibrationPtr Lookup(int64_t index) const;
    DiasCalibrationPtr Find(const CString& kameraId, const CString& tRange, const CString& kaliIndex) const;

private:
    mutable std::mutex m_lock;
    std::vector<DiasCalibrationPtr> m_slots;
};

// Reads the calibration file only when no record of the triple exists; 1 on success with the
// thermogram's calibration index, offset (A1), full range and sensitivity set, else 0.
int AttachDiasCalibration(CKaloType* type, CThermo* thermo, const CString& device, const CString& range,
                          const CString& kaliIndex);

// The stream form of a record. Load throws CArchiveException(badIndex) for an invalid record.
DiasCalibrationPtr LoadDiasCalibration(IIStream* stream);
void SaveDiasCalibration(const CThermo* thermo, IOStream* stream);

struct DiasConversionContext
{
    DiasCalibrationPtr record;
    double offset = 0;
    double ambientSignal = 0;
    double factor = 1; // emissivity x transmission
};
// Without a record (an index naming none) the context's record is null.
DiasConversionContext MakeDiasConversionContext(const CThermo* thermo);

double DiasRawToSignal(const CThermo* thermo, const double* raw);
double DiasSignalToTemperature(const CThermo* thermo, const double* signal);
double DiasTemperatureToSignal(const CThermo* thermo, const double* temperature);
double DiasSignalToRaw(const CThermo* thermo, const double* signal);
// Convenience forms taking values.
double DiasTemperatureToSignalValue(const CThermo* thermo, double temperature);
double DiasSignalToTemperatureValue(const CThermo* thermo, double signal);

using DiasTableCache = CConversionTableCache;
DiasTableCache& GetDiasTableCache();
void ClearDiasTableCache();
void BuildDiasTable(int length, const CThermo* thermo, double* table);
// The caller holds the cache's lock while it reads the table.
const double* GetDiasTable(const CThermo* thermo);

void DiasRawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect);
void DiasRawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect);

} // namespace quarnet
