/*
 * Reads and writes the Delcaro segments and converts their stored values to temperatures and back.
 * CreateSegment picks the class for a segment type, and CheckFamily takes the picture size from
 * the temperature header. The radiometry passes through a middle quantity, the signal: the
 * parameters in m_A turn a raw value into a signal, and the thermogram's present emissivity,
 * transmission and ambient temperature turn that into a temperature. Saving runs both steps
 * backwards. Whole areas are converted through a cached table used under a lock, unless the
 * thermogram has m_signal values, which are converted one by one.
 */
#include "kalo/formats/tcr/TCRImageDelcaroFile.h"

#include "basalt/CheckedReader.h"
#include "basalt/DIBWrapper.h"
#include "gdi/Picture.h"
#include "kalo/core/ConversionTableCache.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/tcr/TCRFamily.h"
#include "win/Exception.h"
#include "win/File.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quarnet::tcr
{
namespace
{
constexpr double kSecondRadiationConstant = 1438.8;
// DelcaroSignal and DelcaroInverseSignal must use the same factor. It then cancels out of a
// conversion there and back and only sets the size of the numbers in between.
constexpr double kSignalScale = 100000;
// 1438.8 / 295.15: the optics and the atmosphere are taken at 22 degrees Celsius.
constexpr double kExponent22 = 4.874809418939522;

uint32_t U32LE(const uint8_t* p)
{
    return LoadU32(p, false);
}

float F32LE(const uint8_t* p)
{
    return LoadF32(p, false);
}

// The decoded picture drawn over opaque black into a 32-bit DIB (bottom-up rows).
std::unique_ptr<CDIBWrapper> PictureOverBlack(const gdi::Picture& picture)
{
    auto dib = std::make_unique<CDIBWrapper>(picture.width, picture.height, 32,
                                             CThermo::DefaultAllocator().GetDIBAllocator());
    // Null tells the caller that no bitmap could be made; Read turns it into a failure.
    if (dib->IsEmpty() || !dib->GetBits())
        return nullptr;
    const size_t stride = static_cast<size_t>(dib->m_stride);
    BYTE* bits = dib->GetBits();
    for (int y = 0; y < picture.height; ++y)
    {
        // Picture rows run from the top, DIB rows from the bottom: at a height of 240, source row
        // 0 goes to DIB row 239.
        BYTE* target = bits + static_cast<size_t>(picture.height - 1 - y) * stride;
        const uint8_t* source = picture.pixels.data() + static_cast<size_t>(y) * picture.stride;
        for (int x = 0; x < picture.width; ++x)
        {
            unsigned b = 0, g = 0, r = 0;
            switch (picture.format)
            {
            case gdi::PictureFormat::Bgr24:
                b = source[3 * x], g = source[3 * x + 1], r = source[3 * x + 2];
                break;
            case gdi::PictureFormat::Bgra32:
            {
                const unsigned a = source[4 * x + 3];
                // Over black nothing of the background is added, so the colour is only scaled by
                // its alpha: 200 at alpha 128 gives 100.
                b = source[4 * x] * a / 255, g = source[4 * x + 1] * a / 255, r = source[4 * x + 2] * a / 255;
                break;
            }
            case gdi::PictureFormat::Indexed8:
                // An index beyond the palette leaves the pixel black instead of reading past the
                // palette's end.
                if (source[x] < picture.palette.size())
                {
                    const RGBQUAD& c = picture.palette[source[x]];
                    b = c.rgbBlue, g = c.rgbGreen, r = c.rgbRed;
                }
                break;
            case gdi::PictureFormat::Gray16:
            {
                uint16_t v;
                // Copied bytewise, as the row need not be aligned for a 16-bit load. The high byte
                // becomes the grey level: 0xABCD gives 0xAB.
                std::memcpy(&v, source + 2 * x, 2);
                b = g = r = v >> 8;
                break;
            }
            }
            BYTE* p = target + 4 * static_cast<size_t>(x);
            p[0] = static_cast<BYTE>(b), p[1] = static_cast<BYTE>(g), p[2] = static_cast<BYTE>(r), p[3] = 0xFF;
        }
    }
    return dib;
}
} // namespace

// ---- type 24 ----

CDataSegmentDelcaroVLData::CDataSegmentDelcaroVLData() = default;
// Defined here, where CDIBWrapper is a complete type, as the owning pointer m_bitmap needs in
// order to delete it.
CDataSegmentDelcaroVLData::~CDataSegmentDelcaroVLData() = default;

void CDataSegmentDelcaroVLData::ReadHeaderFields(PayloadReader& in)
{
    if (in.Length() < kHeaderSize)
        in.Fail();
    uint8_t h[kHeaderSize];
    in.Bytes(h, sizeof h);
    const uint32_t W = U32LE(h + 12), H = U32LE(h + 16);
    // The record size must be larger than the header, so that something follows it. The limits on
    // the sides are tested before any field is stored.
    if (U32LE(h) != 3 || U32LE(h + 4) <= kHeaderSize || W > kMaxPhotoSide || H > kMaxPhotoSide ||
        U32LE(h + 20) != 2)
        in.Fail();
    m_photoWidth = W;
    m_photoHeight = H;
    m_left = U32LE(h + 28);
    m_bottomDistance = U32LE(h + 32);
    int32_t referenceWidth = static_cast<int32_t>(U32LE(h + 36));
    int32_t referenceHeight = static_cast<int32_t>(U32LE(h + 40));
    // When both words are 0, the photo's own size takes the place of the reference size.
    if (U32LE(h + 44) == 0 && U32LE(h + 48) == 0)
    {
        referenceWidth = static_cast<int32_t>(W);
        referenceHeight = static_cast<int32_t>(H);
    }
    m_areaWidth = U32LE(h + 52);
    m_areaHeight = U32LE(h + 56);
    // An area of 0 x 0, or one as large as the photo, is replaced by the reference size. With a
    // reference of 400 x -300 the area becomes 400 x 300.
    if ((m_areaWidth == 0 && m_areaHeight == 0) || (m_areaWidth == W && m_areaHeight == H))
    {
        // Widened to 64 bits first, because the smallest 32-bit number has no positive counterpart
        // in 32 bits.
        m_areaWidth = static_cast<uint32_t>(std::abs(static_cast<int64_t>(referenceWidth)));
        m_areaHeight = static_cast<uint32_t>(std::abs(static_cast<int64_t>(referenceHeight)));
    }
}

void CDataSegmentDelcaroVLData::ReadHeader(ITCRSegmentFile& file, uint32_t length)
{
    // Sets the photo size and the area without decoding the picture; m_bitmap is left as it was.
    PayloadReader in(file, length, GetType());
    ReadHeaderFields(in);
}

void CDataSegmentDelcaroVLData::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    ReadHeaderFields(in);
    // The picture is the rest of the payload, as far as the file holds it.
    const uint64_t size = std::min<uint64_t>(in.Remaining(), in.FileRemaining());
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.Bytes(bytes.data(), bytes.size());
    gdi::Picture picture;
    if (!gdi::DecodePicture(bytes.data(), bytes.size(), picture) || picture.width <= 0 || picture.height <= 0)
        in.Fail();
    std::unique_ptr<CDIBWrapper> bitmap = PictureOverBlack(picture);
    if (!bitmap)
        in.Fail();
    // The bitmap is replaced only after decoding has succeeded, while the header fields have been
    // set before that.
    m_bitmap = std::move(bitmap);
}

