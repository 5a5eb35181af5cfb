// Reading and writing a 64 MB binary item stream of mixed records (thermogram-like frames: a
// composite of header values, a 16-bit raw plane packed relative to its minimum, a zlib block
// and a few small records), beside plain fwrite/fread of the same number of bytes.
//
//     out/bench/basalt_streams --benchmark_counters_tabular=true
//
// The MB/s counter is megabytes of file per second (1 MB = 2^20 bytes).
#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{
// Times four ways of moving the same number of bytes through one temporary file: the item stream's
// writer and reader, then fwrite and fread in 1 MB chunks. A single fixture, built on first use,
// holds the sample data, settles how many frames go into the file and measures its real size,
// which sets both the length of the plain write and the reported rates. The benchmarks share that
// file and overwrite it, so those that read write the item stream afresh before their timed loop
// and depend on no order of running.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr uint64_t kTarget = uint64_t(64) << 20;

struct Fixture
{
    std::string path;
    std::vector<unsigned short> plane;
    std::vector<unsigned char> notes;
    int frames = 0;
    uint64_t fileBytes = 0;

    Fixture()
    {
        // The process id keeps two runs at the same time from writing to one file.
        path =
            (std::filesystem::temp_directory_path() / ("quarnet-bench-streams-" + std::to_string(getpid()))).string();
        plane.resize(kWidth * kHeight);
        // The fixed seed gives the same plane on every run. The unsigned arithmetic wraps by
        // definition, and the top byte taken below adds 0 to 255.
        uint32_t seed = 12345;
        for (size_t i = 0; i < plane.size(); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            // Raw values of a scene around 7500 with sensor noise: 11 bits of spread.
            plane[i] = static_cast<unsigned short>(7000 + (i % kWidth) + (seed >> 24));
        }
        notes.assign(4096, 0);
        for (size_t i = 0; i < notes.size(); ++i)
            notes[i] = static_cast<unsigned char>("frame notes "[i % 12]);
        // As many frames as make 64 MB.
        WriteStream(1);
        // Rounds the division up: if one frame made a file of 150,000 bytes, 67,108,864 bytes
        // would give 448 frames. The size is measured again after the full write, as it need not
        // be an exact multiple.
        frames = static_cast<int>((kTarget + std::filesystem::file_size(path) - 1) / std::filesystem::file_size(path));
        WriteStream(frames);
        fileBytes = std::filesystem::file_size(path);
    }
    ~Fixture() { std::filesystem::remove(path); }

    void WriteFrame(COStreamBinary& out, int index) const
    {
        out.BeginRecordOut("frame");
        out.BeginCompositeOut();
        out.BeginRecordOut("index");
        out.WriteInt(index);
        out.BeginRecordOut("time");
        out.WriteDbl(index * 0.04);
        out.BeginRecordOut("camera");
        out.WriteStr("R-series 320");
        out.BeginRecordOut("header");
        out.BeginCompositeOut();
        // These values, 0.95 to 7.95, must stay doubles: the read benchmark takes each record of
        // this composite with ReadDbl.
        for (int k = 0; k < 8; ++k)
        {
            const char* names[] = {"emissivity", "distance",     "ambient_k", "reflected_k",
                                   "humidity",   "transmission", "range_lo",  "range_hi"};
            out.BeginRecordOut(names[k]);
            out.WriteDbl(0.95 + k);
        }
        out.EndCompositeOut();
        out.BeginRecordOut("rawbits");
        // The length is in bytes: 76,800 values of two bytes make 153,600.
        out.WriteBin(plane.data(), static_cast<int>(plane.size() * 2));
        out.BeginRecordOut("notes");
        out.WriteBin(notes.data(), static_cast<int>(notes.size()), IOStream::e_PackZlib);
        out.EndCompositeOut();
    }

    void WriteStream(int count) const
    {
        COStreamBinary out(path.c_str());
        for (int n = 0; n < count; ++n)
            WriteFrame(out, n);
    }
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

// To be called after the timed loop, when state.iterations() holds the passes run. The MB/s
// counter is given the bytes of one pass, because the invariant rate multiplies by the iterations
// itself: 64 MB in 0.5 s a pass shows as 128.
void Report(benchmark::State& state, uint64_t bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["MB/s"] =
        benchmark::Counter(double(bytes) / double(1 << 20), benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

static void BM_ItemStreamWrite(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state)
        f.WriteStream(f.frames);
    Report(state, f.fileBytes);
}
// Real time includes waiting for the disk, which CPU time would leave out.
BENCHMARK(BM_ItemStreamWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ItemStreamRead(benchmark::State& state)
{
    Fixture& f = TheFixture();
    f.WriteStream(f.frames);
    for (auto _ : state)
    {
        CIStreamBinary in(f.path.c_str());
        CString name;
        int frames = 0;
        while (in.BeginRecordIn(name))
        {
            in.BeginCompositeIn();
            while (in.BeginRecordIn(name))
            {
                int kind = 0, length = 0;
                const void* data = nullptr;
                in.ReadValue(kind, data, length);
                // The header's records are read straight after ReadValue, without a
                // BeginCompositeIn. No call closes a level either: each loop relies on
                // BeginRecordIn returning false at the end of its composite.
                if (kind == IStream::e_Composite)
                {
                    while (in.BeginRecordIn(name))
                        benchmark::DoNotOptimize(in.ReadDbl());
                }
                benchmark::DoNotOptimize(data);
            }
            ++frames;
        }
        // Losing the nesting above would change this count, so a mismatch reports an error instead
        // of a speed.
        if (frames != f.frames)
            state.SkipWithError("frame count differs");
    }
    Report(state, f.fileBytes);
}
BENCHMARK(BM_ItemStreamRead)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_PlainFwrite(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const std::vector<char> chunk(1 << 20, 'x');
    for (auto _ : state)
    {
        FILE* out = std::fopen(f.path.c_str(), "wb");
        // The last chunk is cut to what remains, so that exactly fileBytes are asked for: 2.5 MB
        // would go out as 1, 1 and 0.5 MB.
        for (uint64_t done = 0; done < f.fileBytes; done += chunk.size())
            std::fwrite(chunk.data(), 1, std::min<uint64_t>(chunk.size(), f.fileBytes - done), out);
        std::fclose(out);
    }
    Report(state, f.fileBytes);
}
BENCHMARK(BM_PlainFwrite)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_PlainFread(benchmark::State& state)
{
    Fixture& f = TheFixture();
    f.WriteStream(f.frames);
    std::vector<char> chunk(1 << 20);
    for (auto _ : state)
    {
        FILE* in = std::fopen(f.path.c_str(), "rb");
        uint64_t total = 0;
        size_t n;
        while ((n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0)
            total += n;
        std::fclose(in);
        benchmark::DoNotOptimize(total);
    }
    Report(state, f.fileBytes);
}
BENCHMARK(BM_PlainFread)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
