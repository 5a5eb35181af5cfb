/*
 * Reads and writes the typed segments of a platform 2 thermogram and turns its calibration record
 * into a signal-temperature converter. CreateSegment picks the class for a type number; its Read
 * checks the payload before the kept bytes or values are replaced. CTCRTempTransformerOstrane
 * samples the record's rational function into a two-way table, shared between transformers with
 * equal coefficients and raw limit, and adds curve sections for the ambient signal. CheckFamily
 * has to succeed before the file's width and height mean anything. The checks rely on Fail not
 * returning, since the code after each one goes on as if the data were good.
 */
#include "kalo/formats/tcr/TCRImageOstraneFile.h"

#include "basalt/CheckedReader.h"
#include "basalt/DIBWrapper.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/tcr/KaloTypeTCR.h"
#include "win/Exception.h"
#include "win/File.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>

namespace quarnet::tcr
{
namespace
{
// The photo has one fixed size. ReadHeaderFields rejects other dimensions, so Read can size its
// buffers from these constants instead of from the file.
constexpr uint32_t kPhotoWidth = 640;
constexpr uint32_t kPhotoHeight = 480;
constexpr int kTextUnits = 32;

// Record fields are little-endian even in a big-endian container, hence the fixed false. Pixels
// and raw values may differ and go through LoadU16 with their own flag.
uint32_t U32LE(const uint8_t* p)
{
    return LoadU32(p, false);
}

float F32LE(const uint8_t* p)
{
    return LoadF32(p, false);
}

// A text of at most 32 UTF-16 units (little-endian), ended by its first 0 unit.
CString FixedText(const uint8_t* p)
{
    // A text that fills all 32 units has no terminator, so the loop bound is what ends it. The
    // caller must provide 64 readable bytes.
    std::u16string units;
    for (int i = 0; i < kTextUnits; ++i)
    {
        const uint16_t unit = LoadU16(p + 2 * i, false);
        if (unit == 0)
            break;
        units.push_back(static_cast<char16_t>(unit));
    }
    return FromUtf16(units);
}
} // namespace

// ---- type 3 ----

void CDataSegmentOstraneCameraInfo::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    if (length < kSize)
        in.Fail();
    std::array<uint8_t, kSize> bytes;
    in.Bytes(bytes.data(), bytes.size());
    // The second field is the size the record declares for itself. It may be larger than kSize,
    // but the extra bytes are not kept and Write puts out kSize bytes.
    if (U32LE(bytes.data()) > 2 || U32LE(bytes.data() + 4) < kSize)
        in.Fail();
    // Checked in a local array first, so a rejected payload leaves the earlier contents in place.
    m_bytes = bytes;
    // The three texts lie 64 bytes apart, at offsets 116, 180 and 244.
    for (int i = 0; i < 3; ++i)
        m_texts[static_cast<size_t>(i)] = FixedText(m_bytes.data() + 116 + 64 * i);
}

void CDataSegmentOstraneCameraInfo::Write(ITCRSegmentFile& writer)
{
    PayloadWriter(writer).Bytes(m_bytes.data(), m_bytes.size());
}

// ---- type 23 ----

void CDataSegmentOstranePPixelData::ReadHeaderFields(PayloadReader& in)
{
    // Leaves the reader just behind the header, where Read expects the values to begin. The flag
    // at offset 8 gives the byte order of the values alone; the header itself stays little-endian.
    if (in.Length() < kHeaderSize)
        in.Fail();
    uint8_t header[kHeaderSize];
    in.Bytes(header, sizeof header);
    const uint32_t width = U32LE(header + 12), height = U32LE(header + 16);
    if (U32LE(header) != 2 || U32LE(header + 4) != kHeaderSize || U32LE(header + 20) != 1 || width == 0 ||
        height == 0)
        in.Fail();
    m_width = width;
    m_height = height;
    m_bigEndianValues = U32LE(header + 8) != 0;
}

void CDataSegmentOstranePPixelData::ReadHeader(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    ReadHeaderFields(in);
}

