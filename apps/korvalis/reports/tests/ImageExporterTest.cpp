// The image exporter: the thermogram, profile and area tables in the user's separators, binary
// dumps, the MATLAB message, pictures that decode at the drawer's size, metafiles that play back to
// the bitmap's pixels, the report picture into a stream, and clipboard copies of the picture; the
// export of every frame of an image set and its AVI video.
#include "korvalis/reports/ImageExporter.h"

#include "afx/Clipboard.h"
#include "afx/MessageBox.h"
#include "afx/PaintDC.h"
#include "afx/WinApp.h"
#include "basalt/AviManager.h"
#include "basalt/CSV.h"
#include "basalt/ExportFormat.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/UserInfo.h"
#include "basalt_desk/AviDialogs.h"
#include "com/Bstr.h"
#include "com/ComPtr.h"
#include "com/HGlobal.h"
#include "com/Stream.h"
#include "gdi/DC.h"
#include "gdi/GdiPlus.h"
#include "gdi/GdiPlusMetafile.h"
#include "gdi/Metafile.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDrawer.h"
#include "korvalis/document/ViewTransform.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/reports/AviExportSource.h"
#include "korvalis/reports/DialogClipImage.h"
#include "korvalis/reports/ExportAllImages.h"
#include "korvalis/reports/ReportPictureSettings.h"
#include "testsupport/EnvironmentScope.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "testsupport/UserLocaleScope.h"
#include "win/CodePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
using test::CompileGermanNumbers;
using test::EnvironmentScope;
using testing::GradientImage;

// Opened in binary mode so that no byte is translated: carriage returns survive for Lines to
// strip, and the binary dump can be read with the same helper. A file that cannot be opened gives
// an empty string, which the callers notice through their counts of lines or bytes.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits at line feeds and drops one carriage return before each, so files with either line ending
// compare alike. A line feed at the very end adds no empty last line, so a table of one size row
// and three image rows counts as 4. Empty lines in between are kept.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The cells of every row, as our table reader gives them.
std::vector<std::vector<CString>> ReadTable(const std::string& path, const char* separator)
{
    std::vector<std::vector<CString>> rows;
    CCSV table(separator);
    table.Open(path.c_str(), CCSV::modeRead);
    while (!table.Eof())
    {
        std::vector<CString> cells;
        table.ReadLine(cells);
        // A line that yields no cells is left out, so the row counts in the tests cover rows with
        // content only, and row 0 is the size or heading row.
        if (!cells.empty())
            rows.push_back(cells);
    }
    return rows;
}

// A document showing a gradient thermogram, without a view.
struct ExportDoc
{
    // The default of 4 x 3 gives twelve values, small enough for the tests to name single cells.
    // The screen resolution is set to 96 before anything is drawn, so that no size measured later
    // depends on the machine's display.
    explicit ExportDoc(int width = 4, int height = 3)
    {
        CScreenDPIInfo::Instance().SetDPI(96, 96);
        EXPECT_TRUE(doc.ShowLiveImage(GradientImage::Make(width, height), 1));
    }
    CThermo* Thermo() { return doc.GetThermo(); }
    // The temperatures lie row by row from the top. In the 4 pixel wide image Value(3, 1) reads
    // element 1 * 4 + 3 = 7. Nothing checks the coordinates, so they must lie inside the image.
    double Value(int x, int y) { return Thermo()->m_temperatures[size_t(y) * size_t(Thermo()->m_width) + size_t(x)]; }
    // Adds a profile line that is ready for export. The end points come first, then the geometry
    // is fitted to the image rectangle, and only then are the values read from the thermogram,
    // because Calculate works on the geometry set before it. The line is not made active; a test
    // that wants it exported does that itself.
    AnaProfObj* Line(POINT a, POINT b)
    {
        auto* line = new AnaProfObj(doc.GetAnaObjectOwner(), -1, e_ProfLine, CRect(0, 0, 1, 1));
        line->SetEndPoints(a, b);
        line->UpdateGeometry(Thermo()->GetImageRect());
        line->Calculate(Thermo());
        doc.GetAnalysisObjects()->AddObject(line);
        return line;
    }
    // Unlike Line, this does not calculate the area: the table tests go by its rectangle and
    // shape, and the label test calculates it when it makes the label.
    AnaHistObj* Area(int type, const CRect& rect)
    {
        auto* area = new AnaHistObj(doc.GetAnaObjectOwner(), -1, type, rect);
        area->UpdateGeometry(Thermo()->GetImageRect());
        doc.GetAnalysisObjects()->AddObject(area);
        return area;
    }

    // The order of the members matters. The document is built last and destroyed first, so the
    // root and the temporary folder exist for its whole life.
    test::ScopedQuarnetRoot root;
    test::TempDir dir;
    ThermoDoc doc;
};

// Six significant digits, as "%g" gives them. Expected cells are compared as text, so this must
// match the form in which the exporter writes its numbers. Under a German locale the test swaps
// the point for a comma afterwards.
CString Format(double value)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// The size of a picture file as the picture decoders read it; (0, 0) when it does not decode.
CSize DecodedSize(const std::string& path)
{
    // Each byte of the path becomes one UTF-16 unit. That is right for plain ASCII paths such as
    // the ones these tests build, so new file names here should stay ASCII.
    std::u16string wide;
    for (char c : path)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromFile(wide.c_str()));
    // The decoder can hand back an object even when it could not read the file, so the status has
    // to be asked as well as the pointer.
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok)
        return CSize(0, 0);
    return CSize(static_cast<int>(bitmap->GetWidth()), static_cast<int>(bitmap->GetHeight()));
}

// Measures without painting: Draw gets no device context and leaves the picture's extent in the
// rectangle. The exported pictures are held against this size, so placement and scale must be the
// same as those given to the exporter.
CSize DrawerSize(ThermoDoc& doc, int placement, bool scale)
{
    std::unique_ptr<ThermoDrawerWithScale> drawer(doc.GetDisplay().CreateDrawer(placement));
    CRect rect;
    drawer->Draw(rect, nullptr, scale);
    return rect.Size();
}

// The pixels of a bitmap handle, top row first.
std::vector<COLORREF> Pixels(HBITMAP bitmap, CSize& size)
{
    BITMAP info{};
    ::GetObject(bitmap, sizeof(info), &info);
    size = CSize(info.bmWidth, info.bmHeight);
    // A bitmap can be selected into only one device context at a time, so the caller must have
    // taken it out of its own before calling. The old bitmap goes back in at the end, and the
    // handle still belongs to the caller. Pixel (x, y) ends up at index y * width + x.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), bitmap);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            pixels.push_back(dc.GetPixel(x, y) & 0xFFFFFF);
    ::SelectObject(dc.GetSafeHdc(), old);
    return pixels;
}
} // namespace

