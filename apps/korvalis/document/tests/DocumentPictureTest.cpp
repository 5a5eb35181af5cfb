// The document picture: where image, tables and diagrams go, which diagrams there are, the colours
// with and without a background, the bitmap and the printed page's margins.
#include "korvalis/document/DocumentPicture.h"

#include "afx/WinApp.h"
#include "basalt/ScreenDPIInfo.h"
#include "gdi/DC.h"
#include "gdi/Picture.h"
#include "gdi/RecordingBackend.h"
#include "korvalis/analysis/AnaDiagramValues.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/diagrams/ZpDiagramHistogram.h"
#include "korvalis/diagrams/ZpDiagramProfile.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/reports/ReportPictureSettings.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace quarnet;
using quarnet::testing::GradientImage;

namespace
{
// Analysis objects that give the diagrams their temperatures.
class PictureObject : public AnaObject, public IDiagramObject
{
public:
    using AnaObject::AnaObject;
    // Profile and area temperatures come from the same list, so one class can stand in for a line
    // or a rectangle, and a test steers either diagram by setting values.
    std::vector<double> GetProfileTemperatures() const override { return values; }
    std::vector<double> GetAreaTemperatures() const override { return values; }
    // Only finite values count. The default list gives lo 20, hi 30 and avg 125 / 5 = 25; a list
    // that is empty or all NaN leaves the three results at 0, because n stays 0 and the division
    // is skipped.
    void GetMinMaxAvg(double& lo, double& hi, double& avg) override
    {
        lo = hi = avg = 0;
        int n = 0;
        for (double v : values)
            if (std::isfinite(v))
            {
                // The first finite value seeds both limits. Comparing with the initial 0 instead
                // would hold lo at 0 for any list of positive temperatures.
                lo = n == 0 ? v : std::min(lo, v);
                hi = n == 0 ? v : std::max(hi, v);
                avg += v;
                ++n;
            }
        if (n > 0)
            avg /= n;
    }
    // Five different temperatures, so each is one fifth of the whole; the histogram test counts on
    // that share.
    std::vector<double> values{20, 25, 30, 28, 22};
};

// The points the main source of a diagram delivers (x, value).
std::vector<std::pair<double, double>> MainPoints(CZpDiagram* diagram)
{
    std::vector<std::pair<double, double>> points;
    IDiagramDataSource* source = diagram->GetSourceList().GetMainSource();
    if (!source)
        return points;
    DiagramPointHandle handle = source->BeginPoints();
    // The loop depends on NextPoint to move the handle on and to make it false after the last
    // point. Only the low value is kept, so a source that delivers a range loses its high end
    // here.
    while (handle)
    {
        double x = 0, low = 0, high = 0;
        source->NextPoint(handle, x, low, high);
        points.emplace_back(x, low);
    }
    return points;
}
// One C++ class stands behind three class infos. The kind given here, not the C++ type, is what
// tells a spot, a line and an area apart in these tests.
const AnaObjectClassInfoImpl<PictureObject> g_spot("spot", e_Point, nullptr);
const AnaObjectClassInfoImpl<PictureObject> g_line("line", e_ProfLine, nullptr);
const AnaObjectClassInfoImpl<PictureObject> g_area("rect", e_HistRect, nullptr);

// Tables of a chosen size and colour.
class FakeTables : public IDocumentPictureTables
{
public:
    bool IsInformationVisible() override { return informationVisible; }
    // Counted so that the layout test can demand exactly one flush when the information is visible
    // and none when it is hidden.
    void FlushInformationUpdates() override { ++flushes; }
    std::optional<DocumentPictureTable> CreateInformationTable(CDC*, const COLORREF* background) override
    {
        // Copies the colour instead of keeping the caller's pointer, since the test looks at it
        // after drawing has finished. An empty optional records a call without a background.
        informationBackground = background ? std::optional<COLORREF>(*background) : std::nullopt;
        return Table(information, RGB(0, 200, 0));
    }
    std::optional<DocumentPictureTable> CreateSpotTable(CDC*, const COLORREF*) override
    {
        return Table(spots, RGB(0, 0, 200));
    }
    // A width of 0 or less stands for a table that cannot be made, and the empty result must then
    // take up no room in the layout.
    static std::optional<DocumentPictureTable> Table(CSize size, COLORREF color)
    {
        if (size.cx <= 0)
            return std::nullopt; // a table that cannot be made
        DocumentPictureTable t;
        t.size = size;
        t.color = color;
        // The lambda captures nothing, so it does not depend on the FakeTables object that made
        // it. Text starts 4 pixels in from the left and top, which leaves the pixel at (2, 2) in
        // the plain table colour for the background test to probe.
        t.draw = [](CDC* dc, const CRect& rect)
        {
            dc->SetBkMode(TRANSPARENT);
            dc->SetTextColor(RGB(255, 255, 255));
            const char* lines[] = {"Emissivity  0.95", "Ambient  20.0", "A  31.4"};
            for (int i = 0; i < 3; ++i)
                dc->TextOut(rect.left + 4, rect.top + 4 + 16 * i, CString(lines[i]));
        };
        return t;
    }
    bool informationVisible = false;
    CSize information{120, 60};
    CSize spots{100, 40};
    int flushes = 0;
    std::optional<COLORREF> informationBackground;
};

// A device context over a 24-bit bitmap.
class Canvas
{
public:
    Canvas(int width, int height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A positive height makes the bitmap bottom-up, so the first row in m_bits is the lowest
        // row of the picture. SaveGallery relies on this when it turns the rows round.
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        m_width = width;
        m_height = height;
        dc.CreateCompatibleDC(nullptr);
        m_old = SelectObject(dc.GetSafeHdc(), m_bitmap);
        // Starts from a colour that no test expects, so a pixel the picture failed to paint cannot
        // pass for background.
        dc.FillSolidRect(0, 0, width, height, RGB(1, 2, 3));
    }
    ~Canvas()
    {
        // GDI does not delete a bitmap properly while it is selected into a context, so the old
        // object goes back first. The context itself is released afterwards, when the member dc is
        // destroyed.
        SelectObject(dc.GetSafeHdc(), m_old);
        DeleteObject(m_bitmap);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    // Keeps the three colour bytes only, so the result compares directly with an RGB value.
    COLORREF At(int x, int y) const { return dc.GetPixel(x, y) & 0xFFFFFF; }
    // Writes what was drawn as a PNG file into the gallery.
    bool SaveGallery(const char* name) const
    {
        gdi::Picture picture;
        if (!m_bits || !picture.Allocate(m_width, m_height, gdi::PictureFormat::Bgr24))
            return false;
        // DIB rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and occupies
        // (15 + 3) & ~3 = 16. The target picture has a stride of its own, so rows are copied one
        // at a time.
        const size_t stride = (size_t(m_width) * 3 + 3) & ~size_t(3);
        // Turns the bottom-up rows into top-down ones; with a height of 4, target row 0 is read
        // from source row 3.
        for (int y = 0; y < m_height; ++y)
            std::memcpy(picture.pixels.data() + size_t(y) * size_t(picture.stride),
                        static_cast<const uint8_t*>(m_bits) + size_t(m_height - 1 - y) * stride, size_t(m_width) * 3);
        std::vector<uint8_t> png;
        if (!gdi::EncodePicture(picture, gdi::PictureType::Png, png))
            return false;
        // The directory has to exist before the stream opens, because ofstream creates files but
        // no directories.
        std::filesystem::create_directories(QUARNET_GALLERY_DIR);
        std::ofstream out(std::string(QUARNET_GALLERY_DIR) + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return bool(out);
    }
    CDC dc;

private:
    void* m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

// A document with a gradient image, the fake tables installed and no background. Members are built
// in the order declared and destroyed in reverse, so root is in place before app and doc are made
// and outlives them both.
struct PictureFixture
{
    test::ScopedQuarnetRoot root;
    CWinApp app{"DocumentPictureTest"};
    ThermoDoc doc;
    FakeTables tables;
    IDocumentPictureTables* previous = nullptr;

    explicit PictureFixture(int w = 100, int h = 75)
    {
        // Fixes the screen resolution, so that expected pixel sizes such as 474 x 180 do not
        // depend on the machine running the test.
        CScreenDPIInfo::Instance().SetDPI(96, 96);
        EXPECT_TRUE(doc.ShowLiveImage(GradientImage::Make(w, h), 1));
        // The tables provider is global, while tables lives only as long as this fixture. The
        // destructor therefore puts the previous provider back, or a later picture would call into
        // a dead object.
        previous = SetDocumentPictureTables(&tables);
        SetBackground(0, 0xFFFFFF);
    }
    ~PictureFixture() { SetDocumentPictureTables(previous); }
    // The cast holds only for g_spot, g_line and g_area, which all create a PictureObject; an info
    // for another class must not be passed.
    PictureObject* Add(const AnaObjectClassInfo& info)
    {
        auto* object = static_cast<PictureObject*>(info.Create(nullptr, -1));
        doc.GetAnalysisObjects()->AddObject(object);
        return object;
    }
    // Loads before saving, so that only the two background fields change. The picture is given no
    // settings by the tests, so this has to run before the picture that should show them.
    static void SetBackground(int on, COLORREF color)
    {
        ReportPictureSettings settings;
        settings.Load();
        settings.background = on;
        settings.background_color = color;
        settings.Save();
    }
    // The image with its scale alone.
    CRect ImageRect()
    {
        // Measures with no tables provider, then puts back whichever one was installed. The result
        // serves as the reference position against which tables and diagrams are checked.
        IDocumentPictureTables* mine = SetDocumentPictureTables(nullptr);
        DocumentPicture picture(&doc);
        picture.Measure(nullptr);
        const CRect r = picture.GetParts().image;
        SetDocumentPictureTables(mine);
        return r;
    }
};
} // namespace

// Each case adds objects and tables to the same tall image and compares the measured rectangles
// with positions worked out from the image alone. A line and an area give one diagram each, a spot
// gives the spot table.
TEST(DocumentPicture, LayoutPlacesTablesBesideAndAtMostTwoDiagramsBelowTheImage)
{
    struct Case
    {
        const char* name;
        bool spot, line, area, informationVisible;
        int informationHeight; // 0: the information table cannot be made
        size_t tables, diagrams;
        bool narrowDiagrams;
    } cases[] = {
        {"image and scale only", false, false, false, false, 60, 0, 0, false},
        {"hidden information, no spot", false, true, true, false, 60, 0, 2, false},
        {"spot table beside the image", true, true, false, false, 60, 1, 1, false},
        {"both tables, lower than the image", true, false, true, true, 600, 2, 1, true},
        {"information that cannot be made", true, true, true, true, 0, 1, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A tall image: at the standard size it is 120 x 480, narrower with its scale than a diagram.
        PictureFixture f(60, 240);
        const CRect image = f.ImageRect();
        ASSERT_FALSE(image.IsRectEmpty());
        // If the image with its scale were as wide as a diagram, the narrow and the standard
        // diagram could not be told apart.
        ASSERT_LT(image.right, DocumentPicture::kDiagramWidth) << "the case needs an image narrower than a diagram";
        if (c.spot)
            f.Add(g_spot);
        if (c.line)
            f.Add(g_line);
        if (c.area)
            f.Add(g_area);
        f.tables.informationVisible = c.informationVisible;
        // Height 0 also sets the width to 0, which is what makes FakeTables::Table return nothing.
        // The spot table then moves up to y = 0.
        f.tables.information = CSize(c.informationHeight ? 120 : 0, c.informationHeight);

        DocumentPicture picture(&f.doc);
        const CRect r = picture.Measure(nullptr);
        const auto& parts = picture.GetParts();
        EXPECT_EQ(parts.image, image);
        EXPECT_EQ(r.TopLeft(), CPoint(0, 0));
        ASSERT_EQ(parts.tables.size(), c.tables);
        ASSERT_EQ(parts.diagrams.size(), c.diagrams);
        // The flush is due whenever the information is visible, even in the case where its table
        // then cannot be made.
        EXPECT_EQ(f.tables.flushes, c.informationVisible ? 1 : 0);

        // Tables stand 4 pixels right of the image, the spot table under the information.
        int y = 0;
        // With both tables the information covers 0 to 600, so the spot table must start at 604.
        // That reaches below the 480 pixel image and is why this case expects narrow diagrams.
        for (const CRect& t : parts.tables)
        {
            EXPECT_EQ(t.left, image.right + 4);
            EXPECT_EQ(t.top, y);
            y = t.bottom + 4;
            EXPECT_LE(t.right, r.right);
            EXPECT_LE(t.bottom, r.bottom);
        }
        // Diagrams stack below the image at 474:180, as wide as image and scale when the tables
        // reach lower than the image.
        int top = image.bottom + 4;
        for (const CRect& d : parts.diagrams)
        {
            EXPECT_EQ(d.left, 0);
            EXPECT_EQ(d.top, top);
            if (c.narrowDiagrams)
            {
                EXPECT_EQ(d.Width(), image.right);
                // Keeps the 474:180 proportion in whole numbers: an image.right of 158 would give
                // a height of 158 * 180 / 474 = 60.
                EXPECT_EQ(d.Height(), image.right * 180 / 474);
            }
            else
                EXPECT_EQ(d.Size(), CSize(474, 180));
            top = d.bottom + 4;
            EXPECT_LE(d.right, r.right);
        }
        const int bottom = parts.diagrams.empty() ? image.bottom : parts.diagrams.back().bottom;
        const int tablesBottom = parts.tables.empty() ? 0 : static_cast<int>(parts.tables.back().bottom);
        // The picture ends at whichever column is lower, the image with its diagrams or the tables
        // beside it. With the 600 pixel information and a 40 pixel spot table the tables end at
        // 644.
        EXPECT_EQ(r.bottom, std::max(bottom, tablesBottom));
        if (!c.tables && !c.diagrams)
        {
            EXPECT_EQ(r, image);
        }
    }
}

TEST(DocumentPicture, ProfileOfTheActiveLineComesFirstThenTheHistogram)
{
    PictureFixture f;
    PictureObject* first = f.Add(g_line);
    PictureObject* second = f.Add(g_line);
    PictureObject* area = f.Add(g_area);
    second->values = {1, 2, 3};
    DocumentPicture picture(&f.doc);

    // Wraps the diagram with DestroyDiagram as deleter, so each one made here is released by the
    // class that created it, also when it is only a temporary. It also checks that the return
    // value and the pointer agree.
    const auto diagramAt = [&](int index, AnaObject*& object) -> std::unique_ptr<CZpDiagram, void (*)(CZpDiagram*)>
    {
        CZpDiagram* diagram = nullptr;
        const bool made = picture.CreateDiagram(index, diagram, object);
        EXPECT_EQ(made, diagram != nullptr);
        return {diagram, &DocumentPicture::DestroyDiagram};
    };
    AnaObject* object = nullptr;
    EXPECT_NE(dynamic_cast<CZpDiagramProfile*>(diagramAt(0, object).get()), nullptr);
    EXPECT_EQ(object, first) << "no active object: the first line";
    // Making the second line active moves the profile to it. The first line gets no diagram of its
    // own, so index 1 is already the histogram.
    f.doc.GetAnalysisObjects()->SetActiveObject(second);
    {
        auto profile = diagramAt(0, object);
        EXPECT_EQ(object, second);
        // The x positions of a profile count from 1, not 0.
        EXPECT_EQ(MainPoints(profile.get()), (std::vector<std::pair<double, double>>{{1, 1}, {2, 2}, {3, 3}}));
    }
    {
        auto histogram = diagramAt(1, object);
        EXPECT_NE(dynamic_cast<CZpDiagramHistogram*>(histogram.get()), nullptr);
        EXPECT_EQ(object, area);
        // Five temperatures from 20 to 30: each one fifth of the pixels, the extremes at the ends.
        const auto points = MainPoints(histogram.get());
        // Shares are in percent: one value of five is 100 / 5 = 20. The outer points are compared
        // with 21 and 29 and not with 20 and 30, which leaves room for where a class places its x.
        ASSERT_EQ(points.size(), 5u);
        EXPECT_LT(points.front().first, 21.0);
        EXPECT_GT(points.back().first, 29.0);
        for (const auto& p : points)
            EXPECT_NEAR(p.second, 20.0, 1e-9);
    }
    // An index past the last diagram must also reset object, which still holds the area from the
    // call before.
    EXPECT_EQ(diagramAt(2, object).get(), nullptr);
    EXPECT_EQ(object, nullptr);

    // Without a line the histogram is the first diagram.
    f.doc.GetAnalysisObjects()->RemoveObject(first);
    // This was the active object, so the picture must now do without an active line as well.
    f.doc.GetAnalysisObjects()->RemoveObject(second);
    EXPECT_NE(dynamic_cast<CZpDiagramHistogram*>(diagramAt(0, object).get()), nullptr);
    EXPECT_EQ(diagramAt(1, object).get(), nullptr);

    // Temperatures that are no numbers take no part; none at all leaves the diagram without data.
    area->values = {std::nan(""), std::nan("")};
    // The diagram itself must still be made, since MainPoints dereferences it; only its list of
    // points is empty.
    EXPECT_TRUE(MainPoints(diagramAt(0, object).get()).empty());

    const std::vector<AnaObject*> list{area};
    EXPECT_EQ(FindFirstObject(list, [](const AnaObject* o) { return IsAreaObject(o); }), area);
    EXPECT_EQ(FindFirstObject(list, [](const AnaObject* o) { return IsLineObject(o); }), nullptr);
}

TEST(DocumentPicture, BackgroundColoursThePictureAndTheTablesKeepTheirOwn)
{
    for (const int background : {1, 0})
    {
        SCOPED_TRACE(background);
        PictureFixture f;
        // Runs after the fixture has saved its own setting without a background, and before the
        // picture is made.
        f.SetBackground(background, RGB(30, 40, 50));
        f.Add(g_spot);
        PictureObject* line = f.Add(g_line);
        line->values = {24, 26, 31, 35, 33, 29, 27, 30, 34, 38, 36, 31};
        // In its fixed red rather than in temperature colours, so the test can find it.
        GetChartData(line, true)->temperature_colors = false;
        GetChartData(f.Add(g_area), true)->show_details = true;
        f.tables.informationVisible = true;
        DocumentPicture picture(&f.doc);
        const CRect r = picture.Measure(nullptr);
        // The canvas is exactly as large as the measured picture, so its last pixel at (right - 1,
        // bottom - 1) belongs to the picture and must have been painted.
        Canvas canvas(r.Width(), r.Height());
        picture.Draw(&canvas.dc);
        const auto& parts = picture.GetParts();
        ASSERT_EQ(parts.tables.size(), 2u);
        ASSERT_EQ(parts.diagrams.size(), 2u);
        const COLORREF expected = background ? RGB(30, 40, 50) : RGB(255, 255, 255);
        // The tables are handed a colour only when the background is on; otherwise they receive a
        // null pointer.
        EXPECT_EQ(f.tables.informationBackground.has_value(), background == 1);
        // The space right of the diagram is background; the tables their own colour; the diagram's
        // corner its background.
        EXPECT_EQ(canvas.At(r.right - 1, r.bottom - 1), expected);
        EXPECT_EQ(canvas.At(parts.tables[0].left + 2, parts.tables[0].top + 2), RGB(0, 200, 0));
        EXPECT_EQ(canvas.At(parts.tables[1].left + 2, parts.tables[1].top + 2), RGB(0, 0, 200));
        EXPECT_EQ(canvas.At(parts.diagrams[0].left + 1, parts.diagrams[0].bottom - 1), expected);
        // Only the run with a background is saved, so the second pass does not overwrite the file.
        if (background)
        {
            EXPECT_TRUE(canvas.SaveGallery("document-picture.png"));
        }
        // The profile's curve is drawn somewhere inside the diagram.
        bool curve = false;
        // The exact course of the curve is left open: the search stops at the first pixel in the
        // fixed red. Both loops test the flag, because leaving the inner one alone would let the
        // next row overwrite the hit.
        for (int y = parts.diagrams[0].top; y < parts.diagrams[0].bottom && !curve; ++y)
            for (int x = parts.diagrams[0].left; x < parts.diagrams[0].right && !curve; ++x)
                curve = canvas.At(x, y) == RGB(0xC0, 0x50, 0x50);
        EXPECT_TRUE(curve);
    }
}

TEST(DocumentPicture, BitmapHasTheMeasuredSizeAndNoImageGivesNothing)
{
    PictureFixture f;
    f.Add(g_area);
    DocumentPicture picture(&f.doc);
    const CRect r = picture.Measure(nullptr);
    // The caller owns the returned bitmap and has to delete it.
    HBITMAP bitmap = picture.RenderToBitmap(nullptr);
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_NE(::GetObject(bitmap, sizeof(info), &info), 0);
    EXPECT_EQ(info.bmWidth, r.Width());
    EXPECT_EQ(info.bmHeight, r.Height());
    ::DeleteObject(bitmap);

    // A document without an image measures as empty, and both render calls answer null instead of
    // a bitmap or metafile of no size.
    ThermoDoc empty;
    DocumentPicture none(&empty);
    EXPECT_TRUE(none.Measure(nullptr).IsRectEmpty());
    EXPECT_EQ(none.RenderToBitmap(nullptr), nullptr);
    EXPECT_EQ(none.RenderToMetafile(nullptr, 2), nullptr);
    // With neither document nor context, Draw has to return quietly; the check is that the test
    // gets past this line.
    DocumentPicture(nullptr).Draw(nullptr);
}

// All margins derive from the page width: 2400 / 12 = 200 at the top, right and bottom, and 2400 /
// 8 = 300 on the left. On this 2400 x 3200 page the working rectangle is therefore 300 to 2200
// across and 200 to 3000 down.
TEST(DocumentPicture, PrintedPageKeepsMarginsOfATwelfthAndAnEighthLeft)
{
    PictureFixture f;
    f.Add(g_line);
    CDC printer;
    printer.Attach(gdi::CreateRecordingDC(2400, 3200, 300));
    DocumentPicture(&f.doc).PrintPage(&printer, CRect(0, 0, 2400, 3200));
    // Refers to the list inside the recording context, so it may be read only until that context
    // is deleted at the end.
    const auto& drawn = gdi::RecordingOf(printer.GetSafeHdc())->Primitives();
    ASSERT_FALSE(drawn.empty());
    // The header starts at the working rectangle's top left (300, 200).
    const auto header = std::find_if(drawn.begin(), drawn.end(),
                                     [](const gdi::Primitive& p) { return p.kind == gdi::Primitive::Kind::Text; });
    ASSERT_NE(header, drawn.end());
    EXPECT_EQ(header->points.at(0).x, 300);
    EXPECT_EQ(header->points.at(0).y, 200);
    // The two rules run across the working rectangle from 300 to 2200.
    int rules = 0;
    for (const auto& p : drawn)
        if (p.kind == gdi::Primitive::Kind::Polyline && p.points.size() == 2 && p.points[0].y == p.points[1].y &&
            p.points[0].x == 300 && p.points[1].x == 2200)
            ++rules;
    EXPECT_EQ(rules, 2);
    // Everything stays inside the margins.
    for (const auto& p : drawn)
        if (p.kind == gdi::Primitive::Kind::Blit || p.kind == gdi::Primitive::Kind::FillRect)
        {
            // Only blits and fills are held to the margins here; text and lines are covered by the
            // header and rule checks alone. Edges may touch the margin exactly.
            EXPECT_GE(p.rect.left, 300) << p.ToString();
            EXPECT_LE(p.rect.right, 2200) << p.ToString();
            EXPECT_GE(p.rect.top, 200) << p.ToString();
            EXPECT_LE(p.rect.bottom, 3000) << p.ToString();
        }
    ::DeleteDC(printer.Detach());
}