void CDataSegmentOstranePPixelData::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    ReadHeaderFields(in);
    // The values must be in the payload and in the file before anything is allocated for them.
    const uint64_t count = static_cast<uint64_t>(m_width) * m_height;
    // Dividing the remaining bytes avoids doubling a count that could overflow 64 bits. For 320 x
    // 240 the count is 76800: 153600 remaining bytes pass, while 153599 halve to 76799 and fail.
    if (count > in.Remaining() / 2 || count > in.FileRemaining() / 2)
        in.Fail();
    std::vector<uint8_t> bytes(static_cast<size_t>(2 * count));
    in.Bytes(bytes.data(), bytes.size());
    std::vector<uint16_t> values(static_cast<size_t>(count));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = LoadU16(bytes.data() + 2 * i, m_bigEndianValues);
    m_values = std::move(values);
}

uint32_t CDataSegmentOstranePPixelData::GetSize()
{
    // Has to agree with what Write puts out: the header and two bytes per value. After ReadHeader
    // alone no values have been loaded, so the result does not describe the segment in the file.
    return kHeaderSize + static_cast<uint32_t>(2 * m_values.size());
}

void CDataSegmentOstranePPixelData::SetValues(uint32_t width, uint32_t height, std::vector<uint16_t> values)
{
    // The caller must pass width * height values in row order as the file keeps them; the count is
    // not compared here, and Write takes the dimensions and the data from separate members.
    m_width = width;
    m_height = height;
    m_bigEndianValues = false;
    m_values = std::move(values);
}

void CDataSegmentOstranePPixelData::Write(ITCRSegmentFile& writer)
{
    // The header is built anew, so fields not set below go out as zero, whatever the source file
    // held there. The byte order flag is kept, and the values are stored in that same order.
    uint8_t header[kHeaderSize] = {};
    StoreU32(header, 2, false);
    StoreU32(header + 4, kHeaderSize, false);
    StoreU32(header + 8, m_bigEndianValues ? 1 : 0, false);
    StoreU32(header + 12, m_width, false);
    StoreU32(header + 16, m_height, false);
    StoreU32(header + 20, 1, false);
    std::vector<uint8_t> bytes(2 * m_values.size());
    for (size_t i = 0; i < m_values.size(); ++i)
        StoreU16(bytes.data() + 2 * i, m_values[i], m_bigEndianValues);
    PayloadWriter out(writer);
    out.Bytes(header, sizeof header);
    out.Bytes(bytes.data(), bytes.size());
}

// ---- type 24 ----

CDataSegmentOstraneVLData::CDataSegmentOstraneVLData() = default;
// Defined here, where CDIBWrapper is a complete type, as destroying a unique_ptr to it requires.
CDataSegmentOstraneVLData::~CDataSegmentOstraneVLData() = default;

void CDataSegmentOstraneVLData::ReadHeaderFields(PayloadReader& in)
{
    if (in.Length() < kHeaderSize)
        in.Fail();
    uint8_t header[kHeaderSize];
    in.Bytes(header, sizeof header);
    // The length must match exactly, not just suffice, because the picture has a fixed size and is
    // stored unpacked.
    if (U32LE(header) != 1 || U32LE(header + 4) != kHeaderSize || U32LE(header + 12) != kPhotoWidth ||
        U32LE(header + 16) != kPhotoHeight || U32LE(header + 20) != 1 || in.Length() != kPayloadSize)
        in.Fail();
    m_photoWidth = static_cast<int32_t>(U32LE(header + 12));
    m_photoHeight = static_cast<int32_t>(U32LE(header + 16));
    // The offsets are taken as signed, so the infrared area can be shifted either way from the
    // centre: four FF bytes mean -1.
    m_dx = static_cast<int32_t>(U32LE(header + 24));
    m_dy = static_cast<int32_t>(U32LE(header + 28));
    m_areaWidth = static_cast<int32_t>(U32LE(header + 48));
    m_areaHeight = static_cast<int32_t>(U32LE(header + 52));
}

void CDataSegmentOstraneVLData::ReadHeader(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    ReadHeaderFields(in);
}

