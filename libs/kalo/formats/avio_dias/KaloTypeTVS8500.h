#pragma once
// Avio IRI files of the TVS8500 camera (image type 3). The reader is not in the library yet: the
// type recognises no file and loads nothing, while its catalogue answers are final.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloType.h"

namespace quarnet
{

class CKaloTypeTVS8500 : public CKaloType
{
public:
    static constexpr ETPicFileType kId = 3;
    QUARNET_PENDING_FORMAT(CKaloType, RefuseRead, RefuseWrite, RefuseUpdate)

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "TVS8500"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({3}, cameras, defaultCamera);
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0xA0; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("iri", "iri", extensions, defaultExtension);
    }
    BOOL GetSignature(int* offset, int* length, int, CString* bytes) override
    {
        return pending::ByteSignature(276, "AvioInfraredImage", 17, offset, length, bytes);
    }
};

} // namespace quarnet
