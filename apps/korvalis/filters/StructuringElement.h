#pragma once
// The structuring element of the grey-level morphology filters: a 5 x 5 grid of cells, of which
// the 3 x 3 or the whole 5 x 5 part counts. It is stored in the filters' records byte for byte
// (25 little-endian int32 cells row by row, then the int32 size: 104 bytes).

#include "win/Types.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quarnet
{
struct StructuringElement
{
    static constexpr int kGrid = 5;
    static constexpr int kCells = kGrid * kGrid;
    static constexpr size_t kRecordSize = 4 * (kCells + 1);

    // Cell (r, c) at index 5r + c; non-zero: part of the element.
    std::array<int32_t, kCells> cells;
    // 3: only rows and columns 0 to 2 count; any other value counts as 5.
    int32_t size = 3;

    // A new element: all cells set, the 3 x 3 part counting (the full 3 x 3 square).
    StructuringElement() { cells.fill(1); }

    // The counting size, 3 or 5. Stored sizes other than 3 count as 5, as the element's dialog
    // shows them (a stored size above 5 would reach past the grid).
    int CountingSize() const { return size == 3 ? 3 : 5; }
    // Half the counting size: how far the element reaches from its centre.
    int Reach() const { return CountingSize() / 2; }
    bool IsSet(int row, int column) const { return cells[static_cast<size_t>(row * kGrid + column)] != 0; }

    // The stored form.
    std::array<uint8_t, kRecordSize> ToBytes() const;
    // Reads the stored form; false (the element unchanged) when there are not exactly 104 bytes.
    bool FromBytes(const void* data, size_t length);

    bool operator==(const StructuringElement&) const = default;
};

// The output of the morphology at (x, y): the maximum (dilation) or the minimum (erosion) of the
// inputs under the element's counting cells placed with their centre on the pixel, taking only
// pixels inside the image; the pixel's own input when none is inside.
double MorphologyAt(const double* values, int width, int height, int x, int y, const StructuringElement& element,
                    bool dilation);

// MorphologyAt for every pixel of the rectangle (half-open, inside the image), from values into
// out at the same indices; rows are split over the parallel loops.
void MorphologyRect(const double* values, double* out, int width, int height, const RECT& rect,
                    const StructuringElement& element, bool dilation);
} // namespace quarnet