void CDataSegmentDelcaroVLData::Write(ITCRSegmentFile&)
{
    // Read keeps only the decoded bitmap and a few header fields, not the payload bytes, so there
    // is nothing to write back unchanged.
    AfxThrowNotSupportedException();
}

void CDataSegmentDelcaroVLData::GetInfraredArea(RECT* area) const
{
    if (!area)
        return;
    const int64_t W = m_photoWidth, H = m_photoHeight, w = m_areaWidth, h = m_areaHeight;
    // Only the sizes are compared. An area larger than the photo, or one whose corners do not fit
    // a LONG, gets the centre half: 160, 120, 480, 360 for a photo of 640 x 480.
    if (W >= w && H >= h)
    {
        // The stored distance counts up from the lower edge and is turned into a coordinate from
        // the top. In a 640 x 480 photo, an area of 320 x 240 with left 160 and distance 120 gets
        // bottom 360, top 120 and right 480.
        const int64_t left = m_left, bottom = H - static_cast<int64_t>(m_bottomDistance);
        const int64_t top = bottom - h, right = left + w;
        if (left <= INT32_MAX && right <= INT32_MAX && top >= INT32_MIN && bottom >= INT32_MIN)
        {
            *area = RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
                         static_cast<LONG>(bottom)};
            return;
        }
    }
    *area = RECT{static_cast<LONG>(W / 4), static_cast<LONG>(H / 4), static_cast<LONG>(3 * W / 4),
                 static_cast<LONG>(3 * H / 4)};
}