TEST(ImageExporter, ThermogramTablesStartWithTheSizeInTheUsersListSeparator)
{
    ExportDoc f;
    // Only the list separator is changed; the rest of the user's settings stay as they are. The
    // semicolon differs from the comma that other tests here see, which shows that the exporter
    // asks the locale and has no fixed separator.
    win::UserLocale locale = win::GetUserLocale();
    locale.list = ";";
    test::UserLocaleScope scope(locale);
    const std::string text = f.dir.File("t.txt"), csv = f.dir.File("t.csv");
    ImageExporter exporter(&f.doc, 0);
    ASSERT_EQ(1, exporter.ExportToFile(text.c_str(), EXPORT_TEXT, 2, 1));
    ASSERT_EQ(1, exporter.ExportToFile(csv.c_str(), EXPORT_CSV, 2, 1));
    const std::vector<std::string> textLines = Lines(ReadText(text)), csvLines = Lines(ReadText(csv));
    // One line with the size and three image rows make four. The text form always has a space
    // between its cells, while the CSV form follows the user's list separator.
    ASSERT_EQ(4u, textLines.size());
    ASSERT_EQ(4u, csvLines.size());
    EXPECT_EQ("4 3", textLines[0]);
    EXPECT_EQ("4;3", csvLines[0]);
    // Then one row per image row with its values.
    const auto rows = ReadTable(csv, ";");
    ASSERT_EQ(4u, rows.size());
    ASSERT_EQ(4u, rows[2].size());
    // Row 0 is the size, so row 2 holds image row 1, and its last cell is the pixel at x = 3.
    EXPECT_EQ(Format(f.Value(3, 1)), rows[2][3]);
    // The free function writes over the file the exporter made before, and its first line must
    // come out the same.
    EXPECT_TRUE(ExportThermoData(f.Thermo(), text.c_str(), EXPORT_TEXT));
    EXPECT_EQ("4 3", Lines(ReadText(text))[0]);
}

TEST(ImageExporter, ProfileRowsKeepTwoCellsWhenThePointHoldsTheSeparator)
{
    ExportDoc f;
    test::TempDir localeDir;
    // Compiling the locale can fail on a machine without the needed tools. The test then runs on
    // with a decimal point and leaves out the check for the comma, so the quoting is tested either
    // way.
    const bool german = CompileGermanNumbers(localeDir);
    // The fresh folder comes first in the search path and the system's own locales stay reachable
    // behind it. This has to be in place before the locale scope below switches to German.
    EnvironmentScope path("LOCPATH", localeDir.Path() + ":/usr/lib/locale");
    win::UserLocale locale = *win::UserLocale::ForLcid(1031);
    locale.list = ";";
    test::UserLocaleScope scope(locale);
    AnaProfObj* line = f.Line({0, 1}, {3, 1});
    ASSERT_EQ(4u, line->GetValues().size());
    f.doc.GetAnalysisObjects()->SetActiveObject(line);
    const std::string csv = f.dir.File("profile.csv");
    ImageExporter exporter(&f.doc, 1);
    ASSERT_EQ(1, exporter.ExportToFile(csv.c_str(), EXPORT_CSV, 2, 1)) << "the active line gives its profile";
    const std::vector<std::string> lines = Lines(ReadText(csv));
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("Length;4", lines[0]);
    CString value = Format(f.Value(2, 1));
    if (german)
        value.Replace(".", ",");
    // The point is written as x, separator, y in one cell. With a semicolon as list separator the
    // cell "2;1" would fall apart into two, so it has to be quoted; the value after it needs no
    // quotes, since its decimal comma is not the separator here.
    EXPECT_EQ("\"2;1\";" + std::string(value.GetString()), lines[3]);
    if (german)
    {
        EXPECT_NE(std::string::npos, lines[3].find(',')) << "the user's decimal comma";
    }
    // Both our reader and Python's csv module read two cells.
    const auto rows = ReadTable(csv, ";");
    ASSERT_EQ(5u, rows.size());
    ASSERT_EQ(2u, rows[3].size());
    EXPECT_EQ("2;1", rows[3][0]);
    EXPECT_EQ(value, rows[3][1]);
    const std::string out = f.dir.File("python.txt");
    // Row 3 is read by an independent parser, which prints its number of cells and its first cell.
    // Error output is thrown away, and a status other than zero, as when Python is not installed,
    // skips the comparison instead of failing the test.
    const std::string command = "python3 -c \"import csv,sys; r=list(csv.reader(open(sys.argv[1]),delimiter=';')); "
                                "print(len(r[3]), r[3][0])\" '" +
                                csv + "' > '" + out + "' 2>/dev/null";
    if (std::system(command.c_str()) == 0)
    {
        EXPECT_EQ("2 2;1\n", ReadText(out));
    }
    // The text form writes the same rows with a space between the cells.
    const std::string text = f.dir.File("profile.txt");
    ASSERT_EQ(1, exporter.ExportToFile(text.c_str(), EXPORT_TEXT, 2, 1));
    // No quotes here: the text form separates with a space, and "2;1" holds none.
    EXPECT_EQ("2;1 " + std::string(value.GetString()), Lines(ReadText(text))[3]);
}

TEST(ImageExporter, AreasWriteTheirRectangleWithOutsideCellsMarked)
{
    ExportDoc f(6, 5);
    AnaHistObj* ellipse = f.Area(e_HistEllipse, CRect(0, 0, 5, 5));
    const std::string text = f.dir.File("area.txt"), csv = f.dir.File("area.csv");
    // The old text shows that a successful export empties the error string instead of leaving what
    // an earlier call put there.
    CString error = "old";
    // The flag chooses the text form, with a space between cells and "x" for cells outside the
    // shape. Without it the comma is used and outside cells stay empty, as the corner checks below
    // show.
    ASSERT_EQ(1, ExportAreaCsv(ellipse, text.c_str(), true, &error));
    EXPECT_TRUE(error.IsEmpty());
    ASSERT_EQ(1, ExportAreaCsv(ellipse, csv.c_str(), false, &error));
    const auto textRows = ReadTable(text, " ");
    const auto csvRows = ReadTable(csv, ",");
    // The ellipse's rectangle takes one pixel more on each side.
    const CRect rect = ellipse->GetRect();
    // The first row gives left, top, width and height, so a reader can place the cells in the
    // image again. One row per line of the rectangle follows, which makes the height plus one in
    // all.
    EXPECT_EQ((std::vector<CString>{Format(rect.left), Format(rect.top), Format(rect.Width()), Format(rect.Height())}),
              textRows[0]);
    ASSERT_EQ(static_cast<size_t>(rect.Height()) + 1, textRows.size()) << ReadText(text);
    ASSERT_EQ(textRows.size(), csvRows.size());
    // Turns image coordinates into a place in the table. Row 0 is the heading, so y is counted
    // from the rectangle's top plus one, and x from its left. Each look-up also checks that the
    // row is as wide as the rectangle, and at() throws when a coordinate lies outside.
    const auto cell = [&](const std::vector<std::vector<CString>>& rows, int x, int y)
    {
        const auto& row = rows.at(static_cast<size_t>(1 + y - rect.top));
        EXPECT_EQ(static_cast<size_t>(rect.Width()), row.size());
        return row.at(static_cast<size_t>(x - rect.left));
    };
    // Corners lie outside the ellipse, the centre inside.
    EXPECT_EQ("x", cell(textRows, 0, 0));
    EXPECT_EQ("", cell(csvRows, 0, 0));
    EXPECT_EQ("x", cell(textRows, 4, 4));
    EXPECT_EQ("", cell(csvRows, 4, 4));
    EXPECT_EQ(Format(f.Value(2, 2)), cell(textRows, 2, 2));
    EXPECT_EQ(Format(f.Value(2, 2)), cell(csvRows, 2, 2));
    // The middle of the top row still belongs to the ellipse, although the corner of the same row
    // does not.
    EXPECT_EQ(Format(f.Value(2, 0)), cell(textRows, 2, 0));

    // A rectangle without width writes nothing and gives no reason.
    AnaHistObj* flat = f.Area(e_HistRect, CRect(2, 1, 2, 4));
    const std::string none = f.dir.File("none.csv");
    error = "old";
    EXPECT_EQ(0, ExportAreaCsv(flat, none.c_str(), false, &error));
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(none));
    {
        // Through the exporter: a failure without a reason shows no message.
        f.doc.GetAnalysisObjects()->SetActiveObject(flat);
        // No answer is scripted, and the recorded requests must stay empty: the exporter opens a
        // box only when the data export handed it a reason.
        test::ModalScript script;
        EXPECT_EQ(0, ImageExporter(&f.doc, 1).ExportToFile(none.c_str(), EXPORT_CSV, 2, 1));
        EXPECT_TRUE(script.Requests().empty());
    }
}

