/*
 * Loads, saves and converts ZIV thermograms, whose pixels are 16-bit raw values tied to
 * temperatures by a calibration stored in the same file. ReadZynusFile takes in everything before
 * the pixels, ApplyHeader and BuildCalibration move it into a CThermo, and FillHeader makes the
 * way back for Save and UpdateFileParameters. ZynusModel holds the radiometric equation in both
 * directions; single values go through it directly, raw images through a cached table that it
 * fills. Calibration tables and cache are shared by the process; a thermogram carries just an
 * index, which must be set, with the parameters, before temperatures can be computed.
 */
#include "kalo/formats/other/KaloTypeZynus.h"

#include "basalt/CheckedReader.h"
#include "basalt/CustomException.h"
#include "basalt/OleDate.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "win/Exception.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

namespace quarnet
{

namespace
{
// The last byte is the version, so a file of another version fails the same comparison as a
// foreign file.
constexpr uint8_t kSignature[6] = {'Z', 'Y', 'I', 'R', 'F', 2};
constexpr double kCelsiusZero = 273.15;
// The smallest emissivity and emissivity x transmission the equation divides by: a file may
// carry 0 for either, which would turn every temperature into infinity.
constexpr double kFloor = 0.001;

// Header offsets.
constexpr int kLengthAt = 0;
// Offsets count from the start of the header, not of the file: the signature puts 6 bytes in
// front, so the width at 48 is byte 54 of the file.
constexpr int kCameraAt = 8;
constexpr int kCameraSize = 40;
constexpr int kWidthAt = 48;
constexpr int kHeightAt = 50;
// Counted in pixels; Load doubles it to get bytes.
constexpr int kStrideAt = 52;
// Seven 16-bit words: year, month, day, hour, minute, second and millisecond.
constexpr int kDateAt = 54;
constexpr int kEmissivityAt = 72;
constexpr int kAmbientAt = 80;
constexpr int kTransmissionAt = 88;
constexpr int kAtmosphereAt = 96;
// The display limits are stored as signals; the matching temperatures are worked out after
// loading.
constexpr int kDisplayMinAt = 104;
constexpr int kDisplayMaxAt = 112;

// Copies the bit pattern through memcpy, which avoids an aliasing violation, and stores the low
// half first, so that LoadF64 with the same byte order flag reads the value back.
void PutF64(uint8_t* p, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    StoreU32(p, static_cast<uint32_t>(bits), false);
    StoreU32(p + 4, static_cast<uint32_t>(bits >> 32), false);
}

// Rounds to the nearest raw value and limits it before the cast, because casting an out-of-range
// double to an integer is undefined: 70000 gives 65535, -3 gives 0.
uint16_t RoundedRaw(double value)
{
    if (!(value > 0)) // NaN too
        return 0;
    return static_cast<uint16_t>(std::min(std::round(value), 65535.0));
}

// The equation's terms for one thermogram.
struct ZynusModel
{
    // Converts the surrounding temperatures to raw values once, so that the equation can work
    // wholly in the raw domain. The table is borrowed from the registry; without one both terms
    // stay 0 and the methods return their fallback values. A thermogram without its own atmosphere
    // temperature uses the ambient one.
    explicit ZynusModel(const CThermo* thermo)
        : table(ZynusCalibrationTables().Get(thermo->m_calibrationTable)), emissivity(thermo->m_emissivity),
          transmission(thermo->m_transmission)
    {
        if (!table)
            return;
        ambient = table->Convert(CConversionTable::e_Reverse, thermo->m_ambient);
        atmosphere = (thermo->m_presence & CThermo::pfAtmosphere)
                         ? table->Convert(CConversionTable::e_Reverse, thermo->m_atmosphere)
                         : ambient;
    }

