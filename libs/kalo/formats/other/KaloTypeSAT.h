#pragma once
// SAT files of the HY6800 (image type 15) and HY6900 (type 16) cameras and SAT JPEG files
// (type 34). The readers are not in the library yet: the types recognise no file and load
// nothing, while their catalogue answers are final.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/FormatSizer.h"
#include "kalo/types/KaloTypeFilePersistent.h"

namespace quarnet
{

class CKaloTypeSAT_HY6800 : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 15;
    QUARNET_PENDING_FORMAT(CKaloTypeFilePersistent, RefuseRead, RefuseWrite, RefuseUpdate)

    // The recogniser of plain SAT files that the wrapper-header reader is given; it recognises
    // none until the reader exists.
    class CStandardCheck : public CFormatSizer::IStandardCheck
    {
    public:
        ECameraId CheckStandardFile(CFile&) override { return kNoCamera; }
    };

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "SAT1"; }
    CString GetDisplayName() override { return "SAT"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({22}, cameras, defaultCamera);
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0x1800A0; }
    int GetVisualCapabilities() override { return 4; }
    int GetFileVisualCapabilities(CFile&) override { return 4; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("sat;mir", "sat", extensions, defaultExtension);
    }
};

class CKaloTypeSAT_HY6900 : public CKaloTypeSAT_HY6800
{
public:
    static constexpr ETPicFileType kId = 16;
    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "SAT2"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({23, 24, 25}, cameras, defaultCamera);
    }
};

class CKaloTypeSAT_JPEG : public CKaloTypeSAT_HY6900
{
public:
    static constexpr ETPicFileType kId = 34;
    ETPicFileType GetId() const override { return kId; }
    BOOL UpdateFileParameters(const CThermo*, const CString&) override { return pending::RefuseNotSupported(*this); }
    CString GetName() override { return "SAT_JPEG"; }
    CString GetDisplayName() override { return "SAT jpeg"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({25, 22, 23, 24}, cameras, defaultCamera);
    }
    int GetVisualCapabilities() override { return 0; }
    int GetFileVisualCapabilities(CFile&) override { return 0; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("jpg;satm", "satm", extensions, defaultExtension);
    }
};

} // namespace quarnet
