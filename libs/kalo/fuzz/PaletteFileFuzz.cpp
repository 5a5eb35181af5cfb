// Feeds arbitrary bytes as a palette file, both as a "pal" table and as "p2" text, to the palette
// reader at several table sizes, and to the palette library over a folder that holds both; every
// colour of what loads is read.
#include "kalo/core/Palette.h"
#include "kalo/core/PaletteLoader.h"
#include "kalo/fuzz/FuzzInput.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
const std::string& WorkDir()
{
    static const std::string dir = quarnet::fuzz::MakeWorkDir("palette_file_fuzz");
    return dir;
}

void Touch(const quarnet::KaloPalette& palette)
{
    unsigned sum = 0;
    const COLORREF* colors = palette.GetColors();
    for (size_t i = 0; colors && i < palette.GetCount(); ++i)
        sum += colors[i];
    sum += palette.GetColor(0.5);
    volatile unsigned sink = sum;
    (void)sink;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string paths[] = {WorkDir() + "/Fuzz.pal", WorkDir() + "/Fuzz.p2"};
    for (const std::string& path : paths)
    {
        quarnet::fuzz::WriteInput(path, data, size);
        for (size_t entries : {size_t(255), size_t(1), size_t(1024)})
        {
            quarnet::KaloPalette palette;
            if (palette.LoadFile(entries, CString(path.c_str())))
                Touch(palette);
        }
    }
    quarnet::KaloPaletteLoader library{CString(WorkDir().c_str())};
    for (size_t i = 0; i < library.GetCount(); ++i)
    {
        quarnet::KaloPalette palette;
        library.FillPalette(palette, i);
        Touch(palette);
    }
    for (const std::string& path : paths)
        std::remove(path.c_str());
    return 0;
}
