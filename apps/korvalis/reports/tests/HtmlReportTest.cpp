// The HTML report page: list blocks, the translation of marked texts, the template choice, the tag
// handlers' texts and pictures, the data folder and its name, the shipped template end to end
// through command 210's path, and templates and outputs that are broken.
#include "korvalis/reports/HtmlReport.h"

#include "afx/WinApp.h"
#include "basalt/ScreenDPIInfo.h"
#include "gdi/GdiPlus.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/FilterCommands.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/PreviewTestSupport.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/ThermoCorrectionScope.h"
#include "korvalis/reports/HtmlTagHandlers.h"
#include "korvalis/shell/PreviewPictureWindow.h"
#include "shell/ShellExecute.h"
#include "testsupport/EnvironmentScope.h"
#include "testsupport/FifoWatchdog.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/FullDisk.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"
#include "testsupport/UnwritablePath.h"
#include "testsupport/UserLocaleScope.h"
#include "win/RegularFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
using test::CompileGermanNumbers;
using test::EnvironmentScope;
namespace fs = std::filesystem;
using testing::GradientImage;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The size of a picture file as the picture decoders read it; (0, 0) when it does not decode.
CSize DecodedSize(const std::string& path)
{
    std::u16string wide;
    for (char c : path)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromFile(wide.c_str()));
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok)
        return CSize(0, 0);
    return CSize(static_cast<int>(bitmap->GetWidth()), static_cast<int>(bitmap->GetHeight()));
}

bool IsJpeg(const std::string& path)
{
    const std::string bytes = ReadText(path);
    return bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 && DecodedSize(path).cx > 0;
}

// The picture sources of a page as Python's HTML parser reads them.
std::vector<std::string> PictureSources(const std::string& page, const std::string& work)
{
    const std::string sources = work + "/sources.txt";
    const std::string command = "python3 -c \"import html.parser,sys\n"
                                "class P(html.parser.HTMLParser):\n"
                                "  def handle_starttag(self,tag,attrs):\n"
                                "    if tag=='img': print(dict(attrs)['src'])\n"
                                "p=P(); p.feed(open(sys.argv[1],encoding='utf-8').read()); p.close()\" '" +
                                page + "' > '" + sources + "'";
    EXPECT_EQ(0, std::system(command.c_str()));
    return Lines(ReadText(sources));
}

// The desktop's opener replaced for a scope: what it was asked to open.
class OpenedFiles
{
public:
    OpenedFiles()
    {
        m_previous = shell::SetOpenHook(
            [this](const CString& verb, const CString& file)
            {
                files.push_back(file);
                return verb == "open";
            });
    }
    ~OpenedFiles() { shell::SetOpenHook(m_previous); }
    OpenedFiles(const OpenedFiles&) = delete;
    OpenedFiles& operator=(const OpenedFiles&) = delete;
    std::vector<CString> files;

private:
    shell::OpenHook m_previous;
};

// A document showing a gradient thermogram, with the objects the test places, and a report whose
// template, output and data folder lie in a temporary folder.
struct ReportFixture
{
    explicit ReportFixture(int width = 40, int height = 30)
    {
        CScreenDPIInfo::Instance().SetDPI(96, 96);
        EXPECT_TRUE(doc.ShowLiveImage(GradientImage::Make(width, height), 1));
        fs::create_directories(dir.File("page_data"));
        report.SetTemplatePath(dir.File("template.html").c_str());
        report.SetOutputPath(dir.File("page.html").c_str());
        report.SetDataFolder(dir.File("page_data").c_str(), "page_data");
    }
    CThermo* Thermo() { return doc.GetThermo(); }
    AnaPointObj* Spot(int x, int y)
    {
        auto* spot = new AnaPointObj(doc.GetAnaObjectOwner(), -1, POINT{x, y});
        doc.GetAnalysisObjects()->AddObject(spot);
        spot->Calculate(Thermo());
        return spot;
    }
    AnaProfObj* Line(POINT a, POINT b)
    {
        auto* line = new AnaProfObj(doc.GetAnaObjectOwner(), -1, e_ProfLine, CRect(0, 0, 1, 1));
        line->SetEndPoints(a, b);
        line->UpdateGeometry(Thermo()->GetImageRect());
        line->Calculate(Thermo());
        doc.GetAnalysisObjects()->AddObject(line);
        return line;
    }
    AnaHistObj* Area(const CRect& rect)
    {
        auto* area = new AnaHistObj(doc.GetAnaObjectOwner(), -1, e_HistRect, rect);
        area->UpdateGeometry(Thermo()->GetImageRect());
        doc.GetAnalysisObjects()->AddObject(area);
        area->Calculate(Thermo());
        return area;
    }
    CString SpotValue(AnaPointObj* spot) { return T2SU(Thermo(), spot->GetValue(), -1, 1); }
    // Command 210's path with the shipped templates, the user naming out/report.html; the page.
    std::string RunWithShippedTemplates()
    {
        HtmlReport::SetTemplateFolderOverride(QUARNET_HTML_TEMPLATES_DIR);
        const std::string page = dir.File("out/report.html");
        fs::create_directories(dir.File("out"));
        {
            test::ModalScript script;
            script.FileDialog({CString(page.c_str())});
            HtmlReport().Run();
        }
        HtmlReport::SetTemplateFolderOverride(CString());
        return page;
    }
    // Writes the template and runs the writing pass; the page's lines.
    std::vector<std::string> Page(const std::string& text)
    {
        WriteText(dir.File("template.html"), text);
        result = report.Generate(false);
        return Lines(ReadText(dir.File("page.html")));
    }
    // The text one tag gives in a page of its own.
    std::string Tag(const std::string& tag)
    {
        const std::vector<std::string> lines = Page(tag + "\n");
        return lines.empty() ? std::string("<no page>") : lines[0];
    }

