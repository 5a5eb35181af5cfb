/*
 * Keeps an 8-bit bitmap whose pixels live in a GDI section selected into a private device context.
 * Create and Load make the section and point the inherited bitmap at its memory without giving it
 * ownership. SetPalette remaps the pixels first, then rebuilds the section around the new colour
 * table. The inherited pixel pointer must follow each change of section.
 */
#include "korvalis/shell/DIBSurface.h"

#include <algorithm>
#include <cstring>

namespace quarnet
{
CDIBSurface::CDIBSurface()
{
    m_dc.CreateCompatibleDC(nullptr);
}

CDIBSurface::~CDIBSurface()
{
    // Has to precede DeleteDC, because the section is taken out through that context.
    DeleteSection();
    m_dc.DeleteDC();
}

void CDIBSurface::DeleteSection()
{
    if (!m_section)
        return;
    // GDI does not delete a bitmap that is still selected, so the context's first bitmap goes back
    // in beforehand.
    m_dc.SelectObject(m_previousBitmap);
    ::DeleteObject(m_section);
    m_section = nullptr;
    m_previousBitmap = nullptr;
    // The pixels were the section's: the bitmap must not keep them.
    if (!m_ownsBits)
        ResetToNew();
}

BOOL CDIBSurface::Create(int width, int height, CPalette* palette)
{
    Info info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    info.header.biCompression = BI_RGB;
    if (palette && palette->GetSafeHandle())
    {
        PALETTEENTRY entries[256];
        const UINT count = std::min<UINT>(palette->GetPaletteEntries(0, 256, entries), 256);
        for (UINT i = 0; i < count; ++i)
            info.colors[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
        info.header.biClrUsed = count;
    }
    // A palette kept from an earlier Load is dropped unless it is the very one passed in.
    if (palette != m_loadedPalette.get())
        m_loadedPalette.reset();
    m_palette = palette;
    DeleteSection();
    if (width <= 0 || height <= 0)
        return FALSE;

    CDC temp;
    temp.CreateCompatibleDC(nullptr);
    if (palette && palette->GetSafeHandle())
    {
        temp.SelectPalette(palette, FALSE);
        temp.RealizePalette();
    }
    void* bits = nullptr;
    HBITMAP section =
        ::CreateDIBSection(temp, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section || !bits)
    {
        if (section)
            ::DeleteObject(section);
        return FALSE;
    }
    SetInfoAndBits(info, static_cast<BYTE*>(bits), false);
    m_section = section;
    m_previousBitmap = m_dc.SelectObject(static_cast<HGDIOBJ>(section));
    return TRUE;
}

BOOL CDIBSurface::Load(const CString& path)
{
    CDIB file;
    // Reading into a separate bitmap means a refused file leaves the present section in place.
    if (!file.Load(path) || file.GetBitmapInfo()->bmiHeader.biBitCount != 8)
        return FALSE;
    auto palette = std::make_unique<CDIBPal>();
    if (!palette->Create(&file))
        return FALSE;
    if (!Create(file.GetWidth(), file.GetHeight(), palette.get()))
        return FALSE;
    // Stored only after Create, which has just dropped the previously kept palette.
    m_loadedPalette = std::move(palette);
    for (int y = 0; y < GetHeight(); ++y)
        std::memcpy(GetPixelAddress(0, y), file.GetPixelAddress(0, y), static_cast<size_t>(GetWidth()));
    return TRUE;
}

void CDIBSurface::Draw(HDC dc, int x, int y)
{
    if (dc && m_section)
        ::BitBlt(dc, x, y, GetWidth(), GetHeight(), m_dc, 0, 0, SRCCOPY);
}

void CDIBSurface::SetPalette(CPalette* palette)
{
    if (!palette || !palette->GetSafeHandle())
        return;
    MapColorsToPalette(palette);
    if (palette != m_loadedPalette.get())
        m_loadedPalette.reset();
    m_palette = palette;
    if (m_section)
        RebuildSection(); // the section takes the new colour table
}

void CDIBSurface::RebuildSection()
{
    // The drawing layer cannot change a section's colour table in place, so a new section is
    // made with the bitmap's colour table and takes the pixels over.
    CDC temp;
    temp.CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP section =
        ::CreateDIBSection(temp, reinterpret_cast<const BITMAPINFO*>(&m_info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section || !bits)
    {
        if (section)
            ::DeleteObject(section);
        return;
    }
    // The pixels must be copied before their section is deleted. Both sections share one header,
    // so size and row order agree.
    std::memcpy(bits, m_bits, static_cast<size_t>(GetRowSize()) * static_cast<size_t>(GetHeight()));
    // The handle returned is the old section. m_previousBitmap keeps the context's first bitmap,
    // which DeleteSection will need.
    m_dc.SelectObject(static_cast<HGDIOBJ>(section));
    ::DeleteObject(m_section);
    m_section = section;
    m_bits = static_cast<BYTE*>(bits);
}
} // namespace quarnet