// The option given to the constructor decides what a table holds: 0 takes the whole thermogram, 1
// takes the active analysis object. Both exports go to the same path, so the second also shows
// that an existing file is replaced. The first cell tells them apart, the width 4 against the word
// "Length".
TEST(ImageExporter, OptionZeroIgnoresTheActiveLine)
{
    ExportDoc f;
    AnaProfObj* line = f.Line({0, 1}, {3, 1});
    f.doc.GetAnalysisObjects()->SetActiveObject(line);
    const std::string csv = f.dir.File("whole.csv");
    ASSERT_EQ(1, ImageExporter(&f.doc, 0).ExportToFile(csv.c_str(), EXPORT_CSV, 2, 1));
    EXPECT_EQ("4,3", Lines(ReadText(csv))[0]);
    ASSERT_EQ(1, ImageExporter(&f.doc, 1).ExportToFile(csv.c_str(), EXPORT_CSV, 2, 1));
    EXPECT_EQ("Length,4", Lines(ReadText(csv))[0]);
}

TEST(ImageExporter, FailuresOfDataExportsShowTheirReasonAndUnknownFormatsWriteNothing)
{
    ExportDoc f;
    ImageExporter exporter(&f.doc, 0);
    {
        // No MATLAB export in this build: its message in an error box.
        test::ModalScript script;
        // The answers are queued before the export, because the message box asks for one while
        // ExportToFile is still running.
        script.MessageBox(IDOK);
        EXPECT_EQ(0, exporter.ExportToFile(f.dir.File("a.mat").c_str(), EXPORT_MATLAB, 2, 1));
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ("This function needs MATLAB 6 or higher installed on this computer.", script.Requests()[0].text);
        EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), script.Requests()[0].type & MB_ICONMASK);
    }
    {
        // A folder that does not exist: the file error, and no file.
        test::ModalScript script;
        // One answer for each of the two failing exports. The CSV and the binary export both have
        // to report a folder that is missing.
        script.MessageBox(IDOK).MessageBox(IDOK);
        const std::string missing = f.dir.File("gone/t.csv");
        EXPECT_EQ(0, exporter.ExportToFile(missing.c_str(), EXPORT_CSV, 2, 1));
        EXPECT_EQ(0, exporter.ExportToFile(f.dir.File("gone/t.bin").c_str(), EXPORT_BINARY, 2, 1));
        ASSERT_EQ(2u, script.Requests().size());
        EXPECT_FALSE(script.Requests()[0].text.IsEmpty());
        EXPECT_FALSE(script.Requests()[1].text.IsEmpty());
        EXPECT_FALSE(std::filesystem::exists(missing));
    }
    // This device can be opened, but writing to it fails for lack of space. It reaches the failure
    // of the write, where the missing folder above already stops at opening. The device exists
    // only on some systems, hence the check.
    if (std::filesystem::exists("/dev/full"))
    {
        // A full disk: the system's reason, and the device is left alone.
        test::ModalScript script;
        script.MessageBox(IDOK);
        EXPECT_EQ(0, exporter.ExportToFile("/dev/full", EXPORT_CSV, 2, 1));
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_NE(-1, script.Requests()[0].text.Find("/dev/full")) << script.Requests()[0].text.GetString();
        // Cleaning up after a failed write must not remove a target that is no ordinary file.
        EXPECT_TRUE(std::filesystem::exists("/dev/full"));
    }
    {
        test::ModalScript script;
        // None of these numbers is a format the exporter takes, so each gives 0, with no file and
        // no message. The same file name serves all of them, and one check at the end covers the
        // lot.
        for (int format : {0, 32, 256, -1})
            EXPECT_EQ(0, exporter.ExportToFile(f.dir.File("u.x").c_str(), format, 2, 1)) << format;
        // A picture format is no data format, so the function for tables refuses it.
        EXPECT_FALSE(ExportThermoData(f.Thermo(), f.dir.File("u.x").c_str(), EXPORT_PNG));
        EXPECT_FALSE(std::filesystem::exists(f.dir.File("u.x")));
        EXPECT_TRUE(script.Requests().empty());
    }
}

TEST(ImageExporter, BinaryDumpHoldsTheSizeAndEveryValue)
{
    ExportDoc f;
    const std::string path = f.dir.File("t.bin");
    CString error;
    ASSERT_TRUE(ExportThermoBinary(f.Thermo(), path.c_str(), &error));
    const std::string bytes = ReadText(path);
    // Eight bytes of header, the width and the height with four bytes each, then twelve doubles of
    // eight bytes: 8 + 96 = 104.
    ASSERT_EQ(8u + 12u * 8u, bytes.size());
    // Only the lowest byte of each number is looked at. It comes first in the file, and sizes
    // below 128 fit into it.
    EXPECT_EQ(4, bytes[0]);
    EXPECT_EQ(3, bytes[4]);
    double last = 0;
    // Value 11 is the last of the twelve and belongs to (3, 2), as 2 * 4 + 3 = 11. It is copied
    // out because a double at this place in a string need not be aligned. The comparison is exact,
    // since the dump holds the raw bits and no rounded text.
    std::memcpy(&last, bytes.data() + 8 + 11 * 8, 8);
    EXPECT_EQ(f.Value(3, 2), last);
}

