#pragma once
// TC2 files of the Vomtar cameras (image type 25). A loaded thermogram keeps every segment it
// does not turn into its own fields, so that a save writes them back; the photo is never written.

#include "kalo/formats/tcr/KaloTypeTCRTransformed.h"

namespace quarnet
{

class CKaloTypeTCRVomtar : public CKaloTypeTCRTransformed
{
public:
    static constexpr ETPicFileType kId = 25;
    static constexpr ECameraId kCamera = 36;
    using CKaloTypeFilePersistent::Load;
    using CKaloTypeFilePersistent::Save;

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "Vomtar"; }
    CString GetDisplayName() override { return "Halvo V"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        cameras.insert(kCamera);
        if (defaultCamera)
            *defaultCamera = kCamera;
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0xA0; }
    int GetVisualCapabilities() override { return 5; }
    int GetPixelValueType(const CThermo*) override { return 1; }
    BOOL GetCompanionExtension(CString*) override { return FALSE; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        FixedExtensions("tc2", "tc2", extensions, defaultExtension);
    }

    // Camera 36 for a file of the family that has a camera description.
    ECameraId IsThermoPicture(CFile& file, int mode) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    // Display range again from the current one after the stored file is read.
    BOOL Load(CThermo* thermo, IIStream* stream, unsigned flags) override;
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;

    // 5 when the file lists a photo, else 4.
    int GetFileVisualCapabilities(CFile& file) override;
    // The 640 x 480 photo; "not a valid TC2 image" without one.
    CDIBWrapper* LoadVisualImage(CFile& file) override;
    // The photo's centre half moved by the image description's shifts; FALSE when the file has
    // no photo or image description.
    BOOL GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info) override;
    BOOL LoadNotations(const CString& path, IKaloNotationsLoader** loader) override;
};

// The model text kept with a Vomtar thermogram (its camera description), else "Vomtar".
CString VomtarModelText(const CThermo* thermo);

} // namespace quarnet
