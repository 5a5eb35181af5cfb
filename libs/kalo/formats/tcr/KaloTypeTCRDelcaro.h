#pragma once
// TC2 files of the Delcaro cameras (image type 31). The reader is not in the library yet: the type
// recognises no file and loads nothing, while its catalogue answers are final.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloTypeFilePersistent.h"

namespace quarnet
{

class CKaloTypeTCRDelcaro : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 31;
    QUARNET_PENDING_FORMAT(CKaloTypeFilePersistent, RefuseRead, RefuseWrite, RefuseUpdate)

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "Delcaro"; }
    CString GetDisplayName() override { return "Halvo D"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({42}, cameras, defaultCamera);
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0xA0; }
    int GetVisualCapabilities() override { return 5; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("tc2", "tc2", extensions, defaultExtension);
    }
};

} // namespace quarnet
