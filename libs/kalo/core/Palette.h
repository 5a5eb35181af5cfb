#pragma once
// A built colour palette: a table of colours (255 entries when built from a definition) that a
// display position between 0 and 1 picks from, plus the isotherm colours, isotherm gammas and the
// names of the two range palettes that a palette file may carry. Colours are COLORREF values
// (red in the low byte). Blends of two colours are per channel, in double precision, truncated.

#include "basalt/Persistent.h"
#include "basalt/RefCount.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstddef>
#include <vector>

namespace quarnet
{

class PaletteContrastEnhancer;

// Blend of two colours with weight t (0 gives a, 1 gives b), channel by channel, truncated.
COLORREF BlendColors(COLORREF a, COLORREF b, double t);

// One colour of a "p2" palette file: the composite record "color" with the integer items "R", "G"
// and "B" (read also as "r", "g", "b"); the low 8 bits of each item replace that channel.
class CKaloPaletteColor : public IPersistentStatic
{
public:
    explicit CKaloPaletteColor(COLORREF color = 0) : m_color(color) {}

    CString GetPersistID() const override { return "color"; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    COLORREF m_color;
};

class KaloPalette : public IDestroyable
{
public:
    // The number of isotherm colour slots and their record names in palette files.
    static constexpr int kIsothermSlots = 8;
    static const char* IsothermSlotName(int slot);
    static COLORREF DefaultIsothermColor(int slot);

    KaloPalette();
    ~KaloPalette() override;
    KaloPalette(const KaloPalette& other);
    KaloPalette& operator=(const KaloPalette& other);

    // Deep copy of the colours, isotherm colours and gammas and range palette names.
    void Assign(const KaloPalette& other);

    size_t GetCount() const { return m_count; }
    const COLORREF* GetColors() const { return m_colors; }
    COLORREF* GetColors() { return m_colors; }

    // Replaces the colour table by n source colours stretched linearly to size entries (size
    // all-ones keeps the current count). n = 0 empties the table.
    void SetColors(size_t size, const COLORREF* src, size_t n);
    // The colour at position x (clamped to [0, 1]) with linear interpolation; 0 without colours.
    COLORREF GetColor(double x) const;
    // Reduces the table to k bands of one colour each; nothing when k < 1, k > count or a band
    // would be one entry or less.
    void Quantize(int k);
    // Reverses the colour table.
    void Invert();

    // Painting operations of the isotherms. Positions a and b pick entries round(n·a) up to but
    // excluding round(n·b) (exchanged when reversed), clipped to the table.
    // A gradient from c0 at a to c1 at b with exponent power, laid over the colours with opacity.
    void FillRange(double a, double b, COLORREF c0, COLORREF c1, double power, double opacity);
    // Multiplies the saturation (hue, lightness and saturation form) by factor.
    void Desaturate(double a, double b, double factor);
    // Compresses the whole source palette into the range, its bottom at position a.
    void PaintFromPalette(double a, double b, const KaloPalette& source);
    // Redistributes the colours: entry i takes the old colour at Map(i / (count - 1)).
    void Remap(const PaletteContrastEnhancer& enhancer);

    // Isotherm colours and gammas back to their defaults.
    void SetDefaultIsothermColors();

    // Reads a palette file ("pal" binary table or "p2" text) into the colour table, stretched to
    // size entries. 1 on success; 0 for another extension, a file that cannot be read, or a load
    // that leaves the palette without colours. Never throws.
    int LoadFile(size_t size, const CString& path);

    std::vector<COLORREF> m_isothermColors;
    std::vector<double> m_isothermGammas;
    CString m_bottomRangePalette;
    CString m_topRangePalette;

private:
    int LoadPal(size_t size, const CString& path);
    int LoadP2(size_t size, const CString& path);
    void Reallocate(size_t size);

    size_t m_count = 0;
    COLORREF* m_colors = nullptr;
};

} // namespace quarnet
