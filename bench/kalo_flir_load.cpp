// Loading a 640 x 480 FLIR R-JPEG (PNG-coded raw record, JPEG photo, FFF data spread over APP1
// segments) into a thermogram and converting it to temperatures, beside exiftool extracting the
// raw thermal image and the Planck constants of the same file. Two files: argument 0 is
// synthesized here (a smooth pattern that PNG packs well), argument 1 is the samples tool's
// flir_camera.jpg, written as cameras write it (noisy counts at zlib's fastest level, about
// 350 KB). exiftool is skipped with a message when it is not installed (Debian package
// libimage-exiftool-perl).
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/KaloTypeFlirFFF.h"
#include "kalo/tests/support/FlirFixtures.h"
#include "kalo/tests/support/FormatBattery.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace quarnet;

const std::string& BenchFolder()
{
    static const std::string folder = []
    {
        char pattern[] = "/tmp/kalo_flir_bench_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

// The file of the argument: 0 synthesized here, 1 the samples tool's camera-like file.
const std::string& SampleFile(int which)
{
    static const std::string synthesized = []
    {
        std::string file = BenchFolder() + "/sample.jpg";
        test::FffSpec spec;
        spec.width = 640;
        spec.height = 480;
        spec.pixels.resize(640 * 480);
        for (size_t i = 0; i < spec.pixels.size(); ++i)
            spec.pixels[i] = static_cast<uint16_t>(12000 + (i * 7919) % 6000);
        spec.rawSubtype = 3;
        spec.photo = test::JpegOfColour(640, 480, 120, 130, 140);
        spec.photoSubtype = 5;
        spec.photoWidth = 640;
        spec.photoHeight = 480;
        test::WriteBytes(
            file, test::WrapFffInJpeg(test::BuildFff(spec), 65000, {}, test::JpegOfColour(640, 480, 90, 90, 90)));
        return file;
    }();
    static const std::string camera = []
    {
        const std::string samples = BenchFolder() + "/samples";
        if (std::system(("'" QUARNET_SAMPLES_TOOL "' '" + samples + "' >/dev/null").c_str()) != 0)
            return std::string();
        return samples + "/flir_camera.jpg";
    }();
    return which ? camera : synthesized;
}

const char* FileLabel(int which)
{
    return which ? "flir_camera.jpg (samples tool)" : "synthesized R-JPEG";
}

void BM_KaloLoadAndConvert(benchmark::State& state)
{
    CKaloTypeFlirFFF type;
    const std::string& file = SampleFile(static_cast<int>(state.range(0)));
    if (file.empty())
    {
        state.SkipWithError("the samples tool failed");
        return;
    }
    const CString path(file.c_str());
    std::vector<double> temperatures(640 * 480);
    for (auto _ : state)
    {
        auto thermo = CThermo::Create();
        if (!type.Load(thermo, path, CKaloType::lfPixels) || thermo->m_width != 640 || thermo->m_height != 480)
        {
            state.SkipWithError(type.GetLastError().GetString());
            return;
        }
        const RECT all{0, 0, 640, 480};
        type.RawToTemperature(thermo, temperatures.data(), 640, &all);
        benchmark::DoNotOptimize(temperatures.data());
    }
    state.SetLabel(FileLabel(static_cast<int>(state.range(0))));
    state.counters["file_kb"] = static_cast<double>(std::filesystem::file_size(file)) / 1024.0;
}
BENCHMARK(BM_KaloLoadAndConvert)->ArgName("file")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

std::string Run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

bool IsPng640x480(const std::string& bytes)
{
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0)
        return false;
    auto be32 = [&](size_t at)
    {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 | static_cast<uint8_t>(bytes[at + 3]);
    };
    return be32(16) == 640 && be32(20) == 480;
}

void BM_Exiftool(benchmark::State& state)
{
    if (Run("command -v exiftool").empty())
    {
        state.SkipWithError("exiftool is not installed (Debian package libimage-exiftool-perl)");
        return;
    }
    const std::string& file = SampleFile(static_cast<int>(state.range(0)));
    if (file.empty())
    {
        state.SkipWithError("the samples tool failed");
        return;
    }
    for (auto _ : state)
    {
        const std::string image = Run("exiftool -b -RawThermalImage '" + file + "'");
        const std::string planck = Run("exiftool -PlanckR1 -PlanckB -PlanckF -PlanckO -PlanckR2 '" + file + "'");
        if (!IsPng640x480(image) || planck.find("Planck R1") == std::string::npos)
        {
            state.SkipWithError("exiftool did not return the 640 x 480 raw thermal image and the Planck constants");
            return;
        }
        benchmark::DoNotOptimize(image.data());
    }
    state.SetLabel(FileLabel(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Exiftool)->ArgName("file")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(BenchFolder());
    return 0;
}
