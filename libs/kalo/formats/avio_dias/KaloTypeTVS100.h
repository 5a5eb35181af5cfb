#pragma once
// Avio files of the TVS100 camera (image type 1), plain or behind the wrapper header when the
// image size differs from the camera's. The reader is not in the library yet: the type recognises
// no file and loads nothing, while its catalogue answers are final.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloTypeFilePersistent.h"

namespace quarnet
{

class CKaloTypeTVS100 : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 1;
    QUARNET_PENDING_FORMAT(CKaloTypeFilePersistent, RefuseRead, RefuseWrite, RefuseUpdate)

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "TVS100"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({1}, cameras, defaultCamera);
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0xA0; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("100", "100", extensions, defaultExtension);
    }
    // The wrapper header; plain files of the standard size have no signature.
    BOOL GetSignature(int* offset, int* length, int, CString* bytes) override
    {
        return pending::ByteSignature(0, "V-KALO", 6, offset, length, bytes);
    }
};

} // namespace quarnet