std::unique_ptr<CDIBWrapper> CDataSegmentDelcaroVLData::TakeBitmap()
{
    // Ownership passes to the caller; a second call gives null until Read has made a new bitmap.
    return std::move(m_bitmap);
}

// ---- type 48 ----

void CDataSegmentDelcaroTemperatureData::ReadHeaderFields(PayloadReader& in)
{
    if (in.Length() < kHeaderSize)
        in.Fail();
    std::array<uint8_t, kHeaderSize> h;
    in.Bytes(h.data(), h.size());
    const int32_t w = static_cast<int32_t>(U32LE(h.data() + 12)), height = static_cast<int32_t>(U32LE(h.data() + 16));
    // A scale of 0 would divide every value by zero.
    if (U32LE(h.data()) != 2 || w <= 0 || height <= 0 || U32LE(h.data() + 20) != 1 || U32LE(h.data() + 28) == 0)
        in.Fail();
    // Multiplied in 64 bits so that large sides cannot wrap round and pass. For 640 x 480 the
    // values take 614400 bytes beyond the header.
    if (static_cast<uint64_t>(in.Length()) < kHeaderSize + 2ull * static_cast<uint64_t>(w) * static_cast<uint64_t>(height))
        in.Fail();
    // Kept whole, so that Write gives back the fields no getter knows. It is stored only after the
    // tests, since the getters read straight from it.
    m_header = h;
}

void CDataSegmentDelcaroTemperatureData::ReadHeader(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    ReadHeaderFields(in);
}

void CDataSegmentDelcaroTemperatureData::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    ReadHeaderFields(in);
    const uint64_t count = static_cast<uint64_t>(GetWidth()) * static_cast<uint64_t>(GetHeight());
    // The header test looked at the length the segment states; here the bytes really left in the
    // file count, before memory is taken for them.
    if (2 * count > in.FileRemaining())
        in.Fail();
    std::vector<uint8_t> bytes(static_cast<size_t>(2 * count));
    in.Bytes(bytes.data(), bytes.size());
    std::vector<uint16_t> values(static_cast<size_t>(count));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = LoadU16(bytes.data() + 2 * i, false);
    m_values = std::move(values);
}

uint32_t CDataSegmentDelcaroTemperatureData::GetSize()
{
    // Counts the values held, not the size in the header. It must match what Write puts out: the
    // header and two bytes for each value.
    return kHeaderSize + static_cast<uint32_t>(2 * m_values.size());
}

