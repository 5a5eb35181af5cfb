// Whole reports generated for host programs: the report factory, the file creator choosing and
// copying template frame sections, its macros and log lines, the report editors (save, close,
// host sinks, the pending document properties dialog) and the hosts' report run through the
// add-in's factory.
#include "skandor_addin/word/WordReportFileCreator.h"

#include "ClipartTestSupport.h"
#include "servers/WordServer.h"
#include "skandor_addin/content/ClipartShape.h"
#include "skandor_addin/content/ComNativeReportClipart.h"
#include "skandor_addin/word/AddinFieldStorage.h"
#include "skandor_addin/word/ReportDocument.h"
#include "skandor_addin/word/ReportDocumentData.h"
#include "skandor_addin/word/ReportDocumentManager.h"
#include "skandor_addin/word/ReportSection.h"
#include "skandor_addin/word/WordAppEventManager.h"
#include "skandor_addin/word/WordReportEditor.h"
#include "skandor_addin/word/WordReportFactory.h"
#include "skandor_addin/word/WordReportFrameEditorFeedback.h"

#include "afx/Messages.h"
#include "basalt/ProgramLogger.h"
#include "basalt/RunLaterQueue.h"
#include "com/BstrT.h"
#include "gdi/Picture.h"
#include "skandor_addin/word/ReportField.h"
#include "skandor_addin/word/ReportFormula.h"
#include "skandor_logic/ReportFormulaCalculator.h"
#include "skandor_logic/ReportTemplate.h"
#include "skandor_logic/SkandorLogic.h"
#include "skandor_logic/WordReportServer.h"
#include "testsupport/ModalScript.h"
#include "testsupport/OfficeReadBack.h"
#include "testsupport/TempRoot.h"
#include "win/Module.h"
#include "win/Registry.h"
#include "word/Office.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
using namespace word::dispid;
using test::RegisteredClipart;
using test::Traits;
using wordcall::Arg;

// Scope that the creator's macro lines are logged under. One test expects a line here for each
// macro run, and another expects none when no macro is registered.
constexpr const char* kMacroScope = "quarnet::CReportFileCreatorTuner::RunWordMacro";

// Opens in binary mode, so two reads can be compared byte for byte. A file that cannot be opened
// gives an empty string, not an error.
std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Keeps the lines whose scope matches exactly, in the order the logger returns them. The logger is
// shared by the whole process, so ReportRun clears it at the end of its constructor; otherwise
// lines of earlier tests or of the setup would be mixed in.
std::vector<std::string> LinesOf(const char* scope)
{
    std::vector<std::string> lines;
    for (const CProgramLogger::Line& line : CProgramLogger::GetRecentLines())
        if (line.scope == scope)
            lines.emplace_back(line.text.GetString());
    return lines;
}

// Section indexes start at 1, as in the word processor's own collections, so the title page is
// section 1 and the first frame section of a template is section 2. Each call makes a new wrapper
// over the section's dispatch object.
CRefcountPtr<CReportSection> SectionOf(IDispatch* document, long index)
{
    return new CReportSection(wordcall::Object(wordcall::Object(document, DocSections), SectionsItem, {Arg(index)}));
}

long SectionCount(IDispatch* document)
{
    return wordcall::Long(wordcall::Object(document, DocSections), SectionsCount);
}

// Counts the documents open in the application. The tests use it to tell whether an abort, a close
// or a failure really left nothing behind.
long DocumentCount(IDispatch* application)
{
    return wordcall::Long(wordcall::Object(application, AppDocuments), DocsCount);
}

// The mark each section of a template starts with ("Title", "A2" ...), section by section.
std::vector<std::string> Marks(IDispatch* document)
{
    // Reads letters and digits from the start of each section up to the first other character, so
    // "Title page" gives "Title". MakeTemplate puts cliparts after the mark, so they do not
    // disturb it. A section that starts with something else gives an empty mark, which keeps the
    // list's positions in step with the section numbers.
    std::vector<std::string> marks;
    for (long i = 1; i <= SectionCount(document); ++i)
    {
        const std::string text = wordcall::Text(SectionOf(document, i)->GetRange(false), RangeText).GetString();
        size_t end = 0;
        // The cast matters: std::isalnum is undefined for a negative char, which a byte of
        // non-ASCII text can be.
        while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end])))
            ++end;
        marks.push_back(text.substr(0, end));
    }
    return marks;
}

// A frame of a number of images: it answers for image indexes below that number.
class ImagesFrameData : public test::RecordingFrameData
{
public:
    explicit ImagesFrameData(int images) : m_images(images) {}
    // Answers both the counting of images and the filling of cliparts. A call without a stream is
    // a probe and is only counted and answered; a call with one also gets a picture. With three
    // images, index 2 returns 1 and index 3 returns 0, which is where counting stops.
    int GetImage(const CReportFrameDataImageParams& params, ::IStream* stream) override
    {
        if (!stream)
            ++probes;
        // Thrown before the base class records the request, and for probes as well as real
        // pictures, so a throwing frame fails in the same way while its images are counted and
        // while a section is filled.
        if (m_throws)
            _com_issue_error(RPC_E_DISCONNECTED);
        // Called so that the request is recorded in `requests`; its return value is ignored, and
        // the image count below decides the answer.
        test::RecordingFrameData::GetImage(params, stream);
        const bool has = m_images < 0 || params.GetTraits().infraredImageIndex < m_images;
        if (has && stream)
            DrawWarmSpot(params.GetPictureSize(), params.GetTraits().infraredImageIndex, stream);
        return has ? 1 : 0;
    }
    // A warm spot on a cool background, as a thermogram's picture looks, moved by the image index.
    static void DrawWarmSpot(SIZE size, int image, ::IStream* stream)
    {
        // The function returns void because the ASSERT macros leave with a plain return. After
        // such a failure the caller goes on and still answers 1, but the test is already marked as
        // failed.
        gdi::Picture picture;
        // Clamped so that a tiny or zero requested size still gives a picture that can be encoded,
        // and a large one stays cheap to draw. A request of 240 by 180 passes unchanged.
        const int width = std::clamp<int>(size.cx, 8, 400), height = std::clamp<int>(size.cy, 8, 300);
        ASSERT_TRUE(picture.Allocate(width, height, gdi::PictureFormat::Bgr24));
        // Even image indexes put the spot at 0.35 of the width and odd ones at 0.65, so the two
        // pictures of a pair can be told apart. For a width of 240 the centres are at 84 and 156.
        const double cx = width * (0.35 + 0.3 * (image % 2)), cy = height * 0.5;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Distance from the spot's centre, measured in units of 0.6 of the width. `t` is
                // therefore 1 at the centre, which draws yellow, and falls to 0 at that distance
                // and beyond, which draws a dark violet blue.
                const double d = std::hypot(x - cx, y - cy) / (0.6 * width);
                const double t = std::clamp(1.0 - d, 0.0, 1.0);
                // Rows are found through the stride, which may be larger than three bytes times
                // the width; pixels within a row are three bytes in blue, green, red order.
                uint8_t* p = &picture.pixels[size_t(y) * size_t(picture.stride) + size_t(x) * 3];
                p[0] = uint8_t(160 * (1 - t)); // blue
                p[1] = uint8_t(255 * t * t);   // green
                p[2] = uint8_t(60 + 195 * t);  // red
            }
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(gdi::EncodePicture(picture, gdi::PictureType::Png, bytes));
        stream->Write(bytes.data(), ULONG(bytes.size()), nullptr);
    }
    // Makes a frame whose lookup succeeds but whose image requests all fail, which is how the
    // tests reach errors in the middle of adding a frame.
    static CRefcountPtr<ImagesFrameData> Throwing()
    {
        CRefcountPtr<ImagesFrameData> data(new ImagesFrameData(1));
        data->m_throws = true;
        return data;
    }
    // Calls made without a stream. The hundred-image test relies on this to show that counting
    // asks whether an image exists without having it drawn.
    int probes = 0;

private:
    int m_images; // -1: an image for every index
    bool m_throws = false;
};

// The word processor with the add-in's document model: its document manager hears the
// application's events, and the factory is the one hosts reach.
class ReportRun
{
public:
    // The document manager is added as a handler before the events are advised, so it misses none
    // of them, and the factory comes after because it takes the manager. The log is cleared last,
    // so each test starts with only its own lines. Checks are EXPECT because the ASSERT macros
    // cannot be used in a constructor.
    ReportRun()
    {
        EXPECT_EQ(word::GetApplication(&application), S_OK);
        documents = new CReportDocumentManager(application);
        events.AddHandler(documents);
        EXPECT_EQ(events.Advise(application), S_OK);
        factory = new CWordReportFactory(application, documents);
        provider = new test::FakeReportProvider("Test.ReportDataProvider");
        CProgramLogger::ClearRecentLines();
    }
    // Events are cut off first, so that quitting the word processor does not call into a document
    // manager that is being let go. The factory goes before the manager it was given, and the
    // application is told to quit last. Creators and editors that a test declares after its
    // ReportRun are destroyed before this runs.
    ~ReportRun()
    {
        events.Unadvise();
        factory = nullptr;
        documents = nullptr;
        com::InvokeByDispid(application, AppQuit, DISPATCH_METHOD, nullptr, 0, nullptr);
    }

