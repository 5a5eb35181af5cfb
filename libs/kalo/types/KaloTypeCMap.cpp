/*
 * Loads emissivity maps into a thermogram and converts their raw values for display. Load clears
 * the thermogram, reads the tag and tries the EMIS_MAP_2 reader, then the EMIS_MAP one. Both take
 * an optional region record, which says which pixels the stored values belong to, and place the
 * values row by row. m_A[0] tells the kind of data, 1 for background temperatures and 0 for
 * emissivities; the conversions branch on it, so it must be set before they are called. Which
 * layer is wanted is a process-wide setting, to be chosen through SetTypeToLoad before Load.
 */
#include "kalo/types/KaloTypeCMap.h"

#include "basalt/CheckedReader.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloCamera.h"
#include "kalo/types/KaloException.h"
#include "win/Error.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace quarnet
{

namespace
{

// This tag is also the beginning of kTagV2, which lets IsThermoPicture and GetSignature cover both
// versions with its 8 characters.
constexpr char kTagV1[] = "EMIS_MAP";
constexpr char kTagV2[] = "EMIS_MAP_2";
// Must stay at least as long as the longest tag, which now has 10 characters, or ReadTag would
// answer that tag empty.
constexpr size_t kMaxTag = 16;
// The shape codes are the values stored in the first 32-bit field of a region record.
constexpr int kShapeRectangle = 8;
constexpr int kShapeEllipse = 9;
constexpr int kShapeCircle = 10;
constexpr int kShapePolygon = 11;
constexpr int kAlternate = 1;

// Reads the file through a 4096-byte buffer; the file ending early throws, naming the file.
class CMapReader
{
public:
    // The remaining size is measured from the current position, so the file must be positioned
    // before the reader is made and not moved by others afterwards.
    explicit CMapReader(CFile& file) : m_file(file), m_remaining(file.GetLength() - file.GetPosition()) {}

    // A value may straddle two buffer fills: with 3 bytes left, an 8-byte read copies those 3,
    // refills and copies the other 5.
    void Read(void* data, size_t count)
    {
        auto* out = static_cast<uint8_t*>(data);
        while (count > 0)
        {
            if (m_begin == m_end)
                Fill();
            const size_t n = std::min(count, m_end - m_begin);
            std::memcpy(out, m_buffer + m_begin, n);
            m_begin += n;
            out += n;
            count -= n;
        }
    }
    uint8_t U8()
    {
        uint8_t v;
        Read(&v, 1);
        return v;
    }
    uint16_t U16()
    {
        uint8_t b[2];
        Read(b, 2);
        return LoadU16(b, false);
    }
    uint32_t U32()
    {
        uint8_t b[4];
        Read(b, 4);
        return LoadU32(b, false);
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    double F64()
    {
        uint8_t b[8];
        Read(b, 8);
        return LoadF64(b, false);
    }
    // Bytes still to come; sizes read from the file are checked against it before anything is
    // allocated for them.
    uint64_t Remaining() const { return m_remaining + (m_end - m_begin); }
    // The size is taken in 64 bits because a 32-bit count times the element size can exceed 32
    // bits.
    void Require(uint64_t bytes)
    {
        if (bytes > Remaining())
            Fail();
    }

private:
    void Fill()
    {
        // The buffer is marked empty before reading, so a failed read does not leave old bytes to
        // be served again.
        m_begin = 0;
        m_end = 0;
        const UINT n = m_remaining == 0 ? 0 : m_file.Read(m_buffer, sizeof m_buffer);
        if (n == 0)
            Fail();
        m_end = n;
        // Limited to what is left, so a file that has grown since the reader was made cannot wrap
        // the unsigned counter.
        m_remaining -= std::min<uint64_t>(m_remaining, n);
    }
    [[noreturn]] void Fail()
    {
        AfxThrowArchiveException(CArchiveException::endOfFile, m_file.GetFilePath().GetString());
    }

    CFile& m_file;
    uint64_t m_remaining;
    uint8_t m_buffer[4096];
    size_t m_begin = 0;
    size_t m_end = 0;
};

// The tag text under the general length rule (byte; 255 then 16 bits; 0xFFFE announcing 16-bit
// characters; 0xFFFF then 32 bits). A tag longer than any of ours is answered empty unread.
CString ReadTag(CMapReader& in)
{
    bool wide = false;
    // A short tag has a single length byte in front: 10 for "EMIS_MAP_2". IsThermoPicture relies
    // on this one-byte form when it compares from the second byte.
    uint32_t length = in.U8();
    if (length == 255)
    {
        length = in.U16();
        // 0xFFFE is a marker and not a length, so the length is read afresh after it, beginning
        // again with one byte.
        if (length == 0xFFFE)
        {
            wide = true;
            length = in.U8();
            if (length == 255)
                length = in.U16();
        }
        if (length == 0xFFFF)
            length = in.U32();
    }
    // The empty answer equals neither tag, so both readers refuse it and the load fails.
    if (length > kMaxTag)
        return CString();
    std::string text;
    for (uint32_t i = 0; i < length; ++i)
    {
        const unsigned c = wide ? in.U16() : in.U8();
        // Characters outside ASCII become '?', which occurs in neither tag, so they cannot produce
        // a false match.
        text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return CString(text.c_str());
}

int32_t Get32(const uint8_t* p)
{
    return static_cast<int32_t>(LoadU32(p, false));
}

// Takes 64 bits so that callers can pass sums and differences that no longer fit an int.
int ClampCoordinate(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, -gdi::Region::kMaxCoordinate, gdi::Region::kMaxCoordinate));
}

// present tells a file without region from one whose region covers no pixel. The record is only
// checked here: its pixels are made once the image size is known, within the image.
std::optional<std::vector<uint8_t>> ReadRegion(CMapReader& in, bool& present)
{
    const int32_t size = in.I32();
    present = size > 0;
    // A size of zero or less means no region and is not an error: it gives an empty record, while
    // nullopt stands for a damaged one.
    if (!present)
        return std::vector<uint8_t>();
    in.Require(static_cast<uint64_t>(size));
    std::vector<uint8_t> record(static_cast<size_t>(size));
    in.Read(record.data(), record.size());
    // Only the validity matters here and the rectangle is dropped. ReadEmisMapV1 relies on this
    // check when it later dereferences the reach of the same record.
    if (!EmissivityMapRegionReach(record.data(), record.size()))
        return std::nullopt;
    return record;
}

// The pixels of the region inside the image, band by band, each rectangle row by row.
template <class F> void ForEachRegionPixel(const gdi::Region& region, int width, int height, F&& f)
{
    // Clipping to the image first means f receives only coordinates that are valid as pixel
    // indexes.
    const gdi::Region inside =
        gdi::Region::Combine(region, gdi::Region::FromRect(0, 0, width, height), gdi::Region::Op::And);
    for (const RECT& r : inside.Rects())
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (!f(x, y))
                    return;
}

bool AllocateZeroed(CThermo* thermo)
{
    // The image size must already be set in the thermogram, as no size is passed here.
    if (!thermo->AllocRawData())
        AfxThrowMemoryException();
    // The padding column is cleared too, and pixels that a region leaves out keep this 0.
    std::fill_n(thermo->m_raw, static_cast<size_t>(thermo->RawDataWidth()) * thermo->m_height, WORD{0});
    return true;
}

bool SizeAllowed(int64_t width, int64_t height)
{
    // The product is formed in 64 bits, where two 32-bit sizes cannot overflow.
    return width > 0 && height > 0 && width * height <= CKaloTypeCMap::kMaxPixels;
}

WORD LowBits(double value)
{
    // Converting a double outside the range of int64_t is undefined, so such values, infinities
    // and NaN become 0 first.
    if (!std::isfinite(value) || std::fabs(value) > 9e18)
        return 0;
    // Larger values wrap instead of saturating: 65537.9 is cut to 65537 and leaves 1.
    return static_cast<WORD>(static_cast<int64_t>(value) & 0xFFFF);
}

// The full range every map shows: emissivities 0.01 to 3.0.
void SetFullRange(CThermo* thermo)
{
    thermo->m_fullMin = 0.01;
    thermo->m_fullMax = 3.0;
}

BOOL ReadEmisMapV2(CThermo* thermo, const CString& tag, CMapReader& in, unsigned flags)
{
    // The tag is tested before anything is read, so on a mismatch the stream still stands right
    // after the tag for the version 1 reader.
    if (tag != kTagV2)
        return FALSE;
    const int32_t imageType = in.I32();
    const int32_t width = in.I32();
    const int32_t height = in.I32();
    thermo->m_A[1] = static_cast<float>(imageType);
    bool hasRegion = false;
    const std::optional<std::vector<uint8_t>> record = ReadRegion(in, hasRegion);
    if (!record)
        return FALSE;
    if (width < 0 || height < 0)
        return FALSE;
    const bool pixels = (flags & CKalo::lfPixels) != 0;
    // The size limit applies only when pixels are wanted; a header-only load also accepts an image
    // of size 0.
    if (pixels && !SizeAllowed(width, height))
        return FALSE;
    thermo->m_width = width;
    thermo->m_height = height;
    const int32_t count = in.I32();
    if (count <= 0)
        return FALSE;
    // Checked before the vector is made, so a count larger than the file can hold ends as a read
    // error and not as a huge allocation.
    in.Require(uint64_t{2} * static_cast<uint32_t>(count));
    std::vector<uint16_t> values(static_cast<size_t>(count));
    for (uint16_t& v : values)
        v = in.U16();

    uint16_t mn = 65535, mx = 0;
    if (CKaloTypeCMap::GetTypeToLoad() == CKaloTypeCMap::kLoadBackground)
    {
        // The background layer takes the place of the emissivities; a file without one, or with
        // a layer of another length, has no background to show.
        const int32_t backgroundCount = in.I32();
        if (backgroundCount != count)
            return FALSE;
        in.Require(uint64_t{2} * static_cast<uint32_t>(count));
        for (uint16_t& v : values)
            v = in.U16();
        // Must be set before RawToEmissivity is called below, which would otherwise divide by 1000
        // as for emissivities.
        thermo->m_A[0] = 1.0f;
        thermo->m_valueFlags |= CThermo::vfTemperatureMetric;
        for (uint16_t v : values)
        {
            mn = std::min(mn, v);
            mx = std::max(mx, v);
        }
        // Tenths of a kelvin are the raw values themselves.
        thermo->m_displayMin = mn;
        thermo->m_displayMax = mx;
        // The full range spans what 16 bits can hold, 0 to 6553.5 kelvin, expressed in the current
        // display unit.
        thermo->m_fullMin = RawToEmissivity(thermo, 0);
        thermo->m_fullMax = RawToEmissivity(thermo, 65535);
    }
    else
    {
        thermo->m_A[0] = 0.0f;
        for (uint16_t v : values)
        {
            mn = std::min(mn, v);
            mx = std::max(mx, v);
        }
        // Stored values are thousandths, and the display range is cut to 0.01 to 1.0. Values from
        // 0 to 1200 thus give a display range of 10 to 1000.
        const double lo = std::max(mn / 1000.0, 0.01);
        const double hi = std::min(mx / 1000.0, 1.0);
        thermo->m_displayMin = LowBits(lo * 1000);
        thermo->m_displayMax = LowBits(hi * 1000);
        SetFullRange(thermo);
    }
    thermo->m_presence |= CThermo::pfDisplayRange;
    // A header-only load ends here with its display range set, before the count is compared with
    // the image size.
    if (!pixels)
        return TRUE;

    // Without a region the values must cover the image exactly, since the row copy below reads
    // width * height of them.
    if (!hasRegion && static_cast<int64_t>(count) != int64_t{width} * height)
        return FALSE;
    AllocateZeroed(thermo);
    const int stride = thermo->RawDataWidth();
    if (hasRegion)
    {
        // Region pixels outside the image are skipped, so only those inside are made.
        const RECT image{0, 0, width, height};
        const std::optional<gdi::Region> region = EmissivityMapRegion(record->data(), record->size(), &image);
        if (!region)
            return FALSE;
        // A region with fewer values than pixels leaves the rest at 0, as maps have always loaded.
        size_t next = 0;
        ForEachRegionPixel(*region, width, height,
                           [&](int x, int y)
                           {
                               // Ends the walk once the values are used up.
                               if (next >= values.size())
                                   return false;
                               thermo->m_raw[static_cast<size_t>(y) * stride + x] = values[next++];
                               return true;
                           });
    }
    else
        for (int y = 0; y < height; ++y)
            std::copy_n(values.data() + static_cast<size_t>(y) * width, width,
                        thermo->m_raw + static_cast<size_t>(y) * stride);
    return TRUE;
}

WORD RoundedRaw(const CThermo* thermo, double value)
{
    const double raw = EmissivityToRaw(thermo, value);
    // Written as a negated comparison so that NaN also becomes 0.
    if (!(raw > 0))
        return 0;
    return raw >= 65535 ? WORD{65535} : static_cast<WORD>(std::round(raw));
}

BOOL ReadEmisMapV1(CThermo* thermo, const CString& tag, CMapReader& in, unsigned flags)
{
    // The older form holds no background layer.
    if (tag != kTagV1 || CKaloTypeCMap::GetTypeToLoad() == CKaloTypeCMap::kLoadBackground)
        return FALSE;
    // This form stores no image size. It names an image type instead, whose default camera
    // supplies the resolution further down; a type that is unknown or has no default camera is
    // refused.
    CKaloType* type = CKalo::GetType(in.I32());
    if (!type)
        return FALSE;
    std::set<ECameraId> cameras;
    ECameraId camera = kNoCamera;
    type->EnumCameras(cameras, &camera);
    if (camera == kNoCamera)
        return FALSE;
    bool hasRegion = false;
    const std::optional<std::vector<uint8_t>> record = ReadRegion(in, hasRegion);
    if (!record)
        return FALSE;
    const int32_t count = in.I32();
    if (count <= 0)
        return FALSE;
    // Set before the EmissivityToRaw calls below, which choose their scale by it.
    thermo->m_A[0] = 0.0f;
    in.Require(uint64_t{8} * static_cast<uint32_t>(count));
    std::vector<double> values(static_cast<size_t>(count));
    for (double& v : values)
        v = in.F64();

    // The count was found positive above, so both iterators point to real elements.
    const auto [mn, mx] = std::minmax_element(values.begin(), values.end());
    // The display range here reaches at least from 0.01 to 1.0: values between 0.5 and 0.9 still
    // give 10 to 1000.
    thermo->m_displayMin = EmissivityToRaw(thermo, std::min(*mn, 0.01));
    thermo->m_displayMax = EmissivityToRaw(thermo, std::max(*mx, 1.0));
    SetFullRange(thermo);
    thermo->m_presence |= CThermo::pfDisplayRange;

    // Used when the default camera has no registered object. Inside the if, record means the
    // camera and hides the region record of the same name.
    CSize size(320, 240);
    if (CKaloCamera* record = CKalo::GetCamera(camera, FALSE))
        size = record->GetResolution();
    thermo->m_width = size.cx;
    thermo->m_height = size.cy;
    if (!(flags & CKalo::lfPixels))
        return TRUE;
    if (!SizeAllowed(size.cx, size.cy))
        return FALSE;
    if (!hasRegion && static_cast<int64_t>(count) != int64_t{size.cx} * size.cy)
        return FALSE;
    AllocateZeroed(thermo);
    const int stride = thermo->RawDataWidth();
    if (hasRegion)
    {
        // Version 1 refuses a region that its values do not fill. Region pixels outside the image
        // have no place in it: the region is not inside the image it was made for. A record whose
        // reach stays inside the image is made within the image; one reaching out is made whole
        // to look for pixels outside, unless it reaches so far that it cannot be a region of this
        // image, which is refused without walking its rows.
        const RECT image{0, 0, size.cx, size.cy};
        // Dereferenced without a test because ReadRegion has already accepted these same bytes.
        const RECT reach = *EmissivityMapRegionReach(record->data(), record->size());
        const bool within = reach.left >= 0 && reach.top >= 0 && reach.right <= size.cx && reach.bottom <= size.cy;
        // For 240 rows the margin is 4 * 240 + 64 = 1024, so a region that sticks out of the image
        // and spans more than 1024 rows is refused.
        const int64_t margin = 4 * int64_t{size.cy} + 64;
        if (!within && int64_t{reach.bottom} - reach.top > margin)
            return FALSE;
        const std::optional<gdi::Region> region =
            EmissivityMapRegion(record->data(), record->size(), within ? &image : nullptr);
        if (!region)
            return FALSE;
        // Cutting to the image changes the region exactly when it has pixels outside, so the
        // comparison below finds them.
        const gdi::Region inside = gdi::Region::Combine(*region, gdi::Region::FromRect(image), gdi::Region::Op::And);
        // The pixel count is checked here, so the walk below can take values[next++] without a
        // bounds test. Surplus values are ignored.
        if (inside != *region || region->PixelCount() > values.size())
            return FALSE;
        size_t next = 0;
        ForEachRegionPixel(*region, size.cx, size.cy,
                           [&](int x, int y)
                           {
                               thermo->m_raw[static_cast<size_t>(y) * stride + x] = RoundedRaw(thermo, values[next++]);
                               return true;
                           });
    }
    else
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x)
                thermo->m_raw[static_cast<size_t>(y) * stride + x] =
                    RoundedRaw(thermo, values[static_cast<size_t>(y) * size.cx + x]);
    return TRUE;
}

// This and the next two functions give the conversions the KaloConversion shape, so that they can
// be handed out as plain function pointers.
double ToEmissivity(const CThermo* thermo, const double* raw)
{
    return RawToEmissivity(thermo, *raw);
}

double ToRaw(const CThermo* thermo, const double* value)
{
    return EmissivityToRaw(thermo, *value);
}

double Identity(const CThermo*, const double* value)
{
    return *value;
}

} // namespace

