#pragma once
// Zynus ZIV files (image type 26): "ZYIRF" and version 2, a 120-byte little-endian header of the
// radiometric parameters, a calibration of (temperature, raw value) points and the raw pixels
// with a row stride of their own. Temperatures follow the radiometric equation in the raw domain
// (emissivity, transmission, reflected and atmosphere temperatures) through the calibration.

#include "kalo/core/CalibrationTableRegistry.h"
#include "kalo/core/ConversionTableCache.h"
#include "kalo/formats/KaloTypeCommon.h"
#include "kalo/formats/avio_dias/AvioCalibration.h"
#include "kalo/types/KaloTypeFilePersistent.h"

#include <cstdint>
#include <vector>

namespace quarnet
{

// What ReadZynusFile finds: the 120 header bytes, the 12 info bytes and the points, as stored.
struct ZynusFile
{
    static constexpr int kHeaderSize = 120;
    static constexpr int kInfoSize = 12;
    static constexpr int kPointSize = 8;
    uint8_t header[kHeaderSize] = {};
    uint8_t info[kInfoSize] = {};
    std::vector<uint8_t> points; // count x 8 bytes
};

// Reads the file from its position: signature, version 2, header, info and points. False on any
// short read or mismatch; never throws for the file's content.
bool ReadZynusFile(CFile& file, ZynusFile& out);

// The Zynus calibration tables; a thermogram's m_calibrationTable indexes it.
CCalibrationTableRegistry& ZynusCalibrationTables();

using ZynusTableCache = CConversionTableCacheT<AvioTableKey>;
ZynusTableCache& GetZynusTableCache();
void ClearZynusTableCache();
// The cached table (temperatures in the current unit); the caller holds the cache's lock.
const double* GetZynusTable(const CThermo* thermo);

double ZynusSignalToTemperature(const CThermo* thermo, const double* signal);
double ZynusTemperatureToSignal(const CThermo* thermo, const double* temperature);
double ZynusSignalToRaw(const CThermo* thermo, const double* signal);

class CKaloTypeZynus : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 26;
    static constexpr ECameraId kCameraId = 38;

    using CKaloTypeFilePersistent::Load;
    using CKaloTypeFilePersistent::Save;

    ETPicFileType GetId() const override { return kId; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    // Refused for a thermogram without a Zynus calibration.
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    // Rewrites the header's parameters; the file's own image geometry is kept.
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo*) override { return typecommon::Identity; }
    KaloConversion GetSignalToTemperature(const CThermo*) override { return ZynusSignalToTemperature; }
    KaloConversion GetTemperatureToSignal(const CThermo*) override { return ZynusTemperatureToSignal; }
    KaloConversion GetSignalToRaw(const CThermo*) override { return ZynusSignalToRaw; }

    CString GetName() override { return "Zynus"; }
    CString GetDisplayName() override { return "Zynus ZIV"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        typecommon::Cameras({38}, cameras, defaultCamera);
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    int GetPixelValueType(const CThermo*) override { return 5; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        typecommon::Extensions("ziv", "ziv", extensions, defaultExtension);
    }
};

} // namespace quarnet
