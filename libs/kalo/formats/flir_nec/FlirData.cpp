/*
 * Reads FLIR FFF thermograms, either bare or spread over the APP1 segments of a JPEG, and writes
 * their header, directory and record blocks. Detect tries one loader after the other; the loader
 * finds the data's start and the seams that interrupt it, and ReadHeader then fills the entry
 * list. On that base ReadRecords walks the directory, SeekRecord and ReadBlock hide the seams, and
 * the raw-data and photo records are decoded into buffers the object owns until TakePixels or
 * TakePhoto hands them over. Records that have a byte order are held little-endian in memory, so
 * the accessors need no flag. Detect has to succeed before entries, seams or the file length mean
 * anything, and malformed data ends in an exception from Fault.
 */
#include "kalo/formats/flir_nec/FlirData.h"

#include "basalt/CheckedReader.h"
#include "basalt/DIBWrapper.h"
#include "basalt/ExifInfo.h"
#include "basalt/Utils.h"
#include "gdi/Picture.h"
#include "kalo/core/KaloAllocator.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloProbeFile.h"
#include "win/Error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <typeinfo>

namespace quarnet
{

namespace
{

// Where the header and the directory may lie: the data that follows the header, plus the header.
ULONGLONG Available(ULONGLONG fileLength, ULONGLONG positionAfterHeader)
{
    // The directory offset counts from the header's first byte, so the 64 header bytes already
    // read are added back. For a 1000-byte file with the header at 200 the position is 264 and the
    // result 800. A position past the end yields 64, which no directory offset in ReadHeader can
    // pass.
    return positionAfterHeader > fileLength ? 64 : fileLength - positionAfterHeader + 64;
}

void SwapHeader(uint8_t* header)
{
    // These are the 32-bit fields; the magic at the start is bytes and stays as it is. Swapping is
    // its own inverse, so the same function serves reading and writing.
    for (size_t offset : {20, 24, 28, 32, 60})
        Swap32At(header + offset);
    Swap16At(header + 36);
}

void SwapEntry(uint8_t* entry)
{
    Swap16At(entry + 0);
    Swap16At(entry + 2);
    // Seven 32-bit fields from offset 4 on, which fills the entry up to its 32nd byte.
    SwapFields(entry, 4, 7, 4);
}

// Expects the entry in little-endian order, so SwapEntry has to run first on data found to be
// swapped.
FlirDirEntry ParseEntry(const uint8_t* e)
{
    FlirDirEntry entry;
    entry.type = LoadU16(e, false);
    entry.subtype = LoadU16(e + 2, false);
    entry.version = LoadU32(e + 4, false);
    entry.index = LoadU32(e + 8, false);
    entry.offset = LoadU32(e + 12, false);
    entry.length = LoadU32(e + 16, false);
    for (int i = 0; i < 3; ++i)
        entry.reserved[i] = LoadU32(e + 20 + 4 * i, false);
    return entry;
}

// The counterpart of ParseEntry, except that it always stores big-endian, matching the header that
// Write swaps before storing it.
void StoreEntryBigEndian(const FlirDirEntry& entry, uint8_t* e)
{
    StoreU16(e, entry.type, true);
    StoreU16(e + 2, entry.subtype, true);
    StoreU32(e + 4, entry.version, true);
    StoreU32(e + 8, entry.index, true);
    StoreU32(e + 12, entry.offset, true);
    StoreU32(e + 16, entry.length, true);
    for (int i = 0; i < 3; ++i)
        StoreU32(e + 20 + 4 * i, entry.reserved[i], true);
}

// The u16 fields 2..26 of the raw-data header (the mark and the last four bytes are never swapped).
void SwapRawHeader(uint8_t* header)
{
    SwapFields(header, 2, 13, 2);
}

// The fields of the camera-information record that big-endian data stores swapped.
void SwapCameraInfo(uint8_t* r)
{
    // The ranges leave gaps on purpose: bytes outside them, such as 212 to 775, keep their order.
    // A field that is added to the accessors and lies in a gap would read wrongly from big-endian
    // data unless it is listed here as well.
    SwapFields(r, 32, 12, 4);
    SwapFields(r, 80, 2, 4);
    SwapFields(r, 88, 3, 4);
    SwapFields(r, 112, 5, 4);
    SwapFields(r, 144, 8, 4);
    Swap32At(r + 176);
    SwapFields(r, 182, 15, 2);
    SwapFields(r, 776, 2, 4);
    SwapFields(r, 784, 2, 2);
    for (size_t offset : {824, 828, 872, 876, 900, 904})
        Swap32At(r + offset);
    SwapFields(r, 908, 2, 2);
    SwapFields(r, 912, 12, 4);
    SwapFields(r, 960, 4, 2);
    Swap32At(r + 968);
    SwapFields(r, 972, 6, 2);
    SwapFields(r, 984, 20, 4);
    SwapFields(r, 1100, 2, 2);
    SwapFields(r, 1104, 2, 4);
    SwapFields(r, 1112, 2, 2);
    Swap32At(r + 1116);
    SwapFields(r, 1120, 7, 2);
}

// The head of one JPEG segment: marker, length and the first four content bytes, which are enough
// to tell Exif and FLIR segments apart.
struct Segment
{
    uint8_t type = 0;
    uint32_t length = 0;       // L, counting itself
    ULONGLONG afterHeader = 0; // position after the 8 bytes read
    uint8_t content[4] = {};
};

// Walks the JPEG markers from the file's position (just after FF D8), calling visit for each
// segment until it answers false. The walk ends at a marker byte other than FF or at the end.
// Segment heads are taken from a buffer of the file, so segments that lie close together (a photo's
// markers, or a run of tiny ones) cost no read each; the file's position afterwards is unspecified.
template <class F> void WalkSegments(CFile& file, F&& visit)
{
    constexpr size_t kChunk = 4 * 1024;
    std::vector<uint8_t> buffer;
    ULONGLONG bufferAt = 0;
    ULONGLONG at = file.GetPosition();
    const ULONGLONG length = file.GetLength();
    for (;;)
    {
        // A head needs 8 bytes. The first test keeps the unsigned subtraction from wrapping when a
        // segment's length points past the end.
        if (at > length || length - at < 8)
            return;
        if (at < bufferAt || at - bufferAt + 8 > buffer.size())
        {
            // Up to the next multiple of the chunk, so that a head far from the last one costs
            // one block of a read-ahead or probe file, not two.
            ULONGLONG wanted = kChunk - at % kChunk;
            // A head must fit whole into the buffer. At position 4090 only 6 bytes remain to the
            // boundary, so 4102 are read instead.
            if (wanted < 8)
                wanted += kChunk;
            buffer.resize(static_cast<size_t>(std::min<ULONGLONG>(wanted, length - at)));
            file.Seek(static_cast<LONGLONG>(at), CFile::begin);
            buffer.resize(file.Read(buffer.data(), static_cast<UINT>(buffer.size())));
            bufferAt = at;
            // A read shorter than the file's length promised also ends the walk, before the head
            // is taken from missing bytes.
            if (buffer.size() < 8)
                return;
        }
        const uint8_t* b = buffer.data() + (at - bufferAt);
        if (b[0] != 0xFF)
            return;
        Segment s;
        s.type = b[1];
        s.length = LoadU16(b + 2, true);
        s.afterHeader = at + 8;
        std::memcpy(s.content, b + 4, 4);
        if (s.length < 2)
            return; // a length that does not even count itself: nothing further can be trusted
        if (!visit(s))
            return;
        // The length counts its own two bytes but not the marker, so the next marker is at + 2 +
        // length; 6 is taken off because afterHeader already lies 6 bytes past the marker. With at
        // = 2 and length 16 the next head is at 20.
        at = s.afterHeader + s.length - 6;
    }
}

bool StartsWithSoi(CFile& file)
{
    uint8_t soi[2];
    return file.Read(soi, 2) == 2 && soi[0] == 0xFF && soi[1] == 0xD8;
}

} // namespace

// Bare FFF data: it starts where the file stands and has no seams. Locate accepts everything and
// leaves the decision to the magic check in ReadHeader.
class CFlirData::FFFDataLoader : public CFlirData::FlirDataLoader
{
public:
    bool Locate(CFile&, CFlirData& data) const override
    {
        // Seams left from an earlier JPEG would make SeekRecord and ReadBlock skip bytes of plain
        // data.
        data.m_seams.clear();
        return true;
    }
    uint32_t GetExifSegmentSize(CFile&, const CFlirData&) const override { return 0; }
};

// FFF data inside a JPEG. Locate leaves the file at the first data byte and records both the seams
// and the place of the Exif segment for GetExifSegmentSize.
class CFlirData::JPGDataLoader : public CFlirData::FlirDataLoader
{
public:
    bool Locate(CFile& file, CFlirData& data) const override
    {
        data.m_seams.clear();
        data.m_exifSegmentAt = 0;
        data.m_exifSegmentSize = 0;
        if (!StartsWithSoi(file))
            return false;
        bool found = false;
        ULONGLONG start = 0;
        // One walk serves both the FFF data and the Exif segment, which is wanted after the data.
        WalkSegments(file,
                     [&](const Segment& s)
                     {
                         // Only the first Exif segment counts, since a size other than 0 blocks
                         // later ones. Size and position take in the marker, hence length + 2 and
                         // afterHeader - 8.
                         if (data.m_exifSegmentSize == 0 && s.type == 0xE1 && std::memcmp(s.content, "Exif", 4) == 0)
                         {
                             data.m_exifSegmentSize = s.length + 2;
                             data.m_exifSegmentAt = s.afterHeader - 8;
                         }
                         // The length limit applies to the first FLIR segment only; the later
                         // ones, of which the last may be short, are not tested.
                         if (!found && s.type == 0xE1 && s.length >= 1000 && std::memcmp(s.content, "FLIR", 4) == 0)
                         {
                             found = true;
                             // The FLIR header is 8 bytes, of which the walk has read 4, so the
                             // data begins 4 further on. With the marker at 100 and length 65535
                             // the data starts at 112, the seam lies at 65637, and the data goes
                             // on at 65649.
                             start = s.afterHeader + 4;
                         }
                         // Where a segment's payload ends, the next marker, its length and its FLIR
                         // header interrupt the data.
                         if (found)
                             data.m_seams.emplace_back(s.afterHeader + s.length - 6, 12);
                         return true;
                     });
        if (found)
            file.Seek(static_cast<LONGLONG>(start), CFile::begin);
        return found;
    }

