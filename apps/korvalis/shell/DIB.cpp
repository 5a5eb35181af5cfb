/*
 * Loads, saves, draws and edits an uncompressed bitmap held as one block of header and colour
 * table plus a pixel buffer. Read checks the header against the file and builds everything in
 * local variables; only a complete result is handed over through SetInfoAndBits, which releases
 * the previous pixels. The ownership flag beside the pixel pointer decides whether they are
 * deleted, so a derived class can lend pixels it manages itself. Block operations and palette
 * mapping work directly on those pixels, finding rows through GetPixelAddress or the padded row
 * size.
 */
#include "korvalis/shell/DIB.h"

#include "afx/MessageBox.h"
#include "basalt/CheckedReader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace quarnet
{
namespace
{
constexpr DWORD kFileHeaderBytes = 14;
constexpr DWORD kInfoBytes = 40;
constexpr DWORD kCoreBytes = 12;
constexpr DWORD kWrittenBitsOffset = kFileHeaderBytes + sizeof(RGBQUAD) * 256 + kInfoBytes; // 1078

// Bytes of one row: bits x width rounded up to 32 bits.
uint64_t RowBytes(uint64_t bitCount, uint64_t width)
{
    // 24 bits x 5 pixels = 120 bits; (120 + 31) / 32 = 4 units of 32 bits, so 16 bytes. The 64-bit
    // operands keep the product from wrapping for very large widths.
    return (bitCount * width + 31) / 32 * 4;
}

// The colour count for a depth: the used count when given, limited to what the depth can index
// (and to the 256 entries the table holds).
int ColorCount(WORD bitCount, DWORD used)
{
    // Depths above 8 bits have no table size of their own and give 0, yet a used count is still
    // honoured for them: 24 bits with 300 used gives 256, while 4 bits with 300 used gives 16.
    const DWORD byDepth = bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
    if (used == 0)
        return static_cast<int>(byDepth);
    return static_cast<int>(std::min<DWORD>(used, byDepth ? byDepth : 256));
}

// Reads exactly `size` bytes; false when the file ends or fails first.
bool TryReadExactly(CFile& file, void* buffer, UINT size)
{
    try
    {
        ReadExactly(file, buffer, size);
        return true;
    }
    catch (CException* e)
    {
        // The exception arrives by pointer, so it has to be released with Delete before returning.
        e->Delete();
        return false;
    }
}

bool SeekTo(CFile& file, ULONGLONG position)
{
    try
    {
        return file.Seek(static_cast<LONGLONG>(position), CFile::begin) == position;
    }
    catch (CException* e)
    {
        e->Delete();
        return false;
    }
}
} // namespace

CDIB::CDIB()
{
    ResetToNew();
}

void CDIB::ResetToNew()
{
    Info info{};
    info.header.biSize = kInfoBytes;
    info.header.biWidth = 16;
    info.header.biHeight = 16;
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    info.header.biCompression = BI_RGB;
    for (int i = 0; i < 256; ++i)
        info.colors[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    // 16 pixels of 8 bits fill a 16-byte row without padding, so 16 rows take 256 bytes. The
    // trailing parentheses zero them, and index 0 is black in the grey table.
    SetInfoAndBits(info, new BYTE[256](), true);
}

CDIB::~CDIB()
{
    FreeBits();
}

void CDIB::FreeBits()
{
    // Pixels lent by a section are only forgotten here, while owned ones must come from new BYTE[]
    // to match the delete[]. Clearing both fields makes a second call harmless.
    if (m_ownsBits)
        delete[] m_bits;
    m_bits = nullptr;
    m_ownsBits = 0;
}

void CDIB::SetInfoAndBits(const Info& info, BYTE* bits, bool ownsBits)
{
    // The old pixels go first, so the buffer passed in must not be the owned one the bitmap
    // already holds.
    FreeBits();
    m_info = info;
    m_bits = bits;
    m_ownsBits = ownsBits ? 1 : 0;
}

int CDIB::GetRowSize() const
{
    // A negative width would turn into a huge unsigned number, so it is counted as 0 and gives an
    // empty row.
    return static_cast<int>(RowBytes(m_info.header.biBitCount, static_cast<uint64_t>(std::max(0, GetWidth()))));
}

int CDIB::GetColorCount() const
{
    return ColorCount(m_info.header.biBitCount, m_info.header.biClrUsed);
}

BOOL CDIB::Read(CFile* file)
{
    if (!file)
        return FALSE;
    ULONGLONG start, length;
    try
    {
        start = file->GetPosition();
        length = file->GetLength();
    }
    catch (CException* e)
    {
        e->Delete();
        return FALSE;
    }
    // With the position past the end, the unsigned subtraction below would wrap to an enormous
    // length.
    if (start > length)
        return FALSE;
    const ULONGLONG available = length - start; // bytes of the BMP at most

    BYTE fileHeader[kFileHeaderBytes];
    if (!TryReadExactly(*file, fileHeader, sizeof fileHeader) || LoadU16(fileHeader, false) != 0x4D42) // "BM"
        return FALSE;
    // The offset counts from the start of the BMP, which need not be the start of the file; that
    // is why start is added to it again before the seek.
    const DWORD bitsOffset = LoadU32(fileHeader + 10, false);

    BYTE header[kInfoBytes] = {};
    // The size field is read alone because it decides how many header bytes follow: 36 more for
    // the 40-byte form, 8 more for the 12-byte one.
    if (!TryReadExactly(*file, header, 4))
        return FALSE;
    const DWORD headerSize = LoadU32(header, false);
    Info info{};
    bool core = false;
    if (headerSize == kInfoBytes)
    {
        if (!TryReadExactly(*file, header + 4, kInfoBytes - 4))
            return FALSE;
        std::memcpy(&info.header, header, kInfoBytes);
    }
    else if (headerSize == kCoreBytes)
    {
        if (!TryReadExactly(*file, header + 4, kCoreBytes - 4))
            return FALSE;
        core = true;
        // The short form is widened to the 40-byte header so that the rest of the class deals with
        // a single layout.
        info.header.biSize = kInfoBytes;
        info.header.biWidth = LoadU16(header + 4, false);
        info.header.biHeight = LoadU16(header + 6, false);
        info.header.biPlanes = LoadU16(header + 8, false);
        info.header.biBitCount = LoadU16(header + 10, false);
        info.header.biCompression = BI_RGB;
    }
    else
        return FALSE;

    // Everything below is checked against the file before it is used.
    const BITMAPINFOHEADER& h = info.header;
    const WORD depth = h.biBitCount;
    if (h.biWidth <= 0 || h.biHeight <= 0) // rows are kept bottom-up
        return FALSE;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return FALSE;
    if (h.biCompression != BI_RGB) // the rows of compressed files cannot be addressed or copied
        return FALSE;
    // The largest possible product, 4 x (2^31 - 1) squared, still fits in 64 bits, so it cannot
    // wrap before the limit is tested. The limit also keeps the later cast to UINT from losing
    // bits.
    const uint64_t imageBytes = RowBytes(depth, static_cast<uint64_t>(h.biWidth)) * static_cast<uint64_t>(h.biHeight);
    if (imageBytes > static_cast<uint64_t>(INT_MAX))
        return FALSE;
    const int colors = core ? ColorCount(depth, 0) : ColorCount(depth, h.biClrUsed);
    // With 256 colours this is 14 + 40 + 1024 = 1078, or 14 + 12 + 768 = 794 for the core form.
    const uint64_t tableEnd = kFileHeaderBytes + headerSize + static_cast<uint64_t>(colors) * (core ? 3 : 4);
    // A gap between table and rows is accepted, an overlap is not. Files from Write need the gap:
    // a 4-bit bitmap with 16 colours has its table end at 118 but its rows at 1078.
    if (bitsOffset < tableEnd || static_cast<uint64_t>(bitsOffset) + imageBytes > available)
        return FALSE;

    // The colour table follows the header.
    std::vector<BYTE> table(static_cast<size_t>(tableEnd - kFileHeaderBytes - headerSize));
    if (!table.empty() && !TryReadExactly(*file, table.data(), static_cast<UINT>(table.size())))
        return FALSE;
    for (int i = 0; i < colors; ++i)
    {
        const BYTE* e = table.data() + static_cast<size_t>(i) * (core ? 3 : 4);
        // Entries lie in the file as blue, green, red, the member order of RGBQUAD. The core form
        // has no fourth byte; e[3] would belong to the next entry or lie past the table.
        info.colors[i] = RGBQUAD{e[0], e[1], e[2], static_cast<BYTE>(core ? 0 : e[3])};
    }
    // A count beyond the depth is cut, so 300 claimed for 8 bits becomes 256. A count of 0 stays
    // 0, which ColorCount takes as the full table of the depth.
    if (!core)
        info.header.biClrUsed = static_cast<DWORD>(h.biClrUsed ? colors : 0);

    std::unique_ptr<BYTE[]> bits(new BYTE[imageBytes ? imageBytes : 1]);
    if (!SeekTo(*file, start + bitsOffset) || !TryReadExactly(*file, bits.get(), static_cast<UINT>(imageBytes)))
        return FALSE;
    // Up to here a failure loses only local data. Now the bitmap takes over the buffer, hence
    // release, and frees the old one.
    SetInfoAndBits(info, bits.release(), true);
    return TRUE;
}

BOOL CDIB::Load(const CString& path)
{
    if (path.IsEmpty())
        return FALSE; // asking for a file needs the window layer's file dialog
    CFile file;
    // Denying other writers keeps the length that Read checks against from changing during the
    // read.
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary))
        return FALSE;
    return Read(&file);
}

