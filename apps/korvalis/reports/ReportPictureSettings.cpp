/*
 * Keeps the look of report pictures in the application's profile and cleans it on the way in. Load
 * brings each value into its permitted range, so later code can compare format directly. The two
 * free functions load a fresh copy on each call, so they answer from the stored values.
 */
#include "korvalis/reports/ReportPictureSettings.h"

#include "afx/WinApp.h"

namespace quarnet
{
namespace
{
constexpr const char* kSection = "Report";
}

void ReportPictureSettings::Load()
{
    CWinApp* app = AfxGetApp();
    const int readBackground = app ? static_cast<int>(app->GetProfileInt(kSection, "background", 1)) : 1;
    // Without an application object the same defaults apply as for missing entries.
    const UINT readColor =
        app ? app->GetProfileInt(kSection, "background_color", static_cast<int>(0xFFFFFF)) : 0xFFFFFFu;
    const int readFormat = app ? static_cast<int>(app->GetProfileInt(kSection, "format", kFormatMetafile))
                               : kFormatMetafile;
    background = readBackground != 0 ? 1 : 0;
    // Only red, green and blue mean anything; stray high bits of a hand-edited value are dropped.
    background_color = static_cast<COLORREF>(readColor & 0xFFFFFFu);
    format = (readFormat == 1 || readFormat == 2 || readFormat == kFormatMetafile) ? readFormat : kFormatMetafile;
    // After the mask above, 0x01FF8000 would be 0xFF8000. With the background off, white replaces
    // it, and a following Save stores that white.
    if (!background)
        background_color = 0xFFFFFF;
}

void ReportPictureSettings::Save() const
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    app->WriteProfileInt(kSection, "background", background);
    app->WriteProfileInt(kSection, "background_color", static_cast<int>(background_color));
    app->WriteProfileInt(kSection, "format", format);
}

COLORREF GetReportBackgroundColor()
{
    ReportPictureSettings settings;
    settings.Load();
    return settings.GetBackgroundColor();
}

bool IsReportPictureMetafile()
{
    ReportPictureSettings settings;
    settings.Load();
    return settings.format == ReportPictureSettings::kFormatMetafile;
}
} // namespace quarnet
