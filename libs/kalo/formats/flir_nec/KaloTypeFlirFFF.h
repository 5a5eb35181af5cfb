#pragma once
// FLIR FFF data, plain or inside JPEG files (image type 21). The reader is not in the library
// yet: the type recognises no file and loads nothing, while its catalogue answers are final.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloTypeFilePersistent.h"

namespace quarnet
{

class CKaloTypeFlirFFF : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 21;
    QUARNET_PENDING_FORMAT(CKaloTypeFilePersistent, RefuseRead, RefuseWrite, RefuseNotSupported)

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "FLIR_FFF"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({32}, cameras, defaultCamera);
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    int GetVisualCapabilities() override { return 5; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("fff;flr;img;jpg", "fff", extensions, defaultExtension);
    }
};

} // namespace quarnet
