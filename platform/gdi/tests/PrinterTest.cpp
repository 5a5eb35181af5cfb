// The PDF printer: print jobs through StartDoc, StartPage, EndPage and EndDoc, the pages read back with
// pdftoppm, and the job's errors (pages outside a job, a file that cannot be written, abandoned jobs).
#include "gdi/Printer.h"
#include "gdi/DC.h"
#include "gdi/Gdi.h"

#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
bool HavePdfTools()
{
    return std::system("pdftoppm -v >/dev/null 2>&1") == 0;
}

struct GrayPage
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    // Share of pixels darker than mid grey within a rectangle given in fractions of the page.
    double DarkShare(double x0, double y0, double x1, double y1) const
    {
        int dark = 0, all = 0;
        for (int y = static_cast<int>(height * y0); y < static_cast<int>(height * y1); ++y)
            for (int x = static_cast<int>(width * x0); x < static_cast<int>(width * x1); ++x, ++all)
                dark += pixels[static_cast<size_t>(y) * width + x] < 128;
        return all ? static_cast<double>(dark) / all : 0.0;
    }
};

// The pages of a PDF file in grey (pdftoppm, binary PGM at a low resolution).
std::vector<GrayPage> RenderPdf(const std::string& pdf, const std::string& prefix)
{
    std::vector<GrayPage> pages;
    const std::string cmd = "pdftoppm -r 20 -gray '" + pdf + "' '" + prefix + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
        return pages;
    for (int i = 1; i < 100; ++i)
    {
        std::string file;
        for (const char* pattern : {"%s-%d.pgm", "%s-%02d.pgm", "%s-%03d.pgm"})
        {
            char name[1024];
            std::snprintf(name, sizeof(name), pattern, prefix.c_str(), i);
            if (std::filesystem::exists(name))
                file = name;
        }
        if (file.empty())
            break;
        std::ifstream in(file, std::ios::binary);
        std::string magic;
        GrayPage page;
        int maxval = 0;
        in >> magic >> page.width >> page.height >> maxval;
        in.get();
        if (magic != "P5" || page.width <= 0 || page.height <= 0 || maxval != 255)
            break;
        page.pixels.resize(static_cast<size_t>(page.width) * page.height);
        in.read(reinterpret_cast<char*>(page.pixels.data()), static_cast<std::streamsize>(page.pixels.size()));
        pages.push_back(std::move(page));
    }
    return pages;
}

quarnet::gdi::PrinterSettings Settings(const std::string& output, int dpi = 100)
{
    quarnet::gdi::PrinterSettings s;
    s.output = output;
    s.dpi = dpi;
    return s;
}

