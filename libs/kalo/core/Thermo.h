#pragma once
// The in-memory thermogram: one infrared image with its radiometric parameters. Image types fill
// it, the display and the analysis read it. Temperature-valued fields are in the current display
// unit; the display ranges are kept as signal values so that they follow a later change of
// emissivity or ambient temperature.

#include "basalt/RefCount.h"
#include "kalo/core/Histogram.h"
#include "kalo/core/KaloAllocator.h"
#include "kalo/types/KaloIds.h"
#include "win/Geometry.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstdint>
#include <set>

namespace quarnet
{

class CDIBWrapper;
class CGPSFrame;
class IUserData;

// Up to three numbers a camera attaches to a frame (items 0 to 2); an item that was never set has
// no value.
class KaloMetadataValues : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    static constexpr int kItemCount = 3;
    // False, the value untouched, for an item outside 0..2 or one without a value.
    bool GetValue(int item, double& value) const;
    void SetValue(int item, double value);

private:
    double m_values[kItemCount] = {};
    unsigned m_present = 0;
};

// The emissivity and ambient temperature (current unit) of one pixel, where a filter set them per
// pixel.
struct ThermoPixelInfo
{
    double emissivity = 1.0;
    double ambient = 0.0;
};

class CThermo : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Presence flags: which optional fields hold a value.
    enum EPresence : uint32_t
    {
        pfFileTitle = 1u << 0,
        pfDisplayRange = 1u << 1,
        pfFullRange = 1u << 2,
        pfCurrentRange = 1u << 4,
        pfEmissivity = 1u << 5,
        pfSensitivity = 1u << 6,
        pfAmbient = 1u << 7,
        pfDateTime = 1u << 8,
        pfMessage = 1u << 9,
        pfUnitText = 1u << 11,
        pfFurtherTemperature = 1u << 12,
        pfRawMinMax = 1u << 15,
        pfTransmission = 1u << 18,
        pfDistance = 1u << 19,
        pfHumidity = 1u << 20,
        pfAtmosphere = 1u << 21,
        pfCorrectionMode = 1u << 22,
        pfSerial = 1u << 23,
        pfExtOptTemperature = 1u << 24,
        pfExtOptTransmission = 1u << 25,
        pfValueKind = 1u << 26,
        pfDewPoint = 1u << 27,
        pfVisualImage = 1u << 28
    };

    // Value flags: how the pixel values are to be read.
    enum EValueFlags : uint32_t
    {
        vfTemperatureMetric = 1u << 0,
        vfEmissivityAbove1 = 1u << 1,
        vfEvenRawWidth = 1u << 2,
        vfUniversalParameters = 1u << 4,
        vfAtmosphereIsBackground = 1u << 7,
        vfValueDifference = 1u << 9,
        // A frame the camera marked (read by automation as a 0/1 measurement).
        vfMarkedFrame = 1u << 14
    };

    enum EValueKind
    {
        vkTemperature = 1,
        vkEmissivity = 2,
        vkPlainValue = 4
    };

    static constexpr int kFileTitleSize = 261;
    static constexpr int kSerialSize = 41;
    static constexpr int kMessageSize = 256;
    static constexpr int kUnitSize = 11;
    static constexpr int kHistogramBins = 128;

    // A new, empty thermogram holding one reference.
    static CRefcountPtr<CThermo> Create();
    // The process-wide heap allocator.
    static IKaloAllocator& DefaultAllocator();

    // Every field back to its default (the default allocator included); buffers are not freed.
    void Init();
    // Frees every buffer, bitmap, the GPS frame and the user data, empties the histogram caches,
    // then Init.
    void FreeBuffers();
    // Init, then the header of the source (no pixels, bitmaps, user data or caches).
    void CopyHeader(const CThermo* source);
    // FreeBuffers, CopyHeader, then a clone of the source's user data and GPS frame. Assigning a
    // thermogram to itself leaves it unchanged.
    void Assign(const CThermo* source);

    // Width of a raw row in elements: the width, rounded up to even with vfEvenRawWidth.
    int32_t RawDataWidth() const;
    // Replaces the raw pixels by a new uninitialised buffer of RawDataWidth() x height words.
    bool AllocRawData();

    // Conversions through the thermogram's image type; temperatures in the current unit. Without a
    // registered type I2T and D2T give 0 and T2I the smallest raw value.
    double I2T(double raw) const;
    double D2T(double signal) const;
    double T2D(double temperature) const;
    double T2I(double temperature) const;

    // Whether values beyond the full range are "OVER"/"UNDER": a full range is present and the
    // pixels are temperatures, not temperature differences.
    static bool HasFullRangeLimits(const CThermo* thermo);

    // Whether the values are temperatures (not emissivities or plain values).
    bool IsTemperatureSelected() const;
    // The image rectangle (0, 0, width, height).
    CRect GetImageRect() const;
    // The acquisition time (m_dateTime is local time) as a UTC date, in days.
    double UTCDateTime() const;

    // The message: the first min(length, 255) characters of text, trimmed.
    void SetTrimmedText(const char* text, int length);
    // The frame's message text: the note a camera or a user gave it, or the tag automation stamps
    // on live frames. Recording and snapshot names, trend sources and Image Info read it here.
    CString GetMessageText() const;
    // Sets the message as it stands (blanks kept), cut to the field without splitting a character,
    // and marks it present.
    void SetMessageText(const CString& text);
    // Normalises the serial number: a text with a character outside the allowed set is dropped;
    // an empty serial number becomes min(count, 40) zeros. True when it is now non-empty.
    bool IsValidSerialText(int count);

    // Drops the histogram caches; called whenever the pixels are freed or replaced.
    void ResetHistograms();

    // Width and height above 0 and pixels to show (raw values or temperatures).
    bool IsValidImage() const;
    // The value planes of display and filtering: the displayed temperatures (withTemps), the
    // image-filtered temperatures (withFiltered), both filled from the pixels where they were
    // missing, through the allocator (the thermogram's own when null). False when memory ran out.
    bool AllocTemps(int withTemps, int withFiltered, IKaloAllocator* allocator);
    // A per-pixel emissivity and ambient plane, each entry set from the thermogram's parameters.
    bool AllocPixelInfo();
    void FreePixelInfo();
    // The displayed value of a pixel inside the image: the displayed temperature, else the raw
    // value converted.
    double GetPixelValueT_Work(int x, int y) const;
    // Recomputes the temperatures (current unit) of the rectangle from the raw values under the
    // thermogram's current correction values into values, a row-major array of image width
    // (element y * width + x). The rectangle is clipped to the image; false, values untouched,
    // without a registered type or pixels.
    bool Calculate(double* values, const RECT& rect) const;
    // The 8-bit display bitmap: the thermogram owns the one it is given and frees it.
    void SetSolidDib(CDIBWrapper* dib);
    CDIBWrapper* GetSolidDib() const { return m_rendered; }
    void FreeDib();

    // The cached histograms of the central part of the image (4096 bins, a border of a sixteenth
    // of each side left out, sampled with StandardScaleFactor), built on first request; returned
    // as they are when the pixels they need are missing. The raw one counts raw values.
    CHistogram& GetTemperatureHistogram();
    CHistogram& GetRawHistogram();

    // Display ranges, in the current unit. Each gives false when there is no range, with min and
    // max as far as computed (0 and -1 to start with).
    // The range of an e_PredefinedRangeType: preset, automatic (GetAutoRange) or full.
    bool GetRange(int type, double& min, double& max);
    // The automatic range rounded to a power of ten of about a fiftieth of its span; the
    // unrounded range is cached as signal values until Init.
    bool GetAutoRange(double& min, double& max);
    // The unrounded automatic range: the histogram window, else a trimmed minimum and maximum.
    bool CalculateAutoRange(double& min, double& max);
    // Minimum and maximum over every step-th row and column (a step below 1 counts as 1).
    bool CalculateMinMax(double& min, double& max, int step);
    // The sampling step of the automatic range and the cached histograms.
    int StandardScaleFactor() const;
    // 253.15 K in the current unit, or the full range minimum when there is a lower one.
    double LowerValidTemperature() const;

    // --- fields, in their fixed order ---
    ETPicFileType m_typeId = 0;
    ECameraId m_cameraId = 0;
    uint32_t m_presence = 0;
    uint32_t m_valueFlags = 0;
    int32_t m_correctionMode = 0;
    int32_t m_valueKind = vkTemperature;
    char m_fileTitle[kFileTitleSize] = {};
    char m_serial[kSerialSize] = {};
    int32_t m_width = 0;
    int32_t m_height = 0;
    // Images held in one thermogram of several images (super frames); at least 1.
    int32_t m_imageCount = 1;
    double m_displayMax = 0; // signal
    double m_displayMin = 0; // signal
    double m_fullMax = 0;
    double m_fullMin = 0;
    double m_currentMax = 0;
    double m_currentMin = 0;
    double m_roiMin = 0;
    double m_roiMax = -1;
    double m_ambient = 0;
    double m_emissivity = 1.0;
    double m_transmission = 1.0;
    double m_distance = 0;
    double m_humidity = 0.5;
    double m_atmosphere = 0;
    double m_dewPoint = 0;
    double m_extOptTemperature = 0;
    double m_extOptTransmission = 1.0;
    double m_furtherTemperature = 0;
    double m_dateTime = 0; // OLE automation date
    char m_message[kMessageSize] = {};
    char m_unit[kUnitSize] = {};
    float m_A[5] = {};
    float m_B[5] = {};
    double m_sensitivity = 0; // a difference
    double m_signalBase = 0;
    int64_t m_calibrationTable = -1;
    WORD* m_raw = nullptr;
    WORD m_rawMin = 0;
    WORD m_rawMax = 0;
    double* m_signal = nullptr;       // the 64-bit pixel buffer; meaning set by the image type
    double* m_temperatures = nullptr; // current unit; the invalid marker where no temperature
    void* m_further1 = nullptr;
    void* m_further2 = nullptr;
    CDIBWrapper* m_rendered = nullptr;
    CDIBWrapper* m_visual = nullptr;
    IKaloAllocator* m_allocator = nullptr;
    IUserData* m_userData = nullptr;
    std::set<CString> m_texts;
    CGPSFrame* m_gps = nullptr;
    CRefcountPtr<IRefCounterBase> m_metadata;
    double m_autoLow = 0;   // signal
    double m_autoHigh = -1; // signal
    CHistogram m_rawHistogram{kHistogramBins};
    CHistogram m_tempHistogram{kHistogramBins};
    CRefcountPtr<IRefCounterBase> m_automationState; // a KaloAutomationState of a live frame, or null
    double* m_imageFiltered = nullptr;               // temperatures after the image's own filters
    ThermoPixelInfo* m_pixelInfo = nullptr;          // per-pixel emissivity and ambient, or null
    // Added to every pixel's signal by the image types that support a reference correction while
    // temperatures are computed; a correction filter sets it for the length of its run.
    double m_intensityOffset = 0;
    // Seconds the frame covers (a frame built from several, or the time since the previous live
    // frame); 0 when not known.
    double m_timeSpan = 0;
    // The camera's 16-bit signed frame number; it holds a value only while the presence word is
    // non-zero.
    int16_t m_metadataNumber = 0;
    uint16_t m_metadataNumberPresence = 0;
    // Further values the camera attached to the frame (items 0 to 2), or null.
    CRefcountPtr<KaloMetadataValues> m_metadataValues;

protected:
    CThermo();
    ~CThermo() override;

private:
    CThermo(const CThermo&) = delete;
    CThermo& operator=(const CThermo&) = delete;
    void FreeBitmaps();
};

// The marker of a pixel without a valid temperature: the smallest positive subnormal double.
double InvalidTemperature();
bool IsInvalidTemperature(double value);

// Text fields of fixed size. Both stop at a NUL of the source and never split a UTF-8 sequence.
// The first n bytes of text, trimmed at both ends; destination needs n + 1 bytes.
void CopyTrimmedText(char* destination, const char* text, int n);
// At most size - 1 bytes of text, terminated.
void CopyTextField(const char* text, char* destination, int size);

// Raw-buffer helpers of the format readers. Strides are in pixels; the rectangle lies inside the
// buffer.
void FlipRawRowsVertically(int stride, const RECT& rect, WORD* pixels);
void FlipRgbRowsVertically(int stride, const RECT& rect, BYTE* bytes);
// Completes an image of which only the pixels whose coordinates both have the given parity (0 or
// 1) were measured: measured rows first along x, then the missing rows from their neighbours.
void InterpolateInterlacedRaw(WORD* pixels, int width, int height, int phase);

} // namespace quarnet
