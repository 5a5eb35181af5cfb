#pragma once
// TC2 files of the Delcaro cameras (platform 3). The pixels are apparent temperatures scaled to
// 16 bits, stored with the emissivity, transmission and reflected temperature the camera used;
// object temperatures come from a closed radiometric model on the signal function
// P(T) = 100000 / (exp(1438.8 / T) - 1). The photo is an encoded picture of up to 2000 x 2000.
// Every payload is little-endian whatever the container's order. The camera description and the
// palette range are those of the Ostrane files.

#include "kalo/core/ConversionTableCacheFwd.h"
#include "kalo/formats/tcr/TCRImageOstraneFile.h"
#include "kalo/formats/tcr/TCRSegmentFile.h"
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

enum EDelcaroSegmentType : int
{
    kSegDelcaroCameraInfo = 3,
    kSegDelcaroPhoto = 24,
    kSegDelcaroPalette = 25,
    kSegDelcaroTemperatureData = 48,
    kSegDelcaroImageInfo = 66,
    kSegDelcaroCalibration = 85
};

// Type 24: a 60-byte header and an encoded picture. Read-only.
class CDataSegmentDelcaroVLData : public IDataSegment
{
public:
    static constexpr uint32_t kHeaderSize = 60;
    static constexpr uint32_t kMaxPhotoSide = 2000;

    CDataSegmentDelcaroVLData();
    ~CDataSegmentDelcaroVLData() override;

    int GetType() const override { return kSegDelcaroPhoto; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    void ReadHeader(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override { return 0; }
    void Write(ITCRSegmentFile& writer) override;

    uint32_t GetPhotoWidth() const { return m_photoWidth; }
    uint32_t GetPhotoHeight() const { return m_photoHeight; }
    // The infrared area within the photo, photo pixels.
    void GetInfraredArea(RECT* area) const;
    // The decoded photo (32 bits per pixel, over opaque black), handed to the caller.
    std::unique_ptr<CDIBWrapper> TakeBitmap();

private:
    void ReadHeaderFields(PayloadReader& in);

    uint32_t m_photoWidth = 0, m_photoHeight = 0;
    uint32_t m_left = 0, m_bottomDistance = 0;
    uint32_t m_areaWidth = 0, m_areaHeight = 0;
    std::unique_ptr<CDIBWrapper> m_bitmap;
};

// Type 48: a 60-byte header and the scaled apparent temperatures, u16 each.
class CDataSegmentDelcaroTemperatureData : public IDataSegment
{
public:
    static constexpr uint32_t kHeaderSize = 60;

    int GetType() const override { return kSegDelcaroTemperatureData; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    void ReadHeader(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override;
    void Write(ITCRSegmentFile& writer) override;

    int32_t GetWidth() const;
    int32_t GetHeight() const;
    uint32_t GetOrientation() const;
    // A value v stands for v / scale degrees Celsius.
    int32_t GetScale() const;
    float GetEmissivity() const;
    float GetTransmission() const;
    // Degrees Celsius.
    float GetReflectedTemperature() const;

    // Where the pixel of column x and row y (row 0 at the top) is held: turned by a quarter turn
    // (orientation 1) or row by row.
    static size_t ValueIndex(uint32_t orientation, int width, int height, int x, int y);
    const std::vector<uint16_t>& GetValues() const { return m_values; }
    std::vector<uint16_t>& Values() { return m_values; }

    // A new header for the thermogram's size and capture parameters (orientation 1) and room for
    // its values.
    void SetFromThermo(const CThermo& thermo);

private:
    void ReadHeaderFields(PayloadReader& in);

    std::array<uint8_t, kHeaderSize> m_header{};
    std::vector<uint16_t> m_values;
};

// Type 66: the image description, every byte kept.
class CDataSegmentDelcaroImageInfo : public IDataSegment
{
public:
    static constexpr uint32_t kMinimumSize = 332;
    static constexpr uint32_t kMaximumSize = 9999;

    int GetType() const override { return kSegDelcaroImageInfo; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override { return static_cast<uint32_t>(m_bytes.size()); }
    void Write(ITCRSegmentFile& writer) override;

    uint32_t GetIndicator1() const;
    uint32_t GetIndicator2() const;
    uint64_t GetCaptureTime() const;
    uint8_t GetBlendLevel() const { return m_bytes[24]; }
    uint32_t GetOverlayMode() const;

private:
    std::vector<uint8_t> m_bytes;
};

// Type 85: the calibration record, 568 bytes kept as read.
class CDataSegmentDelcaroCalibrationData : public IDataSegment
{
public:
    static constexpr uint32_t kSize = 568;

    int GetType() const override { return kSegDelcaroCalibration; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override { return kSize; }
    void Write(ITCRSegmentFile& writer) override;

    // The calibrated range, degrees Celsius.
    float GetRangeMin() const;
    float GetRangeMax() const;

private:
    std::array<uint8_t, kSize> m_bytes{};
};

// The reader. CheckFamily raises "not a valid TC2 image" unless the platform is 3 and the first
// temperature-data header gives a width and height of at least 1.
class CTCRImageDelcaroFile : public CTCRSegmentFile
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

// New files: platform 3, little-endian.
class CTCRImageDelcaroFileWriter : public CTCRSegmentFileWriter
{
public:
    using CTCRSegmentFileWriter::CTCRSegmentFileWriter;
};

// ---- radiometry ----

// The signal of a temperature in Kelvin, and its inverse.
double DelcaroSignal(double kelvin);
double DelcaroInverseSignal(double signal);

// The parameters of one conversion, from a thermogram whose coefficients A0 to A3 hold the scale,
// the camera's emissivity and transmission and its reflected temperature in Kelvin.
struct DelcaroConversionContext
{
    double scale = 1;
    double s22 = 0; // the signal of 22 degrees Celsius, the optics and atmosphere
    double emissivity0 = 1;
    double transmission0 = 1;
    double reflectedSignal0 = 0;
    double emissivity = 1;
    double transmission = 1;
    double ambientSignal = 0;

    explicit DelcaroConversionContext(const CThermo& thermo);

    double RawToSignal(double raw) const;
    // Kelvin.
    double SignalToKelvin(double signal) const;
    double KelvinToSignal(double kelvin) const;
    double SignalToRaw(double signal) const;
};

// The conversion functions of the image type; temperatures in the current unit.
double DelcaroRawToSignal(const CThermo* thermo, const double* value);
double DelcaroSignalToTemperature(const CThermo* thermo, const double* value);
double DelcaroTemperatureToSignal(const CThermo* thermo, const double* value);
double DelcaroSignalToRaw(const CThermo* thermo, const double* value);
// The value a save stores for a temperature (current unit): rounded half away from zero, held to
// 0 and 65535.
uint16_t DelcaroStoredValue(const CThermo* thermo, double temperature);

// The raw-to-temperature tables of Delcaro thermograms (current unit), at most 10.
CConversionTableCache& DelcaroConversionTableCache();
// The table of a thermogram's parameters; the caller holds the cache's lock while using it.
const double* GetDelcaroConversionTable(const CThermo* thermo);
void DelcaroRawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect);
void DelcaroRawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                   const RECT* rect);

} // namespace quarnet::tcr