double EmissivityToRaw(const CThermo* thermo, double value)
{
    if (thermo && thermo->m_A[0] == 1.0f)
    {
        // Background values are tenths of a kelvin, cut and not rounded: 20 degrees Celsius is
        // 293.15 K and becomes 2931. Results outside 16 bits are held at 0 or 65535.
        const double raw = CurrentTemperatureUnit().ToKelvin(&value) * 10;
        if (!(raw > 0))
            return 0;
        return raw >= 65535 ? 65535 : std::trunc(raw);
    }
    // Thousandths, of which the low 16 bits are kept: 0.5 gives 500, while 70 gives 70000 and
    // wraps to 4464.
    return LowBits(value * 1000);
}

double RawToEmissivity(const CThermo* thermo, double raw)
{
    if (thermo && thermo->m_A[0] == 1.0f)
    {
        // Since EmissivityToRaw cuts to tenths, a round trip can lose almost a tenth of a kelvin:
        // 2931 comes back as 293.1 K.
        const double kelvin = raw / 10;
        return CurrentTemperatureUnit().FromKelvin(&kelvin);
    }
    return raw / 1000;
}

RECT CenteredSquare(const RECT& rect)
{
    const int64_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    // The side is the shorter edge, so a rectangle 0, 0, 10, 4 gives the square 3, 0, 7, 4.
    // Mirrored edges make s negative and the square mirrored as well, which is why
    // EmissivityMapRegionReach normalises the result.
    const int64_t s = std::min(r - l, b - t);
    const int64_t left = (l + r) / 2 - s / 2;
    const int64_t top = (t + b) / 2 - (s + 1) / 2;
    return RECT{ClampCoordinate(left), ClampCoordinate(top), ClampCoordinate(left + s), ClampCoordinate(top + s)};
}