    // Saves a template of a title section, then one section per entry: its mark, then as many
    // infrared cliparts as the count says (0: a text section).
    std::string MakeTemplate(const std::string& name, const std::vector<std::pair<const char*, int>>& sections,
                             int reportFlags = 0, SIZE clipartSize = SIZE{40, 30})
    {
        CComPtr<IDispatch> document = wordcall::Object(wordcall::Object(application, AppDocuments), DocsAdd);
        wordcall::Put(wordcall::Object(document, DocContent), RangeText, Arg("Title page"));
        // The title is section 1, so the index is raised before each insertion: the first entry
        // becomes section 2, the second section 3 and so on. The tests' section numbers follow
        // from this.
        long index = 1;
        for (const auto& [mark, cliparts] : sections)
        {
            InsertEmptyWordDocumentSection(document, ++index, true);
            CComPtr<IDispatch> at = SectionOf(document, index)->GetStartRange();
            // Noted before the mark is written, so that the position just behind the mark can be
            // worked out from its length. That needs marks in plain ASCII, where bytes and
            // characters are the same number.
            const long start = wordcall::Long(at, RangeStart);
            wordcall::Put(at, RangeText, Arg(mark));
            const long end = start + static_cast<long>(std::strlen(mark));
            // Runs from the last clipart to the first because each one is inserted at the same
            // position, directly behind the mark, and pushes the earlier ones to the right. With
            // three cliparts the insertions are 2, 1, 0 and the section reads 0, 1, 2.
            for (int i = cliparts - 1; i >= 0; --i)
            {
                CReportClipartTraits traits("Infrared", "Infrared", "", 0xFFFFFF, 0, clipartSize, 0, 0);
                // Gives each clipart its own image index. The tests see a section with two such
                // cliparts take the first two frame ids, and one with four count as a section for
                // four images.
                traits.SetImageIndex(i);
                InsertClipartShape(wordcall::Object(document, DocRange, {Arg(end), Arg(end)}), traits);
            }
        }
        // Written only when a flag is asked for, so an ordinary template carries no such property
        // at all and shows the behaviour without it.
        if (reportFlags)
        {
            VARIANT flags;
            VariantInit(&flags);
            flags.vt = VT_I4;
            flags.lVal = reportFlags;
            Office::SetDocumentProperty(document, CReportDocument::kReportFlagsProperty, flags);
        }
        const std::string path = folder.File(name);
        wordcall::Method(document, DocSaveAs, {Arg(path.c_str()), Arg(long(word::kFormatXmlTemplate))});
        // The document has to be closed here: tests count open documents right after starting a
        // report and expect only the report's own.
        SilentCloseWordDocument(document);
        return path;
    }

    // Goes through the factory as a host would, then casts to the concrete class so that tests can
    // look at its sections and document. Errors of the factory pass through, which the test with
    // the broken template relies on. The cast gives null for a creator of another type, and the
    // returned reference keeps the object alive once the local one is gone.
    CRefcountPtr<CWordReportFileCreator> Creator(const std::string& templatePath)
    {
        CRefcountPtr<IReportFileCreator> creator;
        factory->CreateFileCreator(provider, templatePath.c_str(), creator);
        return CRefcountPtr<CWordReportFileCreator>(
            dynamic_cast<CWordReportFileCreator*>(static_cast<IReportFileCreator*>(creator)));
    }

    // Members are destroyed in reverse order, so the clipart registration and the temporary
    // folder, declared first, are still there while the event manager, the documents and the
    // application reference go.
    RegisteredClipart registered;
    test::TempDir folder;
    CComPtr<IDispatch> application;
    CRefcountPtr<CReportDocumentManager> documents;
    CWordAppEventManager events;
    CRefcountPtr<CWordReportFactory> factory;
    CRefcountPtr<test::FakeReportProvider> provider;
};

// Macros the template's word processor runs, as the process registers them: name and section
// index (0 when none is passed).
class RecordedMacros
{
public:
    // Each handler captures `this`, so the recorder must outlive its registrations; the destructor
    // ends them. The captured name points to a string literal, which lives as long as the program,
    // so holding only the pointer is enough.
    RecordedMacros()
    {
        for (const char16_t* name : {u"SkandorStarted", u"SkandorFrameAdded", u"SkandorFinished"})
            word::RegisterMacro(name,
                                [this, name](const std::vector<VARIANT>& arguments, VARIANT*)
                                {
                                    std::string call = com::Utf16ToUtf8(name);
                                    // Every macro must get the document as its first argument. If
                                    // it does not, the recorded text changes and the comparison in
                                    // the test fails with a readable reason.
                                    if (arguments.empty() || arguments[0].vt != VT_DISPATCH)
                                        call += " without its document";
                                    // Only a call with exactly three arguments, a 32-bit section
                                    // index and a 16-bit value after the document, records its
                                    // numbers, such as "SkandorFrameAdded 4 -1". Any other form
                                    // leaves the bare name, so a wrong argument type shows up as a
                                    // mismatch too.
                                    if (arguments.size() == 3 && arguments[1].vt == VT_I4 && arguments[2].vt == VT_I2)
                                        call += " " + std::to_string(arguments[1].lVal) + " " +
                                                std::to_string(arguments[2].iVal);
                                    calls.push_back(call);
                                    return S_OK;
                                });
    }
    // Registering a null handler takes the macro away again. Without it a later test would call
    // into a destroyed recorder.
    ~RecordedMacros()
    {
        for (const char16_t* name : {u"SkandorStarted", u"SkandorFrameAdded", u"SkandorFinished"})
            word::RegisterMacro(name, nullptr);
    }
    std::vector<std::string> calls;
};

// The organiser's kind of provider: frame data for every image it knows.
class FramesProvider : public test::FakeReportProvider
{
public:
    FramesProvider() : test::FakeReportProvider("Frames.ReportDataProvider") {}
    // The key is noted before the answer is chosen, so `asked` also shows the lookups that found
    // nothing. "missing.irt" returns 0 and leaves `out` untouched; "broken.irt" is found, but its
    // data throws as soon as an image is requested; every other key gives a frame of one image.
    int GetFrameData(const CString& key, CRefcountPtr<IReportFrameData>& out) override
    {
        asked.emplace_back(key.GetString());
        if (key == "missing.irt")
            return 0;
        out = key == "broken.irt" ? ImagesFrameData::Throwing() : CRefcountPtr<ImagesFrameData>(new ImagesFrameData(1));
        return 1;
    }
    std::vector<std::string> asked;
};

// A task frame made of exactly one image key, enough for the generator to ask the provider for
// that image.
class TaskFrame : public IReportTaskFrame, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit TaskFrame(const char* key) : m_key(key) {}
    std::vector<CString> GetImageKeys() override { return {m_key}; }

private:
    CString m_key;
};

// Writes down how many documents are open at the moment of each event. This is what shows that the
// first event comes while the document is still there and the second once it is gone.
class Sink : public IReportEditorEventSink, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit Sink(IDispatch* application) : m_application(application) {}
    void OnBeforeEditorClose(IReportEditor*) override
    {
        heard.push_back("before close, documents " + std::to_string(DocumentCount(m_application)));
    }
    void OnAfterEditorClose(IReportEditor*) override
    {
        heard.push_back("after close, documents " + std::to_string(DocumentCount(m_application)));
    }
    std::vector<std::string> heard;

private:
    // Held without a reference count, so the application must outlive the sink; in the test the
    // ReportRun declared before it keeps it alive.
    IDispatch* m_application;
};
} // namespace

// Each pair is a section number and its image count, but the result is a position in the list, not
// a section number. For counts 1, 2, 4 a frame of 2 gets position 1 exactly, a frame of 3 goes up
// to the 4 at position 2, and a frame of 5 falls back to the same 4. Among equal counts the first
// wins, "nearest" beats "first larger" (4, 3, 3 with two images gives position 1), and an empty
// list gives -1.
TEST(WordReportFileCreator, TheSectionOfTheFramesImageCountIsChosenElseTheNextLargerElseTheNextSmaller)
{
    using Sections = std::vector<std::pair<long, int>>;
    struct Case
    {
        Sections sections;
        int images;
        int chosen;
    };
    const Sections oneTwoFour{{2, 1}, {3, 2}, {4, 4}};
    for (const Case& c :
         {Case{oneTwoFour, 2, 1}, Case{oneTwoFour, 3, 2}, Case{oneTwoFour, 5, 2}, Case{oneTwoFour, 1, 0},
          Case{Sections{{2, 2}, {3, 2}}, 2, 0}, Case{Sections{{2, 4}, {3, 3}, {4, 3}}, 2, 1},
          Case{Sections{{2, 1}, {3, 1}}, 3, 0}, Case{Sections{}, 1, -1}})
        EXPECT_EQ(c.chosen, CWordReportFileCreator::ChooseTemplateSection(c.sections, c.images))
            << c.images << " images";
}

