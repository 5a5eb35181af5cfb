#pragma once
// IRCameras SBF files: a 512-byte header (little-endian, or big-endian behind the marker 0x0000),
// an optional 608-byte camera metadata block, optional non-uniformity correction arrays over the
// whole sensor, and frames of little-endian 16-bit pixels. The helpers here read one frame of such
// a file into a thermogram; the image type and the sequence reader are built on them.

#include "basalt/RefCount.h"
#include "kalo/core/KaloMetadata.h"
#include "kalo/types/KaloIds.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstdint>
#include <memory>

class CFile;

namespace quarnet
{

class CThermo;
class CKaloType;

constexpr ETPicFileType kSbfTypeId = 30;
constexpr ECameraId kSbfCameraId = 5;
constexpr size_t kSbfHeaderSize = 512;
constexpr size_t kSbfMetadataSize = 608;

namespace SBF
{
// The 512 header bytes with readers of its fields (little-endian once converted).
struct ImageHeader
{
    uint8_t bytes[kSbfHeaderSize] = {};

    uint16_t Marker() const;
    uint16_t SensorWidth() const;
    uint16_t SensorHeight() const;
    int16_t BytesPerPixel() const;
    uint32_t FrameCount() const;
    int16_t Top() const;
    int16_t Left() const;
    int16_t Bottom() const;
    int16_t Right() const;
    float FrameRate() const;
    uint32_t GainOffset() const;
    uint32_t OffsetOffset() const;
    uint32_t ReplacementOffset() const;
    uint64_t PixelOffset() const;
    uint64_t FileTime() const;
    uint32_t EmbeddedIndex() const;
    bool HasEmbeddedMetadata() const;
    // The window's size (valid once the header passed the test).
    int Width() const { return Right() - Left() + 1; }
    int Height() const { return Bottom() - Top() + 1; }
};
} // namespace SBF

// The file's header, converted once and shared by the frames of a sequence.
class SBFImageHeaderRef : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    SBF::ImageHeader header;
};

// The camera metadata block in its two byte orders: the record order (every field
// little-endian: the order stored after the header and edited here) and the word order (the
// order the camera embeds in its pixels and the radiometry library reads).
class SBFKaloMetadata : public IRefCounterT<CRefCountMultiThreadModel>, public IKaloMetadata
{
public:
    explicit SBFKaloMetadata(const uint8_t* recordOrder);

    const uint8_t* Record() const { return m_record; }
    const uint8_t* Words() const { return m_words; }
    // Calibration state 3 with output mode 'R'.
    bool IsRadiometric() const;

    int GetCount() const override { return 9; }
    // Items 0-8; another index leaves the text alone.
    void GetLabel(int index, CString& text) const override;
    void GetValue(int index, CString& text) const override;

private:
    uint8_t m_record[kSbfMetadataSize];
    uint8_t m_words[kSbfMetadataSize];
};

// The SBF metadata object of a thermogram, null when it has none (or one of another format).
SBFKaloMetadata* GetSbfMetadata(const CThermo* thermo);

// Reverses every field of a header in place by its width.
void SwapSbfHeaderBytes(uint8_t* header);
// The header test; a header with the marker 0x0000 is converted in place first.
bool IsValidSbfHeader(uint8_t* header);
// Reverses every multi-byte field of a metadata block in place.
void SwapSbfMetadataFields(uint8_t* block);
void SbfRecordToWordOrder(const uint8_t* record, uint8_t* words);
void SbfWordToRecordOrder(const uint8_t* words, uint8_t* record);
bool IsRadiometricSbfBlock(const uint8_t* record);

void ApplySbfHeader(const SBF::ImageHeader& header, CThermo* thermo);
void FillSbfHeader(const CThermo* thermo, SBF::ImageHeader& header);
void ApplySbfMetadata(const uint8_t* record, CThermo* thermo);
void StoreThermoInSbfMetadata(const CThermo* thermo, uint8_t* record);

// Reads the block embedded in a frame. Returns 1 with the new object, its column, row and pixel
// count; 0 when there is none (no marker, cut short).
int ReadEmbeddedSbfMetadata(CFile& file, uint64_t framePixelOffset, const SBF::ImageHeader& header,
                            CRefcountPtr<SBFKaloMetadata>& metadata, uint32_t* column, uint32_t* row,
                            uint32_t* pixelCount);

// The three correction arrays of a file, read from the file's current position (the data start)
// plus the header's offsets. An array cut short is dropped with the ones after it.
class SBFNUCTable : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    SBFNUCTable(CFile& file, const SBF::ImageHeader& header);

    // Corrects an image of the window's size (rows of rowStride pixels); anything else is left.
    void Apply(WORD* pixels, int width, int height, int rowStride) const;

    bool HasGain() const { return m_gain != nullptr; }
    bool HasOffset() const { return m_offset != nullptr; }
    bool HasReplacement() const { return m_replacement != nullptr; }

private:
    int m_sensorWidth = 0;
    int m_sensorHeight = 0;
    int m_top = 0;
    int m_left = 0;
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<float[]> m_gain;
    std::unique_ptr<uint16_t[]> m_offset;
    std::unique_ptr<uint32_t[]> m_replacement;
};

// Reads one frame whose pixels begin at the absolute position framePixelOffset. 1 on success; 0
// with the error owner's error text on failure (the thermogram keeps what was read).
int ReadSbfFrame(CKaloType& errorOwner, CThermo* thermo, CFile& file, unsigned flags,
                 const SBF::ImageHeader& header, const SBFNUCTable* correction, uint64_t framePixelOffset);

} // namespace quarnet