TEST(ImageExporter, PicturesDecodeAtTheDrawersSize)
{
    ExportDoc f(40, 30);
    ImageExporter exporter(&f.doc, 0);
    // The cases mix both file formats with several placements, with and without the palette scale.
    // The expected size is measured with the same placement and scale each time, so no pixel
    // counts are written down here.
    struct Case
    {
        int format;
        int placement;
        int scale;
        const char* name;
    } cases[] = {{EXPORT_PNG, 2, 1, "a.png"},
                 {EXPORT_JPEG, 1, 0, "b.jpg"},
                 {EXPORT_PNG, 3, 0, "c.png"},
                 {EXPORT_JPEG, 7, 1, "d.jpg"}};
    for (const Case& c : cases)
    {
        const std::string path = f.dir.File(c.name);
        ASSERT_EQ(1, exporter.ExportToFile(path.c_str(), c.format, c.placement, c.scale)) << c.name;
        const CSize expected = DrawerSize(f.doc, c.placement, c.scale != 0);
        EXPECT_GT(expected.cx, 0);
        EXPECT_EQ(expected, DecodedSize(path)) << c.name;
    }
    {
        // A picture of one pixel.
        ExportDoc tiny(1, 1);
        // The smallest image there can be. Its picture must still have the size the drawer reports
        // and must decode.
        const std::string path = tiny.dir.File("tiny.png");
        ASSERT_EQ(1, ImageExporter(&tiny.doc, 0).ExportToFile(path.c_str(), EXPORT_PNG, 2, 0));
        EXPECT_EQ(DrawerSize(tiny.doc, 2, false), DecodedSize(path));
    }
    // A target that cannot be written fails silently and leaves nothing.
    test::ModalScript script;
    // The picture and metafile exports only return 0 here, unlike the tables, which put their
    // reason into an error box.
    const std::string missing = f.dir.File("gone/a.png");
    EXPECT_EQ(0, exporter.ExportToFile(missing.c_str(), EXPORT_PNG, 2, 1));
    EXPECT_EQ(0, exporter.ExportToFile(f.dir.File("gone/a.emf").c_str(), EXPORT_METAFILE, 2, 1));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(ImageExporter, MetafilePlaysBackToTheBitmapsPixels)
{
    ExportDoc f(40, 30);
    // Written through a path with the system's other separator, as the export of all images
    // builds its paths.
    const std::string path = f.dir.File("a.emf");
    // The file is written under a path with a backslash but looked for under the plain one below,
    // so the exporter has to turn the separator. Otherwise a file with a backslash in its name
    // would appear and GetEnhMetaFile would find nothing.
    ASSERT_EQ(1, ImageExporter(&f.doc, 0).ExportToFile((f.dir.Path() + "\\a.emf").c_str(), EXPORT_METAFILE, 2, 1));
    std::unique_ptr<ThermoDrawerWithScale> drawer(f.doc.GetDisplay().CreateDrawer(2));
    // The reference is drawn straight into a bitmap with the same placement and scale as the
    // export. The handle belongs to this test, which deletes it once the pixels are read.
    HBITMAP direct = f.doc.GetDisplay().RenderToBitmap(*drawer, true);
    ASSERT_NE(nullptr, direct);
    CSize size;
    const std::vector<COLORREF> expected = Pixels(direct, size);
    ::DeleteObject(direct);

    HENHMETAFILE metafile = ::GetEnhMetaFile(path.c_str());
    ASSERT_NE(nullptr, metafile);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap played;
    CClientDC screen(nullptr);
    // Made to match the screen and not the new memory context: that one still holds its initial
    // monochrome bitmap, and a bitmap compatible with it would lose the colours.
    ASSERT_TRUE(played.CreateCompatibleBitmap(&screen, size.cx, size.cy));
    CBitmap* old = dc.SelectObject(&played);
    const CRect rect(0, 0, size.cx, size.cy);
    ::PlayEnhMetaFile(dc.GetSafeHdc(), metafile, &rect);
    // The bitmap has to leave this context before Pixels selects it into its own.
    dc.SelectObject(old);
    ::DeleteEnhMetaFile(metafile);
    CSize playedSize;
    // Every pixel has to be equal, so a shift by a single pixel or a changed colour in the
    // metafile fails the test.
    EXPECT_EQ(expected, Pixels(static_cast<HBITMAP>(played.GetSafeHandle()), playedSize));
    EXPECT_EQ(size, playedSize);
}

TEST(ImageExporter, ReportPictureGoesIntoAStream)
{
    ExportDoc f(40, 30);
    for (int format : {EXPORT_PNG, EXPORT_METAFILE})
    {
        CComPtr<::IStream> stream;
        // The stream makes its own memory and, through the TRUE, frees it with the last release.
        ASSERT_EQ(S_OK, ::CreateStreamOnHGlobal(nullptr, TRUE, &stream));
        ASSERT_TRUE(ImageExporter::SaveToStream(&f.doc, stream, format, CSize(120, 90), 0)) << format;
        STATSTG stat{};
        stream->Stat(&stat, STATFLAG_NONAME);
        EXPECT_GT(stat.cbSize.QuadPart, 16u) << format;
        // Writing leaves the position behind the last byte, so the stream goes back to its start
        // before a decoder reads it.
        LARGE_INTEGER zero{};
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        if (format == EXPORT_PNG)
        {
            std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(stream));
            ASSERT_TRUE(bitmap && bitmap->GetLastStatus() == Gdiplus::Ok);
            EXPECT_EQ(120u, bitmap->GetWidth());
            EXPECT_EQ(90u, bitmap->GetHeight());
            continue;
        }
        // The metafile reads back as a picture of the output size that draws the thermogram.
        Gdiplus::Metafile metafile(stream);
        ASSERT_EQ(Gdiplus::Ok, metafile.GetLastStatus());
        EXPECT_EQ(120u, metafile.GetWidth());
        EXPECT_EQ(90u, metafile.GetHeight());
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap played;
        CClientDC screen(nullptr);
        ASSERT_TRUE(played.CreateCompatibleBitmap(&screen, 120, 90));
        CBitmap* old = dc.SelectObject(&played);
        // The ground is painted in a colour the picture is not expected to contain. If a single
        // pixel of it is left after playback, the metafile did not fill its 120 x 90 frame.
        dc.FillSolidRect(0, 0, 120, 90, RGB(1, 2, 3));
        {
            // The inner block ends the Graphics object before the bitmap is taken out of the
            // context, so all drawing has reached the bitmap when its pixels are read.
            Gdiplus::Graphics graphics(dc.GetSafeHdc());
            EXPECT_EQ(Gdiplus::Ok, graphics.DrawImage(&metafile, 0, 0, 120, 90));
        }
        dc.SelectObject(old);
        CSize size;
        const std::vector<COLORREF> pixels = Pixels(static_cast<HBITMAP>(played.GetSafeHandle()), size);
        EXPECT_EQ(0, std::count(pixels.begin(), pixels.end(), RGB(1, 2, 3))) << "the picture covers its frame";
    }
    // Without a stream there is nothing to write to, and a table format is refused because only
    // pictures go into a report. Both give false.
    EXPECT_FALSE(ImageExporter::SaveToStream(&f.doc, nullptr, EXPORT_PNG, CSize(120, 90), 0));
    CComPtr<::IStream> stream;
    ASSERT_EQ(S_OK, ::CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    EXPECT_FALSE(ImageExporter::SaveToStream(&f.doc, stream, EXPORT_CSV, CSize(120, 90), 0));
}

namespace
{
// The pixels of a report picture of the document as the report's image clipart draws it (the drawer
// of the picture's size), here into a colour bitmap of that size. Without the palette scale the image
// fills the picture, so what reaches past the image is cut.
std::vector<COLORREF> ReportPicturePixels(ThermoDoc& doc, CSize size, bool withScale)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size.cx;
    // The negative height puts the top row first in memory, and 32 bits a pixel keep the exact
    // colours that the label test searches for.
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return {};
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), bitmap);
    ThermoDrawerStandard drawer(&doc, size, GetReportBackgroundColor());
    CRect out;
    drawer.Draw(out, &dc, withScale);
    std::vector<COLORREF> pixels;
    // Pixels are taken only when the drawer used exactly the size asked for. In every other case
    // the result is empty, which the callers catch by comparing it with width times height before
    // they index into it.
    if (out.Size() == size)
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x)
                pixels.push_back(dc.GetPixel(x, y) & 0xFFFFFF);
    ::SelectObject(dc.GetSafeHdc(), old);
    ::DeleteObject(bitmap);
    return pixels;
}

