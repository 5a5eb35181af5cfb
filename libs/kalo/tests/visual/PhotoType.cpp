/*
 * Implements a tiny thermogram format for the tests: a fixed header with a flags byte and the
 * size, then 16-bit raw values in tenths of a kelvin. The flags decide what a file claims to
 * carry, so a test picks the behaviour of the type by the bytes it writes with PhotoImage. Every
 * method that takes a file to read goes through ReadHeader first, which rewinds the file, and Load
 * relies on the position it leaves to find the pixels. The type objects handed out at the end are
 * shared by the whole process.
 */
#include "kalo/tests/visual/PhotoType.h"

#include "basalt/DIBWrapper.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "testsupport/ByteBuilder.h"

#include <cstring>

namespace quarnet::test
{

namespace
{
// Signature, flags, width and height, 13 bytes in all; the pixels start right behind.
constexpr int kHeaderSize = 8 + 1 + 2 + 2;

double Identity(const CThermo*, const double* v)
{
    return *v;
}
// The signal equals the raw value, so 2930 means 293.0 K, which is then turned into the unit
// currently set. TemperatureToSignal is the exact reverse and must change together with this.
double SignalToTemperature(const CThermo*, const double* v)
{
    const double kelvin = *v / 10.0;
    return CurrentTemperatureUnit().FromKelvin(&kelvin);
}
double TemperatureToSignal(const CThermo*, const double* v)
{
    return CurrentTemperatureUnit().ToKelvin(v) * 10.0;
}

struct Header
{
    uint8_t flags = 0;
    int width = 0;
    int height = 0;
};

// The header from the file's start; false for a file of another format.
bool ReadHeader(CFile& file, Header& header)
{
    uint8_t bytes[kHeaderSize];
    file.SeekToBegin();
    // The length is tested first, so a file shorter than the header is refused before the unfilled
    // part of the buffer is compared.
    if (file.Read(bytes, kHeaderSize) != kHeaderSize || std::memcmp(bytes, "PHOTOTST", 8) != 0)
        return false;
    header.flags = bytes[8];
    // Low byte first, whatever the machine's byte order: 0x2C followed by 0x01 gives 300.
    header.width = bytes[9] | (bytes[10] << 8);
    header.height = bytes[11] | (bytes[12] << 8);
    // Empty sizes and sides above 1024 are refused, which also bounds the pixel buffer in Load to
    // 2 MiB. The fields are already filled when this returns false, so callers must go by the
    // result.
    return header.width > 0 && header.height > 0 && header.width <= 1024 && header.height <= 1024;
}

class CPhotoType : public CKaloType
{
public:
    using CKaloType::Load;
    using CKaloType::Save;

