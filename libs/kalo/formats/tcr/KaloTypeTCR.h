#pragma once
// TC2 segment files of the IR-Brisavo cameras (image type 10) and the same files taken as
// IR-Brisavo-T images (type 12, reached by its identifier only: both share one recogniser, and
// detection meets type 10 first). A loaded thermogram keeps every segment it does not turn into
// its own fields, so that a save writes them back.

#include "basalt/UserData.h"
#include "kalo/formats/tcr/KaloTypeTCRTransformed.h"
#include "kalo/formats/tcr/TCRSegmentFile.h"

namespace quarnet
{

class CKaloTypeTCR : public CKaloTypeTCRTransformed
{
public:
    static constexpr ETPicFileType kId = 10;
    // The make text that TC2 files carry at kSignatureOffset, as 16-bit characters.
    static constexpr const char* kMakeText = "Tescarra BRV";
    static constexpr int kSignatureOffset = 87;
    using CKaloTypeFilePersistent::Load;
    using CKaloTypeFilePersistent::Save;

    // The camera of a model text: the first of the family's prefixes (in table order, any case)
    // with which it begins; camera 10 for any other text.
    static ECameraId ModelToCamera(const CString& model);

    ECameraId IsThermoPicture(CFile& file, int mode) override;
    BOOL GetCompanionExtension(CString*) override { return FALSE; }
    // The stored file, then the display range again from the current one.
    BOOL Load(CThermo* thermo, IIStream* stream, unsigned flags) override;
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override;
    BOOL UpdateFileParameters(const CThermo* thermo, const CString& path) override;
    BOOL Save(const CThermo* thermo, CFile& file, const double* temperatures) override;
    int GetPixelValueType(const CThermo*) override { return 1; }
    int GetFileVisualCapabilities(CFile& file) override;
    // The control image's photo cut to its canvas; "not a valid TC2 image" without one.
    CDIBWrapper* LoadVisualImage(CFile& file) override;
    // Where the infrared image sits in the photo; a file without a control image or colour alarm
    // gets the built-in placement in a 1024 x 768 photo.
    BOOL GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info) override;
    BOOL LoadNotations(const CString& path, IKaloNotationsLoader** loader) override;

    // Whether loading tells the user about a file's TPO records (a program switches it on).
    static void SetLoadTPOMessage(int show);
    static int GetLoadTPOMessage();

    ETPicFileType GetId() const override { return kId; }
    CString GetName() override { return "IR-Brisavo"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        cameras.insert(10);
        if (defaultCamera)
            *defaultCamera = 10;
    }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    unsigned GetEditableParameters() override { return 0xA0; }
    int GetVisualCapabilities() override { return 5; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        FixedExtensions("tc2;jpg", "tc2", extensions, defaultExtension);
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
        cameras.insert(12);
        if (defaultCamera)
            *defaultCamera = 12;
    }
};

// The opacity of the infrared layer over the visual photo for a control image's blend steps:
// 255 - (0 for none, else 8 steps + 7), modulo 256.
uint8_t TCRAlphaLevel(int blendSteps);

// The segments of a loaded TC2 file that are not thermogram fields, in file order; copies share
// the segments.
class CKaloTCRUserData : public IUserData
{
public:
    CKaloTCRUserData() = default;
    explicit CKaloTCRUserData(tcr::SegmentList segments) : m_segments(std::move(segments)) {}
    IUserData* Clone() const override
    {
        auto* copy = new CKaloTCRUserData(m_segments);
        copy->m_bigEndian = m_bigEndian;
        return copy;
    }

    // The first segment of the type, or null.
    tcr::IDataSegment* FindSegment(int type) const;
    // The second text of the camera info; empty without one.
    CString GetModelText() const;

    tcr::SegmentList m_segments;
    // The byte order of the source file: segments kept as raw bytes (the photo, types the program
    // does not know) are only readable again in a file of that order.
    bool m_bigEndian = true;
};

} // namespace quarnet
