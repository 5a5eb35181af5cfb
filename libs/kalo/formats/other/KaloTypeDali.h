#pragma once
// Dali image pairs (image type 37): the thermal preview "<date>-<time>-T.jpg" that the user opens
// and its visual companion "-V.jpg", which carries the radiometric block behind its JPEG end
// marker. The Dali image library decodes the block and converts every signal, so without it no
// Dali file is recognised. Dali thermograms are kept in document streams; Dali files are never
// written.

#include "basalt/RefCount.h"
#include "basalt/UserData.h"
#include "kalo/formats/other/DaliLibrary.h"
#include "kalo/types/KaloType.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace quarnet
{

// One decoded radiometric block and the library's image for it. The library keeps the scene
// parameters per image, so whoever sets them and converts holds the image's lock meanwhile:
// copies of a thermogram share the image and may convert on different threads.
class DaliImage : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Takes the block over and opens it; a handle of 0 when the library refuses it.
    DaliImage(const DaliFunctions* library, std::vector<uint8_t> block);
    ~DaliImage() override;
    DaliImage(const DaliImage&) = delete;
    DaliImage& operator=(const DaliImage&) = delete;

    // The pixels (width x height signed 16-bit values), asked of the library once; null when it
    // delivers none.
    const int16_t* RequestPixels();

    const DaliFunctions* m_library;
    std::vector<uint8_t> m_block;
    DaliHandle m_handle = 0;
    int m_width = 0;
    int m_height = 0;
    const int16_t* m_pixels = nullptr;
    // Unique per image in the process: the tables of two images never mix.
    int64_t m_serial = 0;
    std::recursive_mutex m_lock;
};

class DaliThermoUserData : public IUserData
{
public:
    explicit DaliThermoUserData(DaliImage* image) : m_image(image) {}
    // A copy shares the image.
    IUserData* Clone() const override { return new DaliThermoUserData(m_image); }

    CRefcountPtr<DaliImage> m_image;
};

class CKaloTypeDali : public CKaloType
{
public:
    static constexpr ETPicFileType kId = 37;
    static constexpr ECameraId kCameraId = 47;

    using CKaloType::Load;
    using CKaloType::Save;

    ETPicFileType GetId() const override { return kId; }
    // 47 when the library is there, the file is named as a thermal preview and its companion
    // exists.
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
    int GetVisualCapabilities() override { return 4; }
    int GetFileVisualCapabilities(CFile&) override { return 4; }
    BOOL GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info) override;
    CString GetName() override { return "DALI"; }
    CString GetDisplayName() override { return "Dali"; }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0x3800A0; }
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;

    // Builds the image of a block and fills the thermogram (pixels and user data with
    // lfPixels). False when the library is missing or refuses the block.
    bool LoadDaliImage(CThermo* thermo, std::vector<uint8_t> block, unsigned flags);
};

} // namespace quarnet
