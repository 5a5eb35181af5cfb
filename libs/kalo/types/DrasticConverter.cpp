/*
 * Stores the temperatures of a thermogram as 16-bit digits on a linear scale and turns them back:
 * temperature = m_A[1] * digit + m_signalBase, with m_A[2] as the largest valid digit. For
 * writing, ComputeEncoding scans the source for its range and EncodePixels rounds each pixel to a
 * digit; SaveRecords skips the second step when the source's own digits can be reused. For
 * reading, LoadRecord fills the same fields and RawToTemperature applies them through a shared
 * table. With vfTemperatureMetric set, the scale is in kelvin while callers see the current unit.
 */
#include "kalo/types/DrasticConverter.h"

#include "basalt/CheckedReader.h"
#include "basalt/Stream.h"
#include "kalo/core/ConversionTableCache.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "win/Exception.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>

namespace quarnet
{

namespace
{

constexpr ETPicFileType kUniversalId = kTypeUniversal;

// Digit and signal are the same number in this encoding, so one function serves both directions
// between them; it neither rounds nor clamps.
double Identity(const CThermo*, const double* value)
{
    return *value;
}

// With base 273.15 and resolution 0.01, the value 2000 gives 293.15 K, which is 20 when the
// current unit is Celsius. The digit range is not checked here; Decode does that.
double SignalToTemperature(const CThermo* thermo, const double* value)
{
    double t = static_cast<double>(thermo->m_A[1]) * *value + thermo->m_signalBase;
    if (thermo->m_valueFlags & CThermo::vfTemperatureMetric)
        t = CurrentTemperatureUnit().FromKelvin(&t);
    return t;
}

double TemperatureToSignal(const CThermo* thermo, const double* value)
{
    double t = *value;
    // The base is in kelvin, so the unit must be converted before the base is subtracted.
    if (thermo->m_valueFlags & CThermo::vfTemperatureMetric)
        t = CurrentTemperatureUnit().ToKelvin(&t);
    const double r = thermo->m_A[1];
    // A uniform image has no resolution: every value decodes to the base.
    return r != 0 ? (t - thermo->m_signalBase) / r : 0.0;
}

// Rows are padded to an even number of words: a width of 5 takes 6, a width of 6 stays 6.
int EvenWidth(int width)
{
    return width + (width & 1);
}

bool UsableTemperature(double t)
{
    return std::isfinite(t) && !IsInvalidTemperature(t);
}

// The temperatures of a source thermogram, pixel by pixel, from one of the three places they can
// come from.
class CSourceTemperatures
{
public:
    // Only pointers are kept, so the source and its buffers must outlive this object. When both
    // buffers are passed, At prefers the doubles; with neither, the source must have raw pixels.
    CSourceTemperatures(const CThermo* source, const double* doubles, const float* floats)
        : m_source(source), m_doubles(doubles), m_floats(floats)
    {
        if (!doubles && !floats)
        {
            if (!source->m_raw)
                AfxThrowInvalidArgException();
            m_type = CKalo::GetType(source->m_typeId);
            if (m_type)
            {
                m_rawToSignal = m_type->GetRawToSignal(source);
                m_signalToTemperature = m_type->GetSignalToTemperature(source);
            }
            // Raw rows may carry padding and need their own stride, whereas the double and float
            // buffers are indexed by m_width.
            m_stride = source->RawDataWidth();
        }
    }

    bool FromRaw() const { return !m_doubles && !m_floats; }

    double At(int x, int y) const
    {
        if (m_doubles)
            return m_doubles[static_cast<size_t>(y) * m_source->m_width + x];
        if (m_floats)
            return m_floats[static_cast<size_t>(y) * m_source->m_width + x];
        return OfRaw(m_source->m_raw[static_cast<size_t>(y) * m_stride + x]);
    }