    // Moves the file to the Exif marker when there is one; the caller has to put the position
    // back.
    uint32_t GetExifSegmentSize(CFile& file, const CFlirData& data) const override
    {
        if (data.m_exifSegmentSize != 0)
            file.Seek(static_cast<LONGLONG>(data.m_exifSegmentAt), CFile::begin);
        return data.m_exifSegmentSize;
    }
};

namespace
{
// Built once, safely under concurrent first use (a function-local static).
const std::vector<const CFlirData::FlirDataLoader*>& DataLoaders()
{
    // The loaders hold no state of their own, since all results go into the CFlirData passed to
    // them, so one instance of each serves every object. They live as long as the process.
    static const CFlirData::FFFDataLoader* fff = new CFlirData::FFFDataLoader;
    static const CFlirData::JPGDataLoader* jpg = new CFlirData::JPGDataLoader;
    // The bare form comes first because its test costs one header read, while the JPEG loader
    // walks the file's segments.
    static const std::vector<const CFlirData::FlirDataLoader*> loaders{fff, jpg};
    return loaders;
}
} // namespace

// The allocator is borrowed: it has to outlive this object and any pixels still held by it.
// Without one, reading pixels ends in Fault.
CFlirData::CFlirData(IKaloAllocator* allocator) : m_allocator(allocator) {}

CFlirData::~CFlirData()
{
    FreePixels();
    delete m_photo;
}

// Pixels go back to the allocator they came from. The pointer is cleared so that a second call or
// the destructor does nothing.
void CFlirData::FreePixels()
{
    if (m_pixels && m_allocator)
        m_allocator->Free(m_pixels);
    m_pixels = nullptr;
}

// Passes ownership to the caller, who has to free the buffer through the same allocator. A second
// call returns null.
WORD* CFlirData::TakePixels()
{
    WORD* pixels = m_pixels;
    m_pixels = nullptr;
    return pixels;
}

// Passes ownership of the bitmap, which the caller then deletes; null when no photo was read.
CDIBWrapper* CFlirData::TakePhoto()
{
    CDIBWrapper* photo = m_photo;
    m_photo = nullptr;
    return photo;
}

// Throws, so it does not return; the callers rely on that and go on without a return statement of
// their own.
void CFlirData::Fault(CFile& file) const
{
    AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath());
}

// Offsets are byte positions in the record and are not checked here, so the caller has to stay
// within the header. The value is right only after ReadRecord has brought the header into
// little-endian order.
uint16_t CFlirData::RawU16(size_t offset) const
{
    return LoadU16(m_rawHeader.data() + offset, false);
}
// The camera record is swapped at the end of ReadRecords, so on big-endian data this and the
// accessors below give correct values only after that.
float CFlirData::CameraF32(size_t offset) const
{
    return LoadF32(m_cameraInfo.data() + offset, false);
}
int32_t CFlirData::CameraI32(size_t offset) const
{
    return static_cast<int32_t>(LoadU32(m_cameraInfo.data() + offset, false));
}
uint32_t CFlirData::CameraU32(size_t offset) const
{
    return LoadU32(m_cameraInfo.data() + offset, false);
}
uint16_t CFlirData::CameraU16(size_t offset) const
{
    return LoadU16(m_cameraInfo.data() + offset, false);
}
int16_t CFlirData::CameraI16(size_t offset) const
{
    // The cast restores the sign: 0xFFFF reads as -1.
    return static_cast<int16_t>(CameraU16(offset));
}
void CFlirData::SetRawU16(size_t offset, uint16_t value)
{
    StoreU16(m_rawHeader.data() + offset, value, false);
}
void CFlirData::SetCameraF32(size_t offset, float value)
{
    StoreF32(m_cameraInfo.data() + offset, value, false);
}
void CFlirData::SetCameraI32(size_t offset, int32_t value)
{
    StoreU32(m_cameraInfo.data() + offset, static_cast<uint32_t>(value), false);
}
void CFlirData::SetCameraU32(size_t offset, uint32_t value)
{
    StoreU32(m_cameraInfo.data() + offset, value, false);
}
void CFlirData::SetCameraU16(size_t offset, uint16_t value)
{
    StoreU16(m_cameraInfo.data() + offset, value, false);
}
// Header values are little-endian in memory whatever the file used, because ReadHeader swaps them;
// Write turns them back to big-endian.
uint32_t CFlirData::HeaderU32(size_t offset) const
{
    return LoadU32(m_header.data() + offset, false);
}
void CFlirData::SetHeaderU32(size_t offset, uint32_t value)
{
    StoreU32(m_header.data() + offset, value, false);
}

bool CFlirData::HasEntry(uint16_t type) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const FlirDirEntry& e) { return e.type == type; });
}