    // Solves the equation in Signal for the object's raw value, then looks up its temperature.
    // With emissivity 0.9, transmission 1 and an ambient value of 1000, signal 10000 gives 10000 /
    // 0.9 - 0.1 * 1000 / 0.9 = 11000.
    double Temperature(double signal) const
    {
        if (!table)
            return InvalidTemperature();
        const double te = std::max(transmission * emissivity, kFloor);
        const double object = signal / te - (1 - emissivity) * ambient / std::max(emissivity, kFloor) -
                              (1 - transmission) * atmosphere / te;
        return table->Convert(CConversionTable::e_Forward, object);
    }
    // Adds up what reaches the camera: the object's own part, the reflected part and the
    // atmosphere's part. With the numbers used for Temperature, 0.9 * 11000 + 0.1 * 1000 gives
    // 10000 again. The two are inverses as long as kFloor does not take effect, since this
    // direction has no division and does not apply it.
    double Signal(double temperature) const
    {
        if (!table)
            return 0;
        return transmission * emissivity * table->Convert(CConversionTable::e_Reverse, temperature) +
               (1 - emissivity) * transmission * ambient + (1 - transmission) * atmosphere;
    }

    const CConversionTable* table;
    double emissivity;
    double transmission;
    double ambient = 0;
    double atmosphere = 0;
};

// Builder for the table cache: the index is the raw value and the entry its temperature. One model
// serves the whole loop, so the ambient and atmosphere lookups are not repeated for each entry.
void BuildZynusTable(int length, const CThermo* thermo, double* table)
{
    const ZynusModel model(thermo);
    for (int i = 0; i < length; ++i)
        table[i] = model.Temperature(i);
}

// Turns the stored points into a two-way table, registers it and sets the full range. Ambient and
// atmosphere play no part here, but the table must exist before they can be converted to raw
// values.
bool BuildCalibration(CThermo* thermo, const ZynusFile& f)
{
    auto table = std::make_unique<CConversionTable>();
    // A point is a 32-bit float in degrees Celsius followed by a 16-bit raw value; the last two of
    // its 8 bytes are not read. The loop condition keeps a whole point inside the buffer.
    for (size_t at = 0; at + ZynusFile::kPointSize <= f.points.size(); at += ZynusFile::kPointSize)
    {
        const double t = KelvinToCurrentUnit(LoadF32(f.points.data() + at, false) + kCelsiusZero);
        const double raw = LoadU16(f.points.data() + at + 4, false);
        // A NaN or infinite temperature would spoil the interpolation, so the point is left out
        // and no longer counts towards the minimum below.
        if (!std::isfinite(t))
            continue;
        table->AddPoint(CConversionTable::e_Forward, raw, t);
        table->AddPoint(CConversionTable::e_Reverse, t, raw);
    }
    if (table->GetPointCount(CConversionTable::e_Forward) < 2 || table->GetPointCount(CConversionTable::e_Reverse) < 3)
        return false;
    // The local ownership ends here. A calibration refused above is freed by the unique_ptr and
    // never gets an index.
    thermo->m_calibrationTable = RegisterCalibrationTable(ZynusCalibrationTables(), table.release());
    // The info block holds the maximum first, then the minimum, both as floats in degrees Celsius.
    thermo->m_fullMax = KelvinToCurrentUnit(LoadF32(f.info, false) + kCelsiusZero);
    thermo->m_fullMin = KelvinToCurrentUnit(LoadF32(f.info + 4, false) + kCelsiusZero);
    thermo->m_presence |= CThermo::pfFullRange;
    return true;
}

// std::clamp would let NaN through, as its comparisons are false for NaN. Values that are not
// finite therefore count as 1, which means no correction, while 1.3 becomes 1 and -0.2 becomes 0.
double Clamp01(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 1.0;
}

// Moves the header into the thermogram and ends with the calibration and the current range. It
// adds to m_presence, so the caller has to reset that field first, and it needs m_valueKind set
// because the range conversion tests it. False means the calibration was unusable; the fields set
// before that keep their new values.
bool ApplyHeader(CThermo* thermo, const ZynusFile& f)
{
    const uint8_t* h = f.header;
    thermo->m_width = LoadU16(h + kWidthAt, false);
    thermo->m_height = LoadU16(h + kHeightAt, false);
    thermo->m_emissivity = Clamp01(LoadF64(h + kEmissivityAt, false));
    thermo->m_ambient = KelvinToCurrentUnit(LoadF64(h + kAmbientAt, false));
    thermo->m_transmission = Clamp01(LoadF64(h + kTransmissionAt, false));
    thermo->m_atmosphere = KelvinToCurrentUnit(LoadF64(h + kAtmosphereAt, false));
    thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient | CThermo::pfTransmission | CThermo::pfAtmosphere;

    uint16_t d[7];
    for (int i = 0; i < 7; ++i)
        d[i] = LoadU16(h + kDateAt + 2 * i, false);
    // The time of day becomes a fraction of a day in milliseconds: 12:30:15.500 is 45015500 /
    // 86400000, about 0.521. An impossible calendar date gives 0 as a whole, without the time.
    double day = 0;
    thermo->m_dateTime = OleDayNumber(d[0], d[1], d[2], &day)
                             ? day + (((d[3] * 60.0 + d[4]) * 60 + d[5]) * 1000 + d[6]) / 86400000
                             : 0;
    thermo->m_presence |= CThermo::pfDateTime;
    thermo->m_displayMin = LoadF64(h + kDisplayMinAt, false);
    thermo->m_displayMax = LoadF64(h + kDisplayMaxAt, false);
    thermo->m_presence |= CThermo::pfDisplayRange;

    // The text ends at the first zero byte or, in a full field, after 40 bytes. The casts to
    // unsigned char matter because isspace is undefined for negative values.
    const char* field = reinterpret_cast<const char*>(h + kCameraAt);
    const char* nul = static_cast<const char*>(std::memchr(field, 0, kCameraSize));
    size_t begin = 0, end = nul ? static_cast<size_t>(nul - field) : kCameraSize;
    while (begin < end && std::isspace(static_cast<unsigned char>(field[begin])))
        ++begin;
    // Trailing blanks are cut just where no zero byte ends the text; before a zero byte they are
    // kept.
    if (!nul)
        while (end > begin && std::isspace(static_cast<unsigned char>(field[end - 1])))
            --end;
    // A blank field leaves m_serial and its presence flag as they were. The memset removes the
    // tail of a longer earlier text.
    if (end > begin)
    {
        std::memset(thermo->m_serial, 0, sizeof thermo->m_serial);
        std::memcpy(thermo->m_serial, field + begin, end - begin);
        thermo->m_presence |= CThermo::pfSerial;
    }

    // This has to precede the two conversions below, which look up the table through
    // m_calibrationTable.
    if (!BuildCalibration(thermo, f))
        return false;
    thermo->m_currentMin = ZynusSignalToTemperature(thermo, &thermo->m_displayMin);
    thermo->m_currentMax = ZynusSignalToTemperature(thermo, &thermo->m_displayMax);
    thermo->m_presence |= CThermo::pfCurrentRange;
    return true;
}

// Fills all three parts of the file image from the thermogram, the reverse of ApplyHeader and
// BuildCalibration. Temperatures leave the current unit here: doubles in the header are in kelvin,
// floats in the info block and points in degrees Celsius.
void FillHeader(const CThermo* thermo, ZynusFile& f)
{
    std::memset(f.header, 0, sizeof f.header);
    uint8_t* h = f.header;
    StoreU32(h + kLengthAt, ZynusFile::kHeaderSize, false);
    // A text of 40 characters fills the field without a zero byte, a form that ApplyHeader
    // accepts. Shorter ones are padded by the zeros set above.
    const size_t serial = strnlen(thermo->m_serial, kCameraSize);
    std::memcpy(h + kCameraAt, thermo->m_serial, serial);
    StoreU16(h + kWidthAt, static_cast<uint16_t>(thermo->m_width), false);
    StoreU16(h + kHeightAt, static_cast<uint16_t>(thermo->m_height), false);
    StoreU16(h + kStrideAt, static_cast<uint16_t>(thermo->RawDataWidth()), false);
    int parts[7] = {};
    SplitOleDate(&thermo->m_dateTime, &parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &parts[5], &parts[6]);
    for (int i = 0; i < 7; ++i)
        StoreU16(h + kDateAt + 2 * i, static_cast<uint16_t>(std::clamp(parts[i], 0, 65535)), false);
    PutF64(h + kEmissivityAt, thermo->m_emissivity);
    PutF64(h + kAmbientAt, CurrentUnitToKelvin(thermo->m_ambient));
    PutF64(h + kTransmissionAt, thermo->m_transmission);
    PutF64(h + kAtmosphereAt, CurrentUnitToKelvin(thermo->m_atmosphere));
    // Display limits are derived again from the current temperatures, so they follow a changed
    // emissivity or ambient temperature. Without a current range they stay 0.
    if (thermo->m_presence & CThermo::pfCurrentRange)
    {
        PutF64(h + kDisplayMinAt, ZynusTemperatureToSignal(thermo, &thermo->m_currentMin));
        PutF64(h + kDisplayMaxAt, ZynusTemperatureToSignal(thermo, &thermo->m_currentMax));
    }

    std::memset(f.info, 0, sizeof f.info);
    StoreF32(f.info, static_cast<float>(CurrentUnitToKelvin(thermo->m_fullMax) - kCelsiusZero), false);
    StoreF32(f.info + 4, static_cast<float>(CurrentUnitToKelvin(thermo->m_fullMin) - kCelsiusZero), false);
    f.points.clear();
    if (const CConversionTable* registered = ZynusCalibrationTables().Get(thermo->m_calibrationTable))
    {
        // Begin and Next move a position kept in the table, so the walk uses a copy and leaves the
        // shared, const table alone.
        CConversionTable table(*registered);
        // The count is stored in 16 bits. The size is tested before each insertion, which stops
        // the list at exactly 65535 points.
        for (table.Begin(CConversionTable::e_Forward); !table.AtEnd() && f.points.size() < 65535u * 8; table.Next())
        {
            double raw = 0, temperature = 0;
            table.GetPoint(&raw, &temperature);
            uint8_t point[ZynusFile::kPointSize] = {};
            StoreF32(point, static_cast<float>(CurrentUnitToKelvin(temperature) - kCelsiusZero), false);
            StoreU16(point + 4, RoundedRaw(raw), false);
            f.points.insert(f.points.end(), point, point + sizeof point);
        }
    }
    StoreU16(f.info + 8, static_cast<uint16_t>(f.points.size() / ZynusFile::kPointSize), false);
}

// Turns a failed open into an exception that carries the cause, the system error and the path.
void OpenForUpdate(CFile& file, const CString& path)
{
    CFileException error;
    if (!file.Open(path, CFile::modeReadWrite | CFile::typeBinary, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, path);
}
} // namespace

// On success the position is left on the first pixel, where Load continues. On failure the output
// may be partly filled.
bool ReadZynusFile(CFile& file, ZynusFile& out)
{
    try
    {
        uint8_t signature[sizeof kSignature];
        if (file.Read(signature, sizeof signature) != sizeof signature ||
            std::memcmp(signature, kSignature, sizeof signature) != 0)
            return false;
        if (file.Read(out.header, sizeof out.header) != sizeof out.header ||
            file.Read(out.info, sizeof out.info) != sizeof out.info)
            return false;
        // The count has 16 bits, so a damaged file can ask for at most 65535 * 8 = 524280 bytes
        // here.
        const size_t bytes = static_cast<size_t>(LoadU16(out.info + 8, false)) * ZynusFile::kPointSize;
        out.points.assign(bytes, 0);
        return file.Read(out.points.data(), static_cast<UINT>(bytes)) == bytes;
    }
    catch (CException* e)
    {
        // Exceptions of this family are thrown as pointers, so the handler must release them with
        // Delete.
        e->Delete();
    }
    return false;
}

// A function-local static is created on first use and its initialisation is thread-safe, so other
// static objects may call this at any point of start-up.
CCalibrationTableRegistry& ZynusCalibrationTables()
{
    static CCalibrationTableRegistry registry;
    return registry;
}

ZynusTableCache& GetZynusTableCache()
{
    static ZynusTableCache cache(&BuildZynusTable);
    return cache;
}

void ClearZynusTableCache()
{
    GetZynusTableCache().Clear();
}

const double* GetZynusTable(const CThermo* thermo)
{
    return GetZynusTableCache().GetCachedConversionTable(thermo);
}

// Builds a fresh model on each call, with its lookups of the surrounding temperatures, so it suits
// single values; RawBufferToTemperature uses the cached table for images. Plain values have no
// calibration and pass through unchanged.
double ZynusSignalToTemperature(const CThermo* thermo, const double* signal)
{
    if (thermo->m_valueKind == CThermo::vkPlainValue)
        return *signal;
    return ZynusModel(thermo).Temperature(*signal);
}

double ZynusTemperatureToSignal(const CThermo* thermo, const double* temperature)
{
    if (thermo->m_valueKind == CThermo::vkPlainValue)
        return *temperature;
    return ZynusModel(thermo).Signal(*temperature);
}

double ZynusSignalToRaw(const CThermo*, const double* signal)
{
    return RoundedRaw(*signal);
}

// Reads as far as the calibration points; the header length, the number of usable points and the
// pixels are checked later, in Load. The file position is not restored.
ECameraId CKaloTypeZynus::IsThermoPicture(CFile& file, int)
{
    ZynusFile f;
    return ReadZynusFile(file, f) ? kCameraId : kNoCamera;
}

BOOL CKaloTypeZynus::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                ZynusFile f;
                                if (!ReadZynusFile(file, f))
                                    ThrowBadFile(file);
                                // These fields come before ApplyHeader: it tests m_valueKind when
                                // converting the display limits, and the plain assignment to
                                // m_presence would wipe the flags it adds.
                                thermo->m_typeId = kId;
                                thermo->m_valueFlags = 5;
                                thermo->m_valueKind = CThermo::vkTemperature;
                                thermo->m_presence = CThermo::pfValueKind;
                                thermo->m_cameraId = kCameraId;
                                if (LoadU32(f.header + kLengthAt, false) != ZynusFile::kHeaderSize ||
                                    !ApplyHeader(thermo, f))
                                    ThrowBadFile(file);
                                if (!(flags & lfPixels))
                                    return TRUE;