void CDataSegmentDelcaroTemperatureData::Write(ITCRSegmentFile& writer)
{
    // Width and height in the header are written as they stand, so m_values must still hold as
    // many values as they call for.
    std::vector<uint8_t> bytes(2 * m_values.size());
    for (size_t i = 0; i < m_values.size(); ++i)
        StoreU16(bytes.data() + 2 * i, m_values[i], false);
    PayloadWriter out(writer);
    out.Bytes(m_header.data(), m_header.size());
    out.Bytes(bytes.data(), bytes.size());
}

int32_t CDataSegmentDelcaroTemperatureData::GetWidth() const
{
    return static_cast<int32_t>(U32LE(m_header.data() + 12));
}

int32_t CDataSegmentDelcaroTemperatureData::GetHeight() const
{
    return static_cast<int32_t>(U32LE(m_header.data() + 16));
}

uint32_t CDataSegmentDelcaroTemperatureData::GetOrientation() const
{
    return U32LE(m_header.data() + 24);
}

int32_t CDataSegmentDelcaroTemperatureData::GetScale() const
{
    return static_cast<int32_t>(U32LE(m_header.data() + 28));
}

float CDataSegmentDelcaroTemperatureData::GetEmissivity() const
{
    return F32LE(m_header.data() + 36);
}

float CDataSegmentDelcaroTemperatureData::GetTransmission() const
{
    return F32LE(m_header.data() + 40);
}

float CDataSegmentDelcaroTemperatureData::GetReflectedTemperature() const
{
    return F32LE(m_header.data() + 44);
}

size_t CDataSegmentDelcaroTemperatureData::ValueIndex(uint32_t orientation, int width, int height, int x, int y)
{
    // Orientation 1 stores columns, beginning with the rightmost, each from top to bottom. At
    // width 4 and height 3, x 3, y 0 is value 0 and x 0, y 2 is value 2 + 3 * 3 = 11. Stored by
    // rows, the latter would be value 8. The position is not checked against the picture.
    if (orientation == 1)
        return static_cast<size_t>(y) + static_cast<size_t>(width - 1 - x) * static_cast<size_t>(height);
    return static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width);
}

void CDataSegmentDelcaroTemperatureData::SetFromThermo(const CThermo& thermo)
{
    const uint32_t w = static_cast<uint32_t>(thermo.m_width), h = static_cast<uint32_t>(thermo.m_height);
    // Header words not set below stay 0, whatever an earlier read left in them.
    m_header.fill(0);
    uint8_t* p = m_header.data();
    StoreU32(p, 2, false);
    StoreU32(p + 4, static_cast<uint32_t>(kHeaderSize + 2ull * w * h), false);
    StoreU32(p + 12, w, false);
    StoreU32(p + 16, h, false);
    StoreU32(p + 20, 1, false);
    // Orientation 1: whoever fills in the values must place them by columns, as ValueIndex does
    // for 1.
    StoreU32(p + 24, 1, false);
    // Converted through int32_t, so that a negative scale comes back with its sign from GetScale.
    StoreU32(p + 28, static_cast<uint32_t>(static_cast<int32_t>(std::round(thermo.m_A[0]))), false);
    // The same 22 degrees Celsius that kExponent22 is worked out for.
    StoreF32(p + 32, 22.0f, false);
    StoreF32(p + 36, thermo.m_A[1], false);
    StoreF32(p + 40, thermo.m_A[2], false);
    // m_A[3] is in kelvin and the header holds degrees Celsius: 295.15 is stored as 22.
    StoreF32(p + 44, static_cast<float>(thermo.m_A[3] - 273.15), false);
    // Only makes room, so that GetSize is right at once; the values are 0 until they are filled in
    // after this call.
    m_values.assign(static_cast<size_t>(w) * h, 0);
}

// ---- type 66 ----