    double OfRaw(WORD raw) const
    {
        // An unknown file type is no error here: each of its pixels reads as 0.
        if (!m_type)
            return 0;
        const double value = raw;
        const double signal = m_rawToSignal(m_source, &value);
        return m_signalToTemperature(m_source, &signal);
    }

private:
    const CThermo* m_source;
    const double* m_doubles;
    const float* m_floats;
    CKaloType* m_type = nullptr;
    KaloConversion m_rawToSignal = nullptr;
    KaloConversion m_signalToTemperature = nullptr;
    int m_stride = 0;
};

// Base and resolution are in kelvin when metric is set. The flag reencode stays true unless the
// source's digits can be written unchanged.
struct CEncoding
{
    double base = 0;
    float resolution = 0;
    double range = CDrasticConverterT1::kDigitRange;
    bool metric = false;
    bool reencode = true;
};

// The slack of 1e-5 lets a recorded limit differ by rounding: against an upper end of 100, a limit
// of 100.000005 passes and 100.001 does not.
bool Within(double lo, double hi, double a, double b)
{
    return a >= lo - 1e-5 && b <= hi + 1e-5;
}

// Whether an already universal source can be written as it is: its own encoding covers its
// values and ranges, and no pixel is stored above the digit range (an invalid pixel).
bool CoveredByOwnEncoding(const CThermo* source, double a, double b, WORD largestRaw)
{
    // The digits would be written just as they lie in memory, so the rows must already have the
    // even width.
    if (source->m_typeId != kUniversalId || !(source->m_valueFlags & CThermo::vfEvenRawWidth))
        return false;
    const double digits = source->m_A[2];
    // The same limit as in Decode: with m_A[2] = 60000, a digit of 60001 counts as invalid.
    if (largestRaw > digits + 0.5)
        return false;
    double lo = source->m_signalBase;
    double hi = digits * static_cast<double>(source->m_A[1]) + source->m_signalBase;
    if (source->m_valueFlags & CThermo::vfTemperatureMetric)
    {
        // The pixel range and the recorded ranges are in the current unit, so the ends of the
        // scale are brought there before comparing.
        lo = CurrentTemperatureUnit().FromKelvin(&lo);
        hi = CurrentTemperatureUnit().FromKelvin(&hi);
    }
    // Negating the whole test makes a NaN at either end count as not covered.
    if (!(lo <= a && b <= hi))
        return false;
    if ((source->m_presence & CThermo::pfCurrentRange) && !Within(lo, hi, source->m_currentMin, source->m_currentMax))
        return false;
    if ((source->m_presence & CThermo::pfFullRange) && !Within(lo, hi, source->m_fullMin, source->m_fullMax))
        return false;
    return true;
}

CEncoding ComputeEncoding(const CThermo* source, const CSourceTemperatures& temperatures)
{
    // Infinities the wrong way round stand for an empty range: the first valid pixel replaces
    // both, and a <= b stays false if there is none.
    double a = std::numeric_limits<double>::infinity();
    double b = -a;
    WORD largestRaw = 0;
    const int stride = source->RawDataWidth();
    for (int y = 0; y < source->m_height; ++y)
        for (int x = 0; x < source->m_width; ++x)
        {
            const double t = temperatures.At(x, y);
            // Taken before invalid pixels are skipped, so that a digit above the range is noticed
            // and forces new digits.
            if (temperatures.FromRaw())
                largestRaw = std::max(largestRaw, source->m_raw[static_cast<size_t>(y) * stride + x]);
            // Invalid pixels are stored as the marker value and take no part in the range.
            if (!UsableTemperature(t))
                continue;
            a = std::min(a, t);
            b = std::max(b, t);
        }
    CEncoding encoding;
    // Decided on the range of the pixels alone, before it is widened, because CoveredByOwnEncoding
    // checks the recorded ranges separately and with slack.
    encoding.reencode = !temperatures.FromRaw() || !(a <= b) || !CoveredByOwnEncoding(source, a, b, largestRaw);
    // Both values go into both comparisons, so a range recorded with its ends swapped still widens
    // correctly.
    auto widen = [&](double lo, double hi)
    {
        a = std::min({a, lo, hi});
        b = std::max({b, lo, hi});
    };
    if (source->m_presence & CThermo::pfCurrentRange)
        widen(source->m_currentMin, source->m_currentMax);
    if (source->m_presence & CThermo::pfFullRange)
        widen(source->m_fullMin, source->m_fullMax);
    // Without this the infinities would reach base and resolution.
    if (!(a <= b))
        a = b = 0; // nothing valid at all: any encoding will do
    if (source->m_valueFlags & CThermo::vfTemperatureMetric)
    {
        a = CurrentTemperatureUnit().ToKelvin(&a);
        b = CurrentTemperatureUnit().ToKelvin(&b);
        encoding.metric = true;
    }
    encoding.base = a;
    // Narrowed to float at once because m_A[1] is a float: EncodePixels then divides by the very
    // value that decoding multiplies by. A uniform image gives 0.
    encoding.resolution = static_cast<float>((b - a) / CDrasticConverterT1::kDigitRange);
    return encoding;
}

// The metric flag is cleared as well as set, since the target may still carry it from earlier
// contents.
void ApplyEncoding(CThermo* target, const CEncoding& encoding)
{
    target->m_signalBase = encoding.base;
    target->m_A[1] = encoding.resolution;
    target->m_A[2] = static_cast<float>(encoding.range);
    target->m_valueFlags |= CThermo::vfUniversalParameters;
    if (encoding.metric)
        target->m_valueFlags |= CThermo::vfTemperatureMetric;
    else
        target->m_valueFlags &= ~uint32_t(CThermo::vfTemperatureMetric);
}

// Fills width x height pixels into rows of EvenWidth(width) words (the padding word is 0).
void EncodePixels(const CEncoding& encoding, const CThermo* source, const CSourceTemperatures& temperatures, WORD* out,
                  WORD& smallest, WORD& largest)
{
    const int width = source->m_width;
    const int stride = EvenWidth(width);
    const double r = encoding.resolution;
    smallest = 65535;
    largest = 0;
    for (int y = 0; y < source->m_height; ++y)
    {
        WORD* row = out + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x)
        {
            double t = temperatures.At(x, y);
            // An invalid pixel keeps the highest word, which also enters the extremes: one such
            // pixel makes largest 65535.
            WORD value = 65535;
            if (UsableTemperature(t))
            {
                if (encoding.metric)
                    t = CurrentTemperatureUnit().ToKelvin(&t);
                // With base 273.15 and resolution 0.01, 293.154 K gives about 2000.4 and is stored
                // as 2000. At resolution 0 each valid pixel becomes digit 0, which decodes to the
                // base.
                const double s = r != 0 ? std::round((t - encoding.base) / r) : 0.0;
                // Clamped first, because converting a double outside the range of a WORD is
                // undefined.
                value = static_cast<WORD>(std::clamp(s, 0.0, 65535.0));
            }
            row[x] = value;
            smallest = std::min(smallest, value);
            largest = std::max(largest, value);
        }
        // The padding word is written explicitly so that no leftover memory ends up in a saved
        // file; it takes no part in the extremes.
        if (stride > width)
            row[width] = 0;
    }
}

// An image of 5 by 3 needs 6 * 3 = 18 words. Sizes of zero or less are refused before the cast,
// which would turn a negative one into a huge count.
size_t EncodedWords(const CThermo* thermo)
{
    if (thermo->m_width <= 0 || thermo->m_height <= 0)
        AfxThrowInvalidArgException();
    return static_cast<size_t>(EvenWidth(thermo->m_width)) * static_cast<size_t>(thermo->m_height);
}

void WriteDouble(IOStream* stream, const char* name, double value)
{
    stream->BeginRecordOut(name);
    stream->WriteDbl(value, -1);
}

void WritePixels(IOStream* stream, const WORD* pixels, size_t words)
{
    // The length in bytes is passed as an int, so the words are limited to half of INT_MAX before
    // they are doubled.
    if (words > static_cast<size_t>(INT_MAX) / 2)
        AfxThrowArchiveException(CArchiveException::bufferFull, stream->GetPath().GetString());
    stream->BeginRecordOut("imagebits");
    stream->WriteBin(pixels, static_cast<int>(words * 2), IOStream::e_PackDefault);
}

// Lets a unique_ptr hand the words back to the allocator they came from, also when writing throws.
struct CFreeWith
{
    IKaloAllocator* allocator;
    void operator()(WORD* p) const { allocator->Free(p); }
};

IKaloAllocator* AllocatorOf(const CThermo* thermo)
{
    return thermo->m_allocator ? thermo->m_allocator : &CThermo::DefaultAllocator();
}

} // namespace