    test::ScopedQuarnetRoot root;
    test::TempDir dir;
    ThermoDoc doc;
    HtmlReport report;
    OpenedFiles opened;
    std::pair<int, int> result;
};
} // namespace

TEST(HtmlReport, ListBlocksRepeatPerSpotWithTheLineBreaksAsSpaces)
{
    ReportFixture f;
    AnaPointObj* a = f.Spot(1, 1);
    AnaPointObj* b = f.Spot(30, 20);
    ASSERT_EQ(0, a->GetIndex());
    ASSERT_EQ(1, b->GetIndex());
    const std::vector<std::string> lines = f.Page("<ul>%%LIST%%\n"
                                                  "<li>%%POINTN%%\n"
                                                  "=\n"
                                                  "%%POINTV%%</li>%%/LIST%%</ul>\n");
    const std::vector<std::string> expected = {
        "<ul>",
        "<li>A = " + std::string(f.SpotValue(a).GetString()) + "</li>",
        "<li>B = " + std::string(f.SpotValue(b).GetString()) + "</li>",
        "</ul> ",
    };
    EXPECT_EQ(expected, lines);
    EXPECT_EQ(0, f.result.first);
    EXPECT_EQ(100, f.result.second) << "the first item's weight counts";
    ASSERT_EQ(1u, f.opened.files.size()) << "the page goes to the desktop";
    EXPECT_EQ(CString(f.dir.File("page.html").c_str()), f.opened.files[0]);

    // A LIST and a /LIST on one line: the end tag stays in the body, where it fails, and the body
    // runs to the next /LIST; no item is written.
    EXPECT_EQ((std::vector<std::string>{"x", "w ", "end"}), f.Page("x%%LIST%%%%POINTN%%%%/LIST%%y\n"
                                                                   "z%%/LIST%%w\n"
                                                                   "end\n"));
    EXPECT_GT(f.result.first, 0);
    // Without a later /LIST the page fails, with a message, and is not opened; the page made before
    // stays.
    {
        const std::string before = ReadText(f.dir.File("page.html"));
        test::ModalScript script;
        script.MessageBox(IDOK);
        f.opened.files.clear();
        f.Page("x%%LIST%%%%POINTN%%%%/LIST%%y\nno end\n");
        EXPECT_EQ(INT_MAX, f.result.first);
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ("Report page was not created successfully.", script.Requests()[0].text);
        EXPECT_TRUE(f.opened.files.empty());
        EXPECT_EQ(before, ReadText(f.dir.File("page.html")));
        EXPECT_FALSE(fs::exists(f.dir.File("page.html~new")));
    }
}

TEST(HtmlReport, NumberFreeListBodiesEndAfterAsManyItemsAsTheImageHasObjects)
{
    ReportFixture f;
    const std::string list = "%%LIST%%\n%%TVSNAME%% %%TIMAGE%%%%/LIST%%\n";
    EXPECT_EQ(3u, f.Page(list).size()) << "the line before, one item and the rest of the end line";
    f.Spot(1, 1);
    f.Spot(2, 2);
    f.Area(CRect(1, 1, 10, 10));
    const std::vector<std::string> lines = f.Page(list);
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ(0u, lines[1].find("gradient.irsu page_data/"));
}

TEST(HtmlReport, MarkedTextsAreTranslatedAndUnderscoresStandForThemselves)
{
    ReportFixture f;
    const std::vector<std::string> lines = f.Page("Max:::Temperature a_b\n"
                                                  "**(ZQ9999:::Hot spot_list) x_y\n"
                                                  "index_data/report.css\n");
    EXPECT_EQ((std::vector<std::string>{"Max_Temperature a_b", "Hot spot_list x_y", "page_data/report.css"}), lines);
}

TEST(HtmlReport, PointTagsTakeTheirNumberOrTheItemNumber)
{
    ReportFixture f;
    AnaPointObj* a = f.Spot(1, 1);
    AnaPointObj* b = f.Spot(30, 20);
    EXPECT_EQ("%%POINTV%%", f.Tag("%%POINTV%%")) << "no number outside a list: index -1, no spot";
    EXPECT_EQ(50, f.result.first);
    EXPECT_EQ(std::string(f.SpotValue(b).GetString()), f.Tag("%%POINTV 2%%"));
    EXPECT_EQ(std::string(f.SpotValue(a).GetString()), f.Tag("%%POINTV  1 %%"));
    EXPECT_EQ("B", f.Tag("%%POINTN 2%%"));
    EXPECT_EQ("%%POINTN 3%%", f.Tag("%%POINTN 3%%"));
    // Automatic spots are numbered apart and never answer an ordinary number.
    auto* hot = new AnaPointObj(f.doc.GetAnaObjectOwner(), AnaPointObj::kFirstHotIndex, POINT{3, 3});
    f.doc.GetAnalysisObjects()->AddObject(hot);
    EXPECT_EQ(nullptr, FindSpotByIndex(&f.doc, AnaPointObj::kFirstHotIndex));
}

