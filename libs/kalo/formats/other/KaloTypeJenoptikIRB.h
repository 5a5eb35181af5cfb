#pragma once
// Jenoptik IRB files of the VarioCAM cameras (image type 23). The reader is not in the library
// yet: the type recognises no file and loads nothing, while its catalogue answers are final.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloTypeFilePersistent.h"

namespace quarnet
{

class CKaloTypeJenoptikIRB : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 23;
    QUARNET_PENDING_FORMAT(CKaloTypeFilePersistent, RefuseRead, RefuseWrite, RefuseUpdate)

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "JENOPTIK_IRB"; }
    CString GetDisplayName() override { return "VarioCam"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({34}, cameras, defaultCamera);
    }
    // The file keeps the GPS position itself.
    BOOL IsFeatureSupported(int feature) override { return feature >= 0 && feature <= 2; }
    int GetPixelValueType(const CThermo*) override { return 5; }
    unsigned GetEditableParameters() override { return 0x2C00A0; }
    int GetVisualCapabilities() override { return 4; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("irb", "irb", extensions, defaultExtension);
    }
};

} // namespace quarnet
