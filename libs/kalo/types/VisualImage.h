#pragma once
// CVisualImage: a visual (daylight) photo shown as an image: a picture file, the photo an
// infrared file carries, or a preview picture of a document stream. Loading goes through the
// visual image types first and the picture decoders after them.

#include "kalo/core/ImageBase.h"

#include <memory>

namespace quarnet
{
class CDIBWrapper;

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
    void Clear();
    const CString& GetLastError() const { return m_error; }
    CDIBWrapper* GetDIB() const { return m_dib.get(); }

    int IsEmpty() override;
    int GetWidth() override;
    int GetHeight() override;
    CString GetPath() override { return m_path; }
    void Draw(CDC* dc, const RECT& rect, DWORD drawFlags, int keepAspect, COLORREF background) override;
    void DrawPart(CDC* dc, const RECT& source, const RECT& destination) override;

private:
    std::unique_ptr<CDIBWrapper> m_dib;
    CString m_path;
    CString m_error;
};

} // namespace quarnet
