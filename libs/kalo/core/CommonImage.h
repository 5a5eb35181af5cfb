#pragma once
// CCommonImage: an ordinary picture (JPEG, PNG or whatever the drawing layer decodes) held as a
// GDI+ bitmap, as image readers find them inside thermogram files. It draws nothing itself; image
// readers turn its bitmap into a DIB. ReadVisualData does that for the "visual_data" record of a
// document stream.

#include "gdi/GdiPlus.h"
#include "kalo/core/ImageBase.h"

#include <memory>

namespace quarnet
{

class CDIBWrapper;
class StreamDocumentReader;

class CCommonImage : public CImageBase
{
public:
    CCommonImage();
    ~CCommonImage() override;

    int IsEmpty() override;
    int GetWidth() override;
    int GetHeight() override;
    CString GetPath() override { return m_path; }
    void Draw(CDC* dc, const RECT& rect, DWORD drawFlags, int keepAspect, COLORREF background) override;
    void DrawPart(CDC* dc, const RECT& source, const RECT& destination) override;

    // Decodes the stream into the held bitmap. Throws CCustomException when the picture cannot be
    // decoded; a failed bitmap stays held and the image then reports itself empty.
    void LoadBitmap(::IStream* stream);
    // The held bitmap, or null; it stays owned by the image.
    Gdiplus::Bitmap* GetBitmap() const { return m_holder ? m_holder->bitmap.get() : nullptr; }

private:
    struct BitmapHolder
    {
        std::unique_ptr<Gdiplus::Bitmap> bitmap;
    };
    std::unique_ptr<BitmapHolder> m_holder;
    CString m_path;
};

// The picture of the first "visual_data" record inside the record the reader's stream stands at
// (its name just read), as a new DIB owned by the caller. Throws CArchiveException (badIndex)
// naming the file when there is none or it is not binary data, and whatever decoding throws.
CDIBWrapper* ReadVisualData(StreamDocumentReader& reader);

} // namespace quarnet
