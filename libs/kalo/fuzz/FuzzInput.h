#pragma once
// What the image library's fuzz targets share: the readers take paths, so each input goes through
// a file in a temporary folder of the process's own, removed with everything in it when the
// process ends.

#include "kalo/formats/KaloRegistration.h"
#include "win/Exception.h"

#include <cerrno>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quarnet::fuzz
{
namespace detail
{
inline std::vector<std::string>& MadeDirs()
{
    static std::vector<std::string> dirs;
    return dirs;
}

inline void RemoveMadeDirs()
{
    std::error_code ignored;
    for (const std::string& dir : MadeDirs())
        std::filesystem::remove_all(dir, ignored);
}
} // namespace detail

// Makes a fresh folder named after the prefix in the temporary folder ($TMPDIR, else /tmp),
// serving as QUARNET_ROOT too, so nothing outside it is read; the temporary folder itself when
// none can be made.
inline std::string MakeWorkDir(const char* prefix)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string pattern = base + "/" + prefix + "_XXXXXX";
    const char* made = mkdtemp(pattern.data());
    std::string path = made ? made : base;
    if (made)
    {
        // The list exists before the removal is registered, so it is destroyed after it runs.
        detail::MadeDirs().push_back(path);
        static std::once_flag once;
        std::call_once(once, [] { std::atexit(detail::RemoveMadeDirs); });
    }
    setenv("QUARNET_ROOT", path.c_str(), 1);
    return path;
}

// The name of the target this program runs: its file name without "seeds_" or "fuzz_". Targets
// that share a source share its one compiled object and choose their reader by this name.
inline const std::string& TargetName()
{
    static const std::string name = []
    {
        std::string program = program_invocation_short_name;
        for (const std::string prefix : {"seeds_", "fuzz_"})
            if (program.rfind(prefix, 0) == 0)
                return program.substr(prefix.size());
        return program;
    }();
    return name;
}

// Registers what the programs register at start-up: the built-in types, every vendor's cameras,
// types and sequence readers, and the vendors' visual types.
inline void RegisterProgramTypes()
{
    RegisterBuiltinTypes();
    RegisterVendorTypes();
    RegisterVendorVisualTypes();
}

// The work folder of a target that reads with everything the programs register: made, and the
// types registered, at the first call.
inline const std::string& ProgramWorkDir(const char* prefix)
{
    static const std::string dir = [prefix]
    {
        std::string path = MakeWorkDir(prefix);
        RegisterProgramTypes();
        return path;
    }();
    return dir;
}

// Takes up the user's locale as the programs do (Qt sets it from the environment at start-up), so
// that what depends on it (collation, character classes, number formats of the C library) behaves
// as in the programs. Once per process.
inline void UseProgramLocale()
{
    static const bool located = std::setlocale(LC_ALL, "") != nullptr;
    (void)located;
}

// Runs one step of a target; the framework's exceptions are how readers refuse input.
template <class F> void Attempt(F&& step)
{
    try
    {
        step();
    }
    catch (CException* e)
    {
        e->Delete();
    }
}

// Writes the input as the whole content of the file at the path.
inline void WriteInput(const std::string& path, const uint8_t* data, size_t size)
{
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

// Dates the file or folder at the path a second back, as one written a while ago. Answers worked
// out from a file are kept only once it has settled (a write within the file system's clock tick
// could keep its stamps), so a target whose every input is written just before it is read would
// never use them otherwise. A later write still changes the file's identity (its change time, which
// no one can set, moves on).
inline void Settle(const std::string& path)
{
    struct timespec now
    {
    };
    ::clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec -= 1;
    const struct timespec times[2] = {now, now};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Writes the input as the whole content of the file and dates it and its folder back (Settle).
inline void WriteSettledInput(const std::string& path, const uint8_t* data, size_t size)
{
    WriteInput(path, data, size);
    Settle(path);
    Settle(std::filesystem::path(path).parent_path().string());
}
} // namespace quarnet::fuzz
