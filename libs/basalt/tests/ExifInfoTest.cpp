// The Exif reader over synthesized APP1 blocks in both byte orders, and its result codes for
// blocks cut short, mislabelled or pointing outside themselves.
#include "basalt/ExifInfo.h"

#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quarnet;
using namespace quarnet::test;

namespace
{
constexpr uint16_t kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5;
const char* const kCorpus = "libs/basalt/fuzz/corpus/exif";

// One directory entry: the 4 bytes of the value field, or bytes placed after the directory
// that the field points to, or a link to a directory written later.
struct Entry
{
    uint16_t tag;
    uint16_t format;
    uint32_t count;
    std::vector<uint8_t> field;
    std::vector<uint8_t> external;
    std::string link;
};

// Writes a JPEG start with one APP1 Exif segment; offsets are counted from the TIFF header.
class ExifWriter
{
public:
    explicit ExifWriter(Endian order) : m_order(order)
    {
        m_b.U8(0xFF).U8(0xD8).U8(0xFF).U8(0xE1).Placeholder("app1", 2).Mark("segment").Chars("Exif").U8(0).U8(0);
        m_tiff = m_b.Size();
        m_b.SetEndian(order);
        m_b.Chars(order == Endian::Little ? "II" : "MM").U16(42).U32(8);
    }

    std::vector<uint8_t> Bytes(uint16_t type) const
    {
        ByteBuilder v(m_order);
        v.U16(type);
        return v.Bytes();
    }
    Entry Ascii(uint16_t tag, const std::string& text) const
    {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0);
        const uint32_t count = static_cast<uint32_t>(bytes.size());
        if (bytes.size() <= 4)
        {
            bytes.resize(4, 0);
            return {tag, kAscii, count, bytes, {}, {}};
        }
        return {tag, kAscii, count, {}, bytes, {}};
    }
    Entry Short(uint16_t tag, uint16_t value) const
    {
        ByteBuilder v(m_order);
        v.U16(value).U16(0);
        return {tag, kShort, 1, v.Bytes(), {}, {}};
    }
    Entry Long(uint16_t tag, uint32_t value) const
    {
        ByteBuilder v(m_order);
        v.U32(value);
        return {tag, kLong, 1, v.Bytes(), {}, {}};
    }
    Entry Byte(uint16_t tag, uint8_t value) const { return {tag, kByte, 1, {value, 0, 0, 0}, {}, {}}; }
    Entry Rationals(uint16_t tag, const std::vector<std::pair<uint32_t, uint32_t>>& values) const
    {
        ByteBuilder v(m_order);
        for (const auto& [num, den] : values)
            v.U32(num).U32(den);
        return {tag, kRational, static_cast<uint32_t>(values.size()), {}, v.Bytes(), {}};
    }
    // A value field holding a raw offset (for offsets that point nowhere).
    Entry AtOffset(uint16_t tag, uint16_t format, uint32_t count, uint32_t offset) const
    {
        ByteBuilder v(m_order);
        v.U32(offset);
        return {tag, format, count, v.Bytes(), {}, {}};
    }
    Entry Link(uint16_t tag, const std::string& name) const { return {tag, kLong, 1, {}, {}, name}; }

    // A directory here; a link with this name (if any) is pointed at it.
    ExifWriter& Directory(const std::vector<Entry>& entries, const std::string& name = "")
    {
        if (!name.empty())
            m_b.Fill("link_" + name, m_b.Size() - m_tiff);
        const size_t start = m_b.Size();
        size_t external = start + 2 + 12 * entries.size() + 4;
        m_b.U16(static_cast<uint16_t>(entries.size()));
        for (const Entry& e : entries)
        {
            m_b.U16(e.tag).U16(e.format).U32(e.count);
            if (!e.link.empty())
                m_b.Placeholder("link_" + e.link, 4);
            else if (!e.external.empty())
            {
                m_b.U32(static_cast<uint32_t>(external - m_tiff));
                external += e.external.size();
            }
            else
                m_b.Raw(e.field);
        }
        m_b.U32(0);
        for (const Entry& e : entries)
            if (e.link.empty() && !e.external.empty())
                m_b.Raw(e.external);
        return *this;
    }

    std::vector<uint8_t> Finish()
    {
        m_b.Fill("app1", m_b.Size() - m_b.MarkOf("segment") + 2);
        m_b.U8(0xFF).U8(0xD9);
        return m_b.Bytes();
    }

    ByteBuilder& Builder() { return m_b; }
    size_t TiffStart() const { return m_tiff; }

private:
    Endian m_order;
    ByteBuilder m_b{Endian::Big};
    size_t m_tiff = 0;
};

