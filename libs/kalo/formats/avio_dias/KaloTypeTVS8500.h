#pragma once
// Avio IRI files of the TVS8500 camera (image type 3): big-endian TIFF with one 14-bit image strip,
// identified by "AvioInfraredImage2.0", followed by a 1024-byte information block in which every
// data byte stands in the low half of a 16-bit word. The conversions are those of the other Avio
// IRI types.

#include "kalo/types/KaloType.h"

#include <cstdint>

namespace quarnet
{

class CKaloTypeTVS8500 : public CKaloType
{
public:
    static constexpr ETPicFileType kId = 3;
    static constexpr size_t kInfoSize = 1024;

    using CKaloType::Load;
    using CKaloType::Save;

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "TVS8500"; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL Load(CThermo* thermo, IIStream* stream, unsigned flags) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    // Rewrites the information block where the file's own directory puts it.
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    BOOL Save(const CThermo* thermo, IOStream* stream, const double* temperatures) override;
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    void FixupFile(const CString& path, int flag) override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0xA0; }
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;
    BOOL GetSignature(int* offset, int* length, int unused, CString* bytes) override;

    // "MM", 42 and a directory offset below the file length, read from the current position;
    // leaves the file at the directory.
    static bool CheckTvs8500Header(CFile& file);
    // The information block of a thermogram.
    static void BuildInfoBlock(const CThermo* thermo, uint8_t* block);
};

} // namespace quarnet
