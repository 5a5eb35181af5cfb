#include "basalt/Drawing.h"

namespace quarnet
{
CDrawingExporter::CDrawingExporter(IDrawing* drawing, COLORREF background) : m_drawing(drawing), m_background(background)
{
}

bool CDrawingExporter::SaveBitmap(std::vector<uint8_t>& out, int, CSize) const
{
    out.clear();
    return false;
}

bool CDrawingExporter::SaveBitmap(const CString&, int, CSize) const
{
    return false;
}

bool CDrawingExporter::CopyBitmapToClipboard(HWND, CSize) const
{
    return false;
}

HBITMAP CDrawingExporter::Render(CSize) const
{
    return nullptr;
}
} // namespace quarnet
