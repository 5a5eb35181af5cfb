#pragma once
// TC2 files of the Vomtar cameras: the family's segments (camera description, raw pixels, the
// 640 x 480 photo, image description, calibration curves, palette range), the family check every
// operation runs after opening a file (platform 1, or below 2 in a big-endian file, and a raw
// pixel header of version 1 that gives the picture size), the family's writer, and the
// temperature transformer built from the calibration curves.
//
// Every payload number is in the file's byte order, except the camera description's texts (always
// big-endian) and the image description's trailing values (kept as they are). Fields nothing
// interprets are read, held and written back unchanged.

#include "kalo/formats/tcr/TCRSegmentFile.h"
#include "kalo/formats/tcr/TCRTempTransformer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace quarnet
{
class CDIBWrapper;
}

namespace quarnet::tcr
{

enum EVomtarSegmentType : int
{
    kSegVomtarCameraInfo = 3,
    kSegVomtarPhoto = 22,
    kSegVomtarPixelData = 23,
    kSegVomtarImageInfo = 66,
    kSegVomtarCoefficients = 68,
    kSegVomtarPalette = 264
};

// Type 3: carried header fields and four texts (the second is the camera's model).
class CDataSegmentVomtarCameraInfo : public IDataSegment
{
public:
    int GetType() const override { return kSegVomtarCameraInfo; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override;
    void Write(ITCRSegmentFile& writer) override;

    const CString& GetText(int index) const { return m_texts[static_cast<size_t>(index)]; }
    const CString& GetModel() const { return m_texts[1]; }
    void SetText(int index, const CString& text) { m_texts[static_cast<size_t>(index)] = text; }

private:
    uint16_t m_field0 = 0;
    uint64_t m_field2 = 0;
    uint32_t m_fields[3] = {};
    std::array<CString, 4> m_texts;
};

// Type 22: the visual photo, 640 x 480 pixels of 16 bits (5-6-5). Never written.
class CDataSegmentControlImage640x480 : public IDataSegment
{
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    static constexpr uint32_t kPixelBytes = kWidth * kHeight * 2;

    CDataSegmentControlImage640x480();
    ~CDataSegmentControlImage640x480() override;

