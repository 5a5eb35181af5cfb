/*
 * Holds a thermogram: its raw, signal and temperature planes, the parameters that lead from one to
 * the next, and cached histograms and ranges. The CKaloType found by m_typeId does the converting,
 * over planes in AllocTemps and Calculate and for single values in I2T, D2T, T2D and T2I.
 * AllocTemps records the inputs of its conversion, so that a Calculate over the whole plane can
 * skip the same work once. ResetHistograms drops the histograms and that record, which is needed
 * whenever pixels or temperatures are rewritten. FreeBuffers returns the planes to m_allocator and
 * then restores the defaults through Init.
 */
#include "kalo/core/Thermo.h"

#include "basalt/DIBWrapper.h"

#include "basalt/GPSFrame.h"
#include "basalt/OleDate.h"
#include "basalt/UserData.h"
#include "kalo/core/DisplayRange.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/ThermoConversion.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "win/Parallel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace quarnet
{

namespace
{
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Length of text up to its NUL, at most n bytes.
size_t BoundedLength(const char* text, size_t n)
{
    // Null counts as empty text, which lets both copy functions below take a null source.
    if (!text)
        return 0;
    const void* nul = std::memchr(text, '\0', n);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : n;
}

// Shortens a byte count so that the text does not end with an incomplete UTF-8 sequence, looking
// only at the bytes kept (the source may be a field without a terminator).
size_t Utf8Boundary(const char* text, size_t length)
{
    size_t lead = length;
    int continuations = 0;
    // Steps back over continuation bytes, those of the form 10xxxxxx, to the byte that leads them.
    // The limit of 4 stops a long run of such bytes, which is no valid character, from being
    // followed to the start.
    while (lead > 0 && continuations < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
    {
        --lead;
        ++continuations;
    }
    if (lead == 0)
        return length;
    const unsigned char c = static_cast<unsigned char>(text[lead - 1]);
    // The lead byte says how many continuation bytes should follow. For the bytes 61 E2 82 it asks
    // for 2 and finds 1, so the cut falls before E2 and the length returned is 1.
    const int needed = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c >= 0x80 && needed > continuations)
        return lead - 1;
    return length;
}

// Serial numbers keep the characters that file names and labels of every camera can carry.
bool IsSerialChar(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    // strchr also finds the terminating NUL of its list, so the NUL has to be excluded first.
    return c != '\0' && std::strchr(" _#+-=[](),.?!", c) != nullptr;
}
} // namespace

double InvalidTemperature()
{
    // The smallest positive double serves as the marker: it is far below the resolution of a
    // measured value and, unlike a NaN, it equals itself.
    return std::numeric_limits<double>::denorm_min();
}

bool IsInvalidTemperature(double value)
{
    // This needs denormal numbers to be honoured. In a floating-point mode that treats them as
    // zero, a real 0.0 would compare equal to the marker.
    return value == std::numeric_limits<double>::denorm_min();
}

// destination needs n + 1 bytes, because a NUL is written at destination[n]. White space is
// trimmed at both ends before the UTF-8 check, so the check looks at the last byte that is really
// copied.
void CopyTrimmedText(char* destination, const char* text, int n)
{
    if (!destination || n < 0)
        return;
    const size_t available = BoundedLength(text, static_cast<size_t>(n));
    size_t begin = 0;
    size_t end = available;
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    const size_t length = Utf8Boundary(text + begin, end - begin);
    if (length)
        std::memcpy(destination, text + begin, length);
    destination[length] = '\0';
    // Closes the field's last byte as well; bytes between the two NULs keep what they held.
    destination[n] = '\0';
}

void CopyTextField(const char* text, char* destination, int size)
{
    if (!destination || size <= 0)
        return;
    // size counts the terminating NUL here, while the n of CopyTrimmedText does not: a size of 8
    // takes up to 7 bytes of text.
    const size_t limit = static_cast<size_t>(size - 1);
    const size_t available = BoundedLength(text, limit);
    const size_t length = Utf8Boundary(text, available);
    if (length)
        std::memcpy(destination, text, length);
    destination[length] = '\0';
    destination[limit] = '\0';
}

namespace
{
// What a conversion of the pixels into temperatures reads from the thermogram and the program's
// state; doubles as their bit patterns, so that equal means an identical result.
struct ThermoConversionInputs
{
    int32_t typeId = 0;
    int32_t cameraId = 0;
    uint32_t presence = 0;
    uint32_t valueFlags = 0;
    int32_t correctionMode = 0;
    int32_t valueKind = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageCount = 0;
    int32_t unitIndex = 0;
    int64_t calibrationTable = 0;
    uint64_t values[14] = {};
    uint32_t factors[10] = {};
    char unit[CThermo::kUnitSize] = {};
    const void* buffers[7] = {};
    // The pixels themselves: a live source may write a new frame into the same buffers.
    uint64_t pixelFingerprint = 0;
    // Compares member by member. Anything new that a conversion reads has to be added here and in
    // CurrentConversionInputs, or a plane made with the old value would pass for a current one.
    bool operator==(const ThermoConversionInputs&) const = default;
};

// A 64-bit fingerprint of a buffer, in four independent lanes so that it runs at memory speed.
// Not a defence against forgery: it tells whether pixels were rewritten since they were converted.
uint64_t PixelFingerprint(const void* data, size_t bytes)
{
    // The multiplier is odd, so multiplying by it modulo 2^64 can be undone and two different lane
    // states never merge in that step.
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    uint64_t lanes[4] = {1, 2, 3, 4};
    const auto* p = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32)
        for (int lane = 0; lane < 4; ++lane)
        {
            uint64_t word;
            std::memcpy(&word, p + i + 8 * size_t(lane), sizeof word);
            lanes[lane] = (lanes[lane] ^ word) * kMultiplier;
        }
    // Starting from the byte count lets the length take part in the result. The loop then takes in
    // the last 0 to 31 bytes, which fill no block of 32.
    uint64_t tail = bytes;
    for (; i < bytes; ++i)
        tail = (tail ^ p[i]) * kMultiplier;
    uint64_t h = tail;
    for (uint64_t lane : lanes)
        h = (h ^ lane ^ (lane >> 29)) * kMultiplier;
    return h;
}

ThermoConversionInputs CurrentConversionInputs(const CThermo& t)
{
    ThermoConversionInputs in;
    in.typeId = t.m_typeId;
    in.cameraId = t.m_cameraId;
    // The shown range is written by every rendering, the dew point by every correction that
    // has humidity and air temperature (it follows from them): neither is an input of a conversion.
    in.presence = t.m_presence & ~uint32_t(CThermo::pfCurrentRange | CThermo::pfDewPoint);
    in.valueFlags = t.m_valueFlags;
    in.correctionMode = t.m_correctionMode;
    in.valueKind = t.m_valueKind;
    in.width = t.m_width;
    in.height = t.m_height;
    in.imageCount = t.m_imageCount;
    in.unitIndex = CurrentTemperatureUnitIndex();
    in.calibrationTable = t.m_calibrationTable;
    const double values[] = {t.m_fullMax,
                             t.m_fullMin,
                             t.m_ambient,
                             t.m_emissivity,
                             t.m_transmission,
                             t.m_distance,
                             t.m_humidity,
                             t.m_atmosphere,
                             t.m_extOptTemperature,
                             t.m_extOptTransmission,
                             t.m_furtherTemperature,
                             t.m_sensitivity,
                             t.m_signalBase,
                             t.m_intensityOffset};
    static_assert(std::size(values) == std::size(ThermoConversionInputs{}.values));
    // As bit patterns a NaN parameter equals itself; compared as doubles it would make the inputs
    // differ from themselves on each lookup.
    for (size_t i = 0; i < std::size(values); ++i)
        in.values[i] = std::bit_cast<uint64_t>(values[i]);
    for (size_t i = 0; i < 5; ++i)
    {
        in.factors[i] = std::bit_cast<uint32_t>(t.m_A[i]);
        in.factors[i + 5] = std::bit_cast<uint32_t>(t.m_B[i]);
    }
    std::memcpy(in.unit, t.m_unit, sizeof in.unit);
    const void* buffers[] = {t.m_raw,      t.m_signal,       t.m_further1, t.m_further2,
                             t.m_userData, t.m_temperatures, t.m_pixelInfo};
    static_assert(std::size(buffers) == std::size(ThermoConversionInputs{}.buffers));
    std::copy(std::begin(buffers), std::end(buffers), in.buffers);
    const size_t pixels = t.m_width > 0 && t.m_height > 0 ? size_t(t.m_width) * size_t(t.m_height) : 0;
    if (t.m_raw)
        in.pixelFingerprint = PixelFingerprint(t.m_raw, pixels * sizeof(WORD));
    // The factor 3 keeps the two planes from cancelling: with a plain exclusive or, two equal
    // fingerprints would give 0 whatever the pixels were.
    if (t.m_signal)
        in.pixelFingerprint ^= PixelFingerprint(t.m_signal, pixels * sizeof(double)) * 3;
    return in;
}

// The thermograms whose plane holds the conversion AllocTemps made, with its inputs. Entries live
// from that conversion to the first write of the plane, so the table stays small. Never destroyed:
// thermograms held by other static objects may go after it at exit.
struct KeptThermoConversions
{
    std::mutex lock;
    std::unordered_map<const CThermo*, ThermoConversionInputs> inputs;
};

KeptThermoConversions& KeptConversions()
{
    static auto* kept = new KeptThermoConversions;
    return *kept;
}

// True when the plane holds the kept conversion under the present inputs; forgets it either way,
// since whatever runs after a skipped repeat (the rest of a filter chain) writes the plane without
// saying so.
bool TakeThermoConversion(const CThermo& thermo)
{
    KeptThermoConversions& kept = KeptConversions();
    std::lock_guard guard(kept.lock);
    const auto found = kept.inputs.find(&thermo);
    if (found == kept.inputs.end())
        return false;
    const bool same = !thermo.m_pixelInfo && found->second == CurrentConversionInputs(thermo);
    kept.inputs.erase(found);
    return same;
}
} // namespace

