/*
 * Assembles a byte vector from appended fields and patches parts of it later. Numbers go through
 * Int, which grows the vector and lets Put store them; text and padding go through Raw and Repeat.
 * Placeholder reserves zero bytes and remembers where they are, and Fill writes the value once it
 * is known. String, Truncated and WriteFile take their data from Bytes, so an unfilled placeholder
 * stops them too.
 */
#include "testsupport/ByteBuilder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace quarnet::test
{
// Stores into bytes that must already exist; it does not grow the vector. For 0x0102 in two bytes,
// big-endian shifts by 8 and then 0, giving 01 02, while little-endian gives 02 01.
void ByteBuilder::Put(size_t offset, uint64_t v, size_t width, Endian endian)
{
    for (size_t i = 0; i < width; ++i)
    {
        const size_t shift = endian == Endian::Little ? i : width - 1 - i;
        m_bytes[offset + i] = static_cast<uint8_t>(v >> (8 * shift));
    }
}

ByteBuilder& ByteBuilder::Int(uint64_t v, size_t width, Endian endian)
{
    const size_t at = m_bytes.size();
    m_bytes.resize(at + width);
    Put(at, v, width, endian);
    return *this;
}

ByteBuilder& ByteBuilder::F32In(float v, Endian endian)
{
    return Int(std::bit_cast<uint32_t>(v), 4, endian);
}

ByteBuilder& ByteBuilder::F64In(double v, Endian endian)
{
    return Int(std::bit_cast<uint64_t>(v), 8, endian);
}

ByteBuilder& ByteBuilder::Chars(std::string_view text)
{
    return Raw(text.data(), text.size());
}

ByteBuilder& ByteBuilder::CStr(std::string_view text)
{
    Chars(text);
    return U8(0);
}

ByteBuilder& ByteBuilder::Str(std::string_view text, size_t fieldLength, char pad)
{
    if (text.size() > fieldLength)
        throw std::logic_error("ByteBuilder: \"" + std::string(text) + "\" is longer than its field of " +
                               std::to_string(fieldLength) + " bytes");
    Chars(text);
    return Repeat(fieldLength - text.size(), static_cast<uint8_t>(pad));
}

ByteBuilder& ByteBuilder::Utf16(std::u16string_view text)
{
    for (char16_t u : text)
        Int(u, 2, m_endian);
    return *this;
}

ByteBuilder& ByteBuilder::Raw(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
    return *this;
}

ByteBuilder& ByteBuilder::Repeat(size_t count, uint8_t value)
{
    m_bytes.insert(m_bytes.end(), count, value);
    return *this;
}

ByteBuilder& ByteBuilder::Align(size_t alignment, uint8_t fill)
{
    if (alignment == 0)
        throw std::logic_error("ByteBuilder: alignment 0");
    // With 13 bytes and an alignment of 16, rest is 13 and 3 bytes are added; a size already
    // aligned adds nothing.
    const size_t rest = m_bytes.size() % alignment;
    return rest ? Repeat(alignment - rest, fill) : *this;
}

ByteBuilder& ByteBuilder::PadTo(size_t offset, uint8_t fill)
{
    if (offset < m_bytes.size())
        throw std::logic_error("ByteBuilder: PadTo(" + std::to_string(offset) + ") is behind the end (" +
                               std::to_string(m_bytes.size()) + ")");
    return Repeat(offset - m_bytes.size(), fill);
}

ByteBuilder& ByteBuilder::Placeholder(const std::string& name, size_t width)
{
    if (width != 1 && width != 2 && width != 4 && width != 8)
        throw std::logic_error("ByteBuilder: placeholder \"" + name + "\" must be 1, 2, 4 or 8 bytes wide");
    // Recorded before Repeat grows the vector, so the offset is the placeholder's first byte.
    if (!m_holes.emplace(name, Hole{m_bytes.size(), width, m_endian, false}).second)
        throw std::logic_error("ByteBuilder: placeholder \"" + name + "\" written twice");
    return Repeat(width, 0);
}

ByteBuilder& ByteBuilder::Fill(const std::string& name, uint64_t value)
{
    auto it = m_holes.find(name);
    if (it == m_holes.end())
        throw std::logic_error("ByteBuilder: no placeholder \"" + name + "\"");
    Hole& h = it->second;
    // Accepts a value that fits either as unsigned or as a sign-extended negative. For one byte,
    // 255 and -128 pass, while 256 and -129 throw. Width 8 is tested first because shifting a
    // 64-bit value by 64 is undefined.
    if (h.width < 8 && value >> (8 * h.width) != 0 && (~value) >> (8 * h.width - 1) != 0)
        throw std::logic_error("ByteBuilder: " + std::to_string(value) + " does not fit placeholder \"" + name + "\"");
    // Uses the byte order remembered with the placeholder, so a SetEndian call in between does not
    // change it.
    Put(h.offset, value, h.width, h.endian);
    h.filled = true;
    return *this;
}

ByteBuilder& ByteBuilder::Mark(const std::string& name)
{
    if (!m_marks.emplace(name, m_bytes.size()).second)
        throw std::logic_error("ByteBuilder: mark \"" + name + "\" set twice");
    return *this;
}

size_t ByteBuilder::MarkOf(const std::string& name) const
{
    auto it = m_marks.find(name);
    if (it == m_marks.end())
        throw std::logic_error("ByteBuilder: no mark \"" + name + "\"");
    return it->second;
}

ByteBuilder& ByteBuilder::Overwrite(size_t offset, const void* data, size_t size)
{
    // Compares with the space left instead of adding offset and size, a sum that could wrap
    // around.
    if (offset > m_bytes.size() || size > m_bytes.size() - offset)
        throw std::logic_error("ByteBuilder: overwrite past the end");
    std::memcpy(m_bytes.data() + offset, data, size);
    return *this;
}

const std::vector<uint8_t>& ByteBuilder::Bytes() const
{
    for (const auto& [name, hole] : m_holes)
        if (!hole.filled)
            throw std::logic_error("ByteBuilder: placeholder \"" + name + "\" was never filled");
    return m_bytes;
}

std::string ByteBuilder::String() const
{
    const auto& b = Bytes();
    return std::string(b.begin(), b.end());
}

std::vector<uint8_t> ByteBuilder::Truncated(size_t size) const
{
    const auto& b = Bytes();
    return std::vector<uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(size, b.size())));
}

void ByteBuilder::WriteFile(const std::string& path) const
{
    const auto& b = Bytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    // A failed open is caught here as well, since the stream stays in its failed state through
    // write and flush.
    if (!out.flush())
        throw std::runtime_error("ByteBuilder: cannot write " + path);
}
} // namespace quarnet::test