namespace
{
// A region record taken apart: its shape, its bounding rectangle and a polygon's points.
struct RegionShape
{
    int shape = 0;
    RECT bounds{};
    std::vector<POINT> points;
};

std::optional<RegionShape> ParseRegion(const uint8_t* record, size_t size)
{
    // The shape code takes bytes 0 to 3 and the four bounds bytes 4 to 19. A polygon follows with
    // its point count at 20 and its points from 24, 8 bytes each.
    if (!record || size <= 20)
        return std::nullopt;
    RegionShape r;
    r.shape = Get32(record);
    r.bounds = RECT{ClampCoordinate(Get32(record + 4)), ClampCoordinate(Get32(record + 8)),
                    ClampCoordinate(Get32(record + 12)), ClampCoordinate(Get32(record + 16))};
    switch (r.shape)
    {
    case kShapeRectangle:
    case kShapeEllipse:
    case kShapeCircle:
        return r;
    case kShapePolygon:
    {
        const int64_t n = Get32(record + 20);
        // Tested before the points are allocated, so the count cannot exceed what the record
        // holds. The comparison is strict: 3 points need more than 24 + 24 = 48 bytes.
        if (n < 0 || static_cast<uint64_t>(size) <= 24 + 8 * static_cast<uint64_t>(n))
            return std::nullopt;
        r.points.resize(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i)
            r.points[static_cast<size_t>(i)] =
                POINT{ClampCoordinate(Get32(record + 24 + 8 * i)), ClampCoordinate(Get32(record + 28 + 8 * i))};
        return r;
    }
    default:
        return std::nullopt;
    }
}

RECT Normalised(const RECT& r)
{
    // Puts mirrored edges in order, because a record may have been stored with its corners
    // swapped.
    return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                std::max(r.top, r.bottom)};
}

