// The 3D view's scene: display-mode texts, the orientation record and damaged ones, the software
// renderer's projection, depth order and modes, and the exported picture files.
#include "kalo3d/Kalo3dImageView.h"
#include "kalo3d/Kalo3dRenderer.h"
#include "kalo3d/Kalo3dScene.h"

#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "gdi/Picture.h"
#include "win/Exception.h"
#include "kalo/core/Thermo.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace quarnet;

namespace
{
// Save writes no record name, so one is begun here to make the text complete for Loaded.
std::string Saved(const Kalo3dSceneOrientation& orientation)
{
    COStreamText out;
    out.BeginRecordOut("scene_orientation");
    orientation.Save(&out);
    return out.GetString().GetString();
}

Kalo3dSceneOrientation Loaded(const std::string& text)
{
    CIStreamText in;
    in.OpenFromString(CString(text.c_str()), "test");
    CString name;
    // Steps past the record name, as Load expects to stand at the value. EXPECT is used because
    // gtest's ASSERT macros need a function returning void.
    EXPECT_TRUE(in.BeginRecordIn(name));
    Kalo3dSceneOrientation orientation;
    orientation.turn = orientation.tilt = orientation.zoom = -1; // Load must set every field
    orientation.Load(&in);
    return orientation;
}

// Changes the first occurrence. A missing text fails the test instead of letting a damaged-record
// case silently run on the undamaged record.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from << " in " << text;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

const COLORREF kCold = RGB(0, 0, 255);
const COLORREF kHot = RGB(255, 0, 0);

// A field of w x h points whose value is value(x, y), over the range 0..1 in two colours.
Kalo3dHeightField Field(int w, int h, const std::function<float(int, int)>& value)
{
    Kalo3dHeightField f;
    f.width = w;
    f.height = h;
    // Rows on the outside, matching the renderer's index y * width + x.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.values.push_back(value(x, y));
    f.rangeMin = 0;
    f.rangeMax = 1;
    f.palette = {kCold, kHot};
    return f;
}

COLORREF At(const std::vector<uint32_t>& pixels, int width, int x, int y)
{
    // Back from 0x00RRGGBB to a COLORREF, so that results compare directly with RGB values.
    const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

size_t CountNot(const std::vector<uint32_t>& pixels, COLORREF background)
{
    size_t n = 0;
    // Treats the picture as one column of width 1, so y is simply the pixel index.
    for (size_t i = 0; i < pixels.size(); ++i)
        if (At(pixels, 1, int(i), 0) != background)
            ++n;
    return n;
}

// A thermogram of displayed temperatures rising from left to right.
CRefcountPtr<CThermo> Ramp(int w, int h)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_width = w;
    thermo->m_height = h;
    thermo->m_temperatures = thermo->m_allocator->AllocDoubles(size_t(w) * size_t(h));
    // Each row runs from 20 at the left to 40 at the right, 30 in the middle; w must be above 1
    // for the division.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            thermo->m_temperatures[size_t(y) * size_t(w) + size_t(x)] = 20.0 + 20.0 * x / (w - 1);
    return thermo;
}
} // namespace

TEST(Kalo3dScene, DisplayModeTextsRoundTripAndUnknownTextsGiveTheSurface)
{
    for (e_Kalo3dDisplayMode mode : {e_Kalo3dSurface, e_Kalo3dLattice, e_Kalo3dDots})
        EXPECT_EQ(Kalo3dDisplayModeFromString(ToString(mode)), mode);
    // Case is the one difference that is forgiven: a trailing space or a mode's number given as
    // text falls back to the surface.
    const struct
    {
        const char* text;
        e_Kalo3dDisplayMode mode;
    } cases[] = {{"bogus", e_Kalo3dSurface}, {"", e_Kalo3dSurface}, {"LATTICE", e_Kalo3dLattice},
                 {"dots ", e_Kalo3dSurface}, {"1", e_Kalo3dSurface}};
    for (const auto& c : cases)
        EXPECT_EQ(Kalo3dDisplayModeFromString(c.text), c.mode) << '"' << c.text << '"';
    EXPECT_EQ(ToString(static_cast<e_Kalo3dDisplayMode>(7)), CString("surface"));
    EXPECT_EQ(Kalo3dDisplayModeFromInt(-1), e_Kalo3dSurface);
    EXPECT_EQ(Kalo3dDisplayModeFromInt(2), e_Kalo3dDots);
}

