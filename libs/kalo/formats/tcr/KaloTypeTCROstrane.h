#pragma once
// TC2 files of the Ostrane cameras (image type 28, camera 42): recognition by platform 2 and the
// Ostrane camera description, the load of pixels, parameters and calibration, the save that
// writes the kept segments back with new pixels, the in-place update and the photo placement. A
// loaded thermogram keeps every segment it does not turn into its own fields, so that a save
// writes them back.

#include "kalo/formats/tcr/KaloTypeTCRTransformed.h"

#include <cstdint>
#include <vector>

namespace quarnet
{

class CKaloTypeTCROstrane : public CKaloTypeTCRTransformed
{
public:
    static constexpr ETPicFileType kId = 28;
    using CKaloTypeFilePersistent::Load;
    using CKaloTypeFilePersistent::Save;

    ECameraId IsThermoPicture(CFile& file, int mode) override;
    BOOL GetCompanionExtension(CString*) override { return FALSE; }
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    // Computed raw values beyond the 16 bits the file keeps are held to 0 and 65535.
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    int GetPixelValueType(const CThermo*) override { return 1; }
    int GetFileVisualCapabilities(CFile& file) override;
    // The 640 x 480 photo; "not a valid TC2 image" without one.
    CDIBWrapper* LoadVisualImage(CFile& file) override;
    BOOL GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info) override;
    BOOL LoadNotations(const CString& path, IKaloNotationsLoader** loader) override;

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "Ostrane"; }
    CString GetDisplayName() override { return "Halvo O"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        cameras.insert(42);
        if (defaultCamera)
            *defaultCamera = 42;
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0xA0; }
    int GetVisualCapabilities() override { return 5; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        FixedExtensions("tc2", "tc2", extensions, defaultExtension);
    }
};

namespace tcr
{
class CTCRSegmentFile;

// Steps the Ostrane and Delcaro loads share, on a reader whose family check has passed.
// The extension segment's parameters over those of the file's own segments.
void ApplyExtensionSegment(CTCRSegmentFile& reader, CThermo* thermo);
// The annotations as the thermogram's message.
void StoreNotationsMessage(CTCRSegmentFile& reader, CThermo* thermo);
// Every segment but the excluded types, kept with the thermogram for a later save, and the photo
// segments as raw bytes, which the save writes back in the source's byte order.
void KeepSegments(CTCRSegmentFile& reader, const std::vector<int>& excluded, int photoType, CThermo* thermo);
// The annotations of a checked reader, held once by the loader; false without any.
BOOL HandOverNotations(CTCRSegmentFile& reader, IKaloNotationsLoader** loader);

} // namespace tcr

} // namespace quarnet
