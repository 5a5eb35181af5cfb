/*
 * Declares a picture type without state of its own: whatever Load learns goes into the thermogram,
 * and Save and the conversions take all they need from their arguments.
 */
#pragma once
// IR-Lumivar pictures: binary PGM files of 8-bit levels with a fixed-length date comment. The
// levels are not radiometric: every conversion is the identity and the unit text is "L".

#include "kalo/types/KaloType.h"

namespace quarnet
{

class CKaloTypeLumivar : public CKaloType
{
public:
    static constexpr ETPicFileType kId = 11;
    // Must stay equal to the id that CKaloCameraTCR_Lumivar returns, as Load writes it into the
    // thermogram.
    static constexpr ECameraId kCamera = 11;

    using CKaloType::Load;
    using CKaloType::Save;

    ETPicFileType GetId() const override { return kId; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    // Rewrites only the date comment in the file; pixels and size stay.
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    BOOL Save(const CThermo* thermo, CFile& file, const double* values) override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    // Takes its levels from the buffer given and ignores the thermogram; RawToTemperature passes
    // the thermogram's own buffer to it.
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    CString GetName() override { return "IR-Lumivar"; }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    // The conversions use no scene parameter, so editing one could not change a value.
    unsigned GetEditableParameters() override { return 0; }
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;
    BOOL GetSignature(int* offset, int* length, int unused, CString* bytes) override;
};

} // namespace quarnet
