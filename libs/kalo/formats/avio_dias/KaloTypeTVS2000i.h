#pragma once
// Avio files of the TVS2000MK-I camera (image type 8): every second image row as 8-bit codes, a
// linear temperature scale around a mid temperature valid for the emissivity and reflected
// temperature at capture, and a 108-byte trailer; plain (25708 bytes) or behind the wrapper header
// when the image size differs from the camera's 256 x 200. Temperatures for other parameters
// follow a sixth-power radiation law.
//
// Thermogram fields of this type: A1 the capture emissivity, A2 the capture reflected temperature
// (current unit), the signal base the temperature of code 127 (current unit) and the sensitivity
// the kelvin per code.

#include "kalo/types/KaloTypeFilePersistent.h"

#include <cstdint>

namespace quarnet
{

template <class Key> class CConversionTableCacheT;
struct ConversionKey;
using CConversionTableCache = CConversionTableCacheT<ConversionKey>;

class CKaloTypeTVS2000i : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 8;
    static constexpr ECameraId kCamera = 8;
    static constexpr int32_t kWidth = 256;
    static constexpr int32_t kHeight = 200;
    static constexpr uint64_t kFileSize = 25708;
    static constexpr int kTrailerSize = 108;

    using CKaloTypeFilePersistent::Load;
    using CKaloTypeFilePersistent::Save;

    ETPicFileType GetId() const override { return kId; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    // Writes the image on a new code scale spanning its temperatures and its display range; the
    // caller's thermogram keeps its own scale.
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    CString GetName() override { return "TVS2000MK-I"; }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0xA0; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        FixedExtensions(";200i;dat", "200i", extensions, defaultExtension);
    }
    // The wrapper header; plain files of the standard size have no signature.
    BOOL GetSignature(int* offset, int* length, int unused, CString* bytes) override;

    // The trailer of the thermogram with its own code scale.
    static void BuildTrailer(const CThermo* thermo, uint8_t* trailer);
};

// The kelvin temperature of a pixel code under the thermogram's present parameters.
double Tvs2000iPixelKelvin(const CThermo* thermo, double code);
// The cache of 65536-entry kelvin tables of the type.
CConversionTableCache& Tvs2000iConversionCache();

} // namespace quarnet