    int GetType() const override { return kSegVomtarPhoto; }
    // Header and pixels.
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    // The 12-byte header.
    void ReadHeader(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override { return 0; }
    // Raises the framework's not-supported exception.
    void Write(ITCRSegmentFile& writer) override;

    int GetPhotoWidth() const { return m_header[2]; }
    int GetPhotoHeight() const { return m_header[1]; }
    CDIBWrapper* GetBitmap() const { return m_bitmap.get(); }
    // The caller owns what it takes.
    std::unique_ptr<CDIBWrapper> TakeBitmap();

private:
    void ReadHeaderFields(PayloadReader& in);

    uint16_t m_header[6] = {};
    std::unique_ptr<CDIBWrapper> m_bitmap;
};

// Type 23: the raw pixels, stored as signed camera signals (raw value minus 32768).
class CDataSegmentVomtarPPixelData : public IDataSegment
{
public:
    int GetType() const override { return kSegVomtarPixelData; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    // The 12-byte header.
    void ReadHeader(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override { return static_cast<uint32_t>(12 + 2 * m_values.size()); }
    void Write(ITCRSegmentFile& writer) override;

    int GetVersion() const { return m_version; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // The stored value (after Read) of a pixel, and the thermogram's raw value of it.
    uint16_t GetStored(int row, int column) const { return m_values[static_cast<size_t>(row) * m_width + column]; }
    uint16_t GetRaw(int row, int column) const { return static_cast<uint16_t>(GetStored(row, column) ^ 0x8000); }
    const std::vector<uint16_t>& GetValues() const { return m_values; }

    // New pixels: version 1, the carried fields 0, the stored values row by row.
    void SetStored(int height, int width, std::vector<uint16_t> values);

private:
    void ReadHeaderFields(PayloadReader& in);

    uint16_t m_version = 1;
    uint16_t m_height = 0;
    uint16_t m_width = 0;
    uint16_t m_field6 = 0;
    uint32_t m_field8 = 0;
    std::vector<uint16_t> m_values;
};

// Type 66: the measurement parameters, capture time and photo placement.
class CDataSegmentVomtarSimpleImageInfo : public IDataSegment
{
public:
    int GetType() const override { return kSegVomtarImageInfo; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override { return static_cast<uint32_t>(86 + m_trailing.size()); }
    void Write(ITCRSegmentFile& writer) override;

    float GetReflected() const { return m_reflected; }
    float GetEmissivity() const { return m_emissivity; }
    uint64_t GetCaptureTime() const { return m_time; }
    int GetBlendSteps() const { return m_blendSteps; }
    int GetShiftX() const { return m_dx; }
    int GetShiftY() const { return m_dy; }

private:
    uint16_t m_fields0[7] = {};
    uint32_t m_field14 = 0;
    float m_reflected = 0;
    float m_emissivity = 0;
    uint32_t m_fields26[8] = {};
    uint64_t m_time = 0;
    uint16_t m_field66 = 0;
    uint16_t m_blendSteps = 0;
    uint16_t m_field70 = 0;
    int16_t m_dx = 0;
    int16_t m_dy = 0;
    uint16_t m_fields76[3] = {};
    uint8_t m_bytes84[2] = {};
    std::vector<uint8_t> m_trailing; // 4 n bytes, never swapped
};

// Type 68: the calibration as quadratic curve sections over temperature ranges in 1/32 degree.
class CDataSegmentImageCoefficientsVomtar : public IDataSegment
{
public:
    static constexpr uint32_t kVersion = 5;
    static constexpr uint16_t kMaxSections = 999;

    struct Section
    {
        int16_t low = 0;  // 1/32 degree Celsius
        int16_t high = 0; // 1/32 degree Celsius
        float A = 0, B = 0, C = 0;
    };

    int GetType() const override { return kSegVomtarCoefficients; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override { return static_cast<uint32_t>(42 + 16 * m_sections.size()); }
    void Write(ITCRSegmentFile& writer) override;

    uint32_t GetVersion() const { return m_version; }
    const std::vector<Section>& GetSections() const { return m_sections; }

private:
    uint32_t m_version = kVersion;
    uint32_t m_fields4[3] = {};
    uint16_t m_fields16[8] = {};
    uint32_t m_fields32[2] = {};
    std::vector<Section> m_sections;
};

// Type 264: the palette (display) range.
class CDataSegmentVomtarPalette : public IDataSegment
{
public:
    int GetType() const override { return kSegVomtarPalette; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override { return 26; }
    void Write(ITCRSegmentFile& writer) override;

    float GetRangeMin() const { return m_min; }
    float GetRangeMax() const { return m_max; }

private:
    uint16_t m_fields0[2] = {};
    float m_min = 0;
    float m_max = 0;
    uint16_t m_fields12[3] = {};
    uint32_t m_fields18[2] = {};
};

class CTCRImageVomtarFile : public CTCRSegmentFile
{
public:
    using CTCRSegmentFile::CTCRSegmentFile;

    SegmentPtr CreateSegment(int type) override;

    // Raises "not a valid TC2 image" unless the platform is 1 (a number below 2 counts as 1) and
    // the first raw pixel header is of version 1 with a non-zero width and height.
    void CheckFamily();

    // 1 once the family check passed (what an update writes back), else the container's.
    int GetPlatform() const override { return m_checked ? 1 : CTCRSegmentFile::GetPlatform(); }
    int GetImageWidth() override { return m_width; }
    int GetImageHeight() override { return m_height; }

private:
    bool m_checked = false;
    int m_width = 0;
    int m_height = 0;
};

class CTCRImageVomtarFileWriter : public CTCRSegmentFileWriter
{
public:
    using CTCRSegmentFileWriter::CTCRSegmentFileWriter;
};

// The Vomtar calibration: the signal is the stored pixel value (raw - 32768); the curve of the
// sections with lower bound below the upper one, extended by tangents beyond its range.
class CTCRTempTransformerVomtar : public CTCRTempTransformerImpl
{
public:
    explicit CTCRTempTransformerVomtar(const CDataSegmentImageCoefficientsVomtar& coefficients);

    double RawToSignal(double raw) const override { return raw - 32768; }
    double SignalToTemperature(double signal, double emissivity, double ambient) const override
    {
        return ModelSignalToTemperature(signal, emissivity, ambient);
    }
    double TemperatureToSignal(double temperature, double emissivity, double ambient) const override
    {
        return ModelTemperatureToSignal(temperature, emissivity, ambient);
    }
    double SignalToRaw(double signal) const override { return signal + 32768; }
    // Only another Vomtar transformer can be equal.
    bool Equals(const CTCRTempTransformerImpl& other) const override;
};

// A Vomtar transformer, interned; -1 when it is not valid.
int64_t CreateVomtarTransformerIndex(const CDataSegmentImageCoefficientsVomtar& coefficients);

} // namespace quarnet::tcr
