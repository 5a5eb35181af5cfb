/*
 * Reads, searches and writes files made of tagged records. Each record is a 6-byte header, holding
 * a tag and a length that includes the header, followed by its payload; a section's payload is
 * again a row of such items. CIRDxFile::Parse collects file sections, parameter sections and image
 * positions in file order. An item is looked up from a given section backwards, then in the
 * defaults, so a later section needs to hold only what changed. The functions share the file's
 * position: reading a header leaves it at the payload, where ReadIrdxSection and the skips begin.
 */
#include "kalo/formats/avio_dias/IrdxFile.h"

#include "win/Exception.h"
#include "win/Module.h"

#include <algorithm>
#include <cstring>
#include <vector>

#ifndef QUARNET_VERSION_MAJOR
// Only the major number is tested, so a build that defines it must define the minor and patch
// numbers too.
#define QUARNET_VERSION_MAJOR 1
#define QUARNET_VERSION_MINOR 0
#define QUARNET_VERSION_PATCH 0
#endif

namespace quarnet
{

namespace
{

constexpr uint32_t kHeaderSize = 6;

[[noreturn]] void ThrowEndOfFile(const CFile& file)
{
    AfxThrowFileException(CFileException::endOfFile, -1, file.GetFilePath().GetString());
}

[[noreturn]] void ThrowBadItem()
{
    AfxThrowArchiveException(CArchiveException::badIndex);
}

// Reads a 6-byte header; false at the end of the file (fewer than 6 bytes).
bool ReadHeader(CFile& file, uint32_t* length, uint16_t* tag)
{
    uint8_t b[kHeaderSize];
    if (file.Read(b, kHeaderSize) != kHeaderSize)
        return false;
    *length = static_cast<uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t{b[3]} << 24));
    *tag = static_cast<uint16_t>(b[4] | (b[5] << 8));
    return true;
}

// length counts the header too: a 4-byte float makes an item of length 10. It is taken as 64 bits
// so that a section too long for the field is refused, not cut off.
void WriteHeader(CFile& file, uint64_t length, uint16_t tag)
{
    if (length > UINT32_MAX)
        AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath().GetString());
    const uint32_t l = static_cast<uint32_t>(length);
    const uint8_t b[kHeaderSize] = {static_cast<uint8_t>(l),       static_cast<uint8_t>(l >> 8),
                                    static_cast<uint8_t>(l >> 16), static_cast<uint8_t>(l >> 24),
                                    static_cast<uint8_t>(tag),     static_cast<uint8_t>(tag >> 8)};
    file.Write(b, kHeaderSize);
}

uint64_t Remaining(CFile& file)
{
    const uint64_t length = file.GetLength(), position = file.GetPosition();
    return position < length ? length - position : 0;
}

// The record headers of a walk that only skips records, read through a buffer: a file of many
// small records (anything can be asked whether it is IRDx) then costs one read per buffer, not
// one per record. The file is placed behind the last header read whenever the walk hands over.
class HeaderWalk
{
public:
    explicit HeaderWalk(CFile& file) : m_file(file), m_at(file.GetPosition()), m_length(file.GetLength()) {}

    // As ReadHeader: false when fewer than 6 bytes are left.
    bool Next(uint32_t* length, uint16_t* tag)
    {
        if (m_at > m_length || m_length - m_at < kHeaderSize)
            return false;
        // Refills from m_at itself, so a header cut by the buffer's end is read again whole. With
        // 65536 bytes buffered from 0, a header at 65533 would reach 65539, so the next buffer
        // starts at 65533.
        if (m_at < m_bufferAt || m_at - m_bufferAt + kHeaderSize > m_buffer.size())
        {
            m_buffer.resize(static_cast<size_t>(std::min<uint64_t>(kChunk, m_length - m_at)));
            m_file.Seek(static_cast<LONGLONG>(m_at), CFile::begin);
            m_buffer.resize(m_file.Read(m_buffer.data(), static_cast<UINT>(m_buffer.size())));
            m_bufferAt = m_at;
            if (m_buffer.size() < kHeaderSize)
                return false;
        }
        const uint8_t* b = m_buffer.data() + (m_at - m_bufferAt);
        *length = static_cast<uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t{b[3]} << 24));
        *tag = static_cast<uint16_t>(b[4] | (b[5] << 8));
        m_at += kHeaderSize;
        return true;
    }
    uint64_t Remaining() const { return m_at < m_length ? m_length - m_at : 0; }
    // Moves only the counter; the file itself is out of step until Sync. Callers compare n with
    // Remaining first.
    void Skip(uint64_t n) { m_at += n; }
    // Places the file at the walk's position.
    CFile& Sync()
    {
        m_file.Seek(static_cast<LONGLONG>(m_at), CFile::begin);
        return m_file;
    }