                                // Pixels are copied straight into the raw buffer, so the stored
                                // row length must equal the one the thermogram derives for itself.
                                const uint64_t stride = LoadU16(f.header + kStrideAt, false);
                                if (static_cast<uint64_t>(thermo->RawDataWidth()) != stride)
                                    ThrowBadFile(file);
                                // The pixel block must be in the file before memory is taken for it.
                                const uint64_t bytes = stride * static_cast<uint64_t>(thermo->m_height) * 2;
                                // Comparing with what is left after the position avoids an
                                // overflowing sum, and testing the position first keeps the
                                // subtraction from wrapping. The size needs 64 bits: 65535 * 65535
                                // * 2 is over 8 billion.
                                const uint64_t at = file.GetPosition(), length = file.GetLength();
                                if (at > length || bytes > length - at)
                                    ThrowBadFile(file);
                                if (!thermo->AllocRawData())
                                    AfxThrowMemoryException();
                                std::vector<uint8_t> block(static_cast<size_t>(bytes));
                                ReadExactly(file, block.data(), block.size());
                                for (size_t i = 0; i < block.size() / 2; ++i)
                                    thermo->m_raw[i] = LoadU16(block.data() + 2 * i, false);
                                // Starting from the opposite ends lets the first pixel replace
                                // both limits. Columns from the width up to the stride are padding
                                // and are left out, as they would distort the range.
                                WORD low = 65535, high = 0;
                                for (size_t y = 0; y < static_cast<size_t>(thermo->m_height); ++y)
                                    for (size_t x = 0; x < static_cast<size_t>(thermo->m_width); ++x)
                                    {
                                        const WORD v = thermo->m_raw[y * stride + x];
                                        low = std::min(low, v);
                                        high = std::max(high, v);
                                    }
                                thermo->m_rawMin = low;
                                thermo->m_rawMax = high;
                                thermo->m_presence |= CThermo::pfRawMinMax;
                                return TRUE;
                            });
}

