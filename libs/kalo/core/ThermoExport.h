#pragma once
// The thermogram's values of a rectangle as a table or as a binary dump, for the data exports of
// the programs. Values are the displayed temperatures (current unit).

#include "win/Geometry.h"

class CFile;

namespace quarnet
{
class CThermo;
class ITableFile;

enum : int
{
    // ExportBinary: the dump starts with the rectangle's width and height (32-bit little endian).
    kExportBinaryWithSize = 1
};

// One table row per image row of the rectangle (clipped to the image), one "%g" cell per pixel;
// the caller chooses the number format of the thread. False (nothing written) for an empty
// rectangle or a thermogram without pixels. The table's exceptions pass through. flags: none yet.
bool Export(const CThermo* thermo, const CRect& rect, ITableFile* table, int flags);
// The values of the rectangle (clipped) as 64-bit little-endian floats, row by row, after the
// size when flags hold kExportBinaryWithSize. The file's exceptions pass through.
bool ExportBinary(const CThermo* thermo, const CRect& rect, CFile* file, int flags);
} // namespace quarnet
