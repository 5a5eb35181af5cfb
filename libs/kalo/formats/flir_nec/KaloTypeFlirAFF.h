#pragma once
// The older FLIR AFF thermograms: one file header, one directory entry and one image record of
// fixed layout followed by the raw pixels.

#include "kalo/types/KaloTypeFilePersistent.h"

#include <array>
#include <cstdint>

namespace quarnet
{

// The file header, the first directory entry (both big-endian, kept as stored) and the image record
// header (its listed fields kept in little-endian order whatever the file's order).
struct FlirAffHeader
{
    static constexpr size_t kRecordSize = 568;
    std::array<uint8_t, 64> header{};
    std::array<uint8_t, 32> entry{};
    std::array<uint8_t, kRecordSize> record{};
    bool bigEndian = true;

    uint32_t RecordOffset() const;
    uint32_t Version() const;
    uint16_t U16(size_t offset) const;
    int32_t I32(size_t offset) const;
    float F32(size_t offset) const;
    void SetU16(size_t offset, uint16_t value);
    void SetI32(size_t offset, int32_t value);
    void SetF32(size_t offset, float value);
};

// Reads the header blocks from the file's position; false on a short read or an implausible
// header (sizes above 8000, an empty or negative camera range).
bool ReadAffHeader(CFile& file, FlirAffHeader* header);
void WriteAffHeader(CFile& file, const FlirAffHeader& header);

class CKaloTypeFlirAFF : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 20;
    static constexpr ECameraId kCamera = 32;

    using CKaloTypeFilePersistent::Load;
    using CKaloTypeFilePersistent::Save;

    ETPicFileType GetId() const override { return kId; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    CString GetName() override { return "FLIR_AFF"; }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;
};

} // namespace quarnet
