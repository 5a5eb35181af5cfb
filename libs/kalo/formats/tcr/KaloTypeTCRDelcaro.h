#pragma once
// TC2 files of the Delcaro cameras (image type 31, camera 42): recognition by platform 3 and the
// Ostrane camera description, the load of the scaled apparent temperatures with the camera's
// capture parameters, the save that writes the kept segments back with new values, the in-place
// update and the photo placement.

#include "kalo/types/KaloTypeFilePersistent.h"

namespace quarnet
{

class CKaloTypeTCRDelcaro : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 31;
    using CKaloTypeFilePersistent::Load;
    using CKaloTypeFilePersistent::Save;

    ECameraId IsThermoPicture(CFile& file, int mode) override;
    BOOL GetCompanionExtension(CString*) override { return FALSE; }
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
    int GetPixelValueType(const CThermo*) override { return 1; }
    int GetFileVisualCapabilities(CFile& file) override;
    // The decoded photo; "not a valid TC2 image" without one.
    CDIBWrapper* LoadVisualImage(CFile& file) override;
    BOOL GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info) override;
    BOOL LoadNotations(const CString& path, IKaloNotationsLoader** loader) override;

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "Delcaro"; }
    CString GetDisplayName() override { return "Halvo D"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        cameras.insert(42);
        if (defaultCamera)
            *defaultCamera = 42;
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0xA0; }
    int GetVisualCapabilities() override { return 5; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        FixedExtensions("tc2", "tc2", extensions, defaultExtension);
    }
};

} // namespace quarnet
