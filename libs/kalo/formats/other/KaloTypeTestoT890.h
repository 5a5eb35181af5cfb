#pragma once
// Testo files of the TESTO_T890 kind (image type 32). The reader is not in the library yet: the type
// recognises no file and loads nothing, while its catalogue answers are final.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloTypeFilePersistent.h"

namespace quarnet
{

class CKaloTypeTestoT890 : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 32;
    QUARNET_PENDING_FORMAT(CKaloTypeFilePersistent, RefuseRead, RefuseWrite, RefuseNotImplemented)

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "TESTO_T890"; }
    CString GetDisplayName() override { return "Testo"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({35}, cameras, defaultCamera);
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0x3000A0; }
    int GetVisualCapabilities() override { return 5; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("bmt", "bmt", extensions, defaultExtension);
    }
};

} // namespace quarnet
