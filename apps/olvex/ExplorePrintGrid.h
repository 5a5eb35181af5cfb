#pragma once
// How the organiser prints a folder's infrared images: a grid of thumbnails with a caption band
// below each, as many cells as fit the page. Plain arithmetic in device units, kept apart from the
// print view so that it can be checked without a printer.

#include "win/Geometry.h"

namespace quarnet
{
struct ExplorePrintGrid
{
    int horizontalGap = 0;
    int verticalGap = 0;
    int captionHeight = 0;
    int columns = 0;
    int rows = 0;
    int cellWidth = 0;
    int imageHeight = 0;
    int cellsPerPage = 0; // 0: nothing fits and nothing is printed

    // The grid for a page (what is left after margins and footer) and the device's pixels per inch.
    // A page too small for one column or row, or a device that reports no resolution, gives no cell.
    static ExplorePrintGrid Compute(int pageWidth, int pageHeight, int pixelsPerInchX, int pixelsPerInchY);

    // The number of pages for the entries; 0 when no cell fits.
    int PageCount(int entries) const;
    // The entries drawn on page (from 1): [first, end), empty for a page past the entries.
    void PageEntries(int page, int entries, int& first, int& end) const;
    // The image rectangle of the index-th cell on a page whose drawing rectangle is given: cells go
    // left to right and wrap to the next row when they would pass the right edge.
    CRect CellRect(const CRect& drawing, int index) const;
};
} // namespace quarnet