void KeepThermoConversion(const CThermo* thermo)
{
    if (!thermo)
        return;
    // A per-pixel plane can change under an unchanged pointer: nothing is kept then.
    if (thermo->m_pixelInfo || !thermo->m_temperatures)
        return ForgetThermoConversion(thermo);
    KeptThermoConversions& kept = KeptConversions();
    // Gathered before the lock is taken, because the fingerprint reads whole pixel planes and
    // other thermograms would have to wait meanwhile.
    const ThermoConversionInputs inputs = CurrentConversionInputs(*thermo);
    std::lock_guard guard(kept.lock);
    kept.inputs[thermo] = inputs;
}

void ForgetThermoConversion(const CThermo* thermo)
{
    KeptThermoConversions& kept = KeptConversions();
    std::lock_guard guard(kept.lock);
    if (!kept.inputs.empty())
        kept.inputs.erase(thermo);
}

CThermo::CThermo()
{
    Init();
}

CThermo::~CThermo()
{
    FreeBuffers();
}

CRefcountPtr<CThermo> CThermo::Create()
{
    return CRefcountPtr<CThermo>(new CThermo);
}

IKaloAllocator& CThermo::DefaultAllocator()
{
    static CKaloAllocatorHeap heap;
    return heap;
}

// Sets the pointers to null without freeing what they point to, so owned memory has to be released
// first; FreeBuffers does that and then ends here. The histograms are not touched.
void CThermo::Init()
{
    m_typeId = 0;
    m_cameraId = 0;
    m_presence = 0;
    m_valueFlags = 0;
    m_correctionMode = 0;
    m_valueKind = vkTemperature;
    std::memset(m_fileTitle, 0, sizeof m_fileTitle);
    std::memset(m_serial, 0, sizeof m_serial);
    m_width = m_height = 0;
    m_imageCount = 1;
    m_displayMax = m_displayMin = 0;
    m_fullMax = m_fullMin = 0;
    m_currentMax = m_currentMin = 0;
    m_roiMin = 0;
    m_roiMax = -1;
    m_ambient = 0;
    m_emissivity = 1.0;
    m_transmission = 1.0;
    m_distance = 0;
    m_humidity = 0.5;
    m_atmosphere = 0;
    m_dewPoint = 0;
    m_extOptTemperature = 0;
    m_extOptTransmission = 1.0;
    m_furtherTemperature = 0;
    m_dateTime = 0;
    std::memset(m_message, 0, sizeof m_message);
    std::memset(m_unit, 0, sizeof m_unit);
    std::fill(std::begin(m_A), std::end(m_A), 0.0f);
    std::fill(std::begin(m_B), std::end(m_B), 0.0f);
    m_sensitivity = 0;
    m_signalBase = 0;
    m_calibrationTable = -1;
    m_raw = nullptr;
    m_rawMin = m_rawMax = 0;
    m_signal = nullptr;
    m_temperatures = nullptr;
    m_further1 = m_further2 = nullptr;
    m_rendered = m_visual = nullptr;
    m_allocator = &DefaultAllocator();
    m_userData = nullptr;
    m_texts.clear();
    m_gps = nullptr;
    m_metadata = nullptr;
    m_timeSpan = 0;
    m_metadataNumber = 0;
    m_metadataNumberPresence = 0;
    m_metadataValues = nullptr;
    // An upper end below the lower one means that no range is cached; GetAutoRange tests for this
    // and calculates one.
    m_autoLow = 0;
    m_autoHigh = -1;
    m_imageFiltered = nullptr;
    m_pixelInfo = nullptr;
    m_intensityOffset = 0;
    // The record is keyed by address. A new thermogram may be placed where a dead one was, and
    // must not inherit its entry.
    ForgetThermoConversion(this);
}

