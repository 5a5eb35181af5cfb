#pragma once
// The preview of a sequence file: its first frame with a small film-strip mark in the lower right
// corner, so that thumbnails tell sequences from single images at a glance.

#include "kalo/core/ImageBase.h"
#include "kalo/core/KaloImage.h"
#include "kalo/types/KaloSq.h"

#include <memory>

namespace quarnet
{

class CKaloSequencePreviewImage : public CImageBase
{
public:
    // Icon resources of the library: the sequence mark at 16 x 16 and at 24 x 24 (the one drawn).
    enum
    {
        IDI_SEQUENCE_MARK_SMALL = 11001,
        IDI_SEQUENCE_MARK = 11002
    };

    // Reads the first frame through the factory (load flags 9: pixels, preview); the image stays
    // empty without a factory or when the frame cannot be read.
    CKaloSequencePreviewImage(CKaloSq::factory* factory, const CString& path);

    // The preview of the first registered sequence format that reads the file; null when none does.
    static std::unique_ptr<CKaloSequencePreviewImage> Create(const CString& path);

    int IsEmpty() override { return m_image.IsEmpty(); }
    int GetWidth() override { return m_image.GetWidth(); }
    int GetHeight() override { return m_image.GetHeight(); }
    CString GetPath() override { return m_image.GetPath(); }
    // The frame, then the 24 x 24 mark with its top-left corner 25 pixels left of the right edge
    // and 25 above the bottom edge of the fitted image area.
    void Draw(CDC* dc, const RECT& rect, DWORD drawFlags, int keepAspect, COLORREF background) override;
    void DrawPart(CDC* dc, const RECT& source, const RECT& destination) override
    {
        m_image.DrawPart(dc, source, destination);
    }

    CKaloImage& GetImage() { return m_image; }

    // The fitted area of a w x h image in rect: scaled to fit, centred, cut to rect.
    static RECT FittedRect(const RECT& rect, int w, int h);
    // A new icon of the library's icon resource at its own size, owned by the caller
    // (DestroyIcon); null for an unknown id or another size.
    static HICON LoadIconResource(UINT id, int size);

private:
    CKaloImage m_image;
};

} // namespace quarnet
