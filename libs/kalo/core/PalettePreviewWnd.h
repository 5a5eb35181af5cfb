#pragma once
// A child window that shows the colours of a palette definition as a horizontal strip, the
// lowest value on the left.

#include "afx/Wnd.h"
#include "kalo/core/Palette.h"

namespace quarnet
{
class KaloPaletteDefinition;

class PalettePreviewWnd : public CWnd
{
public:
    // A visible child over the rectangle of the parent's client area.
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    // Builds the definition's palette (without contrast enhancement, which needs an image) and
    // repaints.
    void ShowDefinition(KaloPaletteDefinition& definition);
    const KaloPalette& GetPalette() const { return m_palette; }

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    KaloPalette m_palette;
};
} // namespace quarnet