TEST(HtmlReport, TheHeaderTagsFormatInTheUsersLocaleAndEscapeFileTexts)
{
    ReportFixture f;
    CThermo* thermo = f.Thermo();
    thermo->m_emissivity = 0.95;
    thermo->m_sensitivity = 0.05;
    std::strcpy(thermo->m_message, "<script>alert('x')</script> & co");
    EXPECT_EQ("0.95", f.Tag("%%TVSEMISSIVITY%%"));
    EXPECT_EQ("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; co", f.Tag("%%TVSMESSAGE%%"));
    EXPECT_EQ("gradient.irsu", f.Tag("%%TVSNAME%%"));
    EXPECT_EQ(std::string(T2S(thermo, thermo->m_ambient).GetString()), f.Tag("%%TVSAMBIENT%%"));
    EXPECT_EQ("%%TVSUNKNOWN%%", f.Tag("%%TVSUNKNOWN%%"));
    {
        test::TempDir localeDir;
        const bool german = CompileGermanNumbers(localeDir);
        EnvironmentScope path("LOCPATH", localeDir.Path() + ":/usr/lib/locale");
        test::UserLocaleScope scope(*win::UserLocale::ForLcid(1031));
        EXPECT_EQ(german ? "0,95" : "0.95", f.Tag("%%TVSEMISSIVITY%%"));
        EXPECT_EQ(german ? "0,05" : "0.05", f.Tag("%%TVSSENSITIVITY%%"));
    }
}

TEST(HtmlReport, ScaleBoundsUseTheDocumentsCorrectionAndLeaveTheThermogramsOwn)
{
    ReportFixture f;
    CThermo* thermo = f.Thermo();
    thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient;
    thermo->m_emissivity = 0.9;
    CCorrectParameterSet set(thermo, CString());
    ASSERT_TRUE(set.SetEmissivity(0.5, thermo, nullptr));
    CRefcountPtr<AnaFilterEmissivity> correction = AnaFilterEmissivity::ClassInfo::Instance().CreateFor(thermo);
    correction->SetCorrectParameters(thermo, set);
    // The image's correction: the one of the chain.
    f.doc.GetFilterList()->RemoveAll();
    f.doc.GetFilterList()->Add(correction);

    CString expectedMin, expectedMax;
    {
        std::unique_ptr<ThermoCorrectionScope> scope;
        GetDocumentCorrectionParameters(scope, thermo, &f.doc);
        ASSERT_EQ(0.5, thermo->m_emissivity);
        expectedMin = T2SU(thermo, thermo->I2T(thermo->m_rawMin), -1, 1);
        expectedMax = T2SU(thermo, thermo->I2T(thermo->m_rawMax), -1, 1);
    }
    ASSERT_EQ(0.9, thermo->m_emissivity);
    EXPECT_EQ(std::string(expectedMin.GetString()), f.Tag("%%TVSMIN%%"));
    EXPECT_EQ(std::string(expectedMax.GetString()), f.Tag("%%TVSMAX%%"));
    EXPECT_EQ(0.9, thermo->m_emissivity) << "the thermogram's own correction comes back";
}

TEST(HtmlReport, DiagramTagsFindTheirObjectAndWriteJpegs)
{
    ReportFixture f;
    EXPECT_EQ("%%PROFHIST%%", f.Tag("%%PROFHIST%%")) << "neither line nor area";
    AnaHistObj* first = f.Area(CRect(1, 1, 10, 10));
    f.Area(CRect(5, 5, 20, 20));
    AnaHistObj* third = f.Area(CRect(2, 2, 30, 25));
    ASSERT_EQ(0, first->GetIndex());
    ASSERT_EQ(2, third->GetIndex());
    const std::regex picture("page_data/(~flr[0-9A-F]+\\.jpg)");
    for (const char* tag : {"%%HISTOGRAM%%", "%%HISTOGRAM 3%%", "%%PROFHIST%%", "%%HISTPROF%%"})
    {
        const std::string text = f.Tag(tag);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, picture)) << tag << ": " << text;
        EXPECT_TRUE(IsJpeg(f.dir.File("page_data/" + match[1].str()))) << tag;
        EXPECT_EQ(CSize(474, 180), DecodedSize(f.dir.File("page_data/" + match[1].str())));
    }
    EXPECT_EQ("%%HISTOGRAM 4%%", f.Tag("%%HISTOGRAM 4%%")) << "no area of index 3";
    EXPECT_EQ(50, f.result.first);
    EXPECT_EQ("%%PROFILE%%", f.Tag("%%PROFILE%%"));
    f.Line({0, 5}, {30, 5});
    EXPECT_TRUE(std::regex_match(f.Tag("%%PROFILE 1%%"), picture));
}

TEST(HtmlReport, PictureTagsFailWhenNoPictureIsWritten)
{
    ReportFixture f;
    const std::regex picture("page_data/~flr[0-9A-F]+\\.jpg");
    const std::string thermogram = f.Tag("%%TIMAGE%%");
    EXPECT_TRUE(std::regex_match(thermogram, picture)) << thermogram;
    EXPECT_TRUE(IsJpeg(f.dir.File(thermogram)));

    EXPECT_EQ("%%VIMAGE%%", f.Tag("%%VIMAGE%%")) << "no visual preview window";
    {
        testing::PreviewMainWindow main;
        const std::vector<uint8_t> photo = testing::PhotoBytes(32, 16, RGB(200, 40, 40));
        auto* window = new PreviewPictureWindow(&f.doc);
        ASSERT_TRUE(window->SetVisualImageFromStream("photo", photo.data(), photo.size()));
        const std::string visual = f.Tag("%%VIMAGE%%");
        EXPECT_TRUE(std::regex_match(visual, picture)) << visual;
        EXPECT_TRUE(IsJpeg(f.dir.File(visual)));

        // A data folder that does not exist takes no picture: no page links a missing one, and the
        // page already there stays.
        const std::string before = ReadText(f.dir.File("page.html"));
        f.report.SetDataFolder(f.dir.File("gone").c_str(), "gone");
        for (const char* tag : {"%%TIMAGE%%", "%%VIMAGE%%"})
        {
            test::ModalScript script;
            script.MessageBox(IDOK);
            f.opened.files.clear();
            WriteText(f.dir.File("template.html"), std::string(tag) + "\n");
            EXPECT_EQ(INT_MAX, f.report.Generate(false).first) << tag;
            ASSERT_EQ(1u, script.Requests().size()) << tag;
            EXPECT_EQ("Report page was not created successfully.\n" + f.dir.File("page.html") + ": " +
                          std::strerror(ENOENT),
                      std::string(script.Requests()[0].text))
                << "the page is named, not a picture of a folder that is gone";
            EXPECT_EQ(before, ReadText(f.dir.File("page.html"))) << tag;
            EXPECT_TRUE(f.opened.files.empty());
        }
        DestroyWindowOrDelete(window);
    }
}