BOOL CDIB::Save(const CString& path)
{
    if (path.IsEmpty())
        return FALSE; // asking for a file needs the window layer's file dialog
    CFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive | CFile::typeBinary))
    {
        AfxMessageBox("Failed to open file", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    BOOL saved = Write(&file);
    try
    {
        // Closing can fail as well, and leaving it to the destructor would hide that from the
        // caller.
        file.Close();
    }
    catch (CException* e)
    {
        e->Delete();
        saved = FALSE;
    }
    if (!saved)
        AfxMessageBox("Failed to save file", MB_OK | MB_ICONEXCLAMATION);
    return saved;
}

BOOL CDIB::Write(CFile* file)
{
    if (!file || !m_bits)
        return FALSE;
    const uint64_t imageBytes = static_cast<uint64_t>(GetRowSize()) * static_cast<uint64_t>(std::max(0, GetHeight()));
    BYTE fileHeader[kFileHeaderBytes] = {'B', 'M'};
    const uint64_t fileSize = imageBytes + kWrittenBitsOffset;
    for (int i = 0; i < 4; ++i)
    {
        // Both numbers are stored low byte first. A new 16 x 16 bitmap has size 256 + 1078 = 1334
        // (0x536), stored as 36 05 00 00, and offset 1078 (0x436), stored as 36 04 00 00. Bytes 6
        // to 9 stay zero.
        fileHeader[2 + i] = static_cast<BYTE>(fileSize >> (8 * i));
        fileHeader[10 + i] = static_cast<BYTE>(kWrittenBitsOffset >> (8 * i));
    }
    try
    {
        file->Write(fileHeader, sizeof fileHeader);
        // All 256 table entries go out whatever the depth or used count, which is what makes the
        // constant row offset correct.
        file->Write(&m_info, sizeof m_info);
        file->Write(m_bits, static_cast<UINT>(imageBytes));
    }
    catch (CException* e)
    {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

void CDIB::Draw(HDC dc, int x, int y)
{
    if (!dc || !m_bits)
        return;
    StretchDIBits(dc, x, y, GetWidth(), GetHeight(), 0, 0, GetWidth(), GetHeight(), m_bits, GetBitmapInfo(),
                  DIB_RGB_COLORS, SRCCOPY);
}

BYTE* CDIB::GetPixelAddress(int x, int y)
{
    const WORD depth = m_info.header.biBitCount;
    if (!m_bits || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        return nullptr;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24)
        return nullptr;
    // Memory row 0 is the bottom one: with height 16, y = 0 lies in row 15.
    const size_t row = static_cast<size_t>(GetHeight() - 1 - y);
    // Below 8 bits the result is the byte that contains the pixel. At 4 bits, x = 5 gives 5 x 4 /
    // 8 = byte 2, which it shares with x = 4.
    return m_bits + row * static_cast<size_t>(GetRowSize()) + static_cast<size_t>(x) * depth / 8;
}

BOOL CDIB::MapColorsToPalette(HPALETTE palette)
{
    if (!palette || !m_bits)
        return FALSE;
    PALETTEENTRY entries[256];
    const UINT count = std::min<UINT>(GetPaletteEntries(palette, 0, 256, entries), 256);
    if (count == 0)
        return FALSE;
    const WORD depth = m_info.header.biBitCount;
    if (depth != 4 && depth != 8 && depth != 24)
        return FALSE;
    if (depth == 4 && count > 16) // a nibble cannot hold the new index
        return FALSE;

    BYTE map[256];
    // The map comes from the old colour table, so it must be complete before that table is
    // replaced at the end. It covers 256 values, so a pixel byte beyond the used count still has
    // an entry.
    for (int i = 0; i < 256; ++i)
    {
        const RGBQUAD& c = m_info.colors[i];
        map[i] = static_cast<BYTE>(GetNearestPaletteIndex(palette, RGB(c.rgbRed, c.rgbGreen, c.rgbBlue)));
    }
    const size_t rowSize = static_cast<size_t>(GetRowSize());
    const size_t height = static_cast<size_t>(GetHeight());
    if (depth == 8)
    {
        // Padding bytes are mapped along with the rest; they are not pixels, so this changes
        // nothing visible.
        for (size_t i = 0; i < rowSize * height; ++i)
            m_bits[i] = map[m_bits[i]];
    }
    else if (depth == 4)
    {
        // Each byte holds two pixels that are mapped separately: with map[2] = 5 and map[10] = 1,
        // the byte 0x2A becomes 0x51.
        for (size_t i = 0; i < rowSize * height; ++i)
            m_bits[i] = static_cast<BYTE>((map[m_bits[i] >> 4] << 4) | (map[m_bits[i] & 0x0F] & 0x0F));
    }
    else
    {
        for (size_t row = 0; row < height; ++row)
        {
            // Starting anew from the row address steps over the padding that p does not reach.
            BYTE* p = m_bits + row * rowSize;
            for (int x = 0; x < GetWidth(); ++x, p += 3)
            {
                const UINT index = GetNearestPaletteIndex(palette, RGB(p[2], p[1], p[0]));
                // These pixels hold colours, not indexes, so the entry's colour itself is written.
                // The limit keeps the read within the entries that the palette filled in.
                const PALETTEENTRY& e = entries[std::min<UINT>(index, count - 1)];
                p[0] = e.peBlue;
                p[1] = e.peGreen;
                p[2] = e.peRed;
            }
        }
    }
    // The pixels now refer to palette positions, so the table takes the entries in the same order
    // and clears those past count.
    for (UINT i = 0; i < 256; ++i)
        m_info.colors[i] = i < count ? RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0} : RGBQUAD{};
    m_info.header.biClrUsed = count;
    return TRUE;
}

namespace
{
bool IsEightBit(const CDIB& dib)
{
    // One byte per pixel lets the block operations add plain column numbers to a row address. A
    // bitmap without pixels fails here too, before an address is formed.
    return dib.GetBitmapInfo()->bmiHeader.biBitCount == 8 && dib.GetBits();
}
} // namespace

void CDIB::CopyBits(CDIB* dest, int x, int y, int width, int height, int sourceX, int sourceY, int transparent)
{
    if (!dest || !IsEightBit(*this) || !IsEightBit(*dest))
        return;
    // Cut the block to both bitmaps.
    const int left = std::max({0, -x, -sourceX});
    const int top = std::max({0, -y, -sourceY});
    // Limits are relative to the block. For x = -3, width 10, a destination 5 wide and a large
    // source read from column 0, left is 3 and right is min(10, 8) = 8, so block columns 3 to 7
    // land in destination columns 0 to 4.
    const int right = std::min({width, dest->GetWidth() - x, GetWidth() - sourceX});
    const int bottom = std::min({height, dest->GetHeight() - y, GetHeight() - sourceY});
    if (left >= right || top >= bottom)
        return;
    const size_t count = static_cast<size_t>(right - left);
    for (int j = bottom - 1; j >= top; --j) // bottom row first, as the rows lie in memory
    {
        const BYTE* from = GetPixelAddress(sourceX + left, sourceY + j);
        BYTE* to = dest->GetPixelAddress(x + left, y + j);
        // The destination may be this same bitmap, so the two parts of a row can overlap, which
        // memmove permits and memcpy does not.
        if (transparent == -1)
            std::memmove(to, from, count);
        else
            for (size_t i = 0; i < count; ++i)
                if (from[i] != transparent)
                    to[i] = from[i];
    }
}

void CDIB::StretchBits(CDIB* dest, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                       int sourceHeight, int transparent)
{
    // This comes before the argument checks because DoubleBits makes its own.
    if (width == 2 * sourceWidth && height == 2 * sourceHeight)
    {
        DoubleBits(dest, x, y, sourceX, sourceY, sourceWidth, sourceHeight, transparent);
        return;
    }
    if (!dest || !IsEightBit(*this) || !IsEightBit(*dest) || width <= 0 || height <= 0 || sourceWidth <= 0 ||
        sourceHeight <= 0)
        return;
    // Source column of every destination column; -1 where either side lies outside its bitmap.
    // The columns that remain form one run.
    std::vector<int> column(static_cast<size_t>(width));
    int firstColumn = width, lastColumn = -1;
    for (int i = 0; i < width; ++i)
    {
        // Five columns from three give the offsets 0, 0, 1, 1, 2. The 64-bit product avoids
        // overflow for large blocks.
        const int sx = sourceX + static_cast<int>(static_cast<int64_t>(i) * sourceWidth / width);
        const bool inside = x + i >= 0 && x + i < dest->GetWidth() && sx >= 0 && sx < GetWidth();
        column[static_cast<size_t>(i)] = inside ? sx : -1;
        if (inside)
        {
            firstColumn = std::min(firstColumn, i);
            lastColumn = i;
        }
    }
    if (lastColumn < 0)
        return;
    int lastSourceRow = -1;
    BYTE* lastRow = nullptr;
    for (int j = height - 1; j >= 0; --j) // bottom row first, as the rows lie in memory
    {
        const int sy = sourceY + static_cast<int>(static_cast<int64_t>(j) * sourceHeight / height);
        const int dy = y + j;
        if (dy < 0 || dy >= dest->GetHeight() || sy < 0 || sy >= GetHeight())
        {
            // A skipped row ends the run of repeated rows, so the next visible one is built from
            // its source.
            lastRow = nullptr;
            continue;
        }
        // The address is that of the row's start, not the block's; x is added on writing, so a
        // negative x needs no special case.
        BYTE* to = dest->GetPixelAddress(0, dy);
        // Only opaque rows may be repeated: with a transparent value the row just written also
        // contains destination pixels that were left alone, and these must not spread.
        if (transparent == -1 && lastRow && sy == lastSourceRow)
        {
            // The same source row as the row just written: copy the block's part of that row.
            std::memmove(to + x + firstColumn, lastRow + x + firstColumn,
                         static_cast<size_t>(lastColumn - firstColumn + 1));
            continue;
        }
        const BYTE* from = GetPixelAddress(0, sy);
        for (int i = firstColumn; i <= lastColumn; ++i)
        {
            const int sx = column[static_cast<size_t>(i)];
            if (sx < 0)
                continue;
            const BYTE v = from[sx];
            if (transparent == -1 || v != transparent)
                to[x + i] = v;
        }
        lastSourceRow = sy;
        lastRow = to;
    }
}

void CDIB::DoubleBits(CDIB* dest, int x, int y, int sourceX, int sourceY, int width, int height, int transparent)
{
    if (!dest || !IsEightBit(*this) || !IsEightBit(*dest) || width <= 0 || height <= 0)
        return;
    for (int j = height - 1; j >= 0; --j)
    {
        if (sourceY + j < 0 || sourceY + j >= GetHeight())
            continue;
        const BYTE* from = GetPixelAddress(0, sourceY + j);
        for (int half = 1; half >= 0; --half)
        {
            // Each source row fills two destination rows, the lower first: with y = 10 and j = 3
            // these are 17 and 16. Each is tested alone, so a block at the edge may lose just one.
            const int dy = y + 2 * j + half;
            if (dy < 0 || dy >= dest->GetHeight())
                continue;
            BYTE* to = dest->GetPixelAddress(0, dy);
            for (int i = 0; i < width; ++i)
            {
                const int sx = sourceX + i;
                if (sx < 0 || sx >= GetWidth())
                    continue;
                const BYTE v = from[sx];
                if (transparent != -1 && v == transparent)
                    continue;
                // The two columns are tested separately as well: with x = -1, the first pixel
                // covers columns -1 and 0, and only column 0 is written.
                for (int dx = x + 2 * i; dx < x + 2 * i + 2; ++dx)
                    if (dx >= 0 && dx < dest->GetWidth())
                        to[dx] = v;
            }
        }
    }
}
} // namespace quarnet
