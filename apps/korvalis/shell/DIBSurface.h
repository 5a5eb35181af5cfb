#pragma once
// A CDIB whose pixels belong to a DIB section selected into a memory device context of its own,
// so that GDI can draw into it while the block operations of CDIB work on the same pixels.

#include "korvalis/shell/DIB.h"
#include "korvalis/shell/DIBPal.h"

#include "gdi/DC.h"

#include <memory>

namespace quarnet
{
class CDIBSurface : public CDIB
{
public:
    // Makes the memory device context (compatible with the screen); there is no section yet.
    CDIBSurface();
    ~CDIBSurface() override;

    // Makes an 8-bit section of the size whose colour table holds the palette's entries (at most
    // 256; none without a palette). FALSE when no section could be made: the surface then has
    // none, and the bitmap is a plain new CDIB again.
    BOOL Create(int width, int height, CPalette* palette);
    // Loads an 8-bit BMP into a surface of its size with a palette of its colour table (the
    // surface keeps that palette). Other depths are refused.
    BOOL Load(const CString& path) override;
    // Copies the surface to (x, y) at its full size.
    void Draw(HDC dc, int x, int y) override;
    using CDIB::Draw;
    // Remaps the pixels to the palette and makes its entries the section's colour table.
    void SetPalette(CPalette* palette);

    CDC* GetDC() { return &m_dc; }
    CPalette* GetPalette() const { return m_palette; }
    HBITMAP GetSection() const { return m_section; }

private:
    void DeleteSection();
    void RebuildSection();

    CDC m_dc;
    CPalette* m_palette = nullptr; // not owned, except m_loadedPalette
    std::unique_ptr<CDIBPal> m_loadedPalette;
    HBITMAP m_section = nullptr;
    HGDIOBJ m_previousBitmap = nullptr;
};
} // namespace quarnet