// The picture-in-picture record is read as little-endian without regard to the thermogram's byte
// order; nothing swaps it.
float CFlirData::PipScale() const
{
    return LoadF32(m_pip.data(), false);
}
int CFlirData::PipOffsetX() const
{
    // The offsets are signed, so the photo can lie to either side: 0xFFF6 means -10.
    return static_cast<int16_t>(LoadU16(m_pip.data() + 4, false));
}
int CFlirData::PipOffsetY() const
{
    return static_cast<int16_t>(LoadU16(m_pip.data() + 6, false));
}
bool CFlirData::PipHasBlending() const
{
    return m_pip[19] != 0;
}
float CFlirData::PipBlending() const
{
    return LoadF32(m_pip.data() + 24, false);
}
int CFlirData::PipDisplayCentre() const
{
    return LoadU16(m_pip.data() + 52, false);
}
int CFlirData::PipDisplaySpan() const
{
    return LoadU16(m_pip.data() + 56, false);
}

// Finds the loader whose data passes the header check and sets start to the position of the FFF
// header, from which all record offsets count. On success without restore the file stands behind
// the directory; on failure it is back where it was and null is returned.
const CFlirData::FlirDataLoader* CFlirData::Detect(CFile& file, ULONGLONG* start, bool restore)
{
    const ULONGLONG position = file.GetPosition();
    m_fileLength = file.GetLength();
    for (const FlirDataLoader* loader : DataLoaders())
    {
        bool ok = false;
        try
        {
            // Every attempt has to start from the same place, as the one before may have moved the
            // file.
            file.Seek(static_cast<LONGLONG>(position), CFile::begin);
            if (loader->Locate(file, *this))
            {
                *start = file.GetPosition();
                ok = ReadHeader(file);
            }
        }
        catch (CException* e)
        {
            // A read error in one format only means that this loader does not match; the next one
            // still gets its turn.
            e->Delete();
            ok = false;
        }
        if (ok)
        {
            m_inJpeg = dynamic_cast<const JPGDataLoader*>(loader) != nullptr;
            if (restore)
                file.Seek(static_cast<LONGLONG>(position), CFile::begin);
            return loader;
        }
    }
    m_inJpeg = false;
    file.Seek(static_cast<LONGLONG>(position), CFile::begin);
    return nullptr;
}

// Reads the header and the directory with plain reads from the current position, so both have to
// lie ahead of the first seam. False means that this is no FFF data; m_entries may then hold part
// of a directory.
bool CFlirData::ReadHeader(CFile& file)
{
    m_entries.clear();
    if (file.Read(m_header.data(), kHeaderSize) != kHeaderSize)
        return false;
    const ULONGLONG available = Available(m_fileLength, file.GetPosition());
    // The byte order is inferred from implausible values. A count of 5 stored big-endian reads as
    // 83886080, which is above 100. A count of 0 looks the same both ways, so the directory offset
    // decides: 64 stored big-endian reads as 1073741824, past the end of any smaller file.
    const bool swapped =
        LoadU32(m_header.data() + 28, false) > 100 || LoadU32(m_header.data() + 24, false) >= available;
    if (swapped)
        SwapHeader(m_header.data());
    const uint32_t directory = HeaderU32(24);
    const uint32_t count = HeaderU32(28);
    // The u32 at 32 is no format version to check: cameras and their recording software write
    // 0, 2, 3, 7 and other small numbers there, so the magic and the directory decide.
    if (std::memcmp(m_header.data(), "FFF\0", 4) != 0 || directory < kHeaderSize || directory >= available)
        return false;
    // The file stands just behind the header, so a directory offset of 64 means no move at all.
    file.Seek(static_cast<LONGLONG>(directory - kHeaderSize), CFile::current);
    // The entries: count of them, or up to the first free one when the count is 0. A short read is
    // a fault; the file's length bounds how many can be read.
    for (uint32_t i = 0; count == 0 || i < count; ++i)
    {
        uint8_t e[kEntrySize];
        if (file.Read(e, kEntrySize) != kEntrySize)
            return false;
        if (swapped)
            SwapEntry(e);
        const FlirDirEntry entry = ParseEntry(e);
        if (entry.type == 0)
        {
            if (count == 0)
                break;
            // With a count given, free slots may lie between used ones: they use up a turn of the
            // loop but are not kept.
            continue;
        }
        m_entries.push_back(entry);
    }
    return true;
}

// Loads each record in directory order. start is the header position that Detect returned.
// ReadRecord takes the fixed part of a record and leaves the file at its payload, which
// ReadRawPixels or ReadVisualImage then reads from there.
void CFlirData::ReadRecords(CFile& file, bool readPixels, bool readPhoto, ULONGLONG start)
{
    bool sawCamera = false, sawRaw = false;
    for (const FlirDirEntry& entry : m_entries)
    {
        if (entry.type == frtCameraInfo || entry.type == frtCameraInfo2)
            sawCamera = true;
        if (entry.type == frtRawData)
            sawRaw = true;
        SeekRecord(file, start, entry.offset);
        if (!ReadRecord(file, entry))
            Fault(file);
        if (entry.type == frtRawData)
            ReadRawPixels(file, entry, readPixels);
        else if (entry.type == frtVisualImage && readPhoto)
            ReadVisualImage(file, entry);
    }
    // Temperatures need both the pixels and the calibration, so a thermogram lacking either record
    // is refused.
    if (!sawCamera || !sawRaw)
        Fault(file);
    // The byte order comes from the raw-data header, and the directory may list the camera record
    // before it, so the swap waits until all records are in. It has to run exactly once, as a
    // second swap would undo the first.
    if (BigEndianData())
        SwapCameraInfo(m_cameraInfo.data());
}

// Fetches the first audio record of at least 12 bytes and looks for the start of a WAVE file in
// it. False means no FFF data or no such record. The file's position is not put back.
bool CFlirData::ReadEmbeddedWave(CFile& file, std::vector<uint8_t>& wave, size_t maxBytes)
{
    wave.clear();
    ULONGLONG start = 0;
    if (!Detect(file, &start, false))
        return false;
    for (const FlirDirEntry& entry : m_entries)
    {
        if (entry.type != frtEmbeddedAudio || entry.length < 12)
            continue;
        SeekRecord(file, start, entry.offset);
        // The record's length comes from the file: what is read is bounded by the file and the cap.
        const size_t wanted = static_cast<size_t>(std::min<ULONGLONG>({entry.length, m_fileLength, maxBytes + 16}));
        std::vector<uint8_t> bytes(wanted);
        bytes.resize(ReadBlock(file, bytes.data(), wanted));
        // Up to 16 bytes may precede the RIFF mark, which is why 16 more than maxBytes are read.
        // With maxBytes 1000 up to 1016 bytes are read, so a mark at offset 0 can give a result 16
        // bytes over the cap.
        for (size_t skip = 0; skip <= 16 && skip + 4 <= bytes.size(); ++skip)
            if (std::memcmp(bytes.data() + skip, "RIFF", 4) == 0)
            {
                wave.assign(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end());
                return true;
            }
        // A record that holds no WAVE file is handed on as it is, for the caller to refuse.
        wave = std::move(bytes);
        return true;
    }
    return false;
}

// Turns an offset within the FFF data into a file position. Each seam passed moves the position on
// before the next is compared, which needs the seams in file order. With start 112 and a seam of
// 12 bytes at 65637, offset 70000 becomes 70124. A position exactly on a seam stays there, and the
// splitting in ReadBlock takes care of it.
void CFlirData::SeekRecord(CFile& file, ULONGLONG start, uint32_t offset)
{
    ULONGLONG position = start + offset;
    for (const ByteRange& seam : m_seams)
        if (position > seam.first)
            position += seam.second;
    file.Seek(static_cast<LONGLONG>(position), CFile::begin);
}

