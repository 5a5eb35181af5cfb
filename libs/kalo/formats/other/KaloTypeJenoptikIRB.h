#pragma once
// Jenoptik IRB files of the VarioCAM cameras (image type 23): single pictures, and pictures made
// of the partial images of a resolution-enhanced shot. Files of several frames are sequences
// (CKaloSqJenoptikIRB). A thermogram keeps the image header of its file as user data, so saves
// and conversions use the camera's own calibration.

#include "kalo/formats/other/IrbFile.h"
#include "kalo/types/KaloType.h"

#include <cstdint>

namespace quarnet
{

class CKaloTypeJenoptikIRB : public CKaloType
{
public:
    static constexpr ETPicFileType kId = 23;
    static constexpr ECameraId kCameraId = 34;

    using CKaloType::Load;
    using CKaloType::Save;

    ETPicFileType GetId() const override { return kId; }
    // 34 for a file of 0 or 1 image, or the partial images of one enhanced picture.
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL Load(CThermo* thermo, IIStream* stream, unsigned flags) override;
    // Flag lfPreview (bit 3) loads the first image alone, without enhancement.
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    BOOL Save(const CThermo* thermo, IOStream* stream, const double* temperatures) override;
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    void FixupFile(const CString&, int) override {}
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    int GetVisualCapabilities() override { return 4; }
    int GetFileVisualCapabilities(CFile& file) override;
    CDIBWrapper* LoadVisualImage(CFile& file) override;
    BOOL GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info) override;
    CString GetName() override { return "JENOPTIK_IRB"; }
    CString GetDisplayName() override { return "VarioCam"; }
    // The file keeps the GPS position itself.
    BOOL IsFeatureSupported(int feature) override { return feature >= 0 && feature <= 2; }
    int GetPixelValueType(const CThermo*) override { return 5; }
    unsigned GetEditableParameters() override { return 0x2C00A0; }
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;
    BOOL GetSignature(int*, int*, int, CString*) override { return FALSE; }
};

// Whether an image count and enhancement byte make a single picture (not a sequence).
bool IsIrbSinglePicture(size_t images, unsigned enhancement);

// Image index of the file into the thermogram (header, GPS position of the file, pixels when
// asked); a picture dated before 1990 takes the file's modification time.
void ReadIrbImage(CThermo* thermo, IrbFile& file, size_t index, bool readPixels);
// The thermogram's fields from an image header (no pixels).
void SetThermoFromHeader(CThermo* thermo, const VarioCamImageHeader& header);
// The header and, when values is not null, the picture window of the stored values.
void SetThermoFromImage(CThermo* thermo, const VarioCamImageHeader& header, const uint8_t* values, size_t length,
                        uint64_t calibrationNumber);
// The thermogram's parameters, display range, date and message written into a header.
void UpdateHeaderFromThermo(const CThermo& thermo, VarioCamImageHeader& header);

} // namespace quarnet
