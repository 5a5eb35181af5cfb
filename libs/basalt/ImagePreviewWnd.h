#pragma once
// A window that shows one picture fitted into it with its aspect ratio kept, on a background
// colour (a template's preview, a photo's). The window owns the picture it is given.
//
// The pictures are the imaging library's (CImageBase and its kinds), which this library does not
// link: SetImage is a template, so drawing and deleting the picture are compiled where its type
// is known.

#include "afx/Wnd.h"
#include "win/Types.h"

#include <cstddef>

namespace quarnet
{
class CImageBase;

class CImagePreviewWnd : public CWnd
{
public:
    CImagePreviewWnd();
    ~CImagePreviewWnd() override;

    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Takes ownership of the image; the previous one is deleted and the window repainted.
    template <class Image> void SetImage(Image* image)
    {
        Handlers handlers;
        if (image)
        {
            handlers.draw = [](CImageBase* p, CDC* dc, const RECT& rect, COLORREF background)
            {
                Image* shown = static_cast<Image*>(p);
                if (!shown->IsEmpty())
                    shown->Draw(dc, rect, kSourceCopy, 1, background);
            };
            handlers.destroy = [](CImageBase* p) { delete static_cast<Image*>(p); };
        }
        Replace(image, handlers);
    }
    // Clears the preview.
    void SetImage(std::nullptr_t) { Replace(nullptr, Handlers{}); }
    CImageBase* GetImage() const { return m_image; }
    void SetBackgroundColor(COLORREF color);
    COLORREF GetBackgroundColor() const { return m_background; }

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    static constexpr DWORD kSourceCopy = 0x00CC0020; // SRCCOPY
    struct Handlers
    {
        void (*draw)(CImageBase*, CDC*, const RECT&, COLORREF) = nullptr;
        void (*destroy)(CImageBase*) = nullptr;
    };
    void Replace(CImageBase* image, Handlers handlers);

    CImageBase* m_image = nullptr;
    Handlers m_handlers;
    COLORREF m_background = 0xFFFFFF;
};
} // namespace quarnet
