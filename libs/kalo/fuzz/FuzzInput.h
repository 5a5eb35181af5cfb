#pragma once
// What the image library's fuzz targets share: the readers take paths, so each input goes through
// a file in a temporary folder of the process's own.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace quarnet::fuzz
{
// Makes a fresh folder named after the prefix, serving as QUARNET_ROOT too, so nothing outside
// it is read; "/tmp" when none can be made.
inline std::string MakeWorkDir(const char* prefix)
{
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    const char* made = mkdtemp(pattern.data());
    std::string path = made ? made : "/tmp";
    setenv("QUARNET_ROOT", path.c_str(), 1);
    return path;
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
} // namespace quarnet::fuzz