// The smallest rectangle holding the pixels that pass; empty when none does.
template <class Pass> CRect PixelBounds(CSize size, Pass pass)
{
    // The union with an empty rectangle is the other rectangle, so the first pixel that passes
    // sets the bounds. Right and bottom are exclusive: pixels (3, 2) and (5, 4) give (3, 2, 6, 5),
    // three wide and three high. The index passed on counts row by row, as the pixel vectors do.
    CRect bounds;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            if (pass(size_t(y) * size_t(size.cx) + size_t(x)))
                bounds.UnionRect(bounds, CRect(x, y, x + 1, y + 1));
    return bounds;
}
} // namespace

// The "Two images" report shows each image 220 x 165 pixels: a camera-sized image shrinks to a
// quarter, while label text keeps its size to stay readable. A spot's label stands off its name and
// marker as on screen, the labels stand apart, and the label of an area near the bottom edge stays
// whole inside the picture and clear of the area's outline and number: above the area, or beside it
// where the spot's label takes the room above.
TEST(ImageExporter, LabelsOfASmallReportPictureStandApartAndStayWholeInside)
{
    // Positions are in pixels of the 640 x 480 image. Without the scale the factor is 220 / 640 =
    // 0.34, so the first area ends near row 162 of 165 and leaves no room for a label beneath it.
    // In the second case the spot lies right above the area and takes that room.
    const struct
    {
        const char* what;
        bool withScale;
        POINT spot;
        CRect area;
        bool above; // the area's label has room above the area
    } cases[] = {{"the image alone", false, {300, 200}, CRect(380, 400, 560, 472), true},
                 {"beside its scale, the area below the spot", true, {450, 230}, CRect(390, 340, 520, 470), false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ExportDoc f(640, 480);
        const CSize small(220, 165);
        // The bare picture, taken before any object is added. The test works in layers: bare, with
        // the spot, with the area, with both labels. The difference between two neighbouring
        // layers is what the newer object drew.
        const std::vector<COLORREF> image = ReportPicturePixels(f.doc, small, c.withScale);
        ASSERT_EQ(size_t(small.cx * small.cy), image.size());

        // A spot and an area, each labeled; the boxes filled with colours of their own.
        std::vector<AnaLabelObj*> labels;
        // The object is calculated and marked complete before its label is made. A failed ASSERT
        // in here leaves only the lambda and not the test, so the number of labels is checked
        // after the second call.
        const auto label = [&](AnaObject* object, COLORREF fill)
        {
            object->Calculate(f.Thermo());
            object->SetStateBit(AnaObject::e_StateComplete, true);
            AnaLabelObj* made = CreateLabel(object);
            ASSERT_NE(nullptr, made);
            f.doc.GetAnalysisObjects()->AddObject(made);
            LabelAppearance look = made->GetAppearance();
            // A COLORREF keeps red in its lowest byte, while the label takes alpha, red, green and
            // blue from the top down. The area's RGB(0, 255, 255) is 0x00FFFF00 as a COLORREF and
            // becomes 0xFF00FFFF here, fully opaque.
            look.fillColor =
                0xFF000000 | (DWORD(GetRValue(fill)) << 16) | (DWORD(GetGValue(fill)) << 8) | GetBValue(fill);
            // Hidden for now, so that the next pictures show only the marks of the object itself.
            // All labels are switched on together further down.
            look.show = false;
            made->SetAppearance(look);
            labels.push_back(made);
        };
        // The boxes are found later by exact colour, so these two must appear nowhere else in the
        // picture.
        const COLORREF spotFill = RGB(255, 0, 255), areaFill = RGB(0, 255, 255);
        auto* spot = new AnaPointObj(f.doc.GetAnaObjectOwner(), -1, c.spot);
        f.doc.GetAnalysisObjects()->AddObject(spot);
        label(spot, spotFill);
        // The spot's own marks: its cross and its name.
        const std::vector<COLORREF> spotOnly = ReportPicturePixels(f.doc, small, c.withScale);
        ASSERT_EQ(image.size(), spotOnly.size());
        label(f.Area(e_HistRect, c.area), areaFill);
        ASSERT_EQ(2u, labels.size());
        // The area's own marks: its outline and its number.
        const std::vector<COLORREF> withArea = ReportPicturePixels(f.doc, small, c.withScale);
        ASSERT_EQ(image.size(), withArea.size());
        // Compared with the picture that already holds the spot, so only the area's own marks
        // differ.
        const CRect areaMarks = PixelBounds(small, [&](size_t i) { return withArea[i] != spotOnly[i]; });
        ASSERT_FALSE(areaMarks.IsRectEmpty());
        for (AnaLabelObj* made : labels)
        {
            LabelAppearance look = made->GetAppearance();
            look.show = true;
            made->SetAppearance(look);
        }
        const std::vector<COLORREF> shown = ReportPicturePixels(f.doc, small, c.withScale);
        ASSERT_EQ(image.size(), shown.size());

        const CRect spotMarks = PixelBounds(small, [&](size_t i) { return spotOnly[i] != image[i]; });
        const CRect spotBox = PixelBounds(small, [&](size_t i) { return shown[i] == spotFill; });
        const CRect areaBox = PixelBounds(small, [&](size_t i) { return shown[i] == areaFill; });
        ASSERT_FALSE(spotMarks.IsRectEmpty());
        ASSERT_FALSE(spotBox.IsRectEmpty());
        ASSERT_FALSE(areaBox.IsRectEmpty());
        // Receives the overlap and is never read. What counts is the result of IntersectRect,
        // which is false when the two rectangles share no pixel.
        CRect common;
        EXPECT_FALSE(common.IntersectRect(spotMarks, spotBox)) << "the spot's value stands off its name and marker";
        EXPECT_FALSE(common.IntersectRect(spotMarks, areaBox)) << "the area's label leaves the spot free";
        EXPECT_FALSE(common.IntersectRect(spotBox, areaBox)) << "the two labels stand apart";
        EXPECT_FALSE(common.IntersectRect(areaMarks, areaBox)) << "the area's outline and number stay free";
        // The bottom edge is exclusive, so equal values mean that the label touches the area
        // without covering any of it.
        if (c.above)
            EXPECT_LE(areaBox.bottom, areaMarks.top) << "the area's label stands above the area";
        // Whole: as large as each label's box is with the text at its own size.
        CDC measuring;
        // The box is measured in a context of its own, at the text's normal size. A label cut at
        // the picture's edge, or shrunk along with the image, would show a smaller coloured box
        // than this.
        measuring.CreateCompatibleDC(nullptr);
        EXPECT_EQ(labels[0]->GetBoxRect(&measuring).Size(), spotBox.Size()) << "the spot's label is whole";
        EXPECT_EQ(labels[1]->GetBoxRect(&measuring).Size(), areaBox.Size())
            << "the area's label is whole, not cut at the lower edge";
        f.doc.GetAnalysisObjects()->Clear();
    }
}

// The three arguments are the placement, the kind of copy and the palette scale. Kind 0 puts a
// bitmap on the clipboard and 1 an enhanced metafile; any other kind such as 2 gives false.
TEST(ImageExporter, ClipboardCopiesTheDrawersPicture)
{
    ExportDoc f(40, 30);
    ImageExporter exporter(&f.doc, 1);
    ASSERT_TRUE(exporter.CopyToClipboard(2, 0, 1));
    ASSERT_TRUE(::OpenClipboard(nullptr));
    // The handle stays the clipboard's property: it is read while the clipboard is open and is not
    // deleted here. The result is asserted only after closing, so a failure does not leave the
    // clipboard open.
    auto* bitmap = static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP));
    BITMAP info{};
    const bool got = bitmap && ::GetObject(bitmap, sizeof(info), &info) != 0;
    ::CloseClipboard();
    ASSERT_TRUE(got);
    EXPECT_EQ(DrawerSize(f.doc, 2, true), CSize(info.bmWidth, info.bmHeight));
    ASSERT_TRUE(exporter.CopyToClipboard(1, 1, 0));
    EXPECT_TRUE(::IsClipboardFormatAvailable(CF_ENHMETAFILE));
    EXPECT_FALSE(exporter.CopyToClipboard(1, 2, 0)) << "only bitmaps and metafiles";
}

