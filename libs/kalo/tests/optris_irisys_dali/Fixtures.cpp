/*
 * Builds the test files of the Optris, Irisys and Dali formats in memory, along with AVI
 * containers. Each function appends fields to a ByteBuilder in file order and returns the bytes,
 * sharing no state with the others. Sizes and offsets that are known only later are left as named
 * placeholders and filled once the position is reached, as in the TIFF and AVI builders. Smaller
 * pieces nest in larger ones: the Optris header goes into the Optris file, and a Dali block goes
 * behind the photo's end marker. Many fields are written just as the spec gives them, so a test
 * can also describe an inconsistent file.
 */
#include "kalo/tests/optris_irisys_dali/Fixtures.h"

#include <cstring>
#include <stdexcept>

namespace quarnet::test
{

// The record size is written from the spec, not measured, so it can disagree with the bytes that
// follow.
std::vector<uint8_t> OptrisHeader(const OptrisHeaderSpec& s)
{
    ByteBuilder b(Endian::Little);
    b.U16(s.recordSize).U16(s.version).U32(s.serial).U16(s.width).U16(s.height).Repeat(4, 0);
    b.I16(s.reference).I16(s.chip).I16(s.internal).Repeat(6, 0);
    b.U16(s.emissivity).U16(s.reflected).Repeat(2, 0).U16(s.fullMin).U16(s.fullMax).Repeat(10, 0);
    b.I64(s.ticks).U16(s.a0).U16(s.a1).I16(s.a2).I16(s.a3).U32(s.wavelength).U16(s.transmission);
    // The named fields end at byte 70; the padding brings the header to 98 bytes whatever the spec
    // says.
    b.PadTo(98);
    return b.Bytes();
}

std::vector<uint8_t> OptrisFile(const OptrisFileSpec& s)
{
    ByteBuilder b(Endian::Little);
    b.Chars("Optris").U8(0).U8(s.version).Raw(OptrisHeader(s.header));
    // The leading 26 matches the block it opens: its own 2 bytes plus three doubles of 8.
    b.U16(26).F64(s.atmosphere).F64(s.currentMin).F64(s.currentMax);
    // Rows are stored with an even number of values, so a width of 3 takes 4.
    const int width = s.header.width, stride = width + (width & 1), height = s.header.height;
    // Without pixels a ramp is written, with 0 in the padding column: at width 3, pixel (2, 1) is
    // 32768 + 100 * 5 = 33268. Given pixels are written unchanged, so they must hold the padding
    // values themselves.
    if (s.pixels.empty())
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < stride; ++x)
                b.U16(x < width ? static_cast<uint16_t>(32768 + 100 * (y * width + x)) : 0);
    }
    else
        for (uint16_t v : s.pixels)
            b.U16(v);
    return b.Bytes();
}

std::vector<uint8_t> OptrisTiffFile(const std::vector<uint8_t>& makerNote, const std::vector<OptrisTiffPage>& pages)
{
    ByteBuilder b(Endian::Little);
    b.Chars("II").U16(42).Placeholder("ifd0", 4);
    // Pixel data and the maker note first, then the directories.
    std::vector<size_t> dataAt;
    for (const OptrisTiffPage& p : pages)
    {
        b.Align(2);
        dataAt.push_back(b.Size());
        for (uint32_t v : p.values)
        {
            if (p.bits == 32)
                b.U32(v);
            else if (p.bits == 16)
                b.U16(static_cast<uint16_t>(v));
            else
                b.U8(static_cast<uint8_t>(v));
        }
    }
    b.Align(2);
    const size_t noteAt = b.Size();
    b.Raw(makerNote);
    b.Align(2);
    const size_t exifAt = b.Size();
    // A directory with one entry, the maker note (tag 37500, type 7 for plain bytes).
    b.U16(1).U16(37500).U16(7).U32(static_cast<uint32_t>(makerNote.size()));
    // TIFF keeps a value of up to 4 bytes in the entry itself, in place of an offset, so a short
    // note is copied in and filled up with zeros.
    if (makerNote.size() <= 4)
    {
        std::vector<uint8_t> inline4(makerNote);
        inline4.resize(4, 0);
        b.Raw(inline4);
    }
    else
        b.U32(static_cast<uint32_t>(noteAt));
    b.U32(0);
    for (size_t k = 0; k < pages.size(); ++k)
    {
        const OptrisTiffPage& p = pages[k];
        // Each directory starts at an even offset, and that position is written into the link left
        // open earlier: the file header for page 0, the previous directory for the others.
        b.Align(2);
        if (k == 0)
            b.FillHere("ifd0");
        else
            b.FillHere("next" + std::to_string(k - 1));
        const bool exif = k == 0;
        // The count must match the entry calls below: nine for each page and a tenth, the Exif
        // pointer, on the first. Adding a tag means changing it here as well.
        b.U16(static_cast<uint16_t>(9 + (exif ? 1 : 0)));
        auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
        {
            b.U16(tag).U16(type).U32(count);
            // A single 16-bit value sits in the first two bytes of the four-byte field, with zeros
            // behind it.
            if (type == 3 && count == 1)
                b.U16(static_cast<uint16_t>(value)).U16(0);
            else
                b.U32(value);
        };
        // The byte count comes from the page's dimensions, not from the number of values: 3 x 2
        // with one 16-bit sample is 12.
        const uint32_t bytes = p.width * p.height * p.samples * (p.bits / 8);
        entry(256, 4, 1, p.width);
        entry(257, 4, 1, p.height);
        entry(258, 3, 1, p.bits); // one value stands for every sample
        entry(259, 3, 1, 1);
        entry(262, 3, 1, p.samples == 1 ? 1 : 2);
        entry(273, 4, 1, static_cast<uint32_t>(dataAt[k]));
        entry(277, 3, 1, p.samples);
        entry(278, 4, 1, p.height);
        entry(279, 4, 1, bytes);
        // TIFF wants tags in ascending order, so 34665 comes after 279.
        if (exif)
            entry(34665, 4, 1, static_cast<uint32_t>(exifAt));
        // The link to the next directory is filled on the next turn of the loop; 0 ends the chain.
        if (k + 1 < pages.size())
            b.Placeholder("next" + std::to_string(k), 4);
        else
            b.U32(0);
    }
    return b.Bytes();
}