// Counting asks for index 0, 1, 2 and so on until one is refused, so a frame of three images is
// asked four times, the last being the refusal. A frame without images, or one that throws, still
// counts as one, so that it can be given a section.
TEST(WordReportFileCreator, AFrameCountsItsImagesUpToTheHundredProbedAndAtLeastOne)
{
    CRefcountPtr<ImagesFrameData> three(new ImagesFrameData(3)), none(new ImagesFrameData(0)),
        every(new ImagesFrameData(-1));
    EXPECT_EQ(3, CWordReportFileCreator::InfraredImageCount(three));
    EXPECT_EQ((std::vector<std::string>{"Infrared:0:0", "Infrared:1:0", "Infrared:2:0", "Infrared:3:0"}),
              three->requests);
    EXPECT_EQ(1, CWordReportFileCreator::InfraredImageCount(none));
    // Every probed index answers: all hundred are there.
    EXPECT_EQ(100, CWordReportFileCreator::InfraredImageCount(every));
    // The fake adds to this counter only for calls without a stream, so the number proves both the
    // upper limit of the loop and that no picture was drawn for counting.
    EXPECT_EQ(100, every->probes);
    // A frame that cannot deliver its images still has one.
    CRefcountPtr<ImagesFrameData> throwing = ImagesFrameData::Throwing();
    EXPECT_EQ(1, CWordReportFileCreator::InfraredImageCount(throwing));
}

// The template's own sections stay in place as originals while frames are added, and each frame
// appends a copy. As this template ends in a frame section, the copies go to the very end of the
// document.
TEST(WordReportFileCreator, FramesTakeCopiesOfTheFittingSectionsInTheDocument)
{
    ReportRun run;
    const std::string path = run.MakeTemplate("fits.dotx", {{"A", 1}, {"B", 2}, {"C", 4}});
    CRefcountPtr<CWordReportFileCreator> creator = run.Creator(path);
    ASSERT_TRUE(creator);
    EXPECT_EQ((std::vector<std::pair<long, int>>{{2, 1}, {3, 2}, {4, 4}}), creator->GetTemplateSections());
    IDispatch* document = creator->GetReportDocument()->GetWordDocument();
    // With sections for one, two and four images these frames pick B, C, C and A: 2 fits exactly,
    // 3 goes up to four, 5 falls back to four, and 1 fits exactly.
    for (int images : {2, 3, 5, 1})
    {
        CRefcountPtr<ImagesFrameData> data(new ImagesFrameData(images));
        // The same five ids are given whatever the frame's image count is; a section takes only as
        // many as it has cliparts.
        creator->AddFrame({"a.irt", "b.irt", "c.irt", "d.irt", "e.irt"}, data);
    }
    EXPECT_EQ((std::vector<std::string>{"Title", "A", "B", "C", "B", "C", "C", "A"}), Marks(document));
    // The copy shows the frame's images: the 2-section's cliparts hold the first two frame ids.
    EXPECT_EQ(CString("a.irt"), SectionOf(document, 5)->GetFrameId(0));
    // Section 5 is the first copy, after the title and the three originals. It was made from B,
    // whose two cliparts take the first two ids in order of their image index.
    EXPECT_EQ(CString("b.irt"), SectionOf(document, 5)->GetFrameId(1));
    EXPECT_EQ(CString(), SectionOf(document, 2)->GetFrameId(0)) << "the template's own section stays empty";
    creator->Abort();
}

// Follows one report through its whole life: macros, placing of copies before the closing text,
// removal of the template's own sections, log lines, and what is left of the creator after it has
// finished.
TEST(WordReportFileCreator, FramesComeBeforeTheClosingTextAndFinishLeavesOnlyThemWithTitleAndText)
{
    ReportRun run;
    // Registered before the creator is made, so that no macro call can be missed: the start macro
    // is expected ahead of the first frame.
    RecordedMacros macros;
    const std::string path = run.MakeTemplate("report.dotx", {{"Pair", 2}, {"Single", 1}, {"End", 0}});
    // A download mark beside the template stays where it is.
    const std::string zone = path + ":Zone.Identifier";
    std::ofstream(zone) << "[ZoneTransfer]\nZoneId=3\n";

    CRefcountPtr<CWordReportFileCreator> creator = run.Creator(path);
    EXPECT_TRUE(std::filesystem::exists(zone));
    IDispatch* document = creator->GetReportDocument()->GetWordDocument();
    // Picks Pair, Single and Pair. The copies are placed behind the template's last frame section
    // and before "End", and so become sections 4, 5 and 6.
    for (int images : {2, 1, 2})
    {
        CRefcountPtr<ImagesFrameData> data(new ImagesFrameData(images));
        creator->AddFrame({"x.irt", "y.irt"}, data);
    }
    EXPECT_EQ((std::vector<std::string>{"Title", "Pair", "Single", "Pair", "Single", "Pair", "End"}), Marks(document));
    // Every copy starts on a page of its own.
    for (long i : {4, 5, 6})
        EXPECT_EQ(2, wordcall::Long(wordcall::Object(wordcall::Object(document, DocSections), SectionsItem, {Arg(i)}),
                                    SectionStartKind))
            << i;

    CRefcountPtr<IReportEditor> editor;
    // Finishing removes the two original frame sections, 2 and 3, so the three copies move up from
    // 4, 5, 6 to 2, 3, 4 between the title and the closing text.
    creator->Finish(editor);
    ASSERT_TRUE(editor);
    EXPECT_EQ((std::vector<std::string>{"Title", "Pair", "Single", "Pair", "End"}), Marks(document));
    // The section numbers are those at the moment each frame was added, while the originals were
    // still in the document. A macro must not keep them beyond the end of the report, where the
    // same frames are sections 2 to 4.
    EXPECT_EQ((std::vector<std::string>{"SkandorStarted", "SkandorFrameAdded 4 -1", "SkandorFrameAdded 5 -1",
                                        "SkandorFrameAdded 6 -1", "SkandorFinished"}),
              macros.calls);
    EXPECT_EQ((std::vector<std::string>{"SkandorStarted macro called.", "SkandorFrameAdded macro called.",
                                        "SkandorFrameAdded macro called.", "SkandorFrameAdded macro called.",
                                        "SkandorFinished macro called."}),
              LinesOf(kMacroScope));
    EXPECT_EQ((std::vector<std::string>{"Starting report. Template \"" + path + "\"", "Report started."}),
              LinesOf("quarnet::CWordReportFileCreator::CWordReportFileCreator"));
    EXPECT_EQ((std::vector<std::string>{"Finishing report.", "Report finished."}),
              LinesOf("quarnet::CWordReportFileCreator::Finish"));

    // Finished: adding does nothing, finishing again fails, the document stays open.
    CRefcountPtr<ImagesFrameData> late(new ImagesFrameData(1));
    // Ignored without an error, and the frame's data is not even asked for its images, as the
    // empty request list shows. The five sections are the title, three frames and the closing
    // text.
    creator->AddFrame({"z.irt"}, late);
    EXPECT_EQ(5, SectionCount(document));
    EXPECT_TRUE(late->requests.empty());
    CRefcountPtr<IReportEditor> again;
    try
    {
        // A try block instead of EXPECT_THROW, because the error code is checked as well: a second
        // finish must fail with E_FAIL.
        creator->Finish(again);
        ADD_FAILURE() << "a finished creator finished again";
    }
    catch (const _com_error& e)
    {
        EXPECT_EQ(E_FAIL, e.Error());
    }
    EXPECT_THROW(creator->IsVisible(), _com_error);
    // Finishing hands the document over to the editor, so releasing the creator leaves it open. A
    // creator released before it has finished closes its document, as the test of the aborted
    // report shows.
    creator = nullptr;
    EXPECT_EQ(1, DocumentCount(run.application)) << "the editor's document is not closed with the creator";
    editor->Close(true);
    EXPECT_TRUE(std::filesystem::exists(zone));
}