TEST(HtmlReport, TheTemplateTheImageFillsBestIsChosenAndTiesKeepTheFirst)
{
    ReportFixture f;
    f.Spot(1, 1);
    const std::string folder = f.dir.File("templates");
    fs::create_directories(folder + "/folder.html");
    WriteText(folder + "/a.html", "%%HISTOGRAM%%\n");
    WriteText(folder + "/b.html", "%%POINTV 1%%\n");
    WriteText(folder + "/c.html", "%%POINTN 1%%\n");
    WriteText(folder + "/notes.txt", "%%POINTV 1%% %%POINTN 1%%\n");
    ASSERT_TRUE(f.report.ChooseTemplate(folder.c_str()));
    EXPECT_EQ(CString((folder + "/b.html").c_str()), f.report.GetTemplatePath());
    EXPECT_TRUE(fs::is_empty(f.dir.File("page_data"))) << "counting writes no pictures";

    const std::string empty = f.dir.File("none");
    fs::create_directories(empty);
    EXPECT_FALSE(f.report.ChooseTemplate(empty.c_str()));
    EXPECT_TRUE(f.report.GetTemplatePath().IsEmpty());
    EXPECT_FALSE(f.report.ChooseTemplate(f.dir.File("missing").c_str()));
}

TEST(HtmlReport, TheShippedTemplateMakesAPageWhosePicturesLieInTheDatedDataFolder)
{
    test::SettableClock clock;
    SYSTEMTIME now{};
    now.wYear = 2024;
    now.wMonth = 3;
    now.wDay = 5;
    now.wHour = 14;
    now.wMinute = 7;
    now.wSecond = 9;
    clock.SetNow(now);
    EnvironmentScope zone("TZ", "UTC");

    ReportFixture f;
    testing::PreviewMainWindow main;
    const std::vector<uint8_t> photo = testing::PhotoBytes(32, 16, RGB(40, 200, 40));
    auto* window = new PreviewPictureWindow(&f.doc);
    ASSERT_TRUE(window->SetVisualImageFromStream("photo", photo.data(), photo.size()));
    f.Spot(1, 1);
    f.Spot(30, 20);
    f.Area(CRect(2, 2, 20, 20));
    f.Line({0, 5}, {30, 25});
    std::strcpy(f.Thermo()->m_message, "<b>north wall</b>");

    const std::string page = f.RunWithShippedTemplates();
    DestroyWindowOrDelete(window);

    ASSERT_EQ(1u, f.opened.files.size());
    EXPECT_EQ(CString(page.c_str()), f.opened.files[0]);
    const std::string dataName = "20240305140709_data";
    const std::string data = f.dir.File("out/" + dataName);
    ASSERT_TRUE(fs::is_directory(data));
    EXPECT_EQ(ReadText(std::string(QUARNET_HTML_TEMPLATES_DIR) + "/index_data/report.css"),
              ReadText(data + "/report.css"));
    const std::string html = ReadText(page);
    EXPECT_EQ(std::string::npos, html.find("%%")) << "every tag was filled";
    EXPECT_EQ(std::string::npos, html.find("index_data"));
    EXPECT_NE(std::string::npos, html.find(dataName + "/report.css"));
    EXPECT_NE(std::string::npos, html.find("&lt;b&gt;north wall&lt;/b&gt;"));
    EXPECT_EQ(std::string::npos, html.find("<b>north"));
    EXPECT_EQ(std::string::npos, html.find(":::"));

    // Python's parser reads the page; every picture it names is a JPEG of the data folder: the
    // template using every tag was chosen, the visual image and the profiles included.
    const std::vector<std::string> pictures = PictureSources(page, f.dir.Path());
    EXPECT_EQ(6u, pictures.size());
    for (const std::string& source : pictures)
    {
        ASSERT_EQ(0u, source.find(dataName + "/")) << source;
        EXPECT_TRUE(IsJpeg(f.dir.File("out/" + source))) << source;
    }
    // The spots' list has a row per spot.
    EXPECT_NE(std::string::npos, html.find("<tr><td>A</td> <td>"));
    EXPECT_NE(std::string::npos, html.find("<tr><td>B</td> <td>"));
    EXPECT_EQ(std::string::npos, html.find("<tr><td>C</td>"));
}