void CThermo::FreeBitmaps()
{
    // Each wrapper returns its block to the allocator it was made with.
    delete m_rendered;
    m_rendered = nullptr;
    delete m_visual;
    m_visual = nullptr;
}

void CThermo::FreeBuffers()
{
    // The planes have to go back before Init runs, since Init replaces m_allocator with the
    // default one.
    if (IKaloAllocator* allocator = m_allocator)
    {
        allocator->Free(m_temperatures);
        allocator->Free(m_further1);
        allocator->Free(m_raw);
        allocator->Free(m_signal);
        allocator->Free(m_further2);
        allocator->Free(m_imageFiltered);
        allocator->Free(m_pixelInfo);
    }
    m_imageFiltered = nullptr;
    m_pixelInfo = nullptr;
    m_temperatures = m_signal = nullptr;
    m_further1 = m_further2 = nullptr;
    m_raw = nullptr;
    FreeBitmaps();
    delete m_gps;
    m_gps = nullptr;
    delete m_userData;
    m_userData = nullptr;
    // The caches described the pixels just released.
    ResetHistograms();
    Init();
}

void CThermo::ResetHistograms()
{
    m_rawHistogram.Reset();
    m_tempHistogram.Reset();
    // Whoever says the pixels changed also says the temperatures no longer are a plain conversion.
    ForgetThermoConversion(this);
}

// Copies the description but no pixels: the plane pointers stay null after FreeBuffers. GPS data
// is duplicated because each thermogram deletes its own. The histograms and the cached automatic
// range are not taken over, so they are worked out anew from the pixels this thermogram gets.
void CThermo::CopyHeader(const CThermo* source)
{
    if (!source || source == this)
        return;
    // Releasing (not just forgetting) what this thermogram held, so a header copy over a loaded
    // thermogram leaks nothing.
    FreeBuffers();
    m_typeId = source->m_typeId;
    m_cameraId = source->m_cameraId;
    m_presence = source->m_presence;
    m_valueFlags = source->m_valueFlags;
    m_correctionMode = source->m_correctionMode;
    m_valueKind = source->m_valueKind;
    std::memcpy(m_fileTitle, source->m_fileTitle, sizeof m_fileTitle);
    std::memcpy(m_serial, source->m_serial, sizeof m_serial);
    m_width = source->m_width;
    m_height = source->m_height;
    m_imageCount = source->m_imageCount;
    m_displayMax = source->m_displayMax;
    m_displayMin = source->m_displayMin;
    m_fullMax = source->m_fullMax;
    m_fullMin = source->m_fullMin;
    m_currentMax = source->m_currentMax;
    m_currentMin = source->m_currentMin;
    m_roiMin = source->m_roiMin;
    m_roiMax = source->m_roiMax;
    m_ambient = source->m_ambient;
    m_emissivity = source->m_emissivity;
    m_transmission = source->m_transmission;
    m_distance = source->m_distance;
    m_humidity = source->m_humidity;
    m_atmosphere = source->m_atmosphere;
    m_dewPoint = source->m_dewPoint;
    m_extOptTemperature = source->m_extOptTemperature;
    m_extOptTransmission = source->m_extOptTransmission;
    m_furtherTemperature = source->m_furtherTemperature;
    m_dateTime = source->m_dateTime;
    std::memcpy(m_message, source->m_message, sizeof m_message);
    std::memcpy(m_unit, source->m_unit, sizeof m_unit);
    std::copy(std::begin(source->m_A), std::end(source->m_A), m_A);
    std::copy(std::begin(source->m_B), std::end(source->m_B), m_B);
    m_sensitivity = source->m_sensitivity;
    m_signalBase = source->m_signalBase;
    m_intensityOffset = source->m_intensityOffset;
    m_calibrationTable = source->m_calibrationTable;
    m_rawMin = source->m_rawMin;
    m_rawMax = source->m_rawMax;
    // Taken over once no plane is held any more; earlier, the old planes would be handed to an
    // allocator they did not come from.
    m_allocator = source->m_allocator;
    m_texts = source->m_texts;
    if (source->m_gps)
        m_gps = new CGPSFrame(*source->m_gps);
    m_metadata = source->m_metadata;
    m_timeSpan = source->m_timeSpan;
    m_metadataNumber = source->m_metadataNumber;
    m_metadataNumberPresence = source->m_metadataNumberPresence;
    m_metadataValues = source->m_metadataValues;
}

