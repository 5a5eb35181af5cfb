#pragma once
// DIAS files (image type 9), which work by path with a companion header file, and IRDx files
// (type 13). Both take their radiometry from calibration records of their own. The readers are
// not in the library yet: the types recognise no file and load nothing, while their catalogue
// answers are final.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloType.h"

namespace quarnet
{

class CKaloTypeDIAS : public CKaloType
{
public:
    static constexpr ETPicFileType kId = 9;
    // The data and its companion header are two files: only the path operations can work.
    QUARNET_PENDING_FORMAT(CKaloType, RefuseNotSupported, RefuseNotSupported, RefuseUpdate)

    ETPicFileType GetId() const override { return kId; }
    BOOL Load(CThermo*, const CString&, unsigned) override { return pending::RefuseRead(*this); }
    BOOL Save(const CThermo*, const CString&, const double*) override { return pending::RefuseWrite(*this); }
    CString GetName() override { return "DIAS"; }
    // The name of the thermogram's calibration entry; without one (no entry is known yet) the
    // type's name.
    CString GetCameraName(const CThermo*) override { return GetName(); }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({9, 13, 14, 15, 16, 17, 18}, cameras, defaultCamera);
    }
    BOOL GetCompanionExtension(CString* extension) override
    {
        if (extension)
            *extension = "hdr";
        return TRUE;
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0x400A0; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("ird", "ird", extensions, defaultExtension);
    }
};

class CKaloTypeDIASx : public CKaloType
{
public:
    static constexpr ETPicFileType kId = 13;
    QUARNET_PENDING_FORMAT(CKaloType, RefuseRead, RefuseWrite, RefuseUpdate)

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "IRDx"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({19, 9, 13, 14, 15, 16, 17, 18}, cameras, defaultCamera);
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0x400A0; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("irdx", "irdx", extensions, defaultExtension);
    }
};

} // namespace quarnet
