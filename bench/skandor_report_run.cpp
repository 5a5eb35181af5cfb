// A report of 100 frames generated into a template whose frame section holds two infrared
// cliparts, through the add-in's file creator as a host program drives it: the time of adding
// frames 91 to 100 against frames 1 to 10 (each copies the template section behind the frames
// already made and fills its cliparts and fields), and their ratio, are printed.
//
//     out/bench/skandor_report_run
#include "skandor_addin/content/ClipartShape.h"
#include "skandor_addin/content/ReportClipart.h"
#include "skandor_addin/word/ReportDocumentManager.h"
#include "skandor_addin/word/ReportSection.h"
#include "skandor_addin/word/WordCalls.h"
#include "skandor_addin/word/WordReportFactory.h"
#include "skandor_addin/word/WordReportFileCreator.h"

#include "com/Activation.h"
#include "com/ClassFactory.h"
#include "com/DispatchProxy.h"
#include "gdi/Picture.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_logic/ReportDataProvider.h"
#include "win/Registry.h"
#include "word/Word.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using namespace quarnet;
using namespace quarnet::word::dispid;
using quarnet::wordcall::Arg;

namespace
{
// The first ten and the last ten frames are compared, so the two groups stay apart only while this
// is at least 20.
constexpr int kFrames = 100;

// Creates the key under HKEY_CLASSES_ROOT if needed and writes its unnamed value. The length
// handed over counts the terminating zero, as REG_SZ data requires.
void SetDefault(const std::string& path, const char* text)
{
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueEx(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(std::strlen(text) + 1));
    RegCloseKey(key);
}

// The clipart class as the add-in module registers it, served by this program.
void RegisterClipart()
{
    // The two entries point at each other, so the class can be looked up by name or by identifier.
    SetDefault("SkandorAddin.ThermoClipart.1\\CLSID", "{5F8FB53F-58A6-4DF1-8B3B-47E3F00D1631}");
    SetDefault("CLSID\\{5F8FB53F-58A6-4DF1-8B3B-47E3F00D1631}\\ProgID", "SkandorAddin.ThermoClipart.1");
    CComPtr<IClassFactory> factory;
    CComClassFactory::CreateFactory<CComClassFactory>(&com::CreateComObject<CComReportClipart>, nullptr,
                                                      IID_IClassFactory, reinterpret_cast<void**>(&factory));
    DWORD cookie = 0;
    // REGCLS_MULTIPLEUSE lets this one factory serve repeated activations, which the run needs
    // because one clipart after another is created.
    CoRegisterClassObject(CLSID_ThermoClipart, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
}

// Answers with empty strings and zeros and leaves the scheme pointers as the caller passed them.
// GetFrameData can return 0 because the benchmark hands its frame data straight to AddFrame.
class Provider : public IReportDataProvider, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    CString GetId() override { return "Bench.ReportDataProvider"; }
    CString GetDisplayName() override { return GetId(); }
    CString GetHomePage() override { return CString(); }
    int ShowSettings(CWnd*) override { return 0; }
    int ShowAbout(CWnd*) override { return 0; }
    void GetPolicyScheme(CRefcountPtr<CReportPolicyScheme>&) override {}
    void GetClipartScheme(CRefcountPtr<CReportClipartScheme>&) override {}
    void GetGlobalFieldScheme(CRefcountPtr<CReportFieldScheme>&) override {}
    int GetNotationFieldScheme(const CString&, CRefcountPtr<CReportFieldScheme>&) override { return 0; }
    int SelectNotationFieldScheme(CWnd*, CRefcountPtr<CReportFieldScheme>&) override { return 0; }
    void StartFrameEditor(const CReportFrameEditorStartupInfo&, IReportFrameEditorFeedback*,
                          CRefcountPtr<IReportFrameEditor>&) override
    {
    }
    int GetFrameData(const CString&, CRefcountPtr<IReportFrameData>&) override { return 0; }
};

// Two images per frame, each a 160 x 120 PNG with a warm spot, and two values.
class FrameData : public IReportFrameData, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The image bytes are borrowed, not copied, so the vector must outlive this object.
    // BM_HundredFrames keeps it outside the loop, where it outlives both the creator and the frame
    // data.
    explicit FrameData(const std::vector<uint8_t>* png) : m_png(png) {}
    int GetImage(const CReportFrameDataImageParams& params, ::IStream* stream) override
    {
        // Indexes 0 and 1 have an image, matching the two cliparts MakeTemplate puts in the
        // section. Index 2 or above gives 0 and writes nothing.
        if (params.GetTraits().infraredImageIndex >= 2)
            return 0;
        // With a null stream the call only tells that the image exists.
        if (stream)
            stream->Write(m_png->data(), ULONG(m_png->size()), nullptr);
        return 1;
    }
    void GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& out) override
    {
        out = new CReportFieldValueCollection;
        out->AddFieldValue(0, "SP1", 0, "Spot 1", "31.5");
        out->AddFieldValue(1, "SP1", 0, "Spot 1", "28.0");
    }
    void GetNotationsTableData(CRefcountPtr<CNotationsTableData>& out) override { out = nullptr; }

private:
    const std::vector<uint8_t>* m_png;
};

// Warmth t falls in a straight line from 1 at the centre (80, 60) to 0 at a distance of 90 pixels.
// The corner (0, 0) is 100 pixels away, which gives -0.11 and is clamped to 0. In blue, green, red
// order the centre becomes 0, 255, 255 and the corner 160, 0, 60.
std::vector<uint8_t> WarmSpot()
{
    gdi::Picture picture;
    picture.Allocate(160, 120, gdi::PictureFormat::Bgr24);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
        {
            const double t = std::clamp(1.0 - std::hypot(x - 80.0, y - 60.0) / 90.0, 0.0, 1.0);
            // Rows are stepped by the picture's stride rather than by 160 * 3 bytes, so padding at
            // a row's end would do no harm.
            uint8_t* p = &picture.pixels[size_t(y) * size_t(picture.stride) + size_t(x) * 3];
            p[0] = uint8_t(160 * (1 - t));
            p[1] = uint8_t(255 * t * t);
            p[2] = uint8_t(60 + 195 * t);
        }
    std::vector<uint8_t> bytes;
    gdi::EncodePicture(picture, gdi::PictureType::Png, bytes);
    return bytes;
}

