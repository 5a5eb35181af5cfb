// Writes the palettes that ship with the imaging library: binary "pal" tables of 256 colours
// (blue, green, red, unused; 12 trailing bytes) and a "p2" text palette. The colour tables are
// ours: a few anchor colours per palette, interpolated linearly in RGB.
//
//     palette_generator <folder>      (the shipped files live in data/Palettes)

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
struct Stop
{
    double at; // 0..1
    int r, g, b;
};

struct PaletteSpec
{
    const char* file; // the file name is the display name
    bool text;        // "p2" with the anchors as its colours, else a 256-colour "pal"
    std::vector<Stop> stops;
};

const std::vector<PaletteSpec>& Palettes()
{
    static const std::vector<PaletteSpec> palettes = {
        {"Rainbow",
         false,
         {{0.0, 0, 0, 128},
          {0.15, 0, 0, 255},
          {0.35, 0, 255, 255},
          {0.5, 0, 255, 0},
          {0.65, 255, 255, 0},
          {0.85, 255, 0, 0},
          {1.0, 160, 0, 0}}},
        {"Iron",
         false,
         {{0.0, 0, 0, 0},
          {0.12, 20, 5, 90},
          {0.28, 110, 10, 140},
          {0.45, 190, 30, 70},
          {0.6, 235, 90, 10},
          {0.78, 252, 170, 0},
          {0.92, 255, 235, 80},
          {1.0, 255, 255, 255}}},
        {"Gray", false, {{0.0, 0, 0, 0}, {1.0, 255, 255, 255}}},
        {"RContrast",
         false,
         {{0.0, 0, 0, 0},
          {0.17, 0, 0, 200},
          {0.33, 0, 180, 0},
          {0.5, 255, 255, 0},
          {0.67, 255, 0, 0},
          {0.83, 255, 0, 255},
          {1.0, 255, 255, 255}}},
        {"Rain900",
         false,
         {{0.0, 0, 0, 0},
          {0.12, 80, 0, 120},
          {0.25, 0, 0, 255},
          {0.4, 0, 220, 255},
          {0.55, 0, 200, 0},
          {0.7, 255, 255, 0},
          {0.87, 255, 0, 0},
          {1.0, 255, 255, 255}}},
        // Differences around zero: mid-grey in the middle, flattened there so that small
        // differences read as neutral.
        {"Midgray",
         false,
         {{0.0, 0, 0, 0}, {0.45, 118, 118, 118}, {0.5, 128, 128, 128}, {0.55, 138, 138, 138}, {1.0, 255, 255, 255}}},
        {"Rain",
         false,
         {{0.0, 90, 0, 140},
          {0.17, 0, 0, 230},
          {0.33, 0, 200, 230},
          {0.5, 0, 200, 60},
          {0.67, 240, 240, 0},
          {0.83, 255, 130, 0},
          {1.0, 220, 0, 0}}},
        {"Fire",
         false,
         {{0.0, 0, 0, 0},
          {0.25, 128, 0, 0},
          {0.5, 230, 30, 0},
          {0.72, 255, 150, 0},
          {0.88, 255, 230, 60},
          {1.0, 255, 255, 255}}},
        {"Yellow", false, {{0.0, 0, 0, 0}, {0.4, 110, 100, 0}, {0.8, 255, 240, 0}, {1.0, 255, 255, 210}}},
        {"Rainbow HC",
         true,
         {{0.0, 0, 0, 0},
          {0.14, 0, 0, 255},
          {0.29, 0, 255, 255},
          {0.43, 0, 255, 0},
          {0.57, 255, 255, 0},
          {0.71, 255, 0, 0},
          {0.86, 255, 0, 255},
          {1.0, 255, 255, 255}}},
    };
    return palettes;
}

int Channel(double a, double b, double t)
{
    return static_cast<int>(std::lround(a + (b - a) * t));
}

// Colour k of 256, interpolated between the anchors around position k / 255.
void ColorAt(const std::vector<Stop>& stops, int k, int& r, int& g, int& b)
{
    const double x = k / 255.0;
    size_t i = 0;
    while (i + 2 < stops.size() && stops[i + 1].at < x)
        ++i;
    const Stop& s0 = stops[i];
    const Stop& s1 = stops[i + 1];
    const double t = s1.at > s0.at ? std::fmin(std::fmax((x - s0.at) / (s1.at - s0.at), 0.0), 1.0) : 0.0;
    r = Channel(s0.r, s1.r, t);
    g = Channel(s0.g, s1.g, t);
    b = Channel(s0.b, s1.b, t);
}

bool WritePal(const std::string& path, const std::vector<Stop>& stops)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(256 * 4 + 12);
    for (int k = 0; k < 256; ++k)
    {
        int r, g, b;
        ColorAt(stops, k, r, g, b);
        bytes.push_back(static_cast<unsigned char>(b));
        bytes.push_back(static_cast<unsigned char>(g));
        bytes.push_back(static_cast<unsigned char>(r));
        bytes.push_back(0);
    }
    bytes.resize(bytes.size() + 12, 0);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool WriteP2(const std::string& path, const std::vector<Stop>& stops)
{
    // The text palette stretches its colours evenly: anchors are written at even spacing.
    std::ofstream out(path, std::ios::trunc);
    out << "palette_p2\n{\n    palette\n    {\n";
    for (const Stop& s : stops)
        out << "        color { R int {" << s.r << "} G int {" << s.g << "} B int {" << s.b << "} }\n";
    out << "    }\n}\n";
    return static_cast<bool>(out);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: palette_generator <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (const PaletteSpec& p : Palettes())
    {
        const std::string path = folder + "/" + p.file + (p.text ? ".p2" : ".pal");
        if (!(p.text ? WriteP2(path, p.stops) : WritePal(path, p.stops)))
        {
            std::fprintf(stderr, "palette_generator: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