TEST(HtmlReport, MissingTemplatesAndCancelEndSilentlyAndBadTemplatesDoNotHang)
{
    ReportFixture f;
    const std::string page = f.dir.File("page2.html");
    {
        // Cancel, then a missing template folder: nothing is written and nothing is said.
        test::ModalScript script;
        script.FileDialog({}).FileDialog({CString(page.c_str())});
        HtmlReport::SetTemplateFolderOverride(f.dir.File("missing").c_str());
        HtmlReport().Run();
        HtmlReport().Run();
        HtmlReport::SetTemplateFolderOverride(CString());
        EXPECT_FALSE(fs::exists(page));
        EXPECT_TRUE(f.opened.files.empty());
    }
    {
        // An output folder that does not exist: the page was not created, and the message says
        // where and why.
        test::ModalScript script;
        script.MessageBox(IDOK);
        f.report.SetOutputPath(f.dir.File("gone/page.html").c_str());
        WriteText(f.dir.File("template.html"), "x\n");
        EXPECT_EQ(INT_MAX, f.report.Generate(false).first);
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ("Report page was not created successfully.\n" + f.dir.File("gone/page.html") + ": " +
                      std::strerror(ENOENT),
                  std::string(script.Requests()[0].text));
        f.report.SetOutputPath(f.dir.File("page.html").c_str());
    }
    {
        test::ModalScript script;
        script.MessageBox(IDOK);
        f.report.SetTemplatePath(f.dir.File("gone.html").c_str());
        EXPECT_EQ(INT_MAX, f.report.Generate(true).first) << "counting says nothing";
        EXPECT_EQ(INT_MAX, f.report.Generate(false).first);
        EXPECT_EQ(1u, script.Requests().size());
        f.report.SetTemplatePath(f.dir.File("template.html").c_str());
    }
    {
        // A FIFO named like a template: refused at once, with the reason.
        test::FifoWatchdog fifo(f.dir.File("fifo.html"));
        ASSERT_TRUE(fifo.Made());
        test::ModalScript script;
        script.MessageBox(IDOK);
        f.report.SetTemplatePath(fifo.Path().c_str());
        EXPECT_EQ(INT_MAX, f.report.Generate(false).first);
        ASSERT_EQ(1u, script.Requests().size());
        const std::string reason = fifo.Path() + ": it is not a regular file";
        EXPECT_NE(-1, script.Requests()[0].text.Find(reason.c_str())) << script.Requests()[0].text.GetString();
        EXPECT_FALSE(fifo.Fired()) << "the template's reader waited for a writer";
        f.report.SetTemplatePath(f.dir.File("template.html").c_str());
    }

    // Hostile templates: every byte value, a megabyte line of tags, "%%" at the end of a line,
    // numbers past the int range and blank tags.
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary.push_back(static_cast<char>(i * 7));
    f.Page(binary);
    EXPECT_TRUE(fs::exists(f.dir.File("page.html")));
    std::string huge;
    for (int i = 0; i < 100000; ++i)
        huge += "%%TVSNAME%%__:::";
    const std::vector<std::string> lines =
        f.Page(huge + "\n50%%\n%%POINTV 99999999999%% %%POINTV -2147483648%% %%%%\n");
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(100000u * std::string("gradient.irsu___").size(), lines[0].size());
    EXPECT_EQ("50%%", lines[1]);
    EXPECT_EQ("%%POINTV 99999999999%% %%POINTV -2147483648%% %%%%", lines[2]);
}

TEST(HtmlReport, ReplaceInFileReplacesThePageWholeOrLeavesIt)
{
    test::TempDir dir;
    const std::string page = dir.File("p.html");
    WriteText(page, "a index_data b index_data\r\nindex_dataindex_data\n");
    ASSERT_TRUE(ReplaceInFile(page.c_str(), "index_data", "x_index_data"));
    EXPECT_EQ("a x_index_data b x_index_data\nx_index_datax_index_data\n", ReadText(page));
    EXPECT_FALSE(fs::exists(page + "~tmp"));
    // The temporary file cannot be made: the page stays as it was.
    fs::create_directories(page + "~tmp/blocked");
    EXPECT_FALSE(ReplaceInFile(page.c_str(), "x_", ""));
    EXPECT_EQ("a x_index_data b x_index_data\nx_index_datax_index_data\n", ReadText(page));
    EXPECT_FALSE(ReplaceInFile(dir.File("missing.html").c_str(), "a", "b"));

    // The data folder's name: the local date and time's digits.
    test::SettableClock clock;
    SYSTEMTIME now{};
    now.wYear = 2024;
    now.wMonth = 3;
    now.wDay = 5;
    now.wHour = 14;
    now.wMinute = 7;
    now.wSecond = 9;
    clock.SetNow(now);
    const std::string name = MakeDataFolderName().GetString();
    EXPECT_EQ(0u, name.find("20240305"));
    EXPECT_EQ(name.size() - 5, name.rfind("_data"));
    EXPECT_EQ(std::string::npos, name.find_first_of(":- "));

    // Support files: copied and writable; a missing source is fine.
    const std::string source = dir.File("src");
    fs::create_directories(source + "/sub");
    WriteText(source + "/a.css", "css");
    fs::permissions(source + "/a.css", fs::perms::owner_read);
    EXPECT_TRUE(CopyTemplateData(source.c_str(), dir.File("dst/inner").c_str()));
    EXPECT_EQ("css", ReadText(dir.File("dst/inner/a.css")));
    EXPECT_FALSE(fs::exists(dir.File("dst/inner/sub")));
    EXPECT_NE(fs::perms::none, fs::status(dir.File("dst/inner/a.css")).permissions() & fs::perms::owner_write);
    // The data folder is made even when the template brings no support files.
    EXPECT_TRUE(CopyTemplateData(dir.File("nothing").c_str(), dir.File("dst2/inner").c_str()));
    EXPECT_TRUE(fs::is_directory(dir.File("dst2/inner")));
    // A file in the data folder's place: no data folder, so no page can link its pictures.
    WriteText(dir.File("blocked"), "x");
    EXPECT_FALSE(CopyTemplateData(source.c_str(), dir.File("blocked").c_str()));

    // A FIFO in the page's place or among the support files is refused at once.
    test::FifoWatchdog fifoPage(dir.File("fifo.html"));
    test::FifoWatchdog fifoSupport(source + "/fifo.css");
    ASSERT_TRUE(fifoPage.Made() && fifoSupport.Made());
    int error = 0;
    EXPECT_FALSE(ReplaceInFile(fifoPage.Path().c_str(), "a", "b", &error));
    EXPECT_EQ(quarnet::win::kNotARegularFile, error);
    int failure = 0;
    EXPECT_FALSE(CopyTemplateData(source.c_str(), dir.File("dst3").c_str(), &failure));
    EXPECT_EQ(quarnet::win::kNotARegularFile, failure);
    EXPECT_FALSE(fifoPage.Fired() || fifoSupport.Fired()) << "a reader waited for a writer";
}