// Reads n bytes of the data from the current position, leaving out the seam bytes, and returns how
// many arrived. A result below n means that the data ended early; the callers decide whether that
// is a fault.
size_t CFlirData::ReadBlock(CFile& file, void* buffer, size_t n)
{
    auto* out = static_cast<uint8_t*>(buffer);
    if (m_seams.empty())
        return file.Read(out, static_cast<UINT>(n));
    std::vector<ByteRange> parts;
    SplitBySparseBlocks(file.GetPosition(), n, m_seams, &parts);
    size_t total = 0;
    for (const ByteRange& part : parts)
    {
        file.Seek(static_cast<LONGLONG>(part.first), CFile::begin);
        const UINT got = file.Read(out + total, static_cast<UINT>(part.second));
        total += got;
        // Stopping at the first short part keeps the buffer contiguous; a later part would
        // otherwise land behind a hole.
        if (got != part.second)
            break;
    }
    return total;
}

// Reads the part of a record that is kept in memory. False makes ReadRecords give up the whole
// file, so the optional texts and parameters answer true even when they are cut short. Unknown
// types are skipped.
bool CFlirData::ReadRecord(CFile& file, const FlirDirEntry& entry)
{
    switch (entry.type)
    {
    case frtRawData:
        if (ReadBlock(file, m_rawHeader.data(), kRawHeaderSize) != kRawHeaderSize)
            return false;
        // The mark itself is not swapped, so BigEndianData gives the same answer before and after
        // this step.
        if (BigEndianData())
            SwapRawHeader(m_rawHeader.data());
        return true;
    case frtVisualImage:
        return ReadBlock(file, m_visualHeader.data(), kRawHeaderSize) == kRawHeaderSize;
    case frtCameraInfo:
    case frtCameraInfo2:
        if (entry.length < kCameraInfoSize || ReadBlock(file, m_cameraInfo.data(), kCameraInfoSize) != kCameraInfoSize)
            return false;
        std::fill_n(m_cameraInfo.data(), kRawHeaderSize, uint8_t{0}); // the first block is dropped
        // Zeros at these places end any text that begins ahead of them, even when the file fills
        // the field to its last byte.
        m_cameraInfo[243] = m_cameraInfo[259] = m_cameraInfo[275] = 0;
        return true;
    case frtTextAnnotations:
    {
        if (entry.length <= 12)
            return true;
        // The 12 bytes ahead of the text are read only to get past them.
        uint8_t header[12];
        if (ReadBlock(file, header, 12) != 12)
            return true;
        // The text cannot be longer than the file; what is there is parsed.
        const size_t wanted = std::min<ULONGLONG>(entry.length - 12, m_fileLength);
        std::string text(wanted, '\0');
        text.resize(ReadBlock(file, text.data(), wanted));
        ParseTextAnnotations(text);
        return true;
    }
    case frtPictureInPicture:
        m_hasPip = ReadBlock(file, m_pip.data(), kPipSize) == kPipSize;
        return m_hasPip;
    case frtParameterList:
    {
        m_parameters.clear();
        m_parameterHeader.fill(0);
        // Too short for its own header: the list counts as absent, which is no fault.
        if (entry.length < 8 || ReadBlock(file, m_parameterHeader.data(), 8) != 8)
        {
            m_parameterHeader.fill(0);
            return true;
        }
        uint64_t read = 8;
        while (read + kParameterItemSize <= entry.length)
        {
            std::array<uint8_t, kParameterItemSize> item;
            const size_t got = ReadBlock(file, item.data(), kParameterItemSize);
            read += got;
            if (got != kParameterItemSize)
                break;
            m_parameters.push_back(item);
        }
        // The list is kept only when header and items add up to the record's length exactly. A few
        // bytes left over, or an item cut short by the end of the file, drop the whole list rather
        // than keep part of it.
        if (read != entry.length)
        {
            m_parameters.clear();
            m_parameterHeader.fill(0);
        }
        return true;
    }
    default:
        return true;
    }
}

// Brings the pixels into their final form: stored image, optional doubling of lines and columns,
// then the crop, in rows of even length. All of it happens in one buffer sized for the largest
// stage. The size members are set even when the pixels are not wanted.
void CFlirData::ReadRawPixels(CFile& file, const FlirDirEntry& entry, bool readPixels)
{
    const int W = RawU16(2), H = RawU16(4);
    const int x0 = RawU16(10), x1 = RawU16(12), y0 = RawU16(14), y1 = RawU16(16);
    int w = W, h = H;
    // The crop bounds are inclusive, so x0 = 0 and x1 = 319 give a width of 320. They apply when
    // the field at 22 is set or when they lie inside the stored image; otherwise the whole image
    // is taken.
    if (RawU16(22) != 0 || (y1 < H && x1 < W))
    {
        w = x1 - x0 + 1;
        h = y1 - y0 + 1;
    }
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0)
        Fault(file);
    // Line doubling runs when the crop is taller than the stored image; the crop must then lie
    // inside the doubled image, otherwise inside the stored one.
    const bool doubling = h > H;
    // For a stored 320 x 240 image with a 640 x 480 crop, doubling is on and the grid is 640 x
    // 480.
    const int widthAfter = doubling ? 2 * W : W, heightAfter = doubling ? 2 * H : H;
    if (x0 + w > widthAfter || y0 + h > heightAfter)
        Fault(file);
    // Rows are padded to an even number of values: 321 becomes 322, while 320 stays.
    const int s = (w + 1) & ~1;
    m_width = w;
    m_height = h;
    if (!readPixels)
        return;
    if (entry.subtype > 3)
        Fault(file); // raw data is plain or PNG; JPEG holds 24-bit photos only
    // The buffer holds both the grid and the padded rows. For an odd, uncropped width of 321 the
    // rows need 322 values, one more than the grid has.
    const uint64_t bw = std::max(widthAfter, s), bh = heightAfter;
    uint64_t count = 0;
    if (!CheckedMul(bw, bh, kMaxPixels, &count) || !m_allocator)
        Fault(file);
    // This has to come before the allocation, so that a small file announcing a huge image takes
    // no memory.
    if (!PixelDataPlausible(file, entry.subtype, W, H, 16))
        Fault(file);
    // A second raw-data record replaces the pixels of the first instead of leaking them.
    FreePixels();
    m_pixels = m_allocator->AllocWords(static_cast<size_t>(count));
    if (!m_pixels)
        AfxThrowMemoryException();
    // The image lands unpadded at the front of the buffer, W values to a row. The length is
    // guarded because the unsigned subtraction would wrap for a record shorter than its header.
    if (!ReadPixelData(file, entry.length >= kRawHeaderSize ? entry.length - kRawHeaderSize : 0,
                       reinterpret_cast<BYTE*>(m_pixels), static_cast<size_t>(W) * 2, entry.subtype, W, H, 16))
        Fault(file);
    const size_t stored = static_cast<size_t>(W) * H;
    if (BigEndianData())
        for (size_t i = 0; i < stored; ++i)
            m_pixels[i] = static_cast<WORD>(m_pixels[i] << 8 | m_pixels[i] >> 8);

    WORD* p = m_pixels;
    int gridWidth = W;
    if (doubling)
    {
        const size_t g = static_cast<size_t>(2) * W;
        // Stored row r becomes grid row 2r + 1. Going from the last row up means that no write
        // reaches a row still to be moved, since every target lies behind its source.
        for (int r = H - 1; r >= 0; --r)
        {
            WORD* row = p + (2 * static_cast<size_t>(r) + 1) * g;
            std::memmove(row, p + static_cast<size_t>(r) * W, static_cast<size_t>(W) * 2);
            // Spreads the values over the odd columns, again from the end, because 2c + 1 lies
            // beyond every column still unread. Stored values 10, 20 end up as 10, 10, 15, 20 once
            // the gaps are filled.
            for (int c = W - 1; c >= 0; --c)
                row[2 * c + 1] = row[c];
            // Every missing column of the measured rows, so no value of the grid stays unset.
            row[0] = row[1];
            for (size_t c = 2; c + 1 < g; c += 2)
                row[c] = static_cast<WORD>((row[c - 1] + row[c + 1]) / 2);
        }
        // Row 0 has no measured row above it, so it repeats row 1. The other even rows become the
        // mean of their two neighbours in the loop below.
        std::memcpy(p, p + g, g * 2);
        for (size_t r = 2; r + 1 < static_cast<size_t>(2) * H; r += 2)
            for (size_t x = 0; x < g; ++x)
                p[r * g + x] = static_cast<WORD>((p[(r - 1) * g + x] + p[(r + 1) * g + x]) / 2);
        gridWidth = static_cast<int>(g);
    }
    // Only when the grid already has the wanted size and origin can it stay as it is. Otherwise a
    // crop at x0 = 10, y0 = 20 with width 101 takes its row i from grid row 20 + i, column 10, and
    // writes it as 102 values.
    if (s != gridWidth || h != heightAfter || x0 != 0 || y0 != 0)
    {
        // The crop into rows of s values. Source and target overlap in ways that depend on the
        // crop, so the crop is gathered first.
        std::vector<WORD> crop(static_cast<size_t>(w) * h);
        for (int i = 0; i < h; ++i)
            std::memcpy(&crop[static_cast<size_t>(i) * w], p + (static_cast<size_t>(y0) + i) * gridWidth + x0,
                        static_cast<size_t>(w) * 2);
        for (int i = 0; i < h; ++i)
        {
            WORD* row = p + static_cast<size_t>(i) * s;
            std::memcpy(row, &crop[static_cast<size_t>(i) * w], static_cast<size_t>(w) * 2);
            if (s > w)
                row[w] = 0; // the padding value of an odd width carries no image data
        }
    }
}

