#pragma once
// Irisys files (image type 29). The reader is not in the library yet: the type recognises no file
// and loads nothing, while its catalogue answers are final.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloTypeFilePersistent.h"

namespace quarnet
{

class CKaloTypeIrisys : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 29;
    QUARNET_PENDING_FORMAT(CKaloTypeFilePersistent, RefuseRead, RefuseWrite, RefuseNotSupported)

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "IRISYS"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({45}, cameras, defaultCamera);
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    int GetVisualCapabilities() override { return 4; }
    int GetFileVisualCapabilities(CFile&) override { return 4; }
    // The newer file kind ("ir5") is known from the reader's data of a loaded image; without the
    // reader every image is of the older kind.
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("iri;ir5", "iri", extensions, defaultExtension);
    }
};

} // namespace quarnet
