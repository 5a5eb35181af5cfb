#pragma once
// The IRDx container: a flat run of little-endian tagged records. File sections (0xFF01) name the
// file and the camera, parameter sections (any other tag) carry items by 16-bit tag, and image
// records (0xFF10) hold the raw pixels. A frame's items are looked up in the parameter section read
// last before its image record, then in the earlier ones, then in the defaults, so frames inherit
// everything written before them.

#include "win/File.h"
#include "win/String.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace quarnet
{

namespace irdx
{
constexpr uint16_t kFileSection = 0xFF01;
constexpr uint16_t kParameterSection = 0xFF02;
constexpr uint16_t kImageRecord = 0xFF10;
constexpr uint16_t kPixelBlock = 0x0300;

enum Item : uint16_t
{
    kFormat = 256,
    kSoftware = 257,
    kCopyright = 258,
    kDevice = 272,
    kPixelCoding = 512,
    kWidth = 513,
    kHeight = 514,
    kCalculatorKind = 528,
    kTable = 529,
    kHeightFactor = 560,
    kDate = 562,
    kEmissivity = 576,
    kTransmission = 577,
    kAmbient = 578,
    kRangeUnit = 608,
    kRangeLow = 609,
    kRangeHigh = 610,
    kMirrorRows = 643,
    kReverseRows = 644,
    kOrientationBit2 = 645
};

constexpr uint64_t kNone = UINT64_MAX;
} // namespace irdx

// The data of one item.
class CIRDxData
{
public:
    CIRDxData() = default;
    CIRDxData(const void* data, size_t size);
    virtual ~CIRDxData() = default;

    static CIRDxData FromString(const CString& text);
    static CIRDxData FromU16(uint16_t value);
    static CIRDxData FromF32(float value);
    // Throws CArchiveException(badIndex) when the last byte is not NUL.
    CString AsString() const;
    // Throw CArchiveException(badIndex) for data of another length.
    uint16_t AsU16() const;
    float AsF32() const;

    uint64_t Size() const { return m_bytes.size(); }
    const uint8_t* Bytes() const { return m_bytes.data(); }
    bool operator==(const CIRDxData& other) const { return m_bytes == other.m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

class CIRDxSection
{
public:
    virtual ~CIRDxSection() = default;
    // The entry of the tag, inserted empty when missing.
    std::unique_ptr<CIRDxData>& Item(uint16_t tag) { return m_items[tag]; }
    const CIRDxData* Find(uint16_t tag) const;
    void Set(uint16_t tag, const CIRDxData& data) { m_items[tag] = std::make_unique<CIRDxData>(data); }
    // The sum over the items of their data length plus 6.
    uint64_t ContentLength() const;
    // Writes the section as one record of the tag.
    void Write(uint16_t recordTag, CFile& file) const;

protected:
    std::map<uint16_t, std::unique_ptr<CIRDxData>> m_items;
};

class CIRDxFileSection : public CIRDxSection
{
public:
    CIRDxFileSection(uint32_t payloadLength, uint16_t recordTag, uint64_t position)
        : m_payloadLength(payloadLength), m_recordTag(recordTag), m_position(position)
    {
    }
    uint32_t PayloadLength() const { return m_payloadLength; }
    uint16_t RecordTag() const { return m_recordTag; }
    uint64_t Position() const { return m_position; }
    // The file position of the item's data (its length checked against the new data); throws the
    // format error naming the file when the item is missing or its length differs.
    uint64_t LocateItem(CFile& file, uint16_t tag, uint64_t size) const;
    void OverwriteItem(CFile& file, uint16_t tag, const CIRDxData& data) const;

private:
    uint32_t m_payloadLength;
    uint16_t m_recordTag;
    uint64_t m_position;
};

class CIRDxDefaultValues : public CIRDxSection
{
public:
    static const CIRDxDefaultValues& Instance();

private:
    CIRDxDefaultValues();
};

using IrdxSections = std::vector<std::unique_ptr<CIRDxFileSection>>;

class CIRDxFile
{
public:
    struct Image
    {
        uint64_t position = 0;               // first payload byte of the image record
        uint64_t sectionIndex = irdx::kNone; // parameter section read last before it
    };

    explicit CIRDxFile(CFile& file) : m_file(file) {}

    // Reads from the current position. Without any file section the end-of-file error is thrown.
    void Parse(int firstImageOnly);

    // From sections[index] down to sections[0], then the defaults; null when none holds the tag.
    static const CIRDxData* Lookup(const IrdxSections& sections, uint64_t index, uint16_t tag);
    // The item of a frame (the parameter sections of the image), and the device string.
    const CIRDxData* FrameItem(size_t image, uint16_t tag) const;
    CString DeviceString() const;
    // Writes over one item of the chain; throws the format error when no section holds it.
    void OverwriteItem(const IrdxSections& sections, uint64_t index, uint16_t tag, const CIRDxData& data);
    // Where OverwriteItem would write, checking the section and the length, without writing.
    uint64_t LocateItem(const IrdxSections& sections, uint64_t index, uint16_t tag, uint64_t size);

    [[noreturn]] void FormatError() const;

    CFile& File() const { return m_file; }
    const IrdxSections& FileSections() const { return m_fileSections; }
    const IrdxSections& ParameterSections() const { return m_parameterSections; }
    const std::vector<Image>& Images() const { return m_images; }

private:
    CFile& m_file;
    IrdxSections m_fileSections;
    IrdxSections m_parameterSections;
    std::vector<Image> m_images;
};

// The format error: CArchiveException(badIndex) naming the file.
[[noreturn]] void ThrowIrdxFormatError(const CFile& file);

// The first file section, or null when the file cannot be one (a record longer than the rest of
// the file, or a damaged first file section). The end of the file throws the end-of-file error.
std::unique_ptr<CIRDxFileSection> FindFirstFileSection(CFile& file);
// The section whose header was just read; null for a damaged section. The file is left at the
// section's end.
std::unique_ptr<CIRDxFileSection> ReadIrdxSection(CFile& file, uint32_t length, uint16_t tag);
// The file section of a new file.
void WriteIrdxFileSection(CFile& file, const CString& deviceString);
// The text of item 257: the library's file name and the project's version.
CString IrdxSoftwareText();
// 1 when the file holds at least two image records from the current position, else 0.
int CountImageRecords(CFile& file);

} // namespace quarnet
