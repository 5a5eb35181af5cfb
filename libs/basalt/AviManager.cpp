/*
 * Parses the RIFF structure of an AVI file and gives out its video streams. AviManager opens an
 * AviRiffFile, whose Parse collects each stream's header, format and list of sample places; frame
 * bytes are read from the open file on demand. A stream object holds plain pointers to that file
 * and to its parsed data, so the manager closes the streams it handed out before it frees the
 * file. Inside, failures travel as HRESULT codes; the stream and manager constructors and
 * ReadFrame turn them into thrown exceptions.
 */
#include "basalt/AviManager.h"

#include "basalt/CheckedReader.h"
#include "basalt/CustomException.h"
#include "win/File.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace quarnet
{
namespace
{
// The failure codes of the AVIFile interface, which callers see in the error texts.
constexpr HRESULT MakeAviError(int code)
{
    // The top bit marks a failure, so FAILED holds for these codes. Code 102 (0x66) gives
    // 0x80044066.
    return static_cast<HRESULT>(0x80040000u | (0x4000u + static_cast<unsigned>(code)));
}
constexpr HRESULT kAviErrBadFormat = MakeAviError(102);
constexpr HRESULT kAviErrBadParam = MakeAviError(106);
constexpr HRESULT kAviErrFileRead = MakeAviError(109);
constexpr HRESULT kAviErrFileOpen = MakeAviError(111);
constexpr HRESULT kAviErrNoData = MakeAviError(115);
constexpr HRESULT kAviErrBufferTooSmall = MakeAviError(116);

constexpr uint32_t kRiff = MakeFourCC('R', 'I', 'F', 'F');
constexpr uint32_t kAvi = MakeFourCC('A', 'V', 'I', ' ');
constexpr uint32_t kList = MakeFourCC('L', 'I', 'S', 'T');
constexpr uint32_t kHdrl = MakeFourCC('h', 'd', 'r', 'l');
constexpr uint32_t kAvih = MakeFourCC('a', 'v', 'i', 'h');
constexpr uint32_t kStrl = MakeFourCC('s', 't', 'r', 'l');
constexpr uint32_t kStrh = MakeFourCC('s', 't', 'r', 'h');
constexpr uint32_t kStrf = MakeFourCC('s', 't', 'r', 'f');
constexpr uint32_t kMovi = MakeFourCC('m', 'o', 'v', 'i');
constexpr uint32_t kRec = MakeFourCC('r', 'e', 'c', ' ');
constexpr uint32_t kIdx1 = MakeFourCC('i', 'd', 'x', '1');
constexpr uint32_t kVids = MakeFourCC('v', 'i', 'd', 's');

constexpr size_t kBitmapInfoHeaderSize = 40;

// The stream number of a data chunk id ("00db", "01wb" ...), -1 for other chunks (index
// chunks "ix##", palette changes "##pc", padding).
int StreamOfChunk(uint32_t id)
{
    // The id was loaded with its first file character in the low byte, so c holds the characters
    // in file order. The two digits are hexadecimal: "01wb" is stream 1 and "10dc" is stream 16.
    const uint8_t c[4] = {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
    const int hi = HexDigit(c[0]);
    const int lo = HexDigit(c[1]);
    if (hi < 0 || lo < 0 || (c[2] == 'p' && c[3] == 'c'))
        return -1;
    return hi * 16 + lo;
}

// The code is printed as a signed decimal: kAviErrBadFormat, 0x80044066, appears as -2147205018.
// The exception is thrown by pointer, as MFC code does, so whoever catches it has to call Delete
// on it.
[[noreturn]] void ThrowAviError(const char* step, HRESULT code)
{
    CString text;
    text.Format("%s\nAviFile error: %d", step, static_cast<int>(code));
    throw new CCustomException(text);
}

[[noreturn]] void ThrowText(const char* text)
{
    throw new CCustomException(CString(text));
}
} // namespace

namespace detail
{
// The header of one stream (strh) as stored.
struct AviStreamHeader
{
    uint32_t type = 0;
    uint32_t handler = 0;
    uint32_t flags = 0;
    uint32_t initialFrames = 0;
    // rate divided by scale is the number of samples per second: 30000 over 1001 is about 29.97
    // frames.
    uint32_t scale = 0;
    uint32_t rate = 0;
    // The position of the first sample; ReadSample subtracts it to get the index into samples.
    uint32_t start = 0;
    uint32_t length = 0;
    uint32_t suggestedBufferSize = 0;
    uint32_t quality = 0;
    uint32_t sampleSize = 0;
    // All zero when the stored header is the short one without a rectangle; AviVideoInputStream
    // then takes the size from the bitmap header.
    int16_t left = 0, top = 0, right = 0, bottom = 0;
};

// Where one sample's bytes lie in the file.
struct AviSample
{
    // Counted from the start of the file to the first data byte, past the 8-byte chunk header.
    // Neither offset nor size is checked while parsing; ReadSample compares both with the file
    // length.
    uint64_t offset;
    uint32_t size;
};

struct AviStreamData
{
    AviStreamHeader header;
    std::vector<uint8_t> format; // strf
    // Tells a stream without a format chunk from one whose format chunk is empty.
    bool hasFormat = false;
    std::vector<AviSample> samples;
};

// A stream handed out: refers to the parsed data of its file.
class AviRiffStream
{
public:
    explicit AviRiffStream(const AviStreamData* data) : m_data(data) {}
    const AviStreamData& Data() const { return *m_data; }

private:
    // Points into the file's vector of streams, so it holds while the AviRiffFile lives and that
    // vector does not change.
    const AviStreamData* m_data;
};

// The parsed file: headers, formats and the sample index of every stream; the file stays open
// for the frame reads.
class AviRiffFile
{
public:
    // Meant for one call per object, since Parse appends to m_streams. Exceptions of the file
    // class end here and become a code.
    HRESULT Open(const CString& path)
    {
        CFileException error;
        if (!m_file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
            return kAviErrFileOpen;
        try
        {
            // The later range checks compare against this length, taken once at the open.
            m_length = m_file.GetLength();
            return Parse();
        }
        catch (CException* e)
        {
            e->Delete();
            return kAviErrFileRead;
        }
    }

    const AviFileInfo& Info() const { return m_info; }

    // The index-th stream of the type, or null.
    std::unique_ptr<AviRiffStream> GetStream(uint32_t type, int index) const
    {
        if (index < 0)
            return nullptr;
        for (const AviStreamData& s : m_streams)
            if (s.header.type == type && index-- == 0)
                return std::make_unique<AviRiffStream>(&s);
        return nullptr;
    }

    // The stream format: with a buffer too small, the part that fits, the full size and
    // kAviErrBufferTooSmall.
    HRESULT ReadFormat(const AviRiffStream& stream, void* buffer, long* size) const
    {
        // Callers can ask for the size first with a null buffer, or try a buffer and grow it to
        // the size reported.
        const AviStreamData& s = stream.Data();
        if (!s.hasFormat)
            return kAviErrNoData;
        const long full = static_cast<long>(s.format.size());
        if (buffer == nullptr)
        {
            *size = full;
            return S_OK;
        }
        // A negative size from the caller counts as zero, so the copy length cannot turn into a
        // huge unsigned value.
        const long fits = std::min(std::max(*size, 0L), full);
        std::memcpy(buffer, s.format.data(), static_cast<size_t>(fits));
        *size = full;
        return fits < full ? kAviErrBufferTooSmall : S_OK;
    }

    // One sample at a stream position; bytes receives its size, also when the buffer is too
    // small (or missing, as an empty vector has none).
    HRESULT ReadSample(const AviRiffStream& stream, long position, void* buffer, long bufferSize, long* bytes)
    {
        *bytes = 0;
        const AviStreamData& s = stream.Data();
        // With a start of 5, position 7 is index 2, and position 4 gives -1 and is refused. The
        // subtraction is done in 64 bits, so it cannot overflow.
        const int64_t index = int64_t(position) - int64_t(s.header.start);
        if (index < 0 || index >= static_cast<int64_t>(s.samples.size()))
            return kAviErrBadParam;
        const AviSample& sample = s.samples[static_cast<size_t>(index)];
        // A size that the file cannot hold is refused before it can size any buffer.
        if (sample.offset > m_length || sample.size > m_length - sample.offset)
            return kAviErrFileRead;
        *bytes = static_cast<long>(sample.size);
        if (sample.size == 0)
            return S_OK; // a dropped frame
        if (buffer == nullptr || bufferSize < *bytes)
            return kAviErrBufferTooSmall;
        if (!ReadAt(sample.offset, buffer, sample.size))
        {
            *bytes = 0;
            return kAviErrFileRead;
        }
        return S_OK;
    }

    uint64_t Length() const { return m_length; }

private:
    bool ReadAt(uint64_t offset, void* buffer, uint64_t size)
    {
        // Compared by subtraction because offset + size could wrap around for large values; the
        // first test keeps m_length - offset from going below zero.
        if (offset > m_length || size > m_length - offset)
            return false;
        if (size == 0)
            return true;
        try
        {
            m_file.Seek(static_cast<LONGLONG>(offset), CFile::begin);
            uint8_t* out = static_cast<uint8_t*>(buffer);
            while (size > 0)
            {
                // Read takes a 32-bit count, so large requests go in pieces of at most 1 GiB. A
                // piece that comes back short fails the whole read.
                const UINT part = static_cast<UINT>(std::min<uint64_t>(size, 1u << 30));
                if (m_file.Read(out, part) != part)
                    return false;
                out += part;
                size -= part;
            }
            return true;
        }
        catch (CException* e)
        {
            e->Delete();
            return false;
        }
    }

    // A chunk header at pos inside [.., end): its id and its size cut to what the range holds
    // (declared, when given, receives the size as stored).
    bool ReadChunk(uint64_t pos, uint64_t end, uint32_t* id, uint64_t* size, uint64_t* declared = nullptr)
    {
        // Returns false when fewer than 8 bytes are left, which is how the loops that walk the
        // chunks end. For a header at 100 in a range ending at 150 with a stored size of 500, size
        // becomes 42 and declared 500, so data at 108 plus size stays inside the range.
        uint8_t h[8];
        if (pos > end || end - pos < 8 || !ReadAt(pos, h, 8))
            return false;
        *id = LoadU32(h, false);
        *size = std::min<uint64_t>(LoadU32(h + 4, false), end - pos - 8);
        if (declared)
            *declared = LoadU32(h + 4, false);
        return true;
    }

    // RIFF pads chunks to an even length, and the pad byte is not counted in the size: data at 108
    // with size 5 puts the next header at 114.
    static uint64_t Next(uint64_t dataPos, uint64_t size) { return dataPos + size + (size & 1); }

    // Walks the top-level chunks, noting where the sample data and the index lie, and builds the
    // sample lists afterwards. The first header list, movi list and index count; later ones are
    // stepped over. A file without a header list or a movi list is refused.
    HRESULT Parse()
    {
        uint8_t h[12];
        if (m_length < 12 || !ReadAt(0, h, 12) || LoadU32(h, false) != kRiff || LoadU32(h + 8, false) != kAvi)
            return kAviErrBadFormat;
        // The stored RIFF size leaves out the first 8 bytes, so they are added back; a size beyond
        // the file is cut to the file's length.
        const uint64_t riffEnd = std::min<uint64_t>(8 + uint64_t(LoadU32(h + 4, false)), m_length);
        bool haveHeader = false;
        uint64_t moviPos = 0, moviEnd = 0, idxPos = 0, idxSize = 0;
        bool haveMovi = false, haveIndex = false;
        for (uint64_t pos = 12;;)
        {
            uint32_t id;
            uint64_t size;
            if (!ReadChunk(pos, riffEnd, &id, &size))
                break;
            const uint64_t data = pos + 8;
            uint8_t listType[4];
            if (id == kList && size >= 4 && ReadAt(data, listType, 4))
            {
                if (LoadU32(listType, false) == kHdrl && !haveHeader)
                {
                    const HRESULT hr = ParseHeaderList(data + 4, data + size);
                    if (FAILED(hr))
                        return hr;
                    haveHeader = true;
                }
                else if (LoadU32(listType, false) == kMovi && !haveMovi)
                {
                    // This is the position of the "movi" identifier itself, not of the first chunk
                    // after it, because index offsets count from there. ScanMovi adds the 4 bytes.
                    moviPos = data;
                    moviEnd = data + size;
                    haveMovi = true;
                }
            }
            else if (id == kIdx1 && !haveIndex)
            {
                idxPos = data;
                idxSize = size;
                haveIndex = true;
            }
            pos = Next(data, size);
        }
        if (!haveHeader || !haveMovi)
            return kAviErrBadFormat;
        // Runs after the walk because both ways sort samples into m_streams, which the header list
        // fills. ReadIndex returns false only when it has added no sample, so the scan does not
        // list a frame a second time.
        if (!(haveIndex && ReadIndex(idxPos, idxSize, moviPos)))
            ScanMovi(moviPos, moviEnd);
        m_info.streams = static_cast<DWORD>(m_streams.size());
        return S_OK;
    }

    // Reads the main header and the stream lists inside "hdrl". The main header is required, and
    // one bad stream list fails the whole file; lists of other types are skipped.
    HRESULT ParseHeaderList(uint64_t pos, uint64_t end)
    {
        bool haveAvih = false;
        for (;;)
        {
            uint32_t id;
            uint64_t size;
            if (!ReadChunk(pos, end, &id, &size))
                break;
            const uint64_t data = pos + 8;
            if (id == kAvih)
            {
                uint8_t a[40];
                if (size < sizeof a || !ReadAt(data, a, sizeof a))
                    return kAviErrBadFormat;
                const uint32_t usPerFrame = LoadU32(a, false);
                m_info.maxBytesPerSec = LoadU32(a + 4, false);
                m_info.flags = LoadU32(a + 12, false);
                m_info.length = LoadU32(a + 16, false);
                m_info.suggestedBufferSize = LoadU32(a + 28, false);
                m_info.width = LoadU32(a + 32, false);
                m_info.height = LoadU32(a + 36, false);
                // The stored value is microseconds per frame, so rate over scale gives frames per
                // second: 1000000 / 40000 is 25.
                m_info.scale = usPerFrame;
                m_info.rate = 1000000;
                haveAvih = true;
            }
            else if (id == kList && size >= 4)
            {
                uint8_t listType[4];
                if (ReadAt(data, listType, 4) && LoadU32(listType, false) == kStrl)
                {
                    const HRESULT hr = ParseStreamList(data + 4, data + size);
                    if (FAILED(hr))
                        return hr;
                }
            }
            pos = Next(data, size);
        }
        return haveAvih ? S_OK : kAviErrBadFormat;
    }

    // Adds one stream. A stream header is required, while a missing format is accepted here and
    // reported by ReadFormat once someone asks for it. Of repeated chunks the first is used.
    HRESULT ParseStreamList(uint64_t pos, uint64_t end)
    {
        AviStreamData s;
        bool haveHeader = false;
        for (;;)
        {
            uint32_t id;
            uint64_t size;
            if (!ReadChunk(pos, end, &id, &size))
                break;
            const uint64_t data = pos + 8;
            if (id == kStrh && !haveHeader)
            {
                // 48 bytes in old files, 56 with the frame rectangle.
                uint8_t b[56] = {};
                // The buffer starts as zeros and is filled with at most 56 bytes, so the fields
                // that a shorter header lacks read as 0.
                if (size < 48 || !ReadAt(data, b, std::min<uint64_t>(size, sizeof b)))
                    return kAviErrBadFormat;
                AviStreamHeader& hd = s.header;
                hd.type = LoadU32(b, false);
                hd.handler = LoadU32(b + 4, false);
                hd.flags = LoadU32(b + 8, false);
                hd.initialFrames = LoadU32(b + 16, false);
                hd.scale = LoadU32(b + 20, false);
                hd.rate = LoadU32(b + 24, false);
                hd.start = LoadU32(b + 28, false);
                hd.length = LoadU32(b + 32, false);
                hd.suggestedBufferSize = LoadU32(b + 36, false);
                hd.quality = LoadU32(b + 40, false);
                hd.sampleSize = LoadU32(b + 44, false);
                hd.left = static_cast<int16_t>(LoadU16(b + 48, false));
                hd.top = static_cast<int16_t>(LoadU16(b + 50, false));
                hd.right = static_cast<int16_t>(LoadU16(b + 52, false));
                hd.bottom = static_cast<int16_t>(LoadU16(b + 54, false));
                haveHeader = true;
            }
            else if (id == kStrf && !s.hasFormat)
            {
                // The size is bounded by the file, which holds that many bytes.
                s.format.resize(static_cast<size_t>(size));
                if (!ReadAt(data, s.format.data(), size))
                    return kAviErrBadFormat;
                s.hasFormat = true;
            }
            pos = Next(data, size);
        }
        if (!haveHeader)
            return kAviErrBadFormat;
        // The order of these lists gives the streams their numbers: the third one added is stream
        // 2, to which chunks such as "02dc" belong. Leaving out a stream would shift the numbers
        // of those after it.
        m_streams.push_back(std::move(s));
        return S_OK;
    }

    // The idx1 index: 16 bytes per entry, offsets from the "movi" identifier or, in some files,
    // from the start of the file. False when it lists no sample (the movi walk is used then).
    bool ReadIndex(uint64_t pos, uint64_t size, uint64_t moviPos)
    {
        // A trailing part shorter than one entry is ignored.
        const size_t count = static_cast<size_t>(size / 16);
        if (count == 0)
            return false;
        std::vector<uint8_t> index(count * 16); // bounded by the file's length
        if (!ReadAt(pos, index.data(), index.size()))
            return false;
        bool haveBase = false;
        uint64_t base = 0;
        size_t listed = 0;
        for (size_t k = 0; k < count; ++k)
        {
            const uint8_t* e = index.data() + 16 * k;
            // Entries that name no known stream, such as those for "rec " lists, are passed over
            // and do not take part in choosing the base.
            const int stream = StreamOfChunk(LoadU32(e, false));
            if (stream < 0 || stream >= static_cast<int>(m_streams.size()))
                continue;
            const uint64_t offset = LoadU32(e + 8, false);
            if (!haveBase)
            {
                // The first usable entry decides for the whole index. With "movi" at 4000, an
                // offset of 4 is below it and so counts from there, while 4004 counts from the
                // start of the file. Either way the chunk header is at 4004 and, with the 8 added
                // below, the data at 4012.
                base = offset < moviPos ? moviPos : 0;
                haveBase = true;
            }
            m_streams[static_cast<size_t>(stream)].samples.push_back({base + offset + 8, LoadU32(e + 12, false)});
            ++listed;
        }
        return listed > 0;
    }

    // The data chunks of movi in file order, entering "rec " lists.
    void ScanMovi(uint64_t moviPos, uint64_t moviEnd)
    {
        // Starts past the 4-byte "movi" identifier.
        for (uint64_t pos = moviPos + 4;;)
        {
            uint32_t id;
            uint64_t size, declared;
            if (!ReadChunk(pos, moviEnd, &id, &size, &declared))
                break;
            const uint64_t data = pos + 8;
            uint8_t listType[4];
            if (id == kList && size >= 4 && ReadAt(data, listType, 4) && LoadU32(listType, false) == kRec)
            {
                pos = data + 4; // the list's chunks follow; its end is the next chunk's start
                continue;
            }
            // Chunks that belong to no known stream are stepped over like the rest, using their
            // size.
            const int stream = StreamOfChunk(id);
            if (stream >= 0 && stream < static_cast<int>(m_streams.size()))
                m_streams[static_cast<size_t>(stream)].samples.push_back({data, static_cast<uint32_t>(declared)});
            // A frame cut short by the end of the file keeps its stored size, so reading it fails
            // instead of giving part of a frame.
            if (declared > size)
                break;
            pos = Next(data, size);
        }
    }

    CFile m_file;
    uint64_t m_length = 0;
    AviFileInfo m_info;
    // Indexed by stream number. Streams handed out point to its elements, so it must not grow or
    // shrink after Open.
    std::vector<AviStreamData> m_streams;
};
} // namespace detail

// ---- AviStream ----

AviStream::AviStream(detail::AviRiffFile* file, std::unique_ptr<detail::AviRiffStream> stream)
    : m_file(file), m_stream(std::move(stream))
{
}

// Defined here, where AviRiffStream is a complete type, because unique_ptr needs that to delete
// it.
AviStream::~AviStream() = default;

// Cuts the stream off from the parsed data while others may still hold the object. m_file keeps
// its old value, so a method has to test m_stream before it uses m_file.
void AviStream::Close()
{
    m_stream.reset();
}

// ---- AviVideoInputStream ----

AviVideoInputStream::AviVideoInputStream(detail::AviRiffFile* file, std::unique_ptr<detail::AviRiffStream> stream)
    : AviStream(file, std::move(stream))
{
    // Takes all stream properties from the stored header and the bitmap header at the start of the
    // format. It throws when the handles are missing, the format cannot be read, or the size or
    // frame count is not positive.
    if (m_file == nullptr || m_stream == nullptr)
        ThrowAviError("AVIStreamInfo", kAviErrBadParam);
    const detail::AviStreamHeader& info = m_stream->Data().header;

    std::vector<uint8_t> format(kBitmapInfoHeaderSize);
    long size = static_cast<long>(format.size());
    HRESULT hr = m_file->ReadFormat(*m_stream, format.data(), &size);
    // The first try has room for a bare bitmap header. A format with a 256-colour palette, 40 +
    // 1024 bytes, reports 1064, and the second call then reads it whole.
    if (FAILED(hr) && size > static_cast<long>(format.size()))
    {
        format.resize(static_cast<size_t>(size));
        hr = m_file->ReadFormat(*m_stream, format.data(), &size);
    }
    // A format shorter than one bitmap header holds none of the fields read below.
    if (FAILED(hr) || size < static_cast<long>(kBitmapInfoHeaderSize))
        ThrowText("AVIStreamReadFormat failed");

    const uint8_t* bih = format.data();
    // A zero scale gives a frame rate of 0 instead of a division by zero.
    m_frameRate = info.scale != 0 ? double(info.rate) / double(info.scale) : 0.0;
    // The right and bottom edges are used as width and height; left and top count only in the test
    // for an empty rectangle.
    m_width = info.right;
    m_height = info.bottom;
    if (info.left == 0 && info.top == 0 && info.right == 0 && info.bottom == 0)
    {
        // Writers that leave the frame rectangle empty: the bitmap's own size (rows may be
        // stored top-down, with a negative height).
        const int32_t w = static_cast<int32_t>(LoadU32(bih + 4, false));
        const int32_t h = static_cast<int32_t>(LoadU32(bih + 8, false));
        m_width = w;
        // INT32_MIN has no positive counterpart in 32 bits, so negating it would overflow. It
        // becomes 0, which the check at the end of the constructor refuses.
        m_height = h == INT32_MIN ? 0 : (h < 0 ? -h : h);
    }
    // No frame can be larger than the file, so a larger image size is never allocated.
    const uint64_t imageSize = std::min<uint64_t>(LoadU32(bih + 20, false), m_file->Length());
    // A first guess for the frame buffer, which may be 0 when the writer left the field empty;
    // ReadFrame raises it when a frame turns out larger.
    m_maxFrameSize = static_cast<int>(std::min<uint64_t>(imageSize, INT_MAX));
    m_bitsPerPixel = LoadU16(bih + 14, false);
    m_compression = LoadU32(bih + 16, false);
    // The stored values are unsigned 32-bit numbers; those above INT_MAX are cut to it so that
    // they do not turn negative.
    m_firstFrame = static_cast<int>(std::min<uint32_t>(info.start, INT_MAX));
    m_frameCount = static_cast<int>(std::min<uint32_t>(info.length, INT_MAX));
    if (!(m_width > 0 && m_height > 0 && m_frameCount > 0))
        ThrowText("Invalid stream format.");
}

// Reads the frame at a stream position, counted from the stream's start value, and returns its
// size in bytes. The buffer is sized to the largest frame known so far, so callers need the return
// value to tell where the frame ends. A dropped frame returns 0. Failures throw, also after Close.
long AviVideoInputStream::ReadFrame(int position, std::vector<unsigned char>* buffer)
{
    const auto fail = [position]()
    {
        CString text;
        text.Format("AVIStreamRead failed at frame position: %d", position);
        throw new CCustomException(text);
    };
    if (buffer == nullptr || m_stream == nullptr)
        fail();
    buffer->resize(static_cast<size_t>(m_maxFrameSize));
    long bytes = 0;
    HRESULT hr = m_file->ReadSample(*m_stream, position, buffer->data(), m_maxFrameSize, &bytes);
    if (hr == kAviErrBufferTooSmall)
    {
        // A retry makes sense only if the reported size is larger than the one just tried and
        // still fits an int.
        if (bytes <= m_maxFrameSize || bytes > INT_MAX)
            fail();
        // The larger size is kept for later calls. With a first guess of 0 and a frame of 5000
        // bytes, the first read reports 5000, the buffer grows to that, and the second read fills
        // it.
        m_maxFrameSize = static_cast<int>(bytes);
        buffer->resize(static_cast<size_t>(m_maxFrameSize));
        hr = m_file->ReadSample(*m_stream, position, buffer->data(), m_maxFrameSize, &bytes);
    }
    if (FAILED(hr))
        fail();
    // Clears what an earlier, larger frame may have left behind: in a buffer of 5000 bytes, a
    // frame of 1200 leaves bytes 1200 to 4999 as zeros.
    std::fill(buffer->begin() + bytes, buffer->end(), 0);
    return bytes;
}

// ---- AviManager ----

AviManager::AviManager(const CString& path) : m_file(std::make_unique<detail::AviRiffFile>())
{
    // When this fails the constructor throws and the destructor does not run; the unique_ptr
    // member still frees the file object.
    const HRESULT hr = m_file->Open(path);
    if (FAILED(hr))
        ThrowAviError("AviManager::AVIFileOpen", hr);
    m_info = m_file->Info();
}

AviManager::~AviManager()
{
    // Callers may hold references that outlive the manager, so clearing the list need not destroy
    // the streams. Closing them first makes a later ReadFrame throw instead of reaching into the
    // freed file.
    for (CRefcountPtr<AviStream>& stream : m_streams)
        stream->Close();
    m_streams.clear();
    m_file.reset();
}

// Returns 1 and the stream, or 0 when the file has no video stream of that index, counting video
// streams alone. A stream whose format is unusable throws from the constructor, before stream or
// m_streams changes. Each successful call makes a new object, also for an index asked for before.
int AviManager::GetVideoStream(int index, CRefcountPtr<AviVideoInputStream>* stream)
{
    std::unique_ptr<detail::AviRiffStream> handle = m_file->GetStream(kVids, index);
    if (handle == nullptr)
        return 0;
    CRefcountPtr<AviVideoInputStream> created = new AviVideoInputStream(m_file.get(), std::move(handle));
    if (stream != nullptr)
        *stream = created;
    // The manager keeps its own reference so that its destructor can close the stream, which means
    // a stream lives at least as long as the manager.
    m_streams.push_back(CRefcountPtr<AviStream>(static_cast<AviVideoInputStream*>(created)));
    return 1;
}

} // namespace quarnet
