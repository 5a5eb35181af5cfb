#pragma once
// Testo files of the T890 family (image type 32): a radiometric float image computed by the
// camera for the parameters at capture, mapped linearly onto 16-bit raw values over a range a
// tenth wider than the image's own on each side. Temperatures follow edited parameters through
// the optional Testo radiometry library or its fourth-power fallback.

#include "kalo/types/KaloTypeFilePersistent.h"

#include <utility>
#include <vector>

namespace quarnet
{

struct CKaloVisualLayerInfo;

class CKaloTypeTestoT890 : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 32;
    using CKaloTypeFilePersistent::Load;
    using CKaloTypeFilePersistent::Save;

    ETPicFileType GetId() const override { return kId; }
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
    int GetVisualCapabilities() override { return 5; }
    int GetFileVisualCapabilities(CFile& file) override;
    CDIBWrapper* LoadVisualImage(CFile& file) override;
    BOOL GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info) override;
    CString GetName() override { return "TESTO_T890"; }
    CString GetDisplayName() override { return "Testo"; }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0x3000A0; }
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;

    // Raw value to temperature in the current unit under the current parameters, and back
    // (neither rounded nor limited).
    static double RawToTemperatureValue(const CThermo* thermo, const double* raw);
    static double TemperatureToRawValue(const CThermo* thermo, const double* temperature);

    // Forgets the cached tables (tests that change the unit or the library's answers).
    static void ClearTableCacheForTests();
    static size_t CachedTableCountForTests();
};

typedef std::vector<std::pair<double, double>> TestoPointList;

// The pair (i, j), i < j, of the list with the largest distance; (0, 1) when all are equal.
std::pair<size_t, size_t> FindFarthestPair(const TestoPointList& points);
// Places the infrared image in the photo from matching points of the two (infrared, photo); the
// rectangle is left as it is when the points do not give a usable scale.
void FitFusionRectangle(const TestoPointList& infrared, const TestoPointList& photo, CKaloVisualLayerInfo* info);

} // namespace quarnet
