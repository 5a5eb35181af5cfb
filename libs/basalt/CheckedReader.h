#pragma once
// Checked access to the bytes of a file format: every reader of outside input (the base library's
// streams, AVI and packed blocks, the image types and vendor formats) takes its numbers through
// these helpers instead of pointer arithmetic, so an offset or a length read from a file can never
// lead outside the buffer. A read past the end throws the framework's archive exception (cause
// badIndex), which the image types turn into their last-error text.
//
//     CheckedReader r(bytes.data(), bytes.size(), /*bigEndian*/ false);
//     r.Seek(24);
//     uint32_t directory = r.U32();        // throws when fewer than 4 bytes remain
//     uint16_t w = LoadU16(p + 2, big);    // fixed-size blocks already read whole

#include "win/Exception.h"
#include "win/File.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quarnet
{

// Byte order of fixed blocks: loads and stores at a given address.
inline uint16_t LoadU16(const void* p, bool bigEndian)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return bigEndian ? static_cast<uint16_t>(b[0] << 8 | b[1]) : static_cast<uint16_t>(b[1] << 8 | b[0]);
}
inline uint32_t LoadU32(const void* p, bool bigEndian)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return bigEndian ? (uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3])
                     : (uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0]);
}
inline uint64_t LoadU64(const void* p, bool bigEndian)
{
    const auto* b = static_cast<const uint8_t*>(p);
    const uint64_t lo = LoadU32(b + (bigEndian ? 4 : 0), bigEndian);
    const uint64_t hi = LoadU32(b + (bigEndian ? 0 : 4), bigEndian);
    return hi << 32 | lo;
}
inline float LoadF32(const void* p, bool bigEndian)
{
    const uint32_t bits = LoadU32(p, bigEndian);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline double LoadF64(const void* p, bool bigEndian)
{
    const uint64_t bits = LoadU64(p, bigEndian);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
inline void StoreU16(void* p, uint16_t v, bool bigEndian)
{
    auto* b = static_cast<uint8_t*>(p);
    b[bigEndian ? 0 : 1] = static_cast<uint8_t>(v >> 8);
    b[bigEndian ? 1 : 0] = static_cast<uint8_t>(v);
}
inline void StoreU32(void* p, uint32_t v, bool bigEndian)
{
    auto* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < 4; ++i)
        b[bigEndian ? 3 - i : i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void StoreF32(void* p, float v, bool bigEndian)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    StoreU32(p, bits, bigEndian);
}
// The value of one hexadecimal digit (either case), -1 for any other character.
inline int HexDigit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reverses the bytes of a field in place (fields listed by a format as "swapped").
inline void Swap16At(void* p)
{
    auto* b = static_cast<uint8_t*>(p);
    const uint8_t t = b[0];
    b[0] = b[1];
    b[1] = t;
}
inline void Swap32At(void* p)
{
    auto* b = static_cast<uint8_t*>(p);
    uint8_t t = b[0];
    b[0] = b[3];
    b[3] = t;
    t = b[1];
    b[1] = b[2];
    b[2] = t;
}
// Swaps count fields of width bytes (2 or 4) starting at offset.
inline void SwapFields(uint8_t* block, size_t offset, size_t count, size_t width)
{
    for (size_t i = 0; i < count; ++i)
        width == 2 ? Swap16At(block + offset + 2 * i) : Swap32At(block + offset + 4 * i);
}

// a * b when it does not exceed limit; otherwise false and product untouched.
inline bool CheckedMul(uint64_t a, uint64_t b, uint64_t limit, uint64_t* product)
{
    if (a != 0 && b > limit / a)
        return false;
    if (a * b > limit)
        return false;
    *product = a * b;
    return true;
}

// A cursor over a buffer in one byte order. Reads past the end throw (badIndex).
class CheckedReader
{
public:
    CheckedReader(const void* data, size_t size, bool bigEndian = false)
        : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0), m_big(bigEndian)
    {
    }

    size_t Size() const { return m_size; }
    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_size - m_pos; }
    bool Has(size_t n) const { return n <= Remaining(); }
    bool BigEndian() const { return m_big; }
    void SetBigEndian(bool big) { m_big = big; }

    void Seek(size_t position)
    {
        if (position > m_size)
            Fail();
        m_pos = position;
    }
    void Skip(size_t n) { Seek(Need(n) + n); }

    uint8_t U8() { return m_data[Advance(1)]; }
    uint16_t U16() { return LoadU16(m_data + Advance(2), m_big); }
    uint32_t U32() { return LoadU32(m_data + Advance(4), m_big); }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32() { return LoadF32(m_data + Advance(4), m_big); }
    double F64() { return LoadF64(m_data + Advance(8), m_big); }
    void Bytes(void* destination, size_t n)
    {
        const size_t at = Advance(n);
        if (n)
            std::memcpy(destination, m_data + at, n);
    }
    // A pointer to the next n bytes, which stay inside the buffer.
    const uint8_t* Span(size_t n) { return m_data + Advance(n); }

    // Fields at absolute offsets, the cursor unmoved.
    uint16_t U16At(size_t offset) const { return LoadU16(m_data + Check(offset, 2), m_big); }
    uint32_t U32At(size_t offset) const { return LoadU32(m_data + Check(offset, 4), m_big); }
    float F32At(size_t offset) const { return LoadF32(m_data + Check(offset, 4), m_big); }
    double F64At(size_t offset) const { return LoadF64(m_data + Check(offset, 8), m_big); }

    [[noreturn]] static void Fail() { AfxThrowArchiveException(CArchiveException::badIndex); }

private:
    size_t Need(size_t n) const
    {
        if (n > Remaining())
            Fail();
        return m_pos;
    }
    size_t Advance(size_t n)
    {
        const size_t at = Need(n);
        m_pos += n;
        return at;
    }
    size_t Check(size_t offset, size_t n) const
    {
        if (offset > m_size || n > m_size - offset)
            Fail();
        return offset;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_big;
};

// Reads exactly n bytes from a file or throws the archive exception (badIndex) naming it.
void ReadExactly(CFile& file, void* buffer, size_t n);

} // namespace quarnet