// No recorder is made here, so the word processor knows none of the three macros. The report must
// still finish, and the macro scope of the log must stay empty instead of claiming calls that
// never ran.
TEST(WordReportFileCreator, WithoutMacrosNothingIsLoggedForThem)
{
    ReportRun run;
    CRefcountPtr<CWordReportFileCreator> creator = run.Creator(run.MakeTemplate("plain.dotx", {{"Frame", 1}}));
    CRefcountPtr<ImagesFrameData> data(new ImagesFrameData(1));
    creator->AddFrame({"x.irt"}, data);
    CRefcountPtr<IReportEditor> editor;
    creator->Finish(editor);
    EXPECT_TRUE(LinesOf(kMacroScope).empty());
    editor->Close(true);
}

TEST(WordReportFileCreator, WithReportFlagOneTheCopiesShareThePage)
{
    ReportRun run;
    // The flag travels inside the template, as a document property written by MakeTemplate;
    // nothing is passed to the creator itself.
    CRefcountPtr<CWordReportFileCreator> creator =
        run.Creator(run.MakeTemplate("shared.dotx", {{"Frame", 1}}, CReportDocument::e_FramesSharePages));
    IDispatch* document = creator->GetReportDocument()->GetWordDocument();
    for (int i = 0; i < 2; ++i)
    {
        CRefcountPtr<ImagesFrameData> data(new ImagesFrameData(1));
        creator->AddFrame({"x.irt"}, data);
    }
    // The title is section 1 and the template's own frame section 2, so 3 and 4 are the copies.
    // Start kind 0 is a continuous section, where the copies of an unflagged template have 2, a
    // new page.
    for (long i : {3, 4})
        EXPECT_EQ(0, wordcall::Long(wordcall::Object(wordcall::Object(document, DocSections), SectionsItem, {Arg(i)}),
                                    SectionStartKind))
            << i;
}

// Covers both ways a report can end early: an explicit abort, and a creator that is released while
// it is still generating. In either case no document may stay open.
TEST(WordReportFileCreator, AnAbortedReportIsClosedAndCannotBeFinished)
{
    ReportRun run;
    const std::string path = run.MakeTemplate("aborted.dotx", {{"Frame", 1}});
    CRefcountPtr<CWordReportFileCreator> creator = run.Creator(path);
    EXPECT_EQ(1, DocumentCount(run.application));
    // The window is shown first, so the abort is also tried on a report the user can already see.
    creator->SetVisible(true);
    EXPECT_TRUE(creator->IsVisible());
    EXPECT_NE(nullptr, creator->GetWindowHandle());
    creator->Abort();
    EXPECT_EQ(0, DocumentCount(run.application));
    EXPECT_EQ(std::vector<std::string>{"Report aborted."}, LinesOf("quarnet::CWordReportFileCreator::Abort"));
    CRefcountPtr<IReportEditor> editor;
    try
    {
        // After an abort, finishing must fail with E_FAIL and leave the editor reference empty, so
        // a host cannot go on with a closed document.
        creator->Finish(editor);
        ADD_FAILURE() << "an aborted creator finished";
    }
    catch (const _com_error& e)
    {
        EXPECT_EQ(E_FAIL, e.Error());
    }
    EXPECT_FALSE(editor);
    // A second abort does nothing: the log still holds one line, and no error is raised for the
    // document that is already closed.
    creator->Abort();
    EXPECT_EQ(1u, LinesOf("quarnet::CWordReportFileCreator::Abort").size());

    // A creator let go while generating closes its document too.
    creator = run.Creator(path);
    EXPECT_EQ(1, DocumentCount(run.application));
    // Dropping the last reference is the only step here; the creator's destructor has to close the
    // document.
    creator = nullptr;
    EXPECT_EQ(0, DocumentCount(run.application));
}

// Three kinds of template trouble with different outcomes: a file that cannot be opened raises an
// error, a template without a frame section silently gets no frames, and a frame that cannot
// deliver its picture fails only after its section has been copied.
TEST(WordReportFileCreator, ATemplateThatIsNoDocumentOrHasNoFrameSectionMakesNoReport)
{
    ReportRun run;
    const std::string broken = run.folder.File("broken.dotx");
    std::ofstream(broken) << "not a package";
    try
    {
        run.Creator(broken);
        ADD_FAILURE() << "a report was started from a file that is no document";
    }
    catch (const _com_error&)
    {
    }
    // Only the first of the two start lines is logged, because opening the file fails in between.
    // "Report started." would mean that the constructor got to its end.
    EXPECT_EQ((std::vector<std::string>{"Starting report. Template \"" + broken + "\""}),
              LinesOf("quarnet::CWordReportFileCreator::CWordReportFileCreator"));
    EXPECT_EQ(0, DocumentCount(run.application));

    CRefcountPtr<CWordReportFileCreator> creator = run.Creator(run.MakeTemplate("text.dotx", {{"Text", 0}}));
    IDispatch* document = creator->GetReportDocument()->GetWordDocument();
    CRefcountPtr<ImagesFrameData> data(new ImagesFrameData(1));
    // There is no section to copy, so the call logs that it begins and then leaves the document as
    // it was: the title and the text section.
    creator->AddFrame({"x.irt"}, data);
    EXPECT_EQ(2, SectionCount(document));
    EXPECT_EQ(std::vector<std::string>{"Adding new frame."}, LinesOf("quarnet::CWordReportFileCreator::AddFrame"));
    // A frame whose images cannot be delivered still takes the one-image section.
    CRefcountPtr<CWordReportFileCreator> other = run.Creator(run.MakeTemplate("one.dotx", {{"One", 1}}));
    CRefcountPtr<ImagesFrameData> throwing = ImagesFrameData::Throwing();
    EXPECT_THROW(other->AddFrame({"x.irt"}, throwing), _com_error) << "the section's fill asks for the picture";
    // Counting the images swallows the error and settles on one, so section "One" is chosen and
    // copied. The error then comes from filling the copy, which is not taken out again: title,
    // original and copy make three.
    EXPECT_EQ(3, SectionCount(other->GetReportDocument()->GetWordDocument()));
}

TEST(WordReportEditor, SavingLetsTheExtensionChooseElseUsesTheDocumentsOwnFormat)
{
    ReportRun run;
    CRefcountPtr<CWordReportFileCreator> creator = run.Creator(run.MakeTemplate("save.dotx", {{"Frame", 1}}));
    CRefcountPtr<IReportEditor> editor;
    creator->Finish(editor);
    // Hosts see only the interface; the cast reaches the concrete editor for its document. The raw
    // document pointer is good only while the editor is held.
    CWordReportEditor* typed = dynamic_cast<CWordReportEditor*>(static_cast<IReportEditor*>(editor));
    IDispatch* document = typed->GetReportDocument()->GetWordDocument();

    // No extension: the document's own format, 12 under version 16, at exactly that path.
    const std::string bare = run.folder.File("report");
    // The file must appear under exactly the given name. A word processor may add an extension by
    // itself, so the test also makes sure that no "report.docx" was written.
    editor->Save(bare.c_str());
    EXPECT_TRUE(std::filesystem::exists(bare));
    EXPECT_FALSE(std::filesystem::exists(bare + ".docx"));
    EXPECT_EQ(0, wordcall::Long(document, DocType)) << "saved as a document";
    EXPECT_EQ(CString(bare.c_str()), wordcall::Text(document, DocFullName));
    // An extension: the word processor chooses from it (a template for .dotx).
    editor->Save(run.folder.File("copy.dotx").c_str());
    EXPECT_EQ(1, wordcall::Long(document, DocType));
    editor->Close(true);
}

// The flag decides whether unsaved changes may raise a question. Both halves first mark the
// document as unsaved, as there would otherwise be nothing to ask about.
TEST(WordReportEditor, ClosingWithTheFlagNeverAsksWithoutItTheUserIsAsked)
{
    ReportRun run;
    const std::string path = run.MakeTemplate("close.dotx", {{"Frame", 1}});
    CRefcountPtr<IReportEditor> quiet, asking;
    {
        test::ModalScript none; // any question fails the test
        run.factory->OpenReport(path.c_str(), quiet);
        // Makes the document look changed. Without this the quiet close would pass even if the
        // flag were ignored.
        wordcall::Put(dynamic_cast<CWordReportEditor*>(static_cast<IReportEditor*>(quiet))
                          ->GetReportDocument()
                          ->GetWordDocument(),
                      DocSaved, Arg(false));
        quiet->Close(true);
        EXPECT_EQ(0, DocumentCount(run.application));
    }
    run.factory->OpenReport(path.c_str(), asking);
    IDispatch* document =
        dynamic_cast<CWordReportEditor*>(static_cast<IReportEditor*>(asking))->GetReportDocument()->GetWordDocument();
    wordcall::Put(document, DocSaved, Arg(false));
    {
        test::ModalScript script;
        // Cancel turns the close into an exception, so that the host learns that nothing was
        // closed. The document stays open and the same editor can be closed again, which the next
        // block does.
        script.MessageBox(IDCANCEL);
        EXPECT_THROW(asking->Close(false), _com_error);
        EXPECT_EQ(1, DocumentCount(run.application)) << "cancelled: the document stays";
    }
    {
        test::ModalScript script;
        // Answering No gives up the changes and lets the close go on. This block has a script of
        // its own, so its answer cannot be mixed up with the cancelled attempt.
        script.MessageBox(IDNO);
        asking->Close(false);
        EXPECT_EQ(0, DocumentCount(run.application));
    }
}

