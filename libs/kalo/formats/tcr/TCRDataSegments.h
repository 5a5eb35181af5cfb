#pragma once
// The payloads of the TC2 segments of the IR-Brisavo family and of the four kinds every family
// shares (text, text annotations, the extension segment written by this system, unrecognized
// data). Fields that nothing interprets are kept as read and written back unchanged.

#include "kalo/formats/tcr/TCRNotations.h"
#include "kalo/formats/tcr/TCRSegmentFile.h"
#include "kalo/types/KaloNotationsLoader.h"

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

// Any type a family does not know: its bytes, never byte-swapped.
class CDataSegmentUnrecognizedData : public IDataSegment
{
public:
    explicit CDataSegmentUnrecognizedData(int type) : m_type(type) {}

    int GetType() const override { return m_type; }
    // Keeps the payload, at most as many bytes as remain in the file.
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override { return static_cast<uint32_t>(m_bytes.size()); }
    void Write(ITCRSegmentFile& writer) override;

    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }
    void SetBytes(std::vector<uint8_t> bytes) { m_bytes = std::move(bytes); }

private:
    int m_type;
    std::vector<uint8_t> m_bytes;
};

// Type 1: the recording time and four texts (the second is the camera's model).
class CDataSegmentCameraInfo : public IDataSegment
{
public:
    int GetType() const override { return kSegCameraInfo; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override;
    void Write(ITCRSegmentFile& writer) override;

    // Seconds since 1970-01-01 00:00 UTC.
    int32_t GetRecordingTime() const { return m_time; }
    const CString& GetText(int index) const { return m_texts[static_cast<size_t>(index)]; }
    const CString& GetModel() const { return m_texts[1]; }
    void SetRecordingTime(int32_t time) { m_time = time; }
    void SetText(int index, const CString& text) { m_texts[static_cast<size_t>(index)] = text; }

private:
    uint16_t m_field0 = 0;
    int32_t m_time = 0;
    uint32_t m_fields[3] = {};
    std::array<CString, 4> m_texts;
};

// Type 16: the thermal image as a plane of high bytes and a plane of low bytes.
class CDataSegmentYPixelData : public IDataSegment
{
public:
    int GetType() const override { return kSegPixelData; }
    // Header and both planes.
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    // The 12-byte header only.
    void ReadHeader(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override;
    // Format 1 for pictures up to 160 x 120 (and for single columns, which the plane coder cannot
    // take), format 2 otherwise.
    void Write(ITCRSegmentFile& writer) override;

    int GetFormat() const { return m_format; }
    int GetRows() const { return m_rows; }
    int GetColumns() const { return m_columns; }
    int GetBitsPerPixel() const { return m_bits; }
    uint32_t GetReserved() const { return m_reserved; }
    // The held planes (rows x columns each): the high plane as the decoded form holds it.
    const std::vector<uint8_t>& GetHighPlane() const { return m_high; }
    const std::vector<uint8_t>& GetLowPlane() const { return m_low; }
    // The camera's raw value of a pixel.
    uint16_t GetRaw(int row, int column) const;

    // New pixels from raw values (rows x columns, row by row).
    void SetRaw(int rows, int columns, const uint16_t* raw);
    void SetReserved(uint32_t value) { m_reserved = value; }

    // Whether Write uses the encoded planes.
    bool WritesEncoded() const;

private:
    void ReadHeaderFields(PayloadReader& in);
    void Encode();

    uint16_t m_format = 2;
    uint16_t m_rows = 0;
    uint16_t m_columns = 0;
    uint16_t m_bits = 16;
    uint32_t m_reserved = 0;
    std::vector<uint8_t> m_high;
    std::vector<uint8_t> m_low;
    bool m_encoded = false;
    std::vector<uint8_t> m_encodedHigh;
    std::vector<uint8_t> m_encodedLow;
};

// One canvas mode: how the infrared area sits in the visual photo.
class CTCRCanvasMode : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    static constexpr uint32_t kMinimumSize = 25;

