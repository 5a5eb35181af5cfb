#pragma once
// A window that shows one picture fitted into it with its aspect ratio kept, on a background
// colour (a template's preview, a photo's). The window owns the picture it is given.

#include "afx/Wnd.h"
#include "win/Types.h"

#include <memory>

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

    // Takes ownership of the image (null clears the preview); the previous one is deleted and the
    // window repainted.
    void SetImage(CImageBase* image);
    CImageBase* GetImage() const { return m_image.get(); }
    void SetBackgroundColor(COLORREF color);
    COLORREF GetBackgroundColor() const { return m_background; }

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    struct ImageDeleter
    {
        void operator()(CImageBase* image) const;
    };
    std::unique_ptr<CImageBase, ImageDeleter> m_image;
    COLORREF m_background = 0xFFFFFF;
};
} // namespace quarnet
