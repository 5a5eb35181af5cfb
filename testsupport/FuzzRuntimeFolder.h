#pragma once
// Fuzz targets that draw captions bring up the font engine, which wants a runtime folder; without
// one it makes its own in the temporary folder and leaves it there. This gives the run a folder of
// its own (named after the prefix) that goes when the run ends.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace quarnet::test
{
inline std::string& FuzzRuntimeFolder()
{
    static std::string folder;
    return folder;
}

inline void RemoveFuzzRuntimeFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(FuzzRuntimeFolder(), ignored);
}

inline void EnsureFuzzRuntimeFolder(const char* prefix)
{
    std::string& folder = FuzzRuntimeFolder();
    if (!folder.empty() || std::getenv("XDG_RUNTIME_DIR"))
        return;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return;
    folder = pattern;
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    std::atexit(RemoveFuzzRuntimeFolder);
}
} // namespace quarnet::test