RECT Intersection(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // No overlap is answered as the zero rectangle, so callers do not receive inverted edges.
    if (r.left >= r.right || r.top >= r.bottom)
        return RECT{0, 0, 0, 0};
    return r;
}
} // namespace

// Works from the record's numbers alone, without making a region, so its cost does not grow with
// the area covered. The result bounds the shape before any clipping to an image.
std::optional<RECT> EmissivityMapRegionReach(const uint8_t* record, size_t size)
{
    const std::optional<RegionShape> r = ParseRegion(record, size);
    if (!r)
        return std::nullopt;
    const RECT bounds = Normalised(r->bounds);
    switch (r->shape)
    {
    case kShapeCircle:
        // Uses the same CenteredSquare as EmissivityMapRegion, so the reach and the filled circle
        // agree.
        return Normalised(CenteredSquare(r->bounds));
    case kShapePolygon:
    {
        if (r->points.empty())
            return RECT{0, 0, 0, 0};
        RECT box{r->points[0].x, r->points[0].y, r->points[0].x, r->points[0].y};
        for (const POINT& p : r->points)
        {
            box.left = std::min(box.left, p.x);
            box.top = std::min(box.top, p.y);
            box.right = std::max(box.right, p.x);
            box.bottom = std::max(box.bottom, p.y);
        }
        // A pixel belongs to the polygon by its centre: none lies right of or below the last vertex.
        return Intersection(box, bounds);
    }
    default:
        return bounds;
    }
}