TEST(Kalo3dScene, OrientationRecordRoundTripsAndDamagedRecordsDefaultOrClamp)
{
    Kalo3dSceneOrientation turned;
    // None of these is a default, and all are exact in binary, so the round trip can be compared
    // with ==. They also differ as text, which lets Replace find each one.
    turned.turn = 123.25;
    turned.tilt = 61.5;
    turned.zoom = 1.75;
    const std::string text = Saved(turned);
    EXPECT_EQ(Loaded(text), turned);

    Kalo3dSceneOrientation defaults;
    const auto with = [](double turn, double tilt, double zoom)
    {
        Kalo3dSceneOrientation o;
        o.turn = turn;
        o.tilt = tilt;
        o.zoom = zoom;
        return o;
    };
    // Expected values follow Normalize: -30 wraps to 330, 400 and 99 clamp to 90 and 4, and a
    // string or binary value becomes the default. In the nested case zoom must still be 1.75,
    // which shows that the composite was consumed to its end.
    const struct
    {
        const char* name;
        std::string text;
        Kalo3dSceneOrientation expected;
    } cases[] = {
        {"out of range", Replace(Replace(Replace(text, "123.25", "-30"), "61.5", "400"), "1.75", "99"),
         with(330, 90, 4)},
        {"not numbers", Replace(Replace(text, "double {123.25}", "string {north}"), "double {61.5}", "binary {00ff}"),
         with(30, 35, 1.75)},
        {"an integer", Replace(text, "double {1.75}", "int {2}"), with(123.25, 61.5, 2)},
        {"a nested composite", Replace(text, "double {61.5}", "\n{\n\ta int {1}\n}"), with(123.25, 35, 1.75)},
        {"unknown fields", Replace(text, "zoom", "spin"), with(123.25, 61.5, 1)},
        {"a bare value", "scene_orientation int {5}\n", defaults},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Kalo3dSceneOrientation read;
        ASSERT_NO_FATAL_FAILURE(read = Loaded(c.text)) << c.text;
        // Fields are compared one by one so that a failure names the wrong one.
        EXPECT_EQ(read.turn, c.expected.turn) << c.text;
        EXPECT_EQ(read.tilt, c.expected.tilt);
        EXPECT_EQ(read.zoom, c.expected.zoom);
    }
    // A truncated record: what was read, the defaults for the rest (or the stream's own read error).
    Kalo3dSceneOrientation cut;
    try
    {
        // The text ends just before "tilt", so turn is complete while tilt and zoom have to come
        // from the defaults.
        cut = Loaded(text.substr(0, text.find("tilt")));
    }
    catch (CException* e)
    {
        // This exception type is caught by pointer, and the handler has to release it.
        e->Delete();
    }
    EXPECT_EQ(cut, with(123.25, 35, 1));
}

TEST(Kalo3dRenderer, TopViewShowsTheImageAsItIsAndTurningHalfRoundMirrorsIt)
{
    // Left half cold and flat, right half hot and high.
    const Kalo3dHeightField field = Field(40, 30, [](int x, int) { return x < 20 ? 0.0f : 1.0f; });
    Kalo3dSceneOrientation top;
    // Straight down and unturned, the mesh is 0.65 * 150 = 97.5 pixels wide, from x 51.25 to
    // 148.75, or 2.5 pixels a column. Pixel 70 therefore lies in column 7 (cold) and pixel 130 in
    // column 31 (hot), while (1, 1) is outside the mesh.
    top.turn = 0;
    top.tilt = 90;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(Kalo3dRender(field, e_Kalo3dSurface, top, 200, 150, RGB(255, 255, 255), pixels));
    EXPECT_EQ(At(pixels, 200, 70, 75), kCold);
    EXPECT_EQ(At(pixels, 200, 130, 75), kHot);
    EXPECT_EQ(At(pixels, 200, 1, 1), RGB(255, 255, 255));
    top.turn = 180;
    ASSERT_TRUE(Kalo3dRender(field, e_Kalo3dSurface, top, 200, 150, RGB(255, 255, 255), pixels));
    EXPECT_EQ(At(pixels, 200, 70, 75), kHot);
    EXPECT_EQ(At(pixels, 200, 130, 75), kCold);
}

