/*
 * Creates metafile objects in two ways, by recording new drawing or by adopting an enhanced
 * metafile that already exists as a handle, stream or file. A recording holds an open device
 * context until EndRecording closes it, turns it into a metafile handle and, for a stream target,
 * writes the bytes out. Loaded metafiles go through Adopt, which sets the handle and reads the
 * frame from its header. The flat functions return a status and fill an out pointer, while the
 * Metafile class wraps them and keeps the status in lastResult. A recording has no handle to give
 * out until it has ended.
 */
#include "gdi/GdiPlusMetafile.h"

#include "gdi/Metafile.h"
#include "gdi/detail/GdiPlusImpl.h"
#include "win/CodePage.h"
#include "win/Error.h"
#include "win/FileSystem.h"
#include "win/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace Gdiplus
{
namespace
{
// A frame wider or higher than this is a wrong argument, not a picture.
constexpr INT kMaxFrame = 1 << 16;
// What a stream may hold of a metafile before it is refused unread.
constexpr size_t kMaxStreamBytes = size_t{1} << 30;

std::string Utf8(const WCHAR* text)
{
    if (!text)
        return {};
    // The length -1 makes the count include the terminator, so "abc" gives 4 and the string is cut
    // back to 3 below. A count of 1 is an empty text and 0 a failed conversion; both come back
    // empty.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, s.data(), n, nullptr, nullptr);
    s.resize(static_cast<size_t>(n - 1));
    return s;
}

// The picture's frame in its recording's pixels, as playing maps it; what the drawing covers when
// it has no frame.
void TakeFrame(MetafileImpl& mf)
{
    ENHMETAHEADER h{};
    // If the header can't be read, the dpi and frame already set in mf stay as they are.
    if (!GetEnhMetaFileHeader(mf.emf, sizeof(h), &h))
        return;
    const int dpi = h.nDpi > 0 ? h.nDpi : 96;
    mf.dpi = static_cast<REAL>(dpi);
    // The header's frame is in hundredths of a millimetre, 2540 to the inch, so a right edge of
    // 5080 at 96 dpi becomes pixel 192.
    RECT r{MulDiv(h.rclFrame.left, dpi, 2540), MulDiv(h.rclFrame.top, dpi, 2540), MulDiv(h.rclFrame.right, dpi, 2540),
           MulDiv(h.rclFrame.bottom, dpi, 2540)};
    if (r.right <= r.left || r.bottom <= r.top)
        r = h.rclBounds;
    // Bounds with no area become a zero rectangle, so the width and height computed below can't be
    // negative.
    if (r.right <= r.left || r.bottom <= r.top)
        r = RECT{0, 0, 0, 0};
    mf.frame = Rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// The bytes whole into the stream at its position; a stream that refuses part of them is put back
// where it was.
bool WriteWhole(IStream* stream, const std::vector<BYTE>& bytes)
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER start{};
    if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &start)))
        return false;
    size_t done = 0;
    while (done < bytes.size())
    {
        // At most 1 MiB goes out per call: 2,500,000 bytes are offered as 1,048,576, 1,048,576 and
        // 402,848 if each write is taken in full. A shorter write just moves done on by what was
        // accepted.
        const ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size() - done, 1u << 20));
        ULONG written = 0;
        // Zero progress would loop forever, and a count above chunk could push done past the size
        // and make the subtraction above wrap.
        if (FAILED(stream->Write(bytes.data() + done, chunk, &written)) || written == 0 || written > chunk)
        {
            LARGE_INTEGER back{};
            back.QuadPart = static_cast<LONGLONG>(start.QuadPart);
            stream->Seek(back, STREAM_SEEK_SET, nullptr);
            return false;
        }
        done += written;
    }
    return true;
}

