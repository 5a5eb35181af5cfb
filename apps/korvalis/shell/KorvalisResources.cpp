/*
 * Builds the main menu, the keyboard shortcuts, the bar pictures and the status texts in code and
 * registers them with the framework under their resource ids. RegisterKorvalisResources is the way
 * in and runs Register a single time. Command numbers tie the parts together: the same number
 * stands in a menu entry, a shortcut, a picture table and a status text. The picture tables are
 * used twice, by PictureStrip to draw a bar's bitmap and by the PictureIds functions to list its
 * commands, so that a position means the same picture in both.
 */
#include "korvalis/shell/KorvalisResources.h"

#include "afx/Menu.h"
#include "afx/Resource.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <mutex>

namespace quarnet
{
namespace
{
using afx::MenuItemTemplate;

constexpr auto Sep = afx::MenuSeparator;
constexpr auto Popup = afx::MenuPopup;

// Builds the menu tree anew on each call; Register needs it once. Where a keyed name is followed
// by dots or by a tab and a shortcut, the keyed part is wrapped in **( ), so keep that form for
// new entries. The shortcut after the tab is only text: the key itself is bound in the accelerator
// table in Register, and a change has to be made in both places.
std::vector<MenuItemTemplate> MainMenu()
{
    return {
        Popup("M0000_File", {{"**(M0001_Explore)\t**(K02_Ctrl)+E", 32905},
                             {"**(M0002_Open) ...\t**(K02_Ctrl)+O", 57601},
                             {"**(M0198_Search) ...", 33421},
                             Sep(),
                             {"**(QV002006_Acquisition Project) ...", 33569},
                             Sep(),
                             {"**(QV002004_Save Changes)\t**(K02_Ctrl)+S", 33549},
                             {"**(QV002005_Save Image As) ...", 33548},
                             Sep(),
                             {"**(M0007_Print) ...\t**(K02_Ctrl)+P", 57609},
                             {"**(M0009_Print Setup) ...", 57606},
                             Sep(),
                             {"**(M0006_Language) ...", 32991},
                             {"**(OV0037_Settings) ...", 33231},
                             Sep(),
                             {"Recent File", 57616},
                             Sep(),
                             {"M0010_Exit", 403}}),
        Popup("QV001617_Camera", {{"**(QV001575_Connect) ...", 33246},
                                  {"QV001575A_Disconnect", 33576},
                                  {"**(D0259_Change) ...", 33636},
                                  Sep(),
                                  {"**(QV001932_Camera Controls) ...", 33579},
                                  Sep(),
                                  {"**(QV001933C_Statistics) ...", 33637},
                                  Sep(),
                                  {"Start/Stop", 33580},
                                  {"Hold/Resume", 33581},
                                  Sep(),
                                  {"**(QV002007_Record Images) ...", 33542},
                                  Sep(),
                                  {"**(QV001618_Calibrate Camera) ...", 33566}}),
        Popup("M0015_Edit", {{"**(M0016_Undo)\t**(K02_Ctrl)+Z", 32788},
                             {"**(M0017_Redo)\t**(K02_Ctrl)+Y", 33026},
                             Sep(),
                             {"**(M0018_Cut)\t**(K02_Ctrl)+X", 57635},
                             {"**(M0019_Copy)\t**(K02_Ctrl)+C", 57634},
                             {"**(M0020_Paste)\t**(K02_Ctrl)+V", 57637},
                             Sep(),
                             {"**(OV0113_Copy with Details)\t**(K02_Ctrl)+R", 33314},
                             {"M0030_Clip Rect", 33517},
                             Sep(),
                             {"**(M0032_Export) ...", 32910},
                             {"**(M0033_MSO Picture Export) ...", 33236}}),
        Popup("M0034_View", {{"**(M0035_Zoom In)\tPlus", 33276},
                             {"**(M0036_Zoom Out)\tMinus", 33277},
                             {"IR007_Fit to Window", 33278},
                             {"QV002008_Standard Zoom", 33279},
                             {"QV002501_Auto Scroll", 33647},
                             Sep(),
                             {"**(M0037_Rotate 90° Right)\t**(K02_Ctrl)+**(K06_Right)", 33307},
                             {"**(M0038_Rotate 90° Left)\t**(K02_Ctrl)+**(K05_Left)", 33308},
                             {"M0039_Flip Horizontal", 33310},
                             {"M0040_Flip Vertical", 33311},
                             {"M0041_Original Orientation", 33309},
                             Sep(),
                             {"**(QV000092_Fusion) ...", 33463},
                             {"**(QV001186_Palette) ...", 33563},
                             {"**(QV001189_Isotherms) ...", 320},
                             Sep(),
                             {"**(M0082_Image Info)\tF3", 110},
                             {"M0084_Camera Optics", 33012},
                             {"M0043_3D View", 33646},
                             Sep(),
                             {"M0093_Play Sound", 33095},
                             {"**(M0094_Record Sound) ...", 33094},
                             Sep(),
                             {"QV002411_Automation Panel", 33644},
                             {"**(QV000516_Messages Window)\tF4", 33545},
                             {"**(LM010_Log Files) ...", 33571}}),
        Popup("M0068_Sequence", {{"**(M0069_Next)\tPgDown", 32857},
                                 {"**(M0070_Previous)\tPgUp", 32858},
                                 Sep(),
                                 {"**(M0080_Edit Sequence) ...", 32859},
                                 Sep(),
                                 {"**(M0071_Aggregate) ...", 33263},
                                 Popup("**(M0072_Export)", {{"**(M0073_Native) ...", 33262},
                                                            Sep(),
                                                            {"**(M0074_PNGs) ...", 33238},
                                                            {"**(M0075_Jpegs) ...", 33239},
                                                            {"**(M0076_AVI Video) ...", 33240},
                                                            {"**(M0077_ASCII Text) ...", 33248},
                                                            {"**(M0078_Excel CSV) ...", 33249},
                                                            {"**(QV002009_Binary) ...", 33568},
                                                            {"**(QV001157_MATLAB Format) ...", 33483}}),
                                 Sep(),
                                 {"**(M0201_Sequence Statistics) ...", 33432}}),
        Popup("M0049_Temperature", {{"**(S0023_Compensate Temperature) ...\t**(K02_Ctrl)+E", 33006},
                                    Sep(),
                                    {"**(S0158_Temperature Offset) ...", 33007},
                                    Popup("M0052_Averaging", {{"1x1", 33008}, {"3x3", 33009}, {"5x5", 33010}}),
                                    {"**(M0053_Filters) ...", 33005},
                                    Sep(),
                                    {"**(QV002213_Image Subtraction) ...", 33004},
                                    Sep(),
                                    {"**(QV001621_Change Calibration) ...", 33567},
                                    Sep(),
                                    {"**(QV001278_Reference Temperature) ...", 33280},
                                    {"**(QV000322_Dew Point) ...", 33488},
                                    {"**(M0056_Range of Interest) ...", 33269},
                                    {"**(QV000097_Alarm Range)...", 33011},
                                    Sep(),
                                    {"**(QV000020_Prepare Adaptive Emissivity) ...", 33454},
                                    {"**(QV000021_Apply Adaptive Emissivity) ...", 33456},
                                    Sep(),
                                    {"**(M0054_Save Emissivity Map) ...", 119},
                                    {"**(M0055_Load Emissivity Map) ...", 118}}),
        Popup("M0057_Analysis", {Popup("QV000962A_Analysis Graphs", {{"S0165_Profile", 33526},
                                                                     {"S0173_Histogram", 33067},
                                                                     {"M0062_Envelope Profile", 33305},
                                                                     Sep(),
                                                                     {"**(M0063_Point Trend) ...", 33434},
                                                                     {"**(M0065_Area Trend) ...", 33431},
                                                                     {"**(QV000110_Mixed Trend) ...", 33523},
                                                                     Sep(),
                                                                     {"QV000027_Profile Trend Envelope", 33525},
                                                                     {"S0183_Box Line Trend", 33433}}),
                                 {"**(QV002226_Real-time Trend) ...", 33589},
                                 Sep(),
                                 {"OV0069_Selection Tool", 42},
                                 {"OV0070_Connection Tool", 33515},
                                 Sep(),
                                 {"OV0057_Spot", 33518},
                                 {"QV001135_Hottest Spot", 33531},
                                 {"**(OV0060_Hot/Cold Spots) ...", 33519},
                                 Sep(),
                                 {"OV0061_Free Line", 30},
                                 {"OV0062_Horizontal Line", 31},
                                 {"OV0063_Vertical Line", 32},
                                 {"OV0064_Polyline", 33},
                                 {"S0044_Cross Line", 34},
                                 {"QV000112P_On-Image Profiles", 33532},
                                 Sep(),
                                 {"OV0431_Rectangle", 38},
                                 {"OV0432_Ellipse", 39},
                                 {"S0036_Circle", 40},
                                 {"OV0433_Polygon", 41},
                                 Sep(),
                                 {"S0045_Ruler", 43},
                                 {"S0045A_Horizontal Ruler", 44},
                                 {"S0045B_Vertical Ruler", 45},
                                 {"QV001999_Measure Line", 46},
                                 {"QV002000_Measure Angle", 47},
                                 Sep(),
                                 {"OV0427_Note", 228},
                                 {"OV0428_Arrow", 222},
                                 {"OV0431_Rectangle", 225},
                                 {"OV0432_Ellipse", 226},
                                 Sep(),
                                 {"**(M0044_Hide/Show Objects) ...", 33102},
                                 Popup("M0021_Delete", {{"**(QV000280_Delete Selection)\tDel", 371},
                                                        Sep(),
                                                        {"QV000676_Delete All Objects", 373},
                                                        {"OV0059_Delete Spots", 374},
                                                        {"OV0066_Delete Lines", 375},
                                                        {"OV0435_Delete Areas", 376},
                                                        {"QV002001_Delete Rulers", 377},
                                                        {"QV002002_Delete Measures", 378},
                                                        {"QV002003_Delete Draw Objects", 379}}),
                                 Sep(),
                                 {"**(QV002010_Open Collection) ...", 111},
                                 {"**(QV002011_Save Collection) ...", 114}}),
        Popup("QV001799_Automation", {{"**(QV001950_Autostart) ...", 33554},
                                      Sep(),
                                      {"**(QV001696_DAQ Configuration) ...", 33577},
                                      {"**(QV002012_Pellicor) ...", 33578},
                                      Sep(),
                                      {"**(QV002412_P&&T Configuration) ...", 33640},
                                      Sep(),
                                      {"**(QV001980_Image Composition) ...", 33582},
                                      {"**(QV002333_Project Loading) ...", 33638},
                                      Sep(),
                                      {"**(QV001795_Automation Mode) ...", 33570}}),
        Popup("M0087_Tools", {{"**(M0088_Picture Subtraction)\t**(K02_Ctrl)+T", 180},
                              {"**(M0089_Compose Picture)\t**(K02_Ctrl)+M", 33111},
                              Sep(),
                              {"**(QV002410_Notations Set) ...", 33641},
                              {"**(M0091_Multi-Page Report) ...", 32992},
                              {"**(M0090_Report Page) ...", 210},
                              Sep(),
                              {"**(QV001622_Make Super Frame) ...", 33534}}),
        Popup("M0096_Window", {{"**(M0097_New)\t**(K02_Ctrl)+N", 32929},
                               Sep(),
                               {"M0098_Show All", 340},
                               {"M0100_Close All", 344},
                               Sep(),
                               {"**(QV002013_Lock)\t**(K02_Ctrl)+**(K03_Alt)+L", 33556},
                               {"**(QV001960_Change Password) ...", 33558}}),
        Popup("M0105_Help", {{"M0106_Contents", 57670}, Sep(), {"**(M0107_About) ...", 57664}}),
    };
}

// With FVIRTKEY the key is a virtual-key code, not a character. Letter keys have the code of the
// capital letter, so table entries must use 'C', not 'c'.
constexpr BYTE kV = FVIRTKEY;
constexpr BYTE kCtrl = FVIRTKEY | FCONTROL;
constexpr BYTE kShift = FVIRTKEY | FSHIFT;

// Tool-bar pictures: a coloured tile with a white sign, drawn here so that no picture file is needed.
enum class Sign
{
    Folder,
    Open,
    Disk,
    Previous,
    Next,
    Pencil,
    Cube,
    Page,
    Zigzag,
    Dot,
    Ring,
    Lock,
    Plug,
    Bars,
    Check,
    Cross,
};

struct Picture
{
    // Command number of the button; the PictureIds functions return it.
    UINT id;
    Sign sign;
    // Tile colour as 0xAARRGGBB. The alpha byte must be FF for a solid tile, since 0 means an
    // empty pixel in the strip.
    uint32_t tile;
};

// Tells whether a point belongs to the white sign; PictureStrip asks this for each tile pixel it
// paints. y grows with the pixel row, so negative y is the upper half, where the folder has its
// tab and the lock its bow. Points a little beyond 1 are passed too, for pixels near the tile's
// edge.
bool InSign(Sign sign, double x, double y)
{
    // x and y run from -1 to 1 over the sign's square.
    const double ax = std::fabs(x), ay = std::fabs(y);
    switch (sign)
    {
    case Sign::Folder:
        // A body from y -0.4 to 0.7 and a tab on its upper left. Both include y = -0.4, so no gap
        // opens between them.
        return (ax <= 0.8 && y >= -0.4 && y <= 0.7) || (x >= -0.8 && x <= -0.1 && y >= -0.65 && y <= -0.4);
    case Sign::Open:
        // A box less its inside, which leaves walls 0.2 thick, and a bar that enters through the
        // top wall. The bar ends at 0.3 and the floor starts at 0.5, so the two stay apart.
        return (ax <= 0.8 && y >= -0.4 && y <= 0.7 && !(ax <= 0.6 && y >= -0.2 && y <= 0.5)) ||
               (ax <= 0.15 && y >= -0.9 && y <= 0.3);
    case Sign::Disk:
        // A square with two pieces cut out. The upper cut starts at the square's own edge, -0.8,
        // and is open at the top; the lower one ends at 0.65 and leaves a strip of 0.15 below it.
        return ax <= 0.8 && ay <= 0.8 && !(ax <= 0.45 && y >= -0.8 && y <= -0.25) &&
               !(ax <= 0.55 && y >= 0.2 && y <= 0.65);
    case Sign::Previous:
        // A triangle with its point at x = -0.6. The half height grows by 0.7 for each unit of x:
        // 0 at the point, 0.42 in the middle, 0.84 at x = 0.6.
        return x >= -0.6 && x <= 0.6 && ay <= (x + 0.6) * 0.7;
    case Sign::Next:
        // The mirror image of Previous, with the point at x = 0.6.
        return x >= -0.6 && x <= 0.6 && ay <= (0.6 - x) * 0.7;
    case Sign::Pencil:
        // A band along the diagonal y = -x, from lower left to upper right, clipped to a square so
        // that it ends before the tile's edge.
        return std::fabs(x + y) <= 0.3 && ax <= 0.75 && ay <= 0.75;
    case Sign::Cube:
        // A diamond outline: |x| + |y| is the same along each side, so the band from 0.55 to 0.85
        // is its frame.
        return ax + ay <= 0.85 && !(ax + ay <= 0.55);
    case Sign::Page:
        // A sheet with three text lines cut out. The pattern repeats every 0.4 and the first half
        // of each period is cut, giving gaps at y from -0.6 to -0.4, -0.2 to 0 and 0.2 to 0.4.
        // Adding 1 keeps the fmod argument positive; a negative one would give a negative
        // remainder and a solid cut.
        return ax <= 0.6 && ay <= 0.8 && !(ax <= 0.4 && std::fmod(y + 1.0, 0.4) < 0.2 && ay <= 0.6);
    case Sign::Zigzag:
        // A band of 0.2 above and below a line that swings between -0.5 and 0.5. Each stretch of
        // 0.4 in x is one stroke, and the factor 1 or -1 turns every second stroke round so that
        // the ends meet. At x = -0.7 the line is at (0.3 - 0.2) * 2.5 = 0.25, at x = -0.5 it is at
        // -(0.1 - 0.2) * 2.5 = 0.25, with the turn at 0.5 between them.
        return ax <= 0.85 &&
               std::fabs(y - (std::fmod(x + 1.0, 0.8) < 0.4 ? 1 : -1) * (std::fmod(x + 1.0, 0.4) - 0.2) * 2.5) <= 0.2;
    case Sign::Dot:
        // The limit is the squared radius: 0.45 gives a radius of about 0.67.
        return x * x + y * y <= 0.45;
    case Sign::Ring:
        // Squared radii again: the ring lies between about 0.45 and 0.84 from the centre.
        return x * x + y * y <= 0.7 && x * x + y * y >= 0.2;
    case Sign::Lock:
        // The body, and above it half a ring around (0, -0.05) with radii of about 0.35 and 0.6.
        // The ring is taken only above y = -0.05, where the body begins, so the bow stands on the
        // body's top edge.
        return (ax <= 0.65 && y >= -0.05 && y <= 0.8) ||
               (y < -0.05 && x * x + (y + 0.05) * (y + 0.05) <= 0.36 && x * x + (y + 0.05) * (y + 0.05) >= 0.12);
    case Sign::Plug:
        // A body, two pins 0.2 wide around x = -0.25 and 0.25 above it, and a cord below. Pins and
        // cord begin exactly where the body ends.
        return (ax <= 0.5 && y >= -0.3 && y <= 0.3) ||
               ((std::fabs(x - 0.25) <= 0.1 || std::fabs(x + 0.25) <= 0.1) && y >= -0.8 && y < -0.3) ||
               (ax <= 0.12 && y > 0.3 && y <= 0.85);
    case Sign::Bars:
        // Three bars on a common base at y = 0.8; the lower limit of y sets the height, so the
        // middle bar is the tallest and the left one the shortest.
        return y <= 0.8 && ((x >= -0.75 && x <= -0.35 && y >= 0.1) || (ax <= 0.2 && y >= -0.7) ||
                            (x >= 0.35 && x <= 0.75 && y >= -0.3));
    case Sign::Check:
        return (x <= -0.1 && std::fabs(y - (x + 0.1) * -1.0 - 0.5) <= 0.22 && x >= -0.7) ||
               (x >= -0.15 && x <= 0.75 && std::fabs(y - 0.5 + (x + 0.15) * 1.4) <= 0.22);
    case Sign::Cross:
        // Both diagonals as bands, clipped to a square so that the four arms end evenly.
        return (std::fabs(x - y) <= 0.25 || std::fabs(x + y) <= 0.25) && ax <= 0.7 && ay <= 0.7;
    }
    return false;
}

// Draws count square tiles side by side in one bitmap, in the order of the array, so picture i
// fills the columns from i * size up to (i + 1) * size - 1. size must be more than 2, because half
// - 1 is a divisor and the outer pixels stay empty.
afx::ImageResource PictureStrip(const Picture* pictures, int count, int size)
{
    afx::ImageResource strip;
    strip.width = size * count;
    strip.height = size;
    // Zero is a fully transparent pixel. The one-pixel border and the cut corners are never
    // written and keep this value.
    strip.argb.assign(static_cast<size_t>(strip.width) * size, 0);
    const double half = size / 2.0;
    for (int i = 0; i < count; ++i)
        for (int py = 1; py < size - 1; ++py)
            for (int px = 1; px < size - 1; ++px)
            {
                // Tile with cut corners; the sign inside it.
                const double tx = (px + 0.5 - half) / (half - 1), ty = (py + 0.5 - half) / (half - 1);
                // Pixel centres are scaled to lie within -1 and 1. At size 24 the corner pixel has
                // |tx| = |ty| = 10.5 / 11 = 0.95, a sum of 1.91, and is left out; three pixels
                // further along the edge the sum is 0.95 + 0.68 = 1.64 and the tile is painted.
                // Six pixels go from each corner at that size, three at size 16.
                if (std::fabs(tx) + std::fabs(ty) > 1.7)
                    continue;
                // Dividing by 0.8 shrinks the sign's square to 80 percent of the tile, which
                // leaves a coloured margin. A pixel at tx = 0.4 is at x = 0.5 in the sign.
                const bool sign = InSign(pictures[i].sign, tx / 0.8, ty / 0.8);
                // Rows run across the whole strip, so a step down is strip.width, not size. With
                // 15 tiles of 24 the width is 360, and pixel (5, 3) of picture 2 is at 3 * 360 + 2
                // * 24 + 5 = 1133.
                strip.argb[static_cast<size_t>(py) * strip.width + static_cast<size_t>(i) * size + px] =
                    sign ? 0xFFFFFFFFu : pictures[i].tile;
            }
    return strip;
}

// All are opaque. The colour helps to tell buttons apart where two share a sign, as the two
// zigzags of the mode bar do.
constexpr uint32_t kFileTile = 0xFF3C78B4u, kSequenceTile = 0xFF4E9A6Au, kAnalysisTile = 0xFFB4783Cu,
                   kLiveTile = 0xFFB43C4Bu, kToolTile = 0xFF6A5AA8u;
// The order is what counts: the row number is both the image's place in the strip and the place of
// the command in ModeBarPictureIds. Adding or moving a row therefore changes the two together, and
// the strip's width follows the number of rows.
constexpr Picture kModeBarPictures[] = {
    {32905, Sign::Folder, kFileTile},   {57601, Sign::Open, kFileTile},       {33569, Sign::Bars, kToolTile},
    {33246, Sign::Plug, kLiveTile},     {33549, Sign::Disk, kFileTile},       {32858, Sign::Previous, kSequenceTile},
    {32857, Sign::Next, kSequenceTile}, {32859, Sign::Pencil, kSequenceTile}, {33520, Sign::Zigzag, kAnalysisTile},
    {33646, Sign::Cube, kAnalysisTile}, {32992, Sign::Page, kToolTile},       {33589, Sign::Zigzag, kLiveTile},
    {33542, Sign::Dot, kLiveTile},      {33570, Sign::Ring, kToolTile},       {33556, Sign::Lock, kToolTile},
};
constexpr Picture kReportBarPictures[] = {{1035, Sign::Check, kFileTile}, {1036, Sign::Cross, kLiveTile}};
// The picture window's bar: Previous, Next, Delete, Activate.
constexpr Picture kPreviewBarPictures[] = {{33316, Sign::Previous, kSequenceTile},
                                           {33315, Sign::Next, kSequenceTile},
                                           {32792, Sign::Cross, kLiveTile},
                                           {33032, Sign::Check, kFileTile}};

// The analysis tables' row pictures, drawn on the transparent magenta.
afx::ImageResource AnalysisRowStrip()
{
    // The images are square. The fixed coordinates below are symmetrical for a side of 14 (2 and
    // 11, 3 and 10, 6 and 7), so another width would need them worked out again.
    constexpr int size = kAnalysisRowImageWidth;
    constexpr uint32_t magenta = 0xFFFF00FFu, ink = 0xFF202020u, hot = 0xFFD02020u, blue = 0xFF2050C0u;
    afx::ImageResource strip;
    strip.width = size * kAnalysisRowImageCount;
    strip.height = size;
    // Filled first, so that whatever the drawing below leaves alone stays background.
    strip.argb.assign(static_cast<size_t>(strip.width) * size, magenta);
    // Sets one pixel of one image and drops points outside it. Without the test an x past the edge
    // would land in the neighbouring image and a negative y outside the array. The image number is
    // not tested and must be below kAnalysisRowImageCount; 0 to 4 are used here.
    auto put = [&](int image, int x, int y, uint32_t colour)
    {
        if (x >= 0 && x < size && y >= 0 && y < size)
            strip.argb[static_cast<size_t>(y) * strip.width + static_cast<size_t>(image) * size + x] = colour;
    };
    // One counter serves as column or as row, depending on the image, so a single pass draws the
    // straight strokes of all five images.
    for (int i = 0; i < size; ++i)
    {
        // Spots: a cross with an open centre; the sought spot in red.
        for (int image : {0, 1})
            if (i < 5 || i > 8)
            {
                // The arms are two pixels thick, on rows and columns 6 and 7. Steps 5 to 8 are
                // left out, which opens a centre of 4 by 4 pixels and, at a side of 14, leaves
                // arms of five pixels.
                put(image, i, 6, image ? hot : ink);
                put(image, i, 7, image ? hot : ink);
                put(image, 6, i, image ? hot : ink);
                put(image, 7, i, image ? hot : ink);
            }
        // Connection: two dots joined by a line.
        if (i >= 3 && i <= 10)
            put(2, i, 7, ink);
        // Line: a diagonal stroke.
        put(3, i, size - 1 - i, blue);
        // A second pixel one row higher thickens the stroke. At the last step the row is -1, and
        // put drops it.
        put(3, i, size - 2 - i, blue);
        // Area: a frame.
        if (i >= 2 && i <= 11)
        {
            // The four sides of a square from 2 to 11; the corners are set twice with the same
            // colour, which does no harm.
            put(4, i, 2, blue);
            put(4, i, 11, blue);
            put(4, 2, i, blue);
            put(4, 11, i, blue);
        }
    }
    // The two dots of the connection image: squares of 5 by 5 on rows 5 to 9. Row 7, where the
    // joining line runs, is their middle, and the line from 3 to 10 reaches into both at a side of
    // 14.
    for (int y = 5; y <= 9; ++y)
        for (int x = 0; x <= 4; ++x)
        {
            put(2, x, y, ink);
            // The same dot mirrored to the right edge: columns 13 down to 9 at a side of 14.
            put(2, size - 1 - x, y, ink);
        }
    return strip;
}

// Registers everything in one go and has no test for what is registered already;
// RegisterKorvalisResources sees to it that it is not repeated after it has succeeded.
void Register()
{
    afx::RegisterMenu(nullptr, kMainMenuId, MainMenu());
    RegisterContextMenuResource();
    // Modifiers are part of the entry: E with Ctrl sends 33006 and with Ctrl and Shift 32905,
    // while Delete alone sends 371 and with Shift 57635. Some commands have two keys, such as
    // 57634 with Ctrl+C and Ctrl+Insert, so a changed command number may have to be replaced in
    // more than one entry. VK_ADD and VK_SUBTRACT are the keys of the numeric pad.
    afx::RegisterAccelerators(
        nullptr, kMainAcceleratorsId,
        {
            {kCtrl, 'C', 57634},        {kCtrl, VK_INSERT, 57634},  {kCtrl, 'R', 33314},
            {kShift, VK_DELETE, 57635}, {kCtrl, 'X', 57635},        {kV, VK_DELETE, 371},
            {kCtrl, 'V', 57637},        {kShift, VK_INSERT, 57637}, {kCtrl | FSHIFT, 'E', 32905},
            {kCtrl, 'O', 57601},        {kCtrl, 'S', 33549},        {kV, VK_NEXT, 32857},
            {kV, VK_PRIOR, 32858},      {kV, VK_F3, 110},           {kCtrl | FSHIFT, VK_F5, 33645},
            {kCtrl, 'E', 33006},        {kCtrl | FALT, 'L', 33556}, {kV, VK_F4, 33545},
            {kV, VK_F6, 57680},         {kCtrl, 'M', 33111},        {kShift, VK_F6, 57681},
            {kCtrl, 'Y', 33026},        {kCtrl, VK_LEFT, 33308},    {kCtrl, VK_RIGHT, 33307},
            {kCtrl, 'A', 32264},        {kCtrl, 'T', 180},          {kCtrl, 'Z', 32788},
            {kCtrl, 'N', 32929},        {kV, VK_ADD, 33276},        {kV, VK_SUBTRACT, 33277},
        });
    // Fifteen tiles of 24 pixels, a strip of 360 by 24. The count is taken from the table, so a
    // new row needs no change here.
    afx::RegisterBitmap(nullptr, kModeBarBitmapId,
                        PictureStrip(kModeBarPictures, static_cast<int>(std::size(kModeBarPictures)), 24));
    // Two tiles of 16 pixels: 32 by 16.
    afx::RegisterBitmap(nullptr, kReportBarBitmapId,
                        PictureStrip(kReportBarPictures, static_cast<int>(std::size(kReportBarPictures)), 16));
    // Four tiles of 16 pixels: 64 by 16.
    afx::RegisterBitmap(nullptr, kPreviewBarBitmapId,
                        PictureStrip(kPreviewBarPictures, static_cast<int>(std::size(kPreviewBarPictures)), 16));
    afx::RegisterBitmap(nullptr, kAnalysisRowBitmapId, AnalysisRowStrip());
    // The status indicators take the width of these texts.
    afx::RegisterStrings(nullptr, {{33442, "Individual Frames WWider"}, {33443, "Subtraction Mode WWider"}});
    // Status texts of the selection commands.
    afx::RegisterStrings(nullptr, {{371, "OV0374_Deletes the selected objects."},
                                   {373, "OV0365_Deletes all objects."},
                                   {374, "OV0375_Deletes all spots."},
                                   {375, "OV0376_Deletes all lines."},
                                   {376, "OV0456_Deletes all area objects."},
                                   {377, "B0027_Deletes all rulers from the image."},
                                   {378, "B0028_Deletes all measures from the image."},
                                   {379, "B0029_Deletes all draw objects from the image."},
                                   {57634, "B0019_Copies the selection into the Clipboard."},
                                   {57635, "B0018_Cuts the selection and moves it to the Clipboard."},
                                   {57637, "B0020_Inserts the Clipboard contents."},
                                   {33306, "B0020_Inserts the Clipboard contents."},
                                   {33106, "B0170_Hides active object."},
                                   {33275, "B0171_Deletes connections to other objects."},
                                   {33273, "B0172_Combines selected objects into group."},
                                   {33274, "B0173_Separates grouped objects."},
                                   {33448, "B0178_Attaches label to the selected object."}});
    // Status texts of the diagram commands, the sequence statistics and the camera commands.
    afx::RegisterStrings(nullptr, {{33526, "QV002023_Displays a profile diagram."},
                                   {33067, "QV002026_Displays a histogram diagram."},
                                   {33305, "B0062_Displays a box envelope profile for lines of the active rectangle."},
                                   {33434, "B0063_Displays a point trend."},
                                   {33431, "B0065_Displays an area trend for the active area."},
                                   {33523, "QV002022_Displays a trend with data from different objects."},
                                   {33525, "QV000029_Displays a profile trend envelope for the active profile."},
                                   {33433, "B0066_Displays a box-line trend for the active rectangle."},
                                   {33520, "QV002181_Creates a diagram."},
                                   {33432, "QV002021_Displays analysis data for every frame in a table."},
                                   {33246, "B0079_Acquires images from an infrared camera."},
                                   {33636, "QV002263_Changes acquisition parameters."}});
    // Status texts of the image's temperature and filter commands and of the automation setup.
    afx::RegisterStrings(
        nullptr, {{33006, "B0050_Changes emissivity of the image or the active object."},
                  {33007, "B0051_Adds or subtracts some value from the image or the active object temperatures."},
                  {33005, "B0053_Displays the filters dialog."},
                  {33004, "QV002214_Subtracts an image from the current image."},
                  {33638, "QV002334_Configures project loading automation."},
                  {33640, "QV002413_Configures Pan and Tilt device."}});
}
} // namespace

// The position in the result is the picture's place in the strip: the third id, 33569, belongs to
// pixel columns 48 to 71. The list is built from the table at each call, so it does not depend on
// Register having run.
std::vector<UINT> ModeBarPictureIds()
{
    std::vector<UINT> ids;
    for (const Picture& p : kModeBarPictures)
        ids.push_back(p.id);
    return ids;
}

// In strip order like the mode bar's: 1035 has columns 0 to 15 and 1036 has 16 to 31.
std::vector<UINT> ReportBarPictureIds()
{
    std::vector<UINT> ids;
    for (const Picture& p : kReportBarPictures)
        ids.push_back(p.id);
    return ids;
}

// In strip order too, so 32792, the third id, has columns 32 to 47.
std::vector<UINT> PreviewBarPictureIds()
{
    std::vector<UINT> ids;
    for (const Picture& p : kPreviewBarPictures)
        ids.push_back(p.id);
    return ids;
}

void RegisterKorvalisResources()
{
    static std::once_flag once;
    // Later calls return at once, and a call from another thread waits until a running one is
    // done, so the resources are registered when any call returns normally. If Register throws,
    // the flag stays unset and the next call runs it again from the start.
    std::call_once(once, Register);
}
} // namespace quarnet