TEST(Kalo3dRenderer, NearCellsAreDrawnOverFarOnesWhateverTheirRowOrder)
{
    // The image's first row is a hot wall; turned half round it stands nearest to the viewer and,
    // seen from low, hides the cold floor behind it.
    const Kalo3dHeightField field = Field(30, 30, [](int, int y) { return y < 3 ? 1.0f : 0.0f; });
    Kalo3dSceneOrientation low;
    // At this tilt the wall rises about 67 pixels (0.35 * cos 10° * 195), while the whole floor
    // covers about 34 (sin 10° * 195), so the wall can hide all of it. Unsorted row order would
    // paint the floor last, over the wall.
    low.turn = 180;
    low.tilt = 10;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(Kalo3dRender(field, e_Kalo3dSurface, low, 300, 300, RGB(255, 255, 255), pixels));
    int hot = 0, cold = 0;
    for (int y = 0; y < 300; ++y)
    {
        // Samples the middle column from top to bottom; background and the grey outline count as
        // neither colour.
        const COLORREF c = At(pixels, 300, 150, y);
        hot += c == kHot;
        cold += c == kCold;
    }
    EXPECT_GT(hot, 0);
    EXPECT_EQ(cold, 0) << "the floor shows through the wall";
}

TEST(Kalo3dRenderer, LatticeAndDotsLeaveGapsAndNothingToDrawIsNoFault)
{
    const Kalo3dHeightField field = Field(20, 20, [](int x, int y) { return float((x + y) % 7) / 6.0f; });
    // The default view spreads 19 cells over 0.65 * 180 = 117 pixels, about 6 a cell before
    // foreshortening. That leaves room for gaps between lattice lines and between the 2 x 2 dots,
    // which the counts below rely on.
    Kalo3dSceneOrientation view;
    std::vector<uint32_t> surface, lattice, dots;
    ASSERT_TRUE(Kalo3dRender(field, e_Kalo3dSurface, view, 240, 180, RGB(255, 255, 255), surface));
    ASSERT_TRUE(Kalo3dRender(field, e_Kalo3dLattice, view, 240, 180, RGB(255, 255, 255), lattice));
    ASSERT_TRUE(Kalo3dRender(field, e_Kalo3dDots, view, 240, 180, RGB(255, 255, 255), dots));
    const size_t s = CountNot(surface, RGB(255, 255, 255));
    const size_t l = CountNot(lattice, RGB(255, 255, 255));
    const size_t d = CountNot(dots, RGB(255, 255, 255));
    EXPECT_GT(s, l);
    EXPECT_GT(l, d);
    EXPECT_GT(d, 0u);

    // No field, a field of gaps, a wrong value count: the background only. Absurd sizes: nothing.
    Kalo3dHeightField gaps = Field(5, 5, [](int, int) { return std::nanf(""); });
    Kalo3dHeightField wrong = field;
    // 399 values for 20 x 20 points: the renderer must refuse the field rather than read past its
    // end.
    wrong.values.pop_back();
    for (const Kalo3dHeightField* f : {&gaps, &wrong})
    {
        std::vector<uint32_t> pixels;
        // A field of NaN has a proper size and value count, so drawing succeeds with no cells; the
        // wrong count returns false.
        EXPECT_EQ(Kalo3dRender(*f, e_Kalo3dSurface, view, 50, 40, RGB(1, 2, 3), pixels), f == &gaps);
        ASSERT_EQ(pixels.size(), 2000u);
        // The field of gaps still gets its grey floor outline, so the check is for the absence of
        // palette colours and not for pure background.
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_TRUE(At(pixels, 1, int(i), 0) != kCold && At(pixels, 1, int(i), 0) != kHot);
    }
    EXPECT_FALSE(Kalo3dRender(Kalo3dHeightField{}, e_Kalo3dSurface, view, 50, 40, RGB(1, 2, 3), surface));
    // The vector still holds an earlier picture here, so the empty check that follows proves that
    // a refused size clears it.
    EXPECT_FALSE(Kalo3dRender(field, e_Kalo3dSurface, view, 0, 40, 0, surface));
    EXPECT_TRUE(surface.empty());
    // 2^40 pixels: the product no longer fits in 32 bits, so the limit has to be tested in 64.
    EXPECT_FALSE(Kalo3dRender(field, e_Kalo3dSurface, view, 1 << 20, 1 << 20, 0, surface));
}

