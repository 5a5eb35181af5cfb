// Playback through the sequence player at its own rate: 300 synthesized 640 x 480 universal-format
// frames 1/30 s apart, sorted by time (so the player's rate is 30 fps), played through the player's
// timer for 10 s of wall time while every presented frame is repainted into an offscreen bitmap
// through the thermogram view. Prints the frames shown per second, the rate and their ratio; a
// ratio of 1.0 means the player keeps up with the sequence.
#include "afx/FrameWnd.h"
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "afx/WndCore.h"
#include "gdi/DC.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ImageSequenceDialog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include "DriftingSpotSequence.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace quarnet;

constexpr int kFrames = 300;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kSeconds = 10.0;

struct Frames
{
    Frames()
    {
        char pattern[] = "/tmp/korv_player_bench_XXXXXX";
        const char* made = mkdtemp(pattern);
        dir = made ? made : "/tmp";
        bench::DriftingSpotLayout layout;
        layout.frames = kFrames;
        layout.width = kWidth;
        layout.height = kHeight;
        layout.secondsApart = 1.0 / 30.0;
        layout.spotStep = 2;
        layout.spotStart = 20;
        layout.reverseNames = true;
        images = bench::WriteDriftingSpotSequence(dir, layout);
    }
    ~Frames() { std::filesystem::remove_all(dir); }

    std::string dir;
    PreloadImageVector images;
};

// Repaints the view into an offscreen bitmap for every presented frame, as the window would.
class Repainter : public AppMessageSubscriber
{
public:
    Repainter(ThermoDoc& doc, ThermoView& view) : AppMessageSubscriber(2), m_doc(doc), m_view(view)
    {
        dc.CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kWidth;
        info.bmiHeader.biHeight = kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        surface.Attach(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        old = dc.SelectObject(&surface);
    }
    ~Repainter() override { dc.SelectObject(old); }
    void OnAppMessage(const AppMessage& m) override
    {
        // Every new picture on show is a frame shown; message 16 (with its measurements) follows
        // only when the document's measurement update interval has passed.
        if (m.source == static_cast<AppMessageSender*>(&m_doc) && m.code == AppMsg::FramePresented)
            ++presented;
        if (m.code != AppMsg::PictureReplaced || m.source != static_cast<AppMessageSender*>(&m_doc))
            return;
        const auto start = std::chrono::steady_clock::now();
        m_view.PaintImage(&dc, CRect(0, 0, kWidth, kHeight), 7);
        paintSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++shown;
        distinct.insert(m_doc.GetCurrentFrameIndex());
    }
    int shown = 0;
    int presented = 0;
    double paintSeconds = 0;
    std::set<int> distinct;

private:
    ThermoDoc& m_doc;
    ThermoView& m_view;
    CDC dc;
    CBitmap surface;
    CBitmap* old = nullptr;
};

void BM_SequencePlayerAtItsRate(benchmark::State& state)
{
    static Frames frames;
    CWinApp app("SequencePlayerBench");
    ThermoDoc doc;
    doc.m_bAutoDelete = FALSE;
    auto* view = new ThermoView;
    doc.AddView(view);
    ImageSequence* set = doc.GetImageSequence();
    set->AppendFrames(frames.images, 1);
    set->SetSortOrder(1);
    doc.SelectFrame(0);
    // The compact player in a panel window, as the tools panel shows it.
    auto* panel = new CFrameWnd; // deletes itself with its window
    panel->Create(nullptr, "Sequence Player", WS_OVERLAPPEDWINDOW, CRect(0, 0, 420, 120));
    ImageSequenceDialog player(0, 1);
    if (!player.Create(1, &doc, panel))
    {
        state.SkipWithError("the player window cannot be made");
        return;
    }
    // Argument 1: every frame is shown once before timing, so the document's per-frame lookups
    // (the visual photo beside each frame) are done; argument 0 plays a sequence never shown.
    if (state.range(0))
        for (int i = 0; i < set->GetFrameCount(); ++i)
            doc.SelectFrame(i);
    {
        // The document's own cost of showing a frame while playing, outside the player.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= 20; ++i)
            doc.SelectFramePlaying(150 + i);
        state.counters["select_ms_per_frame"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / 20;
    }
    double shownPerSecond = 0;
    for (auto _ : state)
    {
        doc.SelectFrame(0);
        Repainter painter(doc, *view);
        player.SendMessage(WM_COMMAND, MAKEWPARAM(ImageSequenceDialog::kPlayButton, 0), 0);
        const auto start = std::chrono::steady_clock::now();
        double elapsed = 0;
        while (elapsed < kSeconds && player.IsPlaying())
        {
            afx::PumpPending();
            elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        player.SendMessage(WM_COMMAND, MAKEWPARAM(ImageSequenceDialog::kStopButton, 0), 0);
        shownPerSecond = painter.shown / elapsed;
        state.counters["distinct_frames"] = static_cast<double>(painter.distinct.size());
        state.counters["measured_frames"] = painter.presented;
        state.counters["paint_ms_per_frame"] = painter.shown ? 1000.0 * painter.paintSeconds / painter.shown : 0;
        state.counters["ms_per_frame"] = painter.shown ? 1000.0 * elapsed / painter.shown : 0;
    }
    const double rate = player.GetRate();
    state.counters["shown_fps"] = shownPerSecond;
    state.counters["rate_fps"] = rate;
    state.counters["ratio"] = shownPerSecond / rate;
    std::printf("frames shown per second %.2f, rate %.2f fps, ratio %.3f\n", shownPerSecond, rate,
                shownPerSecond / rate);
    player.DestroyWindow();
    panel->DestroyWindow();
    doc.RemoveView(view);
    delete view;
}
BENCHMARK(BM_SequencePlayerAtItsRate)
    ->ArgName("warm")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    RegisterBuiltinTypes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