// With a null clip the shape is made whole. The result is nullopt when the record cannot be parsed
// or the region builder clears ok, whereas a shape that covers no pixel is a valid, empty region.
std::optional<gdi::Region> EmissivityMapRegion(const uint8_t* record, size_t size, const RECT* clip)
{
    const std::optional<RegionShape> r = ParseRegion(record, size);
    if (!r)
        return std::nullopt;
    const RECT& bounds = r->bounds;
    // Shapes are filled only within the clip (and a polygon within its bounds as well), so a
    // record with huge coordinates costs no more than the pixels kept.
    const RECT area = clip ? Intersection(Normalised(bounds), Normalised(*clip)) : Normalised(bounds);
    bool ok = true;
    switch (r->shape)
    {
    case kShapeRectangle:
        return gdi::Region::FromRect(clip ? area : bounds);
    case kShapeEllipse:
    {
        gdi::Region region =
            clip ? gdi::Region::FromEllipseClipped(bounds.left, bounds.top, bounds.right, bounds.bottom, *clip, &ok)
                 : gdi::Region::FromEllipse(bounds.left, bounds.top, bounds.right, bounds.bottom, &ok);
        return ok ? std::optional<gdi::Region>(std::move(region)) : std::nullopt;
    }
    case kShapeCircle:
    {
        // A circle is filled as an ellipse within the centred square of its bounds.
        const RECT square = CenteredSquare(bounds);
        gdi::Region region =
            clip ? gdi::Region::FromEllipseClipped(square.left, square.top, square.right, square.bottom, *clip, &ok)
                 : gdi::Region::FromEllipse(square.left, square.top, square.right, square.bottom, &ok);
        return ok ? std::optional<gdi::Region>(std::move(region)) : std::nullopt;
    }
    case kShapePolygon:
    {
        const int n = static_cast<int>(r->points.size());
        // The polygon is limited to area even without a clip, in which case area is its normalised
        // bounds. In alternate mode, parts that a self-crossing outline encloses twice stay empty.
        const gdi::Region polygon = gdi::Region::FromPolygonClipped(r->points.data(), n, kAlternate, area, &ok);
        if (!ok)
            return std::nullopt;
        return polygon;
    }
    default:
        return std::nullopt;
    }
}