void CDataSegmentDelcaroImageInfo::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    // Tested before the buffer is made, which bounds the memory taken. The lower limit also
    // matters to the getters, which load at fixed offsets without a test of their own.
    if (length < kMinimumSize || length > kMaximumSize)
        in.Fail();
    std::vector<uint8_t> bytes(length);
    in.Bytes(bytes.data(), bytes.size());
    // The size field may be smaller than the payload; the whole payload is kept and written back
    // even so.
    if (U32LE(bytes.data()) != 2 || U32LE(bytes.data() + 4) > length)
        in.Fail();
    m_bytes = std::move(bytes);
}

void CDataSegmentDelcaroImageInfo::Write(ITCRSegmentFile& writer)
{
    PayloadWriter(writer).Bytes(m_bytes.data(), m_bytes.size());
}

uint32_t CDataSegmentDelcaroImageInfo::GetIndicator1() const
{
    return U32LE(m_bytes.data() + 8);
}

uint32_t CDataSegmentDelcaroImageInfo::GetIndicator2() const
{
    return U32LE(m_bytes.data() + 12);
}

uint64_t CDataSegmentDelcaroImageInfo::GetCaptureTime() const
{
    return LoadU64(m_bytes.data() + 16, false);
}

uint32_t CDataSegmentDelcaroImageInfo::GetOverlayMode() const
{
    return U32LE(m_bytes.data() + 96);
}

// ---- type 85 ----

void CDataSegmentDelcaroCalibrationData::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    // The record has one fixed size, so both the payload length and its own size field must equal
    // kSize.
    if (length != kSize)
        in.Fail();
    std::array<uint8_t, kSize> bytes;
    in.Bytes(bytes.data(), bytes.size());
    if (U32LE(bytes.data()) != 3 || U32LE(bytes.data() + 4) != kSize)
        in.Fail();
    m_bytes = bytes;
}

void CDataSegmentDelcaroCalibrationData::Write(ITCRSegmentFile& writer)
{
    PayloadWriter(writer).Bytes(m_bytes.data(), m_bytes.size());
}

float CDataSegmentDelcaroCalibrationData::GetRangeMin() const
{
    return F32LE(m_bytes.data() + 56);
}

float CDataSegmentDelcaroCalibrationData::GetRangeMax() const
{
    return F32LE(m_bytes.data() + 60);
}

// ---- the file ----

SegmentPtr CTCRImageDelcaroFile::CreateSegment(int type)
{
    switch (type)
    {
    // Camera info and palette are handled by the Ostrane classes; the other four types listed here
    // have classes of their own.
    case kSegDelcaroCameraInfo:
        return SegmentPtr(new CDataSegmentOstraneCameraInfo());
    case kSegDelcaroPhoto:
        return SegmentPtr(new CDataSegmentDelcaroVLData());
    case kSegDelcaroPalette:
        return SegmentPtr(new CDataSegmentOstranePaletteData());
    case kSegDelcaroTemperatureData:
        return SegmentPtr(new CDataSegmentDelcaroTemperatureData());
    case kSegDelcaroImageInfo:
        return SegmentPtr(new CDataSegmentDelcaroImageInfo());
    case kSegDelcaroCalibration:
        return SegmentPtr(new CDataSegmentDelcaroCalibrationData());
    default:
        return CTCRSegmentFile::CreateSegment(type);
    }
}

void CTCRImageDelcaroFile::CheckFamily()
{
    if (GetPlatform() != 3)
        Fail();
    // Cleared first, so that a repeated check cannot pass on the size an earlier one found.
    m_width = m_height = 0;
    try
    {
        const SegmentPtr segment = FindSegment(kSegDelcaroTemperatureData);
        if (const auto* data =
                dynamic_cast<const CDataSegmentDelcaroTemperatureData*>(static_cast<IDataSegment*>(segment)))
        {
            m_width = data->GetWidth();
            m_height = data->GetHeight();
        }
    }
    catch (CException* e)
    {
        e->Delete();
        // A header that cannot be read ends in the refusal below, like a missing one.
        m_width = m_height = 0;
    }
    if (m_width < 1 || m_height < 1)
        Fail();
}