// Picks the reader by subtype for pixels of 16 or 24 bits. destination has to hold rowSize *
// height bytes, and the file has to stand at the record's payload. False means a subtype that does
// not fit or data that ended early.
bool CFlirData::ReadPixelData(CFile& file, uint32_t recordLength, BYTE* destination, size_t rowSize, int subtype,
                              int width, int height, int bits)
{
    if (width <= 0 || height <= 0 || (bits != 16 && bits != 24))
        return false;
    const size_t rowBytes = static_cast<size_t>(width) * (bits / 8);
    switch (subtype)
    {
    case 0:
    case 1:
    case 2:
        // Without padding all rows come in one read. Otherwise each row is read to its own place
        // and the padding bytes are left untouched.
        if (rowSize == rowBytes)
            return ReadPlainPixels(file, destination, rowBytes * height);
        for (int y = 0; y < height; ++y)
            if (!ReadPlainPixels(file, destination + y * rowSize, rowBytes))
                return false;
        return true;
    case 3:
        return rowSize >= rowBytes && ReadPngPixels(file, destination, rowSize, width, height, bits);
    case 5:
        return bits == 24 && ReadJpegPixels(file, recordLength, destination, rowSize, width, height);
    default:
        return false;
    }
}

// Leaves the file where it was, so that the real read can follow directly.
bool CFlirData::PixelDataPlausible(CFile& file, int subtype, int width, int height, int bits)
{
    // Memory for pixels is taken only when the data can hold them: plain data must be in the file,
    // a PNG must announce the same picture. JPEG photos are decoded (size-checked by the decoder)
    // before they are copied.
    const ULONGLONG position = file.GetPosition();
    const ULONGLONG needed = static_cast<ULONGLONG>(width) * height * (bits / 8);
    // Plain 16-bit data of 640 x 480 needs 614400 bytes between here and the end of the file. The
    // first test keeps the subtraction from wrapping.
    if (subtype <= 2)
        return position <= m_fileLength && needed <= m_fileLength - position;
    if (subtype != 3)
        return true;
    bool plausible = false;
    {
        // The reader moves the file while it opens the picture; its scope ends before the position
        // is put back.
        PngReader png(&file, m_seams);
        plausible = png.Open() && png.GetWidth() == width && png.GetHeight() == height;
    }
    file.Seek(static_cast<LONGLONG>(position), CFile::begin);
    return plausible;
}

bool CFlirData::ReadPlainPixels(CFile& file, BYTE* destination, size_t byteCount)
{
    return ReadBlock(file, destination, byteCount) == byteCount;
}

// Opens the PNG at the current position and reads its rows across the seams. Size and sample
// layout have to match exactly, since the rows go into destination without conversion.
bool CFlirData::ReadPngPixels(CFile& file, BYTE* destination, size_t rowSize, int width, int height, int bits)
{
    PngReader png(&file, m_seams);
    if (!png.Open())
        return false;
    int channels = 0;
    switch (png.GetColorType())
    {
    case 0:
        channels = 1;
        break; // grey
    case 2:
        channels = 3;
        break; // RGB
    case 4:
        channels = 2;
        break; // grey and alpha
    case 6:
        channels = 4;
        break; // RGB and alpha
    default:
        channels = 0;
        break; // palette and others
    }
    // Bits per pixel are depth times channels: 16 fits 16-bit grey or 8-bit grey with alpha, 24
    // fits 8-bit RGB. Palette pictures have 0 channels here and so match neither.
    if (png.GetWidth() != width || png.GetHeight() != height || png.GetBitDepth() * channels != bits)
        return false;
    // The samples are taken as stored, without any transformation: their byte order is the
    // record's, which the raw-data header's mark gives.
    return png.ReadRows(reinterpret_cast<unsigned short*>(destination), rowSize) == 1;
}

namespace
{
// Guards CopyPictureRows, which takes its sizes from the picture and would otherwise write past a
// destination made for the header's size.
bool DecodedPictureFits(const gdi::Picture& picture, int width, int height)
{
    return picture.format == gdi::PictureFormat::Bgr24 && picture.width == width && picture.height == height;
}

void CopyPictureRows(const gdi::Picture& picture, BYTE* destination, size_t rowSize)
{
    const size_t rowBytes = static_cast<size_t>(picture.width) * 3;
    // One copy is enough when neither side pads its rows; with padding on either side the rows are
    // copied singly.
    if (rowSize == rowBytes && static_cast<size_t>(picture.stride) == rowBytes)
        std::memcpy(destination, picture.pixels.data(), rowBytes * picture.height);
    else
        for (int y = 0; y < picture.height; ++y)
            std::memcpy(destination + y * rowSize, picture.pixels.data() + static_cast<size_t>(y) * picture.stride,
                        rowBytes);
}
} // namespace

// Reads the coded bytes across the seams into memory, at most as many as the file has. A record
// cut short is still given to the decoder, which decides about it.
bool CFlirData::DecodeJpegRecord(CFile& file, uint32_t recordLength, gdi::Picture* picture)
{
    const size_t wanted = std::min<ULONGLONG>(recordLength, m_fileLength);
    std::vector<uint8_t> bytes(wanted);
    bytes.resize(ReadBlock(file, bytes.data(), wanted));
    return gdi::DecodePicture(bytes.data(), bytes.size(), *picture);
}

bool CFlirData::ReadJpegPixels(CFile& file, uint32_t recordLength, BYTE* destination, size_t rowSize, int width,
                               int height)
{
    gdi::Picture picture;
    if (!DecodeJpegRecord(file, recordLength, &picture) || !DecodedPictureFits(picture, width, height))
        return false;
    CopyPictureRows(picture, destination, rowSize);
    return true;
}