// The shipped template for images without a visual image or lines asks only for what they have:
// a histogram for each area, none without.
TEST(HtmlReport, AnImageWithoutVisualImageOrLinesGetsTheShippedTemplateItFillsWhole)
{
    for (int areas = 0; areas <= 2; ++areas)
    {
        SCOPED_TRACE(std::to_string(areas) + " areas");
        ReportFixture f;
        AnaPointObj* spot = f.Spot(30, 20);
        for (int i = 0; i < areas; ++i)
            f.Area(CRect(2 + 10 * i, 2, 12 + 10 * i, 20));
        const std::string page = f.RunWithShippedTemplates();
        const std::string html = ReadText(page);
        EXPECT_EQ(std::string::npos, html.find("%%")) << "every tag filled:\n" << html;
        // The thermogram and each area's histogram; no visual image or profile was asked for.
        const std::vector<std::string> pictures = PictureSources(page, f.dir.Path());
        EXPECT_EQ(1u + areas, pictures.size());
        std::set<std::string> distinct;
        for (const std::string& source : pictures)
        {
            EXPECT_TRUE(IsJpeg(f.dir.File("out/" + source))) << source;
            distinct.insert(ReadText(f.dir.File("out/" + source)));
        }
        EXPECT_EQ(pictures.size(), distinct.size()) << "each area has its own histogram";
        EXPECT_EQ(areas > 0, html.find("Histogram") != std::string::npos);
        EXPECT_NE(std::string::npos, html.find("<td>" + std::string(f.SpotValue(spot).GetString()) + "</td>"));
        const CString maximum = T2SU(f.Thermo(), f.Thermo()->I2T(f.Thermo()->m_rawMax), -1, 1);
        EXPECT_NE(std::string::npos, html.find("<td>" + std::string(maximum.GetString()) + "</td>"))
            << maximum.GetString();
    }
}

TEST(HtmlReport, AnOutputThatIsATemplateFolderFileIsRefusedAndTheFileStays)
{
    ReportFixture f;
    const std::string folder = f.dir.File("templates");
    fs::copy(QUARNET_HTML_TEMPLATES_DIR, folder, fs::copy_options::recursive);
    HtmlReport::SetTemplateFolderOverride(folder.c_str());
    for (const char* name : {"index.html", "summary.html", "index_data/report.css"})
    {
        const std::string target = folder + "/" + name;
        const std::string before = ReadText(target);
        test::ModalScript script;
        script.FileDialog({CString(target.c_str())}).MessageBox(IDOK);
        HtmlReport().Run();
        ASSERT_EQ(2u, script.Requests().size()) << name;
        EXPECT_EQ("The report page cannot be written over a file of the report templates:\n" + target,
                  std::string(script.Requests()[1].text));
        EXPECT_EQ(before, ReadText(target)) << name;
    }
    HtmlReport::SetTemplateFolderOverride(CString());
    EXPECT_TRUE(f.opened.files.empty());
    // A page beside the templates that is none of them is written.
    EXPECT_FALSE(IsTemplateFolderFile(folder.c_str(), (folder + "/new.html").c_str()));
}

TEST(HtmlReport, APageThatCannotBeOpenedSaysSoAtOnceUnderTheProgramsTitle)
{
    ReportFixture f;
    CWinApp app{"Korvalis"};
    const shell::OpenHook previous = shell::SetOpenHook([](const CString&, const CString&) { return false; });
    HtmlReport::SetTemplateFolderOverride(QUARNET_HTML_TEMPLATES_DIR);
    const std::string page = f.dir.File("page3.html");
    {
        test::ModalScript script;
        script.FileDialog({CString(page.c_str())}).MessageBox(IDOK);
        HtmlReport().Run();
        ASSERT_EQ(2u, script.Requests().size());
        EXPECT_EQ("The report page cannot be opened:\n" + page, std::string(script.Requests()[1].text));
        EXPECT_EQ("Korvalis", std::string(script.Requests()[1].caption));
        EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), script.Requests()[1].type & MB_ICONMASK);
    }
    HtmlReport::SetTemplateFolderOverride(CString());
    shell::SetOpenHook(previous);
    EXPECT_TRUE(fs::exists(page)) << "the page is there to be opened by hand";
}
namespace
{
// Every file under the folder with its bytes, by its path below the folder.
std::map<std::string, std::string> Tree(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[fs::relative(entry.path(), folder).string()] = entry.is_regular_file() ? ReadText(entry.path()) : "<dir>";
    return files;
}

// Report Page of the image through command 210's path with the shipped templates, one minute after
// the last, over out/<name>; the messages shown. Each box stays open for an hour, and what the
// system log's file (when given) held when it came is kept with it.
struct PageRun
{
    struct Box
    {
        std::string text;
        UINT icon = 0;
        std::string logAtBox;
    };