// Shared by both recording entry points, which pass either a stream or a file name. On success the
// caller receives a metafile with an open recordingDC; on failure *metafile stays null.
Status Record(IStream* stream, const WCHAR* fileName, HDC reference, EmfType type, const GpRect* frameRect,
              MetafileFrameUnit frameUnit, const WCHAR* description, GpMetafile** metafile)
{
    if (!metafile)
        return InvalidParameter;
    *metafile = nullptr;
    if ((!stream && !fileName) || type != EmfTypeEmfPlusDual || frameUnit != MetafileFrameUnitPixel)
        return InvalidParameter;
    const std::string name = Utf8(fileName);
    // A name that is empty or can't be converted is refused here, before it could reach
    // CreateEnhMetaFile.
    if (fileName && name.empty())
        return InvalidParameter;
    int dpiX = reference ? GetDeviceCaps(reference, LOGPIXELSX) : 0;
    int dpiY = reference ? GetDeviceCaps(reference, LOGPIXELSY) : 0;
    // Without a reference context, or with one that reports no usable resolution, 96 dpi is
    // assumed.
    if (dpiX <= 0)
        dpiX = 96;
    if (dpiY <= 0)
        dpiY = 96;
    auto mf = std::make_unique<MetafileImpl>();
    mf->dpi = static_cast<REAL>(dpiX);
    RECT frame{};
    const bool framed = frameRect && frameRect->Width > 0 && frameRect->Height > 0;
    if (framed)
    {
        const GpRect& f = *frameRect;
        // These limits also keep f.X + f.Width and f.Y + f.Height at 131072 or less, far from
        // integer overflow.
        if (f.Width > kMaxFrame || f.Height > kMaxFrame || f.X < -kMaxFrame || f.X > kMaxFrame || f.Y < -kMaxFrame ||
            f.Y > kMaxFrame)
            return InvalidParameter;
        // Pixels become hundredths of a millimetre, the reverse of TakeFrame: 192 pixels at 96 dpi
        // give 5080.
        frame = RECT{MulDiv(f.X, 2540, dpiX), MulDiv(f.Y, 2540, dpiY), MulDiv(f.X + f.Width, 2540, dpiX),
                     MulDiv(f.Y + f.Height, 2540, dpiY)};
        mf->frame = f;
    }
    const std::string text = Utf8(description);
    mf->recordingDC = CreateEnhMetaFile(reference, fileName ? name.c_str() : nullptr, framed ? &frame : nullptr,
                                        description ? text.c_str() : nullptr);
    if (!mf->recordingDC)
        return fileName ? Win32Error : GenericError;
    // The reference is taken only once recordingDC exists, because the destructor releases the
    // stream solely through EndRecording, which it calls only for an open recording.
    if (stream)
    {
        stream->AddRef();
        mf->stream = stream;
    }
    *metafile = mf.release();
    return Ok;
}

// Wraps a finished metafile handle. With owns set, the new object deletes the handle when it is
// destroyed; otherwise the caller must keep it alive for as long as the object uses it.
Status Adopt(HENHMETAFILE emf, bool owns, GpMetafile** metafile)
{
    auto mf = std::make_unique<MetafileImpl>();
    mf->emf = emf;
    mf->ownsEmf = owns;
    TakeFrame(*mf);
    *metafile = mf.release();
    return Ok;
}
} // namespace

// A recording still open is ended first, so its output reaches the stream and the handle this
// produces can then be deleted.
MetafileImpl::~MetafileImpl()
{
    if (recordingDC)
        EndRecording(*this);
    if (emf && ownsEmf)
        DeleteEnhMetaFile(emf);
}