TEST(ImageExporter, AnsiToBstrConvertsOrGivesNull)
{
    EXPECT_EQ(nullptr, AnsiToBstr(nullptr));
    BSTR text = AnsiToBstr("Pump 4");
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(std::u16string(u"Pump 4"), std::u16string(text, ::SysStringLen(text)));
    ::SysFreeString(text);
    BSTR empty = AnsiToBstr("");
    // An empty text gives a real string of length zero. The pointer has to be checked as well,
    // since SysStringLen also gives 0 for null. The caller frees what it gets.
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, ::SysStringLen(empty));
    ::SysFreeString(empty);
}
} // namespace quarnet

namespace quarnet
{
namespace
{
// A gradient frame under a name of its own; one whose file vanished cannot be read.
class NamedFrame : public GradientImage
{
public:
    // The shift goes onto the first raw value, so that frames of an otherwise equal gradient
    // differ from each other. An unreadable frame still has its name, which the error question
    // needs.
    NamedFrame(const CString& name, int shift, bool readable = true)
        : GradientImage(8, 6), m_name(name), m_shift(shift), m_readable(readable)
    {
    }
    CString GetFileName() override { return m_name; }
    int LoadThermo(CThermo* thermo, unsigned flags) override
    {
        // Returning 0 is how a frame says that it could not be loaded. The raw values are touched
        // only after the gradient has been filled in.
        if (!m_readable || !GradientImage::LoadThermo(thermo, flags))
            return 0;
        thermo->m_raw[0] = static_cast<WORD>(thermo->m_raw[0] + m_shift);
        return 1;
    }

private:
    CString m_name;
    int m_shift;
    bool m_readable;
};

struct ImageSetDoc
{
    // The frames a, b, c ... (three unless more are named), those at the unreadable places without
    // their files; the second on show (the first when the second cannot be read).
    explicit ImageSetDoc(std::vector<CString> frameNames = {"a.irsu", "b.irsu", "c.irsu"},
                         std::vector<int> unreadable = {})
        : names(std::move(frameNames))
    {
        CScreenDPIInfo::Instance().SetDPI(96, 96);
        PreloadImageVector frames;
        // The place in the list doubles as the shift: frame a keeps its gradient, b gets 1 more on
        // its first raw value and c gets 2 more.
        for (size_t i = 0; i < names.size(); ++i)
        {
            const bool readable = std::find(unreadable.begin(), unreadable.end(), int(i)) == unreadable.end();
            frames.push_back(CRefcountPtr<CPreloadImage>(new NamedFrame(names[i], int(i), readable)));
        }
        EXPECT_TRUE(doc.GetImageSequence()->AppendFrames(frames, 1));
        // Showing an unreadable frame would drop it before the test begins.
        const bool secondReadable = std::find(unreadable.begin(), unreadable.end(), 1) == unreadable.end();
        EXPECT_EQ(1, doc.SelectFrame(secondReadable ? 1 : 0));
        // The folder browser picks folders that exist.
        std::filesystem::create_directories(Folder());
    }
    // A folder below the temporary one, so that Written sees nothing but exported files.
    std::string Folder() const { return dir.File("out"); }
    std::vector<std::string> Written() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(Folder()))
            files.push_back(entry.path().filename().string());
        // A directory is listed in no fixed order, so the names are sorted before they are
        // compared with the expected list.
        std::sort(files.begin(), files.end());
        return files;
    }

    // The names come first because the constructor moves its argument into them before anything
    // else is set up. The document is last, so it goes before the application object and the
    // folders do.
    std::vector<CString> names;
    test::ScopedQuarnetRoot root;
    CWinApp app{"ExportAllImagesTest"};
    test::TempDir dir;
    ThermoDoc doc;
};
} // namespace

TEST(ExportAllImages, PicturesOfEveryFrameAreNamedAfterTheirImages)
{
    ImageSetDoc f;
    test::ModalScript script;
    // The answers stand in the order of the questions: the folder, then placement and scale, then
    // the final message.
    script.FolderDialog(f.Folder().c_str()).Dialog(IDOK).MessageBox(IDOK);
    ExportAllImages(&f.doc, EXPORT_JPEG);
    ASSERT_EQ(3u, script.Requests().size());
    EXPECT_EQ(CDialogClipImage::IDD, script.Requests()[1].templateId) << "placement and scale";
    EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), script.Requests()[2].type & MB_ICONMASK);
    EXPECT_EQ("Images were successfully exported to '" + f.Folder() + "'.", std::string(script.Requests()[2].text));
    for (const CString& name : f.names)
    {
        // The picture's ending is added behind the whole image name, so a.irsu becomes a.irsu.jpg.
        const std::string path = f.Folder() + "/" + name.GetString() + ".jpg";
        // The dialog was confirmed without changes, so its starting values, placement 1 with the
        // palette scale, decide the size.
        EXPECT_EQ(DrawerSize(f.doc, 1, true), DecodedSize(path)) << path;
    }
    EXPECT_EQ(1, f.doc.GetCurrentFrameIndex()) << "the frame on show comes back";
}

