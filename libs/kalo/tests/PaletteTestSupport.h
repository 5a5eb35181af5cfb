#pragma once
// What the palette tests share: palette files written from their layouts, and a palette
// definition owner whose display range maps linearly onto palette positions.

#include "kalo/core/PaletteDefinition.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace quarnet::test
{

// Every palette file the tests write is a seed of the palette reader's fuzz target, named after
// the file.
inline void SavePaletteSeed(const std::string& path, std::string_view bytes)
{
    SaveFuzzSeed("libs/kalo/fuzz/corpus/palette_file", path.substr(path.find_last_of('/') + 1), bytes);
}

// A binary palette: 4 bytes per colour (blue, green, red, unused), then 12 bytes not read.
inline void WritePalFile(const std::string& path, const std::vector<COLORREF>& colors)
{
    ByteBuilder b;
    for (COLORREF c : colors)
        b.U8(GetBValue(c)).U8(GetGValue(c)).U8(GetRValue(c)).U8(0);
    b.Repeat(12, 0);
    b.WriteFile(path);
    const std::vector<uint8_t> bytes = b.Bytes();
    SavePaletteSeed(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// 256 colours whose red channel is the colour's index.
inline std::vector<COLORREF> IndexedColors(size_t n = 256)
{
    std::vector<COLORREF> colors;
    for (size_t k = 0; k < n; ++k)
        colors.push_back(RGB(k & 0xFF, 7, 9));
    return colors;
}

inline std::string P2Color(int r, int g, int b)
{
    return "color { R int {" + std::to_string(r) + "} G int {" + std::to_string(g) + "} B int {" + std::to_string(b) +
           "} }\n";
}

inline void WriteTextFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (path.size() > 3 && path.compare(path.size() - 3, 3, ".p2") == 0)
        SavePaletteSeed(path, text);
}

// A display range lo..hi mapped linearly onto positions 0..1.
class LinearRangeMap : public PaletteRangeMap
{
public:
    LinearRangeMap(double lo, double hi) : m_lo(lo), m_hi(hi) {}
    int ToPosition(const double& value, double& position) const override
    {
        position = (value - m_lo) / (m_hi - m_lo);
        return 1;
    }
    int FromPosition(const double& position, double& value) const override
    {
        value = m_lo + position * (m_hi - m_lo);
        return 1;
    }

private:
    double m_lo;
    double m_hi;
};

class LinearOwner : public KaloPaletteDefinitionOwner
{
public:
    LinearOwner(double lo, double hi) : m_lo(lo), m_hi(hi) {}
    CRITICAL_SECTION* GetCriticalSection() override { return nullptr; }
    int GetRangeMap(CRefcountPtr<PaletteRangeMap>& map) override
    {
        if (!m_hasMap)
            return 0;
        map = new LinearRangeMap(m_lo, m_hi);
        return 1;
    }
    int GetContrastEnhancer(const ContrastEnhancement&, CRefcountPtr<PaletteContrastEnhancer>&) override { return 0; }
    void OnDefinitionChanged(unsigned mask, const void*) override { m_masks.push_back(mask); }

    double m_lo;
    double m_hi;
    bool m_hasMap = true;
    std::vector<unsigned> m_masks;
};

} // namespace quarnet::test
