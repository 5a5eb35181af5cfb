#pragma once
// Emissivity maps ("emf"): one emissivity per pixel of an infrared image, optionally only inside a
// region, written by the analysis program for its per-pixel emissivity correction. This type
// opens such a file as a thermogram whose "temperatures" are the emissivities; it cannot write
// maps (the analysis program's own command does).
//
// File: a length-prefixed tag ("EMIS_MAP" version 1, "EMIS_MAP_2" version 2), then
//   version 2: image type, width, height (int32), region size r (int32, <= 0: none), r bytes of
//              region, count (int32), count x uint16 emissivity x 1000, then the background
//              count (int32: 0 for none, else count) and count x uint16 background temperatures
//              in tenths of a kelvin;
//   version 1: image type (int32), region size and region, count (int32), count x float64; the
//              size is the default resolution of the image type's default camera.
// Region record: shape (8 rectangle, 9 ellipse, 10 circle, 11 polygon), left, top, right,
// bottom, a 4-byte field (for a polygon its point count n and n points, then 4 more bytes).
// With a region the values follow the region's pixels band by band.
// Which layer becomes the pixels is a process-wide choice (SetTypeToLoad): the emissivities, or
// the background temperatures, which only version 2 files with a background layer have. The
// layer loaded is kept in the thermogram as coefficient A0 (0 emissivities, 1 background).

#include "gdi/Region.h"
#include "kalo/types/KaloType.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quarnet
{

class CKaloTypeCMap : public CKaloType
{
public:
    static constexpr ETPicFileType kId = 200;
    // Larger maps are refused rather than allocated.
    static constexpr int64_t kMaxPixels = int64_t{1} << 26;
    // The layers a map file can be loaded as.
    enum : int
    {
        kLoadEmissivity = 0,
        kLoadBackground = 1
    };

    // The layer that loads from now on, for the whole process (any other value: emissivities);
    // callers set it back to kLoadEmissivity when done.
    static void SetTypeToLoad(int kind);
    static int GetTypeToLoad();
    // The layer a thermogram was loaded as; kLoadEmissivity for anything but a map.
    static int GetLoadedKind(const CThermo* thermo);

    using CKaloType::Load;
    using CKaloType::Save;

    ETPicFileType GetId() const override { return kId; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    BOOL UpdateFileParameters(const CThermo*, const CString&) override { return TRUE; }
    CKaloType* GetPersistenceType() override { return this; }
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    CString GetName() override { return "E-Map"; }
    BOOL IsFeatureSupported(int) override { return FALSE; }
    int GetPixelValueType(const CThermo*) override { return 1; }
    unsigned GetEditableParameters() override { return 0; }
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;
    BOOL GetSignature(int* offset, int* length, int unused, CString* bytes) override;
};

// The map value of a raw value and back; the layer kind is coefficient A0 (1.0: background
// temperatures in tenths of a Kelvin, otherwise emissivity x 1000).
double EmissivityToRaw(const CThermo* thermo, double value);
double RawToEmissivity(const CThermo* thermo, double raw);

// The square of side min(width, height) centred in the rectangle, as circles of emissivity maps
// take it: (0, 0, 10, 5) gives (3, -1, 8, 4).
RECT CenteredSquare(const RECT& rect);
// The region of a region record; nothing when the record is refused. With a clip, only the
// pixels inside it are made (the same pixels as cutting the whole region to it afterwards).
std::optional<gdi::Region> EmissivityMapRegion(const uint8_t* record, size_t size, const RECT* clip = nullptr);
// The rectangle that holds every pixel of a region record; nothing when the record is refused.
std::optional<RECT> EmissivityMapRegionReach(const uint8_t* record, size_t size);

} // namespace quarnet