// Closes the recording and returns whether the metafile was made and, for a stream, written whole.
// Later calls find recordingDC null and report only whether a handle exists.
bool EndRecording(MetafileImpl& mf)
{
    if (!mf.recordingDC)
        return mf.emf != nullptr;
    const HDC dc = mf.recordingDC;
    mf.recordingDC = nullptr;
    // The graphics is detached before CloseEnhMetaFile, which invalidates the context it was
    // drawing on.
    if (GpGraphics* g = mf.recorder)
    {
        // A graphics that outlives its metafile draws nowhere.
        g->hdc = nullptr;
        g->recording = nullptr;
        mf.recorder = nullptr;
    }
    mf.emf = CloseEnhMetaFile(dc);
    bool written = mf.emf != nullptr;
    if (written)
        TakeFrame(mf);
    if (mf.stream)
    {
        if (written)
        {
            // The first call, with no buffer, returns the size needed; the second must copy
            // exactly that many bytes.
            std::vector<BYTE> bytes(GetEnhMetaFileBits(mf.emf, 0, nullptr));
            written = !bytes.empty() &&
                      GetEnhMetaFileBits(mf.emf, static_cast<UINT>(bytes.size()), bytes.data()) == bytes.size() &&
                      WriteWhole(mf.stream, bytes);
        }
        // The reference taken in Record is given back even when closing or writing failed.
        mf.stream->Release();
        mf.stream = nullptr;
    }
    return written;
}

GpStatus GdipRecordMetafileStream(IStream* stream, HDC referenceHdc, EmfType type, const GpRect* frameRect,
                                  MetafileFrameUnit frameUnit, const WCHAR* description, GpMetafile** metafile)
{
    if (!stream)
        return InvalidParameter;
    return Record(stream, nullptr, referenceHdc, type, frameRect, frameUnit, description, metafile);
}

GpStatus GdipRecordMetafileFileName(const WCHAR* fileName, HDC referenceHdc, EmfType type, const GpRect* frameRect,
                                    MetafileFrameUnit frameUnit, const WCHAR* description, GpMetafile** metafile)
{
    if (!fileName)
        return InvalidParameter;
    return Record(nullptr, fileName, referenceHdc, type, frameRect, frameUnit, description, metafile);
}

GpStatus GdipCreateMetafileFromEmf(HENHMETAFILE emf, BOOL deleteEmf, GpMetafile** metafile)
{
    if (!metafile)
        return InvalidParameter;
    *metafile = nullptr;
    // Asking for the header size checks that the handle really is an enhanced metafile. On
    // refusal, ownership stays with the caller even if deleteEmf is set.
    if (!emf || !GetEnhMetaFileHeader(emf, 0, nullptr))
        return InvalidParameter;
    return Adopt(emf, deleteEmf != FALSE, metafile);
}

// Reads from the stream's current position, not from its start.
GpStatus GdipCreateMetafileFromStream(IStream* stream, GpMetafile** metafile)
{
    if (!metafile || !stream)
        return InvalidParameter;
    *metafile = nullptr;
    std::vector<BYTE> bytes;
    BYTE chunk[65536];
    for (;;)
    {
        ULONG n = 0;
        if (FAILED(stream->Read(chunk, sizeof(chunk), &n)) || n > sizeof(chunk))
            return Win32Error;
        if (bytes.size() + n > kMaxStreamBytes)
            return OutOfMemory;
        bytes.insert(bytes.end(), chunk, chunk + n);
        // A short read marks the end. A stream of exactly 65536 bytes takes a second read, which
        // returns 0 and stops the loop.
        if (n < sizeof(chunk))
            break;
    }
    HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    if (!emf)
        return UnknownImageFormat;
    return Adopt(emf, true, metafile);
}

GpStatus GdipCreateMetafileFromFile(const WCHAR* fileName, GpMetafile** metafile)
{
    if (!metafile)
        return InvalidParameter;
    *metafile = nullptr;
    const std::string name = Utf8(fileName);
    if (name.empty())
        return InvalidParameter;
    HENHMETAFILE emf = GetEnhMetaFile(name.c_str());
    if (!emf)
    {
        // GetEnhMetaFile gives no reason for failing, so the file is opened directly to tell the
        // cases apart: missing, unreadable with the error kept for GetLastError, or readable but
        // not a metafile.
        int error = 0;
        const int fd = quarnet::win::OpenRegularFileForReading(quarnet::win::ToNativePath(CString(name)), error);
        if (fd < 0)
        {
            if (error == ENOENT || error == ENOTDIR)
                return FileNotFound;
            quarnet::win::SetLastErrorFromErrno(error);
            return Win32Error;
        }
        ::close(fd);
        return UnknownImageFormat;
    }
    return Adopt(emf, true, metafile);
}

