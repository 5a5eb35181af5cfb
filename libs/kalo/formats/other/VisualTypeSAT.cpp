/*
 * Turns three kinds of photo file into 24-bit bitmaps. Each class pairs an IsVisual test, which
 * answers FALSE for a file it cannot open, with a Load that opens the file afresh and throws
 * instead. Nothing is carried from one to the other, so the CCD2 Load repeats the header checks
 * before it trusts a size. Colour samples go through SatYuvToRgb and then Put, grey ones straight
 * to Put, and Pixel flips the rows so that the loops count from the top.
 */
#include "kalo/formats/other/VisualTypeSAT.h"

#include "basalt/CheckedReader.h"
#include "basalt/DIBWrapper.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/KaloTypeSAT.h"
#include "kalo/formats/other/SatHY6900.h"
#include "win/Exception.h"
#include "win/File.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace quarnet
{

namespace
{
// Each half is 256 rows of 720 bytes. The 345 two-byte samples of a row take 690 bytes from offset
// 22 and end at 712, inside the row; the last sample of a half ends at 184312 of 184320.
constexpr size_t kCcdHalf = 184320;
constexpr size_t kCcdFirstSample = 22;
constexpr size_t kCcdRowBytes = 720;
// Serves both as the offset of the grey plane and as the number of bytes read there; the picture
// uses the first 346 * 256 = 88576 of those 90112 bytes.
constexpr ULONGLONG kGreyPlaneAt = 90112;

uint8_t Component(int value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

bool HasExtension(const CString& path, const char* extension)
{
    // The dot must follow the last separator of either kind, so one in a folder name does not
    // count: "shots.ccd/photo" has its dot at 5 and its slash at 9. With neither dot nor slash
    // both are -1 and the test fails too.
    const int dot = path.ReverseFind('.');
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    return dot > slash && path.Mid(dot + 1).CompareNoCase(extension) == 0;
}

void OpenForReading(CFile& file, const CString& path)
{
    CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, path);
}

// A 24-bit bitmap of the size; the caller fills it row by row from the top.
std::unique_ptr<CDIBWrapper> MakePhoto(int width, int height)
{
    std::unique_ptr<CDIBWrapper> photo(
        new CDIBWrapper(width, height, 24, CThermo::DefaultAllocator().GetDIBAllocator()));
    if (photo->IsEmpty())
        AfxThrowMemoryException();
    return photo;
}

// The pixel (x, y counted from the top) of a bottom-up 24-bit bitmap.
uint8_t* Pixel(CDIBWrapper& photo, int x, int y)
{
    // Row 0 lies last in memory: with 256 rows, y = 0 starts 255 strides in. Rows must be stepped
    // by the stride, as DIB rows are padded to four bytes. The coordinates are not checked here.
    return photo.GetBits() + static_cast<size_t>(photo.GetHeight() - 1 - y) * static_cast<size_t>(photo.m_stride) +
           3 * static_cast<size_t>(x);
}

void Put(uint8_t* pixel, SatRgb rgb)
{
    pixel[0] = rgb.b;
    pixel[1] = rgb.g;
    pixel[2] = rgb.r;
}
} // namespace

SatRgb SatYuvToRgb(int luma16, int u, int v)
{
    // Luma carries 8 extra bits, so black is 16 * 256 = 4096 and the shift drops them after the
    // product. For 60160 (235 * 256) and neutral chroma 128, c is 65262 and each component (65262
    // + 128) >> 8 = 255. Results outside 0 to 255 are clamped by Component.
    const int c = ((luma16 - 4096) * 298) >> 8;
    const int d = u - 128, e = v - 128;
    return {Component((c + 409 * e + 128) >> 8), Component((c - 100 * d - 208 * e + 128) >> 8),
            Component((c + 516 * d + 128) >> 8)};
}

BOOL CVisualTypeSAT_CCD::IsVisual(const CString& path)
{
    if (!HasExtension(path, "ccd"))
        return FALSE;
    try
    {
        CFile file;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary))
            return FALSE;
        // The exact length is the only test of the content; it equals the two halves that Load
        // reads.
        return file.GetLength() == kFileSize;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return FALSE;
}

CDIBWrapper* CVisualTypeSAT_CCD::Load(const CString& path)
{
    CFile file;
    OpenForReading(file, path);
    std::vector<uint8_t> bytes(2 * kCcdHalf);
    ReadExactly(file, bytes.data(), bytes.size());
    std::unique_ptr<CDIBWrapper> photo = MakePhoto(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            // One offset serves both halves, since a pixel's chroma pair lies exactly kCcdHalf
            // behind its luma. Pixel (0, 1) has its luma at 742 and its U at 185062.
            const size_t at = kCcdFirstSample + kCcdRowBytes * static_cast<size_t>(y) + 2 * static_cast<size_t>(x);
            const uint8_t* chroma = bytes.data() + kCcdHalf + at;
            Put(Pixel(*photo, x, y), SatYuvToRgb(LoadU16(bytes.data() + at, false), chroma[0], chroma[1]));
        }
    // The caller owns the bitmap from here on; until then the unique_ptr frees it if anything
    // throws.
    return photo.release();
}

BOOL CVisualTypeSAT_CCD2::IsVisual(const CString& path)
{
    if (!HasExtension(path, "ccd"))
        return FALSE;
    try
    {
        CFile file;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary))
            return FALSE;
        SatFileHeader header;
        return ReadSatFileHeader(file, header) && SatCameraFromType(SatCameraType(header.bytes)) != 0;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (...)
    {
    }
    return FALSE;
}

