#pragma once
// What the Avio TVS100 and TVS2000 MK-II frames share: a headerless frame of 12-bit readings in the
// upper bits of little-endian words (behind the wrapper header when the image size is not the
// camera's), followed by a 512-byte trailer of fixed-width texts and a 49-point raw-to-kelvin
// table. The table is kept once per process in the family's calibration registry and named by
// the thermogram's calibration index; whole images convert through cached 65536-entry tables.

#include "kalo/types/KaloTypeFilePersistent.h"

#include <cstdint>

namespace quarnet
{

class CCalibrationTableRegistry;
template <class Key> class CConversionTableCacheT;
struct ConversionKey;
using CConversionTableCache = CConversionTableCacheT<ConversionKey>;

// Where one camera's frame keeps its parts. Offsets are into the trailer; -1 for a field the
// camera does not write.
struct TvsFrameLayout
{
    ECameraId camera;
    int32_t width;
    int32_t height;
    uint64_t fileSize; // of a plain frame of the standard size
    bool halfRows;     // every second image row is stored, and shown twice
    int numberWidth;   // of the four range fields
    int fullMaxAt;
    int fullMinAt;
    int currentMaxAt;
    int currentMinAt;
    int unitAt;
    int emissivityAt;
    int descriptionAt;
    int dateAt;
    int reflectedAt;
    int reflectedWidth;
};

class CKaloTypeTvsFrame : public CKaloTypeFilePersistent
{
public:
    static constexpr int kTrailerSize = 512;
    static constexpr int kPointsAt = 256;
    static constexpr int kPointCount = 49;
    static constexpr int kDescriptionSize = 40;

    using CKaloTypeFilePersistent::Load;
    using CKaloTypeFilePersistent::Save;

    explicit CKaloTypeTvsFrame(const TvsFrameLayout& layout) : m_layout(layout) {}

    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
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
    // The wrapper header; plain files of the standard size have no signature.
    BOOL GetSignature(int* offset, int* length, int unused, CString* bytes) override;

    const TvsFrameLayout& GetLayout() const { return m_layout; }
    // The trailer this type writes for the thermogram.
    void BuildTrailer(const CThermo* thermo, uint8_t* trailer) const;
    // The bytes of the pixel rows of a frame of that size.
    uint64_t PixelBytes(int32_t width, int32_t height) const;

private:
    // Fills the thermogram from the trailer; false when the trailer fails its checks (every field
    // set until then stays set).
    bool ReadTrailer(CThermo* thermo, const uint8_t* trailer) const;

    TvsFrameLayout m_layout;
};

// The calibration tables of the TVS100 and TVS2000 MK-II frames.
CCalibrationTableRegistry& TvsCalibrationTables();
// Their 65536-entry kelvin tables, keyed by the thermogram's conversion parameters.
CConversionTableCache& TvsConversionCache();

// The conversions of both types (temperatures in the current unit).
double TvsRawToSignal(const CThermo* thermo, const double* raw);
double TvsSignalToTemperature(const CThermo* thermo, const double* signal);
double TvsTemperatureToSignal(const CThermo* thermo, const double* temperature);
double TvsSignalToRaw(const CThermo* thermo, const double* signal);

} // namespace quarnet