TEST(ExportAllImages, NoAfterAFailureStopsWithoutTheSuccessMessage)
{
    ImageSetDoc f;
    // A folder in the way of the second picture.
    std::filesystem::create_directories(f.Folder() + "/b.irsu.png");
    test::ModalScript script;
    // The single box answered here is the question about the second image. With No the loop ends:
    // the first picture stays, the third is not tried, and the box for success never opens.
    script.FolderDialog(f.Folder().c_str()).Dialog(IDOK).MessageBox(IDNO);
    ExportAllImages(&f.doc, EXPORT_PNG);
    ASSERT_EQ(3u, script.Requests().size());
    EXPECT_EQ("An error occurred while exporting 'b.irsu'. Continue?", std::string(script.Requests()[2].text));
    EXPECT_EQ(static_cast<UINT>(MB_YESNO), script.Requests()[2].type & MB_TYPEMASK);
    EXPECT_TRUE(std::filesystem::exists(f.Folder() + "/a.irsu.png"));
    EXPECT_FALSE(std::filesystem::exists(f.Folder() + "/c.irsu.png"));
    EXPECT_EQ(1, f.doc.GetCurrentFrameIndex());
}

TEST(ExportAllImages, TablesWithAnActiveLineHoldEachFramesProfile)
{
    ImageSetDoc f;
    // The line is neither fitted to the image nor calculated here, so each table can hold a
    // profile only if the export sees to that for every frame.
    auto* line = new AnaProfObj(f.doc.GetAnaObjectOwner(), -1, e_ProfLine, CRect(0, 0, 1, 1));
    line->SetEndPoints({0, 0}, {3, 0});
    f.doc.GetAnalysisObjects()->AddObject(line);
    f.doc.GetAnalysisObjects()->SetActiveObject(line);
    {
        // Cancelling the folder asks nothing more.
        test::ModalScript script;
        // An empty path stands for a cancelled folder dialog. The script has no further answer, so
        // the export has to end right there.
        script.FolderDialog("");
        ExportAllImages(&f.doc, EXPORT_CSV);
    }
    test::ModalScript script;
    script.FolderDialog(f.Folder().c_str()).MessageBox(IDOK);
    ExportAllImages(&f.doc, EXPORT_CSV);
    ASSERT_EQ(2u, script.Requests().size()) << "tables ask for no placement";
    for (const CString& name : f.names)
    {
        const std::vector<std::string> lines = Lines(ReadText(f.Folder() + "/" + name.GetString() + ".csv"));
        ASSERT_FALSE(lines.empty()) << name.GetString();
        // Each file has to start with the heading of a profile. A table of the whole frame would
        // start with its size, "8,6".
        EXPECT_EQ(0u, lines[0].find("Length,")) << name.GetString();
    }
}

TEST(ExportAllImages, AFrameThatCannotBeReadAsksToGoOnAndNoFrameIsSkippedOrWrittenTwice)
{
    // Each case names the places without a file, the images asked about in order, and the files
    // left at the end. With b unreadable, it drops out and c moves to place 1; a loop that simply
    // went on to place 2 would miss c.
    struct Case
    {
        std::vector<int> unreadable;
        std::vector<std::string> asked;
        std::vector<std::string> written;
    } cases[] = {
        // The frame after an unreadable one moves into its place and is still written.
        {{1}, {"b.irsu"}, {"a.irsu.csv", "c.irsu.csv", "d.irsu.csv"}},
        // The last one: the document falls back to the frame before, which is not written again.
        {{3}, {"d.irsu"}, {"a.irsu.csv", "b.irsu.csv", "c.irsu.csv"}},
        {{1, 2}, {"b.irsu", "c.irsu"}, {"a.irsu.csv", "d.irsu.csv"}},
    };
    for (const Case& c : cases)
    {
        ImageSetDoc f({"a.irsu", "b.irsu", "c.irsu", "d.irsu"}, c.unreadable);
        test::ModalScript script;
        script.FolderDialog(f.Folder().c_str());
        // One Yes for each unreadable frame, then OK for the success message. Together with the
        // folder dialog this makes two requests more than there are questions.
        for (size_t i = 0; i < c.asked.size(); ++i)
            script.MessageBox(IDYES);
        script.MessageBox(IDOK);
        ExportAllImages(&f.doc, EXPORT_CSV);
        ASSERT_EQ(c.asked.size() + 2, script.Requests().size());
        for (size_t i = 0; i < c.asked.size(); ++i)
        {
            // Request 0 is the folder dialog, so the first question is request 1.
            EXPECT_EQ("An error occurred while exporting '" + c.asked[i] + "'. Continue?",
                      std::string(script.Requests()[i + 1].text));
            EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), script.Requests()[i + 1].type & MB_ICONMASK);
        }
        EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), script.Requests().back().type & MB_ICONMASK)
            << "going on after each question ends with the success message";
        EXPECT_EQ(c.written, f.Written());
    }
    // No after a frame that cannot be read: no success message.
    ImageSetDoc f({"a.irsu", "b.irsu", "c.irsu"}, {0});
    test::ModalScript script;
    script.FolderDialog(f.Folder().c_str()).MessageBox(IDNO);
    ExportAllImages(&f.doc, EXPORT_CSV);
    EXPECT_EQ(2u, script.Requests().size());
    EXPECT_TRUE(f.Written().empty());
}
} // namespace quarnet