void CDataSegmentOstraneVLData::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    ReadHeaderFields(in);
    constexpr uint32_t rowBytes = 2 * kPhotoWidth;
    std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * kPhotoHeight);
    in.Bytes(pixels.data(), pixels.size());
    auto bitmap = std::make_unique<CDIBWrapper>(static_cast<int>(kPhotoWidth), static_cast<int>(kPhotoHeight));
    // Rows are addressed below with rowBytes, 2 * 640 = 1280, so a bitmap with any other stride
    // would be filled wrongly or overrun.
    if (bitmap->IsEmpty() || !bitmap->GetBits() || bitmap->m_stride != static_cast<int>(rowBytes))
        in.Fail();
    // Unlike the header, the pixels follow the container's byte order. They are stored
    // little-endian in the bitmap.
    const bool big = in.BigEndian();
    BYTE* bits = bitmap->GetBits();
    for (uint32_t row = 0; row < kPhotoHeight; ++row)
    {
        const uint8_t* source = pixels.data() + static_cast<size_t>(row) * rowBytes;
        // File row 0 is the top of the photo and lands in the last bitmap row, at 479 * 1280 =
        // 613120 bytes.
        BYTE* target = bits + static_cast<size_t>(kPhotoHeight - 1 - row) * rowBytes; // bottom-up
        for (uint32_t x = 0; x < kPhotoWidth; ++x)
            StoreU16(target + 2 * x, LoadU16(source + 2 * x, big), false);
    }
    m_bitmap = std::move(bitmap);
}

// Photos can be read but not written; a caller that tries gets an exception and not an empty
// segment.
void CDataSegmentOstraneVLData::Write(ITCRSegmentFile&)
{
    AfxThrowNotSupportedException();
}

void CDataSegmentOstraneVLData::GetInfraredArea(RECT* area) const
{
    if (area)
        *area = TcrCentredInfraredArea(m_photoWidth, m_photoHeight, m_areaWidth, m_areaHeight, m_dx, m_dy);
}

std::unique_ptr<CDIBWrapper> CDataSegmentOstraneVLData::TakeBitmap()
{
    // Ownership passes to the caller, so a second call returns null until Read has run again.
    return std::move(m_bitmap);
}

// ---- type 25 ----

void CDataSegmentOstranePaletteData::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    // A shorter payload would lend its last fields from the next segment.
    if (length < kSize)
        in.Fail();
    std::array<uint8_t, kSize> bytes;
    in.Bytes(bytes.data(), bytes.size());
    // As with the camera record, the declared size may exceed kSize, and just the first kSize
    // bytes are kept.
    if (U32LE(bytes.data()) > 3 || U32LE(bytes.data() + 4) < kSize)
        in.Fail();
    m_bytes = bytes;
}

void CDataSegmentOstranePaletteData::Write(ITCRSegmentFile& writer)
{
    PayloadWriter(writer).Bytes(m_bytes.data(), m_bytes.size());
}

float CDataSegmentOstranePaletteData::GetRangeMin() const
{
    return F32LE(m_bytes.data() + 32);
}

float CDataSegmentOstranePaletteData::GetRangeMax() const
{
    return F32LE(m_bytes.data() + 36);
}

// ---- type 85 ----

bool CDataSegmentOstraneCalibrationData::Validate(const uint8_t* r)
{
    // Expects kSize readable bytes at r. The first field is left to Read, which tests it
    // separately.
    auto u = [r](uint32_t offset) { return U32LE(r + offset); };
    auto f = [r](uint32_t offset) { return F32LE(r + offset); };
    auto finite = [&f](uint32_t offset) { return std::isfinite(f(offset)); };
    if (u(4) != kSize || u(12) != 44 || u(24) != kMethodTag)
        return false;
    for (uint32_t offset : {28u, 32u, 36u, 40u, 44u, 48u})
        if (!finite(offset))
            return false;
    // The calibrated range at 36 and 40 must span at least 5 degrees and start no lower than -250:
    // -20 to 120 passes, -20 to -16 does not.
    if (!(f(36) < f(40)) || !(f(28) < f(32)) || !(f(36) >= -250) || !(f(40) - f(36) >= 5))
        return false;
    // The curve fit range at 56 and 60 has to lie inside both the calibrated range and the range
    // at 28 and 32.
    if (!finite(56) || !finite(60) || !(f(56) < f(60)) || !(f(36) <= f(56)) || !(f(60) <= f(40)) ||
        !(f(28) <= f(56)) || !(f(60) <= f(32)))
        return false;
    // Nine coefficients, five of the numerator from 64 and four of the denominator from 84.
    for (uint32_t offset = 64; offset < 100; offset += 4)
        if (!finite(offset))
            return false;
    const uint32_t sections = u(100);
    if (sections < 1 || sections > 3)
        return false;
    // Each section takes 20 bytes, so two sections are checked from 104 up to 144. Unused sections
    // may hold anything.
    for (uint32_t offset = 104; offset < 104 + 20 * sections; offset += 4)
        if (!finite(offset))
            return false;
    return u(196) <= 65535 && u(200) <= 65535 && u(196) <= u(200);
}