void CDrasticConverterT1::GetName(CString& name) const
{
    name = "TCONV_T1";
}

// Digits are whole numbers, so the margin of 0.5 separates the last valid digit from the next one
// even if m_A[2] is slightly off.
double CDrasticConverterT1::Decode(const CThermo* thermo, double value)
{
    if (value - static_cast<double>(thermo->m_A[2]) > 0.5)
        return InvalidTemperature();
    return SignalToTemperature(thermo, &value);
}

void CDrasticConverterT1::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) const
{
    // A signal buffer takes precedence over the raw pixels. Its rows are m_width long, without the
    // padding word that raw rows have.
    if (thermo->m_signal)
    {
        // The 64-bit buffer holds signal values: the same rule, value by value.
        const int width = rect->right - rect->left, height = rect->bottom - rect->top;
        if (width <= 0 || height <= 0)
            return;
        const double* corner =
            thermo->m_signal + static_cast<size_t>(rect->top) * thermo->m_width + static_cast<size_t>(rect->left);
        // The pointer is already moved to the corner, hence the rectangle from 0,0; the output
        // begins at out[0] whatever the position of the rectangle.
        ConvertSignalsToTemperatures(thermo->m_width, outStride, RECT{0, 0, width, height}, corner, out, thermo);
        return;
    }
    RawToTemperature(thermo, thermo->m_raw, EvenWidth(thermo->m_width), out, outStride, rect);
}

