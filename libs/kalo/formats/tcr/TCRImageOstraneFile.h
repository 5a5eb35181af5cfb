#pragma once
// TC2 files of the Ostrane cameras (platform 2): the camera description with its fixed-size
// texts, the raw pixels, the 640 x 480 photo, the palette range, the image description and the
// calibration record, whose temperature model is a rational function of the raw value sampled
// into a table. Every payload is little-endian whatever the container's order, except the pixel
// values (their header says) and the photo pixels (the container's order).

#include "basalt/ConversionTable.h"
#include "kalo/formats/tcr/TCRFamily.h"
#include "kalo/formats/tcr/TCRSegmentFile.h"
#include "kalo/formats/tcr/TCRTempTransformer.h"
#include "win/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace quarnet
{
class CDIBWrapper;
class CThermo;
} // namespace quarnet

namespace quarnet::tcr
{

enum EOstraneSegmentType : int
{
    kSegOstraneCameraInfo = 3,
    kSegOstranePixelData = 23,
    kSegOstranePhoto = 24,
    kSegOstranePalette = 25,
    kSegOstraneImageInfo = 66,
    kSegOstraneCalibration = 85
};

// Type 3: the camera description, 372 bytes kept as read; text 2 names the camera model.
class CDataSegmentOstraneCameraInfo : public IDataSegment
{
public:
    static constexpr uint32_t kSize = 372;

    int GetType() const override { return kSegOstraneCameraInfo; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override { return kSize; }
    void Write(ITCRSegmentFile& writer) override;

    // Texts 1 to 3, each cut at its first 0 unit and at 32 characters.
    const CString& GetText(int index) const { return m_texts[static_cast<size_t>(index - 1)]; }
    const CString& GetModel() const { return m_texts[1]; }

private:
    std::array<uint8_t, kSize> m_bytes{};
    std::array<CString, 3> m_texts;
};

// Type 23: a 24-byte header and the raw values, 16 bits each, row by row from the top.
class CDataSegmentOstranePPixelData : public IDataSegment
{
public:
    static constexpr uint32_t kHeaderSize = 24;