namespace
{
// Shared by all threads. The atomic makes setting and reading it at the same time well defined,
// but does not tie a choice to one particular load.
std::atomic<int> g_typeToLoad{CKaloTypeCMap::kLoadEmissivity};
}

void CKaloTypeCMap::SetTypeToLoad(int kind)
{
    // A kind other than kLoadBackground selects the emissivities, so the readers only have to tell
    // two values apart.
    g_typeToLoad = kind == kLoadBackground ? kLoadBackground : kLoadEmissivity;
}

int CKaloTypeCMap::GetTypeToLoad()
{
    return g_typeToLoad;
}

int CKaloTypeCMap::GetLoadedKind(const CThermo* thermo)
{
    // The type id is checked as well because m_A[0] has this meaning only in thermograms filled by
    // this type.
    return thermo && thermo->m_typeId == kId && thermo->m_A[0] == 1.0f ? kLoadBackground : kLoadEmissivity;
}

ECameraId CKaloTypeCMap::IsThermoPicture(CFile& file, int)
{
    try
    {
        char head[9] = {};
        // Skips the length byte and compares 8 characters, which matches both versions. A file
        // shorter than 9 bytes is not recognised.
        if (file.Read(head, 9) == 9 && std::memcmp(head + 1, kTagV1, 8) == 0)
            return kCameraAny;
    }
    catch (CException* e)
    {
        // A read error while probing just means the file is not recognised, so it is dropped
        // without setting a last error.
        e->Delete();
    }
    return kNoCamera;
}

