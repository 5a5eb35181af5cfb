#pragma once
// IRCameras SBF files (image type 30, "img"): one frame of an SBF file as a thermogram, with the
// camera's metadata block as its metadata items, saved as an SBF file or into document streams.

#include "kalo/core/Thermo.h"
#include "kalo/types/KaloTypeFilePersistent.h"

namespace quarnet
{

class CKaloTypeIRCamerasSBF : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 30;

    using CKaloTypeFilePersistent::Load;
    using CKaloTypeFilePersistent::Save;

    ETPicFileType GetId() const override { return kId; }
    // 5 when the 512 bytes at the file's position are an SBF header.
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL Load(CThermo* thermo, IIStream* stream, unsigned flags) override;
    // The file's data start is its current position.
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    BOOL Save(const CThermo* thermo, IOStream* stream, const double* temperatures) override;
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    CString GetName() override { return "IRCAMERAS_SBF"; }
    CString GetDisplayName() override { return "WinIRC"; }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    // Images whose pixels hold temperatures are of the second kind.
    int GetPixelValueType(const CThermo* thermo) override
    {
        return thermo && (thermo->m_valueFlags & CThermo::vfTemperatureMetric) ? 5 : 4;
    }
    unsigned GetEditableParameters() override { return 0x3800A0; }
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;
};

} // namespace quarnet
