#pragma once
// Viroka image containers (image type 36): a ZIP archive of protocol-buffer descriptions beside
// the raw pixels, an optional visual photo and optional annotations. A save writes a new archive
// of the four parts a thermogram needs; the container is never updated in place.

#include "kalo/types/KaloTypeFilePersistent.h"

namespace quarnet
{

class CKaloTypeTCRViroka : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 36;
    static constexpr ECameraId kCamera = 42;

    using CKaloTypeFilePersistent::Load;
    using CKaloTypeFilePersistent::Save;

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "Viroka"; }
    CString GetDisplayName() override { return "Halvo V"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override;
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0xA0; }
    int GetVisualCapabilities() override { return 5; }
    int GetPixelValueType(const CThermo*) override { return 1; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override;

    ECameraId IsThermoPicture(CFile& file, int mode) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override;
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override;
    KaloConversion GetRawToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToTemperature(const CThermo* thermo) override;
    KaloConversion GetTemperatureToSignal(const CThermo* thermo) override;
    KaloConversion GetSignalToRaw(const CThermo* thermo) override;

    // 4, plus 1 when the file describes a visual photo; throws for a file that is not a Viroka
    // container.
    int GetFileVisualCapabilities(CFile& file) override;
    // The JPEG photo; throws when the file has none that can be read.
    CDIBWrapper* LoadVisualImage(CFile& file) override;
    BOOL GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info) override;
    BOOL LoadNotations(const CString& path, IKaloNotationsLoader** loader) override;
};

} // namespace quarnet