private:
    static constexpr size_t kChunk = 64 * 1024;
    CFile& m_file;
    uint64_t m_at;
    const uint64_t m_length;
    std::vector<uint8_t> m_buffer;
    uint64_t m_bufferAt = 0;
};

} // namespace

CIRDxData::CIRDxData(const void* data, size_t size)
    : m_bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size)
{
}

// The closing NUL is part of the item, as AsString requires: "(c)" makes 4 bytes.
CIRDxData CIRDxData::FromString(const CString& text)
{
    return CIRDxData(text.GetString(), static_cast<size_t>(text.GetLength()) + 1);
}

CIRDxData CIRDxData::FromU16(uint16_t value)
{
    const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    return CIRDxData(b, 2);
}

// Stores the bits of the float low byte first, whatever the host's byte order: 1.0 becomes 00 00
// 80 3F, which AsF32 turns back.
CIRDxData CIRDxData::FromF32(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    const uint8_t b[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
                          static_cast<uint8_t>(bits >> 24)};
    return CIRDxData(b, 4);
}

// The last byte must be NUL, which is what makes CString stop inside the bytes; an empty item
// throws too.
CString CIRDxData::AsString() const
{
    if (m_bytes.empty() || m_bytes.back() != 0)
        ThrowBadItem();
    return CString(reinterpret_cast<const char*>(m_bytes.data()));
}

uint16_t CIRDxData::AsU16() const
{
    if (m_bytes.size() != 2)
        ThrowBadItem();
    return static_cast<uint16_t>(m_bytes[0] | (m_bytes[1] << 8));
}

float CIRDxData::AsF32() const
{
    if (m_bytes.size() != 4)
        ThrowBadItem();
    const uint32_t bits =
        static_cast<uint32_t>(m_bytes[0] | (m_bytes[1] << 8) | (m_bytes[2] << 16) | (uint32_t{m_bytes[3]} << 24));
    float value = 0;
    std::memcpy(&value, &bits, 4);
    return value;
}

const CIRDxData* CIRDxSection::Find(uint16_t tag) const
{
    auto it = m_items.find(tag);
    return it == m_items.end() ? nullptr : it->second.get();
}

// The length of the section's payload: each item with its header, but without the section's own. A
// 2-byte and a 4-byte item give 8 + 10 = 18; Write then puts 24 in the section's header.
uint64_t CIRDxSection::ContentLength() const
{
    uint64_t total = 0;
    for (const auto& [tag, data] : m_items)
        total += (data ? data->Size() : 0) + kHeaderSize;
    return total;
}

void CIRDxSection::Write(uint16_t recordTag, CFile& file) const
{
    WriteHeader(file, ContentLength() + kHeaderSize, recordTag);
    for (const auto& [tag, data] : m_items)
    {
        const uint64_t size = data ? data->Size() : 0;
        WriteHeader(file, size + kHeaderSize, tag);
        if (size)
            file.Write(data->Bytes(), static_cast<UINT>(size));
    }
}

// Walks the item headers in the file to find where the payload of tag begins. A different size
// throws, because an item can only be replaced by one of equal length: anything else would shift
// what follows and break the enclosing lengths.
uint64_t CIRDxFileSection::LocateItem(CFile& file, uint16_t tag, uint64_t size) const
{
    const uint64_t end = m_position + m_payloadLength;
    file.Seek(static_cast<LONGLONG>(m_position), CFile::begin);
    while (file.GetPosition() < end)
    {
        uint32_t length = 0;
        uint16_t itemTag = 0;
        if (!ReadHeader(file, &length, &itemTag) || length < kHeaderSize ||
            file.GetPosition() + (length - kHeaderSize) > end)
            ThrowEndOfFile(file);
        if (itemTag == tag)
        {
            if (length - kHeaderSize != size)
                ThrowIrdxFormatError(file);
            return file.GetPosition();
        }
        file.Seek(static_cast<LONGLONG>(length - kHeaderSize), CFile::current);
    }
    ThrowIrdxFormatError(file);
}

// Changes the file only; the copy in m_items keeps the value it had.
void CIRDxFileSection::OverwriteItem(CFile& file, uint16_t tag, const CIRDxData& data) const
{
    const uint64_t at = LocateItem(file, tag, data.Size());
    file.Seek(static_cast<LONGLONG>(at), CFile::begin);
    file.Write(data.Bytes(), static_cast<UINT>(data.Size()));
}

