/*
 * Holds a palette as an owned array of colours, addressed by positions from 0 to 1, together with
 * isotherm colours, gammas and range palette names. Files are read into a temporary list and
 * resampled to the wanted table length, and GetColor interpolates between neighbouring entries.
 * The painting operations change the table in place: they turn two positions into an index range
 * through MakeEntryRange and mix colours with BlendColors or take them from another palette.
 * Changes build on each other, so the order in which they are applied matters.
 */
#include "kalo/core/Palette.h"

#include "basalt/HlsColor.h"
#include "basalt/IStreamText.h"
#include "kalo/core/ContrastEnhancement.h"
#include "win/Exception.h"
#include "win/File.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quarnet
{

namespace
{
// Passed as a size, this keeps the table's present length, and new colours are resampled to fit
// it.
constexpr size_t kKeepCount = std::numeric_limits<size_t>::max();

// A "pal" file larger than this many colours is not a palette: refusing it keeps a stray huge
// file from driving the read buffer.
constexpr ULONGLONG kMaxPalColors = 1u << 16;

// A row's position in kSlots is its slot number, so rows cannot be reordered freely. The name is
// also the record name in p2 files, and with "_gamma" appended it names the slot's gamma record.
struct SlotInfo
{
    const char* name;
    COLORREF color; // 0xBBGGRR
};

constexpr SlotInfo kSlots[KaloPalette::kIsothermSlots] = {
    {"isotherm_bottom", 0xFFFF99},         {"isotherm_extra_bottom", 0xCC0000}, {"isotherm_bottom_range_l", 0x00CC00},
    {"isotherm_bottom_range_u", 0x99FFCC}, {"isotherm_top", 0x0000CC},          {"isotherm_extra_top", 0xFFCCFF},
    {"isotherm_top_range_l", 0x00FFFF},    {"isotherm_top_range_u", 0x33CCFF},
};

BYTE Channel(COLORREF c, int shift)
{
    return static_cast<BYTE>((c >> shift) & 0xFF);
}

// The entries that a pair of palette positions covers, as the isotherm painting operations use
// them: m and r are the rounded (half away from zero) indices, exchanged so that m <= r, and
// [first, last) is their overlap with the table. False when the positions are not numbers.
struct EntryRange
{
    double m = 0;
    double r = 0;
    bool swapped = false;
    size_t first = 0;
    size_t last = 0;
};

// With 256 entries, positions 0.5 and 0.25 round to 128 and 64, are exchanged and cover entries 64
// to 127. m and r are not cut to the table, so a gradient that starts outside keeps its slope:
// -0.5 to 0.5 gives m = -128 and r = 128, and entry 0 is already halfway. Success implies a table
// with entries and r > m, so callers may divide by r - m.
bool MakeEntryRange(size_t n, double a, double b, EntryRange& out)
{
    if (std::isnan(a) || std::isnan(b))
        return false;
    const double count = static_cast<double>(n);
    // Positions far outside the palette cover nothing beyond its ends; bounding them keeps the
    // rounding in range.
    a = std::clamp(a, -1e6, 1e6);
    b = std::clamp(b, -1e6, 1e6);
    out.m = std::round(count * a);
    out.r = std::round(count * b);
    out.swapped = out.r < out.m;
    if (out.swapped)
        std::swap(out.m, out.r);
    const double first = std::max(out.m, 0.0);
    const double last = std::min(out.r, count);
    if (!(first < last))
        return false;
    out.first = static_cast<size_t>(first);
    out.last = static_cast<size_t>(last);
    return true;
}
} // namespace

// Each channel is mixed on its own: 0 and 255 at t = 0.5 give 127.5, cut to 127. A result that is
// not finite becomes 0, because converting it to an integer would be undefined.
COLORREF BlendColors(COLORREF a, COLORREF b, double t)
{
    COLORREF result = 0;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const double v = Channel(a, shift) * (1.0 - t) + Channel(b, shift) * t;
        // Truncation towards zero; the low 8 bits make the channel (t is within [0, 1] wherever
        // the palette calls this, so the value stays a byte).
        const long long truncated = std::isfinite(v) ? static_cast<long long>(std::clamp(v, -1e9, 1e9)) : 0;
        result |= static_cast<COLORREF>(truncated & 0xFF) << shift;
    }
    return result;
}

// --- CKaloPaletteColor ---

void CKaloPaletteColor::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("R");
    stream->WriteInt(Channel(m_color, 0));
    stream->BeginRecordOut("G");
    stream->WriteInt(Channel(m_color, 8));
    stream->BeginRecordOut("B");
    stream->WriteInt(Channel(m_color, 16));
}