// Converts one pixel and reverses the order to blue, green, red. Input 100, 128, 228 has cr = 100,
// so red is 237, green 30 and blue 100. The inputs are all read before the first output is
// written, so both pointers may name the same pixel.
void YCbCrToBgr(const BYTE* ycbcr, BYTE* bgr)
{
    const double y = ycbcr[0], cb = ycbcr[1] - 128.0, cr = ycbcr[2] - 128.0;
    // The conversion to int drops the fraction first, and the limits then apply, so 300.7 becomes
    // 255 and -5.2 becomes 0.
    auto clamp = [](double v) { return static_cast<BYTE>(std::clamp(static_cast<int>(v), 0, 255)); };
    const BYTE r = clamp(y + 1.370705 * cr);
    const BYTE g = clamp(y - 0.698001 * cr - 0.337633 * cb);
    const BYTE b = clamp(y + 1.732446 * cb);
    bgr[0] = b;
    bgr[1] = g;
    bgr[2] = r;
}

namespace
{
// The coded bytes of a JPEG photo record, read across the seams as the decoder asks for them.
class FlirPhotoSource : public gdi::JpegByteSource
{
public:
    using ReadFn = size_t (*)(CFlirData& data, CFile& file, uint8_t* buffer, size_t n);
    FlirPhotoSource(CFlirData& data, CFile& file, ULONGLONG length, ReadFn read)
        : m_data(data), m_file(file), m_left(length), m_read(read)
    {
    }
    size_t Read(uint8_t* buffer, size_t size) override
    {
        // Keeps the decoder inside the record: once m_left is used up it is told that the data has
        // ended, even though the file goes on.
        const size_t wanted = static_cast<size_t>(std::min<ULONGLONG>(size, m_left));
        if (wanted == 0)
            return 0;
        try
        {
            const size_t got = m_read(m_data, m_file, buffer, wanted);
            m_left -= got;
            if (got < wanted)
                m_left = 0; // the file ends inside the record
            return got;
        }
        catch (CException* e)
        {
            // Exceptions stop here and become kFailed, so that none passes through the decoder's
            // own frames.
            e->Delete();
        }
        catch (...)
        {
        }
        return kFailed;
    }

private:
    CFlirData& m_data;
    CFile& m_file;
    ULONGLONG m_left;
    ReadFn m_read;
};

// The photo's bitmap, made once the decoder knows the picture is as large as the record header
// says; the decoded rows go straight into it, bottom row first in memory as the bitmap keeps them.
class FlirPhotoTarget : public gdi::Bgr24RowTarget
{
public:
    FlirPhotoTarget(int width, int height) : m_width(width), m_height(height) {}
    uint8_t* Rows(int width, int height, std::ptrdiff_t* rowStep) override
    {
        // A null answer refuses the picture before any memory is taken for it.
        if (width != m_width || height != m_height)
            return nullptr;
        try
        {
            m_photo.reset(new CDIBWrapper(width, height, 24, CThermo::DefaultAllocator().GetDIBAllocator()));
        }
        catch (CException* e)
        {
            e->Delete();
            return nullptr;
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
        if (m_photo->IsEmpty())
            return nullptr;
        const std::ptrdiff_t stride = m_photo->m_stride;
        *rowStep = -stride;
        // The top row of the picture is the last one in memory, and the negative step leads from
        // there to the front. With 480 rows of 1920 bytes the first row starts at 919680.
        return m_photo->GetBits() + static_cast<std::ptrdiff_t>(height - 1) * stride;
    }
    std::unique_ptr<CDIBWrapper> m_photo;

private:
    int m_width, m_height;
};
} // namespace

// A plain function in the form FlirPhotoSource expects, which lets that class reach ReadBlock
// through a pointer.
size_t CFlirData::ReadPhotoBytes(CFlirData& data, CFile& file, uint8_t* buffer, size_t n)
{
    return data.ReadBlock(file, buffer, n);
}

// Decodes the photo behind the record header into a bottom-up bitmap of 24 bits. A later photo
// record replaces an earlier one.
void CFlirData::ReadVisualImage(CFile& file, const FlirDirEntry& entry)
{
    delete m_photo;
    // Cleared before anything below can throw; the destructor would otherwise delete the old
    // bitmap a second time.
    m_photo = nullptr;
    const int width = LoadU16(m_visualHeader.data() + 2, false);
    const int height = LoadU16(m_visualHeader.data() + 4, false);
    uint64_t count = 0;
    if (width == 0 || height == 0 || !CheckedMul(width, height, static_cast<uint64_t>(gdi::kMaxPicturePixels), &count))
        Fault(file);
    const uint32_t dataLength = entry.length >= kRawHeaderSize ? entry.length - kRawHeaderSize : 0;
    if (entry.subtype == 5)
    {
        // A JPEG photo is decoded once, straight into its bitmap, from the record's bytes as they
        // are read; the bitmap is made only when the picture has the size the header says.
        FlirPhotoSource source(*this, file, std::min<ULONGLONG>(dataLength, m_fileLength), ReadPhotoBytes);
        FlirPhotoTarget target(width, height);
        if (!gdi::DecodeJpegBgr24(source, target) || !target.m_photo)
            Fault(file);
        m_photo = target.m_photo.release();
        return;
    }
    if (!PixelDataPlausible(file, entry.subtype, width, height, 24))
        Fault(file);
    // Held by a smart pointer until it is complete, because each Fault below leaves by exception.
    std::unique_ptr<CDIBWrapper> photo(
        new CDIBWrapper(width, height, 24, CThermo::DefaultAllocator().GetDIBAllocator()));
    if (photo->IsEmpty())
        Fault(file);
    const size_t stride = static_cast<size_t>(photo->m_stride);
    BYTE* bits = photo->GetBits();
    if (!ReadPixelData(file, dataLength, bits, stride, entry.subtype, width, height, 24))
        Fault(file);
    // Plain and PNG photos store luma and colour differences, which are converted in place; JPEG
    // photos took the branch above and arrive as BGR.
    if (entry.subtype <= 3)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                BYTE* pixel = bits + y * stride + 3 * static_cast<size_t>(x);
                const BYTE ycbcr[3] = {pixel[0], pixel[1], pixel[2]};
                YCbCrToBgr(ycbcr, pixel);
            }
    // The rows arrived top first; the bitmap stores them bottom-up.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(bits + top * stride, bits + top * stride + stride, bits + bottom * stride);
    m_photo = photo.release();
}

// m_position is where the user of this object stands, m_filePosition where the wrapped file does;
// they drift apart until Sync. The length is taken once, so the file must not change size
// meanwhile. The wrapped file is borrowed and has to outlive this object.
CFlirReadAheadFile::CFlirReadAheadFile(CFile& file)
    : m_file(file), m_length(file.GetLength()), m_position(file.GetPosition()), m_filePosition(m_position),
      m_block(new uint8_t[kBlockSize])
{
    // A file type of its own may read otherwise than its descriptor does: only a plain one is
    // read directly.
    if (typeid(file) == typeid(CFile) && file.m_hFile != CFile::hFileNull)
        m_sourceFd = static_cast<int>(reinterpret_cast<intptr_t>(file.m_hFile));
}

// Reads at a given position, past the buffer. Without a descriptor it seeks only when the wrapped
// file stands elsewhere, so reading straight on costs no seek. The descriptor path leaves
// m_filePosition as it is.
UINT CFlirReadAheadFile::ReadFileAt(ULONGLONG at, uint8_t* out, UINT count)
{
    if (m_sourceFd < 0)
    {
        if (m_filePosition != at)
            m_filePosition = m_file.Seek(static_cast<LONGLONG>(at), CFile::begin);
        const UINT got = m_file.Read(out, count);
        m_filePosition += got;
        return got;
    }
    const std::optional<UINT> got = ReadFullyAt(m_sourceFd, at, out, count);
    if (!got)
        CFileException::ThrowOsError(static_cast<LONG>(win::Win32ErrorFromErrno(errno)), m_file.GetFilePath());
    return *got;
}