void CKaloTypeCMap::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    AddCameraIds(cameras, TRUE);
    if (defaultCamera)
        *defaultCamera = kCameraAny;
}

BOOL CKaloTypeCMap::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    if (!thermo)
        return FALSE;
    return RunTypeOperation(*this,
                            [&]
                            {
                                if (IKaloAllocator* allocator = thermo->m_allocator)
                                    allocator->Free(thermo->m_raw);
                                // Cleared right after the release, so a failure further on cannot
                                // leave a pointer to freed pixels.
                                thermo->m_raw = nullptr;
                                thermo->ResetHistograms();
                                thermo->m_typeId = kId;
                                thermo->m_cameraId = kCameraAny;
                                thermo->m_presence = 0;
                                thermo->m_valueFlags = 0;
                                thermo->m_width = 0;
                                thermo->m_height = 0;

                                // Must come before the reader is made, which measures the bytes to
                                // come from the current position.
                                file.SeekToBegin();
                                CMapReader in(file);
                                const CString tag = ReadTag(in);
                                // If the version 2 reader fails midway, the stream has moved on,
                                // but the version 1 reader then refuses the tag and does not parse
                                // from the wrong place.
                                if (!ReadEmisMapV2(thermo, tag, in, flags) && !ReadEmisMapV1(thermo, tag, in, flags))
                                {
                                    // A reader can fail after allocating, for example when its
                                    // region cannot be made, so the pixels are released here.
                                    if (IKaloAllocator* allocator = thermo->m_allocator)
                                        allocator->Free(thermo->m_raw);
                                    thermo->m_raw = nullptr;
                                    SetLastFileError(ERROR_INVALID_BLOCK, file.GetFilePath());
                                    return FALSE;
                                }
                                // After a header-only load there are no pixels, and the raw range
                                // stays unmarked.
                                if (thermo->m_raw)
                                {
                                    StoreRawRange(thermo);
                                    thermo->m_presence |= CThermo::pfRawMinMax;
                                }
                                // The readers leave the display range in raw values; the current
                                // and region-of-interest ranges are kept in converted units.
                                const double lo = RawToEmissivity(thermo, thermo->m_displayMin);
                                const double hi = RawToEmissivity(thermo, thermo->m_displayMax);
                                thermo->m_currentMin = thermo->m_roiMin = lo;
                                thermo->m_currentMax = thermo->m_roiMax = hi;
                                thermo->m_presence |= CThermo::pfCurrentRange;
                                return TRUE;
                            });
}