// A block with every kind of field: IFD0 texts and shorts, an Exif directory and a GPS
// directory at 48°30'36" S, 11°15' W, 120 m below sea level. The latitude reference follows
// its value and the longitude reference precedes it.
std::vector<uint8_t> FullBlock(Endian order)
{
    ExifWriter w(order);
    w.Directory({w.Ascii(0x010E, "Roof survey"), w.Ascii(0x010F, "AB"), w.Ascii(0x0110, "Camera 640"),
                 w.Short(0x0112, 6), w.Short(0x0102, 8), w.Ascii(0x0132, "2024:03:01 10:20:30"), w.Link(0x8769, "exif"),
                 w.Link(0x8825, "gps")});
    w.Directory({w.Rationals(0x829A, {{1, 250}}), w.Rationals(0x829D, {{28, 10}}), w.Short(0x8827, 400),
                 w.Rationals(0x920A, {{35, 1}}), w.Short(0x9209, 0x19), w.Long(0xA002, 640), w.Short(0xA003, 480),
                 w.Ascii(0x9003, "2024:03:01 10:20:29"), w.Rationals(0x9206, {{5, 0}})},
                "exif");
    w.Directory({w.Rationals(2, {{48, 1}, {30, 1}, {36, 1}}), w.Byte(1, 'S'), w.Byte(3, 'W'),
                 w.Rationals(4, {{11, 1}, {15, 1}, {0, 1}}), w.Byte(5, 1), w.Rationals(6, {{120, 1}})},
                "gps");
    return w.Finish();
}

int Parse(ExifInfo& info, const std::vector<uint8_t>& bytes)
{
    return info.ParseFrom(bytes.data(), static_cast<unsigned>(bytes.size()));
}
} // namespace

class ExifByteOrder : public ::testing::TestWithParam<Endian>
{
};

TEST_P(ExifByteOrder, ReadsEveryKindOfField)
{
    const std::vector<uint8_t> bytes = FullBlock(GetParam());
    SaveFuzzSeed(kCorpus, GetParam() == Endian::Little ? "full_intel" : "full_motorola", bytes);
    ExifInfo info;
    ASSERT_EQ(0, Parse(info, bytes));
    EXPECT_EQ(GetParam() == Endian::Little, info.intelByteOrder);
    EXPECT_EQ(std::string("Roof survey\0", 12), info.imageDescription);
    // Three characters and a NUL inside the value field, in their stored order.
    EXPECT_EQ(std::string("AB\0", 3), info.make);
    EXPECT_EQ(std::string("Camera 640\0", 11), info.model);
    EXPECT_EQ(6, info.orientation);
    EXPECT_EQ(8, info.bitsPerSample);
    EXPECT_EQ(std::string("2024:03:01 10:20:30\0", 20), info.dateTime);
    EXPECT_DOUBLE_EQ(0.004, info.exposureTime);
    EXPECT_DOUBLE_EQ(2.8, info.fNumber);
    EXPECT_EQ(400, info.isoSpeed);
    EXPECT_DOUBLE_EQ(35, info.focalLength);
    EXPECT_EQ(0.0, info.subjectDistance); // zero denominator
    EXPECT_TRUE(info.flash);
    EXPECT_EQ(640u, info.imageWidth);
    EXPECT_EQ(480u, info.imageHeight);
    EXPECT_EQ(std::string("2024:03:01 10:20:29\0", 20), info.dateTimeOriginal);
    EXPECT_TRUE(info.hasGps);
    EXPECT_DOUBLE_EQ(-48.51, info.latitude);
    EXPECT_EQ('S', info.latitudeRef);
    EXPECT_DOUBLE_EQ(30, info.latitudeAngle.minutes);
    EXPECT_DOUBLE_EQ(-11.25, info.longitude);
    EXPECT_DOUBLE_EQ(-120, info.altitude);
}

INSTANTIATE_TEST_SUITE_P(Both, ExifByteOrder, ::testing::Values(Endian::Little, Endian::Big),
                         [](const auto& info) { return info.param == Endian::Little ? "Intel" : "Motorola"; });

TEST(ExifInfo, DirectoriesThatAreMissingOrEmpty)
{
    {
        // No Exif pointer: IFD0 and GPS are still read.
        ExifWriter w(Endian::Little);
        w.Directory({w.Ascii(0x010F, "Maker"), w.Link(0x8825, "gps")});
        w.Directory({w.Byte(1, 'N'), w.Rationals(2, {{10, 1}, {30, 1}, {0, 1}})}, "gps");
        ExifInfo info;
        EXPECT_EQ(0, Parse(info, w.Finish()));
        EXPECT_EQ(std::string("Maker\0", 6), info.make);
        EXPECT_DOUBLE_EQ(10.5, info.latitude);
    }
    {
        // No GPS directory: success with the flag clear.
        ExifWriter w(Endian::Big);
        w.Directory({w.Short(0x0112, 1)});
        ExifInfo info;
        EXPECT_EQ(0, Parse(info, w.Finish()));
        EXPECT_FALSE(info.hasGps);
    }
    {
        // A GPS directory of no entries: success with the flag set.
        ExifWriter w(Endian::Big);
        w.Directory({w.Link(0x8825, "gps")});
        w.Directory({}, "gps");
        ExifInfo info;
        EXPECT_EQ(0, Parse(info, w.Finish()));
        EXPECT_TRUE(info.hasGps);
        EXPECT_EQ(0.0, info.latitude);
    }
}

