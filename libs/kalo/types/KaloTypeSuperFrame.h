#pragma once
// The super frame format ("irsf"): up to four thermograms of one scene, taken by one camera in
// different measuring ranges, joined into one thermogram over the union of their ranges. Each
// pixel is the mean of the frames' temperatures weighted by how central it lies in each frame's
// range. The frames are kept in the stream form of their own image type.

#include "basalt/RefCount.h"
#include "basalt/UserData.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloType.h"

#include <vector>

namespace quarnet
{

// The frames of a super frame (frame 1 first). Copies share the frames: conversions never write
// into them, so copies with different parameters can convert at the same time.
class CSuperFrameUserData : public IUserData
{
public:
    CSuperFrameUserData() = default;
    explicit CSuperFrameUserData(std::vector<CRefcountPtr<CThermo>> frames) : m_frames(std::move(frames)) {}
    IUserData* Clone() const override { return new CSuperFrameUserData(m_frames); }

    std::vector<CRefcountPtr<CThermo>> m_frames;
};

class CKaloTypeSuperFrame : public CKaloType
{
public:
    static constexpr int kMaxFrames = 4;
    // The most frames a super frame holds (one per 16 bits of the packed pixel).
    static constexpr int c_MaxFrameCount = kMaxFrames;
    using CKaloType::Load;
    using CKaloType::Save;

    ETPicFileType GetId() const override { return kTypeSuperFrame; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL Load(CThermo* thermo, IIStream* stream, unsigned flags) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    BOOL Save(const CThermo* thermo, IOStream* stream, const double* temperatures) override;
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo*, const WORD*, int, double*, int, const RECT*) override {}
    // The raw value is the 64-bit packed pixel (four 16-bit raw values, frame 1 lowest) carried in
    // the bits of the double; the signal is the combined temperature in Kelvin.
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    CString GetName() override { return "SuperFrame"; }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0; }
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;
    BOOL GetSignature(int* offset, int* length, int unused, CString* bytes) override;

    // Makes the target a super frame of copies of the images (frame 1 first) with their pixels:
    // one to c_MaxFrameCount thermograms of one size, type and camera with raw pixels and measuring
    // ranges that join into one. The environment (emissivity, ambient ...) is the first image's.
    // Nonzero on success; else zero with the reason as the last error, the target emptied.
    BOOL LoadFromKaloImages(CThermo* target, const std::vector<CRefcountPtr<CThermo>>& images);

private:
    BOOL LoadFromStream(CThermo* thermo, IIStream* stream, unsigned flags);
    BOOL Assemble(CThermo* thermo, unsigned flags);
    BOOL SaveToStream(const CThermo* thermo, IOStream* stream);
    BOOL CombineImages(CThermo* target, const std::vector<CRefcountPtr<CThermo>>& images);
};

// The process's one super frame type; the registrar enters it into the registry.
CKaloTypeSuperFrame& GetKaloTypeSuperFrame();

// Weight of a temperature in a frame whose full range is [lo, hi]: 10000 to the power of the
// distance from the nearer edge over the range width, negative outside (100 in the middle, 1 at
// the edges). A range of zero width weighs 1 at its one temperature and nothing elsewhere.
double SuperFrameWeight(double temperature, double lo, double hi);
// Σ weight x T / Σ weight over the frames' temperatures; invalid temperatures take no part. When
// every weight vanishes the plain mean is taken; with no valid temperature the invalid marker.
double CombineSuperFrameTemperatures(const double* temperatures, const double* lo, const double* hi, int count);

// The camera of an image of the given size among the type's cameras: its default camera when it
// names one, else the one whose default resolution is nearest (lowest identifier on ties).
ECameraId GuessCameraByResolution(CKaloType* type, int width, int height);

} // namespace quarnet
