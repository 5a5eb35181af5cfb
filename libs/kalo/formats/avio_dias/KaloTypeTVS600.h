#pragma once
// Avio IRI files of the TVS600 (image type 2) and TVS700 (type 7) cameras and the maker's sample
// thermograms (type 202): a little-endian TIFF-like container with one 12-bit image strip,
// followed by a 640-byte block of camera information whose numbers are stored as text. The three
// share one implementation and differ in a handful of constants: the byte-order mark, the default
// camera, the cameras they recognise and whether files are written with the long identification
// text ("AvioInfraredImage3.0", TVS700) or the short one.

#include "kalo/types/KaloType.h"

#include <cstdint>
#include <optional>

namespace quarnet
{

// What the header reader finds in an IRI file.
struct IriHeader
{
    bool sample = false;
    int32_t width = 0;
    int32_t height = 0;
    uint64_t pixelOffset = 0;
    uint64_t pixelEnd = 0; // where the information block starts
    uint64_t textOffset = 0;
    uint64_t tableOffset = 0;
};

class CKaloTypeTVS600 : public CKaloType
{
public:
    static constexpr ETPicFileType kId = 2;
    static constexpr const char* kIdentification = "AvioInfraredImage";
    static constexpr int kDescriptionSize = 9;

    CKaloTypeTVS600() : CKaloTypeTVS600(320, 236, 262) {}

    using CKaloType::Load;
    using CKaloType::Save;

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "TVS600"; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL Load(CThermo* thermo, IIStream* stream, unsigned flags) override;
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
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0xA0; }
    int GetVisualCapabilities() override { return 4; }
    int GetFileVisualCapabilities(CFile&) override { return 4; }
    // The photo is 640 x 480 with the infrared image at (70, 52)-(570, 427).
    BOOL GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info) override;
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;
    BOOL GetSignature(int* offset, int* length, int unused, CString* bytes) override;

    // The two bytes every file of the type starts with.
    virtual const char* GetByteOrderMark() const { return "II"; }
    // Reads the first eight bytes (mark, 42, directory offset below the file length) and leaves
    // the file at the directory; whether they are valid.
    virtual bool CheckFileHeader(CFile& file);
    // The camera a thermogram of this type gets when its own is not known.
    virtual ECameraId GetDefaultCamera() const { return 2; }
    // Adjusts the information block before it is written.
    virtual void PatchInfoBlock(const CThermo* thermo, uint8_t* block) const;

    // The default layout: width, height, six zeros, offset of the identification text.
    const int32_t* GetHeaderDescription() const { return m_description; }

    // The header of the file; nothing when it is not a valid IRI header of this type.
    std::optional<IriHeader> ReadIriHeader(CFile& file);
    // The camera the file's texts name: 0 for a foreign identification text.
    static ECameraId IdentifyIriCamera(CFile& file, const IriHeader& header);

protected:
    CKaloTypeTVS600(int32_t width, int32_t height, int32_t textOffset)
        : m_description{width, height, 0, 0, 0, 0, 0, 0, textOffset}
    {
    }
    // Whether this type recognises files of the camera.
    virtual bool TakesCamera(ECameraId camera) const { return camera == 2; }
    // Files are written with the long identification text.
    virtual bool WritesLongText() const { return false; }

private:
    int32_t m_description[kDescriptionSize];
};

class CKaloTypeTVS700 : public CKaloTypeTVS600
{
public:
    static constexpr ETPicFileType kId = 7;
    CKaloTypeTVS700() : CKaloTypeTVS600(320, 240, 276) {}

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "TVS700"; }
    CString GetDisplayName() override { return "IRI"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    void FixupFile(const CString& path, int flag) override;
    ECameraId GetDefaultCamera() const override { return 7; }
    // The model text of the TVS200, TVS500 and F30 cameras at 624.
    void PatchInfoBlock(const CThermo* thermo, uint8_t* block) const override;

protected:
    bool TakesCamera(ECameraId camera) const override
    {
        return camera == 7 || camera == 26 || camera == 30 || camera == 39;
    }
    bool WritesLongText() const override { return true; }
};

class CKaloTypeSample : public CKaloTypeTVS600
{
public:
    static constexpr ETPicFileType kId = 202;
    CKaloTypeSample() : CKaloTypeTVS600(320, 236, 262) {}

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "SAMPLE"; }
    CString GetDisplayName() override { return "Sample"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;
    const char* GetByteOrderMark() const override { return "SA"; }
    ECameraId GetDefaultCamera() const override { return kCameraSample; }

protected:
    bool TakesCamera(ECameraId camera) const override { return camera == kCameraSample; }
};

} // namespace quarnet
