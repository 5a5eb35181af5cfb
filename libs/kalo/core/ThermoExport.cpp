/*
 * Writes the displayed values of an image rectangle row by row, either as text cells or as packed
 * binary numbers. Both exports clip the rectangle first and return false before writing when
 * nothing is left, so the pixel reads stay inside the image. Each row is collected in a reused
 * buffer and handed over in one call.
 */
#include "kalo/core/ThermoExport.h"

#include "basalt/CSV.h"
#include "kalo/core/Thermo.h"
#include "win/File.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quarnet
{
namespace
{
// The rectangle clipped to the image; empty when nothing of it is inside or there are no pixels.
CRect Clip(const CThermo* thermo, const CRect& rect)
{
    if (!thermo || !thermo->IsValidImage())
        return CRect();
    CRect r = rect;
    // Swapped edges such as (10, 8, 2, 3) become (2, 3, 10, 8); IntersectRect would take the
    // unsorted form for empty.
    r.NormalizeRect();
    const CRect image(0, 0, thermo->m_width, thermo->m_height);
    CRect clipped;
    if (!clipped.IntersectRect(&r, &image))
        return CRect();
    return clipped;
}

// Shifting puts the low byte first whatever the host's byte order: 640 in 4 bytes gives 80 02 00
// 00.
void PutLE(std::vector<unsigned char>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}
} // namespace

bool Export(const CThermo* thermo, const CRect& rect, ITableFile* table, int /*flags*/)
{
    const CRect r = Clip(thermo, rect);
    if (r.IsRectEmpty() || !table)
        return false;
    std::vector<CString> cells;
    cells.reserve(static_cast<size_t>(r.Width()));
    for (int y = r.top; y < r.bottom; ++y)
    {
        cells.clear();
        for (int x = r.left; x < r.right; ++x)
        {
            char text[40];
            std::snprintf(text, sizeof(text), "%g", thermo->GetPixelValueT_Work(x, y));
            cells.emplace_back(text);
        }
        table->WriteLine(cells);
    }
    return true;
}

bool ExportBinary(const CThermo* thermo, const CRect& rect, CFile* file, int flags)
{
    const CRect r = Clip(thermo, rect);
    if (r.IsRectEmpty() || !file)
        return false;
    std::vector<unsigned char> row;
    if (flags & kExportBinaryWithSize)
    {
        // The clipped size, so it matches the rows that follow.
        PutLE(row, static_cast<uint32_t>(r.Width()), 4);
        PutLE(row, static_cast<uint32_t>(r.Height()), 4);
        file->Write(row.data(), static_cast<UINT>(row.size()));
    }
    for (int y = r.top; y < r.bottom; ++y)
    {
        row.clear();
        for (int x = r.left; x < r.right; ++x)
            PutLE(row, std::bit_cast<uint64_t>(thermo->GetPixelValueT_Work(x, y)), 8);
        file->Write(row.data(), static_cast<UINT>(row.size()));
    }
    return true;
}
} // namespace quarnet
