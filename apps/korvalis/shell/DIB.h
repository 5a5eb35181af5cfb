#pragma once
// A device-independent bitmap held in memory: a header with a full 256-entry colour table, and
// pixel rows bottom-up, each padded to a multiple of 4 bytes. Reads and writes BMP files, draws,
// remaps its colours to a palette, and copies, stretches or doubles blocks of 8-bit pixels with
// an optional transparent value.

#include "gdi/DC.h"
#include "gdi/Gdi.h"
#include "win/File.h"
#include "win/Geometry.h"
#include "win/String.h"

#include <cstddef>

namespace quarnet
{
class CDIB
{
public:
    // What the file dialogs of Load and Save offer.
    static constexpr const char* FileFilter = "Image files (*.DIB, *.BMP)|*.DIB;*.BMP|All files (*.*)|*.*||";

    // A 16 x 16 8-bit bitmap with the grey colour table and black pixels.
    CDIB();
    virtual ~CDIB();
    CDIB(const CDIB&) = delete;
    CDIB& operator=(const CDIB&) = delete;

    // Reads a BMP (40-byte header, or the 12-byte core header whose 3-byte colour entries are
    // widened) from the file's current position. A file that is not a BMP, uses compression, or
    // does not hold the colour table and pixel rows its header claims is refused: FALSE, and the
    // bitmap is unchanged.
    virtual BOOL Read(CFile* file);
    // Opens the file for reading and reads it; FALSE on error. An empty path asks for a file.
    virtual BOOL Load(const CString& path);
    // Writes the file header, the 1064-byte header with the whole colour table, and the rows;
    // FALSE when the file reports an error.
    virtual BOOL Write(CFile* file);
    // Creates the file and writes it, telling the user when that fails. An empty path asks for a
    // file.
    virtual BOOL Save(const CString& path);

    // Draws 1:1 at (x, y).
    virtual void Draw(HDC dc, int x, int y);
    void Draw(CDC* dc, int x, int y) { Draw(dc ? dc->GetSafeHdc() : nullptr, x, y); }

    virtual int GetWidth() const { return m_info.header.biWidth; }
    virtual int GetRowSize() const;
    virtual int GetHeight() const { return m_info.header.biHeight; }
    virtual void GetRect(CRect& rect) const { rect.SetRect(0, 0, GetWidth(), GetHeight()); }
    // Entries of the colour table in use.
    int GetColorCount() const;

    // Maps the pixels to the nearest entries of the palette and takes the palette as colour
    // table. 4-bit (palettes of at most 16 entries), 8-bit and 24-bit bitmaps; FALSE otherwise.
    virtual BOOL MapColorsToPalette(HPALETTE palette);
    BOOL MapColorsToPalette(CPalette* palette) { return palette ? MapColorsToPalette(HPALETTE(*palette)) : FALSE; }

    // Block operations on 8-bit bitmaps (source this, destination `dest`, which may be this);
    // (x, y) count from the top. Pixels outside either bitmap are left out. A transparent value
    // other than -1 leaves the destination where the source has that value.
    virtual void CopyBits(CDIB* dest, int x, int y, int width, int height, int sourceX, int sourceY,
                          int transparent = -1);
    // Nearest-neighbour scaling of the source block to the destination block; exactly twice the
    // size in both directions goes to DoubleBits.
    virtual void StretchBits(CDIB* dest, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                             int sourceHeight, int transparent = -1);
    // Writes each pixel of the source block (width x height) as a 2 x 2 block.
    virtual void DoubleBits(CDIB* dest, int x, int y, int sourceX, int sourceY, int width, int height,
                            int transparent = -1);

    BITMAPINFO* GetBitmapInfo() { return reinterpret_cast<BITMAPINFO*>(&m_info); }
    const BITMAPINFO* GetBitmapInfo() const { return reinterpret_cast<const BITMAPINFO*>(&m_info); }
    RGBQUAD* GetColorTable() { return m_info.colors; }
    BYTE* GetBits() { return m_bits; }
    const BYTE* GetBits() const { return m_bits; }
    // The address of pixel (x, y), y from the top; null outside the bitmap and for depths
    // other than 1, 4, 8, 16 and 24 bits.
    BYTE* GetPixelAddress(int x, int y);

protected:
    // The header followed by the whole colour table: 1064 bytes, as written to files.
    struct Info
    {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    };
    static_assert(sizeof(Info) == 1064);

    // Takes a new header and bits; owned bits are freed with the bitmap, others belong to the
    // caller (a DIB section).
    void SetInfoAndBits(const Info& info, BYTE* bits, bool ownsBits);
    // Back to a new bitmap: 16 x 16, 8 bits, grey colour table, black pixels of its own.
    void ResetToNew();
    void FreeBits();

    Info m_info;
    BYTE* m_bits = nullptr;
    int m_ownsBits = 0;
};
} // namespace quarnet