CDIBWrapper* CVisualTypeSAT_CCD2::Load(const CString& path)
{
    CFile file;
    OpenForReading(file, path);
    SatFileHeader header;
    if (!ReadSatFileHeader(file, header))
        ThrowBadFile(file);
    const int code = SatCameraType(header.bytes);
    if (SatCameraFromType(code) == 0)
        ThrowBadFile(file);
    const SatFrameGeometry g = GetSatFrameGeometry(code, header);
    const SatBlockDescriptor* block = nullptr;
    // The first descriptor of the wanted kind wins; later ones of the same kind are ignored.
    for (const SatBlockDescriptor& d : header.descriptors)
        if (static_cast<int>(d.kind) == g.blockKind)
        {
            block = &d;
            break;
        }
    if (!block || (g.photoFormat != 0 && g.photoFormat != 1))
        ThrowBadFile(file);

    // The frame comes from the header: it must fit in what the file holds before anything is
    // allocated, and the photo's first and last samples must lie inside it.
    if (g.photoFrameWidth <= 0 || g.photoFrameHeight <= 0 || g.photoWidth <= 0 || g.photoHeight <= 0)
        ThrowBadFile(file);
    const uint64_t n = static_cast<uint64_t>(g.photoFrameWidth) * static_cast<uint64_t>(g.photoFrameHeight);
    const uint64_t at = uint64_t{block->offset} + kPhotoAt, length = file.GetLength();
    // Format 0 is two planes of 2n bytes with 128 bytes between them, format 1 is 4 bytes a
    // sample. For a 320 x 240 frame n is 76800, so format 0 needs 307328 bytes and format 1 needs
    // 307200.
    const uint64_t needed = g.photoFormat == 0 ? 4 * n + 128 : 4 * n;
    // The offset is compared first, so the unsigned subtraction cannot wrap round.
    if (at > length || needed > length - at)
        ThrowBadFile(file);
    auto index = [&](int x, int y) -> int64_t
    {
        return (int64_t{g.photoY0} + int64_t{g.step} * y) * g.photoFrameWidth + g.photoX0 + int64_t{g.step} * x;
    };
    // The index is linear in x and y, so its extremes fall on the corners; if all four lie in the
    // frame, so does every sample between them.
    for (int64_t i : {index(0, 0), index(g.photoWidth - 1, g.photoHeight - 1), index(g.photoWidth - 1, 0),
                      index(0, g.photoHeight - 1)})
        if (i < 0 || static_cast<uint64_t>(i) >= n)
            ThrowBadFile(file);
    // An index can be inside the frame and still belong to the wrong row: with a frame width of
    // 320, x0 = 300, step 1 and 100 columns, the last would be column 399, which is column 79 of
    // the next row.
    const int64_t x0 = g.photoX0, xLast = g.photoX0 + int64_t{g.step} * (g.photoWidth - 1);
    if (x0 < 0 || x0 >= g.photoFrameWidth || xLast < 0 || xLast >= g.photoFrameWidth)
        ThrowBadFile(file);

    std::vector<uint8_t> bytes(static_cast<size_t>(needed));
    file.Seek(static_cast<LONGLONG>(at), CFile::begin);
    ReadExactly(file, bytes.data(), bytes.size());
    std::unique_ptr<CDIBWrapper> photo = MakePhoto(g.photoWidth, g.photoHeight);
    for (int y = 0; y < g.photoHeight; ++y)
        for (int x = 0; x < g.photoWidth; ++x)
        {
            const size_t i = static_cast<size_t>(index(x, y));
            uint8_t u, v, low, high;
            if (g.photoFormat == 0)
            {
                // A sample's two halves share the same index in both planes: U and the low luma
                // byte come from the first, V and the high luma byte from the second.
                const uint8_t* a = bytes.data() + 2 * i;
                const uint8_t* b = bytes.data() + 2 * n + 128 + 2 * i;
                u = a[0];
                low = a[1];
                v = b[0];
                high = b[1];
            }
            else
            {
                const uint8_t* s = bytes.data() + 4 * i;
                u = s[0];
                low = s[1];
                v = s[2];
                high = s[3];
            }
            Put(Pixel(*photo, x, y), SatYuvToRgb(low | (high << 8), u, v));
        }
    return photo.release();
}

BOOL CVisualTypeSAT_6000::IsVisual(const CString& path)
{
    try
    {
        CFile file;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary))
            return FALSE;
        bool blank = false;
        // No extension is tested; the camera found by the probe and its blank flag decide alone.
        return CKaloTypeSAT_HY6800::Probe(file, &blank) != kNoCamera && blank;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return FALSE;
}

CDIBWrapper* CVisualTypeSAT_6000::Load(const CString& path)
{
    CFile file;
    OpenForReading(file, path);
    std::vector<uint8_t> grey(static_cast<size_t>(kGreyPlaneAt));
    file.Seek(static_cast<LONGLONG>(kGreyPlaneAt), CFile::begin);
    ReadExactly(file, grey.data(), grey.size());
    std::unique_ptr<CDIBWrapper> photo = MakePhoto(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            // The plane is stored column by column, 256 bytes each, so x is the slow index: pixel
            // (2, 5) is byte 517.
            const uint8_t g = grey[static_cast<size_t>(x) * kHeight + y];
            Put(Pixel(*photo, x, y), {g, g, g});
        }
    return photo.release();
}

} // namespace quarnet
