// Loading a 640 x 480 FLIR R-JPEG (PNG-coded raw record, JPEG photo, FFF data spread over APP1
// segments) into a thermogram and converting it to temperatures, through the FFF type and through
// the detection of every registered type, beside a floor measured here (libpng decoding the file's
// raw PNG from memory and one pass of a 65,536-entry table over the counts) and exiftool extracting
// the raw thermal image and the Planck constants of the same file. Three files: argument 0 is
// synthesized here (a smooth pattern that PNG packs well), argument 1 is the samples tool's
// flir_camera.jpg, written as cameras write it (noisy counts at zlib's fastest level, about
// 350 KB), argument 2 its flir_camera_photo.jpg (the same with a 2592 x 1944 photo of about
// 1.1 MB). The ratios to the floor are printed at the end. exiftool is skipped with a message when
// it is not installed (Debian package libimage-exiftool-perl).
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/formats/flir_nec/FlirData.h"
#include "kalo/formats/flir_nec/KaloTypeFlirFFF.h"
#include "kalo/tests/support/FlirFixtures.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/types/Kalo.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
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
    static const std::string samples = []
    {
        const std::string folder = BenchFolder() + "/samples";
        if (std::system(("'" QUARNET_SAMPLES_TOOL "' '" + folder + "' >/dev/null").c_str()) != 0)
            return std::string();
        return folder;
    }();
    static const std::string camera = samples.empty() ? samples : samples + "/flir_camera.jpg";
    static const std::string photo = samples.empty() ? samples : samples + "/flir_camera_photo.jpg";
    return which == 0 ? synthesized : which == 1 ? camera : photo;
}

const char* FileLabel(int which)
{
    return which == 0 ? "synthesized R-JPEG" : which == 1 ? "flir_camera.jpg" : "flir_camera_photo.jpg";
}

// The raw record's PNG (after its 32-byte header), read before the timing.
std::vector<uint8_t> RawPng(const std::string& path)
{
    try
    {
        CFile file(path.c_str(), CFile::modeRead | CFile::shareDenyNone);
        CFlirData data(nullptr);
        for (FlirCopiedRecord& record : data.ReadWholeRecords(file, {frtRawData}))
            if (record.bytes.size() > 32)
                return std::vector<uint8_t>(record.bytes.begin() + 32, record.bytes.end());
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return {};
}

// libpng's decode of a 16-bit grey PNG from memory into the kept rows, the samples as stored (as
// the FLIR reader takes them); false when it fails.
struct PngMemory
{
    const std::vector<uint8_t>* bytes;
    size_t at;
};

void ReadPngMemory(png_structp png, png_bytep out, size_t n)
{
    auto* memory = static_cast<PngMemory*>(png_get_io_ptr(png));
    if (memory->at + n > memory->bytes->size())
        png_error(png, "short");
    std::memcpy(out, memory->bytes->data() + memory->at, n);
    memory->at += n;
}

bool DecodeRawPng(const std::vector<uint8_t>& bytes, std::vector<uint16_t>& rows, int* width, int* height)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngMemory memory{&bytes, 0};
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &memory, ReadPngMemory);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (png_get_bit_depth(png, info) != 16 || png_get_channels(png, info) != 1 || w != 640 || h != 480)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    rows.resize(static_cast<size_t>(w) * h);
    for (png_uint_32 y = 0; y < h; ++y)
        png_read_row(png, reinterpret_cast<png_bytep>(rows.data() + static_cast<size_t>(y) * w), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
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
BENCHMARK(BM_KaloLoadAndConvert)->ArgName("file")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The same through the detection of every registered type, as the programs open a file.
void BM_KaloDetectLoadAndConvert(benchmark::State& state)
{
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
        CString error;
        if (!CKalo::Load(thermo, path, CKalo::lfPixels, &error, nullptr) || thermo->m_width != 640 ||
            thermo->m_height != 480)
        {
            state.SkipWithError(error.GetString());
            return;
        }
        const RECT all{0, 0, 640, 480};
        CKalo::GetType(thermo->m_typeId)->RawToTemperature(thermo, temperatures.data(), 640, &all);
        benchmark::DoNotOptimize(temperatures.data());
    }
    state.SetLabel(FileLabel(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_KaloDetectLoadAndConvert)->ArgName("file")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The floor: the raw PNG decoded from memory by libpng and one pass of a 65,536-entry table.
void BM_FloorPngAndTable(benchmark::State& state)
{
    const std::string& file = SampleFile(static_cast<int>(state.range(0)));
    const std::vector<uint8_t> png = file.empty() ? std::vector<uint8_t>() : RawPng(file);
    if (png.empty())
    {
        state.SkipWithError("the raw PNG cannot be read");
        return;
    }
    std::vector<double> table(65536);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = 1.0 / std::log(1.0 + 1e6 / (static_cast<double>(i) + 100.0));
    std::vector<uint16_t> counts;
    std::vector<double> temperatures(640 * 480);
    for (auto _ : state)
    {
        int width = 0, height = 0;
        if (!DecodeRawPng(png, counts, &width, &height) || width != 640 || height != 480)
        {
            state.SkipWithError("libpng did not decode the raw PNG");
            return;
        }
        for (size_t i = 0; i < counts.size(); ++i)
            temperatures[i] = table[counts[i]];
        benchmark::DoNotOptimize(temperatures.data());
    }
    state.SetLabel(FileLabel(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_FloorPngAndTable)->ArgName("file")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The console output, and each benchmark's real time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.error_occurred || run.iterations <= 0)
                continue;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate ? run.aggregate_name != "median" : run.repetitions > 1)
                continue;
            times[{run.run_name.function_name, run.run_name.args}] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::pair<std::string, std::string>, double> times;
};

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
BENCHMARK(BM_Exiftool)->ArgName("file")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // The types as the programs register them, for the load through detection.
    LoadTemperatureSettings();
    RegisterBuiltinTypes();
    RegisterVendorTypes();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (int i = 0; i < 3; ++i)
    {
        const std::string arg = "file:" + std::to_string(i);
        const auto floor = reporter.times.find({"BM_FloorPngAndTable", arg});
        if (floor == reporter.times.end() || floor->second <= 0)
            continue;
        std::printf("%s: floor (libpng from memory + one table pass) %.3f ms", FileLabel(i), floor->second);
        for (const auto& [name, label] : {std::pair<const char*, const char*>{"BM_KaloLoadAndConvert", "FFF type"},
                                          {"BM_KaloDetectLoadAndConvert", "through detection"}})
            if (const auto it = reporter.times.find({name, arg}); it != reporter.times.end())
                std::printf("; %s %.3f ms, ratio %.3f", label, it->second, it->second / floor->second);
        std::printf("\n");
    }
    std::filesystem::remove_all(BenchFolder());
    return 0;
}