// Writes signature, header, info, points and pixels in the order ReadZynusFile and Load expect.
// Given temperatures replace the raw pixels and are turned back into signals with the thermogram's
// parameters. All conditions are tested before the first write, so a refused thermogram leaves the
// file untouched.
BOOL CKaloTypeZynus::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            if (thermo->m_typeId != kId || !ZynusCalibrationTables().Get(thermo->m_calibrationTable))
                throw new CCustomException("The thermogram has no Zynus calibration and cannot be saved as a ZIV file.");
            if (thermo->m_width <= 0 || thermo->m_height <= 0 || thermo->m_width > 65535 ||
                thermo->m_height > 65535 || (!temperatures && !thermo->m_raw))
                throw new CCustomException("The thermogram has no pixels to save.");
            ZynusFile f;
            FillHeader(thermo, f);
            file.Write(kSignature, sizeof kSignature);
            file.Write(f.header, sizeof f.header);
            file.Write(f.info, sizeof f.info);
            if (!f.points.empty())
                file.Write(f.points.data(), static_cast<UINT>(f.points.size()));

            const size_t width = static_cast<size_t>(thermo->m_width);
            const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
            const ZynusModel model(thermo);
            std::vector<uint8_t> row(stride * 2, 0);
            for (size_t y = 0; y < static_cast<size_t>(thermo->m_height); ++y)
            {
                // The two sources have different layouts: raw rows are a stride apart, padding
                // included, while temperature rows are packed at the image width. With
                // temperatures the padding is written as 0.
                for (size_t x = 0; x < stride; ++x)
                {
                    WORD v = 0;
                    if (!temperatures)
                        v = thermo->m_raw[y * stride + x];
                    else if (x < width)
                        v = RoundedRaw(model.Signal(temperatures[y * width + x]));
                    StoreU16(row.data() + 2 * x, v, false);
                }
                file.Write(row.data(), static_cast<UINT>(row.size()));
            }
            return TRUE;
        });
}

