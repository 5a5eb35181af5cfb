#pragma once
// Files of the maker's own line scanner (image type 5). The reader is not in the library yet: the
// type recognises no file and loads nothing, while its catalogue answers are final.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloTypeFilePersistent.h"

namespace quarnet
{

class CKaloTypeLSF : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 5;
    QUARNET_PENDING_FORMAT(CKaloTypeFilePersistent, RefuseRead, RefuseWrite, RefuseUpdate)

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "Linescanner"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({kCameraLineScanner}, cameras, defaultCamera);
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("lsf", "lsf", extensions, defaultExtension);
    }
};

} // namespace quarnet