    int GetType() const override { return kSegOstranePixelData; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    void ReadHeader(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override;
    void Write(ITCRSegmentFile& writer) override;

    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    bool IsBigEndianValues() const { return m_bigEndianValues; }
    const std::vector<uint16_t>& GetValues() const { return m_values; }

    // New pixels (row by row) with a little-endian header: what a save writes.
    void SetValues(uint32_t width, uint32_t height, std::vector<uint16_t> values);

private:
    void ReadHeaderFields(PayloadReader& in);

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    bool m_bigEndianValues = true;
    std::vector<uint16_t> m_values;
};

// Type 24: the 640 x 480 5-6-5 photo and where the infrared picture lies in it. Read-only.
class CDataSegmentOstraneVLData : public IDataSegment
{
public:
    static constexpr uint32_t kHeaderSize = 56;
    static constexpr uint32_t kPayloadSize = 614456;

    CDataSegmentOstraneVLData();
    ~CDataSegmentOstraneVLData() override;

    int GetType() const override { return kSegOstranePhoto; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    void ReadHeader(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override { return 0; }
    void Write(ITCRSegmentFile& writer) override;

    int GetPhotoWidth() const { return m_photoWidth; }
    int GetPhotoHeight() const { return m_photoHeight; }
    // The rectangle of the photo (photo pixels) that the infrared picture covers: the area of the
    // header centred and shifted, else the centred default.
    void GetInfraredArea(RECT* area) const;
    // The photo, handed to the caller (null once taken or before Read).
    std::unique_ptr<CDIBWrapper> TakeBitmap();

    // The header fields the placement uses (tests build them).
    int32_t m_dx = 0, m_dy = 0, m_areaWidth = 0, m_areaHeight = 0;

private:
    void ReadHeaderFields(PayloadReader& in);

    int32_t m_photoWidth = 0, m_photoHeight = 0;
    std::unique_ptr<CDIBWrapper> m_bitmap;
};

// Type 25: the palette range, 76 bytes kept as read.
class CDataSegmentOstranePaletteData : public IDataSegment
{
public:
    static constexpr uint32_t kSize = 76;

    int GetType() const override { return kSegOstranePalette; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override { return kSize; }
    void Write(ITCRSegmentFile& writer) override;

    // Degrees Celsius.
    float GetRangeMin() const;
    float GetRangeMax() const;

private:
    std::array<uint8_t, kSize> m_bytes{};
};

// Type 66, the image description, is CDataSegmentOstraneImageInfo (TCRFamily.h), which the
// Vomtar files share.

// Type 85: the calibration record, 5364 bytes kept as read; it must pass Validate.
class CDataSegmentOstraneCalibrationData : public IDataSegment
{
public:
    static constexpr uint32_t kSize = 5364;
    static constexpr uint32_t kMethodTag = 20090601;

    int GetType() const override { return kSegOstraneCalibration; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override { return kSize; }
    void Write(ITCRSegmentFile& writer) override;

    // Whether a record holds a usable calibration: sizes and method tag, finite and ordered
    // ranges, finite coefficients, one to three finite curve sections, ordered raw bounds.
    static bool Validate(const uint8_t* record);

    const uint8_t* GetRecord() const { return m_bytes.data(); }
    // A record taken as it is (the tests build them), without validation.
    void SetRecord(const std::array<uint8_t, kSize>& bytes) { m_bytes = bytes; }

    uint32_t U32At(uint32_t offset) const;
    float F32At(uint32_t offset) const;

private:
    std::array<uint8_t, kSize> m_bytes{};
};

// The Ostrane calibration: raw value and signal are the same; temperatures come from a table of
// the record's rational function, sampled so that neighbouring points differ by at most the
// tolerance, and the reflected radiation from the record's curve sections.
//
// The table (up to two points per raw value) depends only on the rational function and the raw
// range, not on the transmission: transformers of one record share it, so a transformer kept per
// transmission value costs little and two transformers compare without walking their tables.
class CTCRTempTransformerOstrane : public CTCRTempTransformerImpl
{
public:
    static constexpr double kTolerance = 1.0;

    CTCRTempTransformerOstrane(const CDataSegmentOstraneCalibrationData& calibration, double transmission);

    double RawToSignal(double raw) const override { return raw; }
    double SignalToTemperature(double signal, double emissivity, double ambient) const override;
    double TemperatureToSignal(double temperature, double emissivity, double ambient) const override;
    double SignalToRaw(double signal) const override { return signal; }
    bool Equals(const CTCRTempTransformerImpl& other) const override;

    // The rational function of the record at a raw value: degrees Celsius.
    double Rational(double x) const;
    const CConversionTable& GetTable() const;
    double GetTransmission() const { return m_transmission; }

    struct SampledTable;

private:
    std::shared_ptr<const SampledTable> m_table;
    float m_numerator[5] = {};
    float m_denominator[4] = {};
    double m_transmission = 1;
};

// An Ostrane transformer from a calibration record and the thermogram's transmission, interned;
// -1 when it is not valid.
int64_t CreateOstraneTransformerIndex(const CDataSegmentOstraneCalibrationData& calibration, double transmission);

// The reader. CheckFamily (run after opening) raises "not a valid TC2 image" unless the platform
// is 2 and the first pixel-data header gives a width and height of at least 1.
class CTCRImageOstraneFile : public CTCRSegmentFile
{
public:
    using CTCRSegmentFile::CTCRSegmentFile;

    SegmentPtr CreateSegment(int type) override;
    void CheckFamily();

    int GetImageWidth() override { return m_width; }
    int GetImageHeight() override { return m_height; }

private:
    int m_width = 0;
    int m_height = 0;
};

// New files: platform 2, little-endian.
class CTCRImageOstraneFileWriter : public CTCRSegmentFileWriter
{
public:
    using CTCRSegmentFileWriter::CTCRSegmentFileWriter;
};

// The model text of camera 42 for a thermogram loaded from an Ostrane or Delcaro file: the second
// text of the first camera description it keeps, when that is an Ostrane camera description.
// False for any other thermogram.
bool OstraneModelName(const CThermo* thermo, CString* model);

} // namespace quarnet::tcr