TEST(ExifInfo, OffsetsOutsideTheBlockLeaveTheirValuesEmpty)
{
    // Texts and GPS rationals whose offsets lie past the buffer, or wrap around it, are not
    // read; parsing goes on with the next entry.
    ExifWriter w(Endian::Little);
    w.Directory({w.AtOffset(0x010E, kAscii, 20, 0x7000), w.Ascii(0x010F, "Maker"),
                 w.AtOffset(0x0110, kAscii, 20, 0xFFFFFFF8u), w.Link(0x8825, "gps")});
    w.Directory({w.Byte(1, 'S'), w.AtOffset(2, kRational, 3, 0xFFFFFFF0u), w.AtOffset(4, kRational, 3, 0x7000),
                 w.AtOffset(6, kRational, 1, 0xFFFFFFFCu), w.Short(0x0112, 3)},
                "gps");
    const std::vector<uint8_t> bytes = w.Finish();
    SaveFuzzSeed(kCorpus, "offsets_outside", bytes);
    ExifInfo info;
    EXPECT_EQ(0, Parse(info, bytes));
    EXPECT_EQ("", info.imageDescription);
    EXPECT_EQ(std::string("Maker\0", 6), info.make);
    EXPECT_EQ("", info.model);
    EXPECT_TRUE(info.hasGps);
    EXPECT_EQ(0.0, info.latitude);
    EXPECT_EQ(0.0, info.longitude);
    EXPECT_EQ(0.0, info.altitude);
}

TEST(ExifInfo, MalformedBlocksGiveTheirResultCodes)
{
    const std::vector<uint8_t> good = FullBlock(Endian::Little);
    const size_t app1 = 2;         // the marker's position
    const size_t tiff = app1 + 10; // the TIFF header's
    auto with = [&](size_t offset, std::vector<uint8_t> bytes)
    {
        std::vector<uint8_t> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(offset));
        return b;
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int expected;
    };
    const std::vector<Case> cases = {
        {"empty", {}, 1983},
        {"no_app1", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'}, 1983},
        {"marker_at_end", {0x00, 0xFF, 0xE1, 0x00}, 1983},
        {"not_exif", with(app1 + 4, {'E', 'x', 'i', 'x'}), 1983},
        {"byte_order_im", with(tiff, {'I', 'M'}), 1984},
        {"magic_43", with(tiff + 2, {43, 0}), 1985},
        {"segment_of_15", with(app1 + 2, {0x00, 0x0F}), 1985},
        {"segment_past_end", with(app1 + 2, {0xFF, 0xF0}), 1985},
        {"ifd0_past_end", with(tiff + 4, {0xF0, 0xFF, 0x00, 0x00}), 1985},
        {"ifd0_offset_wraps", with(tiff + 4, {0xFF, 0xFF, 0xFF, 0xFF}), 1985},
        {"ifd0_too_many_entries", with(tiff + 8, {0xFF, 0x00}), 1985},
        {"cut_in_ifd0", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(tiff + 20)), 1985},
    };
    for (const Case& c : cases)
    {
        SaveFuzzSeed(kCorpus, c.name, c.bytes);
        ExifInfo info;
        EXPECT_EQ(c.expected, info.ParseFrom(c.bytes.data(), static_cast<unsigned>(c.bytes.size()))) << c.name;
    }
}

TEST(ExifInfo, CutShortAnywhereGivesACodeAndNoOverread)
{
    // Every prefix of a full block, its segment length set to fit the prefix so that the
    // directories themselves are cut: a result code, never a read past the prefix (the sanitizer
    // build checks that with the copy in a buffer of exactly that size).
    const std::vector<uint8_t> good = FullBlock(Endian::Big);
    for (size_t n = 1; n < good.size(); ++n)
    {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        if (n >= 6)
        {
            cut[4] = static_cast<uint8_t>((n - 4) >> 8);
            cut[5] = static_cast<uint8_t>(n - 4);
        }
        ExifInfo info;
        const int result = info.ParseFrom(cut.data(), static_cast<unsigned>(cut.size()));
        EXPECT_TRUE(result == 0 || result == 1983 || result == 1984 || result == 1985) << n;
    }
}
