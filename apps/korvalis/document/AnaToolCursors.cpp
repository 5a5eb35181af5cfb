// The cursors of the mouse tools: an arrow with a badge for moving, copying and connecting, a
// magnifier for zooming and a four-way cross for panning. They are drawn here and registered as
// cursor resources of the program on first use.
#include "afx/Cursor.h"
#include "afx/Resource.h"
#include "korvalis/document/AnaToolSelect.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace quarnet
{
namespace
{
// Both colours carry full alpha; a pixel left at 0 is transparent, and Shape also reads 0 as not
// drawn yet.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int kSize = 32;

// The standard pointer: X outline, . fill.
const char* const kArrow[] = {
    "X",          "XX",          "X.X",     "X..X",     "X...X",    "X....X",    "X.....X",   "X......X", "X.......X",
    "X........X", "X.....XXXXX", "X..X..X", "X.X X..X", "XX  X..X", "X    X..X", "     X..X", "      XX",
};

// A 32 by 32 picture that starts fully transparent and is drawn in layers: Arrow first, then
// Shape, which puts its rim only on pixels that are still empty. The hot spot given to the
// constructor is the pixel that counts as the pointer's position.
struct Canvas
{
    afx::ImageResource image;
    Canvas(int hotX, int hotY)
    {
        image.width = image.height = kSize;
        image.hotX = hotX;
        image.hotY = hotY;
        image.argb.assign(kSize * kSize, 0u);
    }
    // Points off the canvas are dropped, so callers need no clipping of their own.
    void Set(int x, int y, uint32_t colour)
    {
        if (x >= 0 && y >= 0 && x < kSize && y < kSize)
            image.argb[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)] = colour;
    }
    // The rows differ in length, so each is read up to its terminating zero; blanks inside a row
    // stay transparent. The tip lands on (0, 0), which is why the cursors with an arrow use that
    // hot spot.
    void Arrow()
    {
        for (int y = 0; y < static_cast<int>(std::size(kArrow)); ++y)
            for (int x = 0; kArrow[y][x]; ++x)
                if (kArrow[y][x] != ' ')
                    Set(x, y, kArrow[y][x] == 'X' ? kBlack : kWhite);
    }
    // A shape given as a test of each pixel centre, drawn black with a white rim one pixel wide.
    template <class Inside> void Shape(Inside inside)
    {
        // The rim is gathered apart from the image: every inside pixel marks its 3 by 3
        // neighbourhood. The copy badge's bar from x 17 to 27 thus gets a rim from 16 to 28.
        std::vector<uint32_t> rim(image.argb.size(), 0u);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (inside(x, y))
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if (x + dx >= 0 && y + dy >= 0 && x + dx < kSize && y + dy < kSize)
                                rim[static_cast<size_t>(y + dy) * kSize + static_cast<size_t>(x + dx)] = kWhite;
        for (size_t i = 0; i < rim.size(); ++i)
            if (rim[i] && !image.argb[i])
                image.argb[i] = rim[i];
        // The black goes on last, because the rim also covers the shape's own pixels.
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (inside(x, y))
                    Set(x, y, kBlack);
    }
};

// A four-way cross of arrows around (cx, cy) with arms of length r.
bool InCross(int x, int y, int cx, int cy, int r)
{
    // With r = 7 the wedge is 5 pixels wide at distance 5, 3 at distance 6 and 1 at the tip,
    // distance 7.
    const int dx = std::abs(x - cx), dy = std::abs(y - cy);
    if ((dx == 0 && dy <= r) || (dy == 0 && dx <= r))
        return true;
    // Arrow heads: a small wedge at each end.
    return (dy <= 2 && dx >= r - 2 && dx <= r && dy <= r - dx) || (dx <= 2 && dy >= r - 2 && dy <= r && dx <= r - dy);
}

// An id without a case of its own gets the panning cross.
afx::ImageResource Draw(UINT id)
{
    switch (id)
    {
    case AnaToolSelect::kCursorMove:
    {
        Canvas c(0, 0);
        c.Arrow();
        c.Shape([](int x, int y) { return InCross(x, y, 22, 22, 7); });
        return c.image;
    }
    case AnaToolSelect::kCursorCopy:
    {
        Canvas c(0, 0);
        c.Arrow();
        c.Shape([](int x, int y) { return (x == 22 && y >= 17 && y <= 27) || (y == 22 && x >= 17 && x <= 27); });
        return c.image;
    }
    case AnaToolSelect::kCursorConnect:
    {
        Canvas c(0, 0);
        c.Arrow();
        c.Shape(
            [](int x, int y)
            {
                const auto ring = [&](int cx, int cy)
                {
                    // The lower bound keeps the ring open: a diagonal neighbour of the centre lies
                    // at 1.41 and stays empty, while a pixel two steps away is drawn.
                    const double d = std::hypot(x - cx, y - cy);
                    return d >= 1.5 && d <= 3.0;
                };
                const bool line = x >= 18 && x <= 27 && std::abs((x - 16) - (y - 16)) == 0;
                return ring(16, 16) || ring(28, 28) || line;
            });
        return c.image;
    }
    case AnaToolSelect::kCursorZoom:
    {
        // The hot spot is the centre of the lens, where the plus sign crosses, so a click acts on
        // the point seen there.
        Canvas c(12, 12);
        c.Shape(
            [](int x, int y)
            {
                const double d = std::hypot(x - 12, y - 12);
                const bool lens = d >= 7 && d <= 9;
                const bool handle = x >= 18 && x <= 28 && std::abs(x - y) <= 1;
                const bool plus = (x == 12 && std::abs(y - 12) <= 3) || (y == 12 && std::abs(x - 12) <= 3);
                return lens || handle || plus;
            });
        return c.image;
    }
    case AnaToolSelect::kCursorPan:
    default:
    {
        Canvas c(15, 15);
        c.Shape([](int x, int y) { return InCross(x, y, 15, 15, 12); });
        return c.image;
    }
    }
}
} // namespace

HCURSOR AnaToolSelect::LoadToolCursor(UINT id)
{
    // The flag makes the registration run once for the whole program, whichever tool asks first. A
    // cursor that can already be loaded under an id is kept, and only the others are drawn.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       for (UINT cursor : {kCursorConnect, kCursorMove, kCursorCopy, kCursorZoom, kCursorPan})
                           if (!afx::LoadResourceCursor(nullptr, cursor))
                               afx::RegisterCursor(nullptr, cursor, Draw(cursor));
                   });
    if (HCURSOR cursor = afx::LoadResourceCursor(nullptr, id))
        return cursor;
    // The system arrow stands in when the id cannot be loaded even after registration.
    return ::LoadCursor(nullptr, IDC_ARROW);
}
} // namespace quarnet
