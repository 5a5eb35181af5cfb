#pragma once
// FLIR FFF data: a 64-byte header, a directory of 32-byte record entries and the records (raw
// pixels, camera information, photo, text annotations, picture in picture, parameter list), either
// a file of its own or spread over the APP1 segments of a JPEG picture. CFlirData finds the data
// in an open file, reads the records the program uses and writes the records of a new file.
//
// Every offset and length read from the file is checked before use; a fault after the data was
// found throws the framework's archive exception (badIndex) with the file's path, and nothing read
// so far is handed over.

#include "basalt/PngReader.h"
#include "win/File.h"
#include "win/String.h"
#include "win/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quarnet
{
namespace gdi
{
struct Picture;
}

class IKaloAllocator;
class CDIBWrapper;

// Record types of the directory that the program handles.
enum FlirRecordType : uint16_t
{
    frtRawData = 1,
    frtVisualImage = 14,
    frtCameraInfo = 32,
    frtType33 = 33,
    frtTextAnnotations = 35,
    frtEmbeddedAudio = 36,
    frtPictureInPicture = 42,
    frtParameterList = 44,
    frtCameraInfo2 = 48
};

struct FlirDirEntry
{
    uint16_t type = 0;
    uint16_t subtype = 0;
    uint32_t version = 0;
    uint32_t index = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t reserved[3] = {};
};

// A record copied whole, as the file holds it, into a new file.
struct FlirCopiedRecord
{
    FlirDirEntry entry;
    std::vector<uint8_t> bytes;
};

class CFlirData
{
public:
    static constexpr size_t kHeaderSize = 64;
    static constexpr size_t kEntrySize = 32;
    static constexpr size_t kRawHeaderSize = 32;
    static constexpr size_t kCameraInfoSize = 1148;
    static constexpr size_t kType33Size = 24;
    static constexpr size_t kPipSize = 64;
    static constexpr size_t kParameterItemSize = 100;
    // Largest pixel buffer taken for an image (after line doubling), in values.
    static constexpr uint64_t kMaxPixels = uint64_t{1} << 26;

    // Finds the FFF data in a file: plain, or inside a JPEG picture.
    class FlirDataLoader
    {
    public:
        virtual ~FlirDataLoader() = default;
        // Looks for the data from the file's current position; on success the file stands at its
        // first byte and the seam list of data is filled.
        virtual bool Locate(CFile& file, CFlirData& data) const = 0;
        // The size of the Exif segment (0: none) that the last Locate on data found; the file is
        // placed at its marker.
        virtual uint32_t GetExifSegmentSize(CFile& file, const CFlirData& data) const = 0;
    };
    class FFFDataLoader;
    class JPGDataLoader;

    // The allocator provides the raw pixel buffer; it is not owned and may be null when no pixels
    // are read.
    explicit CFlirData(IKaloAllocator* allocator);
    ~CFlirData();
    CFlirData(const CFlirData&) = delete;
    CFlirData& operator=(const CFlirData&) = delete;

    // The loader that found FFF data at the file's position (null: none) and the data's start.
    // The file is left after the directory or, with restore, where it was.
    const FlirDataLoader* Detect(CFile& file, ULONGLONG* start, bool restore);
    // Detect, ReadRecords, back to the entry position, the Exif position. The raw pixel buffer
    // passes to the caller (null without readPixels). No FFF data: the generic file exception.
    WORD* ReadImage(CFile& file, bool readPixels, bool readPhoto);
    void ReadRecords(CFile& file, bool readPixels, bool readPhoto, ULONGLONG start);
    // Bytes from the start of the data at the file's position to the end of its furthest record.
    ULONGLONG GetImageSize(CFile& file);
    // The records of the given types, each read whole across the seams from the FFF data at the
    // file's position, in directory order; a record that cannot be read whole is left out (text
    // annotations keep what can be read). The file goes back to where it was.
    std::vector<FlirCopiedRecord> ReadWholeRecords(CFile& file, const std::vector<uint16_t>& types);
    // first: header, directory slots up to offset 512 and the raw-data header; otherwise the
    // camera-information record and the type-33 record.
    void Write(CFile& file, bool first);

    // Pixel data of a record (raw data 16 bits, photo 24 bits) coded as the subtype says, read from
    // the file's position into rows of rowSize bytes. False when the data cannot be read or decoded.
    bool ReadPixelData(CFile& file, uint32_t recordLength, BYTE* destination, size_t rowSize, int subtype, int width,
                       int height, int bits);

    // The bytes of the WAVE file kept in the embedded-audio record (null: none), at most maxBytes.
    // Cameras put a short header of their own (up to 16 bytes) before the file's "RIFF"; it is
    // skipped. False when the file holds no FFF data or no such record.
    bool ReadEmbeddedWave(CFile& file, std::vector<uint8_t>& wave, size_t maxBytes);

    // Text annotations: each line "<n>.label|value <separator> <text>".
    void ParseTextAnnotations(const std::string& text);
    void ReadGpsFromExif(CFile& file, const FlirDataLoader* loader);

    // --- what a read leaves ---
    // Header image, kept in little-endian order whatever the file's order.
    std::array<uint8_t, kHeaderSize> m_header{};
    std::vector<FlirDirEntry> m_entries;
    std::vector<ByteRange> m_seams;
    // Whether the last Detect found the data in the FLIR segments of a JPEG picture.
    bool m_inJpeg = false;
    // Raw-data header and camera-information record, the listed fields in little-endian order.
    std::array<uint8_t, kRawHeaderSize> m_rawHeader{};
    std::array<uint8_t, kCameraInfoSize> m_cameraInfo{};
    std::array<uint8_t, kType33Size> m_type33{};
    std::array<uint8_t, kRawHeaderSize> m_visualHeader{};
    std::array<uint8_t, kPipSize> m_pip{};
    bool m_hasPip = false;
    std::array<uint8_t, 8> m_parameterHeader{};
    std::vector<std::array<uint8_t, kParameterItemSize>> m_parameters;
    std::vector<std::pair<std::string, std::string>> m_annotations; // (label, value), UTF-8
    // Where Locate found the Exif segment (its marker) and its size with the marker; 0: none.
    ULONGLONG m_exifSegmentAt = 0;
    uint32_t m_exifSegmentSize = 0;
    bool m_exifValid = false;
    double m_exifLatitude = 0;
    double m_exifLongitude = 0;
    int m_width = 0; // after crop and doubling
    int m_height = 0;

    // The raw pixels and the photo; the caller takes them (the object then forgets them).
    WORD* TakePixels();
    CDIBWrapper* TakePhoto();
    CDIBWrapper* GetPhoto() const { return m_photo; }

    // Field access of the records.
    bool BigEndianData() const { return RawU16(0) > 10; }
    uint16_t RawU16(size_t offset) const;
    float CameraF32(size_t offset) const;
    int32_t CameraI32(size_t offset) const;
    uint32_t CameraU32(size_t offset) const;
    uint16_t CameraU16(size_t offset) const;
    int16_t CameraI16(size_t offset) const;
    void SetRawU16(size_t offset, uint16_t value);
    void SetCameraF32(size_t offset, float value);
    void SetCameraI32(size_t offset, int32_t value);
    void SetCameraU32(size_t offset, uint32_t value);
    void SetCameraU16(size_t offset, uint16_t value);
    uint32_t HeaderU32(size_t offset) const;
    void SetHeaderU32(size_t offset, uint32_t value);
    bool HasEntry(uint16_t type) const;

    // PiP record fields.
    float PipScale() const;
    int PipOffsetX() const;
    int PipOffsetY() const;
    bool PipHasBlending() const;
    float PipBlending() const;
    int PipDisplayCentre() const;
    int PipDisplaySpan() const;

private:
    bool ReadHeader(CFile& file);
    bool ReadRecord(CFile& file, const FlirDirEntry& entry);
    void ReadRawPixels(CFile& file, const FlirDirEntry& entry, bool readPixels);
    void ReadVisualImage(CFile& file, const FlirDirEntry& entry);
    // Reads n logical bytes across the seams; the count read.
    size_t ReadBlock(CFile& file, void* buffer, size_t n);
    static size_t ReadPhotoBytes(CFlirData& data, CFile& file, uint8_t* buffer, size_t n);
    // Seeks to a logical offset from the start, past the seams before it.
    void SeekRecord(CFile& file, ULONGLONG start, uint32_t offset);
    bool DecodeJpegRecord(CFile& file, uint32_t recordLength, gdi::Picture* picture);
    bool PixelDataPlausible(CFile& file, int subtype, int width, int height, int bits);
    bool ReadPlainPixels(CFile& file, BYTE* destination, size_t byteCount);
    bool ReadPngPixels(CFile& file, BYTE* destination, size_t rowSize, int width, int height, int bits);
    bool ReadJpegPixels(CFile& file, uint32_t recordLength, BYTE* destination, size_t rowSize, int width, int height);
    [[noreturn]] void Fault(CFile& file) const;
    void FreePixels();

    IKaloAllocator* m_allocator;
    WORD* m_pixels = nullptr;
    CDIBWrapper* m_photo = nullptr;
    ULONGLONG m_fileLength = 0;
};

// A file read through a read-ahead buffer: the seeks and small reads of one load (a directory, the
// records' headers, the data split by the seams of a JPEG's segments) are answered from blocks
// read once, so they cost a handful of calls to the system instead of one or two each. Reading
// on fills a whole block, a jump only a small one. Reads as large as the buffer go to the file
// directly. Read-only; the file's own position is not kept in
// step until Sync.
class CFlirReadAheadFile : public CFile
{
public:
    explicit CFlirReadAheadFile(CFile& file);
    ~CFlirReadAheadFile() override;
    CFlirReadAheadFile(const CFlirReadAheadFile&) = delete;
    CFlirReadAheadFile& operator=(const CFlirReadAheadFile&) = delete;

    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetLength() const override { return m_length; }
    ULONGLONG GetPosition() const override { return m_position; }
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    void SetLength(ULONGLONG newLength) override;
    void Flush() override {}
    void Close() override {}
    void Abort() override {}
    CString GetFilePath() const override { return m_file.GetFilePath(); }
    BOOL GetStatus(CFileStatus& status) const override { return m_file.GetStatus(status); }
    // Puts the file at the position reached here.
    void Sync();

    static constexpr size_t kBlockSize = 64 * 1024;
    // What a read away from the last block fills, and how far past that block a read still counts
    // as reading on (the 12 bytes of a seam).
    static constexpr size_t kJumpBlockSize = 4 * 1024;
    static constexpr ULONGLONG kSeamSlack = 64;

private:
    // Reads count bytes of the file at a place, as many as there are.
    UINT ReadFileAt(ULONGLONG at, uint8_t* out, UINT count);

    CFile& m_file;
    // A plain file of the disk is read at a place without a seek; -1 for any other file.
    int m_sourceFd = -1;
    ULONGLONG m_length;
    ULONGLONG m_position;
    ULONGLONG m_filePosition; // where the file itself stands
    std::unique_ptr<uint8_t[]> m_block;
    ULONGLONG m_blockAt = 0;
    size_t m_blockSize = 0;
};

// YCbCr of a plain or PNG photo to the bitmap's B, G, R order.
void YCbCrToBgr(const BYTE* ycbcr, BYTE* bgr);

// A position from the annotation labelled "GPS" ("<latitude><one character><longitude>"); false
// when there is no such annotation.
bool FindGpsInAnnotations(const std::vector<std::pair<std::string, std::string>>& annotations, double* latitude,
                          double* longitude);

// The text of an annotation value: trimmed, "\\" and "\XXXX" escapes resolved, surrounding quotes
// removed; UTF-8.
std::string UnescapeAnnotationText(const std::string& text);

} // namespace quarnet
