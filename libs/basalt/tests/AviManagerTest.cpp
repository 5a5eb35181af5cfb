// The AVI reader over synthesized RIFF files: stream properties, byte-exact frames through
// each kind of index, frames larger or smaller than the format says, and clean errors for
// files that are missing, mislabelled or cut short.
#include "basalt/AviManager.h"

#include "StreamTestSupport.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace quarnet;
using namespace quarnet::test;

namespace
{
const char* const kCorpus = "libs/basalt/fuzz/corpus/avi";

// Selects what the offsets in idx1 count from. None leaves idx1 out and also makes MakeAvi wrap
// the video frames in "rec " lists, so a reader has to find them by walking movi.
enum class Index
{
    RelativeToMovi,
    Absolute,
    None
};

// Describes the file MakeAvi writes. The defaults give a consistent 4 × 2 stream of 16 bits per
// pixel, whose frames take 4 × 2 × 2 = 16 bytes; a test changes only the fields it is about.
// Header and index values can be set apart from the real frames, which is how the contradictory
// files are made.
struct AviSpec
{
    int width = 4;
    int height = 2;
    int bitCount = 16;
    uint32_t compression = 0;
    // The format's image size; -1: width × height × 2.
    int64_t sizeImage = -1;
    std::vector<std::vector<uint8_t>> frames;
    // The stream length in the header; -1: the number of frames.
    int64_t length = -1;
    Index index = Index::RelativeToMovi;
    bool emptyFrameRect = false;
    bool withFormat = true;
    bool audioFirst = false;  // an audio stream before the video stream
    bool secondVideo = false; // a second video stream (stream 1 or 2) with one frame
    // Frames per second are rate / scale, here 25 / 1. The rate must not be zero, as MakeAvi
    // divides by it.
    uint32_t rate = 25, scale = 1;
    uint32_t indexSizeOverride = 0; // non-zero: the size every index entry claims
};

// Fills a frame with a rising byte sequence that starts at seed × 31 modulo 256: seed 1 gives 31,
// 32, 33 and so on, seed 2 starts at 62. Frames of different seeds therefore differ from their
// first byte, so a read from the wrong frame or offset shows up in a comparison.
std::vector<uint8_t> Frame(size_t size, uint8_t seed)
{
    std::vector<uint8_t> f(size);
    for (size_t i = 0; i < size; ++i)
        f[i] = static_cast<uint8_t>(seed * 31 + i);
    return f;
}

// Appends one stream's header list. The tag keeps the placeholder and mark names of several
// streams apart in the same builder; two lists with one tag would collide. The size is patched at
// the end and counts from the mark, so it includes the "strl" type but not the size field itself,
// as RIFF requires.
void StreamList(ByteBuilder& b, const std::string& tag, const char* type, const AviSpec& s, uint32_t length)
{
    b.Chars("LIST").Placeholder(tag + "strl", 4).Mark(tag + "strl").Chars("strl");
    b.Chars("strh").U32(56).Chars(type);
    b.U32(s.compression).U32(0).U16(0).U16(0).U32(0).U32(s.scale).U32(s.rate).U32(0).U32(length);
    b.U32(0).U32(0xFFFFFFFFu).U32(0);
    // The frame rectangle is left, top, right, bottom in 16-bit values, which completes the 56
    // bytes announced for strh.
    if (s.emptyFrameRect)
        b.U16(0).U16(0).U16(0).U16(0);
    else
        b.U16(0).U16(0).U16(static_cast<uint16_t>(s.width)).U16(static_cast<uint16_t>(s.height));
    if (s.withFormat)
    {
        // Only a negative value asks for the computed size, so a test can write a literal 0 as the
        // image size.
        const uint32_t sizeImage =
            s.sizeImage >= 0 ? static_cast<uint32_t>(s.sizeImage) : static_cast<uint32_t>(s.width * s.height * 2);
        // The height is written negated, which in a bitmap header means rows stored top-down. The
        // tests expect the reader to report it as a positive number.
        b.Chars("strf").U32(40).U32(40).I32(s.width).I32(-s.height).U16(1).U16(static_cast<uint16_t>(s.bitCount));
        b.U32(s.compression).U32(sizeImage).U32(0).U32(0).U32(0).U32(0);
    }
    b.Fill(tag + "strl", b.Size() - b.MarkOf(tag + "strl"));
}

// A complete file: hdrl, movi (the frames of the first video stream as "NNdb" chunks, in "rec "
// lists when there is no index) and idx1.
std::vector<uint8_t> MakeAvi(const AviSpec& s)
{
    ByteBuilder b(Endian::Little);
    b.Chars("RIFF").Placeholder("riff", 4).Mark("riff").Chars("AVI ");
    b.Chars("LIST").Placeholder("hdrl", 4).Mark("hdrl").Chars("hdrl");
    const int streams = 1 + (s.audioFirst ? 1 : 0) + (s.secondVideo ? 1 : 0);
    // Microseconds per frame come from the rate: 1000000 / 25 = 40000. The fields up to the 16
    // reserved bytes add up to the announced 56.
    b.Chars("avih").U32(56).U32(1000000 / s.rate).U32(0).U32(0).U32(0x10).U32(static_cast<uint32_t>(s.frames.size()));
    b.U32(0).U32(static_cast<uint32_t>(streams)).U32(0).U32(static_cast<uint32_t>(s.width));
    b.U32(static_cast<uint32_t>(s.height)).Repeat(16, 0);
    const uint32_t length = s.length >= 0 ? static_cast<uint32_t>(s.length) : static_cast<uint32_t>(s.frames.size());
    int videoNumber = 0;
    if (s.audioFirst)
    {
        AviSpec audio = s;
        StreamList(b, "a", "auds", audio, 1);
        // Stream numbers follow the order of the lists in hdrl. With audio first, audio is stream
        // 0 and the video chunks below are named "01db" instead of "00db".
        videoNumber = 1;
    }
    StreamList(b, "v", "vids", s, length);
    if (s.secondVideo)
    {
        AviSpec second = s;
        // A 3 × 3 picture can be told from the first stream by its width, and its computed image
        // size of 3 × 3 × 2 = 18 bytes matches the single frame written for it below.
        second.width = 3;
        second.height = 3;
        StreamList(b, "w", "vids", second, 1);
    }
    b.Fill("hdrl", b.Size() - b.MarkOf("hdrl"));

    // Noted for each chunk as it is written into movi, because idx1 comes after movi and needs the
    // positions and sizes of all of them.
    struct Chunk
    {
        std::string id;
        size_t offset; // of the chunk header
        uint32_t size;
    };
    std::vector<Chunk> chunks;
    // A chunk id is the stream number as two hex digits followed by two letters for the kind, so
    // id(1, "db") is "01db".
    auto id = [](int stream, const char* kind)
    {
        char text[8];
        std::snprintf(text, sizeof text, "%02x%s", stream, kind);
        return std::string(text);
    };
    b.Chars("LIST").Placeholder("movi", 4).Mark("movi").Chars("movi");
    // This is the position of the "movi" type itself, just behind the list's size field, and
    // relative index offsets count from it.
    const size_t moviId = b.MarkOf("movi");
    if (s.audioFirst)
    {
        chunks.push_back({id(0, "wb"), b.Size(), 4});
        b.Chars(id(0, "wb")).U32(4).U32(0x12345678);
    }
    for (size_t k = 0; k < s.frames.size(); ++k)
    {
        const std::string name = "rec" + std::to_string(k);
        if (s.index == Index::None)
            b.Chars("LIST").Placeholder(name, 4).Mark(name).Chars("rec ");
        // Recorded before the chunk is written, so that b.Size() is still the offset of its
        // header. The size leaves out the padding that Align adds after an odd frame: a frame of 5
        // bytes is listed as 5 but fills 6, keeping the next chunk on an even offset.
        chunks.push_back({id(videoNumber, "db"), b.Size(), static_cast<uint32_t>(s.frames[k].size())});
        b.Chars(id(videoNumber, "db")).U32(static_cast<uint32_t>(s.frames[k].size())).Raw(s.frames[k]).Align(2);
        if (s.index == Index::None)
            b.Fill(name, b.Size() - b.MarkOf(name));
    }
    if (s.secondVideo)
    {
        const std::vector<uint8_t> small = Frame(18, 99);
        chunks.push_back({id(videoNumber + 1, "db"), b.Size(), 18});
        b.Chars(id(videoNumber + 1, "db")).U32(18).Raw(small);
    }
    b.Fill("movi", b.Size() - b.MarkOf("movi"));
    if (s.index != Index::None)
    {
        // An entry takes 16 bytes: the chunk id, flags, offset and size, four bytes each. 0x10
        // marks a key frame.
        b.Chars("idx1").U32(static_cast<uint32_t>(16 * chunks.size()));
        for (const Chunk& c : chunks)
        {
            // With relative offsets, a chunk directly after the "movi" type gets 4, the length of
            // that type; with absolute ones it gets its position in the file.
            const size_t offset = s.index == Index::Absolute ? c.offset : c.offset - moviId;
            b.Chars(c.id).U32(0x10).U32(static_cast<uint32_t>(offset));
            b.U32(s.indexSizeOverride ? s.indexSizeOverride : c.size);
        }
    }
    // Filled last because the outermost size covers everything behind it, which is the file size
    // less 8.
    b.Fill("riff", b.Size() - b.MarkOf("riff"));
    return b.Bytes();
}

// The well-formed starting point for most tests: three frames of 16 bytes, exactly what the
// default format needs, with seeds 0, 1 and 2.
AviSpec ThreeFrames()
{
    AviSpec s;
    for (uint8_t k = 0; k < 3; ++k)
        s.frames.push_back(Frame(16, k));
    return s;
}

// Gives a test its own directory and a new file name per written clip, so a later Write does not
// overwrite a clip that a manager may still have open.
class AviTest : public ::testing::Test
{
protected:
    // Stores the bytes as a clip and, when a seed name is given, also as a fuzz seed in kCorpus.
    // The stream is a temporary, destroyed at the end of its statement, so the file is flushed and
    // closed before the path is returned.
    std::string Write(const std::vector<uint8_t>& bytes, const char* seed = nullptr)
    {
        if (seed)
            SaveFuzzSeed(kCorpus, seed, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        const std::string path = m_dir.File("clip" + std::to_string(m_count++) + ".avi");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // The first video stream of a file.
    CRefcountPtr<AviVideoInputStream> Open(const std::string& path, CRefcountPtr<AviManager>& manager)
    {
        // The manager goes to the caller, who must keep it as long as the stream is read: once the
        // manager is gone, its streams are closed and reads fail.
        manager = new AviManager(CString(path.c_str()));
        CRefcountPtr<AviVideoInputStream> stream;
        EXPECT_EQ(1, manager->GetVideoStream(0, &stream));
        return stream;
    }

    TempDir m_dir;
    int m_count = 0;
};

// The requested position is appended to this text, so a test can check which frame was refused.
const std::string kReadFailed = "AVIStreamRead failed at frame position: ";
} // namespace

TEST_F(AviTest, ThreeFramesComeBackByteExactAndTheFourthThrows)
{
    const AviSpec spec = ThreeFrames();
    CRefcountPtr<AviManager> manager;
    CRefcountPtr<AviVideoInputStream> stream = Open(Write(MakeAvi(spec), "three_frames"), manager);
    EXPECT_EQ(3, stream->GetFrameCount());
    EXPECT_EQ(0, stream->GetFirstFrame());
    EXPECT_DOUBLE_EQ(25.0, stream->GetFrameRate());
    EXPECT_EQ(16, stream->GetMaxFrameSize());
    EXPECT_EQ(4, stream->GetWidth());
    EXPECT_EQ(2, stream->GetHeight());
    EXPECT_EQ(16, stream->GetBitsPerPixel());
    EXPECT_EQ(0u, stream->GetCompression());
    EXPECT_EQ(1u, manager->GetFileInfo().streams);

    std::vector<unsigned char> buffer;
    for (int position = 0; position < 3; ++position)
    {
        EXPECT_EQ(16, stream->ReadFrame(position, &buffer));
        EXPECT_EQ(spec.frames[static_cast<size_t>(position)], buffer) << position;
    }
    // Valid positions run from 0 to 2; the two calls probe directly past the end and directly
    // before the start.
    EXPECT_EQ(kReadFailed + "3", ExceptionText([&] { stream->ReadFrame(3, &buffer); }));
    EXPECT_EQ(kReadFailed + "-1", ExceptionText([&] { stream->ReadFrame(-1, &buffer); }));
}

TEST_F(AviTest, EveryKindOfIndexFindsTheSameFrames)
{
    for (Index index : {Index::RelativeToMovi, Index::Absolute, Index::None})
    {
        AviSpec spec = ThreeFrames();
        spec.index = index;
        spec.audioFirst = true; // interleaved chunks of another stream are passed over
        spec.compression = MakeFourCC('R', 'A', 'W', ' ');
        // Listed in the order of the enumerators, because the value of index picks the name.
        const char* seeds[] = {"index_relative", "index_absolute", "no_index"};
        CRefcountPtr<AviManager> manager;
        const std::string path = Write(MakeAvi(spec), seeds[static_cast<int>(index)]);
        manager = new AviManager(CString(path.c_str()));
        CRefcountPtr<AviVideoInputStream> stream;
        ASSERT_EQ(1, manager->GetVideoStream(0, &stream));
        EXPECT_EQ(MakeFourCC('R', 'A', 'W', ' '), stream->GetCompression());
        std::vector<unsigned char> buffer;
        for (int position = 0; position < 3; ++position)
        {
            stream->ReadFrame(position, &buffer);
            EXPECT_EQ(spec.frames[static_cast<size_t>(position)], buffer) << static_cast<int>(index);
        }
    }
}

TEST_F(AviTest, VideoStreamsAreCountedAmongVideoStreamsOnly)
{
    AviSpec spec = ThreeFrames();
    spec.audioFirst = true;
    spec.secondVideo = true;
    CRefcountPtr<AviManager> manager = new AviManager(CString(Write(MakeAvi(spec), "two_videos").c_str()));
    CRefcountPtr<AviVideoInputStream> second;
    // The file holds audio as stream 0 and video as streams 1 and 2. Video index 1 must therefore
    // reach stream 2, whose width is 3.
    ASSERT_EQ(1, manager->GetVideoStream(1, &second));
    EXPECT_EQ(3, second->GetWidth());
    std::vector<unsigned char> buffer;
    EXPECT_EQ(18, second->ReadFrame(0, &buffer));
    EXPECT_EQ(Frame(18, 99), std::vector<uint8_t>(buffer.begin(), buffer.begin() + 18));

    // No third video stream: 0 and the output keeps what it held.
    CRefcountPtr<AviVideoInputStream> kept = second;
    EXPECT_EQ(0, manager->GetVideoStream(2, &kept));
    EXPECT_EQ(static_cast<AviVideoInputStream*>(second), static_cast<AviVideoInputStream*>(kept));
    EXPECT_EQ(0, manager->GetVideoStream(-1, &kept));
}

TEST_F(AviTest, FramesOfOtherSizesGrowTheBufferOrAreZeroFilled)
{
    AviSpec spec;
    // The format announces 8 bytes while the frames hold 8, 12, 5 and 0, so one stream goes
    // through an exact fit, a growth, a short frame and an empty one. The order matters, since the
    // buffer keeps its size from one read to the next.
    spec.sizeImage = 8;
    spec.frames = {Frame(8, 1), Frame(12, 2), Frame(5, 3), Frame(0, 4)};
    CRefcountPtr<AviManager> manager;
    CRefcountPtr<AviVideoInputStream> stream = Open(Write(MakeAvi(spec), "frame_sizes"), manager);
    std::vector<unsigned char> buffer;
    EXPECT_EQ(8, stream->ReadFrame(0, &buffer));
    EXPECT_EQ(8u, buffer.size());
    // Larger than the format says: read after one enlargement, which later frames keep.
    EXPECT_EQ(12, stream->ReadFrame(1, &buffer));
    EXPECT_EQ(spec.frames[1], buffer);
    EXPECT_EQ(12, stream->GetMaxFrameSize());
    // Shorter: the count, and zeros where the longer frame's bytes were.
    EXPECT_EQ(5, stream->ReadFrame(2, &buffer));
    std::vector<uint8_t> expected = spec.frames[2];
    // The five bytes of the frame are followed by seven zeros; a leftover of the previous 12-byte
    // frame would make the comparison fail.
    expected.resize(12, 0);
    EXPECT_EQ(expected, buffer);
    // A dropped frame of no bytes.
    EXPECT_EQ(0, stream->ReadFrame(3, &buffer));
    EXPECT_EQ(std::vector<uint8_t>(12, 0), buffer);
}

TEST_F(AviTest, AFormatWithoutImageSizeAndAnEmptyFrameRectangle)
{
    // Writers may leave both out: the bitmap's own size is taken, and the first read sizes the
    // buffer.
    AviSpec spec = ThreeFrames();
    spec.sizeImage = 0;
    spec.emptyFrameRect = true;
    CRefcountPtr<AviManager> manager;
    CRefcountPtr<AviVideoInputStream> stream = Open(Write(MakeAvi(spec), "no_image_size"), manager);
    EXPECT_EQ(4, stream->GetWidth());
    EXPECT_EQ(2, stream->GetHeight());
    std::vector<unsigned char> buffer;
    EXPECT_EQ(16, stream->ReadFrame(2, &buffer));
    EXPECT_EQ(spec.frames[2], buffer);
}

TEST_F(AviTest, StreamsHeldPastTheirManagerAreClosed)
{
    // Declared outside the block so that it outlives the manager, which is released at the closing
    // brace.
    CRefcountPtr<AviVideoInputStream> stream;
    {
        CRefcountPtr<AviManager> manager;
        stream = Open(Write(MakeAvi(ThreeFrames())), manager);
    }
    std::vector<unsigned char> buffer;
    EXPECT_EQ(kReadFailed + "0", ExceptionText([&] { stream->ReadFrame(0, &buffer); }));
}

TEST_F(AviTest, BadFilesGiveClearErrors)
{
    // The error code ends the message as a signed decimal, hence the casts: 0x8004406F appears as
    // -2147205009 and 0x80044066 as -2147205018. They are Video for Windows' AVIERR_FILEOPEN and
    // AVIERR_BADFORMAT.
    const std::string openFailed = "AviManager::AVIFileOpen\nAviFile error: ";
    const std::string noFile = openFailed + std::to_string(static_cast<int32_t>(0x8004406Fu));
    const std::string badFormat = openFailed + std::to_string(static_cast<int32_t>(0x80044066u));
    EXPECT_EQ(noFile, ExceptionText([&] { AviManager m(CString(m_dir.File("missing.avi").c_str())); }));

    std::vector<uint8_t> wave = MakeAvi(ThreeFrames());
    // Bytes 8 to 11 hold the RIFF form type, after "RIFF" and the size. Everything else in the
    // file stays a proper AVI.
    std::copy_n("WAVE", 4, wave.begin() + 8);
    EXPECT_EQ(badFormat, ExceptionText([&] { AviManager m(CString(Write(wave, "wave").c_str())); }));
    EXPECT_EQ(badFormat, ExceptionText([&] { AviManager m(CString(Write({'R', 'I', 'F', 'F'}).c_str())); }));

    // Each case starts as a good file and then has one field of its spec spoiled through
    // cases.back(). The file still opens; the error comes from GetVideoStream.
    struct StreamCase
    {
        const char* name;
        AviSpec spec;
        std::string expected;
    };
    std::vector<StreamCase> cases;
    cases.push_back({"zero_frames", ThreeFrames(), "Invalid stream format."});
    // Zero is written as it stands, since only a negative length means the number of frames. The
    // three frames are still in movi.
    cases.back().spec.length = 0;
    cases.push_back({"zero_width", ThreeFrames(), "Invalid stream format."});
    cases.back().spec.width = 0;
    cases.push_back({"no_format", ThreeFrames(), "AVIStreamReadFormat failed"});
    cases.back().spec.withFormat = false;
    for (const StreamCase& c : cases)
    {
        CRefcountPtr<AviManager> manager = new AviManager(CString(Write(MakeAvi(c.spec), c.name).c_str()));
        CRefcountPtr<AviVideoInputStream> stream;
        EXPECT_EQ(c.expected, ExceptionText([&] { manager->GetVideoStream(0, &stream); })) << c.name;
        // A failed call must leave the output pointer null.
        EXPECT_EQ(nullptr, static_cast<AviVideoInputStream*>(stream));
    }
}

TEST_F(AviTest, SizesPastTheEndOfTheFileAreRefusedWithoutAllocating)
{
    {
        // Every index entry claims 2 GB: the reads fail before any buffer is sized.
        AviSpec spec = ThreeFrames();
        // Only the sizes in idx1 are false; its offsets, the chunk headers and the frames are
        // right. The value lies just below 2 GB, so it still fits a signed 32-bit integer.
        spec.indexSizeOverride = 0x7FFFFFF0u;
        CRefcountPtr<AviManager> manager;
        CRefcountPtr<AviVideoInputStream> stream = Open(Write(MakeAvi(spec), "huge_index_size"), manager);
        std::vector<unsigned char> buffer;
        EXPECT_EQ(kReadFailed + "1", ExceptionText([&] { stream->ReadFrame(1, &buffer); }));
        // Up to 16 bytes are allowed because that is the image size the format announces.
        EXPECT_LE(buffer.size(), 16u);
    }
    {
        // A format claiming a 4 GB image is held to the file's size.
        AviSpec spec = ThreeFrames();
        // The field is a 64-bit integer, so this value stays positive and is written unchanged
        // rather than taken for the -1 that asks for a computed size.
        spec.sizeImage = 0xFFFFFFF0u;
        const std::vector<uint8_t> bytes = MakeAvi(spec);
        CRefcountPtr<AviManager> manager;
        CRefcountPtr<AviVideoInputStream> stream = Open(Write(bytes, "huge_image_size"), manager);
        EXPECT_LE(stream->GetMaxFrameSize(), static_cast<int>(bytes.size()));
    }
}

TEST_F(AviTest, FilesCutShortOpenOrFailCleanly)
{
    // Every prefix of a file: the constructor throws the open error, or the streams that remain
    // read their complete frames and refuse the others.
    AviSpec spec = ThreeFrames();
    // Without idx1 there is no index at the end for a cut to remove, and frames in front of the
    // cut can still be found by walking movi.
    spec.index = Index::None;
    const std::vector<uint8_t> whole = MakeAvi(spec);
    // The lengths go 0, 3, 6 and so on, so the first file is empty and cuts fall inside four-byte
    // fields as well as between them.
    for (size_t n = 0; n < whole.size(); n += 3)
    {
        const std::string path = Write(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)));
        try
        {
            AviManager manager(CString(path.c_str()));
            CRefcountPtr<AviVideoInputStream> stream;
            // A return of 0, no video stream left, is an accepted outcome and ends the round.
            if (manager.GetVideoStream(0, &stream))
            {
                std::vector<unsigned char> buffer;
                for (int position = 0; position < 3; ++position)
                {
                    const std::string error = ExceptionText([&] { stream->ReadFrame(position, &buffer); });
                    // An empty text means the read threw nothing, and then the whole frame must
                    // match; a frame cut in the middle has to be refused, not returned in part.
                    if (error.empty())
                        EXPECT_EQ(spec.frames[static_cast<size_t>(position)], buffer) << n;
                    else
                        EXPECT_EQ(kReadFailed + std::to_string(position), error) << n;
                }
            }
        }
        catch (CException* e)
        {
            // Exceptions from the constructor or GetVideoStream arrive here, as ExceptionText has
            // already dealt with those of ReadFrame.
            e->Delete();
        }
    }
}