BOOL CKaloTypeCMap::Save(const CThermo*, CFile&, const double*)
{
    SetLastError(TranslateText(
        "IR003", "Emissivity map cannot be saved in this way. Use 'Save Emissivity Map' command instead."));
    return FALSE;
}

void CKaloTypeCMap::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    // Signal values take precedence over raw ones. Their rows are m_width apart, without the
    // padding column that raw rows may have. With neither present, out is left unwritten.
    if (thermo->m_signal)
    {
        for (int y = rect->top; y < rect->bottom; ++y)
            for (int x = rect->left; x < rect->right; ++x)
                out[static_cast<size_t>(y - rect->top) * outStride + (x - rect->left)] =
                    RawToEmissivity(thermo, thermo->m_signal[static_cast<size_t>(y) * thermo->m_width + x]);
        return;
    }
    if (thermo->m_raw)
        RawBufferToTemperature(thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, rect);
}

void CKaloTypeCMap::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                           int outStride, const RECT* rect)
{
    for (int y = rect->top; y < rect->bottom; ++y)
        for (int x = rect->left; x < rect->right; ++x)
            out[static_cast<size_t>(y - rect->top) * outStride + (x - rect->left)] =
                RawToEmissivity(thermo, raw[static_cast<size_t>(y) * rawStride + x]);
}

KaloConversion CKaloTypeCMap::GetRawToSignal(const CThermo*)
{
    // A map has no separate signal scale: raw and signal are the same number, and the real
    // conversion happens between signal and temperature.
    return Identity;
}

KaloConversion CKaloTypeCMap::GetSignalToTemperature(const CThermo*)
{
    return ToEmissivity;
}

KaloConversion CKaloTypeCMap::GetTemperatureToSignal(const CThermo*)
{
    return ToRaw;
}

KaloConversion CKaloTypeCMap::GetSignalToRaw(const CThermo*)
{
    return Identity;
}

void CKaloTypeCMap::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    FixedExtensions("emf", "emf", extensions, defaultExtension);
}

BOOL CKaloTypeCMap::GetSignature(int* offset, int* length, int, CString* bytes)
{
    // Offset 1 passes over the tag's length byte, and the 8 characters are shared by both
    // versions, in line with IsThermoPicture.
    if (offset)
        *offset = 1;
    if (length)
        *length = 8;
    if (bytes)
        *bytes = BytesToHex(CString(kTagV1));
    return TRUE;
}

} // namespace quarnet
