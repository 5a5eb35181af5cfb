// A multi-page report of 50 thermograms, one infrared picture a frame, made through the report
// maker and the add-in's file creator into the delivered one-picture template and saved as .docx,
// beside what it cannot avoid: the 50 pictures of the thermograms alone (selecting each frame and
// rendering its PNG through ImageExporter::SaveToStream). One run of each; the ratio is printed
// (aimed at no more than 2).
//
//     out/bench/korvalis_word_report
#include "afx/ModalHook.h"
#include "basalt/ExportFormat.h"
#include "com/ComPtr.h"
#include "com/HGlobal.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/formats/KaloRegistration.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/reports/ImageExporter.h"
#include "skandor_logic/ReportDataProvider.h"
#include "skandor_logic/ReportFieldValues.h"
#include "skandor_logic/ReportTemplate.h"
#include "skandor_logic/WordReportServer.h"
#include "skandor_logic/ReportFactory.h"

#include "DriftingSpotSequence.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace quarnet::bench
{
// The add-in's report factory over the word processor's object model, with the report picture
// class registered as the add-in module registers it (korvalis_word_report_addin.cpp: the add-in's
// headers and the document's cannot share one file).
CRefcountPtr<IReportFactory> MakeAddinReportFactory();
} // namespace quarnet::bench

namespace
{
using namespace quarnet;

// Both benchmarks work through this many frames, and the sequence is written with the same count,
// so frame numbers run from 0 to 49.
constexpr int kImages = 50;
// The picture size of the baseline alone; pictures in the report take the size that its request
// carries.
const CSize kPictureSize(320, 240);

// A provider that offers no settings, schemes, editor or frame data: the integer methods answer 0
// and the void ones leave their out pointers as the caller passed them. The report's pictures come
// from the BenchFrameData handed to AddFrame instead.
class BenchProvider : public IReportDataProvider, public IRefCounterT<CRefCountMultiThreadModel>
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

// The frames on disk and the document showing them, shared by both benchmarks so that each renders
// the same pictures.
struct Thermograms
{
    Thermograms()
    {
        // mkdtemp writes the folder's name over the X characters, so the pattern must be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/korv_word_report_XXXXXX";
        const char* made = mkdtemp(pattern);
        dir = made ? made : "/tmp";
        bench::DriftingSpotLayout layout;
        layout.frames = kImages;
        layout.width = 320;
        layout.height = 240;
        images = bench::WriteDriftingSpotSequence(dir, layout);
        doc.GetImageSequence()->AppendFrames(images, 1);
        doc.SelectFrame(0);
    }
    ~Thermograms() { std::filesystem::remove_all(dir); }

    std::string dir;
    PreloadImageVector images;
    ThermoDoc doc;
};

Thermograms& TheThermograms()
{
    // Built on the first call and destroyed after main returns. Both benchmarks call this before
    // they start their clocks, so writing and loading the sequence counts for neither.
    static Thermograms thermograms;
    return thermograms;
}

// A frame of one thermogram: its picture as the report asks for it.
class BenchFrameData : public IReportFrameData, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit BenchFrameData(int frame) : m_frame(frame) {}
    // Answers 1 when there is a picture and 0 when there is none. Only infrared index 0 has one.
    int GetImage(const CReportFrameDataImageParams& params, ::IStream* stream) override
    {
        if (params.GetTraits().infraredImageIndex != 0)
            return 0;
        // Without a stream the answer is given before any frame is selected or rendered.
        if (!stream)
            return 1;
        ThermoDoc& doc = TheThermograms().doc;
        // All frame data objects share one document, whose selected frame is shared state, so each
        // call selects its own frame first. The result then doesn't depend on the order in which
        // the report asks for pictures.
        doc.SelectFrame(m_frame);
        const SIZE size = params.GetPictureSize();
        return ImageExporter::SaveToStream(&doc, stream, EXPORT_PNG, CSize(size.cx, size.cy), 1) ? 1 : 0;
    }
    void GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& out) override
    {
        // The caller gets an empty collection, not a null pointer.
        out = new CReportFieldValueCollection;
    }
    void GetNotationsTableData(CRefcountPtr<CNotationsTableData>& out) override { out = nullptr; }