// The close does not go through the editor here, so the sinks can hear of it only by way of the
// word processor's application events.
TEST(WordReportEditor, AHostSinkHearsBeforeTheCloseAndAfterItAtTheNextDocumentChange)
{
    ReportRun run;
    CRefcountPtr<IReportEditor> editor;
    run.factory->OpenReport(run.MakeTemplate("sink.dotx", {{"Frame", 1}}).c_str(), editor);
    CRefcountPtr<Sink> sink(new Sink(run.application)), removed(new Sink(run.application));
    DWORD cookie = 0, other = 0;
    editor->AddEventSink(sink, cookie);
    editor->AddEventSink(removed, other);
    EXPECT_NE(cookie, other);
    // Removed by its own cookie before anything happens, so this sink must stay silent while the
    // other one is still told.
    editor->RemoveEventSink(other);
    IDispatch* document =
        dynamic_cast<CWordReportEditor*>(static_cast<IReportEditor*>(editor))->GetReportDocument()->GetWordDocument();
    // The user closes the document in the word processor.
    wordcall::Method(document, DocClose, {Arg(0L)});
    // The count goes from 1 to 0 between the two events: the first is sent while the document is
    // still open, the second only once it has left the application's list.
    EXPECT_EQ((std::vector<std::string>{"before close, documents 1", "after close, documents 0"}), sink->heard);
    EXPECT_TRUE(removed->heard.empty());
}

TEST(WordReportEditor, ThePropertiesDialogWaitsForAVisibleWindow)
{
    ReportRun run;
    // The queue has to exist before the editor can put off the dialog, and it is disposed of at
    // the end so that later tests do not inherit it.
    CRunLaterQueue::Create();
    std::vector<CReportDocument*> shown;
    // Replaces the real dialog with one that notes the document it was called for. The hook is
    // static and the lambda refers to the local `shown`, so it must be reset before this function
    // returns.
    CWordReportEditor::SetDocumentPropertiesDialog([&](CReportDocument* document) { shown.push_back(document); });
    CRefcountPtr<IReportEditor> opened;
    run.factory->OpenReport(run.MakeTemplate("pending.dotx", {{"Frame", 1}}).c_str(), opened);
    CWordReportEditor* editor = dynamic_cast<CWordReportEditor*>(static_cast<IReportEditor*>(opened));

    // The word processor is hidden: showing the document's window leaves it hidden.
    run.factory->SetWordVisible(false);
    // Only notes the wish. It stays pending until an editor call finds the window really visible.
    editor->ShowDocumentPropertiesWhenVisible();
    EXPECT_TRUE(editor->IsDocumentPropertiesPending());
    // Making the document's window visible is not enough while the word processor itself is
    // hidden: the editor still reports invisible, the wish stays pending and nothing is put in the
    // queue.
    editor->SetVisible(true);
    EXPECT_FALSE(editor->IsVisible());
    EXPECT_TRUE(editor->IsDocumentPropertiesPending());
    EXPECT_EQ(0, CRunLaterQueue::RunPending());

    run.factory->SetWordVisible(true);
    // Now both the application and the window are visible, so the pending mark is cleared and the
    // dialog goes into the queue. It does not run inside this call.
    editor->SetVisible(true);
    EXPECT_TRUE(editor->IsVisible());
    EXPECT_FALSE(editor->IsDocumentPropertiesPending());
    EXPECT_TRUE(shown.empty()) << "it runs later, from the message loop";
    // Exactly one entry runs, and a second pass further down finds none, so the dialog is shown
    // once for each wish.
    EXPECT_EQ(1, CRunLaterQueue::RunPending());
    EXPECT_EQ(std::vector<CReportDocument*>{editor->GetReportDocument()}, shown);
    EXPECT_EQ(0, CRunLaterQueue::RunPending());

    // Taken back before the queue and the recorded list go away, so no later test can call into
    // them.
    CWordReportEditor::SetDocumentPropertiesDialog(nullptr);
    CRunLaterQueue::Dispose();
    opened->Close(true);
}

// Making a template copies no frames: the new one keeps the base's own sections, still counts as a
// template, and can name its provider again by id.
TEST(WordReportFactory, ATemplateIsMadeFromATemplateAndLinkedToTheProvider)
{
    ReportRun run;
    const std::string path = run.MakeTemplate("base.dotx", {{"Frame", 2}});
    CRefcountPtr<IReportEditor> editor;
    run.factory->CreateTemplate(run.provider, path.c_str(), editor);
    ASSERT_TRUE(editor);
    CReportDocument* report =
        dynamic_cast<CWordReportEditor*>(static_cast<IReportEditor*>(editor))->GetReportDocument();
    EXPECT_FALSE(report->IsNotTemplate());
    CRefcountPtr<IReportDataProvider> provider;
    ASSERT_TRUE(report->GetDataProvider(provider));
    EXPECT_EQ(CString("Test.ReportDataProvider"), provider->GetId());
    EXPECT_EQ((std::vector<std::string>{"Title", "Frame"}), Marks(report->GetWordDocument()));
    editor->Close(true);

    // A path that is no document leaves nothing open.
    CRefcountPtr<IReportEditor> none;
    // Opening and creating both have to clean up after a failure. The editor made above was closed
    // first, so the zero further down speaks for these two calls alone.
    EXPECT_THROW(run.factory->OpenReport(run.folder.File("missing.docx").c_str(), none), _com_error);
    EXPECT_THROW(run.factory->CreateTemplate(run.provider, run.folder.File("missing.dotx").c_str(), none), _com_error);
    EXPECT_EQ(0, DocumentCount(run.application));
}

// Runs the generator that hosts call with a finished task. It returns 1 when a report was made and
// 0 when there was nothing to do or the run failed.
TEST(WordReportFactory, AStaticTaskRunsThroughTheGeneratorAndAFailedRunIsAbortedWithItsMessage)
{
    ReportRun run;
    CRefcountPtr<CReportTemplate> reportTemplate =
        CReportTemplate::CreateObject(run.MakeTemplate("task.dotx", {{"Frame", 1}}).c_str());
    CRefcountPtr<FramesProvider> provider(new FramesProvider);
    CRefcountPtr<CStaticReportTask> task = CStaticReportTask::Create(reportTemplate, provider);
    EXPECT_EQ(0, CDialogReportGenerator::CreateReport(task, RECT{}, nullptr, run.factory)) << "no frame";
    // The middle key is asked for but not found. The generator leaves that frame out and goes on,
    // so three lookups give two frame sections.
    for (const char* key : {"a.irt", "missing.irt", "b.irt"})
        task->AddFrame(CRefcountPtr<TaskFrame>(new TaskFrame(key)));
    EXPECT_EQ(1, CDialogReportGenerator::CreateReport(task, RECT{}, nullptr, run.factory));
    EXPECT_EQ((std::vector<std::string>{"a.irt", "missing.irt", "b.irt"}), provider->asked);
    ASSERT_EQ(1, DocumentCount(run.application));
    // The generator returns only success or failure, so the report is picked up as the active
    // document of the application.
    CComPtr<IDispatch> report = wordcall::Object(run.application, AppActiveDocument);
    EXPECT_EQ((std::vector<std::string>{"Title", "Frame", "Frame"}), Marks(report)) << "the unopened frame is left out";
    // Closed so that the count after the failing run starts from zero and shows only what that run
    // left behind.
    SilentCloseWordDocument(report);

    // A frame whose picture cannot be delivered stops the run: the report is closed and the
    // error shown.
    task->AddFrame(CRefcountPtr<TaskFrame>(new TaskFrame("broken.irt")));
    test::ModalScript script;
    script.MessageBox(IDOK);
    // The error is dealt with inside: the user sees one message, the caller gets 0, and the
    // half-made report is closed along with what had been added to it.
    EXPECT_EQ(0, CDialogReportGenerator::CreateReport(task, RECT{}, nullptr, run.factory));
    EXPECT_EQ(0, DocumentCount(run.application));
    ASSERT_EQ(1u, script.Requests().size());
    // Find gives 0 when the text starts with the phrase, so the details behind it may vary.
    EXPECT_EQ(0, script.Requests()[0].text.Find("Report server error has happened."));
}

