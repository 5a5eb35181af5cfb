// The next free index of a recording folder: 10,000 names, counters up to 9,999 among names of
// 200 characters that match nowhere, for a pattern of six adjacent frame tags before its counter,
// and for a plain counter pattern beside it. Each pass reads the folder and matches every name.
//
//     out/bench/basalt_next_index
//
// A pass must stay well under 100 ms in the Release build; a matcher that backtracks would try
// every split of a 200-character name among the six tags.
#include "basalt/NameBuilder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace quarnet;

namespace
{
struct Folder
{
    std::filesystem::path path;

    Folder()
    {
        path = std::filesystem::temp_directory_path() / ("quarnet-bench-next-index-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        // 9,000 recordings with their frame tags, then 1,000 long names of other files.
        for (int counter = 1; counter <= 9999; counter += (counter % 10 == 0) ? 2 : 1)
            std::ofstream(path /
                          ("Line 4 hot" + std::to_string(counter % 13) + "rec" + std::to_string(counter) + ".irs"));
        int made = 0;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            made += entry.is_regular_file() ? 1 : 0;
        for (int i = 0; made < 10000; ++i, ++made)
            std::ofstream(path / (std::string(190, static_cast<char>('a' + i % 26)) + std::to_string(1000000000 + i)));
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

Folder& TheFolder()
{
    static Folder folder;
    return folder;
}

void FindNextIndex(benchmark::State& state, const char* pattern)
{
    const CString folder(TheFolder().path.string().c_str());
    CNameBuilder builder;
    int group = 0;
    const CString expression = builder.MakeRegexp(pattern, group);
    const FileNameNextIndexFinder finder(expression, group, "*");
    int next = 0;
    for (auto _ : state)
    {
        next = finder.FindNextIndex(folder);
        benchmark::DoNotOptimize(next);
    }
    state.counters["next"] = next;
    state.counters["names"] = 10000;
}

void BM_SixAdjacentFrameTags(benchmark::State& state)
{
    FindNextIndex(state, "<tag><tag><tag><tag><tag><tag>rec<counter:4>");
}
BENCHMARK(BM_SixAdjacentFrameTags)->Unit(benchmark::kMillisecond);

void BM_PlainCounter(benchmark::State& state)
{
    FindNextIndex(state, "rec<counter:4>");
}
BENCHMARK(BM_PlainCounter)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
