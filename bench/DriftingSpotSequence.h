#pragma once
// The benches' synthesized sequence: universal-format frames of a warm spot drifting over a
// gradient, so that every frame differs, written into a folder and opened as preload images in
// their time order.

#include "kalo/core/PreloadImage.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloTypeDrastic.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quarnet::bench
{
struct DriftingSpotLayout
{
    int frames = 0;
    int width = 640;
    int height = 480;
    double secondsApart = 0.04; // between the frames' time stamps
    int spotStep = 3;           // pixels the spot moves per frame
    int spotStart = 100;        // its first column
    bool reverseNames = false;  // written in reverse name order, so that only a time sort plays them right
};

// Writes the frames into dir (ends the process with a message when a frame cannot be written or
// opened: a bench without its frames measures nothing).
inline PreloadImageVector WriteDriftingSpotSequence(const std::string& dir, const DriftingSpotLayout& layout)
{
    PreloadImageVector images;
    std::vector<double> values(static_cast<size_t>(layout.width) * layout.height);
    for (int i = 0; i < layout.frames; ++i)
    {
        CRefcountPtr<CThermo> t = CThermo::Create();
        t->m_typeId = kTypeUniversal;
        t->m_cameraId = kCameraAny;
        t->m_width = layout.width;
        t->m_height = layout.height;
        t->m_valueFlags = CThermo::vfTemperatureMetric;
        t->m_emissivity = 0.95;
        t->m_dateTime = 45123.25 + i * layout.secondsApart / 86400.0;
        t->m_presence |= CThermo::pfDateTime;
        for (int y = 0; y < layout.height; ++y)
            for (int x = 0; x < layout.width; ++x)
            {
                const int dx = x - layout.spotStep * i - layout.spotStart;
                const int dy = y - layout.height / 2;
                const double kelvin = 293.15 + 0.01 * x + 0.02 * y + (dx * dx + dy * dy < 900 ? 25.0 : 0.0);
                values[static_cast<size_t>(y) * layout.width + x] = CurrentTemperatureUnit().FromKelvin(&kelvin);
            }
        char name[32];
        std::snprintf(name, sizeof(name), "/f%03d.irsu", layout.reverseNames ? layout.frames - 1 - i : i);
        const std::string path = dir + name;
        if (!GetKaloTypeDrastic().Save(t, path.c_str(), values.data()))
        {
            std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), GetKaloTypeDrastic().GetLastError().GetString());
            std::exit(1);
        }
        CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path.c_str());
        if (!image)
        {
            std::fprintf(stderr, "cannot open %s\n", path.c_str());
            std::exit(1);
        }
        images.push_back(image);
    }
    return images;
}
} // namespace quarnet::bench