TEST(Printer, AJobWritesItsPagesAsAPdfFile)
{
    if (!HavePdfTools())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    quarnet::test::TempDir dir;
    const std::string pdf = dir.File("job.pdf");
    CDC dc;
    ASSERT_TRUE(dc.Attach(quarnet::gdi::CreatePrinterDC(Settings(pdf))));
    EXPECT_TRUE(quarnet::gdi::IsPrinterDC(dc));
    EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 100);
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 827); // A4 at 100 dpi
    EXPECT_EQ(dc.GetDeviceCaps(VERTRES), 1169);

    EXPECT_GT(dc.StartDoc("Diagram"), 0);
    ASSERT_GT(dc.StartPage(), 0);
    // The left half of the page black, as a printout of a picture would be.
    dc.FillSolidRect(0, 0, 413, 1169, RGB(0, 0, 0));
    ASSERT_GT(dc.EndPage(), 0);
    ASSERT_GT(dc.EndDoc(), 0);
    EXPECT_EQ(quarnet::gdi::PrinterPagesWritten(dc), 1);
    EXPECT_EQ(quarnet::gdi::PrinterOutputPath(dc), pdf);

    const std::vector<GrayPage> pages = RenderPdf(pdf, dir.File("page"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_GT(pages[0].DarkShare(0.05, 0.05, 0.45, 0.95), 0.95);
    EXPECT_LT(pages[0].DarkShare(0.55, 0.05, 0.95, 0.95), 0.01);
}

TEST(Printer, PagesOutsideAJobAndUnwritableFilesFailWithoutAFile)
{
    quarnet::test::TempDir dir;
    CDC dc;
    ASSERT_TRUE(dc.Attach(quarnet::gdi::CreatePrinterDC(Settings(dir.File("a.pdf")))));
    // Pages need a job, and a page its StartPage.
    EXPECT_EQ(dc.StartPage(), SP_ERROR);
    EXPECT_EQ(dc.EndPage(), SP_ERROR);
    EXPECT_EQ(dc.EndDoc(), SP_ERROR);
    // Drawing outside a page goes nowhere and harms nothing.
    dc.FillSolidRect(0, 0, 10, 10, RGB(0, 0, 0));

    // A job whose file cannot be made fails at once.
    DOCINFO info;
    info.lpszDocName = "x";
    const std::string unwritable = dir.File("no/such/folder/x.pdf");
    info.lpszOutput = unwritable.c_str();
    EXPECT_EQ(dc.StartDoc(&info), SP_ERROR);
    EXPECT_FALSE(std::filesystem::exists(unwritable));

    // A job with no page writes no file.
    EXPECT_GT(dc.StartDoc("empty"), 0);
    EXPECT_EQ(dc.EndDoc(), SP_ERROR);
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.pdf")));

    // An aborted job leaves nothing behind, nor does a context deleted in the middle of a job.
    EXPECT_GT(dc.StartDoc("aborted"), 0);
    EXPECT_GT(dc.StartPage(), 0);
    EXPECT_GT(dc.EndPage(), 0);
    EXPECT_GT(dc.AbortDoc(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.pdf")));
    EXPECT_GT(dc.StartDoc("dropped"), 0);
    EXPECT_GT(dc.StartPage(), 0);
    dc.DeleteDC();
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.pdf")));

    // A context for a printer this system does not have is refused.
    CDC other;
    EXPECT_FALSE(other.CreateDC(nullptr, "Some Laser", nullptr, nullptr));
}

TEST(Printer, DevModeSettingsAreReadWithinBounds)
{
    struct Case
    {
        DWORD fields;
        short paper, orientation, quality, width, length;
        int wantWidth, wantLength, wantDpi;
        bool landscape;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 2100, 2970, 300, false}, // nothing set: A4, 300 dpi
        {DM_PAPERSIZE | DM_ORIENTATION, DMPAPER_LETTER, DMORIENT_LANDSCAPE, 0, 0, 0, 2159, 2794, 300, true},
        {DM_PRINTQUALITY, 0, 0, 600, 0, 0, 2100, 2970, 600, false},
        {DM_PRINTQUALITY, 0, 0, 30000, 0, 0, 2100, 2970, 300, false}, // absurd: default
        {DM_PRINTQUALITY, 0, 0, -3, 0, 0, 2100, 2970, 300, false},    // draft codes: default
        {DM_PAPERWIDTH | DM_PAPERLENGTH, 0, 0, 0, 1000, 1500, 1000, 1500, 300, false},
        {DM_PAPERWIDTH | DM_PAPERLENGTH, 0, 0, 0, -5, 32000, 2100, 2970, 300, false}, // out of range: kept
        {DM_PAPERSIZE, 999, 0, 0, 0, 0, 2100, 2970, 300, false},                      // unknown paper: kept
    };
    for (const Case& c : cases)
    {
        DEVMODE dm{};
        dm.dmFields = c.fields;
        dm.dmPaperSize = c.paper;
        dm.dmOrientation = c.orientation;
        dm.dmPrintQuality = c.quality;
        dm.dmPaperWidth = c.width;
        dm.dmPaperLength = c.length;
        const quarnet::gdi::PrinterSettings s = quarnet::gdi::SettingsFromDevMode(&dm);
        EXPECT_EQ(s.paperWidth, c.wantWidth) << c.fields << " " << c.paper;
        EXPECT_EQ(s.paperLength, c.wantLength) << c.fields;
        EXPECT_EQ(s.dpi, c.wantDpi) << c.quality;
        EXPECT_EQ(s.landscape, c.landscape);
    }
    // Written and read back, the settings stay the same.
    quarnet::gdi::PrinterSettings s;
    s.landscape = true;
    s.dpi = 150;
    DEVMODE dm{};
    quarnet::gdi::FillDevMode(s, dm);
    const quarnet::gdi::PrinterSettings back = quarnet::gdi::SettingsFromDevMode(&dm);
    EXPECT_TRUE(back.landscape);
    EXPECT_EQ(back.dpi, 150);
    EXPECT_STREQ(dm.dmDeviceName, "PDF");
}

TEST(Printer, TheDefaultFileIsNamedAfterTheDocumentAndNeverReplacesOne)
{
    quarnet::test::ScopedQuarnetRoot root;
    const std::string first = quarnet::gdi::DefaultPrintFileFor("Report: 12/05?");
    EXPECT_EQ(std::filesystem::path(first).filename().string(), "Report_ 12_05_.pdf");
    std::ofstream(first) << "taken";
    const std::string second = quarnet::gdi::DefaultPrintFileFor("Report: 12/05?");
    EXPECT_EQ(std::filesystem::path(second).filename().string(), "Report_ 12_05_ (2).pdf");
    EXPECT_EQ(std::filesystem::path(quarnet::gdi::DefaultPrintFileFor("")).filename().string(), "Document.pdf");
}
} // namespace
