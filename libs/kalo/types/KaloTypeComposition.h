#pragma once
// The composition format ("ircomp"): several thermograms placed side by side on one larger canvas.
// The file keeps every component in its own type's stream form with its position; loading builds
// a composite whose raw pixels are radiometric signals, so the whole canvas has one set of
// correction parameters, one conversion and one palette.

#include "basalt/RefCount.h"
#include "basalt/UserData.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloCamera.h"
#include "kalo/types/KaloType.h"

#include <vector>

namespace quarnet
{
class CompositeThermoLayout;

// One component of a composition and where it stands on the canvas.
struct CompositionLayoutEntry
{
    CRefcountPtr<CThermo> thermo;
    int32_t left = 0;
    int32_t top = 0;
};

// The layout of a composite, in file order. Copies share the component thermograms: nothing
// converts by writing into them, so copies with different parameters convert side by side.
class CompositionUserData : public IUserData
{
public:
    CompositionUserData() = default;
    explicit CompositionUserData(std::vector<CompositionLayoutEntry> entries) : m_entries(std::move(entries)) {}
    IUserData* Clone() const override { return new CompositionUserData(m_entries); }

    std::vector<CompositionLayoutEntry> m_entries;
};

// The pseudo-camera of composites.
class CKaloCameraComposition : public CKaloCamera
{
public:
    ECameraId GetId() const override { return kCameraComposition; }
    CString GetKey() const override { return "CAMERA_COMPOSITION"; }
    CString GetMaker() const override { return "Vantrel"; }
    CString GetModel(const CThermo*) const override { return "Composition"; }
};

class CKaloTypeComposition : public CKaloType
{
public:
    using CKaloType::Load;
    using CKaloType::Save;

    // Composite canvases larger than this are refused rather than allocated.
    static constexpr int64_t kMaxCanvasPixels = int64_t{1} << 26;

    ETPicFileType GetId() const override { return kTypeComposition; }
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
    CString GetName() override { return "Composition"; }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    int GetPixelValueType(const CThermo*) override { return 1; }
    unsigned GetEditableParameters() override { return 0; }
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;
    BOOL GetSignature(int* offset, int* length, int unused, CString* bytes) override;

    // Builds thermo anew as the composition of the layout's panels at their places (panels without
    // an image leave their place blank); the components are shared, not copied. flags: 0. False
    // (the reason in GetLastError) for an empty or too large canvas.
    BOOL CreateFromKaloImages(CThermo* thermo, const CompositeThermoLayout& layout, int flags);

private:
    BOOL LoadFromStream(CThermo* thermo, IIStream* stream, unsigned flags);
    // allowBlank: a canvas without components (every panel blank) is built too.
    BOOL BuildComposite(CThermo* thermo, std::vector<CompositionLayoutEntry>& entries, int width, int height,
                        bool allowBlank = false);
    void BuildPixels(CThermo* thermo);
    BOOL SaveToStream(const CThermo* thermo, IOStream* stream);
};

// The radiometric model of composites. Temperatures in Kelvin.
// P(T) = 32000 / (exp(1438.8 / T) - 1): the signal of a black body.
double CompositionBlackBodySignal(double kelvin);
// The signal of an object at T seen through the thermogram's emissivity, transmission, ambient and
// atmosphere (295.15 K without one), and back. A signal that leaves no object radiation (or a
// thermogram without emissivity or transmission) has no temperature: the invalid marker.
double CompositionSignal(const CThermo* thermo, double kelvin);
double CompositionTemperature(const CThermo* thermo, double signal);
// P at a temperature in the current unit, interpolated in the table of whole temperatures from
// 100 K up to where P reaches 65535 (built once per unit, safe from any thread); beyond the table
// the closed formula.
double CompositionTableSignal(double temperature);

} // namespace quarnet