bool CThermo::IsTemperatureSelected() const
{
    return (m_presence & pfValueKind) == 0 || m_valueKind == vkTemperature;
}

CRect CThermo::GetImageRect() const
{
    return CRect(0, 0, m_width, m_height);
}

double CThermo::UTCDateTime() const
{
    // Starts as the local time, which is therefore the result if the conversion writes nothing.
    double utc = m_dateTime;
    LocalOleDateToUtc(&m_dateTime, &utc);
    return utc;
}

bool KaloMetadataValues::GetValue(int item, double& value) const
{
    // Bit number item of m_present tells whether the entry was set. The range test has to come
    // first, as a negative item would make the shift undefined. On false, value keeps what the
    // caller had in it.
    if (item < 0 || item >= kItemCount || !(m_present & (1u << item)))
        return false;
    value = m_values[item];
    return true;
}

void KaloMetadataValues::SetValue(int item, double value)
{
    if (item < 0 || item >= kItemCount)
        return;
    m_values[item] = value;
    m_present |= 1u << item;
}

void CThermo::Assign(const CThermo* source)
{
    if (!source || source == this)
        return;
    CopyHeader(source); // frees this thermogram's buffers first
    // Cloned after CopyHeader, whose FreeBuffers would delete the clone again, and cloned at all
    // because each thermogram deletes its own user data.
    if (source->m_userData)
        m_userData = source->m_userData->Clone();
}

int32_t CThermo::RawDataWidth() const
{
    // With the flag set, a width of 161 gives raw rows of 162 words. Row offsets into m_raw need
    // this width, while the temperature plane uses m_width.
    if ((m_valueFlags & vfEvenRawWidth) && (m_width & 1))
        return m_width + 1;
    return m_width;
}

bool CThermo::AllocRawData()
{
    if (!m_allocator)
        return false;
    // The old plane goes before the size is checked, so a failure from here on leaves the
    // thermogram without raw data. The histograms are reset with it because they counted those
    // pixels.
    m_allocator->Free(m_raw);
    m_raw = nullptr;
    ResetHistograms();
    const int32_t rowWidth = RawDataWidth();
    if (rowWidth <= 0 || m_height <= 0)
        return false;
    m_raw = m_allocator->AllocWords(static_cast<size_t>(rowWidth) * static_cast<size_t>(m_height));
    return m_raw != nullptr;
}

// Goes from raw value to signal to temperature with the two functions the image type picks for
// this thermogram; T2I takes the same two steps in reverse. For an unknown type this gives 0,
// where T2I gives m_rawMin.
double CThermo::I2T(double raw) const
{
    CKaloType* type = CKalo::GetType(m_typeId);
    if (!type)
        return 0;
    const double signal = type->GetRawToSignal(this)(this, &raw);
    return type->GetSignalToTemperature(this)(this, &signal);
}

double CThermo::D2T(double signal) const
{
    CKaloType* type = CKalo::GetType(m_typeId);
    if (!type)
        return 0;
    return type->GetSignalToTemperature(this)(this, &signal);
}

double CThermo::T2D(double temperature) const
{
    CKaloType* type = CKalo::GetType(m_typeId);
    if (!type)
        return 0;
    return type->GetTemperatureToSignal(this)(this, &temperature);
}

double CThermo::T2I(double temperature) const
{
    CKaloType* type = CKalo::GetType(m_typeId);
    if (!type)
        return m_rawMin;
    const double signal = type->GetTemperatureToSignal(this)(this, &temperature);
    return type->GetSignalToRaw(this)(this, &signal);
}

bool CThermo::HasFullRangeLimits(const CThermo* thermo)
{
    // Differences are excluded because the limits are absolute: a difference of 5 degrees is not
    // too low for a range that starts at 20.
    return thermo && (thermo->m_presence & pfFullRange) && (thermo->m_valueFlags & vfTemperatureMetric) &&
           !(thermo->m_valueFlags & vfValueDifference);
}

// The length is held to one less than the buffer, since CopyTrimmedText writes a NUL at that
// index. Unlike SetMessageText, this leaves the pfMessage bit alone.
void CThermo::SetTrimmedText(const char* text, int length)
{
    const int n = std::clamp(length, 0, kMessageSize - 1);
    CopyTrimmedText(m_message, text, n);
}

CString CThermo::GetMessageText() const
{
    return CString(m_message, static_cast<int>(strnlen(m_message, sizeof m_message)));
}

void CThermo::SetMessageText(const CString& text)
{
    CopyTextField(text.GetString(), m_message, kMessageSize);
    m_presence |= pfMessage;
}