// ---- radiometry ----

double DelcaroSignal(double kelvin)
{
    // Has the form of Planck's law at one fixed wavelength and rises with the temperature for
    // values above 0 kelvin. 295.15 K gives about 770.
    return kSignalScale / (std::exp(kSecondRadiationConstant / kelvin) - 1);
}

double DelcaroInverseSignal(double signal)
{
    // DelcaroSignal solved for the temperature, so the two must change together. A signal slightly
    // below 0 makes the logarithm's argument negative and the result NaN, which TcrClampRaw later
    // stores as 0.
    return kSecondRadiationConstant / std::log(kSignalScale / signal + 1);
}

// Members ending in 0 describe the stored values and come from m_A; those without it are the
// thermogram's present settings. m_A[3] is already in kelvin, whereas m_ambient is in the current
// unit and has to be converted. The signals of the surroundings are worked out once here, so loops
// build one context and use it for many values.
DelcaroConversionContext::DelcaroConversionContext(const CThermo& thermo)
    : scale(thermo.m_A[0]), s22(kSignalScale / (std::exp(kExponent22) - 1)), emissivity0(thermo.m_A[1]),
      transmission0(thermo.m_A[2]), reflectedSignal0(DelcaroSignal(thermo.m_A[3])), emissivity(thermo.m_emissivity),
      transmission(thermo.m_transmission), ambientSignal(DelcaroSignal(CurrentUnitToKelvin(thermo.m_ambient)))
{
}

double DelcaroConversionContext::RawToSignal(double raw) const
{
    // Raw values are degrees Celsius times the scale: 250 at scale 10 is 25 degrees, or 298.15 K.
    const double apparent = raw / scale + 273.15;
    // Adds up what the object emits, what it reflects and what the path contributes at 22 degrees.
    // With emissivity 0.9 and transmission 1 that is 0.9 of the object's signal and 0.1 of the
    // reflected one.
    return emissivity0 * transmission0 * DelcaroSignal(apparent) +
           (1 - emissivity0) * transmission0 * reflectedSignal0 + (1 - transmission0) * s22;
}

double DelcaroConversionContext::SignalToKelvin(double signal) const
{
    // Takes the reflected and path parts off and divides by the object's share, so emissivity
    // times transmission must not be 0. If the present settings equal the stored ones, the result
    // is simply raw / scale + 273.15.
    const double object =
        (signal - (1 - emissivity) * transmission * ambientSignal - (1 - transmission) * s22) /
        (emissivity * transmission);
    return DelcaroInverseSignal(object);
}

double DelcaroConversionContext::KelvinToSignal(double kelvin) const
{
    // The reverse of SignalToKelvin; the three weights must stay the same in both, or a
    // temperature would not survive the way there and back.
    return emissivity * transmission * DelcaroSignal(kelvin) + (1 - emissivity) * transmission * ambientSignal +
           (1 - transmission) * s22;
}

double DelcaroConversionContext::SignalToRaw(double signal) const
{
    // Undoes RawToSignal with the stored parameters. The result is neither rounded nor limited;
    // DelcaroStoredValue does that.
    const double apparent =
        (signal - (1 - emissivity0) * transmission0 * reflectedSignal0 - (1 - transmission0) * s22) /
        (emissivity0 * transmission0);
    return (DelcaroInverseSignal(apparent) - 273.15) * scale;
}

double DelcaroRawToSignal(const CThermo* thermo, const double* value)
{
    // The single-value functions build a new context on each call and do not test their pointers,
    // so they suit one value rather than a whole picture.
    return DelcaroConversionContext(*thermo).RawToSignal(*value);
}

double DelcaroSignalToTemperature(const CThermo* thermo, const double* value)
{
    return KelvinToCurrentUnit(DelcaroConversionContext(*thermo).SignalToKelvin(*value));
}

