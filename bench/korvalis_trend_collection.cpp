// The area trend's collection of a 64 x 48 area over 300 synthesized 640 x 480 frames, beside making
// the pictures of the same whole frames through the document. The collection loads every frame
// through the same road (the document's frame pictures with its shared allocator) and computes the
// area's minimum, maximum and average on each; its share is the difference. Both are printed with
// their ratio at the end.
#include "afx/WinApp.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/diagrams/TrendDataCollectorMultiObject.h"
#include "korvalis/document/ThermoDoc.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
using namespace quarnet;

constexpr int kFrames = 300;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A frame of the linear test type (Kelvin = raw / 10): a gradient with a warm spot that moves from
// frame to frame, so that every frame's area values differ.
class SyntheticFrame : public CPreloadImage
{
public:
    SyntheticFrame(int index) : m_index(index) {}
    CString GetPreImageClassId() override { return "sequence"; }
    int IsValid() override { return 1; }
    int LoadThermo(CThermo* thermo, unsigned) override
    {
        thermo->m_typeId = test::kLinearTypeId;
        thermo->m_width = kWidth;
        thermo->m_height = kHeight;
        if (!thermo->AllocRawData())
            return 0;
        const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
        const int cx = 100 + (m_index * 3) % 400;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const int dx = x - cx, dy = y - kHeight / 2;
                thermo->m_raw[static_cast<size_t>(y) * stride + x] =
                    static_cast<WORD>(2931 + x / 8 + y / 8 + (dx * dx + dy * dy < 900 ? 250 : 0));
            }
        thermo->m_rawMin = 2931;
        thermo->m_rawMax = 3400;
        return 1;
    }
    CSize GetSize() override { return CSize(kWidth, kHeight); }
    CString GetPath(int* isFile = nullptr) override
    {
        if (isFile)
            *isFile = 0;
        return "*synthetic.irsu";
    }
    CString GetStoragePath(int* isFile = nullptr) override { return GetPath(isFile); }
    CString GetFileName() override { return "synthetic.irsu"; }
    DATE GetDateTime() override { return 45123.25 + m_index * 0.04 / 86400.0; }
    const CThermo* GetHeader() override { return nullptr; }
    int HasAnnex() override { return 0; }
    int IsReserved() override { return 0; }

private:
    int m_index;
};

struct Scene
{
    // The application: the wait cursor of a collection needs the window layer.
    CWinApp app{"TrendCollectionBench"};
    AnaObjectClassInfoImpl<AnaHistObj> rectClass{"histogram_rect", e_HistRect, nullptr};
    ThermoDoc doc;
    AnaObject* area = nullptr;

    Scene()
    {
        RegisterAnaObjectClass(&rectClass);
        PreloadImageVector frames;
        for (int i = 0; i < kFrames; ++i)
            frames.push_back(CRefcountPtr<CPreloadImage>(new SyntheticFrame(i)));
        doc.GetImageSequence()->AppendFrames(frames, 1);
        doc.SelectFrame(0);
        area = rectClass.Create(doc.GetAnaObjectOwner(), -1);
        area->SetRect(CRect(288, 216, 288 + 64, 216 + 48));
        doc.GetAnalysisObjects()->AddObject(area);
        area->OnAdded();
        // One pass before any timing, so that first-use tables are built for both sides alike.
        for (int i = 0; i < kFrames; ++i)
            WholeFrame(i);
    }

    // The whole frame's picture, loaded as the collection loads its frames.
    bool WholeFrame(int i)
    {
        FrameLoadContext context;
        context.allocator = doc.GetSharedAllocator();
        return doc.CreateFramePicture(i, context) != nullptr;
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

double g_pictures = 0, g_collection = 0;

void BM_CreateFramePictures(benchmark::State& state)
{
    Scene& scene = TheScene();
    int64_t made = 0;
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i)
            made += scene.WholeFrame(i) ? 1 : 0;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_pictures = seconds / static_cast<double>(state.iterations());
    state.counters["made"] = static_cast<double>(made) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CreateFramePictures)->Unit(benchmark::kMillisecond);

void BM_AreaTrendCollection(benchmark::State& state)
{
    Scene& scene = TheScene();
    double seconds = 0;
    int64_t frames = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        // A new collector has no values on any frame: every frame is loaded and evaluated.
        TrendDataCollectorMultiObject collector(&scene.doc, std::vector<AnaObject*>{scene.area});
        double lo = 0, hi = 0, avg = 0;
        collector.GetStatistics(0, 2, lo, hi, avg);
        benchmark::DoNotOptimize(avg);
        frames += collector.GetEvaluationCount();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_collection = seconds / static_cast<double>(state.iterations());
    state.counters["evaluated"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AreaTrendCollection)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    test::RegisterTestTypes();
    TheScene();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_pictures > 0 && g_collection > 0)
        std::printf("frame pictures %.1f ms, area trend collection %.1f ms, ratio %.2f\n", g_pictures * 1000,
                    g_collection * 1000, g_collection / g_pictures);
    return 0;
}