void CDrasticConverterT1::RawToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                           int outStride, const RECT* rect) const
{
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0)
        return;
    // Without raw pixels the requested area is filled with the invalid marker, so the caller does
    // not read stale values.
    if (!raw)
    {
        for (int y = 0; y < height; ++y)
            std::fill_n(out + static_cast<size_t>(y) * outStride, width, InvalidTemperature());
        return;
    }
    // The table of these parameters from the shared cache, read under its lock: another caller's
    // eviction could free it otherwise.
    const WORD* corner = raw + static_cast<size_t>(rect->top) * rawStride + static_cast<size_t>(rect->left);
    CConversionTableCache::Lock lock(UniversalConversionCache());
    const double* table = GetCachedConversionTable(thermo);
    // For left 2, top 1 and a stride of 6 words, reading starts at word 8. The lock lives until
    // the function returns and so covers this use of the table.
    ApplyConversionTable(rawStride, outStride, RECT{0, 0, width, height}, corner, out, table);
}

void CDrasticConverterT1::Encode(CThermo* target, const CThermo* source, const double* doubles,
                                 const float* floats) const
{
    const CSourceTemperatures temperatures(source, doubles, floats);
    const CEncoding encoding = ComputeEncoding(source, temperatures);
    target->m_width = source->m_width;
    target->m_height = source->m_height;
    target->m_valueFlags |= CThermo::vfEvenRawWidth;
    ApplyEncoding(target, encoding);
    // The call takes no size, so width, height and the even-width flag are set on the target
    // beforehand.
    if (!target->AllocRawData())
        AfxThrowMemoryException();
    EncodePixels(encoding, source, temperatures, target->m_raw, target->m_rawMin, target->m_rawMax);
    target->m_presence |= CThermo::pfRawMinMax;
}

KaloConversion CDrasticConverterT1::GetRawToSignal() const
{
    return Identity;
}

KaloConversion CDrasticConverterT1::GetSignalToTemperature() const
{
    return SignalToTemperature;
}

KaloConversion CDrasticConverterT1::GetTemperatureToSignal() const
{
    return TemperatureToSignal;
}

KaloConversion CDrasticConverterT1::GetSignalToRaw() const
{
    return Identity;
}

void CDrasticConverterT1::SaveRecords(IOStream* stream, const CThermo* thermo, const double* temperatures) const
{
    const CSourceTemperatures values(thermo, temperatures, nullptr);
    const CEncoding encoding = ComputeEncoding(thermo, values);
    // The digits are written unchanged, so saving such a thermogram again loses nothing to
    // rounding. Passing a temperature buffer rules this path out, since its values need not match
    // the digits.
    if (!encoding.reencode)
    {
        WriteDouble(stream, "temp_base_k", thermo->m_signalBase);
        WriteDouble(stream, "resolution_k", thermo->m_A[1]);
        WriteDouble(stream, "digit_range", thermo->m_A[2]);
        WritePixels(stream, thermo->m_raw, EncodedWords(thermo));
        return;
    }
    WriteDouble(stream, "temp_base_k", encoding.base);
    WriteDouble(stream, "resolution_k", encoding.resolution);
    WriteDouble(stream, "digit_range", encoding.range);
    const size_t words = EncodedWords(thermo);
    IKaloAllocator* allocator = AllocatorOf(thermo);
    // The thermogram is const and keeps its own pixels; the new digits go to a temporary buffer.
    std::unique_ptr<WORD, CFreeWith> buffer(allocator->AllocWords(words), CFreeWith{allocator});
    if (!buffer)
        AfxThrowMemoryException();
    WORD smallest = 0, largest = 0;
    EncodePixels(encoding, thermo, values, buffer.get(), smallest, largest);
    WritePixels(stream, buffer.get(), words);
}

