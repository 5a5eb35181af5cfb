/*
 * Copies the used part of a bitmap's colour table into a logical palette, reordering each entry
 * from blue-green-red to red-green-blue, and creates the palette object from it.
 */
#include "korvalis/shell/DIBPal.h"

#include "korvalis/shell/DIB.h"

#include <vector>

namespace quarnet
{
BOOL CDIBPal::Create(const CDIB* dib)
{
    if (!dib)
        return FALSE;
    const int count = dib->GetColorCount();
    if (count <= 0)
        return FALSE;
    std::vector<BYTE> block(sizeof(LOGPALETTE) + static_cast<size_t>(count) * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(count);
    const RGBQUAD* colors = dib->GetBitmapInfo()->bmiColors;
    for (int i = 0; i < count; ++i)
        palette->palPalEntry[i] = PALETTEENTRY{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
    // The object may still hold an earlier palette, which has to go before another is created.
    DeleteObject();
    return CreatePalette(palette);
}
} // namespace quarnet