GpStatus GdipGetHemfFromMetafile(GpMetafile* metafile, HENHMETAFILE* emf)
{
    // The cast yields null for a null pointer as well as for an image of another kind, so one test
    // covers both.
    auto* mf = dynamic_cast<MetafileImpl*>(static_cast<GpImage*>(metafile));
    if (!mf || !emf)
        return InvalidParameter;
    *emf = nullptr;
    // The handle comes into being only when EndRecording closes the context.
    if (mf->recordingDC)
        return WrongState;
    if (!mf->emf)
        return GenericError;
    *emf = CopyEnhMetaFile(mf->emf, nullptr);
    // The caller gets its own copy to delete, independent of the metafile's lifetime.
    return *emf ? Ok : OutOfMemory;
}

// Lends out the context to one borrower at a time; dcTaken stays set until GdipReleaseDC is given
// the same handle back.
GpStatus GdipGetDC(GpGraphics* graphics, HDC* hdc)
{
    if (!graphics || !hdc)
        return InvalidParameter;
    *hdc = nullptr;
    if (graphics->dcTaken)
        return ObjectBusy;
    // EndRecording clears hdc, so a graphics whose recording has ended lands here.
    if (!graphics->hdc)
        return WrongState;
    graphics->dcTaken = true;
    *hdc = graphics->hdc;
    return Ok;
}

GpStatus GdipReleaseDC(GpGraphics* graphics, HDC hdc)
{
    if (!graphics || !graphics->dcTaken || hdc != graphics->hdc)
        return InvalidParameter;
    graphics->dcTaken = false;
    return Ok;
}

// ---- class ----

Metafile::Metafile(IStream* stream, HDC referenceHdc, const Rect& frameRect, MetafileFrameUnit frameUnit, EmfType type,
                   const WCHAR* description)
{
    // Starts as null because the flat function can return before touching its out pointer, as it
    // does for a null stream; nativeImage is then null after a failure.
    GpMetafile* mf = nullptr;
    lastResult = GdipRecordMetafileStream(stream, referenceHdc, type, &frameRect, frameUnit, description, &mf);
    nativeImage = mf;
}

Metafile::Metafile(const WCHAR* fileName, HDC referenceHdc, const Rect& frameRect, MetafileFrameUnit frameUnit,
                   EmfType type, const WCHAR* description)
{
    GpMetafile* mf = nullptr;
    lastResult = GdipRecordMetafileFileName(fileName, referenceHdc, type, &frameRect, frameUnit, description, &mf);
    nativeImage = mf;
}

Metafile::Metafile(HENHMETAFILE emf, BOOL deleteEmf)
{
    GpMetafile* mf = nullptr;
    lastResult = GdipCreateMetafileFromEmf(emf, deleteEmf, &mf);
    nativeImage = mf;
}

Metafile::Metafile(IStream* stream)
{
    GpMetafile* mf = nullptr;
    lastResult = GdipCreateMetafileFromStream(stream, &mf);
    nativeImage = mf;
}

Metafile::Metafile(const WCHAR* fileName)
{
    GpMetafile* mf = nullptr;
    lastResult = GdipCreateMetafileFromFile(fileName, &mf);
    nativeImage = mf;
}

// Returns null on failure, with the reason passed to SetStatus. A handle that is returned belongs
// to the caller.
HENHMETAFILE Metafile::GetHENHMETAFILE()
{
    HENHMETAFILE emf = nullptr;
    SetStatus(GdipGetHemfFromMetafile(static_cast<GpMetafile*>(nativeImage), &emf));
    return emf;
}
} // namespace Gdiplus