    uint16_t m_field0 = 0;
    uint32_t m_canvasType = 0;
    uint16_t m_selector = 0; // a mode is chosen only when this is 0
    uint8_t m_builtIn = 0;   // set by the built-in modes of types 1 and 2
    uint16_t m_canvasWidth = 0;
    uint16_t m_canvasHeight = 0;
    uint16_t m_areaWidth = 0;
    uint16_t m_areaHeight = 0;
    uint16_t m_tail[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

    // The built-in mode for a thermal image size and canvas type.
    static CRefcountPtr<CTCRCanvasMode> BuiltIn(int imageWidth, int imageHeight, int canvasType);
};

// The canvas descriptor inside a control image: a list of canvas modes.
class CDataSegmentCanvasDescriptor : public IDataSegment
{
public:
    int GetType() const override { return 0; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override { return 0; }
    void Write(ITCRSegmentFile&) override {}

    // The modes in file order; null where an entry holds none.
    const std::vector<CRefcountPtr<CTCRCanvasMode>>& GetModes() const { return m_modes; }

private:
    uint32_t m_fields[2] = {};
    uint16_t m_values[8] = {};
    std::vector<CRefcountPtr<CTCRCanvasMode>> m_modes;
};

// Type 19: the camera's visual photo (16-bit 5-6-5) and its placement. This object is never written;
// a save keeps the segment as the file holds it (raw bytes).
class CDataSegmentControlImage : public IDataSegment
{
public:
    CDataSegmentControlImage();
    ~CDataSegmentControlImage() override;