private:
    // Zero-based position in the document's sequence, handed to SelectFrame without a check.
    int m_frame;
};

// Seconds of each benchmark's run, read by main for the ratio. A value stays 0 when its benchmark
// was filtered out, and main then prints no ratio.
double g_picturesSeconds = 0;
double g_reportSeconds = 0;

void BM_FiftyPictures(benchmark::State& state)
{
    ThermoDoc& doc = TheThermograms().doc;
    size_t bytes = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kImages; ++i)
        {
            // Selecting the frame is part of the measured work, as it is in
            // BenchFrameData::GetImage.
            doc.SelectFrame(i);
            CComPtr<::IStream> stream;
            // TRUE makes the stream own its memory, which is freed when the smart pointer lets go
            // at the end of each pass.
            CreateStreamOnHGlobal(nullptr, TRUE, &stream);
            ImageExporter::SaveToStream(&doc, stream, EXPORT_PNG, kPictureSize, 1);
            STATSTG stat{};
            // STATFLAG_NONAME leaves the name out of the result, so there is no string to free
            // afterwards.
            stream->Stat(&stat, STATFLAG_NONAME);
            bytes += size_t(stat.cbSize.QuadPart);
        }
        // Assigned, not summed: this holds the time for all 50 pictures because the benchmark is
        // registered with exactly one iteration.
        g_picturesSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_FiftyPictures)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FiftyImageReport(benchmark::State& state)
{
    // Builds the sequence here even when a filter runs this benchmark alone; otherwise its cost
    // could fall inside the timed part.
    TheThermograms();
    CRefcountPtr<IReportFactory> factory = bench::MakeAddinReportFactory();
    CRefcountPtr<BenchProvider> provider(new BenchProvider);
    CRefcountPtr<CReportTemplate> reportTemplate =
        CReportTemplate::CreateObject(QUARNET_REPORT_TEMPLATES_DIR "/Standard.dotx");
    // The reports folder lies inside the sequence's temporary folder, so the destructor of
    // Thermograms removes both together.
    CWordReportServer::Instance().SetReportsFolder((TheThermograms().dir + "/documents").c_str());
    bool saved = false;
    for (auto _ : state)
    {
        // The clock covers the maker's whole work, from its creation to the return of
        // FinishReportAndEdit. Factory, provider and template are made beforehand, and the check
        // of the saved file and the closing of the editor come after it.
        const auto start = std::chrono::steady_clock::now();
        CRefcountPtr<CReportMaker> maker(new CReportMaker(factory));
        maker->StartReport(reportTemplate, provider);
        for (int i = 0; i < kImages; ++i)
        {
            // Holds only the frame number; the picture is rendered when GetImage is called with a
            // stream.
            CRefcountPtr<BenchFrameData> data(new BenchFrameData(i));
            maker->AddFrame({CString(("frame" + std::to_string(i)).c_str())}, data, 1);
        }
        maker->FinishReportAndEdit();
        g_reportSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        saved = std::filesystem::exists(maker->GetSavedPath().GetString());
        maker->GetEditor()->Close(true);
    }
    // Shows 0 when no file stands at the path the maker reports, so a quick run that saved nothing
    // can be told from a real one.
    state.counters["saved"] = saved ? 1 : 0;
}
BENCHMARK(BM_FiftyImageReport)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // The process id keeps the folders of two runs at the same time apart.
    const std::string root =
        std::filesystem::temp_directory_path() / ("korvalis_word_report_" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    // Set before the types are registered and anything else of the program runs; the last argument
    // replaces a value already in the environment.
    setenv("QUARNET_ROOT", root.c_str(), 1);
    RegisterBuiltinTypes();
    // Answers each modal request that reaches the hook with IDOK, so that the run doesn't wait for
    // a person.
    afx::SetModalHook(
        [](const afx::ModalRequest&, afx::ModalAnswer& answer)
        {
            answer.result = IDOK;
            return true;
        });
    // COM has to be initialised on this thread before the report benchmark registers its class
    // object.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A report of 3 s beside pictures of 2 s prints 1.50.
    if (g_picturesSeconds > 0 && g_reportSeconds > 0)
        std::printf("report / pictures alone: %.2f\n", g_reportSeconds / g_picturesSeconds);
    std::filesystem::remove_all(root);
    return 0;
}
