/*
 * Splits a printed page into equal thumbnail cells, shares the entries out over the pages and
 * places each cell. Compute turns page size and resolution into a grid; PageCount, PageEntries and
 * CellRect only read that grid. A grid left without cells gives no pages and empty ranges.
 */
#include "olvex/ExplorePrintGrid.h"

#include <algorithm>

namespace quarnet
{
ExplorePrintGrid ExplorePrintGrid::Compute(int pageWidth, int pageHeight, int pixelsPerInchX, int pixelsPerInchY)
{
    ExplorePrintGrid grid;
    // A device reporting no resolution would make every divisor below zero.
    if (pixelsPerInchX <= 0 || pixelsPerInchY <= 0)
        return grid;
    grid.horizontalGap = static_cast<int>(0.2 * pixelsPerInchX);
    grid.verticalGap = static_cast<int>(0.1 * pixelsPerInchY);
    grid.captionHeight = pixelsPerInchY / 3;
    const int imageWidth = static_cast<int>(1.75 * pixelsPerInchX);
    if (pageWidth <= 0 || pageHeight <= 0)
        return grid;
    // A row of n cells has only n - 1 gaps, so one gap is added before dividing by gap plus image.
    // At 100 pixels per inch the gap is 20 and the image 175: a 770 wide page gives 790 / 195 = 4
    // columns.
    const long long spanX = static_cast<long long>(pageWidth) + grid.horizontalGap;
    const long long spanY = static_cast<long long>(pageHeight) + grid.verticalGap;
    const long long columns = spanX / (grid.horizontalGap + imageWidth);
    const long long rows = spanY / (static_cast<long long>(grid.verticalGap) + grid.captionHeight + pixelsPerInchY);
    // A page too small for one column or one row holds no cell.
    if (columns <= 0 || rows <= 0)
        return grid;
    grid.columns = static_cast<int>(columns);
    grid.rows = static_cast<int>(rows);
    // The cells share the spare width, rounded down so that a row never passes the page: 790 / 4 -
    // 20 = 177, and 4 * 177 + 3 * 20 = 768 of 770.
    grid.cellWidth = static_cast<int>(spanX / columns - grid.horizontalGap);
    grid.imageHeight = static_cast<int>(spanY / rows - grid.verticalGap - grid.captionHeight);
    grid.cellsPerPage = static_cast<int>(std::min<long long>(columns * rows, 1 << 30));
    return grid;
}

int ExplorePrintGrid::PageCount(int entries) const
{
    if (cellsPerPage <= 0 || entries <= 0)
        return 0;
    // Rounds up: 25 entries at 12 a page give (25 + 11) / 12 = 3 pages.
    return static_cast<int>((static_cast<long long>(entries) + cellsPerPage - 1) / cellsPerPage);
}

void ExplorePrintGrid::PageEntries(int page, int entries, int& first, int& end) const
{
    first = end = 0;
    if (cellsPerPage <= 0 || page < 1 || entries <= 0)
        return;
    const long long from = static_cast<long long>(page - 1) * cellsPerPage;
    if (from >= entries)
        return;
    first = static_cast<int>(from);
    // The last page may be partly filled: page 3 of 25 entries at 12 a page is [24, 25).
    end = static_cast<int>(std::min<long long>(from + cellsPerPage, entries));
}

CRect ExplorePrintGrid::CellRect(const CRect& drawing, int index) const
{
    CRect cell(drawing.left, drawing.top, drawing.left + cellWidth, drawing.top + imageHeight);
    for (int i = 0; i < index; ++i)
    {
        cell.left += horizontalGap + cellWidth;
        cell.right += horizontalGap + cellWidth;
        if (cell.right > drawing.right)
        {
            const int down = verticalGap + captionHeight + imageHeight;
            cell = CRect(drawing.left, cell.top + down, drawing.left + cellWidth, cell.bottom + down);
        }
    }
    return cell;
}
} // namespace quarnet