// Returns false for a name it does not know, without reading the record. Width and height must
// already be set on the thermogram when "imagebits" arrives, because the length is checked against
// them.
bool CDrasticConverterT1::LoadRecord(IIStream* stream, const CString& name, CThermo* thermo, unsigned flags) const
{
    thermo->m_valueFlags |= CThermo::vfUniversalParameters;
    if (name == "temp_base_k")
        thermo->m_signalBase = stream->ReadDbl();
    else if (name == "resolution_k")
        thermo->m_A[1] = static_cast<float>(stream->ReadDbl());
    else if (name == "digit_range")
        thermo->m_A[2] = static_cast<float>(stream->ReadDbl());
    else if (name == "imagebits")
    {
        if (!(flags & CKalo::lfPixels))
        {
            // A caller that wants no pixels still gets true: the record counts as handled.
            stream->SkipRecord();
            return true;
        }
        int kind = 0;
        const void* data = nullptr;
        int length = 0;
        stream->ReadValue(kind, data, length);
        const int width = thermo->m_width;
        const int height = thermo->m_height;
        // Computed in 64 bits so that large dimensions do not overflow: 5 by 3 pixels need 6 * 3 *
        // 2 = 36 bytes. Sizes of zero or less are refused below whatever this yields.
        const uint64_t expected = static_cast<uint64_t>(EvenWidth(width)) * static_cast<uint64_t>(height) * 2;
        // The item is already in memory, so a matching length also bounds the allocation below.
        if (kind != IStream::e_Binary || width <= 0 || height <= 0 || static_cast<uint64_t>(length) != expected)
            AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath().GetString());
        thermo->m_valueFlags |= CThermo::vfEvenRawWidth;
        if (!thermo->AllocRawData())
            AfxThrowMemoryException();
        const auto* bytes = static_cast<const unsigned char*>(data);
        const size_t words = static_cast<size_t>(expected / 2);
        // The words are put together from bytes, so the item in the stream need not be aligned for
        // WORD access.
        for (size_t i = 0; i < words; ++i)
            thermo->m_raw[i] = LoadU16(bytes + 2 * i, false);
        WORD smallest = 65535, largest = 0;
        const int stride = EvenWidth(width);
        // Only the first width words of a row count; a padding word of 0 would otherwise pull the
        // minimum down to 0.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const WORD v = thermo->m_raw[static_cast<size_t>(y) * stride + x];
                smallest = std::min(smallest, v);
                largest = std::max(largest, v);
            }
        thermo->m_rawMin = smallest;
        thermo->m_rawMax = largest;
        thermo->m_presence |= CThermo::pfRawMinMax;
    }
    else
        return false;
    return true;
}

namespace
{
// Statics inside a function are built on the first call, so a registration from another file's
// static initialiser finds the list ready, with T1 in it.
std::vector<CDrasticConverter*>& Converters()
{
    static CDrasticConverterT1 t1;
    static std::vector<CDrasticConverter*> converters{&t1};
    return converters;
}

// T1 is in the registry before main runs, as the types expect.
[[maybe_unused]] const bool g_converterRegistry = (Converters(), true);
} // namespace

const std::vector<CDrasticConverter*>& GetDrasticConverters()
{
    return Converters();
}

// The list keeps the bare pointer and does not own it, so a converter must live as long as lookups
// happen. Null and repeated registrations are ignored.
void RegisterDrasticConverter(CDrasticConverter* converter)
{
    auto& converters = Converters();
    if (!converter || std::find(converters.begin(), converters.end(), converter) != converters.end())
        return;
    // Inserting at the upper bound keeps the list sorted and puts a newcomer behind those of equal
    // order: 10 added to 0, 10, 20 lands just before 20.
    auto at = std::upper_bound(converters.begin(), converters.end(), converter,
                               [](const CDrasticConverter* a, const CDrasticConverter* b)
                               { return a->GetOrder() < b->GetOrder(); });
    converters.insert(at, converter);
}

// When two converters share a name, the one earlier in the order is found; an unknown name gives
// nullptr.
CDrasticConverter* FindDrasticConverter(const CString& name)
{
    for (CDrasticConverter* converter : Converters())
    {
        CString own;
        converter->GetName(own);
        if (own == name)
            return converter;
    }
    return nullptr;
}

} // namespace quarnet