    ReportFixture& f;
    test::SettableClock& clock;
    std::string templates = QUARNET_HTML_TEMPLATES_DIR;
    std::string log = {};
    std::vector<Box> boxes = {}; // of the last run

    std::vector<std::string> Run(const std::string& name, bool fails, bool sameSecond = false)
    {
        if (!sameSecond)
            clock.Advance(60 * 1000);
        HtmlReport::SetTemplateFolderOverride(CString(templates.c_str()));
        boxes.clear();
        std::vector<std::string> shown;
        {
            test::ModalScript script;
            script.FileDialog({CString(f.dir.File("out/" + name).c_str())});
            if (fails)
                script.MessageBox(IDOK);
            afx::ModalHook scripted;
            scripted = afx::SetModalHook(
                [this, &scripted](const afx::ModalRequest& request, afx::ModalAnswer& answer)
                {
                    if (request.kind == afx::ModalKind::MessageBox)
                    {
                        boxes.push_back({request.text.GetString(), static_cast<UINT>(request.type & MB_ICONMASK),
                                         log.empty() ? std::string() : ReadText(log)});
                        clock.Advance(3600 * 1000);
                    }
                    return scripted(request, answer);
                });
            HtmlReport().Run();
            afx::SetModalHook(std::move(scripted));
            for (const auto& request : script.Requests())
                if (request.kind == afx::ModalKind::MessageBox)
                    shown.push_back(request.text.GetString());
        }
        HtmlReport::SetTemplateFolderOverride(CString());
        return shown;
    }

    // The last run showed one error box that names the page out/<name> and the system's reason,
    // and the system log had its line before the box came.
    void ExpectPageRefused(const std::string& name, const std::string& reason) const
    {
        const std::string why = f.dir.File("out/" + name) + ": " + reason;
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ("Report page was not created successfully.\n" + why, boxes[0].text);
        EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), boxes[0].icon);
        EXPECT_NE(std::string::npos, boxes[0].logAtBox.find("Report page was not created successfully: " + why))
            << "logged before the box:\n"
            << boxes[0].logAtBox;
    }
};

// The tree's files by their sizes and a hash of their bytes, for a failure that reads.
std::map<std::string, std::string> Summary(const std::map<std::string, std::string>& tree)
{
    std::map<std::string, std::string> summary;
    for (const auto& [file, bytes] : tree)
        summary[file] = std::to_string(bytes.size()) + " bytes #" + std::to_string(std::hash<std::string>{}(bytes));
    return summary;
}

// What the system log holds, from the file the test gave it.
std::string SystemLogText(const std::string& path)
{
    return ReadText(path);
}

// The shipped templates' pages of the image lie in the data folder: the largest file of the page
// and its support files, and the smallest picture.
std::pair<size_t, size_t> PageAndPictureSizes(const std::map<std::string, std::string>& tree)
{
    size_t page = 0, pictures = SIZE_MAX;
    for (const auto& [file, bytes] : tree)
        if (file.find("~flr") != std::string::npos)
            pictures = std::min(pictures, bytes.size());
        else
            page = std::max(page, bytes.size());
    return {page, pictures};
}
} // namespace

// A page over an earlier one on a disk that fills, or in a folder that takes no files: the user is
// told which file and why, the system log has a line, and the earlier page and its pictures are as
// they were; a new page leaves nothing behind.
TEST(HtmlReport, APageTheFileSystemRefusesLeavesTheEarlierPageAndSaysWhy)
{
    test::SettableClock clock;
    EnvironmentScope zone("TZ", "UTC");
    ReportFixture f;
    f.Spot(1, 1);
    f.Area(CRect(2, 2, 20, 20));
    fs::create_directories(f.dir.File("out"));
    const std::string log = f.dir.File("events.txt");
    SystemLog::Instance().SetLogFilePath(CString(log.c_str()));
    PageRun run{f, clock};
    run.log = log;
    ASSERT_TRUE(run.Run("report.html", false).empty());
    const std::map<std::string, std::string> earlier = Tree(f.dir.File("out"));
    ASSERT_EQ(1u, f.opened.files.size());

    // The sizes that a disk can take: the templates, the page and its support files, not its
    // pictures; the system log's few lines fit below the smallest template.
    auto [page, pictures] = PageAndPictureSizes(earlier);
    size_t smallestTemplate = SIZE_MAX;
    for (const auto& [file, bytes] : Tree(QUARNET_HTML_TEMPLATES_DIR))
    {
        page = std::max(page, bytes.size());
        if (file.size() > 5 && file.substr(file.size() - 5) == ".html")
            smallestTemplate = std::min(smallestTemplate, bytes.size());
    }
    ASSERT_LT(page + 100, pictures) << "a limit between the page's size and its pictures'";
    ASSERT_GT(smallestTemplate, 1024u);

    // Whichever file the disk refuses, the message names the page: a picture of the data folder
    // is gone with the folder when the user reads it.
    const struct
    {
        const char* what;
        uint64_t limit;
    } disks[] = {
        {"the disk fills before the template is copied", 1024},
        {"the disk takes the page but not its pictures", page + 100},
    };
    for (const auto& disk : disks)
    {
        SCOPED_TRACE(disk.what);
        {
            test::FileSizeLimit limit(disk.limit);
            run.Run("report.html", true);
        }
        run.ExpectPageRefused("report.html", std::strerror(EFBIG));
        EXPECT_EQ(earlier, Tree(f.dir.File("out"))) << "the earlier page and its data folder, and nothing else";
        EXPECT_EQ(1u, f.opened.files.size()) << "no page opened";

        // A new page on that disk: no page, no data folder.
        {
            test::FileSizeLimit limit(disk.limit);
            EXPECT_EQ(1u, run.Run("new.html", true).size());
        }
        EXPECT_EQ(earlier, Tree(f.dir.File("out")));
    }

    // A folder that takes no files.
    test::UnwritablePath locked(f.dir.File("out"));
    if (!locked.Holds())
    {
        locked.Restore();
        SystemLog::Instance().SetLogFilePath(CString());
        GTEST_SKIP() << locked.Why();
    }
    const std::vector<std::string> shown = run.Run("report.html", true);
    locked.Restore();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(0u, shown[0].find("Report page was not created successfully.\n" + f.dir.File("out/report.html: ")))
        << shown[0];
    EXPECT_EQ(earlier, Tree(f.dir.File("out")));
    // One line for each page the file system refused: two disks, an earlier and a new page on each,
    // and the folder.
    const std::string lines = SystemLogText(log);
    size_t count = 0;
    for (size_t at = lines.find("Report page was not created successfully: "); at != std::string::npos;
         at = lines.find("Report page was not created successfully: ", at + 1))
        ++count;
    EXPECT_EQ(5u, count) << lines;
    SystemLog::Instance().SetLogFilePath(CString());

    // With room again the page is made over the earlier one, and opened.
    ASSERT_TRUE(run.Run("report.html", false).empty());
    EXPECT_EQ(2u, f.opened.files.size());
    EXPECT_NE(earlier, Tree(f.dir.File("out")));
}