// The frame editor's result refills the clipart it was started for; a failure on the way is
// shown and goes no further.
TEST(WordReportFrameEditorFeedback, TheEditorsResultRefillsTheClipartAndAFailureIsShown)
{
    ReportRun run;
    CRefcountPtr<CReportDocument> report;
    CRefcountPtr<IReportEditor> editor;
    run.factory->OpenReport(run.MakeTemplate("edited.dotx", {{"Frame", 1}}).c_str(), editor);
    report = dynamic_cast<CWordReportEditor*>(static_cast<IReportEditor*>(editor))->GetReportDocument();
    CRefcountPtr<FramesProvider> provider(new FramesProvider);
    // Replaces whatever provider the document had with one that notes its lookups and can be made
    // to fail by key.
    report->SetDataProvider(provider);
    CRefcountPtr<CReportSection> section = report->GetSection(2);
    // The feedback needs the very clipart the editor was started for, so it is looked up by image
    // index in section 2, the frame section behind the title.
    IComNativeReportClipart* clipart = nullptr;
    ASSERT_TRUE(section->FindInfraredClipart(0, clipart));
    CRefcountPtr<CWordReportFrameEditorFeedback> feedback(
        new CWordReportFrameEditorFeedback(report, section, 0, clipart));
    EXPECT_NE(nullptr, feedback->GetWindowHandle());

    // One result changes three things: the clipart takes the editor data, the section takes the
    // new frame id, and the provider is asked for the new image to draw it.
    feedback->Apply(CReportFrameEditorResultInfo("new.irt", "zoom=3"));
    EXPECT_EQ(CString("zoom=3"), clipart->GetEditorData());
    EXPECT_EQ(CString("new.irt"), section->GetFrameId(0));
    EXPECT_EQ(std::vector<std::string>{"new.irt"}, provider->asked);

    test::ModalScript script;
    script.MessageBox(IDOK);
    // The lookup of this key succeeds and the picture request then throws. Apply shows the error
    // and returns normally, and the frame id is still the one of the last successful result.
    feedback->Apply(CReportFrameEditorResultInfo("broken.irt", "zoom=4"));
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_EQ(0, script.Requests()[0].text.Find("Report server error has happened."));
    EXPECT_EQ(CString("new.irt"), section->GetFrameId(0)) << "the clipart keeps its frame";
    // Let go before the document closes, because it was given the report, the section and the
    // clipart inside it.
    feedback = nullptr;
    editor->Close(true);
}