// What Lookup returns for an item that no section holds. A tag not set here has no default, and
// its lookup gives null.
CIRDxDefaultValues::CIRDxDefaultValues()
{
    Set(561, CIRDxData::FromU16(1));
    Set(irdx::kEmissivity, CIRDxData::FromF32(1.0f));
    Set(irdx::kTransmission, CIRDxData::FromF32(1.0f));
    Set(irdx::kAmbient, CIRDxData::FromF32(25.0f));
    Set(579, CIRDxData::FromU16(2));
    Set(580, CIRDxData::FromU16(1));
    for (uint16_t tag : {581, 582, 583, 585, 587, 589, 590, 591})
        Set(tag, CIRDxData::FromU16(0));
    Set(irdx::kRangeUnit, CIRDxData::FromU16(0));
    Set(irdx::kMirrorRows, CIRDxData::FromU16(0));
    Set(irdx::kReverseRows, CIRDxData::FromU16(0));
    Set(irdx::kOrientationBit2, CIRDxData::FromU16(0));
}

const CIRDxDefaultValues& CIRDxDefaultValues::Instance()
{
    static const CIRDxDefaultValues defaults;
    return defaults;
}

void ThrowIrdxFormatError(const CFile& file)
{
    AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath().GetString());
}

void CIRDxFile::FormatError() const
{
    ThrowIrdxFormatError(m_file);
}

// Expects the file right behind the section's header. A section with a bad item comes back as
// null, not as an exception, and the file is placed behind it either way, so the caller can go on
// with the next record.
std::unique_ptr<CIRDxFileSection> ReadIrdxSection(CFile& file, uint32_t length, uint16_t tag)
{
    const uint64_t p = file.GetPosition();
    const uint32_t n = length >= kHeaderSize ? length - kHeaderSize : 0;
    auto section = std::make_unique<CIRDxFileSection>(n, tag, p);
    try
    {
        // Item lengths are bounded by the section, and the section by the file.
        if (n > Remaining(file))
            ThrowEndOfFile(file);
        while (file.GetPosition() < p + n)
        {
            uint32_t itemLength = 0;
            uint16_t itemTag = 0;
            if (!ReadHeader(file, &itemLength, &itemTag) || itemLength < kHeaderSize ||
                file.GetPosition() + (itemLength - kHeaderSize) > p + n)
                ThrowEndOfFile(file);
            const uint32_t size = itemLength - kHeaderSize;
            std::vector<uint8_t> bytes(size);
            if (size && file.Read(bytes.data(), size) != size)
                ThrowEndOfFile(file);
            section->Set(itemTag, CIRDxData(bytes.data(), bytes.size()));
        }
    }
    catch (CException* e)
    {
        e->Delete();
        section.reset();
    }
    file.Seek(static_cast<LONGLONG>(p + n), CFile::begin);
    return section;
}

// Gives the first file section, or null when a record shows that the file is not IRDx or the
// section cannot be read. Reaching the end without finding one throws.
std::unique_ptr<CIRDxFileSection> FindFirstFileSection(CFile& file)
{
    HeaderWalk walk(file);
    for (;;)
    {
        uint32_t length = 0;
        uint16_t tag = 0;
        if (!walk.Next(&length, &tag))
            ThrowEndOfFile(walk.Sync());
        // A length that does not even cover the header is no record: the file is not IRDx. Without
        // this, data such as a run of zeros would be crawled 6 bytes at a time.
        if (length < kHeaderSize)
        {
            walk.Sync();
            return nullptr;
        }
        if (tag == irdx::kFileSection)
            return ReadIrdxSection(walk.Sync(), length, tag);
        const uint64_t payload = length - kHeaderSize;
        if (payload > walk.Remaining())
        {
            walk.Sync();
            return nullptr;
        }
        walk.Skip(payload);
    }
}

// The loop has no end condition: it is left by an exception at the end of the file or at a bad
// record, or by the return after the first image when firstImageOnly is not 0. On an exception,
// what was gathered is kept if it includes a file section; otherwise the lists are emptied and the
// exception is passed on.
void CIRDxFile::Parse(int firstImageOnly)
{
    try
    {
        for (;;)
        {
            uint32_t length = 0;
            uint16_t tag = 0;
            // A record shorter than its header ends the walk as the end of the file does.
            if (!ReadHeader(m_file, &length, &tag) || length < kHeaderSize)
                ThrowEndOfFile(m_file);
            const uint64_t payload = length - kHeaderSize;
            if (tag == irdx::kImageRecord)
            {
                if (payload > Remaining(m_file))
                    ThrowEndOfFile(m_file);
                Image image;
                image.position = m_file.GetPosition();
                // Ties the image to the last parameter section before it, so later sections do not
                // affect it. The pixels are not loaded; only their position is kept.
                image.sectionIndex = m_parameterSections.empty() ? irdx::kNone : m_parameterSections.size() - 1;
                m_images.push_back(image);
                if (firstImageOnly)
                    return;
                m_file.Seek(static_cast<LONGLONG>(payload), CFile::current);
                continue;
            }
            if (payload > Remaining(m_file))
                ThrowEndOfFile(m_file);
            std::unique_ptr<CIRDxFileSection> section = ReadIrdxSection(m_file, length, tag);
            if (!section)
                continue;
            (tag == irdx::kFileSection ? m_fileSections : m_parameterSections).push_back(std::move(section));
        }
    }
    catch (CException* e)
    {
        if (m_fileSections.empty())
        {
            m_parameterSections.clear();
            m_images.clear();
            throw;
        }
        e->Delete();
    }
}