// A full disk: the page is named with the system's reason in an error box, the system log has
// the line from before the box (not from when the user closed it), and the earlier page stays.
TEST(HtmlReport, APageOnAFullDiskIsNamedWithTheSystemsReasonAndLoggedBeforeTheBox)
{
    test::FullDisk disk;
    if (!disk.Holds())
        GTEST_SKIP() << disk.Why();
    test::SettableClock clock;
    EnvironmentScope zone("TZ", "UTC");
    ReportFixture f;
    f.Spot(1, 1);
    f.Area(CRect(2, 2, 20, 20));
    fs::create_directories(disk.Path() + "/out");
    fs::create_directory_symlink(disk.Path() + "/out", f.dir.File("out"));
    PageRun run{f, clock};
    run.log = f.dir.File("events.txt");
    SystemLog::Instance().SetLogFilePath(CString(run.log.c_str()));
    ASSERT_TRUE(run.Run("report.html", false).empty());
    const std::map<std::string, std::string> earlier = Tree(f.dir.File("out"));
    const auto [page, pictures] = PageAndPictureSizes(earlier);
    ASSERT_LT(page, pictures);

    // Room for the page and its support file, not for its pictures.
    const uint64_t blocks = (page + disk.BlockSize() - 1) / disk.BlockSize();
    ASSERT_TRUE(disk.Fill(2 * blocks * disk.BlockSize()));
    run.Run("report.html", true);
    disk.Empty();
    SystemLog::Instance().SetLogFilePath(CString());
    run.ExpectPageRefused("report.html", std::strerror(ENOSPC));
    EXPECT_EQ(earlier, Tree(f.dir.File("out")));
    EXPECT_EQ(1u, f.opened.files.size()) << "no page opened";
}

// Two pages within one second share a data folder. A page that fails there takes back only what
// it wrote: the earlier page's pictures and support files stay as they were, whichever of its
// pictures or support files the disk refused.
TEST(HtmlReport, APageThatFailsInTheDataFolderOfAnEarlierPageLeavesThatFolder)
{
    test::SettableClock clock;
    EnvironmentScope zone("TZ", "UTC");
    ReportFixture f;
    f.Spot(1, 1);
    f.Area(CRect(2, 2, 20, 20));
    fs::create_directories(f.dir.File("out"));
    fs::create_directories(f.dir.File("templates/index_data"));
    PageRun run{f, clock, f.dir.File("templates")};
    // A support file larger than the page, and two pictures of different sizes in either order.
    WriteText(f.dir.File("templates/index_data/report.css"), std::string(4000, 'x'));
    WriteText(f.dir.File("templates/index.html"), "<img src=\"%%TIMAGE%%\"><img src=\"%%HISTOGRAM%%\">\n");
    ASSERT_TRUE(run.Run("report.html", false).empty());
    size_t small = SIZE_MAX, large = 0;
    for (const auto& [file, bytes] : Tree(f.dir.File("out")))
        if (file.find("~flr") != std::string::npos)
        {
            small = std::min(small, bytes.size());
            large = std::max(large, bytes.size());
        }
    ASSERT_LT(small + 100, large);

    const struct
    {
        const char* what;
        const char* page;
        uint64_t limit;
    } cases[] = {
        {"the support file", "<img src=\"%%TIMAGE%%\">\n", 1000},
        {"the second picture", "<img src=\"%%TIMAGE%%\"><img src=\"%%HISTOGRAM%%\">\n", (small + large) / 2},
        {"the second picture", "<img src=\"%%HISTOGRAM%%\"><img src=\"%%TIMAGE%%\">\n", (small + large) / 2},
    };
    for (const auto& refused : cases)
    {
        SCOPED_TRACE(std::string(refused.what) + ", " + refused.page);
        WriteText(f.dir.File("templates/index.html"), refused.page);
        ASSERT_TRUE(run.Run("report.html", false).empty());
        const std::map<std::string, std::string> earlier = Summary(Tree(f.dir.File("out")));
        {
            test::FileSizeLimit limit(refused.limit);
            EXPECT_EQ(1u, run.Run("report.html", true, true).size());
        }
        EXPECT_EQ(earlier, Summary(Tree(f.dir.File("out"))));
    }
}
} // namespace quarnet