// Replaces one channel and leaves the other two, so the records may come in any order. An unknown
// name returns 0 before anything is read from the stream; values are cut to their low 8 bits, so
// 256 becomes 0.
int CKaloPaletteColor::LoadImpl(IIStream* stream, const CString& name)
{
    int shift = -1;
    if (name == "R" || name == "r")
        shift = 0;
    else if (name == "G" || name == "g")
        shift = 8;
    else if (name == "B" || name == "b")
        shift = 16;
    if (shift < 0)
        return 0;
    const unsigned value = static_cast<unsigned>(stream->ReadInt()) & 0xFF;
    m_color = (m_color & ~(0xFFu << shift)) | (value << shift);
    return 1;
}

// --- KaloPalette ---

const char* KaloPalette::IsothermSlotName(int slot)
{
    return slot >= 0 && slot < kIsothermSlots ? kSlots[slot].name : "";
}

// A slot outside the table gets 0x0000FF, which is pure red in a COLORREF; LoadP2 pads short
// colour lists with the same value.
COLORREF KaloPalette::DefaultIsothermColor(int slot)
{
    if (slot < 0 || slot >= kIsothermSlots)
        return 0x0000FF;
    // The table holds 0xBBGGRR as written; COLORREF has red in the low byte, which is the same
    // number.
    return kSlots[slot].color;
}

KaloPalette::KaloPalette()
{
    SetDefaultIsothermColors();
}

KaloPalette::~KaloPalette()
{
    delete[] m_colors;
}

KaloPalette::KaloPalette(const KaloPalette& other)
{
    Assign(other);
}

KaloPalette& KaloPalette::operator=(const KaloPalette& other)
{
    Assign(other);
    return *this;
}

// Deep copy: each palette deletes its own array, so sharing the pointer would free it twice.
void KaloPalette::Assign(const KaloPalette& other)
{
    if (&other == this)
        return;
    Reallocate(other.m_count);
    if (m_count)
        std::memcpy(m_colors, other.m_colors, m_count * sizeof(COLORREF));
    m_isothermColors = other.m_isothermColors;
    m_isothermGammas = other.m_isothermGammas;
    m_bottomRangePalette = other.m_bottomRangePalette;
    m_topRangePalette = other.m_topRangePalette;
}

// The new array is allocated before the old one is deleted, so a failed allocation leaves the
// palette as it was. New entries start as 0 (black); with an unchanged size the old colours stay,
// and callers overwrite them.
void KaloPalette::Reallocate(size_t size)
{
    if (size == m_count && (m_colors || size == 0))
        return;
    COLORREF* colors = size ? new COLORREF[size]() : nullptr;
    delete[] m_colors;
    m_colors = colors;
    m_count = size;
}

void KaloPalette::SetDefaultIsothermColors()
{
    m_isothermColors.assign(kIsothermSlots, 0);
    for (int i = 0; i < kIsothermSlots; ++i)
        m_isothermColors[i] = kSlots[i].color;
    m_isothermGammas.assign(kIsothermSlots, 1.0);
}

// Stretches or shrinks n colours over the table so that both ends match exactly. With 3 colours
// and 5 entries the step d is 2 / 4 = 0.5: entries 0, 2 and 4 take the source colours, and 1 and 3
// are halfway blends. No source colours empties the table, even with kKeepCount. src must not
// point into this palette's own table, which Reallocate may free.
void KaloPalette::SetColors(size_t size, const COLORREF* src, size_t n)
{
    if (n == 0 || src == nullptr)
    {
        Reallocate(0);
        return;
    }
    if (size != kKeepCount)
        Reallocate(size);
    if (m_count == 0)
        return;
    if (n == 1 || m_count == 1)
    {
        // A single-entry table cannot spread several colours: it takes the first one rather than
        // dividing by a zero span.
        std::fill(m_colors, m_colors + m_count, src[0]);
        return;
    }
    const double d = static_cast<double>(n - 1) / static_cast<double>(m_count - 1);
    for (size_t i = 0; i < m_count; ++i)
    {
        const double e = static_cast<double>(i) * d;
        size_t f = static_cast<size_t>(e);
        if (f >= n - 1)
            m_colors[i] = src[n - 1];
        else if (e == static_cast<double>(f))
            m_colors[i] = src[f];
        else
            m_colors[i] = BlendColors(src[f], src[f + 1], e - static_cast<double>(f));
    }
}

