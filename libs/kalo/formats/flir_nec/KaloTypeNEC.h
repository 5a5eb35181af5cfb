#pragma once
// NEC SIT and NEC JPEG files (image type 17). The reader is not in the library yet: the type
// recognises no file and loads nothing, while its catalogue answers are final.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloTypeFilePersistent.h"

namespace quarnet
{

class CKaloTypeNEC : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 17;
    // The reader option handed to every NEC reader the type creates.
    explicit CKaloTypeNEC(int readerOption = 1) : m_readerOption(readerOption) {}
    QUARNET_PENDING_FORMAT(CKaloTypeFilePersistent, RefuseRead, RefuseWrite, RefuseUpdate)

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "NEC-San-ei"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({28, 27, 37, 39, 40}, cameras, defaultCamera);
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    int GetPixelValueType(const CThermo*) override { return 5; }
    unsigned GetEditableParameters() override { return 0x7C00A0; }
    int GetVisualCapabilities() override { return 7; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("sit;six;jpg", "sit", extensions, defaultExtension);
    }
    int GetReaderOption() const { return m_readerOption; }

private:
    int m_readerOption;
};

} // namespace quarnet