std::vector<uint8_t> AviFile(const std::vector<AviStreamSpec>& streams)
{
    ByteBuilder b(Endian::Little);
    // The mark is set right behind the size field, because a RIFF size counts neither the chunk's
    // name nor the size field itself. Each list below is measured in the same way.
    b.Chars("RIFF").Placeholder("riff", 4).Mark("riff").Chars("AVI ");
    b.Chars("LIST").Placeholder("hdrl", 4).Mark("hdrl").Chars("hdrl");
    // At least one stream is needed: at() throws on an empty list.
    const AviStreamSpec& first = streams.at(0);
    // Microseconds per frame, such as 40000 for a rate of 25; a rate of 0 is treated as 1 to avoid
    // dividing by zero. The 0x10 flag announces the index written at the end.
    b.Chars("avih").U32(56).U32(1000000 / (first.rate ? first.rate : 1)).U32(0).U32(0).U32(0x10);
    b.U32(static_cast<uint32_t>(first.frames.size())).U32(0).U32(static_cast<uint32_t>(streams.size())).U32(0);
    b.U32(static_cast<uint32_t>(first.width)).U32(static_cast<uint32_t>(first.height)).Repeat(16, 0);
    for (size_t k = 0; k < streams.size(); ++k)
    {
        const AviStreamSpec& s = streams[k];
        const std::string tag = "strl" + std::to_string(k);
        size_t largest = 0;
        // The largest frame serves as the suggested buffer size and as the image size in the
        // stream's format.
        for (const auto& f : s.frames)
            largest = std::max(largest, f.size());
        b.Chars("LIST").Placeholder(tag, 4).Mark(tag).Chars("strl");
        b.Chars("strh").U32(56).Chars("vids").U32(s.compression).U32(0).U16(0).U16(0).U32(0);
        b.U32(s.scale).U32(s.rate).U32(0).U32(static_cast<uint32_t>(s.frames.size()));
        b.U32(static_cast<uint32_t>(largest)).U32(0xFFFFFFFFu).U32(0);
        b.U16(0).U16(0).U16(static_cast<uint16_t>(s.width)).U16(static_cast<uint16_t>(s.height));
        b.Chars("strf").U32(40).U32(40).I32(s.width).I32(s.height).U16(1).U16(16);
        b.U32(s.compression).U32(static_cast<uint32_t>(largest)).U32(0).U32(0).U32(0).U32(0);
        b.Fill(tag, b.Size() - b.MarkOf(tag));
    }
    b.Fill("hdrl", b.Size() - b.MarkOf("hdrl"));

    struct Chunk
    {
        std::string id;
        size_t offset;
        uint32_t size;
    };
    std::vector<Chunk> chunks;
    b.Chars("LIST").Placeholder("movi", 4).Mark("movi").Chars("movi");
    // Index offsets count from the word "movi", so the first chunk has offset 4.
    const size_t movi = b.MarkOf("movi");
    size_t most = 0;
    for (const auto& s : streams)
        most = std::max(most, s.frames.size());
    // Frames are interleaved: frame 0 of every stream, then frame 1, and so on. A stream that has
    // run out is skipped while longer ones go on.
    for (size_t i = 0; i < most; ++i)
        for (size_t k = 0; k < streams.size(); ++k)
        {
            if (i >= streams[k].frames.size())
                continue;
            char id[24];
            std::snprintf(id, sizeof id, "%02zudb", k);
            const auto& f = streams[k].frames[i];
            chunks.push_back({id, b.Size(), static_cast<uint32_t>(f.size())});
            // The size leaves out the padding byte: a frame of 5 bytes is recorded as 5, but the
            // next chunk begins 8 + 5 + 1 = 14 bytes on.
            b.Chars(id).U32(static_cast<uint32_t>(f.size())).Raw(f).Align(2);
        }
    b.Fill("movi", b.Size() - b.MarkOf("movi"));
    b.Chars("idx1").U32(static_cast<uint32_t>(16 * chunks.size()));
    for (const Chunk& c : chunks)
        b.Chars(c.id).U32(0x10).U32(static_cast<uint32_t>(c.offset - movi)).U32(c.size);
    b.Fill("riff", b.Size() - b.MarkOf("riff"));
    return b.Bytes();
}