// Set by main before the benchmarks run. The sums and the run count below it are filled by
// BM_HundredFrames and read by main for the closing line.
std::string g_template;
double g_first = 0, g_last = 0;
int g_runs = 0;

// Title, a frame section of two infrared cliparts, a closing text section.
std::string MakeTemplate(IDispatch* application, const std::string& folder)
{
    CComPtr<IDispatch> document = wordcall::Object(wordcall::Object(application, AppDocuments), DocsAdd);
    wordcall::Put(wordcall::Object(document, DocContent), RangeText, Arg("Inspection report"));
    InsertEmptyWordDocumentSection(document, 2, true);
    CRefcountPtr<CReportSection> frame(
        new CReportSection(wordcall::Object(wordcall::Object(document, DocSections), SectionsItem, {Arg(2L)})));
    CComPtr<IDispatch> at = frame->GetStartRange();
    // The position is taken as a number before the text goes in. "Frame" has five characters, so
    // start + 5 below is the place right behind the word.
    const long start = wordcall::Long(at, RangeStart);
    wordcall::Put(at, RangeText, Arg("Frame"));
    // Both cliparts go in at the same position, so the later one lands in front of the earlier.
    // Inserting index 1 first leaves them in the order 0, 1.
    for (int i = 1; i >= 0; --i)
    {
        CReportClipartTraits traits("Infrared", "Infrared", "", 0xFFFFFF, 0, SIZE{160, 120}, 0, 0);
        traits.SetImageIndex(i);
        InsertClipartShape(wordcall::Object(document, DocRange, {Arg(start + 5), Arg(start + 5)}), traits);
    }
    InsertEmptyWordDocumentSection(document, 3, true);
    wordcall::Put(CRefcountPtr<CReportSection>(new CReportSection(wordcall::Object(
                                                   wordcall::Object(document, DocSections), SectionsItem, {Arg(3L)})))
                      ->GetStartRange(),
                  RangeText, Arg("Summary"));
    const std::string path = folder + "/two-cliparts.dotx";
    wordcall::Method(document, DocSaveAs, {Arg(path.c_str()), Arg(long(word::kFormatXmlTemplate))});
    // The document is closed once it is saved, so the benchmark works from the file alone.
    SilentCloseWordDocument(document);
    return path;
}

// One iteration is a whole report of 100 frames. The printed figures cover the AddFrame calls
// alone, while the benchmark's own time also includes making the creator, the frame data and the
// abort.
void BM_HundredFrames(benchmark::State& state)
{
    CComPtr<IDispatch> application;
    word::GetApplication(&application);
    CRefcountPtr<CReportDocumentManager> documents(new CReportDocumentManager(application));
    CRefcountPtr<CWordReportFactory> factory(new CWordReportFactory(application, documents));
    CRefcountPtr<Provider> provider(new Provider);
    const std::vector<uint8_t> png = WarmSpot();
    for (auto _ : state)
    {
        // A new creator for each iteration starts the report again, so frame 1 never follows
        // frames of an earlier run.
        CRefcountPtr<IReportFileCreator> creator;
        factory->CreateFileCreator(provider, g_template.c_str(), creator);
        double first = 0, last = 0;
        for (int i = 1; i <= kFrames; ++i)
        {
            CRefcountPtr<FrameData> data(new FrameData(&png));
            const auto started = std::chrono::steady_clock::now();
            creator->AddFrame({"a.irt", "b.irt"}, data);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            if (i <= 10)
                first += ms;
            else if (i > kFrames - 10)
                last += ms;
        }
        // Called after the last clock reading, so its cost enters neither sum.
        creator->Abort();
        g_first += first;
        g_last += last;
        ++g_runs;
        // These counters are overwritten on each iteration and end up showing the last one,
        // whereas the globals add up all of them.
        state.counters["frames_1_10_ms"] = first;
        state.counters["frames_91_100_ms"] = last;
        // A ratio near 1 means that adding a frame costs the same however many are there already.
        // With 200 ms for the first ten and 600 ms for the last ten it is 3.
        state.counters["ratio"] = last / first;
    }
}
BENCHMARK(BM_HundredFrames)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

// The order matters: the folder and the environment variable come before the first COM and
// registry calls, the clipart class is registered before the template that uses it is made, and
// the template exists before the benchmark opens it. The process id in the folder's name keeps
// simultaneous runs apart.
int main(int argc, char** argv)
{
    const std::string root = std::filesystem::temp_directory_path() / ("skandor_report_run_" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    setenv("QUARNET_ROOT", root.c_str(), 1);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    RegisterClipart();
    {
        // The block releases this application pointer before the benchmark fetches its own.
        CComPtr<IDispatch> application;
        if (FAILED(word::GetApplication(&application)))
            return 1;
        g_template = MakeTemplate(application, root);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // A filter on the command line can leave the benchmark out, and then there is nothing to
    // divide by. The ratio needs no division by the runs, since they cancel out.
    if (g_runs > 0)
        std::printf("AddFrame, frames 1-10: %.1f ms, frames 91-100: %.1f ms, ratio %.2f\n", g_first / g_runs,
                    g_last / g_runs, g_last / g_first);
    std::filesystem::remove_all(root);
    return 0;
}
