/*
 * Compresses a plane of 8-bit samples without loss and restores it. EncodePlane and DecodePlane
 * walk the samples in the same order; Neighbours gives the range spanned by two samples already
 * coded, and EncodeSample or DecodeSample handles the sample relative to that range. Both
 * directions update Statistics with the same values after each sample outside its range, so they
 * choose equal parameters and none is stored in the stream. A change to the bit order, the tie
 * rule or the moment of an update must therefore be made on both sides.
 */
#include "kalo/formats/tcr/TCRPlaneCodec.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quarnet::tcr
{
namespace
{

// One context for each possible difference of two 8-bit neighbours, 0 to 255.
constexpr int kContexts = 256;
constexpr int kParameters = 8;
constexpr uint32_t kInitialCount = 8;

// Per context, the code length each Golomb-Rice parameter would have needed so far.
class Statistics
{
public:
    Statistics() { m_counters.fill(kInitialCount); }

    // The parameter with the smallest count; the lowest one on ties.
    int Choose(int delta) const
    {
        const uint32_t* row = &m_counters[static_cast<size_t>(delta) * kParameters];
        int best = 0;
        // The strict comparison keeps the lowest parameter on ties, and the decoder has to break
        // ties in the same way.
        for (int k = 1; k < kParameters; ++k)
            if (row[k] < row[best])
                best = k;
        return best;
    }

    void Update(int delta, unsigned v)
    {
        uint32_t* row = &m_counters[static_cast<size_t>(delta) * kParameters];
        // The cost of v with parameter k is v >> k zeros, a closing 1 and k low bits. For v = 5
        // and k = 1 that is 2 + 1 + 1 = 4 bits.
        for (int k = 0; k < kParameters; ++k)
            row[k] += (v >> k) + static_cast<unsigned>(k) + 1;
    }

private:
    std::array<uint32_t, kContexts * kParameters> m_counters;
};

// Number of binary digits of a positive value.
int BitCount(int value)
{
    int bits = 0;
    while (value)
    {
        ++bits;
        value >>= 1;
    }
    return bits;
}

// Bits are gathered in a word and leave it a byte at a time, most significant first.
class BitWriter
{
public:
    explicit BitWriter(std::vector<uint8_t>& out) : m_out(out) {}

    void Put(unsigned bit) { Put(bit & 1u, 1); }
    // The low `count` bits of value (count <= 24), most significant first.
    void Put(unsigned value, int count)
    {
        // At most 7 bits wait from earlier calls, so with 24 new ones the 64-bit word has ample
        // room. Bits already sent stay above them and are cut off by the cast to a byte.
        m_word = m_word << count | (value & ((1u << count) - 1u));
        m_used += count;
        while (m_used >= 8)
        {
            m_used -= 8;
            m_out.push_back(static_cast<uint8_t>(m_word >> m_used));
        }
    }
    // Runs can be far longer than Put accepts, so they go out in pieces of 16. A remainder of 0
    // adds nothing.
    void PutZeros(unsigned count)
    {
        for (; count >= 16; count -= 16)
            Put(0, 16);
        Put(0, static_cast<int>(count));
    }
    void Finish()
    {
        // The last byte is filled with 0 bits on the right: pending bits 101 become 10100000.
        if (m_used)
            m_out.push_back(static_cast<uint8_t>(m_word << (8 - m_used)));
        m_used = 0;
        m_word = 0;
    }

private:
    std::vector<uint8_t>& m_out;
    uint64_t m_word = 0;
    int m_used = 0;
};

// Reads bits by position; bits beyond the input read as 1.
class BitReader
{
public:
    BitReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool AtEnd() const { return m_bit / 8 >= m_size; }
    unsigned Get() { return Get(1); }
    // The next count bits (count <= 24).
    unsigned Get(int count)
    {
        // Without this return the shift below would be by all 32 bits, which is undefined.
        if (count == 0)
            return 0;
        const unsigned value = static_cast<unsigned>(Peek32() >> (32 - count));
        m_bit += static_cast<uint64_t>(count);
        return value;
    }
    // The number of 0 bits before the next 1 bit, which is consumed too.
    uint64_t Unary()
    {
        uint64_t zeros = 0;
        // The loop ends on truncated input too, because bits beyond the data read as 1.
        for (;;)
        {
            const uint32_t window = Peek32();
            if (window != 0)
            {
                const int leading = __builtin_clz(window);
                zeros += static_cast<uint64_t>(leading);
                m_bit += static_cast<uint64_t>(leading) + 1;
                return zeros;
            }
            zeros += 32;
            m_bit += 32;
        }
    }

private:
    // The 32 bits from the current position.
    uint32_t Peek32() const
    {
        const uint64_t first = m_bit / 8;
        uint64_t word = 0;
        // A window that starts at bit 7 of a byte spans 39 bits, hence five bytes.
        for (uint64_t i = 0; i < 5; ++i)
        {
            const uint64_t at = first + i;
            word = word << 8 | (at < m_size ? m_data[at] : 0xFFu);
        }
        // At bit offset 3 the shift is 5; the cast then drops the 3 bits already consumed at the
        // top.
        return static_cast<uint32_t>(word >> (8 - m_bit % 8));
    }

    const uint8_t* m_data;
    size_t m_size;
    uint64_t m_bit = 0;
};

// The two neighbours of the sample at (row, column); false for the first two samples.
bool Neighbours(const uint8_t* plane, int width, int row, int column, int* low, int* high)
{
    int a, b;
    if (row == 0)
    {
        if (column < 2)
            return false;
        a = plane[column - 1];
        b = plane[column - 2];
    }
    else
    {
        const uint8_t* above = plane + static_cast<size_t>(row - 1) * width;
        if (column == 0)
        {
            a = above[0];
            // This needs a second column, which is why both plane functions turn away widths below
            // 2.
            b = above[1];
        }
        else
        {
            a = above[column];
            b = plane[static_cast<size_t>(row) * width + column - 1];
        }
    }
    *low = std::min(a, b);
    *high = std::max(a, b);
    return true;
}

void EncodeSample(BitWriter& bits, Statistics& stats, int p, int low, int high)
{
    const int delta = high - low;
    if (p >= low && p <= high)
    {
        bits.Put(0);
        if (delta == 0)
            return;
        // The middle of the range gets the short codes. With low = 10 and delta = 4, b = 3, g = 3
        // and r = 1: p = 12 gives x = 1, written as 01, while p = 10 gives x = -1, wrapped to 4
        // and written as 4 + 3 = 111.
        const int b = BitCount(delta);
        const int g = (1 << b) - (delta + 1);
        const int r = (delta + 1 - g) / 2;
        int x = p - low - r;
        if (x < 0)
            x += delta + 1;
        if (x < g)
            bits.Put(static_cast<unsigned>(x), b - 1);
        else
            bits.Put(static_cast<unsigned>(x + g), b);
        return;
    }
    unsigned v;
    bits.Put(1);
    if (p < low)
    {
        bits.Put(0);
        // The distance starts at 0 just outside the range, as equality was handled above: low = 10
        // and p = 7 give v = 2.
        v = static_cast<unsigned>(low - p - 1);
    }
    else
    {
        bits.Put(1);
        v = static_cast<unsigned>(p - high - 1);
    }
    // The parameter is chosen before the update, since the decoder knows v only after reading it.
    // With k = 1, v = 5 is written as 00, 1, 1.
    const int k = stats.Choose(delta);
    bits.PutZeros(v >> k);
    bits.Put(1);
    bits.Put(v, k);
    stats.Update(delta, v);
}

uint8_t DecodeSample(BitReader& bits, Statistics& stats, int low, int high)
{
    const int delta = high - low;
    if (bits.Get() == 0)
    {
        if (delta == 0)
            return static_cast<uint8_t>(low);
        const int b = BitCount(delta);
        const unsigned g = (1u << b) - static_cast<unsigned>(delta + 1);
        const unsigned r = (static_cast<unsigned>(delta + 1) - g) / 2;
        unsigned y = bits.Get(b - 1);
        // Short codes lie below g; others need one more bit. For delta = 4 the bits 111 give y =
        // 3, then 2 * 3 + 1 - 3 = 4, and (4 + 1) % 5 = 0 leads back to low.
        if (y >= g)
            y = 2 * y + bits.Get() - g;
        return static_cast<uint8_t>(low + static_cast<int>((y + r) % static_cast<unsigned>(delta + 1)));
    }
    const unsigned above = bits.Get();
    const int k = stats.Choose(delta);
    const uint64_t q = bits.Unary();
    const uint64_t m = bits.Get(k);
    // Encoded distances fit in a byte; the mask keeps v there for a damaged stream with a long run
    // of zeros as well.
    const unsigned v = static_cast<unsigned>(((q << k) + m) & 0xFF);
    stats.Update(delta, v);
    return above ? static_cast<uint8_t>(high + 1 + static_cast<int>(v))
                 : static_cast<uint8_t>(low - 1 - static_cast<int>(v));
}

} // namespace

std::vector<uint8_t> EncodePlane(const uint8_t* samples, int width, int height)
{
    std::vector<uint8_t> out;
    if (!samples || width < 2 || height < 1)
        return out;
    out.reserve(static_cast<size_t>(width) * height / 2 + 16);
    BitWriter bits(out);
    Statistics stats;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const int p = samples[static_cast<size_t>(row) * width + column];
            int low, high;
            if (!Neighbours(samples, width, row, column, &low, &high))
                bits.Put(static_cast<unsigned>(p), 8);
            else
                EncodeSample(bits, stats, p, low, high);
        }
    bits.Finish();
    return out;
}

void DecodePlane(const uint8_t* data, size_t size, int width, int height, uint8_t* samples)
{
    if (!samples || width < 1 || height < 1)
        return;
    // Clearing first lets the loop below return early and still leave defined samples.
    std::memset(samples, 0, static_cast<size_t>(width) * height);
    if (width < 2 || !data)
        return;
    BitReader bits(data, size);
    Statistics stats;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            if (bits.AtEnd())
                return;
            uint8_t& sample = samples[static_cast<size_t>(row) * width + column];
            int low, high;
            if (!Neighbours(samples, width, row, column, &low, &high))
                sample = static_cast<uint8_t>(bits.Get(8));
            else
                sample = DecodeSample(bits, stats, low, high);
        }
}

size_t MinimumEncodedSize(uint64_t count)
{
    // The first two samples take a full byte each. For count = 10 the other 8 need at least 8
    // bits, so the result is 2 + 1 = 3.
    if (count <= 2)
        return static_cast<size_t>(count);
    return static_cast<size_t>(2 + (count - 2 + 7) / 8);
}

} // namespace quarnet::tcr