    int GetType() const override { return kSegControlImage; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    // Header and canvas descriptor, no pixels.
    void ReadHeader(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override { return 0; }
    // Raises the framework's not-supported exception.
    void Write(ITCRSegmentFile& writer) override;

    int GetFormat() const { return m_format; }
    int GetBlendSteps() const { return m_blendSteps; }
    int GetOffsetX() const { return m_dx; }
    int GetOffsetY() const { return m_dy; }
    int GetCanvasType() const { return m_canvasType; }
    int GetPhotoWidth() const { return m_width; }
    int GetPhotoHeight() const { return m_height; }
    CDataSegmentCanvasDescriptor* GetCanvasDescriptor() const { return m_descriptor; }
    // The bitmap read by Read; the caller owns what it takes.
    CDIBWrapper* GetBitmap() const { return m_bitmap.get(); }
    std::unique_ptr<CDIBWrapper> TakeBitmap();

    // The first mode of the descriptor for the canvas type whose selector is 0, else the built-in
    // mode for the thermal image size.
    CRefcountPtr<CTCRCanvasMode> GetCanvasMode(int imageWidth, int imageHeight) const;

private:
    void ReadHeaderFields(PayloadReader& in, ITCRSegmentFile& file);

    uint16_t m_format = 0;
    uint16_t m_blendSteps = 0;
    uint16_t m_field4 = 0;
    int16_t m_dx = 0;
    int16_t m_dy = 0;
    uint16_t m_canvasType = 0;
    uint16_t m_height = 0;
    uint16_t m_width = 0;
    uint16_t m_bits = 0;
    uint16_t m_compression = 0;
    CRefcountPtr<CDataSegmentCanvasDescriptor> m_descriptor;
    std::unique_ptr<CDIBWrapper> m_bitmap;
};

// Type 257, nested in the image info: the current display range.
class CDataSegmentPalette : public IDataSegment
{
public:
    int GetType() const override { return kSegPalette; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override { return 22; }
    void Write(ITCRSegmentFile& writer) override;

    float GetRangeMin() const { return m_min; }
    float GetRangeMax() const { return m_max; }
    void SetRange(float min, float max)
    {
        m_min = min;
        m_max = max;
    }
    uint8_t GetByte13() const { return m_byte13; }

private:
    uint8_t m_byte0 = 0;
    float m_min = 0;
    float m_max = 0;
    uint16_t m_field9 = 0;
    uint16_t m_field11 = 0;
    uint8_t m_byte13 = 1;
    uint32_t m_field14 = 0;
    uint32_t m_field18 = 0;
};

// Type 64: emissivity, ambient temperature, range and the nested segments (a palette at least).
class CDataSegmentImageInfo : public IDataSegment
{
public:
    int GetType() const override { return kSegImageInfo; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override;
    void Write(ITCRSegmentFile& writer) override;

    float GetAmbient() const { return m_ambient; }
    float GetEmissivity() const { return m_emissivity; }
    float GetRangeMin() const { return m_rangeMin; }
    float GetRangeMax() const { return m_rangeMax; }
    void SetAmbient(float value) { m_ambient = value; }
    void SetEmissivity(float value) { m_emissivity = value; }
    CDataSegmentPalette* GetPalette() const { return m_palette; }
    const SegmentList& GetNested() const { return m_nested; }

private:
    float m_ambient = 0;
    float m_emissivity = 0;
    float m_rangeMin = 0;
    float m_rangeMax = 0;
    uint32_t m_field16 = 0;
    uint8_t m_bytes20[11] = {};
    uint16_t m_field31 = 0;
    uint16_t m_field33 = 0;
    uint32_t m_field37 = 0;
    SegmentList m_nested;
    CRefcountPtr<CDataSegmentPalette> m_palette;
    uint16_t m_trailing16 = 0xFFFF;
    uint8_t m_trailing8 = 0;
};

// Type 65: the calibration coefficients.
class CDataSegmentImageCoefficients : public IDataSegment
{
public:
    int GetType() const override { return kSegImageCoefficients; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override { return static_cast<uint32_t>(8 + 4 * m_values.size()); }
    void Write(ITCRSegmentFile& writer) override;

    uint32_t GetKind() const { return m_kind; }
    const std::vector<float>& GetValues() const { return m_values; }
    void Set(uint32_t kind, std::vector<float> values) { m_kind = kind, m_values = std::move(values); }

private:
    uint32_t m_kind = 0;
    std::vector<float> m_values;
};

// Type 82: the colour alarm.
class CDataSegmentColorAlarm : public IDataSegment
{
public:
    int GetType() const override { return kSegColorAlarm; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override { return 25; }
    void Write(ITCRSegmentFile& writer) override;

    bool IsOn() const { return m_on != 0; }
    bool Flag1() const { return m_flag1 != 0; }
    bool Flag2() const { return m_flag2 != 0; }
    bool Flag3() const { return m_flag3 != 0; }
    float GetLower() const { return m_lower; }
    float GetUpper() const { return m_upper; }

private:
    uint8_t m_byte0 = 0;
    uint8_t m_on = 0;
    uint8_t m_flag1 = 0;
    uint8_t m_bytes3[2] = {};
    uint8_t m_flag3 = 0;
    uint8_t m_byte6 = 0;
    uint8_t m_flag2 = 0;
    uint8_t m_byte8 = 0;
    float m_lower = 0;
    uint32_t m_field13 = 0;
    float m_upper = 0;
    uint32_t m_field21 = 0;
};

// Type 81: a named text.
class CDataSegmentText : public IDataSegment
{
public:
    int GetType() const override { return kSegText; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override;
    void Write(ITCRSegmentFile& writer) override;

    const CString& GetName() const { return m_name; }
    const CString& GetValue() const { return m_value; }
    void Set(const CString& name, const CString& value) { m_name = name, m_value = value; }

private:
    CString m_name;
    CString m_value;
};

// Type 80: annotation entries, served as notations and written back byte for byte.
class CDataSegmentTextAnnotations : public CDataSegmentUnrecognizedData, public IKaloNotationsLoader
{
public:
    struct Entry
    {
        CString name;
        int kind = 0; // 2 for the file's 1, 1 for its 10000, 0 otherwise
        std::vector<CString> values;
    };

    CDataSegmentTextAnnotations() : CDataSegmentUnrecognizedData(kSegTextAnnotations) {}

    // One count for both bases.
    long AddRef() const override { return CDataSegmentUnrecognizedData::AddRef(); }
    long Release() const override { return CDataSegmentUnrecognizedData::Release(); }

    void Read(ITCRSegmentFile& file, uint32_t length) override;

    BOOL IsEmpty() override;
    BOOL GetItem(size_t index, CString* name, int* kind) override;
    BOOL GetItemValue(size_t index, size_t valueIndex, CString* value, int* kind) override;
    CString GetText() const { return m_source; }
    void SetText(const CString& text) { m_source = text; }
    const std::vector<Entry>& GetEntries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// Type 32511: the thermogram's edited parameters, written by this system.
class CDataSegmentZVKExtension : public IDataSegment
{
public:
    static constexpr uint32_t kSize = 46;

    int GetType() const override { return kSegZVKExtension; }
    // The first 46 bytes (or the whole of a shorter payload); the range is always little-endian.
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    uint32_t GetSize() override { return kSize; }
    void Write(ITCRSegmentFile& writer) override;

    // From a thermogram: no-enlargement flag 1.
    static CRefcountPtr<CDataSegmentZVKExtension> FromThermo(const CThermo& thermo);
    // From a thermogram and an extension kept as raw bytes: only the old no-enlargement flag
    // survives (0 without an old segment).
    static CRefcountPtr<CDataSegmentZVKExtension> FromThermo(const CThermo& thermo,
                                                             const CDataSegmentUnrecognizedData* old);

    uint16_t m_version = 2;
    uint32_t m_noEnlargement = 0;
    float m_ambient = 22;
    float m_emissivity = 1;
    double m_date = 0;
    double m_rangeMin = 0;
    double m_rangeMax = 100;
    double m_transmission = 1;

    uint32_t GetNoEnlargement() const { return m_noEnlargement; }

private:
    // The fields from up to 46 payload bytes laid over the current values.
    void Parse(const uint8_t* bytes, size_t count, bool bigEndian);
    void SetFromThermo(const CThermo& thermo);
};

} // namespace quarnet::tcr
