#pragma once
// CVisualImage: a visual (daylight) photo shown as an image: a picture file, the photo an
// infrared file carries, or a preview picture of a document stream. Loading goes through the
// visual image types first and the picture decoders after them.

#include "kalo/core/ImageBase.h"

#include <cstddef>
#include <memory>

namespace quarnet
{
class CDIBWrapper;
class CThermo;

class CVisualImage : public CImageBase
{
public:
    CVisualImage();
    ~CVisualImage() override;

    // Whether the existing file is a photo: with fullCheck by content (a visual image type or the
    // picture decoders, so an infrared file counts when it carries a photo), otherwise by
    // extension.
    static BOOL IsVisualImage(const CString& path, int fullCheck);

    // Replaces the photo by the one of the file; FALSE (the image then empty, the reason in
    // GetLastError) when none can be read. Never throws.
    BOOL Load(const CString& path);
    // Replaces the photo by the picture encoded in the bytes (a stored preview picture); path is
    // where it came from. FALSE (the image then empty) when the bytes hold no picture.
    BOOL Load(const void* data, size_t size, const CString& path);
    // The file-dialog filter of the photo files: "Visual Images (*.jpg;...)|*.jpg;...|".
    static CString GetOpenFilter();
    void Clear();
    const CString& GetLastError() const { return m_error; }
    CDIBWrapper* GetDIB() const { return m_dib.get(); }

    int IsEmpty() override;
    int GetWidth() override;
    int GetHeight() override;
    CString GetPath() override { return m_path; }
    void Draw(CDC* dc, const RECT& rect, DWORD drawFlags, int keepAspect, COLORREF background) override;
    void DrawPart(CDC* dc, const RECT& source, const RECT& destination) override;
    // Whether both hold the same picture (size, depth and every pixel).
    bool IsSame(CVisualImage& other);

protected:
    // Takes over the photo of a thermogram or a snapshot.
    void Adopt(std::unique_ptr<CDIBWrapper> dib, const CString& path);

private:
    std::unique_ptr<CDIBWrapper> m_dib;
    CString m_path;
    CString m_error;
};

// The photo a thermogram carries (its visual DIB), copied, under a name.
class CVisualImageThermoDib : public CVisualImage
{
public:
    // Copies the thermogram's photo; IsEmpty when it has none.
    CVisualImageThermoDib(const CString& name, const CThermo* thermo);
};

// The photo carried by a part of a composite thermogram.
class CVisualImageCompositeThermoDib : public CVisualImageThermoDib
{
public:
    using CVisualImageThermoDib::CVisualImageThermoDib;
};

// The photo carried by a thermogram as a new image owned by the caller; null when it carries none.
CVisualImage* CreateVisualImageThermoDib(const CString& name, const CThermo* thermo);

// A picture rendered elsewhere (an automation snapshot): owns its bitmap.
class CGplusImage : public CVisualImage
{
public:
    // Takes over the DIB; an empty or null one gives an empty image.
    CGplusImage(CDIBWrapper* dib, const CString& name);
};
} // namespace quarnet
