// The organiser's files that go with an image when the shell's verbs delete or copy it, over a
// folder of 3,000 images each with its shape file: the time the verbs spend looking up companions
// (the organiser's finder, as the program installs it) for deleting and for copying the whole folder,
// beside one listing of the folder, and the look-ups of a finder asked once for each file, as
// before. The figures and their ratios are printed at the end of the run.
//
//     out/bench/olvex_companions
#include "ovlogic_desk/OvOrganiserFiles.h"
#include "shell/ItemIdList.h"
#include "shell/ShellVerbs.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{
// The names are numbered from 1 with four digits, so the folder holds IR_0001.irsu to
// IR_3000.irsu.
constexpr int kImages = 3000;

// The paths are set by main before any benchmark runs. The maps carry results to the closing
// printout under keys such as "listing", "delete look-ups" and "delete"; a key that was never
// filled reads as 0.
std::string g_folder, g_copies;
std::map<std::string, double> g_ms;
std::map<std::string, int> g_asked;

using BenchClock = std::chrono::steady_clock;

// Starts from an empty folder each time, because a delete run takes the files away. The
// companion's name is the full image name with .ovshapes added, as in IR_0001.irsu.ovshapes, which
// makes 6,000 files in all.
void WriteCompanionFolder()
{
    std::filesystem::remove_all(g_folder);
    std::filesystem::create_directories(g_folder);
    for (int i = 0; i < kImages; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "/IR_%04d.irsu", i + 1);
        std::ofstream(g_folder + name) << "image";
        std::ofstream(g_folder + name + ".ovshapes") << "ovshapes 1\n";
    }
}

// The program's finder, timed: the look-ups a verb makes.
double g_lookupSeconds = 0;
// Counts the finder's calls, and with g_lookupSeconds grows until RunVerb sets both back to 0
// before a command.
int g_lookups = 0;
void InstallTimedFinder()
{
    shell::SetCompanionFinder(
        [](const CString& folder)
        {
            const auto start = BenchClock::now();
            auto files = GetFolderOrganiserFiles(folder);
            g_lookupSeconds += std::chrono::duration<double>(BenchClock::now() - start).count();
            ++g_lookups;
            return files;
        });
}

// Lists from ILCreateFromPath have to be released with ILFree, not with delete.
struct ListFreeBench
{
    void operator()(ITEMIDLIST* p) const { ILFree(p); }
};

// The returned vector owns the lists. RunVerb passes plain pointers into it, so it must outlive
// the verb's call.
std::vector<std::unique_ptr<ITEMIDLIST, ListFreeBench>> ImageLists()
{
    std::vector<std::unique_ptr<ITEMIDLIST, ListFreeBench>> lists;
    for (int i = 0; i < kImages; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "/IR_%04d.irsu", i + 1);
        lists.emplace_back(ILCreateFromPath((g_folder + name).c_str()));
    }
    return lists;
}