// Goes back from index to 0 and takes the first hit: with index 2 and the tag in sections 0 and 1,
// section 1 supplies it. An index outside the list goes straight to the defaults.
const CIRDxData* CIRDxFile::Lookup(const IrdxSections& sections, uint64_t index, uint16_t tag)
{
    if (index < sections.size())
        for (uint64_t i = index + 1; i-- > 0;)
            if (const CIRDxData* data = sections[static_cast<size_t>(i)]->Find(tag))
                return data;
    return CIRDxDefaultValues::Instance().Find(tag);
}

const CIRDxData* CIRDxFile::FrameItem(size_t image, uint16_t tag) const
{
    const uint64_t index = image < m_images.size() ? m_images[image].sectionIndex : irdx::kNone;
    return Lookup(m_parameterSections, index, tag);
}

CString CIRDxFile::DeviceString() const
{
    if (m_fileSections.empty())
        return CString();
    const CIRDxData* data = Lookup(m_fileSections, m_fileSections.size() - 1, irdx::kDevice);
    return data ? data->AsString() : CString();
}

// Searches as Lookup does but throws where Lookup would use a default, since a default has no
// place in the file.
uint64_t CIRDxFile::LocateItem(const IrdxSections& sections, uint64_t index, uint16_t tag, uint64_t size)
{
    if (index < sections.size())
        for (uint64_t i = index + 1; i-- > 0;)
            if (sections[static_cast<size_t>(i)]->Find(tag))
                return sections[static_cast<size_t>(i)]->LocateItem(m_file, tag, size);
    FormatError();
}

// The item may lie in an earlier section than index, and then the change holds for every image
// that inherits it from there. data must have the size of the stored item.
void CIRDxFile::OverwriteItem(const IrdxSections& sections, uint64_t index, uint16_t tag, const CIRDxData& data)
{
    const uint64_t at = LocateItem(sections, index, tag, data.Size());
    m_file.Seek(static_cast<LONGLONG>(at), CFile::begin);
    m_file.Write(data.Bytes(), static_cast<UINT>(data.Size()));
}

// Passes the address of this very function so that the name is that of the module holding this
// code. A path ending in "/kalo.so" gives "kalo.so 1.0.0" with the default version numbers.
CString IrdxSoftwareText()
{
    char path[260] = {};
    GetModuleFileName(win::ModuleOfAddress(reinterpret_cast<const void*>(&IrdxSoftwareText)), path, sizeof path - 1);
    const char* slash = std::strrchr(path, '/');
    CString text;
    text.Format("%s %d.%d.%d", slash ? slash + 1 : path, QUARNET_VERSION_MAJOR, QUARNET_VERSION_MINOR,
                QUARNET_VERSION_PATCH);
    return text;
}

// Writes at the file's current position. DeviceString takes its text from the device item written
// here.
void WriteIrdxFileSection(CFile& file, const CString& deviceString)
{
    CIRDxSection section;
    section.Set(irdx::kFormat, CIRDxData::FromString("IRDX File: 1.01"));
    section.Set(irdx::kSoftware, CIRDxData::FromString(IrdxSoftwareText()));
    section.Set(irdx::kCopyright, CIRDxData::FromString("(c)"));
    section.Set(irdx::kDevice, CIRDxData::FromString(deviceString));
    section.Write(irdx::kFileSection, file);
}

// Not a count: gives 1 as soon as a second image record is met, else 0, which also covers a bad
// record, the end of the file and a read error before that. The file's position is not restored.
int CountImageRecords(CFile& file)
{
    try
    {
        HeaderWalk walk(file);
        int images = 0;
        for (;;)
        {
            uint32_t length = 0;
            uint16_t tag = 0;
            if (!walk.Next(&length, &tag) || length < kHeaderSize)
                return 0;
            if (tag == irdx::kImageRecord && ++images >= 2)
                return 1;
            const uint64_t payload = length - kHeaderSize;
            if (payload > walk.Remaining())
                return 0;
            walk.Skip(payload);
        }
    }
    catch (CException* e)
    {
        e->Delete();
        return 0;
    }
}

} // namespace quarnet
