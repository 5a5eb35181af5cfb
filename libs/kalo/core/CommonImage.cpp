/*
 * Decodes picture bytes through GDI+ and turns them into a DIB. ReadVisualData walks the records
 * of a document stream and passes the first matching block to DecodePicture, which copies it into
 * global memory, opens a COM stream over that, loads a CCommonImage from it and builds the DIB
 * from its bitmap. Failures leave as exceptions, with the intermediate objects released by their
 * owners.
 */
#include "kalo/core/CommonImage.h"

#include "basalt/CustomException.h"
#include "basalt/DIBWrapper.h"
#include "com/HGlobal.h"
#include "kalo/core/KaloAllocator.h"
#include "kalo/core/StreamDocument.h"
#include "kalo/core/Thermo.h"
#include "win/Exception.h"

#include <cstring>
#include <new>

namespace quarnet
{

// A failed allocation leaves the holder null: GetBitmap then gives null, the size is 0, and
// LoadBitmap throws a memory exception.
CCommonImage::CCommonImage() : m_holder(new (std::nothrow) BitmapHolder) {}

CCommonImage::~CCommonImage() = default;

int CCommonImage::IsEmpty()
{
    if (!GetBitmap())
        return 1;
    return GetWidth() == 0 || GetHeight() == 0 ? 1 : 0;
}

int CCommonImage::GetWidth()
{
    Gdiplus::Bitmap* bitmap = GetBitmap();
    return bitmap ? static_cast<int>(bitmap->GetWidth()) : 0;
}

int CCommonImage::GetHeight()
{
    Gdiplus::Bitmap* bitmap = GetBitmap();
    return bitmap ? static_cast<int>(bitmap->GetHeight()) : 0;
}

void CCommonImage::Draw(CDC*, const RECT&, DWORD, int, COLORREF)
{
    // Pictures are turned into DIBs to be shown; this image draws nothing itself. CreateBitmap
    // hands back its background.
}

void CCommonImage::DrawPart(CDC*, const RECT&, const RECT&) {}

void CCommonImage::LoadBitmap(::IStream* stream)
{
    if (!m_holder)
        AfxThrowMemoryException();
    m_path.Empty();
    Gdiplus::Bitmap* decoded = new (std::nothrow) Gdiplus::Bitmap(stream);
    // The new bitmap replaces the held one before its status is checked, so after a failed load
    // the earlier picture is gone.
    if (decoded != m_holder->bitmap.get())
        m_holder->bitmap.reset(decoded);
    if (!decoded)
        throw new CCustomException("Invalid image Data in stream.");
    const Gdiplus::Status status = decoded->GetLastStatus();
    if (status != Gdiplus::Ok)
    {
        CString text;
        text.Format("Failed to create gdiplus bitmap from stream, gdiplus error: %i.", static_cast<int>(status));
        throw new CCustomException(text);
    }
}

namespace
{

// The memory block and the COM stream over it, released however decoding ends.
struct PictureBlock
{
    HGLOBAL memory = nullptr;
    ::IStream* stream = nullptr;
    ~PictureBlock()
    {
        // The stream goes first because it reads from the memory block. It was created with FALSE,
        // so releasing it does not free the block.
        if (stream)
            stream->Release();
        if (memory)
            GlobalFree(memory);
    }
};

CDIBWrapper* DecodePicture(const void* data, int length)
{
    PictureBlock block;
    block.memory = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(length));
    if (!block.memory)
        AfxThrowMemoryException();
    void* bytes = GlobalLock(block.memory);
    if (!bytes)
        AfxThrowMemoryException();
    std::memcpy(bytes, data, static_cast<size_t>(length));
    GlobalUnlock(block.memory);
    if (FAILED(CreateStreamOnHGlobal(block.memory, FALSE, &block.stream)) || !block.stream)
        AfxThrowMemoryException();

    // Declared after the block, the image is destroyed before it. GDI+ may read from the stream
    // for as long as the bitmap lives, so this order must stay.
    CCommonImage image;
    image.LoadBitmap(block.stream);
    CDIBWrapper* dib =
        new (std::nothrow) CDIBWrapper(*image.GetBitmap(), CThermo::DefaultAllocator().GetDIBAllocator());
    if (!dib)
        AfxThrowMemoryException();
    // A DIB without info means the bitmap could not be converted. The raw pointer has no owner
    // yet, so it is deleted before the throw.
    if (!dib->GetInfo())
    {
        delete dib;
        AfxThrowInvalidArgException();
    }
    return dib;
}

} // namespace

CDIBWrapper* ReadVisualData(StreamDocumentReader& reader)
{
    IIStream* stream = reader.GetStream();
    stream->BeginCompositeIn();
    std::unique_ptr<CDIBWrapper> picture;
    CString name;
    while (stream->BeginRecordIn(name))
    {
        // Once a picture is found the loop still skips through the remaining records, so the
        // stream ends up past the whole composite.
        if (picture || name != "visual_data")
        {
            stream->SkipRecord();
            continue;
        }
        int kind = 0;
        const void* data = nullptr;
        int length = 0;
        stream->ReadValue(kind, data, length);
        // An empty value holds no picture, the same as a value of another kind.
        stream->Check(kind == IStream::e_Binary && length > 0);
        // The smart pointer frees the picture if reading a later record throws.
        picture.reset(DecodePicture(data, length));
    }
    stream->Check(picture != nullptr);
    return picture.release();
}

} // namespace quarnet