double DelcaroTemperatureToSignal(const CThermo* thermo, const double* value)
{
    return DelcaroConversionContext(*thermo).KelvinToSignal(CurrentUnitToKelvin(*value));
}

double DelcaroSignalToRaw(const CThermo* thermo, const double* value)
{
    return DelcaroConversionContext(*thermo).SignalToRaw(*value);
}

uint16_t DelcaroStoredValue(const CThermo* thermo, double temperature)
{
    const DelcaroConversionContext context(*thermo);
    // At scale 10 and with settings equal to the stored ones, 25.04 degrees Celsius becomes 250.4
    // and is stored as 250, while -5 degrees becomes -50 and is stored as 0.
    return TcrClampRaw(context.SignalToRaw(context.KelvinToSignal(CurrentUnitToKelvin(temperature))));
}

namespace
{
void BuildDelcaroTable(int length, const CThermo* thermo, double* table)
{
    // Entry i is the temperature of raw value i in the current unit, so a lookup replaces both
    // conversion steps with their exponentials and logarithms.
    const DelcaroConversionContext context(*thermo);
    for (int i = 0; i < length; ++i)
        table[i] = KelvinToCurrentUnit(context.SignalToKelvin(context.RawToSignal(i)));
}
} // namespace

CConversionTableCache& DelcaroConversionTableCache()
{
    // Built on the first call and shared by all callers from then on; the language makes that
    // first construction thread-safe.
    static CConversionTableCache cache(BuildDelcaroTable);
    return cache;
}

const double* GetDelcaroConversionTable(const CThermo* thermo)
{
    // The table belongs to the cache. Hold the cache's lock from before this call until the last
    // use of the pointer, as DelcaroRawBufferToTemperature does.
    return DelcaroConversionTableCache().GetCachedConversionTable(thermo);
}

void DelcaroRawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    if (!thermo || !out || !rect || rect->right <= rect->left || rect->bottom <= rect->top)
        return;
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    // These values take precedence over m_raw. They are on the raw scale, since RawToSignal is
    // applied to them, and they are computed directly because the table has entries for whole raw
    // values only.
    if (thermo->m_signal)
    {
        const DelcaroConversionContext context(*thermo);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Rows here are m_width apart, while those of m_raw are RawDataWidth apart. The
                // rectangle is not checked against the picture, and its top left corner goes to
                // the start of out.
                const double raw = thermo->m_signal[static_cast<size_t>(rect->top + y) * thermo->m_width + rect->left + x];
                out[static_cast<size_t>(y) * outStride + x] =
                    KelvinToCurrentUnit(context.SignalToKelvin(context.RawToSignal(raw)));
            }
        return;
    }
    // With neither buffer present, out is left untouched.
    if (!thermo->m_raw)
        return;
    DelcaroRawBufferToTemperature(thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, rect);
}

void DelcaroRawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                   const RECT* rect)
{
    if (!thermo || !raw || !out || !rect || rect->right <= rect->left || rect->bottom <= rect->top)
        return;
    // Taken before the table is fetched and held until the function returns, so the table stays
    // under the lock for the whole loop.
    CConversionTableCache::Lock lock(DelcaroConversionTableCache());
    const double* table = GetDelcaroConversionTable(thermo);
    const RECT shifted{0, 0, rect->right - rect->left, rect->bottom - rect->top};
    const int width = shifted.right, height = shifted.bottom;
    for (int y = 0; y < height; ++y)
    {
        // Points at the rectangle's first column: with stride 640, top 2 and left 10, row 0 starts
        // at element 1290. The raw value read there is itself the index into the table.
        const WORD* in = raw + static_cast<size_t>(rect->top + y) * rawStride + rect->left;
        double* row = out + static_cast<size_t>(y) * outStride;
        for (int x = 0; x < width; ++x)
            row[x] = table[in[x]];
    }
}

} // namespace quarnet::tcr