// Positions outside 0 to 1 are clamped, and an empty palette gives black. With 256 entries, x =
// 0.5 lands on 127.5 and blends entries 127 and 128 equally; x = 1 returns the last entry
// directly, since there is no neighbour to blend with.
COLORREF KaloPalette::GetColor(double x) const
{
    if (m_count == 0)
        return 0;
    if (!(x >= 0)) // also NaN
        x = 0;
    if (x > 1)
        x = 1;
    const double c = static_cast<double>(m_count - 1) * x;
    const size_t d = static_cast<size_t>(c);
    if (d >= m_count - 1)
        return d < m_count ? m_colors[d] : 0;
    return BlendColors(m_colors[d], m_colors[d + 1], c - static_cast<double>(d));
}

// Cuts the table into k bands of one colour each. With 10 entries and k = 4 a band is 2.5 wide,
// giving entries 0-2, 3-4, 5-7 and 8-9. The first and last bands take the table's end colours (0
// and 9) so the palette keeps its full span; the others take their middle entry (3 and 6). Each
// source lies in its own band, so working in place does not disturb later bands.
void KaloPalette::Quantize(int k)
{
    if (k < 1 || static_cast<size_t>(k) > m_count)
        return;
    const double b = static_cast<double>(m_count) / k;
    if (b <= 1)
        return;
    for (int s = 0; s < k; ++s)
    {
        const long first = std::lround(s * b);
        const long last = std::min<long>(std::lround((s + 1) * b) - 1, static_cast<long>(m_count) - 1);
        if (first > last)
            continue;
        long source = (first + last) / 2;
        if (s == 0)
            source = first;
        else if (s == k - 1)
            source = last;
        const COLORREF color = m_colors[source];
        std::fill(m_colors + first, m_colors + last + 1, color);
    }
}

void KaloPalette::Invert()
{
    if (m_count)
        std::reverse(m_colors, m_colors + m_count);
}

// c0 belongs to position a and c1 to b, whichever is larger, hence the exchange below. Over
// entries 64 to 127 with power 2, entry 96 has t = 0.5 * 0.5 = 0.25; t reaches 63 / 64 before the
// power at the last entry, so the upper colour is approached but not met. Opacity 0 keeps the old
// colour and 1 replaces it.
void KaloPalette::FillRange(double a, double b, COLORREF c0, COLORREF c1, double power, double opacity)
{
    EntryRange range;
    if (!MakeEntryRange(m_count, a, b, range))
        return;
    const COLORREF lower = range.swapped ? c1 : c0;
    const COLORREF upper = range.swapped ? c0 : c1;
    const double span = range.r - range.m;
    for (size_t i = range.first; i < range.last; ++i)
    {
        const double t = std::pow((static_cast<double>(i) - range.m) / span, power);
        const COLORREF target = BlendColors(lower, upper, t);
        m_colors[i] = BlendColors(m_colors[i], target, opacity);
    }
}

// Hue and lightness are kept and only the saturation is scaled: a factor of 0.5 turns 200 into
// 100, and 2 turns it into 400, which is limited to 255. The order of a and b makes no difference.
void KaloPalette::Desaturate(double a, double b, double factor)
{
    EntryRange range;
    if (!MakeEntryRange(m_count, a, b, range))
        return;
    for (size_t i = range.first; i < range.last; ++i)
    {
        const DWORD hls = RGBToHLS(m_colors[i]);
        const double s = HLSSaturation(hls) * factor;
        const BYTE saturation = static_cast<BYTE>(static_cast<long>(std::clamp(s, 0.0, 255.0)));
        m_colors[i] = HLSToRGB(MakeHLS(HLSHue(hls), HLSLightness(hls), saturation));
    }
}

// The source's start goes to position a and its end towards b, so a > b paints it mirrored. The
// source is read while this table is written and should therefore be a different palette.
void KaloPalette::PaintFromPalette(double a, double b, const KaloPalette& source)
{
    EntryRange range;
    if (!MakeEntryRange(m_count, a, b, range))
        return;
    const double span = range.r - range.m;
    for (size_t i = range.first; i < range.last; ++i)
    {
        const double t = (static_cast<double>(i) - range.m) / span;
        m_colors[i] = source.GetColor(range.swapped ? 1.0 - t : t);
    }
}

// The result is built in a separate buffer because GetColor reads the table; writing in place
// would feed changed colours into later lookups. Mapped positions outside 0 to 1 are clamped by
// GetColor.
void KaloPalette::Remap(const PaletteContrastEnhancer& enhancer)
{
    if (m_count == 0)
        return;
    std::vector<COLORREF> remapped(m_count);
    const double last = m_count > 1 ? static_cast<double>(m_count - 1) : 1.0;
    for (size_t i = 0; i < m_count; ++i)
        remapped[i] = GetColor(enhancer.Map(static_cast<double>(i) / last));
    std::copy(remapped.begin(), remapped.end(), m_colors);
}

