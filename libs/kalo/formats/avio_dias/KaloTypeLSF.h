#pragma once
// Files of the maker's own line scanner (image type 5, "lsf"): a big-endian TIFF-like container
// with private tags for a linear calibration (temperature in degrees Celsius = gain x raw +
// offset) and the pixel layout, and an optional block of scanner metadata. The gain is kept in A1
// and the offset (degrees Celsius) in the signal base of the thermogram.

#include "kalo/formats/avio_dias/KaloMetaDataLSF.h"
#include "kalo/types/KaloTypeFilePersistent.h"

#include <cstdint>
#include <memory>

namespace quarnet
{

class CKaloTypeLSF : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 5;

    using CKaloTypeFilePersistent::Load;
    using CKaloTypeFilePersistent::Save;

    ETPicFileType GetId() const override { return kId; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    // A CKaloMetaDataLSF, with the scanner's block when the file has one; none for a damaged block.
    CRefcountPtr<IRefCounterBase> CreateMetaData(CFile& file, int arg) override;
    // The format has no in-place update.
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    CString GetName() override { return "Linescanner"; }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        FixedExtensions("lsf", "lsf", extensions, defaultExtension);
    }
};

// One directory entry: its 4-byte value field is kept as read (big-endian) and as its bytes.
struct LsfEntry
{
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;
    uint8_t valueBytes[4] = {};

    uint16_t Upper() const { return static_cast<uint16_t>(value >> 16); }
    uint16_t Lower() const { return static_cast<uint16_t>(value & 0xFFFF); }
};

// 1002 for a line-scanner file, else 0; reads from the file's start.
ECameraId RecognizeLsfFile(CFile& file);
// Fills the thermogram; FALSE for a file without the entries the format needs. A short read
// throws the archive exception naming the file.
BOOL LoadLsfFile(CThermo* thermo, CFile& file, unsigned flags);
void SaveLsfFile(const CThermo* thermo, CFile& file, const double* temperatures);
// A new metadata object, or null when the block cannot be read.
CRefcountPtr<CKaloMetaDataLSF> CreateLsfMetaData(CFile& file);

double LsfSignalToTemperature(const CThermo* thermo, const double* signal);
double LsfTemperatureToSignal(const CThermo* thermo, const double* temperature);
// out is relative to the rectangle; raw and rawStride address the whole image.
void LsfRawToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                         const RECT* rect);

LsfEntry ReadLsfEntry(CFile& file);
void WriteLsfEntry(const LsfEntry& entry, CFile& file);
uint32_t ReadLsfUInt32(CFile& file);
uint64_t ReadLsfUInt64(CFile& file);
double ReadLsfDate(CFile& file);
void WriteLsfDate(double date, CFile& file);
void TransposeLsfPixels(CThermo* thermo);
// The entry of tag 4100, or none.
bool FindLsfMetadataEntry(CFile& file, LsfEntry* entry);
std::unique_ptr<LsfMetadataBlock> ReadLsfMetadataBlock(CFile& file, uint32_t blockSize);

} // namespace quarnet