// Repairs the serial number as well as judging it. One character outside the permitted set, such
// as a slash, clears the whole text, and an empty one is then filled with count zeros: a count of
// 4 gives 0000. False remains for an empty serial with a count of 0 or less.
bool CThermo::IsValidSerialText(int count)
{
    for (int i = 0; i < kSerialSize - 1 && m_serial[i]; ++i)
    {
        if (!IsSerialChar(m_serial[i]))
        {
            std::memset(m_serial, 0, sizeof m_serial);
            m_presence &= ~pfSerial;
            break;
        }
    }
    if (!m_serial[0])
    {
        const int zeros = std::clamp(count, 0, kSerialSize - 1);
        std::memset(m_serial, 0, sizeof m_serial);
        std::memset(m_serial, '0', static_cast<size_t>(zeros));
        m_presence |= pfSerial;
    }
    return m_serial[0] != '\0';
}

void FlipRawRowsVertically(int stride, const RECT& rect, WORD* pixels)
{
    if (!pixels || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    const size_t count = static_cast<size_t>(rect.right - rect.left);
    std::vector<WORD> row(count);
    // Swaps rows pairwise towards the middle; with 5 rows there are 2 swaps and the middle row
    // stays. Columns outside rect are not moved.
    for (int i = 0; i < (rect.bottom - rect.top) / 2; ++i)
    {
        WORD* upper = pixels + static_cast<ptrdiff_t>(rect.top + i) * stride + rect.left;
        WORD* lower = pixels + static_cast<ptrdiff_t>(rect.bottom - 1 - i) * stride + rect.left;
        std::copy_n(upper, count, row.data());
        std::copy_n(lower, count, upper);
        std::copy_n(row.data(), count, lower);
    }
}

void FlipRgbRowsVertically(int stride, const RECT& rect, BYTE* bytes)
{
    if (!bytes || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    const size_t count = static_cast<size_t>(rect.right - rect.left) * 3;
    std::vector<BYTE> row(count);
    for (int i = 0; i < (rect.bottom - rect.top) / 2; ++i)
    {
        // stride counts pixels, not bytes, so the whole index is scaled by 3 for the three bytes
        // of a pixel.
        BYTE* upper = bytes + 3 * (static_cast<ptrdiff_t>(rect.top + i) * stride + rect.left);
        BYTE* lower = bytes + 3 * (static_cast<ptrdiff_t>(rect.bottom - 1 - i) * stride + rect.left);
        std::copy_n(upper, count, row.data());
        std::copy_n(lower, count, upper);
        std::copy_n(row.data(), count, lower);
    }
}

// The measured pixels are those whose row and column both have the parity of phase. Measured rows
// are completed first, so that the rows between them can be averaged from full rows above and
// below. Doing the rows first would average columns that hold no data yet.
void InterpolateInterlacedRaw(WORD* pixels, int width, int height, int phase)
{
    if (!pixels || width < 2 || height < 2 || (phase != 0 && phase != 1))
        return;
    // Adds as unsigned because the sum of two words can need 17 bits. Halves are dropped: 10 and
    // 13 give 11.
    auto mean = [](WORD a, WORD b) { return static_cast<WORD>((static_cast<unsigned>(a) + b) / 2); };
    // The last column (row) is filled from its neighbour only when it was not measured itself;
    // with an odd size it may hold a measured value.
    const bool lastColumnMissing = ((width - 1) & 1) != phase;
    // Height 6 with phase 0 has measured rows 0, 2 and 4, so row 5 must be copied from row 4;
    // height 5 ends on the measured row 4.
    const bool lastRowMissing = ((height - 1) & 1) != phase;

    for (int y = phase; y < height; y += 2)
    {
        WORD* row = pixels + static_cast<ptrdiff_t>(y) * width;
        if (phase == 1)
            row[0] = row[1];
        for (int x = phase + 1; x < width - 1; x += 2)
            row[x] = mean(row[x - 1], row[x + 1]);
        if (lastColumnMissing)
            row[width - 1] = row[width - 2];
    }

    auto rowAt = [&](int y) { return pixels + static_cast<ptrdiff_t>(y) * width; };
    if (phase == 1)
        std::copy_n(rowAt(1), width, rowAt(0));
    for (int y = phase + 1; y < height - 1; y += 2)
    {
        WORD* row = rowAt(y);
        const WORD* above = rowAt(y - 1);
        const WORD* below = rowAt(y + 1);
        for (int x = 0; x < width; ++x)
            row[x] = mean(above[x], below[x]);
    }
    if (lastRowMissing)
        std::copy_n(rowAt(height - 2), width, rowAt(height - 1));
}

// --- histogram caches and display ranges ---

namespace
{

constexpr int kCacheBins = 4096;

// Smallest and largest of the values a thread saw; threads that saw none add nothing.
struct Extremes
{
    // Starting at the infinities lets the first value replace both ends. With no value at all min
    // stays above max, which is what Any tests.
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    bool Any() const { return min <= max; }
};

// Extremes of pixels[y * stride + x] over the sampled rows and columns that pass.
template <typename T, typename Pass>
Extremes SampleExtremes(const T* pixels, int stride, int width, int height, int step, const Pass& pass)
{
    concurrency::combinable<Extremes> perThread;
    concurrency::parallel_for(0, height, step,
                              [&](int y)
                              {
                                  // Each thread gathers into its own Extremes, so the loop needs
                                  // no lock; the results are merged after all rows are done.
                                  Extremes& e = perThread.local();
                                  const T* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
                                  for (int x = 0; x < width; x += step)
                                  {
                                      const double v = row[x];
                                      if (!pass(v))
                                          continue;
                                      // A NaN that passes the test changes neither end, because
                                      // std::min and std::max return their first argument when the
                                      // comparison is false.
                                      e.min = std::min(e.min, v);
                                      e.max = std::max(e.max, v);
                                  }
                              });
    Extremes all;
    perThread.combine_each(
        [&](const Extremes& e)
        {
            all.min = std::min(all.min, e.min);
            all.max = std::max(all.max, e.max);
        });
    return all;
}

} // namespace

CHistogram& CThermo::GetTemperatureHistogram()
{
    // A count of 0 stands for not yet calculated. A filled histogram is returned as it is, so
    // after a change of pixels it has to be emptied by ResetHistograms.
    if (m_tempHistogram.m_count != 0 || !m_temperatures)
        return m_tempHistogram;
    m_tempHistogram.SetBinCount(kCacheBins);
    // Leaves out a sixteenth at each border: of 640 by 480 pixels, columns 40 to 599 and rows 30
    // to 449 are counted.
    const RECT centre{m_width / 16, m_height / 16, m_width - m_width / 16, m_height - m_height / 16};
    CalculateHistogramRects(m_tempHistogram, {centre}, this, m_temperatures, m_width, m_height, StandardScaleFactor());
    return m_tempHistogram;
}

CHistogram& CThermo::GetRawHistogram()
{
    if (m_rawHistogram.m_count != 0 || !m_raw)
        return m_rawHistogram;
    m_rawHistogram.SetBinCount(kCacheBins);
    const RECT centre{m_width / 16, m_height / 16, m_width - m_width / 16, m_height - m_height / 16};
    // Raw rows may be padded, so the row step is RawDataWidth, while the rectangle stays within
    // the image's own width.
    CalculateRawHistogramRects(m_rawHistogram, {centre}, this, m_raw, RawDataWidth(), m_height, StandardScaleFactor(),
                               false);
    return m_rawHistogram;
}

double CThermo::LowerValidTemperature() const
{
    // 253.15 K is -20 degrees Celsius or -4 degrees Fahrenheit. A full range that begins lower
    // moves the limit down with it; one that begins higher does not raise it.
    const double lower = KelvinToCurrentUnit(253.15);
    if ((m_presence & pfFullRange) && m_fullMin < lower)
        return m_fullMin;
    return lower;
}

int CThermo::StandardScaleFactor() const
{
    // The sampling step: 640 by 480 gives 2 on both sides, so every second row and column is read.
    // The smaller factor counts, so that 1280 by 240, with factors 4 and 1, is still read in full.
    // Small images round to 0 or 1 and get 1.
    const double shorter = std::min(m_width, m_height);
    const double longer = std::max(m_width, m_height);
    const int a = static_cast<int>(std::round(shorter / 240.0));
    const int b = static_cast<int>(std::round(longer / 320.0));
    return std::max(1, std::min(a, b));
}

bool CThermo::GetRange(int type, double& min, double& max)
{
    // 0 and -1 form an empty range, so a type that sets nothing fails the test after the switch.
    min = 0;
    max = -1;
    switch (type)
    {
    case predefined_range_preset:
        if (m_presence & pfDisplayRange)
        {
            // The display limits are kept as signal and need converting, while the full-range
            // limits below are temperatures already.
            min = D2T(m_displayMin);
            max = D2T(m_displayMax);
        }
        break;
    case predefined_range_auto:
        return GetAutoRange(min, max);
    case predefined_range_full:
        if (m_presence & pfFullRange)
        {
            min = m_fullMin;
            max = m_fullMax;
        }
        break;
    default:
        break;
    }
    if (min >= max)
        return false;
    // Absolute temperatures are held between 0 K and 100000 K. Differences skip this, since they
    // may well be negative.
    if (!(m_valueFlags & vfValueDifference))
    {
        const double lo = KelvinToCurrentUnit(0), hi = KelvinToCurrentUnit(100000);
        min = std::clamp(min, lo, hi);
        max = std::clamp(max, lo, hi);
        // With a full range from -30, a preset of -50 to 100 becomes -30 to 100. The limit is
        // applied only if it lies below max, as the range would otherwise turn empty.
        const double lowerValid = LowerValidTemperature();
        if ((m_presence & pfFullRange) && lowerValid < max)
            min = std::max(min, lowerValid);
    }
    return max > min;
}

bool CThermo::GetAutoRange(double& min, double& max)
{
    bool cached = false;
    // The range is cached as signal, so each call turns it into temperatures with the parameters
    // then in force. If that leaves nothing between the ends, the range is calculated again.
    if (m_autoHigh > m_autoLow)
    {
        min = D2T(m_autoLow);
        max = D2T(m_autoHigh);
        cached = max > min;
    }
    if (!cached)
    {
        if (!CalculateAutoRange(min, max))
            return false;
        m_autoLow = T2D(min);
        m_autoHigh = T2D(max);
    }
    if (!(min < max))
        return false;
    // c is the power of ten at or below a fiftieth of the span, and both ends are rounded inwards
    // to multiples of it. For 20.37 to 34.82 the fiftieth is 0.289, so c is 0.1 and the range
    // becomes 20.4 to 34.8.
    const double c = std::pow(10.0, std::floor(std::log10((max - min) / 50)));
    max = std::floor(max / c) * c;
    min = std::ceil(min / c) * c;
    // A nearly uniform image gets at least one more degree of range: 20.2 to 20.8 becomes 19.7 to
    // 21.3.
    if (max - min < 1)
    {
        min -= 0.5;
        max += 0.5;
    }
    return true;
}

bool CThermo::CalculateAutoRange(double& min, double& max)
{
    min = 0;
    max = -1;
    CHistogram* h = nullptr;
    bool raw = false;
    // The temperature plane comes first, as it holds what was done to the temperatures after their
    // conversion. A raw histogram gives raw values, which still have to go through I2T.
    if (m_temperatures)
        h = &GetTemperatureHistogram();
    else if (m_raw)
    {
        h = &GetRawHistogram();
        raw = true;
    }
    if (h && h->m_count != 0)
    {
        // n counts the occupied bins and w is the number of bins looked at together: 1024 occupied
        // bins give 4, while fewer than 512 give 1. The threshold t shrinks as more bins share the
        // pixels; for 1024 it is 4 * 0.025 / 1024, about 0.0001.
        const int n = static_cast<int>(
            std::count_if(h->m_densities.begin(), h->m_densities.end(), [](double d) { return d > 0; }));
        const int w = n / 256 >= 2 ? n / 256 : 1;
        const double t = w * 0.025 / n;
        // The searches start at opposite ends and move inwards, so sparse outliers at the edges do
        // not stretch the range.
        const int lo = h->GetLargeBinIndex(t, w, 0, +1);
        const int hi = h->GetLargeBinIndex(t, w, h->m_bins - 1, -1);
        min = h->GetValue(lo);
        // Taking the bin after hi keeps the two ends apart even when both searches stop at the
        // same bin.
        max = h->GetValue(hi + 1);
        if (raw)
        {
            min = I2T(min);
            max = I2T(max);
        }
    }
    if (min >= max)
    {
        if (!CalculateMinMax(min, max, StandardScaleFactor()))
            return false;
        // The plain extremes include outliers, so a wide range loses 3 percent at the bottom and 1
        // percent at the top: 0 to 100 becomes 3 to 99. Spans of 10 or less are kept whole.
        if (max - min > 10)
        {
            const double span = max - min;
            min += 0.03 * span;
            max -= 0.01 * span;
        }
    }
    return max > min;
}

// Uses the first source there is: the temperature plane, then the recorded raw extremes, then the
// raw pixels. Raw extremes are converted after the search, which relies on I2T rising with the raw
// value. If no source gives a value, min stays above max and the result is false.
bool CThermo::CalculateMinMax(double& min, double& max, int step)
{
    min = 0;
    max = -1;
    // With a step of 0 the sampling loops would not advance.
    step = std::max(step, 1);
    if (m_width <= 0 || m_height <= 0)
        return false;
    const bool differences = (m_valueFlags & vfValueDifference) != 0;
    const bool full = (m_presence & pfFullRange) != 0;
    const double lowerValid = LowerValidTemperature();

    if (differences)
    {
        // Differences have no invalid marker and no physical limits.
        auto any = [](double) { return true; };
        Extremes e;
        if (m_temperatures)
            e = SampleExtremes(m_temperatures, m_width, m_width, m_height, step, any);
        else if (m_presence & pfRawMinMax)
            e = Extremes{static_cast<double>(m_rawMin), static_cast<double>(m_rawMax)};
        else if (m_raw)
            e = SampleExtremes(m_raw, RawDataWidth(), m_width, m_height, step, any);
        if (e.Any())
        {
            if (m_temperatures)
            {
                min = e.min;
                max = e.max;
            }
            else
            {
                min = I2T(e.min);
                max = I2T(e.max);
            }
        }
        return max > min;
    }

    if (m_temperatures)
    {
        const double lo = full ? lowerValid : KelvinToCurrentUnit(0);
        const double hi = KelvinToCurrentUnit(100000);
        const Extremes e = SampleExtremes(m_temperatures, m_width, m_width, m_height, step,
                                          [&](double v) { return !IsInvalidTemperature(v) && lo <= v && v <= hi; });
        min = e.Any() ? e.min : 0;
        max = e.Any() ? e.max : 0;
        // Also true for an image of one constant temperature, which has no spread to show. The
        // substitute runs from the lower limit to the full-range maximum, or over 300 degrees when
        // there is no full range.
        if (max <= min)
        {
            min = lo;
            max = full ? m_fullMax : lo + 300;
        }
    }
    else if (m_presence & pfRawMinMax)
    {
        min = I2T(m_rawMin);
        max = I2T(m_rawMax);
    }
    else if (m_raw)
    {
        double rawLo = 0;
        // The limit is turned into a raw value once, which saves converting each pixel. Clamping
        // to 65536, one above the largest word, lets a limit beyond the raw scale reject all
        // pixels, and a limit that is not a number rejects none.
        if (full)
        {
            const double limit = std::trunc(T2I(lowerValid));
            rawLo = std::isnan(limit) ? 0 : std::clamp(limit, 0.0, 65536.0);
        }
        const Extremes e =
            SampleExtremes(m_raw, RawDataWidth(), m_width, m_height, step, [&](double v) { return rawLo <= v; });
        if (e.Any())
        {
            min = I2T(e.min);
            max = I2T(e.max);
        }
    }
    // The raw sources have not been held to the lower limit in temperature yet. If even max lies
    // below it, min is left alone.
    if (full && max > lowerValid)
        min = std::max(min, lowerValid);
    return max > min;
}

bool CThermo::IsValidImage() const
{
    return m_width > 0 && m_height > 0 && (m_raw != nullptr || m_temperatures != nullptr || m_signal != nullptr);
}

namespace
{
size_t PixelCount(const CThermo& thermo)
{
    return (thermo.m_width > 0 && thermo.m_height > 0) ? size_t(thermo.m_width) * size_t(thermo.m_height) : 0;
}
} // namespace

void CopyValuePlane(const double* from, double* to, size_t n)
{
    constexpr size_t kBlock = 32768; // 256 KB
    // Rounds up, so 40000 values make two blocks of 32768 and 7232. Blocks do not overlap, which
    // lets them run in parallel; a single block is copied on the calling thread.
    const size_t blocks = (n + kBlock - 1) / kBlock;
    if (blocks < 2)
    {
        std::copy(from, from + n, to);
        return;
    }
    concurrency::parallel_for(size_t(0), blocks,
                              [&](size_t b)
                              {
                                  const size_t first = b * kBlock, last = std::min(n, first + kBlock);
                                  std::copy(from + first, from + last, to + first);
                              });
}

// False means an empty image or a failed allocation. With an unknown type, or without raw and
// signal pixels, no plane is made and the result is still true, so true alone does not mean that
// m_temperatures is set.
bool CThermo::AllocTemps(int withTemps, int withFiltered, IKaloAllocator* allocator)
{
    const size_t n = PixelCount(*this);
    if (n == 0)
        return false;
    // Another allocator is accepted while none of these planes is held, because FreeBuffers
    // returns them all to the one m_allocator.
    if (allocator != nullptr && allocator != m_allocator && !m_temperatures && !m_imageFiltered && !m_pixelInfo &&
        !m_raw && !m_signal)
        m_allocator = allocator;
    IKaloAllocator& heap = m_allocator ? *m_allocator : DefaultAllocator();
    m_allocator = &heap;
    bool ok = true;
    if ((withTemps || withFiltered) && !m_temperatures)
    {
        CKaloType* type = CKalo::GetType(m_typeId);
        if (type != nullptr && (m_raw || m_signal))
        {
            m_temperatures = heap.AllocDoubles(n);
            if (m_temperatures)
            {
                const RECT all{0, 0, m_width, m_height};
                type->RawToTemperature(this, m_temperatures, m_width, &all);
                // Recorded right after the conversion, while plane and inputs agree, so that a
                // Calculate into the same plane need not repeat it.
                KeepThermoConversion(this);
            }
            else
                ok = false;
        }
    }
    if (withFiltered && !m_imageFiltered && m_temperatures)
    {
        m_imageFiltered = heap.AllocDoubles(n);
        if (m_imageFiltered)
            CopyValuePlane(m_temperatures, m_imageFiltered, n);
        else
            ok = false;
    }
    return ok;
}

bool CThermo::AllocPixelInfo()
{
    const size_t n = PixelCount(*this);
    if (n == 0)
        return false;
    if (!m_pixelInfo)
    {
        IKaloAllocator& heap = m_allocator ? *m_allocator : DefaultAllocator();
        m_allocator = &heap;
        // An entry is exactly two doubles, which is why a plane of 2 * n doubles can hold n
        // entries. The test that follows keeps the doubling from wrapping round.
        static_assert(sizeof(ThermoPixelInfo) == 2 * sizeof(double));
        if (n > std::numeric_limits<size_t>::max() / 2)
            return false;
        m_pixelInfo = reinterpret_cast<ThermoPixelInfo*>(heap.AllocDoubles(n * 2));
        if (!m_pixelInfo)
            return false;
    }
    // Runs for an existing plane too, so calling this again sets each pixel back to the
    // thermogram's own emissivity and ambient temperature.
    std::fill(m_pixelInfo, m_pixelInfo + n, ThermoPixelInfo{m_emissivity, m_ambient});
    return true;
}

void CThermo::FreePixelInfo()
{
    if (m_pixelInfo && m_allocator)
        m_allocator->Free(m_pixelInfo);
    m_pixelInfo = nullptr;
}

bool CThermo::Calculate(double* values, const RECT& rect) const
{
    if (!values || m_width <= 0 || m_height <= 0 || !(m_raw || m_signal))
        return false;
    CKaloType* type = CKalo::GetType(m_typeId);
    if (!type)
        return false;
    // Accepts a rectangle with swapped edges and cuts it to the image: columns 10 to -5 become 0
    // to 10. If nothing is left, there is nothing to do and that counts as success.
    RECT clipped{std::max<LONG>(0, std::min(rect.left, rect.right)), std::max<LONG>(0, std::min(rect.top, rect.bottom)),
                 std::min<LONG>(m_width, std::max(rect.left, rect.right)),
                 std::min<LONG>(m_height, std::max(rect.top, rect.bottom))};
    if (clipped.left >= clipped.right || clipped.top >= clipped.bottom)
        return true;
    // Pointers into different arrays are compared as addresses.
    const auto at = [](const double* p) { return reinterpret_cast<uintptr_t>(p); };
    // values is taken as a whole plane starting at pixel (0, 0). Two ranges overlap when each
    // begins before the other ends, which also catches a destination that lies only partly in
    // m_temperatures.
    const uintptr_t bytes = size_t(m_width) * size_t(m_height) * sizeof(double);
    if (m_temperatures && at(values) < at(m_temperatures) + bytes && at(m_temperatures) < at(values) + bytes)
    {
        const bool whole = values == m_temperatures && clipped.left == 0 && clipped.top == 0 &&
                           clipped.right == m_width && clipped.bottom == m_height;
        // The call has to stand first. It also forgets the record, and a partial rectangle needs
        // that because it overwrites part of the plane; behind whole it would be skipped and leave
        // a stale record.
        if (TakeThermoConversion(*this) && whole)
            return true;
    }
    // The type gets the address of the rectangle's first pixel rather than of the plane, with
    // m_width as the step between rows.
    type->RawToTemperature(this, values + size_t(clipped.top) * size_t(m_width) + size_t(clipped.left), m_width,
                           &clipped);
    return true;
}

double CThermo::GetPixelValueT_Work(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0.0;
    // The plane is preferred to a fresh conversion, so changes made to the temperatures after they
    // were converted show up here.
    if (m_temperatures)
        return m_temperatures[size_t(y) * size_t(m_width) + size_t(x)];
    if (m_raw)
        return I2T(m_raw[size_t(y) * size_t(RawDataWidth()) + size_t(x)]);
    return 0.0;
}

void CThermo::SetSolidDib(CDIBWrapper* dib)
{
    // The thermogram owns its bitmap and deletes the previous one. Setting the same bitmap again
    // must do nothing, or m_rendered would point to a deleted object.
    if (dib == m_rendered)
        return;
    delete m_rendered;
    m_rendered = dib;
}

void CThermo::FreeDib()
{
    delete m_rendered;
    m_rendered = nullptr;
}

} // namespace quarnet
