#pragma once
// The universal format ("irsu"): any thermogram as 16-bit values on a linear temperature scale,
// with its header and the name of the image type it came from. Document streams of types without
// their own stream form go through it as well.

#include "basalt/UserData.h"
#include "kalo/types/KaloType.h"

namespace quarnet
{

class CDrasticConverter;

// What a universal thermogram remembers: its converter (registered, not owned) and the image type
// it came from.
class CDrasticUserData : public IUserData
{
public:
    CDrasticUserData(CDrasticConverter* converter, ETPicFileType originalType)
        : m_converter(converter), m_originalType(originalType)
    {
    }
    IUserData* Clone() const override { return new CDrasticUserData(m_converter, m_originalType); }

    CDrasticConverter* m_converter;
    ETPicFileType m_originalType;
};

class CKaloTypeDrastic : public CKaloType
{
public:
    // The extension of universal files, without dot.
    static CString GetSaveExt() { return "irsu"; }

    ETPicFileType GetId() const override { return kTypeUniversal; }
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL Load(CThermo* thermo, IIStream* stream, unsigned flags) override;
    BOOL Load(CThermo* thermo, const CString& path, unsigned flags) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    BOOL Save(const CThermo* thermo, IOStream* stream, const double* temperatures) override;
    BOOL Save(const CThermo* thermo, const CString& path, const double* temperatures) override;
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;
    CString GetName() override { return "Universal"; }
    CString GetCameraName(const CThermo* thermo) override;
    BOOL IsFeatureSupported(int feature) override { return feature < featureKeepsGps; }
    int GetPixelValueType(const CThermo*) override { return 1; }
    unsigned GetEditableParameters() override { return 0; }
    void GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension) override;
    BOOL GetSignature(int* offset, int* length, int unused, CString* bytes) override;

    // Makes target a universal thermogram in memory: the header (image data) of source, with the
    // given temperatures (source's width x height, row-major, the invalid marker where a pixel has
    // no value) encoded as its pixels. The source's ranges do not widen the encoding, so values far
    // from the source's own (a difference of two images) keep their resolution. False, target left
    // empty, when an argument is missing or memory runs out.
    static BOOL SaveToTPO(CThermo* target, const CThermo* source, const double* temperatures);

private:
    void LoadFromStream(CThermo* thermo, IIStream* stream, unsigned flags);
    void SaveToStream(const CThermo* thermo, IOStream* stream, const double* temperatures);
};

// The process's one universal type; the registrar enters it into the registry.
CKaloTypeDrastic& GetKaloTypeDrastic();

} // namespace quarnet
