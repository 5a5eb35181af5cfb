#pragma once
// IR-Lumivar PGM files (image type 11). The reader is not in the library yet: the type recognises
// no file and loads nothing, while its catalogue answers are final. Its raw values are the
// temperatures, so every conversion is the identity.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloType.h"

namespace quarnet
{

class CKaloTypeLumivar : public CKaloType
{
public:
    static constexpr ETPicFileType kId = 11;
    QUARNET_PENDING_FORMAT_IDENTITY(CKaloType, RefuseRead, RefuseWrite, RefuseUpdate)

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "IR-Lumivar"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({11}, cameras, defaultCamera);
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("pgm", "pgm", extensions, defaultExtension);
    }
    BOOL GetSignature(int* offset, int* length, int, CString* bytes) override
    {
        return pending::ByteSignature(0, "P5\n#", 4, offset, length, bytes);
    }
};

} // namespace quarnet
