#pragma once
// The look of exported and printed pictures (profile section "Report"): whether the picture has
// a background colour of its own, that colour, and the quality of pictures (1 or 2 on-screen
// bitmaps, 64 printing-quality metafiles).

#include "win/Types.h"

namespace quarnet
{
class ReportPictureSettings
{
public:
    static constexpr int kFormatBitmap = 1;
    static constexpr int kFormatMetafile = 64;

    int background = 0;
    COLORREF background_color = 0xFFFFFF;
    int format = kFormatMetafile;

    // Reads the three values (defaults 1, 0xFFFFFF, 64). A colour outside 24 bits is masked and a
    // format other than 1, 2 or 64 becomes 64; without a background the colour is white.
    void Load();
    void Save() const;
    // The colour behind pictures: the background colour when the background is on, else white.
    COLORREF GetBackgroundColor() const { return background ? background_color : 0xFFFFFF; }
};

COLORREF GetReportBackgroundColor();
bool IsReportPictureMetafile();
} // namespace quarnet