void CDataSegmentOstraneCalibrationData::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    if (length < kSize)
        in.Fail();
    std::array<uint8_t, kSize> bytes{};
    in.Bytes(bytes.data(), bytes.size());
    if (U32LE(bytes.data()) != 1 || !Validate(bytes.data()))
        in.Fail();
    m_bytes = bytes;
}

void CDataSegmentOstraneCalibrationData::Write(ITCRSegmentFile& writer)
{
    PayloadWriter(writer).Bytes(m_bytes.data(), m_bytes.size());
}

uint32_t CDataSegmentOstraneCalibrationData::U32At(uint32_t offset) const
{
    return offset + 4 <= kSize ? U32LE(m_bytes.data() + offset) : 0;
}

float CDataSegmentOstraneCalibrationData::F32At(uint32_t offset) const
{
    return offset + 4 <= kSize ? F32LE(m_bytes.data() + offset) : 0.0f;
}

// ---- the transformer ----

struct CTCRTempTransformerOstrane::SampledTable
{
    // Filled once by SharedTable, then held as const by the transformers that share it.
    CConversionTable table;
};

namespace
{

// What a sampled table is built from: the rational function's coefficients (by their bits) and
// the last raw value.
struct TableKey
{
    // Comparing bits gives a strict order even for a NaN, which a map key needs; 0.0 and -0.0
    // count as different keys. The transmission is absent because the table does not depend on it.
    std::array<uint32_t, 9> coefficients{};
    int last = 0;

    bool operator<(const TableKey& other) const
    {
        return coefficients != other.coefficients ? coefficients < other.coefficients : last < other.last;
    }
};

// Evaluates both polynomials by Horner's rule, lowest coefficient first, and turns Kelvin into
// Celsius. With numerator {300, 2, 0, 0, 0}, denominator {1, 0, 0, 0} and x = 10 this is 320 / 1 -
// 273.15 = 46.85.
double RationalOf(const float* numerator, const float* denominator, double x)
{
    double n = numerator[4];
    for (int i = 3; i >= 0; --i)
        n = n * x + numerator[i];
    double d = denominator[3];
    for (int i = 2; i >= 0; --i)
        d = d * x + denominator[i];
    return n / d - 273.15;
}

// Places samples densely where the function is steep and sparsely where it is flat, so that
// neighbouring points differ by at most kTolerance unless they are one raw step apart.
class TableSampler
{
public:
    TableSampler(const float* numerator, const float* denominator, CConversionTable& table)
        : m_numerator(numerator), m_denominator(denominator), m_table(table)
    {
    }

    void AddSample(int raw)
    {
        const double t = RationalOf(m_numerator, m_denominator, raw);
        // A quotient without a value (a zero denominator) has no place in an ordered table.
        if (!std::isfinite(t))
            return;
        // Both directions get the same points, which keeps the two conversions consistent with
        // each other.
        m_table.AddPoint(CConversionTable::e_Forward, raw, t);
        m_table.AddPoint(CConversionTable::e_Reverse, t, raw);
    }

