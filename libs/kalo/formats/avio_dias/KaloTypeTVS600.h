#pragma once
// Avio IRI files of the TVS600 (image type 2) and TVS700 (type 7) cameras and the maker's sample
// thermograms (type 202). The three share one layout, described by nine values: width, height,
// six zeros and the offset of the identification text "AvioInfraredImage". The reader is not in
// the library yet: the types recognise no file and load nothing, while their catalogue answers
// are final.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloType.h"

#include <cstdint>

namespace quarnet
{

class CKaloTypeTVS600 : public CKaloType
{
public:
    static constexpr ETPicFileType kId = 2;
    static constexpr const char* kIdentification = "AvioInfraredImage";
    static constexpr int kDescriptionSize = 9;

    CKaloTypeTVS600() : CKaloTypeTVS600(320, 236, 262) {}
    QUARNET_PENDING_FORMAT(CKaloType, RefuseRead, RefuseWrite, RefuseUpdate)

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "TVS600"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({2}, cameras, defaultCamera);
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0xA0; }
    int GetVisualCapabilities() override { return 4; }
    int GetFileVisualCapabilities(CFile&) override { return 4; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("iri", "iri", extensions, defaultExtension);
    }
    BOOL GetSignature(int* offset, int* length, int, CString* bytes) override
    {
        return pending::ByteSignature(static_cast<int>(m_description[8]), kIdentification, 17, offset, length, bytes);
    }

    // The default layout: width, height, six zeros, offset of the identification text.
    const int32_t* GetHeaderDescription() const { return m_description; }

protected:
    CKaloTypeTVS600(int32_t width, int32_t height, int32_t textOffset)
        : m_description{width, height, 0, 0, 0, 0, 0, 0, textOffset}
    {
    }

private:
    int32_t m_description[kDescriptionSize];
};

class CKaloTypeTVS700 : public CKaloTypeTVS600
{
public:
    static constexpr ETPicFileType kId = 7;
    CKaloTypeTVS700() : CKaloTypeTVS600(320, 240, 276) {}

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "TVS700"; }
    CString GetDisplayName() override { return "IRI"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({7, 26, 30, 39}, cameras, defaultCamera);
    }
};

class CKaloTypeSample : public CKaloTypeTVS600
{
public:
    static constexpr ETPicFileType kId = 202;
    CKaloTypeSample() : CKaloTypeTVS600(320, 236, 262) {}

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "SAMPLE"; }
    CString GetDisplayName() override { return "Sample"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({kCameraSample}, cameras, defaultCamera);
    }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("zvkample", "zvkample", extensions, defaultExtension);
    }
};

} // namespace quarnet
