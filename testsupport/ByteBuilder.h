#pragma once
// Builds the bytes of a synthesized binary file field by field, in little- or big-endian
// order, so tests write fixtures from the layout a format documents instead of shipping
// sample files.
//
//     ByteBuilder b(Endian::Big);
//     b.Chars("HDR1").Placeholder("dataOffset", 4).U16(320).U16(240);
//     b.Align(16).FillHere("dataOffset");   // the offset now points at the pixels
//     b.Repeat(320 * 240 * 2, 0);
//     b.WriteFile(dir.File("image.bin"));
//
// Mistakes in a fixture (a string longer than its field, a placeholder never filled, a name
// used twice) throw std::logic_error, so they cannot pass for a reader's fault.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quarnet::test
{
enum class Endian
{
    Little,
    Big
};

class ByteBuilder
{
public:
    explicit ByteBuilder(Endian endian = Endian::Little) : m_endian(endian) {}

    // The order of the fields written without an explicit one.
    ByteBuilder& SetEndian(Endian endian)
    {
        m_endian = endian;
        return *this;
    }
    Endian GetEndian() const { return m_endian; }

    // Integers and floating-point numbers in the builder's order ...
    ByteBuilder& U8(uint8_t v) { return Int(v, 1, m_endian); }
    ByteBuilder& U16(uint16_t v) { return Int(v, 2, m_endian); }
    ByteBuilder& U32(uint32_t v) { return Int(v, 4, m_endian); }
    ByteBuilder& U64(uint64_t v) { return Int(v, 8, m_endian); }
    ByteBuilder& I8(int8_t v) { return Int(static_cast<uint8_t>(v), 1, m_endian); }
    ByteBuilder& I16(int16_t v) { return Int(static_cast<uint16_t>(v), 2, m_endian); }
    ByteBuilder& I32(int32_t v) { return Int(static_cast<uint32_t>(v), 4, m_endian); }
    ByteBuilder& I64(int64_t v) { return Int(static_cast<uint64_t>(v), 8, m_endian); }
    ByteBuilder& F32(float v) { return F32In(v, m_endian); }
    ByteBuilder& F64(double v) { return F64In(v, m_endian); }
    // ... and in a fixed order.
    ByteBuilder& U16LE(uint16_t v) { return Int(v, 2, Endian::Little); }
    ByteBuilder& U32LE(uint32_t v) { return Int(v, 4, Endian::Little); }
    ByteBuilder& U64LE(uint64_t v) { return Int(v, 8, Endian::Little); }
    ByteBuilder& I16LE(int16_t v) { return Int(static_cast<uint16_t>(v), 2, Endian::Little); }
    ByteBuilder& I32LE(int32_t v) { return Int(static_cast<uint32_t>(v), 4, Endian::Little); }
    ByteBuilder& I64LE(int64_t v) { return Int(static_cast<uint64_t>(v), 8, Endian::Little); }
    ByteBuilder& F32LE(float v) { return F32In(v, Endian::Little); }
    ByteBuilder& F64LE(double v) { return F64In(v, Endian::Little); }
    ByteBuilder& U16BE(uint16_t v) { return Int(v, 2, Endian::Big); }
    ByteBuilder& U32BE(uint32_t v) { return Int(v, 4, Endian::Big); }
    ByteBuilder& U64BE(uint64_t v) { return Int(v, 8, Endian::Big); }
    ByteBuilder& I16BE(int16_t v) { return Int(static_cast<uint16_t>(v), 2, Endian::Big); }
    ByteBuilder& I32BE(int32_t v) { return Int(static_cast<uint32_t>(v), 4, Endian::Big); }
    ByteBuilder& I64BE(int64_t v) { return Int(static_cast<uint64_t>(v), 8, Endian::Big); }
    ByteBuilder& F32BE(float v) { return F32In(v, Endian::Big); }
    ByteBuilder& F64BE(double v) { return F64In(v, Endian::Big); }

    // Text: the characters alone; with a NUL; in a field of fixed length padded with `pad`.
    ByteBuilder& Chars(std::string_view text);
    ByteBuilder& CStr(std::string_view text);
    ByteBuilder& Str(std::string_view text, size_t fieldLength, char pad = '\0');
    // UTF-16 code units in the builder's order (no terminator).
    ByteBuilder& Utf16(std::u16string_view text);

    // Raw bytes.
    ByteBuilder& Raw(const void* data, size_t size);
    ByteBuilder& Raw(const std::vector<uint8_t>& bytes) { return Raw(bytes.data(), bytes.size()); }
    ByteBuilder& Repeat(size_t count, uint8_t value);
    // Pads with `fill` up to the next multiple of `alignment`, or up to an absolute offset.
    ByteBuilder& Align(size_t alignment, uint8_t fill = 0);
    ByteBuilder& PadTo(size_t offset, uint8_t fill = 0);

    // Named placeholders of 1, 2, 4 or 8 bytes, in the builder's order at the time they are
    // written; filled later with a value or with the position reached then.
    ByteBuilder& Placeholder(const std::string& name, size_t width);
    ByteBuilder& Fill(const std::string& name, uint64_t value);
    ByteBuilder& FillHere(const std::string& name) { return Fill(name, Size()); }
    // The position of a named point, remembered for later arithmetic (lengths of blocks).
    ByteBuilder& Mark(const std::string& name);
    size_t MarkOf(const std::string& name) const;

    // Writing over bytes already there (to corrupt a valid fixture on purpose).
    ByteBuilder& Overwrite(size_t offset, const void* data, size_t size);

    size_t Size() const { return m_bytes.size(); }
    // The bytes; throws when a placeholder is still unfilled.
    const std::vector<uint8_t>& Bytes() const;
    std::string String() const;
    // The first `size` bytes (a file cut short).
    std::vector<uint8_t> Truncated(size_t size) const;
    void WriteFile(const std::string& path) const;

private:
    struct Hole
    {
        size_t offset;
        size_t width;
        Endian endian;
        bool filled;
    };

    ByteBuilder& Int(uint64_t v, size_t width, Endian endian);
    ByteBuilder& F32In(float v, Endian endian);
    ByteBuilder& F64In(double v, Endian endian);
    void Put(size_t offset, uint64_t v, size_t width, Endian endian);

    Endian m_endian;
    std::vector<uint8_t> m_bytes;
    std::map<std::string, Hole> m_holes;
    std::map<std::string, size_t> m_marks;
};
} // namespace quarnet::test
