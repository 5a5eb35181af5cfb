#pragma once
// Zynus ZIV files (image type 26). The reader is not in the library yet: the type recognises no
// file and loads nothing, while its catalogue answers are final.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloTypeFilePersistent.h"

namespace quarnet
{

class CKaloTypeZynus : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 26;
    QUARNET_PENDING_FORMAT(CKaloTypeFilePersistent, RefuseRead, RefuseWrite, RefuseUpdate)

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "Zynus"; }
    CString GetDisplayName() override { return "Zynus ZIV"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({38}, cameras, defaultCamera);
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    int GetPixelValueType(const CThermo*) override { return 5; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("ziv", "ziv", extensions, defaultExtension);
    }
};

} // namespace quarnet
