#pragma once
// SAT files of the HY6800 (image type 15) and HY6900 (type 16) cameras and SAT JPEG files
// (type 34). All three are read and written.

#include "kalo/formats/KaloTypeCommon.h"
#include "kalo/types/FormatSizer.h"
#include "kalo/types/KaloTypeFilePersistent.h"

namespace quarnet
{

// A 352 x 256 frame stored as two byte planes, column by column (high bytes, then low bytes), a
// 12-byte marker block, zero padding and a 4864-byte big-endian header. Files of another size
// carry the wrapper header in front.
class CKaloTypeSAT_HY6800 : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 15;
    static constexpr ECameraId kCameraId = 22;
    static constexpr int kWidth = 352;
    static constexpr int kHeight = 256;
    static constexpr int kHeaderSize = 4864;
    // From the end of the two planes to the header: the marker block and zero bytes.
    static constexpr int kHeaderGap = 65024;

    using CKaloTypeFilePersistent::Load;
    using CKaloTypeFilePersistent::Save;

    // The recogniser of plain SAT1 files: camera 22 for a thermogram, 0 for anything else (a
    // frame whose middle column is blank is a photo, not a thermogram).
    class CStandardCheck : public CFormatSizer::IStandardCheck
    {
    public:
        ECameraId CheckStandardFile(CFile& file) override;
    };

    // 22 when the marker sits behind the planes of a standard frame, else 0; blankMiddle tells
    // whether the 352 bytes of the high plane's middle column are all zero.
    static ECameraId Probe(CFile& file, bool* blankMiddle);

    ETPicFileType GetId() const override { return kId; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    // Refused for a thermogram without a SAT calibration: its file could not be loaded again.
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    BOOL GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info) override;
    int GetPixelValueType(const CThermo*) override { return 1; }

    CString GetName() override { return "SAT1"; }
    CString GetDisplayName() override { return "SAT"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        typecommon::Cameras({22}, cameras, defaultCamera);
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0x1800A0; }
    int GetVisualCapabilities() override { return 4; }
    int GetFileVisualCapabilities(CFile&) override { return 4; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        typecommon::Extensions("sat;mir", "sat", extensions, defaultExtension);
    }
};

// Files of the later SAT cameras: a 128-byte header with the camera magic, serial number, date
// and frame size, block descriptors, and a radiometric block of ram-back parameters, calibration
// arrays and the pixel frame. The camera type code decides the layout and the image's part of the
// frame.
class CKaloTypeSAT_HY6900 : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 16;
    static constexpr int kPixelsAt = 5888;

    using CKaloTypeFilePersistent::Load;
    using CKaloTypeFilePersistent::Save;

    ETPicFileType GetId() const override { return kId; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    // Refused for a thermogram without a SAT camera type code or without a SAT calibration.
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    BOOL GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info) override;
    int GetPixelValueType(const CThermo*) override { return 1; }

    CString GetName() override { return "SAT2"; }
    CString GetDisplayName() override { return "SAT"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        typecommon::Cameras({23, 24, 25}, cameras, defaultCamera);
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0x1800A0; }
    int GetVisualCapabilities() override { return 4; }
    int GetFileVisualCapabilities(CFile&) override { return 4; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        typecommon::Extensions("sat;mir", "sat", extensions, defaultExtension);
    }
};

// The SAT data behind the visual photo of a JPEG file: a 20-byte "$SAT" trailer at the end points
// to a directory of 16-byte entries, which locate the header, the range and parameter blocks, the
// calibration arrays and the pixels. Saving writes the same layout without a photo.
class CKaloTypeSAT_JPEG : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 34;

    using CKaloTypeFilePersistent::Load;
    using CKaloTypeFilePersistent::Save;

    ETPicFileType GetId() const override { return kId; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    // Answers FALSE, error text untouched, for a thermogram without a SAT camera type.
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    BOOL UpdateFileParameters(const CThermo*, const CString&) override { return typecommon::RefuseNotSupported(*this); }
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    int GetPixelValueType(const CThermo*) override { return 1; }

    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0x1800A0; }
    CString GetName() override { return "SAT_JPEG"; }
    CString GetDisplayName() override { return "SAT jpeg"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        typecommon::Cameras({25, 22, 23, 24}, cameras, defaultCamera);
    }
    int GetVisualCapabilities() override { return 0; }
    int GetFileVisualCapabilities(CFile&) override { return 0; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        typecommon::Extensions("jpg;satm", "satm", extensions, defaultExtension);
    }
};

} // namespace quarnet