CFlirReadAheadFile::~CFlirReadAheadFile() = default;

// Moves only the logical position and does no input; the next Read finds out whether the block
// still covers it. A target before the start of the file throws.
ULONGLONG CFlirReadAheadFile::Seek(LONGLONG offset, UINT from)
{
    const std::optional<ULONGLONG> target = CachedFileSeekTarget(offset, from, m_position, m_length);
    if (!target)
        CFileException::ThrowOsError(ERROR_NEGATIVE_SEEK, m_file.GetFilePath());
    m_position = *target;
    return m_position;
}

// Serves a read from the block as far as it reaches and refills the block for the rest. It returns
// fewer bytes than asked for only at the end of the file or when the wrapped file delivers less.
UINT CFlirReadAheadFile::Read(void* buffer, UINT count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    UINT total = 0;
    while (total < count && m_position < m_length)
    {
        if (m_position >= m_blockAt && m_position < m_blockAt + m_blockSize)
        {
            const size_t offset = static_cast<size_t>(m_position - m_blockAt);
            const size_t n = std::min<size_t>(count - total, m_blockSize - offset);
            std::memcpy(out + total, m_block.get() + offset, n);
            total += static_cast<UINT>(n);
            m_position += n;
            continue;
        }
        const UINT left = count - total;
        if (left >= kBlockSize)
        {
            // A large read needs no copy through the buffer.
            const UINT got = ReadFileAt(m_position, out + total, left);
            total += got;
            m_position += got;
            break;
        }
        // Reading on from the block just used (a record, the seams of a JPEG's segments skipped)
        // reads a whole block ahead; a jump elsewhere (the next segment's head, a directory)
        // reads only a little, so that walking a file's marks does not read the file whole.
        const ULONGLONG blockEnd = m_blockAt + m_blockSize;
        const bool onward = m_blockSize != 0 && m_position >= blockEnd && m_position - blockEnd <= kSeamSlack;
        // left is below kBlockSize here, so the rest of the request is fetched in one go even
        // after a jump.
        const size_t fill = onward ? kBlockSize : std::max<size_t>(kJumpBlockSize, left);
        const UINT got = ReadFileAt(m_position, m_block.get(), static_cast<UINT>(fill));
        // The block is described by what really arrived, so a short read leaves no stale bytes
        // within its range.
        m_blockAt = m_position;
        m_blockSize = got;
        if (got == 0)
            break;
    }
    return total;
}

void CFlirReadAheadFile::Write(const void*, UINT)
{
    AfxThrowNotSupportedException();
}

void CFlirReadAheadFile::SetLength(ULONGLONG)
{
    AfxThrowNotSupportedException();
}

// Has to be called before the wrapped file is used directly again; otherwise it may still stand
// wherever the last block ended.
void CFlirReadAheadFile::Sync()
{
    if (m_filePosition != m_position)
        m_filePosition = m_file.Seek(static_cast<LONGLONG>(m_position), CFile::begin);
}

// Loads the thermogram and returns its pixels, which then belong to the caller, or null when they
// were not asked for. On success the file ends up where it started. A file without FFF data throws
// a file exception, a damaged one the exception of Fault.
WORD* CFlirData::ReadImage(CFile& file, bool readPixels, bool readPhoto)
{
    // One load seeks and reads many small pieces: a file of the disk is read ahead a block at a
    // time. A file in memory needs no buffer.
    std::optional<CFlirReadAheadFile> readAhead;
    // A file that is already read ahead is not wrapped a second time.
    if (!dynamic_cast<CMemFile*>(&file) && !dynamic_cast<CFlirReadAheadFile*>(&file))
        readAhead.emplace(file);
    CFile& source = readAhead ? static_cast<CFile&>(*readAhead) : file;
    const ULONGLONG position = source.GetPosition();
    ULONGLONG start = 0;
    const FlirDataLoader* loader = Detect(source, &start, false);
    if (!loader)
        AfxThrowFileException(CFileException::genericException, -1, file.GetFilePath());
    ReadRecords(source, readPixels, readPhoto, start);
    source.Seek(static_cast<LONGLONG>(position), CFile::begin);
    // Uses the segment position the loader noted during Detect, so it has to follow that call on
    // the same file.
    ReadGpsFromExif(source, loader);
    if (readAhead)
        readAhead->Sync();
    return TakePixels();
}

// The extent of the FFF data from its header to the end of the furthest record, with the seams not
// counted. Records at offset 64 with length 1000 and at offset 2000 with length 500 give 2500.
ULONGLONG CFlirData::GetImageSize(CFile& file)
{
    ULONGLONG start = 0;
    if (!Detect(file, &start, false))
        AfxThrowFileException(CFileException::genericException, -1, file.GetFilePath());
    ULONGLONG size = 0;
    for (const FlirDirEntry& e : m_entries)
    {
        // Added in 64 bits, because two 32-bit values from the file could wrap to a small sum.
        // Ends from 0xFFFFFF on are left out of the maximum.
        const ULONGLONG end = static_cast<ULONGLONG>(e.offset) + e.length;
        if (end < 0xFFFFFF)
            size = std::max(size, end);
    }
    return size;
}

// The position is optional: a file exception or an unreadable segment leaves m_exifValid false and
// the load goes on. The file's position is put back in either case.
void CFlirData::ReadGpsFromExif(CFile& file, const FlirDataLoader* loader)
{
    m_exifValid = false;
    if (!loader)
        return;
    const ULONGLONG position = file.GetPosition();
    try
    {
        const uint32_t size = loader->GetExifSegmentSize(file, *this);
        if (size > 0)
        {
            std::vector<uint8_t> bytes(size);
            bytes.resize(file.Read(bytes.data(), size));
            ExifInfo exif;
            // Latitude and longitude both 0 count as no position.
            if (exif.ParseFrom(bytes.data(), static_cast<unsigned>(bytes.size())) == ExifInfo::e_Success &&
                exif.hasGps && !(exif.latitude == 0 && exif.longitude == 0))
            {
                m_exifValid = true;
                m_exifLatitude = exif.latitude;
                m_exifLongitude = exif.longitude;
            }
        }
    }
    catch (CException* e)
    {
        e->Delete();
    }
    file.Seek(static_cast<LONGLONG>(position), CFile::begin);
}

// Copies the records of the given types byte for byte, in directory order and in the file's own
// byte order. Records that cannot be read whole are left out, so the result may be shorter than
// the directory suggests. Without FFF data it is empty.
std::vector<FlirCopiedRecord> CFlirData::ReadWholeRecords(CFile& file, const std::vector<uint16_t>& types)
{
    std::vector<FlirCopiedRecord> records;
    const ULONGLONG position = file.GetPosition();
    ULONGLONG start = 0;
    if (!Detect(file, &start, false))
        return records;
    const ULONGLONG available = m_fileLength > start ? m_fileLength - start : 0;
    for (const FlirDirEntry& entry : m_entries)
    {
        if (std::find(types.begin(), types.end(), entry.type) == types.end())
            continue;
        // A length beyond the file cannot be read whole; it sizes no buffer.
        const size_t wanted = static_cast<size_t>(std::min<ULONGLONG>(entry.length, available));
        if (wanted < entry.length && entry.type != frtTextAnnotations)
            continue;
        FlirCopiedRecord record{entry, std::vector<uint8_t>(wanted)};
        SeekRecord(file, start, entry.offset);
        const size_t got = ReadBlock(file, record.bytes.data(), wanted);
        if (got != entry.length)
        {
            // The reader parses what there is of an annotation text; other records must be whole.
            if (entry.type != frtTextAnnotations || got <= 12)
                continue;
            // Entry and bytes have to agree, so the length of a text that was cut short is
            // corrected in the copy.
            record.bytes.resize(got);
            record.entry.length = static_cast<uint32_t>(got);
        }
        records.push_back(std::move(record));
    }
    file.Seek(static_cast<LONGLONG>(position), CFile::begin);
    return records;
}

