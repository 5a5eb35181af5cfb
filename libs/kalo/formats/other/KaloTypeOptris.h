#pragma once
// Optris files (image type 33) and Optris TIFF files (type 35), which are saved in the Optris
// format. The readers are not in the library yet: the types recognise no file and load nothing,
// while their catalogue answers are final.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloType.h"

namespace quarnet
{

class CKaloTypeOptris : public CKaloType
{
public:
    static constexpr ETPicFileType kId = 33;
    QUARNET_PENDING_FORMAT(CKaloType, RefuseRead, RefuseWrite, RefuseNotImplemented)

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "OPTRIS"; }
    CString GetDisplayName() override { return "Optris"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({46}, cameras, defaultCamera);
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0x3000A0; }
    int GetVisualCapabilities() override { return 5; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("optris", "optris", extensions, defaultExtension);
    }
};

class CKaloTypeOptrisTIFF : public CKaloTypeOptris
{
public:
    static constexpr ETPicFileType kId = 35;
    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "OPTRIS_TIFF"; }
    CString GetDisplayName() override { return "Optris TIFF"; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("tiff", "optris", extensions, defaultExtension);
    }
};

} // namespace quarnet