namespace quarnet
{
TEST(AviExport, FrameRateProposalsAndTypedRates)
{
    // Proposals are whole numbers kept between 1 and 100: 0.3 rises to 1 and 250 falls to 100.
    // Between the limits they are rounded, 14.5 to 15, unless the last argument asks for
    // truncation. A rate that is not a number gives the lower limit.
    EXPECT_EQ(1, ProposeAviFrameRate(0.3));
    EXPECT_EQ(100, ProposeAviFrameRate(250));
    EXPECT_EQ(15, ProposeAviFrameRate(14.5));
    EXPECT_EQ(14, ProposeAviFrameRate(14.5, true)) << "the 3D export truncates";
    EXPECT_EQ(1, ProposeAviFrameRate(std::nan("")));
    // Window frames take their width to a step of 4 by adding the width modulo 4.
    EXPECT_EQ(104, AviFrameWidth(102, 4));
    EXPECT_EQ(102, AviFrameWidth(101, 4));
    EXPECT_EQ(100, AviFrameWidth(100, 4));
    // The 15 passed below is the proposal, which comes back for text that holds no number, such as
    // "abc" or an empty field. Numbers are held to the limits, so "0" and "-3" give 1 and "1000"
    // gives 100. A space behind the number does no harm.
    struct Case
    {
        const char* text;
        bool whole;
        double rate;
    } cases[] = {{"0", true, 1},        {"1000", true, 100}, {"abc", true, 15}, {"14,5", true, 15},
                 {"14.5", false, 14.5}, {"", false, 15},     {"-3", false, 1},  {"25 ", true, 25}};
    for (const Case& c : cases)
        EXPECT_EQ(c.rate, CDialogFrameRate::ParseRate(c.text, 15, c.whole)) << c.text;
}

TEST(AviExport, ViewsFollowOncePerUpdateIntervalOfVideoTime)
{
    // At 25 frames a second, 0.25 seconds of video are 6.25 frames. Updates fall on the first
    // frame at or after each multiple: 0, 6.25, 12.5, 18.75 and 25 give the frames 0, 7, 13, 19
    // and 25. The multiples are not rounded on the way, so the steps vary between 6 and 7.
    AviViewUpdatePacer pacer(25, 0.25, 0);
    std::vector<int> forced;
    for (int i = 0; i < 26; ++i)
        if (pacer.Next())
            forced.push_back(i);
    EXPECT_EQ((std::vector<int>{0, 7, 13, 19, 25}), forced);
    // With 1 as the last argument the interval no longer counts, and the views follow every frame.
    AviViewUpdatePacer every(25, 0.25, 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(every.Next());
}

TEST(AviExport, TheThermogramVideoHoldsEveryFrameAsTheDrawerDrawsIt)
{
    ImageSetDoc f;
    const std::string path = f.dir.File("video.avi");
    {
        test::ModalScript script;
        // Four questions in order: the file, the frame rate, placement and scale, and the closing
        // message. The callback runs while the rate dialog is open; it checks that a proposal is
        // filled in and then types 12, which the video's header must show later.
        script.FileDialog({CString(path.c_str())})
            .Dialog(IDOK,
                    [](CWnd& dialog)
                    {
                        CString proposal;
                        dialog.GetDlgItemText(CDialogFrameRate::IDC_RATE, proposal);
                        EXPECT_FALSE(proposal.IsEmpty());
                        EXPECT_TRUE(test::SaveGalleryWindow(dialog, "avi-frame-rate-dialog.png"));
                        dialog.SetDlgItemText(CDialogFrameRate::IDC_RATE, "12");
                    })
            .Dialog(IDOK)
            .MessageBox(IDOK);
        EXPECT_TRUE(AviExportSource(&f.doc).ExportThermogram());
        ASSERT_EQ(4u, script.Requests().size());
        EXPECT_EQ(CDialogClipImage::IDD, script.Requests()[2].templateId);
        EXPECT_EQ("Images were successfully exported to '" + path + "'.", std::string(script.Requests()[3].text));
    }
    EXPECT_EQ(1, f.doc.GetCurrentFrameIndex()) << "the frame on show comes back";
    // Opened only after the export has returned, so this reads the finished file from disk.
    AviManager manager(path.c_str());
    CRefcountPtr<AviVideoInputStream> stream;
    ASSERT_EQ(1, manager.GetVideoStream(0, &stream));
    const CSize size = DrawerSize(f.doc, 1, true);
    EXPECT_EQ(3, stream->GetFrameCount());
    EXPECT_EQ(size.cx, stream->GetWidth());
    EXPECT_EQ(size.cy, stream->GetHeight());
    EXPECT_DOUBLE_EQ(12.0, stream->GetFrameRate());
    // The first frame is the drawer's picture of the first image.
    ASSERT_EQ(1, f.doc.SelectFrame(0));
    // Placement 1 with the scale, the same values the dialog had when it was confirmed unchanged.
    // Any other pair would give a picture of another size or content.
    AviExporterDrawerThermoPicture drawer(&f.doc, 1, 1);
    HBITMAP picture = drawer.DrawFrame();
    ASSERT_NE(nullptr, picture);
    BITMAPINFO request{};
    request.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    request.bmiHeader.biWidth = size.cx;
    // A positive height asks for the bottom row first, the order in which the frame read from the
    // video is compared.
    request.bmiHeader.biHeight = size.cy;
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 24;
    // Rows of a 24 bit picture are padded to a multiple of four bytes: a width of 101 needs 303
    // bytes and takes 304.
    std::vector<unsigned char> expected(static_cast<size_t>((size.cx * 3 + 3) & ~3) * size.cy);
    ASSERT_EQ(size.cy, ::GetDIBits(nullptr, picture, 0, size.cy, expected.data(), &request, DIB_RGB_COLORS));
    ::DeleteObject(picture);
    std::vector<unsigned char> first;
    // The result is the number of bytes in the frame. The buffer may be longer than that, so it is
    // cut to this length before the comparison.
    ASSERT_EQ(static_cast<long>(expected.size()), stream->ReadFrame(0, &first));
    first.resize(expected.size());
    EXPECT_TRUE(first == expected);
}

TEST(AviExport, AnUnwritablePlaceEndsWithTheErrorAndCancelsWriteNothing)
{
    ImageSetDoc f;
    const std::string path = f.dir.File("gone/video.avi");
    {
        test::ModalScript script;
        // The missing folder shows only when the file is made, so all three dialogs are answered
        // first and the error box comes fourth.
        script.FileDialog({CString(path.c_str())}).Dialog(IDOK).Dialog(IDOK).MessageBox(IDOK);
        EXPECT_FALSE(AviExportSource(&f.doc).ExportThermogram());
        ASSERT_EQ(4u, script.Requests().size());
        EXPECT_EQ("Saving video to '" + path + "' ended with error 1.", std::string(script.Requests()[3].text));
        EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), script.Requests()[3].type & MB_ICONMASK);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    // Cancels at each of the three dialogs in turn: the file, the frame rate, then placement and
    // scale. An empty list of files stands for a cancelled file dialog. No message box is scripted
    // in any round, and no file may be left.
    for (int cancelled = 0; cancelled < 3; ++cancelled)
    {
        const std::string other = f.dir.File("c.avi");
        test::ModalScript script;
        if (cancelled == 0)
            script.FileDialog({});
        else if (cancelled == 1)
            script.FileDialog({CString(other.c_str())}).Dialog(IDCANCEL);
        else
            script.FileDialog({CString(other.c_str())}).Dialog(IDOK).Dialog(IDCANCEL);
        EXPECT_FALSE(AviExportSource(&f.doc).ExportThermogram());
        EXPECT_FALSE(std::filesystem::exists(other)) << cancelled;
    }
}
namespace
{
// A main window whose progress display is cancelled at the given call.
class CancellingProgress : public CWnd, public IUserInfo
{
public:
    void ShowText(const CString&) override {}
    void BeginProgress(const CString&, int, int) override {}
    void SetProgress(int) override {}
    // Counts from 1 and returns 0, the sign to stop, at the chosen call. Only this method counts;
    // the others of the progress display do nothing.
    int Progress(double) override { return ++calls == cancelAt ? 0 : 1; }
    int calls = 0;
    int cancelAt = 2;
};
} // namespace

TEST(AviExport, ACancelLeavesAShorterClosedVideoAndNoMessage)
{
    // Made first, so it outlives the application that points at it.
    CancellingProgress progress;
    ImageSetDoc f;
    // The export finds its progress display through the application's main window, so setting the
    // pointer is enough to have it cancelled.
    f.app.m_pMainWnd = &progress;
    const std::string path = f.dir.File("short.avi");
    {
        test::ModalScript script;
        script.FileDialog({CString(path.c_str())}).Dialog(IDOK).Dialog(IDOK);
        EXPECT_FALSE(AviExportSource(&f.doc).ExportThermogram());
        EXPECT_EQ(3u, script.Requests().size()) << "no message after the cancel";
    }
    // Taken back before the end of the test, so the application no longer points at the window
    // when both are destroyed.
    f.app.m_pMainWnd = nullptr;
    EXPECT_EQ(1, f.doc.GetCurrentFrameIndex()) << "the frame on show comes back";
    AviManager manager(path.c_str());
    CRefcountPtr<AviVideoInputStream> stream;
    ASSERT_EQ(1, manager.GetVideoStream(0, &stream));
    // The second progress call cancels after the second frame has been written, so two of the
    // three frames are in the file. That the stream opens at all shows that the video was closed
    // properly in spite of the cancel.
    EXPECT_EQ(2, stream->GetFrameCount());
}
} // namespace quarnet