// Writes in two steps: with first set, the header, directory and raw-data header, which the pixels
// are meant to follow; then the camera record and the block after it. The counts and offsets go
// out as the members hold them, so they have to be set before.
void CFlirData::Write(CFile& file, bool first)
{
    const bool big = BigEndianData();
    if (first)
    {
        std::array<uint8_t, kHeaderSize> header = m_header;
        // Swaps a copy, since the member has to stay little-endian for HeaderU32. Header and
        // directory always go out big-endian, while the records keep the byte order of the
        // thermogram.
        SwapHeader(header.data());
        file.Write(header.data(), kHeaderSize);
        // 14 directory slots end at offset 512: the entries, a free one, zeros.
        std::vector<uint8_t> directory(14 * kEntrySize, 0);
        // At most 13 of the 14 slots are filled, so a zero entry always ends the list, as
        // ReadHeader needs when the count is 0.
        const size_t n = std::min<size_t>(m_entries.size(), 13);
        for (size_t i = 0; i < n; ++i)
            StoreEntryBigEndian(m_entries[i], directory.data() + i * kEntrySize);
        file.Write(directory.data(), static_cast<UINT>(directory.size()));
        std::array<uint8_t, kRawHeaderSize> raw = m_rawHeader;
        if (big)
            SwapRawHeader(raw.data());
        file.Write(raw.data(), kRawHeaderSize);
        return;
    }
    std::array<uint8_t, kCameraInfoSize> camera = m_cameraInfo;
    // Reading cleared the first block of the camera record; it is filled here with the raw-data
    // header, which is why that part is swapped by SwapRawHeader.
    std::memcpy(camera.data(), m_rawHeader.data(), kRawHeaderSize);
    if (big)
    {
        SwapRawHeader(camera.data());
        SwapCameraInfo(camera.data());
    }
    file.Write(camera.data(), kCameraInfoSize);
    file.Write(m_type33.data(), kType33Size);
}

// --- text annotations ---

namespace
{

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The index and which text (0 label, 1 value) of a key; false for a comment or no key.
bool ParseAnnotationKey(const std::string& key, unsigned* index, int* which)
{
    // Tabs, blanks and dots separate the parts, so ".2.label" gives index 2 and which 0.
    size_t i = 0;
    auto skip = [&]
    {
        while (i < key.size() && (key[i] == '\t' || key[i] == ' ' || key[i] == '.'))
            ++i;
    };
    skip();
    if (i < key.size() && key[i] == '#')
        return false;
    const size_t digits = i;
    unsigned value = 0;
    while (i < key.size() && key[i] != '\t' && key[i] != ' ' && key[i] != '.')
    {
        if (key[i] < '0' || key[i] > '9')
            return false;
        // The value stops growing at six digits, so a long number cannot overflow: 12345678 stays
        // at 123456, which the caller rejects as too large.
        value = value < 100000 ? value * 10 + static_cast<unsigned>(key[i] - '0') : value;
        ++i;
    }
    if (i == digits)
        return false;
    skip();
    const std::string rest = key.substr(i);
    if (rest == "label")
        *which = 0;
    else if (rest == "value")
        *which = 1;
    else
        return false;
    *index = value;
    return true;
}

// Writes one code point in one to four bytes; U+00E9 becomes C3 A9. Surrogates have to be dealt
// with by the caller.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
        out.push_back(static_cast<char>(c));
    else if (c < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else if (c < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | c >> 18));
        out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

// Turns the raw text into UTF-8 by way of UTF-16 code units, because an escape gives one unit and
// two of them may form a single character. Bytes outside escapes count as the code point of the
// same number.
std::string UnescapeAnnotationText(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    std::u16string wide;
    for (size_t i = begin; i < end; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\' && i + 1 < end && text[i + 1] == '\\')
        {
            wide.push_back(u'\\');
            // The second backslash is used up here, so it cannot begin an escape of its own.
            ++i;
        }
        else if (c == '\\' && end - i > 4)
        {
            // Four characters as a hexadecimal code unit; the digits read up to the first that is not one.
            unsigned value = 0;
            for (size_t k = 1; k <= 4; ++k)
            {
                const int d = HexDigit(text[i + k]);
                if (d < 0)
                    break;
                value = value * 16 + static_cast<unsigned>(d);
            }
            // Four characters are consumed even when the digits stop earlier: \20ac gives U+20AC,
            // while \4xyz gives U+0004 and drops xyz. A backslash with fewer than four characters
            // after it stays as it is.
            wide.push_back(static_cast<char16_t>(value));
            i += 4;
        }
        else
            wide.push_back(static_cast<char16_t>(c));
    }
    // Quotes go after trimming and unescaping, so blanks inside them survive. A single quote
    // character alone is kept.
    if (wide.size() > 1 && wide.front() == u'"' && wide.back() == u'"')
        wide = wide.substr(1, wide.size() - 2);
    std::string out;
    for (size_t i = 0; i < wide.size(); ++i)
    {
        const char16_t u = wide[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
        {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A half
            // without its partner becomes a question mark.
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
            ++i;
        }
        else if (u >= 0xD800 && u <= 0xDFFF)
            out.push_back('?');
        else
            AppendUtf8(out, u);
    }
    return out;
}

// Fills the list of label and value pairs from lines such as ".0.label := GPS". The list is not
// cleared, so several records add up and a later line replaces an earlier one with the same key.
void CFlirData::ParseTextAnnotations(const std::string& text)
{
    size_t lineStart = 0;
    while (lineStart < text.size())
    {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        const std::string line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        // The key word, the separator word, then the text.
        size_t i = 0;
        std::string words[2];
        for (std::string& word : words)
        {
            while (i < line.size() && IsBlank(line[i]))
                ++i;
            while (i < line.size() && !IsBlank(line[i]))
                word.push_back(line[i++]);
        }
        unsigned index = 0;
        int which = 0;
        // The limit keeps a large index in the file from growing the list beyond 100 pairs. Empty
        // lines, comments and unknown keys are passed over here too.
        if (!ParseAnnotationKey(words[0], &index, &which) || index >= 100)
            continue;
        if (m_annotations.size() < index + 1)
            m_annotations.resize(index + 1);
        const std::string value = UnescapeAnnotationText(line.substr(i));
        (which == 0 ? m_annotations[index].first : m_annotations[index].second) = value;
    }
}

// Takes the first pair labelled GPS. True means that the label exists, even if its numbers do not
// parse, in which case both results are 0. False leaves the results untouched.
bool FindGpsInAnnotations(const std::vector<std::pair<std::string, std::string>>& annotations, double* latitude,
                          double* longitude)
{
    for (const auto& [label, value] : annotations)
    {
        if (label != "GPS")
            continue;
        *latitude = *longitude = 0;
        const char* p = value.c_str();
        char* end = nullptr;
        double lat = 0, lon = 0;
        StringToDouble(p, &lat, &end);
        // Stopping at the terminator matters, because the step over one separator would otherwise
        // lead past the end of the text. In "57.7;12.0" that step skips the semicolon.
        if (!end || end == p || *end == '\0')
            return true;
        p = end + 1; // exactly one character of any kind
        StringToDouble(p, &lon, &end);
        if (!end || end == p)
            return true;
        *latitude = lat;
        *longitude = lon;
        return true;
    }
    return false;
}

} // namespace quarnet
