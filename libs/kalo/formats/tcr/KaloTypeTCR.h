#pragma once
// TC2 segment files of the IR-Brisavo cameras (image type 10) and the same files taken as
// IR-Brisavo-T images (type 12, reached by its identifier only: both share one recogniser, and
// detection meets type 10 first). The reader is not in the library yet: the types recognise no
// file and load nothing, while their catalogue answers are final.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloTypeFilePersistent.h"

namespace quarnet
{

class CKaloTypeTCR : public CKaloTypeFilePersistent
{
public:
    static constexpr ETPicFileType kId = 10;
    // The make text that TC2 files carry at kSignatureOffset, as 16-bit characters.
    static constexpr const char* kMakeText = "Tescarra BRV";
    static constexpr int kSignatureOffset = 87;
    QUARNET_PENDING_FORMAT(CKaloTypeFilePersistent, RefuseRead, RefuseWrite, RefuseUpdate)

    // Whether loading tells the user about a file's TPO records (a program switches it on).
    static void SetLoadTPOMessage(int show);
    static int GetLoadTPOMessage();

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "IR-Brisavo"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({10}, cameras, defaultCamera);
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0xA0; }
    int GetVisualCapabilities() override { return 5; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("tc2;jpg", "tc2", extensions, defaultExtension);
    }
    // Each 16-bit character of the make text as four upper-case hexadecimal digits.
    BOOL GetSignature(int* offset, int* length, int, CString* bytes) override
    {
        const CString make(kMakeText);
        if (offset)
            *offset = kSignatureOffset;
        if (length)
            *length = 2 * make.GetLength();
        if (bytes)
        {
            bytes->Empty();
            for (int i = 0; i < make.GetLength(); ++i)
                bytes->AppendFormat("%.04X", static_cast<unsigned>(static_cast<unsigned char>(make[i])));
        }
        return TRUE;
    }
};

class CKaloTypeTCR_BrisavoT : public CKaloTypeTCR
{
public:
    static constexpr ETPicFileType kId = 12;
    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "IR-Brisavo-T"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({12}, cameras, defaultCamera);
    }
};

} // namespace quarnet