// Only the 120 header bytes are replaced, so the full range, points and pixels in the file stay as
// they are. A file that ReadZynusFile refuses is not written to and gives FALSE.
BOOL CKaloTypeZynus::UpdateFileParameters(const CThermo* thermo, const CString& path)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                CFile file;
                                OpenForUpdate(file, path);
                                ZynusFile stored;
                                if (!ReadZynusFile(file, stored))
                                    return FALSE;
                                ZynusFile f;
                                FillHeader(thermo, f);
                                // The pixels stay, so their geometry does too.
                                std::memcpy(f.header + kWidthAt, stored.header + kWidthAt, 6);
                                // Reading has moved the position to the pixels; the header starts
                                // right after the 6 signature bytes.
                                file.Seek(6, CFile::begin);
                                file.Write(f.header, sizeof f.header);
                                file.Close();
                                return TRUE;
                            });
}

void CKaloTypeZynus::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    RawBufferToTemperature(thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, rect);
}

// The rectangle is in image coordinates for the raw buffer, while its top left pixel goes to the
// first element of the output. An empty rectangle writes nothing; a missing buffer or calibration
// fills the area with invalid values.
void CKaloTypeZynus::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                            int outStride, const RECT* rect)
{
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0)
        return;
    if (!raw)
        return typecommon::FillInvalid(out, outStride, rect);
    const RECT local{0, 0, width, height};
    // With top 2, left 10 and a raw stride of 320 this is element 650. The cast widens the product
    // before it is used as a pointer offset.
    const WORD* corner = raw + static_cast<ptrdiff_t>(rect->top) * rawStride + rect->left;
    if (thermo->m_valueKind == CThermo::vkPlainValue)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out[static_cast<size_t>(y) * outStride + x] = corner[static_cast<size_t>(y) * rawStride + x];
        return;
    }
    if (!ZynusCalibrationTables().Get(thermo->m_calibrationTable))
        return typecommon::FillInvalid(out, outStride, rect);
    ZynusTableCache& cache = GetZynusTableCache();
    // The table belongs to the cache, so the lock has to last until the conversion has finished,
    // not just until the pointer is obtained.
    ZynusTableCache::Lock lock(cache);
    ApplyConversionTable(rawStride, outStride, local, corner, out, GetZynusTable(thermo));
}

} // namespace quarnet