    // Adds the lower end of each settled interval, in rising raw order, and never the upper end of
    // the whole; the caller adds that. If 0..2, 2..4 and 4..8 settle but 0..4 and 0..8 do not, the
    // samples are 0, 2 and 4, and 8 is still to come.
    void Sample(int low, int high)
    {
        for (;;)
        {
            // A quotient that is not a number never settles: the interval is then split down to
            // single steps, which bounds the work by the raw range.
            if (high <= low ||
                std::fabs(RationalOf(m_numerator, m_denominator, high) - RationalOf(m_numerator, m_denominator, low)) <=
                    CTCRTempTransformerOstrane::kTolerance ||
                high - low == 1)
            {
                AddSample(low);
                return;
            }
            const int middle = low + (high - low) / 2;
            Sample(low, middle);
            // The upper half continues in this loop rather than by recursion. Halving keeps the
            // nesting to about 16 levels for a raw range of 65535.
            low = middle;
        }
    }

private:
    const float* m_numerator;
    const float* m_denominator;
    CConversionTable& m_table;
};

// The tables of the transformers alive, one per key; a table goes with its last transformer.
std::shared_ptr<const CTCRTempTransformerOstrane::SampledTable> SharedTable(const float* numerator,
                                                                            const float* denominator, int last)
{
    // The lock is held while a table is built, so two threads asking for the same key do not build
    // it twice. The weak pointers let a table die although its entry remains.
    static std::mutex lock;
    static std::map<TableKey, std::weak_ptr<const CTCRTempTransformerOstrane::SampledTable>> tables;
    TableKey key;
    std::memcpy(key.coefficients.data(), numerator, 5 * sizeof(float));
    std::memcpy(key.coefficients.data() + 5, denominator, 4 * sizeof(float));
    key.last = last;
    std::lock_guard<std::mutex> guard(lock);
    if (auto found = tables.find(key); found != tables.end())
    {
        if (auto table = found->second.lock())
            return table;
        tables.erase(found);
    }
    // Entries of dead tables are swept whenever a new one is built, so the map does not grow with
    // calibrations no longer in use.
    for (auto it = tables.begin(); it != tables.end();)
        it = it->second.expired() ? tables.erase(it) : std::next(it);
    auto table = std::make_shared<CTCRTempTransformerOstrane::SampledTable>();
    TableSampler sampler(numerator, denominator, table->table);
    sampler.Sample(0, last);
    // Closes the table at its upper end, which Sample leaves out.
    sampler.AddSample(last);
    tables.emplace(key, table);
    return table;
}

} // namespace

CTCRTempTransformerOstrane::CTCRTempTransformerOstrane(const CDataSegmentOstraneCalibrationData& c, double transmission)
    : m_transmission(transmission)
{
    const float fitLow = c.F32At(56), fitHigh = c.F32At(60);
    const uint32_t rawLow = c.U32At(196), rawHigh = c.U32At(200);
    // Validate accepts equal raw limits, but they end here: the transformer then has no table and
    // no sections, and GetTable falls back to the empty one.
    if (c.U32At(24) != CDataSegmentOstraneCalibrationData::kMethodTag || !(fitLow < fitHigh) || !(rawLow < rawHigh))
        return;
    for (int i = 0; i < 5; ++i)
        m_numerator[i] = c.F32At(64 + 4 * i);
    for (int i = 0; i < 4; ++i)
        m_denominator[i] = c.F32At(84 + 4 * i);

    // The table starts at raw 0, not at rawLow. Limits of 1000 and 16383 give samples from 0
    // through 16383.
    const int last = static_cast<int>(std::min<uint32_t>(rawHigh, 65535));
    m_table = SharedTable(m_numerator, m_denominator, last);

    const uint32_t sections = std::min<uint32_t>(c.U32At(100), 3);
    for (uint32_t i = 0; i < sections; ++i)
    {
        const uint32_t at = 104 + 20 * i;
        const double low = c.F32At(at), high = c.F32At(at + 4);
        // An empty or reversed section is passed over; the comparison is also false for a NaN.
        if (low < high)
            AddSection(low, high, c.F32At(at + 8), c.F32At(at + 12), c.F32At(at + 16));
    }
    // The sections are extended by their tangents at the ends of the curve fit, while the
    // calibrated range is what the transformer reports.
    SetCalibratedRange(fitLow, fitHigh);
    // Must follow SetCalibratedRange, so that the wider limits from offsets 36 and 40 are the ones
    // that remain.
    m_rangeLow = m_tMin = c.F32At(36);
    m_rangeHigh = m_tMax = c.F32At(40);
}

const CConversionTable& CTCRTempTransformerOstrane::GetTable() const
{
    // One shared empty table lets the method return a valid reference for a transformer without a
    // table.
    static const CConversionTable empty;
    return m_table ? m_table->table : empty;
}

double CTCRTempTransformerOstrane::Rational(double x) const
{
    return RationalOf(m_numerator, m_denominator, x);
}

// Removes the ambient share from the signal and looks up what is left. With an ambient signal of
// 1000, emissivity 0.8 and transmission 0.5, a signal of 1400 becomes 400 / 0.4 + 1000 = 2000,
// which the table turns into degrees. The product of emissivity and transmission must not be 0.
double CTCRTempTransformerOstrane::SignalToTemperature(double signal, double emissivity, double ambient) const
{
    const double ambientSignal = Curve(ambient);
    return GetTable().Convert(CConversionTable::e_Forward,
                              (signal - ambientSignal) / (emissivity * m_transmission) + ambientSignal);
}

