#pragma once
// Optris files (image type 33) and Optris TIFF files (type 35). Both give thermograms of type 33,
// which are saved as native ".optris" files and kept in document streams as their header records
// and pixels.

#include "kalo/types/KaloType.h"

#include <cstdint>

namespace quarnet
{

class CKaloTypeOptris : public CKaloType
{
public:
    static constexpr ETPicFileType kId = 33;

    using CKaloType::Load;
    using CKaloType::Save;

    ETPicFileType GetId() const override { return kId; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    BOOL Load(CThermo* thermo, IIStream* stream, unsigned flags) override;
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    BOOL Save(const CThermo* thermo, IOStream* stream, const double* temperatures) override;
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    CDIBWrapper* LoadVisualImage(CFile& file) override;
    CString GetName() override { return "OPTRIS"; }
    CString GetDisplayName() override { return "Optris"; }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0x3000A0; }
    int GetVisualCapabilities() override { return 5; }
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;
};

class CKaloTypeOptrisTIFF : public CKaloTypeOptris
{
public:
    static constexpr ETPicFileType kId = 35;

    using CKaloTypeOptris::Load;

    ETPicFileType GetId() const override { return kId; }
    // A TIFF whose maker note holds an acceptable frame header.
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    // The frame header from the maker note and the pixels of the page of the header's size.
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    CString GetName() override { return "OPTRIS_TIFF"; }
    CString GetDisplayName() override { return "Optris TIFF"; }
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;
};

} // namespace quarnet