void BM_OneListing(benchmark::State& state)
{
    // Written once, outside the timed span; listing doesn't change the folder, so all five
    // iterations see the same files.
    WriteCompanionFolder();
    double total = 0;
    for (auto _ : state)
    {
        const auto start = BenchClock::now();
        auto files = GetFolderOrganiserFiles(g_folder.c_str());
        total += std::chrono::duration<double>(BenchClock::now() - start).count();
        benchmark::DoNotOptimize(files);
    }
    // The mean in milliseconds: 0.05 s over 5 iterations gives 10 ms. Both verbs and the per-file
    // look-ups are compared with this figure.
    g_ms["listing"] = total * 1000.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OneListing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// What a finder asked for each file costs: a listing for each of the 3,000 images.
void BM_LookupsForEachFile(benchmark::State& state)
{
    WriteCompanionFolder();
    for (auto _ : state)
    {
        const auto start = BenchClock::now();
        for (int i = 0; i < kImages; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof name, "/IR_%04d.irsu", i + 1);
            benchmark::DoNotOptimize(GetImageOrganiserFiles((g_folder + name).c_str()));
        }
        // Stored without dividing, which fits the single iteration registered below.
        g_ms["each file"] = std::chrono::duration<double>(BenchClock::now() - start).count() * 1000.0;
    }
}
BENCHMARK(BM_LookupsForEachFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Runs one verb over the whole folder and keeps the mean time of the command, the part of it spent
// in the finder, and the number of finder calls.
void RunVerb(benchmark::State& state, const char* what, bool copy)
{
    double lookups = 0, command = 0;
    int asked = 0;
    for (auto _ : state)
    {
        // Rebuilding 6,000 files and the item lists is kept out of the library's timing; the
        // command's own clock starts only after timing resumes.
        state.PauseTiming();
        WriteCompanionFolder();
        // Emptied before each pass, so that a copy never meets files left by the previous one.
        std::filesystem::remove_all(g_copies);
        std::filesystem::create_directories(g_copies);
        const auto lists = ImageLists();
        std::vector<LPCITEMIDLIST> items;
        for (const auto& list : lists)
            items.push_back(list.get());
        std::unique_ptr<ITEMIDLIST, ListFreeBench> target(ILCreateFromPath(g_copies.c_str()));
        // Reset right before the command, so that only its own look-ups are counted.
        g_lookupSeconds = 0;
        g_lookups = 0;
        state.ResumeTiming();
        const auto start = BenchClock::now();
        const HRESULT hr = copy ? shell::DropItems(nullptr, items, target.get(), false, CMIC_MASK_FLAG_NO_UI)
                                : shell::InvokeVerb(nullptr, items, "delete", CMIC_MASK_FLAG_NO_UI);
        command += std::chrono::duration<double>(BenchClock::now() - start).count();
        // Anything but S_OK ends the benchmark with an error, including success codes such as
        // S_FALSE.
        if (hr != S_OK)
            state.SkipWithError(shell::GetLastVerbError().GetString());
        lookups += g_lookupSeconds;
        asked += g_lookups;
    }
    const double n = static_cast<double>(state.iterations());
    g_ms[std::string(what) + " look-ups"] = lookups * 1000.0 / n;
    g_ms[std::string(what) + " command"] = command * 1000.0 / n;
    // The mean is cut to a whole number: 3 calls over 3 iterations give 1, and 10 over 3 would
    // give 3.
    g_asked[what] = static_cast<int>(asked / n);
}

void BM_DeleteFolder(benchmark::State& state)
{
    RunVerb(state, "delete", false);
}
BENCHMARK(BM_DeleteFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CopyFolder(benchmark::State& state)
{
    RunVerb(state, "copy", true);
}
BENCHMARK(BM_CopyFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
} // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/olvex_companions_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        return 1;
    const std::string root = made;
    // Both variables point into the temporary root before the finder is installed or a verb runs,
    // so data written below them goes away with the root at the end.
    setenv("QUARNET_ROOT", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    g_folder = root + "/Survey";
    g_copies = root + "/Copies";
    InstallTimedFinder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Takes the timed finder out again once the benchmarks are done.
    shell::SetCompanionFinder(nullptr);
    // Every ratio divides by this figure. If a filter left the listing out it is 0, nothing is
    // printed, and the program returns 1.
    const double listing = g_ms["listing"];
    int result = 0;
    if (listing > 0)
    {
        std::printf("one listing of %d images: %.2f ms; a look-up for each file: %.1f ms (%.0fx)\n", kImages, listing,
                    g_ms["each file"], g_ms["each file"] / listing);
        for (const char* what : {"delete", "copy"})
            std::printf("%s of the folder: look-ups %.2f ms (%d asked, %.2fx one listing), whole command %.1f ms\n",
                        what, g_ms[std::string(what) + " look-ups"], g_asked[what],
                        g_ms[std::string(what) + " look-ups"] / listing, g_ms[std::string(what) + " command"]);
    }
    else
        result = 1;
    std::filesystem::remove_all(root);
    return result;
}
