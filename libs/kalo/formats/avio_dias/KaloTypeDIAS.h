#pragma once
// DIAS files (image type 9): frames of 16-bit raw values in an ".ird" file and a companion ".hdr"
// header naming the device, its measuring range and the radiometric parameters; the calibration
// comes from the device's files in the calibration folder. IRDx files (type 13) hold frames of the
// same cameras with their own temperature table, in a container of tagged records.

#include "kalo/types/KaloType.h"

namespace quarnet
{

class CKaloTypeDIAS : public CKaloType
{
public:
    static constexpr ETPicFileType kId = 9;

    using CKaloType::Load;
    using CKaloType::Save;

    ETPicFileType GetId() const override { return kId; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL GetCompanionExtension(CString* extension) override
    {
        if (extension)
            *extension = "hdr";
        return TRUE;
    }
    BOOL Load(CThermo* thermo, IIStream* stream, unsigned flags) override;
    BOOL Load(CThermo* thermo, const CString& path, unsigned flags) override;
    // The data and its companion header are two files: only the path operations can work.
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    BOOL LoadCalibration(IIStream* stream) override;
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    BOOL Save(const CThermo* thermo, IOStream* stream, const double* temperatures) override;
    BOOL Save(const CThermo* thermo, const CString& path, const double* temperatures) override;
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    BOOL SaveCalibration(const CThermo* thermo, IOStream* stream) override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    CString GetName() override { return "DIAS"; }
    // The model of the thermogram's calibration entry; without one the type's name.
    CString GetCameraName(const CThermo* thermo) override;
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0x400A0; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        FixedExtensions("ird", "ird", extensions, defaultExtension);
    }
};

// The companion header of an image path: the last extension replaced by "hdr".
CString DiasHeaderPath(const CString& imagePath);
// The camera id of a DIAS image file; every rejection throws (the archive error naming the file,
// or the file error of the header or calibration file). count receives the number of frames.
ECameraId RecognizeDiasFile(CFile& file, size_t* count = nullptr);
// Fills the thermogram from the header; the frame count, 0 on failure (last error set).
size_t LoadDiasHeader(CKaloType* type, CThermo* thermo, const CString& path);
// Reads frame n into the raw buffer, in display orientation. Throws the file errors.
void ReadDiasFrame(CThermo* thermo, CFile& file, size_t n);
// Writes the header (through a temporary sibling when commit is given, else in place).
BOOL SaveDiasHeader(CKaloType* type, const CThermo* thermo, const CString& path);
// Writes one frame at the start of the file.
void WriteDiasPixels(const CThermo* thermo, CFile& file, const double* temperatures);
BOOL LoadDiasStreamRecords(CKaloType* type, CThermo* thermo, IIStream* stream, unsigned flags);
BOOL SaveDiasStreamRecords(CKaloType* type, const CThermo* thermo, IOStream* stream, const double* temperatures);
CString DiasCameraName(const CThermo* thermo);

class CIRDxFile;
class CIRDxFileSection;
class CIRDxCalc;

class CKaloTypeDIASx : public CKaloType
{
public:
    static constexpr ETPicFileType kId = 13;

    using CKaloType::Load;
    using CKaloType::Save;

    ETPicFileType GetId() const override { return kId; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL Load(CThermo* thermo, IIStream* stream, unsigned flags) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    BOOL LoadCalibration(IIStream* stream) override;
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    BOOL Save(const CThermo* thermo, IOStream* stream, const double* temperatures) override;
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    BOOL SaveCalibration(const CThermo* thermo, IOStream* stream) override;
    void FixupFile(const CString&, int) override {}
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    CString GetName() override { return "IRDx"; }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0x400A0; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        FixedExtensions("irdx", "irdx", extensions, defaultExtension);
    }

    // The camera a section's own device string names; 0 without one.
    static ECameraId CameraIdOfSection(const CIRDxFileSection& section);
    // Fills the thermogram from image i of the index; throws the framework's exceptions.
    void LoadFrame(CThermo* thermo, const CIRDxFile& file, size_t image, unsigned flags);
    // Writes the frame parameter section and the image record.
    void WriteFrame(const CThermo* thermo, const double* temperatures, CFile& file, const CIRDxCalc& calc);
};

} // namespace quarnet
