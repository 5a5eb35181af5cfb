#pragma once
// Dali JPEG files (image type 37). The reader is not in the library yet: the type recognises no
// file and loads nothing, while its catalogue answers are final. The format is never written.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloType.h"

namespace quarnet
{

class CKaloTypeDali : public CKaloType
{
public:
    static constexpr ETPicFileType kId = 37;
    QUARNET_PENDING_FORMAT(CKaloType, RefuseRead, RefuseNotImplemented, RefuseNotImplemented)

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "DALI"; }
    CString GetDisplayName() override { return "Dali"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({47}, cameras, defaultCamera);
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0x3800A0; }
    int GetVisualCapabilities() override { return 4; }
    int GetFileVisualCapabilities(CFile&) override { return 4; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("jpg", "dali", extensions, defaultExtension);
    }
};

} // namespace quarnet