// The inverse of SignalToTemperature: a temperature whose table value is 2000 gives 0.4 * (2000 -
// 1000) + 1000 = 1400 in the same example. Both must take the ambient signal from Curve, or a
// round trip would drift.
double CTCRTempTransformerOstrane::TemperatureToSignal(double temperature, double emissivity, double ambient) const
{
    const double ambientSignal = Curve(ambient);
    return emissivity * m_transmission *
               (GetTable().Convert(CConversionTable::e_Reverse, temperature) - ambientSignal) +
           ambientSignal;
}

bool CTCRTempTransformerOstrane::Equals(const CTCRTempTransformerImpl& other) const
{
    // The cheap fields first; equal coefficients and raw range share one table, so the tables
    // compare by identity.
    const auto* o = dynamic_cast<const CTCRTempTransformerOstrane*>(&other);
    // Two transformers without a table both hold null and pass the table comparison; the remaining
    // fields and the base class then decide.
    if (!o || m_transmission != o->m_transmission || m_table != o->m_table ||
        !std::equal(std::begin(m_numerator), std::end(m_numerator), std::begin(o->m_numerator)) ||
        !std::equal(std::begin(m_denominator), std::end(m_denominator), std::begin(o->m_denominator)))
        return false;
    return CTCRTempTransformerImpl::Equals(other);
}

int64_t CreateOstraneTransformerIndex(const CDataSegmentOstraneCalibrationData& calibration, double transmission)
{
    CRefcountPtr<CTCRTempTransformer> transformer(
        new CTCRTempTransformer(std::make_unique<CTCRTempTransformerOstrane>(calibration, transmission)));
    return InternTransformer(transformer);
}

// ---- the file ----

SegmentPtr CTCRImageOstraneFile::CreateSegment(int type)
{
    switch (type)
    {
    case kSegOstraneCameraInfo:
        return SegmentPtr(new CDataSegmentOstraneCameraInfo());
    case kSegOstranePixelData:
        return SegmentPtr(new CDataSegmentOstranePPixelData());
    case kSegOstranePhoto:
        return SegmentPtr(new CDataSegmentOstraneVLData());
    case kSegOstranePalette:
        return SegmentPtr(new CDataSegmentOstranePaletteData());
    case kSegOstraneImageInfo:
        return SegmentPtr(new CDataSegmentOstraneImageInfo());
    case kSegOstraneCalibration:
        return SegmentPtr(new CDataSegmentOstraneCalibrationData());
    // Types without a class of their own here are left to the base class.
    default:
        return CTCRSegmentFile::CreateSegment(type);
    }
}

void CTCRImageOstraneFile::CheckFamily()
{
    if (GetPlatform() != 2)
        Fail();
    m_width = m_height = 0;
    // A segment that cannot be read counts as one without a size, so both cases end in the same
    // Fail below. That call stays outside the try block, or its own exception could be swallowed
    // here.
    try
    {
        const SegmentPtr segment = FindSegment(kSegOstranePixelData);
        // The cast gives null for a missing segment or one of another class, and the size stays 0.
        if (const auto* pixels = dynamic_cast<const CDataSegmentOstranePPixelData*>(static_cast<IDataSegment*>(segment)))
        {
            m_width = static_cast<int>(pixels->GetWidth());
            m_height = static_cast<int>(pixels->GetHeight());
        }
    }
    catch (CException* e)
    {
        // A caught MFC exception has to be released with Delete.
        e->Delete();
        m_width = m_height = 0;
    }
    // Also catches widths and heights too large for an int, which turn negative in the casts
    // above.
    if (m_width < 1 || m_height < 1)
        Fail();
}

// Returns false, leaving *model untouched, unless the thermogram carries TCR user data with a
// camera segment. Pass a null model to ask just whether there is one.
bool OstraneModelName(const CThermo* thermo, CString* model)
{
    if (!thermo)
        return false;
    const auto* user = dynamic_cast<const CKaloTCRUserData*>(thermo->m_userData);
    if (!user)
        return false;
    const auto* info = dynamic_cast<const CDataSegmentOstraneCameraInfo*>(user->FindSegment(kSegOstraneCameraInfo));
    if (!info)
        return false;
    if (model)
        *model = info->GetModel();
    return true;
}

} // namespace quarnet::tcr
