#pragma once
// IRCameras SBF files (image type 30). The reader is not in the library yet: the type recognises
// no file and loads nothing, while its catalogue answers are final.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloTypeFilePersistent.h"

namespace quarnet
{

class CKaloTypeIRCamerasSBF : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 30;
    QUARNET_PENDING_FORMAT(CKaloTypeFilePersistent, RefuseRead, RefuseWrite, RefuseNotSupported)

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "IRCAMERAS_SBF"; }
    CString GetDisplayName() override { return "WinIRC"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({5}, cameras, defaultCamera);
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    // Images whose pixels hold temperatures are of the second kind.
    int GetPixelValueType(const CThermo* thermo) override
    {
        return thermo && (thermo->m_valueFlags & CThermo::vfTemperatureMetric) ? 5 : 4;
    }
    unsigned GetEditableParameters() override { return 0x3800A0; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("img", "img", extensions, defaultExtension);
    }
};

} // namespace quarnet