// --- palette files ---

int KaloPalette::LoadFile(size_t size, const CString& path)
{
    // The extension alone selects the reader, in any case; another one leaves the result at 0. A
    // failed load may already have changed the palette, since the readers write to its members as
    // they go.
    int result = 0;
    try
    {
        if (path.GetLength() >= 3 && path.Right(3).CompareNoCase("pal") == 0)
            result = LoadPal(size, path);
        else if (path.GetLength() >= 2 && path.Right(2).CompareNoCase("p2") == 0)
            result = LoadP2(size, path);
    }
    catch (CException* e)
    {
        // The exception arrives as a pointer, so the handler has to release it with Delete.
        e->Delete();
        result = 0;
    }
    // A palette without colours cannot colour anything (the renderer would index an empty
    // table): such a load counts as failed, so the caller falls back to another palette.
    if (result && m_count == 0)
        result = 0;
    return result;
}

int KaloPalette::LoadPal(size_t size, const CString& path)
{
    CFile file(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
    const ULONGLONG length = file.GetLength();
    // Five 4-byte units are the least accepted, which makes n at least 2. Testing this first also
    // keeps the unsigned subtraction from wrapping round. A file of 1036 bytes gives 259 - 3 = 256
    // colours.
    if (length / 4 < 5 || length / 4 - 3 > kMaxPalColors)
        return 0;
    const size_t n = static_cast<size_t>(length / 4 - 3);
    std::vector<BYTE> bytes(n * 4);
    if (file.Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size())
        return 0;
    if (size != kKeepCount)
        Reallocate(size);
    for (size_t i = 0; i < m_count; ++i)
    {
        // Nearest-below sampling, as the table has always been built: the last file colour is
        // reached only when the table has as many entries as the file.
        const size_t k = static_cast<size_t>((static_cast<unsigned long long>(i) * (n - 1)) / m_count);
        // Bytes are stored blue, green, red; the fourth byte of each entry is ignored.
        const BYTE* p = &bytes[k * 4];
        m_colors[i] = RGB(p[2], p[1], p[0]);
    }
    return 1;
}

// Isotherm colours, gammas and range palette names are stored as soon as they are read, while the
// main colours are collected first, because their number must be known before they can be spread
// over the table. Records with unknown names are skipped.
int KaloPalette::LoadP2(size_t size, const CString& path)
{
    CIStreamText in(path);
    CString name;
    if (!in.BeginRecordIn(name) || name != "palette_p2")
        return 1;
    in.BeginCompositeIn();
    std::vector<COLORREF> colors;
    while (in.BeginRecordIn(name))
    {
        int slot = -1;
        int gammaSlot = -1;
        for (int i = 0; i < kIsothermSlots; ++i)
        {
            if (name == kSlots[i].name)
                slot = i;
            else if (name == CString(kSlots[i].name) + "_gamma")
                gammaSlot = i;
        }
        if (name == "palette" || slot >= 0)
        {
            in.BeginCompositeIn();
            CString inner;
            while (in.BeginRecordIn(inner))
            {
                if (inner != "color")
                {
                    in.SkipRecord();
                    continue;
                }
                CKaloPaletteColor color;
                color.Load(&in);
                if (slot >= 0)
                {
                    // A slot keeps a single colour, so the last "color" record in its section
                    // wins.
                    if (m_isothermColors.size() <= static_cast<size_t>(slot))
                        m_isothermColors.resize(slot + 1, 0x0000FF);
                    m_isothermColors[slot] = color.m_color;
                }
                else
                {
                    colors.push_back(color.m_color);
                }
            }
        }
        else if (gammaSlot >= 0)
        {
            const double gamma = in.ReadDbl();
            if (m_isothermGammas.size() <= static_cast<size_t>(gammaSlot))
                m_isothermGammas.resize(gammaSlot + 1, 1.0);
            m_isothermGammas[gammaSlot] = gamma;
        }
        else if (name == "isotherm_range_bottom_palette")
            m_bottomRangePalette = in.ReadStr();
        else if (name == "isotherm_range_top_palette")
            m_topRangePalette = in.ReadStr();
        else
            in.SkipRecord();
    }
    // A file without main colours leaves the table alone; calling SetColors with none would empty
    // it.
    if (!colors.empty())
        SetColors(size, colors.data(), colors.size());
    return 1;
}

} // namespace quarnet