// A host's report run: the maker reaches the factory, adds frames and hands the report over for
// editing; the generated report's first page as another word processor shows it goes to the
// gallery.
TEST(WordReportFactory, AHostMakesAReportThroughTheMaker)
{
    ReportRun run;
    // Frames share the page, so the first page shows the title and every frame.
    const std::string path =
        run.MakeTemplate("host.dotx", {{"Pair", 2}, {"Notes", 0}}, CReportDocument::e_FramesSharePages, SIZE{240, 180});
    CRefcountPtr<CReportTemplate> reportTemplate = CReportTemplate::CreateObject(path.c_str());
    // The answer is 1 although section "Pair" has two pictures: without data stored by the add-in
    // the function does not look into the sections.
    EXPECT_EQ(1, GetIRImagesCountPerReportFrame(reportTemplate))
        << "a template never saved by the add-in tells nothing";
    EXPECT_THROW(CReportTemplate::CreateObject(run.folder.File("missing.dotx").c_str()), _com_error);

    CRefcountPtr<CReportMaker> maker(new CReportMaker(run.factory));
    // No report has been started yet, so the maker refuses the frame. StartReport has to come
    // first.
    EXPECT_THROW(maker->AddFrame({"a.irt"}, nullptr, 1), _com_error);
    maker->StartReport(reportTemplate, run.provider);
    for (int i = 0; i < 3; ++i)
    {
        CRefcountPtr<ImagesFrameData> data(new ImagesFrameData(2));
        maker->AddFrame({"a.irt", "b.irt"}, data, 1);
    }
    // Finishes the report and also shows it: the maker then holds a visible editor, which the host
    // can save and close.
    maker->FinishReportAndEdit();
    ASSERT_TRUE(maker->GetEditor());
    EXPECT_TRUE(maker->GetEditor()->IsVisible());
    IDispatch* document = dynamic_cast<CWordReportEditor*>(maker->GetEditor())->GetReportDocument()->GetWordDocument();
    // The original "Pair" section is gone and its three copies stand before "Notes", which has no
    // cliparts and so counts as closing text.
    EXPECT_EQ((std::vector<std::string>{"Title", "Pair", "Pair", "Pair", "Notes"}), Marks(document));

    const std::string docx = run.folder.File("report.docx");
    // Saved and closed before the conversion, so that the other program reads a complete file that
    // nothing holds open.
    maker->GetEditor()->Save(docx.c_str());
    maker->GetEditor()->Close(true);
    // Read back by another word processor: the title, three frames of two pictures each, the notes.
    if (!test::OfficeReadBackToolsPresent() || std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice (soffice) or poppler-utils is not installed";
    const std::string pdf = test::ConvertToPdf(docx);
    ASSERT_FALSE(pdf.empty());
    const std::string text = test::PdfText(pdf);
    EXPECT_NE(std::string::npos, text.find("Title page")) << text;
    EXPECT_NE(std::string::npos, text.find("Notes")) << text;
    // Counts every occurrence of the mark in the text, moving one character on after each find.
    // One per frame is expected, so an original section left behind would show up as a fourth.
    size_t pairs = 0;
    for (size_t at = text.find("Pair"); at != std::string::npos; at = text.find("Pair", at + 1))
        ++pairs;
    EXPECT_EQ(3u, pairs) << text;
    EXPECT_EQ(6, test::PdfPictureCount(pdf)) << "two pictures in each of the three frames";
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    const std::string page = std::string(QUARNET_GALLERY_DIR) + "/generated-report-page1";
    // With -singlefile the tool writes one file named exactly after the given path plus ".png",
    // without a page number, which is the name checked next.
    ASSERT_EQ(std::system(("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + page + "'").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(page + ".png"));
}

// A word processor call that fails under the host's report run reaches the host with the text
// that names the host's call and the word processor's member, as the host's message shows it.
TEST(WordReportFactory, AFailedWordCallReachesTheHostNamingTheCallAndTheMember)
{
    ReportRun run;
    const std::string path = run.MakeTemplate("failing.dotx", {{"Frame", 1}});
    CRefcountPtr<CReportMaker> maker(new CReportMaker(run.factory));
    maker->StartReport(CReportTemplate::CreateObject(path.c_str()), run.provider);
    // The report's document goes away behind the report's back.
    CComPtr<IDispatch> documents = wordcall::Object(run.application, AppDocuments);
    // The last document in the list is the one opened most recently, here the report that was just
    // started.
    CComPtr<IDispatch> report = wordcall::Object(documents, DocsItem, {Arg(wordcall::Long(documents, DocsCount))});
    // Closed through the word processor without saving, so the creator still holds a reference to
    // a document that no longer exists.
    wordcall::Method(report, DocClose, {Arg(0L)});
    try
    {
        maker->AddFrame({"a.irt"}, CRefcountPtr<ImagesFrameData>(new ImagesFrameData(1)), 1);
        ADD_FAILURE() << "a frame cannot be added to a closed document";
    }
    catch (const _com_error& error)
    {
        const std::string description = static_cast<const char*>(error.Description());
        // The pattern fixes the host's call and the reason but leaves the object and member open,
        // since which call touches the closed document first is a detail of the implementation.
        EXPECT_TRUE(std::regex_match(description, std::regex("IReportFileCreator::AddFrame failed: "
                                                             "[A-Za-z]+\\.[A-Za-z]+: The object has been deleted\\.")))
            << description;
    }
}

// A template whose stored report data was damaged still makes its report: the frames are filled,
// the damage is logged, and the template's file stays as it was.
TEST(WordReportFileCreator, ATemplateWithDamagedReportDataMakesItsReportAndStaysAsItWas)
{
    ReportRun run;
    const std::string path = run.MakeTemplate("damaged.dotx", {{"Frame", 1}});
    {
        CComPtr<IDispatch> document = wordcall::Object(
            wordcall::Object(run.application, AppDocuments), DocsOpen,
            {Arg(path.c_str()), Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg::Missing(),
             Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg::Missing()});
        CRefcountPtr<CReportDocument> report;
        run.documents->GetReportDocument(document, report);
        // A document without stored data has no record field to damage. Storing one formula makes
        // the add-in write it.
        CRefcountPtr<ReportFormulaCollection> formulas(new ReportFormulaCollection);
        formulas->m_formulas.emplace_back();
        formulas->m_formulas.back().m_name = "F1";
        report->SetFormulas(formulas);
        CComPtr<IDispatch> field;
        ASSERT_TRUE(AddinFieldStorage::FindAddinField(wordcall::Object(document, DocContent),
                                                      CReportDocumentData::kRecordName, field));
        const CString xml = wordcall::Text(field, FieldData);
        // Keeps only the first half of the record, so the XML breaks off in the middle and cannot
        // be parsed as a whole.
        wordcall::Put(field, FieldData, Arg(xml.Left(xml.GetLength() / 2)));
        // Saved over the same path, so the template on disk now carries the damaged record.
        wordcall::Method(document, DocSaveAs, {Arg(path.c_str()), Arg(long(word::kFormatXmlTemplate))});
        SilentCloseWordDocument(document);
    }
    // Taken after the damage was saved: the comparison at the end is against the damaged file, and
    // shows that making a report does not rewrite or repair it.
    const std::string before = ReadFileBytes(path);
    // Drops what was logged while the template was being prepared, so that a line of the field
    // reader found later comes from the creator's run.
    CProgramLogger::ClearRecentLines();
    CRefcountPtr<CWordReportFileCreator> creator = run.Creator(path);
    ASSERT_TRUE(creator);
    creator->AddFrame({"a.irt"}, CRefcountPtr<ImagesFrameData>(new ImagesFrameData(1)));
    CRefcountPtr<IReportEditor> editor;
    creator->Finish(editor);
    ASSERT_TRUE(editor);
    IDispatch* document =
        dynamic_cast<CWordReportEditor*>(static_cast<IReportEditor*>(editor))->GetReportDocument()->GetWordDocument();
    EXPECT_EQ((std::vector<std::string>{"Title", "Frame"}), Marks(document));
    EXPECT_EQ(CString("a.irt"), SectionOf(document, 2)->GetFrameId(0)) << "the frame was filled";
    EXPECT_FALSE(LinesOf("quarnet::AddinFieldStorage::ReadAddinField").empty()) << "the damage was logged";
    editor->Close(true);
    EXPECT_EQ(before, ReadFileBytes(path)) << "the template is untouched";
}

namespace
{
// The add-in module registered as its installer registers it, and entered as an add-in of the
// word processor; both go with the scope.
class InstalledAddin
{
public:
    // Follows an installer's order: load the module, register its classes, then enter it as an
    // add-in of the word processor. The destructor undoes the last two in reverse, so no entry
    // points to an unregistered class.
    InstalledAddin()
    {
        char path[4096] = {};
        const std::string self(path, GetModuleFileName(nullptr, path, sizeof path));
        // The test program's own path leads to everything else: dropping the file name gives the
        // test folder, and dropping one more folder gives the place where the add-in module lies.
        m_out = self.substr(0, self.find_last_of('/')); // out/tests
        m_module = LoadLibrary((m_out.substr(0, m_out.find_last_of('/')) + "/skandor_addin.so").c_str());
        EXPECT_NE(m_module, nullptr);
        EXPECT_EQ(S_OK, Entry("DllRegisterServer"));
        AddSkandorToWord();
    }
    ~InstalledAddin()
    {
        RemoveSkandorFromWord();
        Entry("DllUnregisterServer");
    }
    const std::string& TestFolder() const { return m_out; }

private:
    HRESULT Entry(const char* name)
    {
        // A module that failed to load or lacks the entry gives E_UNEXPECTED instead of a call
        // through a null pointer, so the constructor's check fails in an orderly way.
        auto entry = m_module ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(m_module, name)) : nullptr;
        return entry ? entry() : E_UNEXPECTED;
    }
    std::string m_out;
    HMODULE m_module = nullptr;
};

// The word processor as a program of its own, registered as a local server of its class.
class WordServerProgram
{
public:
    // Writes the key that COM reads to start a local server. The program lies in the test folder,
    // which is why the caller passes it in.
    explicit WordServerProgram(const std::string& testFolder)
    {
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegCreateKeyEx(HKEY_CLASSES_ROOT, (std::string(test::kWordServerKey) + "\\LocalServer32").c_str(), 0,
                                 nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
        const std::string program = testFolder + "/" + test::kWordServerProgram;
        // The size given for a REG_SZ value has to include the terminating zero, hence the one
        // added to the length.
        RegSetValueEx(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()), DWORD(program.size() + 1));
        RegCloseKey(key);
    }
    ~WordServerProgram() { test::DeleteRegistryTree(HKEY_CLASSES_ROOT, test::kWordServerKey); }
    // Asking for a local server only makes COM start the program in a process of its own. What
    // comes back is a proxy, so every call on it crosses the process border.
    CComPtr<IDispatch> Start()
    {
        CComPtr<IDispatch> application;
        EXPECT_EQ(S_OK, CoCreateInstance(test::kWordServerClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                         reinterpret_cast<void**>(&application)));
        return application;
    }
};

// A template of a title and a frame section: the infrared picture, then its spot's maximum and
// minimum and a formula of the two, each on a line of its own.
// A new document of a title and a frame section: an infrared clipart of the size, then the lines
// with a field at each offset (given from the end, so that the positions before stay where they are).
CRefcountPtr<CReportDocument> CreatorFieldsTemplate(ReportRun& run, CComPtr<IDispatch>& document, const char* title,
                                                    const char* lines,
                                                    std::initializer_list<std::pair<long, const char*>> fields,
                                                    SIZE clipart)
{
    // Handed back through the parameter and left open: the caller still has to store formulas in
    // it, save it and close it.
    document = wordcall::Object(wordcall::Object(run.application, AppDocuments), DocsAdd);
    wordcall::Put(wordcall::Object(document, DocContent), RangeText, Arg(title));
    InsertEmptyWordDocumentSection(document, 2, true);
    CComPtr<IDispatch> at = SectionOf(document, 2)->GetStartRange();
    const long start = wordcall::Long(at, RangeStart);
    wordcall::Put(at, RangeText, Arg(lines));
    CRefcountPtr<CReportField> field;
    // The callers list the offsets from the largest down. A field inserted at 24 shifts only what
    // follows it, so 18 and 9 still point at the places meant for them in the bare text.
    for (const auto& [offset, name] : fields)
        CReportField::Insert(wordcall::Object(document, DocRange, {Arg(start + offset), Arg(start + offset)}), name,
                             ReportFieldValueSet(), field);
    CReportClipartTraits traits("Infrared", "Infrared", "", 0xFFFFFF, 0, clipart, 0, 0);
    // The clipart goes in last because it sits at the very start of the lines and moves all
    // offsets behind it. The leading line break of the text then leaves it on a line of its own.
    InsertClipartShape(wordcall::Object(document, DocRange, {Arg(start), Arg(start)}), traits);
    CRefcountPtr<CReportDocument> report;
    run.documents->GetReportDocument(document, report);
    return report;
}

std::string TemperatureTemplate(ReportRun& run, const std::string& name)
{
    CComPtr<IDispatch> document;
    // In the text the first line break is at 0 and "Maximum " ends at 9, "Minimum " at 18 and
    // "Span " at 24, so each field lands directly behind its label.
    CRefcountPtr<CReportDocument> report =
        CreatorFieldsTemplate(run, document, "Inspection report", "\rMaximum \rMinimum \rSpan ",
                              {{24L, "[0:SPAN]"}, {18L, "[0:MIN]"}, {9L, "[0:MAX]"}}, SIZE{240, 180});
    CRefcountPtr<ReportFormulaCollection> formulas(new ReportFormulaCollection);
    ReportFormula span;
    // The formula carries the name its field uses, "[0:SPAN]", and reads the two measured values
    // by the names that TemperatureFrame gives them. Renaming one side only would leave the field
    // without its value.
    span.m_name = "SPAN";
    span.m_script = "value('MAX') - value('MIN')";
    formulas->m_formulas.push_back(span);
    report->SetFormulas(formulas);
    const std::string path = run.folder.File(name);
    wordcall::Method(document, DocSaveAs, {Arg(path.c_str()), Arg(long(word::kFormatXmlTemplate))});
    SilentCloseWordDocument(document);
    return path;
}

// An image's frame: its picture and the temperatures of its spot.
CRefcountPtr<ImagesFrameData> TemperatureFrame(const char* maximum, const char* minimum)
{
    // Values are passed as ready text, unit included. The names MAX and MIN must match those in
    // the template's fields and in the formula.
    CRefcountPtr<ImagesFrameData> data(new ImagesFrameData(1));
    data->values = new CReportFieldValueCollection;
    data->values->AddFieldValue(0, "MAX", 0, "Maximum", maximum);
    data->values->AddFieldValue(0, "MIN", 0, "Minimum", minimum);
    return data;
}

// What a host hears of an editor of another process.
class HostSink : public IReportEditorEventSink, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Only the order of the events is kept, which is what has to survive the way back from the
    // other process.
    void OnBeforeEditorClose(IReportEditor*) override { heard.emplace_back("before close"); }
    void OnAfterEditorClose(IReportEditor*) override { heard.emplace_back("after close"); }
    std::vector<std::string> heard;
};
} // namespace

// A host in another process than the word processor: it reaches the word processor's application
// through the COM layer, takes the add-in's report factory from it and makes a report from a
// template with frame data of its own, whose pictures and values cross to the word processor.
// Read back by another word processor, the report holds the temperatures and the pictures. A
// failure comes back naming the call and the word processor's member that failed.
TEST(WordReportFactory, AHostInAnotherProcessMakesAReportThatHoldsItsTemperatures)
{
    // A folder of the test's own, because the one inside ReportRun disappears together with it at
    // the end of the next block.
    test::TempDir reports;
    const std::string templatePath = reports.File("temperatures.dotx");
    {
        // The template is made with a word processor inside this process. The block ends it before
        // the separate program starts, so from then on the test has only the other process to work
        // with.
        ReportRun run;
        std::filesystem::copy_file(TemperatureTemplate(run, "made.dotx"), templatePath);
    }
    // Registered before the server starts, so the word processor can find its add-in. Being
    // declared first, it is also removed after the server's registration.
    InstalledAddin addin;
    WordServerProgram server(addin.TestFolder());
    CComPtr<IDispatch> application = server.Start();
    ASSERT_TRUE(application);
    CRefcountPtr<IReportFactory> factory = FindWordReportFactory(application);
    ASSERT_TRUE(factory);
    // If the cast succeeded, the factory would be an object of this process and the calls below
    // would cross no border at all.
    EXPECT_EQ(nullptr, dynamic_cast<CWordReportFactory*>(static_cast<IReportFactory*>(factory)))
        << "the factory is the other process's";

    // Sends the finished report to the temporary folder. The server object is shared by the
    // process, so the setting is taken back once the report is finished.
    CWordReportServer::Instance().SetReportsFolder(reports.Path().c_str());
    CRefcountPtr<test::FakeReportProvider> provider(new test::FakeReportProvider("Host.ReportDataProvider"));
    CRefcountPtr<CReportMaker> maker(new CReportMaker(factory));
    maker->StartReport(CReportTemplate::CreateObject(templatePath.c_str()), provider);
    maker->AddFrame({"first.irt"},
                    TemperatureFrame("35.2 \xC2\xB0"
                                     "C",
                                     "22.7 \xC2\xB0"
                                     "C"),
                    1);
    maker->AddFrame({"second.irt"},
                    TemperatureFrame("41.8 \xC2\xB0"
                                     "C",
                                     "19.3 \xC2\xB0"
                                     "C"),
                    1);
    maker->FinishReportAndEdit();
    CWordReportServer::Instance().SetReportsFolder(CString());
    ASSERT_TRUE(maker->GetEditor());
    const std::string saved = maker->GetSavedPath().GetString();
    ASSERT_TRUE(std::filesystem::exists(saved)) << saved;

    // The editor's events cross back to the host; a failed save names the call and the member.
    CRefcountPtr<HostSink> sink(new HostSink);
    DWORD cookie = 0;
    maker->GetEditor()->AddEventSink(sink, cookie);
    EXPECT_NE(0u, cookie);
    try
    {
        // No folder can be created below /proc, so this save fails whatever rights the test runs
        // with.
        maker->GetEditor()->Save("/proc/no-such-folder/report.docx");
        ADD_FAILURE() << "a report cannot be saved where no folder is";
    }
    catch (const _com_error& error)
    {
        const std::string description = static_cast<const char*>(error.Description());
        // The text must begin with the host's call followed by the word processor's member, so
        // both names have survived the way back from the other process.
        EXPECT_EQ(0u, description.find("IReportEditor::Save failed: Document.SaveAs: ")) << description;
    }
    maker->GetEditor()->Close(true);
    EXPECT_EQ((std::vector<std::string>{"before close", "after close"}), sink->heard);
    // All references to the other process are let go before the test ends: first the maker with
    // its editor, then the factory after it has told the word processor to quit, and last the
    // application.
    maker = nullptr;
    factory->QuitWord();
    factory = nullptr;
    application.Release();

    if (!test::OfficeReadBackToolsPresent())
        GTEST_SKIP() << "LibreOffice (soffice) or poppler-utils is not installed";
    const std::string pdf = test::ConvertToPdf(saved);
    ASSERT_FALSE(pdf.empty()) << "LibreOffice could not convert " << saved;
    const std::string text = test::PdfText(pdf);
    // The maxima and minima are the texts the host passed in. The spans were worked out in the
    // word processor's process from them: 35.2 - 22.7 = 12.5 and 41.8 - 19.3 = 22.5, with the unit
    // kept.
    for (const char* value : {"Maximum 35.2 \xC2\xB0"
                              "C",
                              "Minimum 22.7 \xC2\xB0"
                              "C",
                              "Span 12.5 \xC2\xB0"
                              "C",
                              "Maximum 41.8 \xC2\xB0"
                              "C",
                              "Minimum 19.3 \xC2\xB0"
                              "C",
                              "Span 22.5 \xC2\xB0"
                              "C"})
        EXPECT_NE(std::string::npos, text.find(value)) << value << " in\n" << text;
    EXPECT_EQ(2, test::PdfPictureCount(pdf)) << "each frame's picture";
}

// A template whose formulas would each run for half a minute a frame: the report is made all the
// same, each formula stopped at its budget, and the fields show the error.
TEST(WordReportFactory, FormulasThatWouldRunForLongEndAtTheirBudgetAndTheReportShowsTheirErrors)
{
    ReportRun run;
    // The first script loops forever over a slow formatting call. The other two spend their time
    // inside the matching of a single pattern: 10,000 characters against a set of 3.8 million make
    // some 38 billion comparisons. A budget checked only between the script's own steps would not
    // stop those.
    const char* const scripts[] = {
        "local f, s, a = string.format, ('\\1'):rep(1e6) while true do a = f('%q', s) end",
        "string.find(string.rep('a', 10000), '[' .. string.rep('b', 3800000) .. ']')",
        "for w in string.gmatch(string.rep('a', 10000), '%f[' .. string.rep('b', 3000000) .. ']') do end",
    };
    std::string path;
    {
        CComPtr<IDispatch> document;
        // The fields follow "A ", "B " and "C ", which end at 3, 6 and 9, and are again listed
        // from the back so that the earlier offsets stay right.
        CRefcountPtr<CReportDocument> report = CreatorFieldsTemplate(
            run, document, "Formulas", "\rA \rB \rC ", {{9L, "[0:F3]"}, {6L, "[0:F2]"}, {3L, "[0:F1]"}}, SIZE{40, 30});
        CRefcountPtr<ReportFormulaCollection> formulas(new ReportFormulaCollection);
        for (int i = 0; i < 3; ++i)
        {
            ReportFormula formula;
            formula.m_name.Format("F%d", i + 1);
            formula.m_script = scripts[i];
            formulas->m_formulas.push_back(formula);
        }
        // A styled one runs its condition too.
        formulas->m_formulas[2].m_fieldStyle.m_condition = scripts[0];
        // Gives the condition something to decide. With it the third formula costs two runs, one
        // for its value and one for its style.
        formulas->m_formulas[2].m_fieldStyle.m_makeBold = 1;
        report->SetFormulas(formulas);
        path = run.folder.File("formulas.dotx");
        wordcall::Method(document, DocSaveAs, {Arg(path.c_str()), Arg(long(word::kFormatXmlTemplate))});
        SilentCloseWordDocument(document);
    }

    CRefcountPtr<CReportMaker> maker(new CReportMaker(run.factory));
    maker->StartReport(CReportTemplate::CreateObject(path.c_str()), run.provider);
    // Started after the template was made and the report begun, so only filling the frame and
    // finishing are measured. The steady clock cannot jump when the system time is changed.
    const auto started = std::chrono::steady_clock::now();
    maker->AddFrame({"a.irt"}, TemperatureFrame("35.2", "22.7"), 1);
    maker->FinishReportAndEdit();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(maker->GetEditor());
    IDispatch* document = dynamic_cast<CWordReportEditor*>(maker->GetEditor())->GetReportDocument()->GetWordDocument();
    // Once the report is finished, section 2 is the filled copy, since the original frame section
    // has been removed.
    const std::string text = wordcall::Text(SectionOf(document, 2)->GetRange(false), RangeText).GetString();
    // Each label has to be followed directly by this text, so a stopped formula shows its error in
    // its own field and does not keep the other fields from being filled.
    const std::string error = std::string(ReportFormulaCalculator::kErrorPrefix) + "the formula takes too long";
    for (const char* line : {"A ", "B ", "C "})
        EXPECT_NE(std::string::npos, text.find(line + error)) << line << " in " << text;
    // Four runs (three formulas and a condition) of at most half a second each.
    EXPECT_LT(seconds, 4.0);
    maker->GetEditor()->Close(true);
}
} // namespace quarnet