// Always 32 bytes: the 15 characters and their zero, the number n, and 12 zero bytes.
std::vector<uint8_t> InfoFrame(int32_t n)
{
    ByteBuilder b(Endian::Little);
    b.Chars("InfoFrame.V1000").U8(0).I32(n).Repeat(12, 0);
    return b.Bytes();
}

std::vector<uint8_t> IrisysFile(const IrisysSpec& s)
{
    const int stride = s.width + (s.width & 1);
    std::vector<uint16_t> values = s.values;
    // Kind 1 stores rows padded to an even width, the other kind does not: 3 x 2 takes 8 values in
    // the first and 6 in the second.
    const size_t count = s.kind == 1 ? static_cast<size_t>(stride) * s.height : static_cast<size_t>(s.width) * s.height;
    if (values.empty())
        for (size_t i = 0; i < count; ++i)
            values.push_back(static_cast<uint16_t>(i));
    // A spec with the wrong number of values stops the test here, before a malformed file could be
    // taken for a reader's failure.
    if (values.size() != count)
        throw std::logic_error("Irisys fixture: wrong number of values");
    std::string comment = s.comment;
    // The comment field has a fixed length, so longer text is cut and shorter text is filled with
    // zeros.
    comment.resize(250, '\0');
    if (s.kind == 1)
    {
        ByteBuilder b(Endian::Big);
        b.Chars("IRI").U8(0).U8(2).U8(s.hour).U8(s.minute).U8(s.second).U8(s.day).U8(s.month).U16(s.year);
        b.PadTo(68).U16(768).PadTo(72).U16(static_cast<uint16_t>(count * 2));
        b.PadTo(96).U16(s.reflected).U8(0).U16(s.currentMin).U16(s.currentMax).U8(1).U8(s.emissivity);
        b.PadTo(256).Raw(comment.data(), 250);
        // Width and height land at bytes 508 and 510. With sized off both are 0, so the file
        // states no size of its own.
        b.U16(0).U16(s.sized ? static_cast<uint16_t>(s.width) : 0).U16(s.sized ? static_cast<uint16_t>(s.height) : 0);
        b.PadTo(768);
        for (uint16_t v : values)
            b.U16(v);
        return b.Bytes();
    }
    ByteBuilder b(Endian::Little);
    const uint32_t total =
        s.totalSizeOverride >= 0 ? static_cast<uint32_t>(s.totalSizeOverride) : static_cast<uint32_t>(533 + count * 2);
    b.U32(total).Chars("IR5").PadTo(9).U8(s.hour).U8(s.minute).U8(s.second).U8(s.day).U8(s.month).U16(s.year);
    b.PadTo(57).U16(s.reflected).U8(0).U16(s.currentMin).U16(s.currentMax).PadTo(79).U8(s.emissivity);
    b.PadTo(96).Raw(comment.data(), 250);
    b.U16(0).U16(s.sized ? static_cast<uint16_t>(s.width) : 0).U16(s.sized ? static_cast<uint16_t>(s.height) : 0);
    b.PadTo(533);
    for (uint16_t v : values)
        b.U16BE(v);
    return b.Bytes();
}

// An 8-byte header, then the signals; 3 x 2 pixels make 20 bytes. The number of pixels is not
// checked against the size, so a block can be made too short.
std::vector<uint8_t> DaliBlock(int width, int height, int16_t emissivityPermille, const std::vector<int16_t>& pixels)
{
    ByteBuilder b(Endian::Little);
    b.Chars("DL").U16(static_cast<uint16_t>(width)).U16(static_cast<uint16_t>(height)).I16(emissivityPermille);
    for (int16_t v : pixels)
        b.I16(v);
    return b.Bytes();
}

std::vector<uint8_t> DaliCompanion(const std::vector<uint8_t>& block)
{
    ByteBuilder b(Endian::Big);
    // The segment length of 16 counts its own 2 bytes, the name with its zero and 9 filler bytes.
    // The filler is 1, so no end marker appears before the real one, and the block follows it
    // directly.
    b.U16(0xFFD8).U16(0xFFE0).U16(16).Chars("JFIF").U8(0).Repeat(9, 1).U16(0xFFD9).Raw(block);
    return b.Bytes();
}

} // namespace quarnet::test