TEST(Kalo3dImageView, MeshFollowsTheImageAndExportsReadBackAsPngAndJpeg)
{
    test::TempDir dir;
    C3DKaloImageView view;
    CRefcountPtr<CThermo> thermo = Ramp(641, 481);
    view.SetThermo(thermo, 0);
    const Kalo3dHeightField& field = view.GetField();
    // Every fifth pixel with the last row and column: at most 160 points a side.
    EXPECT_LE(field.width, kKalo3dMaxMeshSide + 1);
    // 640 / 5 + 1 = 129 and 480 / 5 + 1 = 97. A step of 4 would give 161 columns, above the limit
    // of 160.
    EXPECT_EQ(field.width, 129);
    EXPECT_EQ(field.height, 97);
    EXPECT_FLOAT_EQ(field.values.front(), 20.0f);
    // The last value of the first row is 40 only if the image's last column is part of the mesh.
    EXPECT_FLOAT_EQ(field.values[size_t(field.width) - 1], 40.0f);

    const struct
    {
        const char* file;
        int format;
        gdi::PictureType type;
    } cases[] = {{"view.png", C3DKaloImageView::e_ExportPng, gdi::PictureType::Png},
                 {"view.jpg", C3DKaloImageView::e_ExportJpeg, gdi::PictureType::Jpeg}};
    for (const auto& c : cases)
    {
        const std::string path = dir.File(c.file);
        ASSERT_TRUE(view.ExportImage(path.c_str(), c.format)) << c.file;
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The type is detected from the bytes written, so a wrong encoder behind the right file
        // extension would be noticed.
        EXPECT_EQ(gdi::DetectPicture(bytes.data(), bytes.size()), c.type);
        gdi::Picture picture;
        ASSERT_TRUE(gdi::DecodePicture(bytes.data(), bytes.size(), picture)) << c.file;
        // The view was never created as a window, so the export uses its fallback size of 640 x
        // 480.
        EXPECT_EQ(picture.width, 640);
        EXPECT_EQ(picture.height, 480);
    }
    // Another format, or a folder that does not exist: false and no file.
    EXPECT_FALSE(view.ExportImage(dir.File("view.avi").c_str(), 32));
    EXPECT_FALSE(std::filesystem::exists(dir.File("view.avi")));
    EXPECT_FALSE(view.ExportImage((dir.File("missing") + "/view.png").c_str(), C3DKaloImageView::e_ExportPng));

    // No thermogram: an empty mesh, the picture is background only.
    view.SetThermo(nullptr, 0);
    EXPECT_EQ(view.GetField().width, 0);
    std::vector<uint32_t> pixels;
    // True even with an empty mesh, since the size is acceptable. The count of 0 also shows that
    // no floor outline is drawn, because the field is rejected before that step.
    ASSERT_TRUE(view.RenderPicture(20, 10, pixels));
    EXPECT_EQ(CountNot(pixels, RGB(255, 255, 255)), 0u);
}