    ETPicFileType GetId() const override { return kPhotoTypeId; }
    CString GetName() override { return "Photo"; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        if (extensions)
            *extensions = "pho";
        if (defaultExtension)
            *defaultExtension = "pho";
    }
    ECameraId IsThermoPicture(CFile& file, int) override
    {
        Header header;
        return ReadHeader(file, header) ? kCameraAny : kNoCamera;
    }
    // The header's facts are stored before the pixels are looked at, so a truncated file fails
    // with size, date and ids already set in the thermogram.
    BOOL Load(CThermo* thermo, CFile& file, unsigned flags) override
    {
        Header header;
        if (!ReadHeader(file, header))
        {
            SetLastError(CString("The file is not a photo image."));
            return FALSE;
        }
        thermo->m_typeId = kPhotoTypeId;
        thermo->m_cameraId = kCameraAny;
        thermo->m_width = header.width;
        thermo->m_height = header.height;
        thermo->m_valueFlags |= CThermo::vfTemperatureMetric;
        // The same fixed date for every file, marked as present in the next line, gives tests a
        // known value to expect.
        thermo->m_dateTime = 45000.5;
        thermo->m_presence |= CThermo::pfDateTime;
        // A request without pixels, or a file flagged as having none, still succeeds; m_raw is
        // then left as it was.
        if (!(flags & lfPixels) || (header.flags & kNoPixels))
            return TRUE;
        const size_t count = static_cast<size_t>(header.width) * header.height;
        std::vector<uint8_t> bytes(count * 2);
        // Reading continues at byte 13, where ReadHeader stopped. A 2 by 2 image needs 8 more
        // bytes here.
        if (file.Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size())
        {
            SetLastError(CString("The photo image is truncated."));
            return FALSE;
        }
        if (!thermo->AllocRawData())
            return FALSE;
        for (size_t i = 0; i < count; ++i)
            thermo->m_raw[i] = static_cast<WORD>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        return TRUE;
    }
    BOOL Save(const CThermo* thermo, CFile& file, const double*) override
    {
        if (!thermo->m_raw)
        {
            SetLastError(CString("The thermogram has no pixels."));
            return FALSE;
        }
        ByteBuilder b;
        // The flags are written as 0, so a saved file announces no photo, voice or alignment,
        // whatever the source file had.
        b.Chars("PHOTOTST")
            .U8(0)
            .U16LE(static_cast<uint16_t>(thermo->m_width))
            .U16LE(static_cast<uint16_t>(thermo->m_height));
        // Rows are found by RawDataWidth but only m_width values of each are written, so the file
        // has no padding between rows.
        for (int y = 0; y < thermo->m_height; ++y)
            for (int x = 0; x < thermo->m_width; ++x)
                b.U16LE(thermo->m_raw[static_cast<size_t>(y) * thermo->RawDataWidth() + x]);
        file.Write(b.Bytes().data(), static_cast<UINT>(b.Bytes().size()));
        return TRUE;
    }
    BOOL UpdateFileParameters(const CThermo*, const CString&) override { return FALSE; }
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override
    {
        RawBufferToTemperature(thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, rect);
    }
    // The rectangle is in raw coordinates, with right and bottom excluded, while the output starts
    // at its top left corner. With left 4, top 2 and an outStride of 10, the pixel at x 5, y 3
    // goes to out[11].
    void RawBufferToTemperature(const CThermo*, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override
    {
        for (int y = rect->top; y < rect->bottom; ++y)
            for (int x = rect->left; x < rect->right; ++x)
            {
                const double kelvin = raw[y * rawStride + x] / 10.0;
                out[(y - rect->top) * outStride + (x - rect->left)] = CurrentTemperatureUnit().FromKelvin(&kelvin);
            }
    }
    // These conversions chained from raw to temperature must agree with RawBufferToTemperature,
    // which does the same division by 10 in one step.
    KaloConversion GetRawToSignal(const CThermo*) override { return Identity; }
    KaloConversion GetSignalToTemperature(const CThermo*) override { return SignalToTemperature; }
    KaloConversion GetTemperatureToSignal(const CThermo*) override { return TemperatureToSignal; }
    KaloConversion GetSignalToRaw(const CThermo*) override { return Identity; }

    int GetVisualCapabilities() override { return 4; }
    // Masks out the flags that aren't about attachments, so kNoPixels or kAlignment alone gives 0,
    // as does a file of another format.
    int GetFileVisualCapabilities(CFile& file) override
    {
        Header header;
        return ReadHeader(file, header) ? header.flags & (kEmbeddedPhoto | kEmbeddedVoice) : 0;
    }
    CDIBWrapper* LoadVisualImage(CFile& file) override
    {
        Header header;
        if (!ReadHeader(file, header) || !(header.flags & kEmbeddedPhoto))
            return nullptr;
        // The file holds no photo data; the flag alone yields a picture twice the thermogram's
        // size, so 2 by 2 gives 4 by 4 and tests can tell the two apart. The object isn't kept
        // here.
        return new CDIBWrapper(2 * header.width, 2 * header.height);
    }
    BOOL GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info) override
    {
        Header header;
        if (!ReadHeader(file, header) || !(header.flags & kAlignment))
            return FALSE;
        // Only the zoom is set; the other fields keep what the caller put there.
        info->m_extraZoom = kPhotoAlignmentZoom;
        return TRUE;
    }
    // Depends on the same flag as GetVisualLayerInfo, so a file has both alignment and metadata or
    // neither.
    CRefcountPtr<IRefCounterBase> CreateMetaData(CFile& file, int) override
    {
        Header header;
        if (!ReadHeader(file, header) || !(header.flags & kAlignment))
        {
            SetLastError(CString("The photo image has no metadata."));
            return nullptr;
        }
        return new CMetaData;
    }

private:
    // Carries no data; a non-null pointer is all a test can learn from it.
    class CMetaData : public IRefCounterT<CRefCountMultiThreadModel>
    {
    };
};
} // namespace

CKaloType& PhotoType()
{
    static CPhotoType type;
    return type;
}

CTestVisualType& TestVisualType()
{
    static CTestVisualType type;
    return type;
}

// Builds the layout that ReadHeader and Load expect. The pixels are written even when the flags
// say there are none, and all have the same value; a 2 by 2 image takes 13 + 8 = 21 bytes.
std::vector<uint8_t> PhotoImage(uint8_t flags, uint16_t width, uint16_t height, uint16_t rawValue)
{
    ByteBuilder b;
    b.Chars("PHOTOTST").U8(flags).U16LE(width).U16LE(height);
    for (int i = 0; i < width * height; ++i)
        b.U16LE(rawValue);
    return b.Bytes();
}

} // namespace quarnet::test
