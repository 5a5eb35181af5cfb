/*
 * Reads thermograms stored as a fixed-size header, a pixel block and a calibration block, and
 * writes them back in that layout. Reading starts wherever the file stands, so a caller must place
 * it at the header first, and each step leaves the position where the next begins. m_swap selects
 * the byte order of most header numbers and of the calibration block, while pixels are high byte
 * first either way. An update reads the whole thermogram, puts the edited values over it and
 * writes from the beginning. Photos and voice comments sit in a chain of further blocks, found
 * through an offset in the header.
 */
#include "basalt/CheckedReader.h"
#include "basalt/CustomException.h"
#include "basalt/DIBWrapper.h"
#include "basalt/OleDate.h"
#include "basalt/SysStreamOnFile.h"
#include "kalo/core/CommonImage.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/NecCalibration.h"
#include "kalo/formats/flir_nec/NecReader.h"
#include "kalo/types/KaloException.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

namespace quarnet
{

namespace
{

constexpr uint16_t kMagic = 4422;
constexpr int kMessageOffset = 214;
constexpr int kMessageField = 638; // up to the NUL at 851
// Upper limit for the block size that Read computes from header fields, tested before memory is
// allocated.
constexpr uint64_t kMaxPixelBlock = 1ull << 32;

// Temperatures in the header are in degrees Celsius, those in CThermo in the current unit; writing
// converts with this function, reading with FromCelsius.
double Celsius(double value)
{
    return CurrentUnitToKelvin(value) - 273.15;
}

double FromCelsius(double celsius)
{
    return KelvinToCurrentUnit(celsius + 273.15);
}

// A 16.16 value: the signed integer half is the high one in the standard order.
double DecodeFixed(uint32_t field, bool exchanged)
{
    // The integer half alone carries the sign and the fraction is added to it: 0xFFFF8000 in the
    // standard order is -1 + 0.5 = -0.5, and so is 0x8000FFFF with the halves exchanged.
    const uint16_t high = static_cast<uint16_t>(field >> 16), low = static_cast<uint16_t>(field);
    return exchanged ? static_cast<int16_t>(low) + high / 65536.0 : static_cast<int16_t>(high) + low / 65536.0;
}

uint32_t EncodeFixed(double value)
{
    // NaN is the one value unequal to itself. It becomes 0 here because the integer casts below
    // have no defined result for it.
    if (!(value == value))
        value = 0;
    value = std::clamp(value, -32768.0, 32767.0 + 65535.0 / 65536.0);
    // Rounding down, not toward zero, keeps the fraction from being negative: -0.5 splits into -1
    // and 0.5, giving 0xFFFF8000, which DecodeFixed turns back into -0.5.
    const double whole = std::floor(value);
    // For a tiny negative value such as -1e-20 the difference rounds to 1.0; the cap at 65535
    // keeps the resulting 65536 from spilling into the integer half.
    const uint32_t fraction = static_cast<uint32_t>(std::min((value - whole) * 65536.0, 65535.0));
    return static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(whole))) << 16 | fraction;
}

int DigitPair(const uint8_t* p)
{
    // Takes the ASCII offset off both digits at once, 10 * 48 + 48 = 528: "42" gives 520 + 50 -
    // 528 = 42. The characters are not checked, so anything but digits can give a number outside 0
    // to 99.
    return 10 * p[0] + p[1] - 528;
}

void PutDigitPair(uint8_t* p, int value)
{
    // The clamp guarantees exactly two digit characters, whatever the value.
    value = std::clamp(value, 0, 99);
    p[0] = static_cast<uint8_t>('0' + value / 10);
    p[1] = static_cast<uint8_t>('0' + value % 10);
}

// The number at the start of a 4-byte text: white space, an optional sign, digits.
int LeadingNumber(const uint8_t* text)
{
    // The text needs no terminator because each step stops after four bytes. "7716" gives 7716,
    // and a text without leading digits, such as "F30", gives 0.
    int i = 0;
    while (i < 4 && std::isspace(text[i]))
        ++i;
    bool negative = false;
    if (i < 4 && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int value = 0;
    while (i < 4 && text[i] >= '0' && text[i] <= '9')
        value = value * 10 + (text[i++] - '0');
    return negative ? -value : value;
}

struct SitHeader
{
    // Points into the caller's buffer, which must outlive this view.
    const uint8_t* h;
    bool big;
    uint16_t U16(size_t at) const { return LoadU16(h + at, big); }
    uint32_t U32(size_t at) const { return LoadU32(h + at, big); }
    // The flag orders the two words as well as the bytes inside them: with big set, the first word
    // is the high half.
    uint64_t U64(size_t at) const
    {
        const uint64_t first = U32(at), second = U32(at + 4);
        return big ? first << 32 | second : second << 32 | first;
    }
};

// Camera 27 marks the milliseconds of its time stamps; the others leave them out.
constexpr int kCameraWithMilliseconds = 27;

} // namespace

// Drops the fraction and saturates, so that a value out of range cannot wrap round: 70000 unsigned
// becomes 65535. Signed values are returned as their bit pattern, -5.7 as -5, that is 65531. NaN
// gives 0.
uint16_t NecField16(double value, bool isSigned)
{
    if (!(value == value))
        return 0;
    const double t = std::trunc(value);
    if (isSigned)
        return static_cast<uint16_t>(static_cast<int16_t>(std::clamp(t, -32768.0, 32767.0)));
    return static_cast<uint16_t>(std::clamp(t, 0.0, 65535.0));
}

// The thermogram owns its user data, so the old object is deleted here. The comparison keeps a
// second attachment of the same object from destroying it; null just clears the field.
void AttachNecUserData(CThermo* thermo, IUserData* data)
{
    if (thermo->m_userData != data)
        delete thermo->m_userData;
    thermo->m_userData = data;
}

void CKaloNecReaderSIT::Fail() const
{
    AfxThrowArchiveException(CArchiveException::badIndex, m_file.GetFilePath());
}

int CKaloNecReaderSIT::DecodeModel(const uint8_t* header, int* modelNumber)
{
    struct Named
    {
        const char* text;
        int number, camera;
    };
    static const Named kNamed[] = {{"F30", 30, 39},   {"G30", 30, 39},   {"F100", 100, 40}, {"G100", 100, 40},
                                   {"F120", 120, 40}, {"G120", 120, 40}, {"R300", 300, 40}};
    // The comparison includes the terminating NUL, so "F30" does not match a header that starts
    // with "F300".
    for (const Named& named : kNamed)
        if (std::memcmp(header, named.text, std::strlen(named.text) + 1) == 0)
        {
            *modelNumber = named.number;
            return named.camera;
        }
    const int number = LeadingNumber(header);
    // Camera 0 means an unknown model, and the model number is then cleared too. For example, 7716
    // gives camera 27, 9100 gives 28 and 2800 gives 37.
    int camera = 0;
    if (number >= 7000 && number <= 7999)
        camera = 27;
    else if (number >= 9000 && number <= 9199)
        camera = 28;
    else if ((number >= 9200 && number <= 9999) || (number >= 2600 && number <= 2999))
        camera = 37;
    *modelNumber = camera ? number : 0;
    return camera;
}

void CKaloNecReaderSIT::ReadHeaderBlock(uint8_t* header)
{
    ReadExactly(m_file, header, kHeaderSize);
}

// Probes the file: a short read, a wrong magic number or an unknown model gives 0 instead of a
// call to Fail, and leaves *voice and *photo untouched. Otherwise the result is the camera number.
int CKaloNecReaderSIT::ReadHeader(bool* voice, bool* photo)
{
    uint8_t header[kHeaderSize];
    if (m_file.Read(header, kHeaderSize) != kHeaderSize)
        return 0;
    const SitHeader h{header, m_swap};
    const uint16_t magic = h.U16(14);
    int model = 0;
    const int camera = DecodeModel(header, &model);
    if ((magic != kMagic && magic != 0) || camera == 0)
        return 0;
    // The value works as two flags: 1 is a voice comment, 2 a photo, 3 both.
    const uint8_t extras = header[118];
    if (voice)
        *voice = extras == 1 || extras == 3;
    if (photo)
        *photo = extras == 2 || extras == 3;
    return camera;
}

// Fills the thermogram in file order. Without rfPixels the pixel block is skipped by its computed
// size, so the calibration behind it is still found. An exception can leave the thermogram partly
// filled.
void CKaloNecReaderSIT::Read(unsigned flags, bool loadCalibration, CThermo* thermo)
{
    thermo->m_typeId = 17;
    thermo->m_valueFlags = 5;
    uint8_t header[kHeaderSize];
    ReadHeaderBlock(header);
    const SitHeader h{header, m_swap};

    int model = 0;
    const int camera = DecodeModel(header, &model);
    if (camera == 0)
        Fail();
    thermo->m_cameraId = camera;
    if (camera == 39 || camera == 40)
    {
        // The eleventh byte stays zero and terminates the text even if all ten copied bytes are in
        // use.
        char text[11] = {};
        std::memcpy(text, header, 10);
        AttachNecUserData(thermo, new CKaloTypeNECUserData(CString(text)));
    }
    else
        AttachNecUserData(thermo, nullptr);

    int x0 = h.U16(16), y0 = h.U16(18), x1 = h.U16(20), y1 = h.U16(22);
    if (model == 7716)
    {
        // The header of this model counts in half resolution. Corners 0 and 319 become 0 and 639;
        // the extra 1 takes in the second pixel of the last pair, so the width is 640, not 639.
        x0 *= 2, y0 *= 2;
        x1 = 2 * x1 + 1, y1 = 2 * y1 + 1;
    }
    // Both corners belong to the window, hence the 1. Corners in reverse order give zero or less
    // and are rejected.
    const int width = x1 - x0 + 1, height = y1 - y0 + 1;
    if (width <= 0 || height <= 0)
        Fail();
    thermo->m_width = width;
    thermo->m_height = height;

    // Stored in whole percent, 95 for 0.95. The lower bound turns a stored 0 into 0.01.
    thermo->m_emissivity = std::clamp(h.U16(76) / 100.0, 0.01, 1.0);
    thermo->m_presence |= CThermo::pfEmissivity;

    // The sensitivity shows whether the halves of the 16.16 fields are exchanged: 0.08 is stored
    // as 0x0000147A, but exchanged it reads as 5242, far above 10. The verdict from this one field
    // then holds for the other fixed-point fields too.
    const bool exchanged = DecodeFixed(h.U32(52), false) >= 10;
    thermo->m_signalBase = DecodeFixed(h.U32(48), exchanged);
    thermo->m_sensitivity = DecodeFixed(h.U32(52), exchanged);
    thermo->m_fullMin = FromCelsius(DecodeFixed(h.U32(26), exchanged));
    thermo->m_fullMax = FromCelsius(DecodeFixed(h.U32(30), exchanged));
    thermo->m_presence |= CThermo::pfFullRange;

    const int yy = DigitPair(header + 92);
    // Two-digit years from 81 up belong to the 1900s, the others to the 2000s: 99 is 1999, 05 is
    // 2005.
    const int year = yy > 80 ? 1900 + yy : 2000 + yy;
    double date = 0;
    // If no date can be made from the digits, the time of day is ignored too and m_dateTime
    // becomes 0.
    if (MakeOleDate(&date, year, DigitPair(header + 94), DigitPair(header + 96), 0, 0, 0, 0))
    {
        const int ms = camera == kCameraWithMilliseconds ? h.U16(60) : 0;
        const double milliseconds =
            (DigitPair(header + 98) * 3600.0 + DigitPair(header + 100) * 60.0 + DigitPair(header + 102)) * 1000.0 + ms;
        // An OLE date counts in days, so the time is added as a fraction: noon is 43200000 /
        // 86400000 = 0.5.
        date += milliseconds / 86400000.0;
    }
    thermo->m_dateTime = date;
    thermo->m_presence |= CThermo::pfDateTime;

    const char* message = reinterpret_cast<const char*>(header + kMessageOffset);
    // The search for the NUL stops at the end of the field, so a message without one is not read
    // past it.
    const size_t messageLength = strnlen(message, kMessageField);
    CopyTrimmedText(thermo->m_message, message, static_cast<int>(std::min<size_t>(messageLength, 255)));
    thermo->m_presence |= CThermo::pfMessage;

    thermo->m_correctionMode = 0;
    thermo->m_transmission = h.U16(206) / 100.0;
    thermo->m_distance = h.U16(202);
    thermo->m_humidity = h.U16(200) / 100.0;
    thermo->m_atmosphere = FromCelsius(static_cast<int16_t>(h.U16(198)));
    // These two fields have a fixed byte order, whatever m_swap says. The first switches the
    // correction on; the second then selects mode 2 if it is 0 and mode 1 if it is 1, and other
    // values leave the mode at 0.
    if (LoadU16(header + 194, false) != 0)
    {
        const uint16_t mode = LoadU16(header + 196, false);
        thermo->m_correctionMode = mode == 0 ? 2 : mode == 1 ? 1 : 0;
    }
    thermo->m_presence |= CThermo::pfCorrectionMode | CThermo::pfTransmission | CThermo::pfDistance |
                          CThermo::pfHumidity | CThermo::pfAtmosphere;
    const int mode = thermo->m_correctionMode;
    // Records the parameters the camera itself worked with, passing 0 for those the mode does not
    // use. WriteFile compares the current parameters with these to decide whether the raw pixels
    // still hold.
    SetNecCameraCorrection(thermo, mode, thermo->m_emissivity,
                           mode == 1   ? thermo->m_transmission
                           : mode == 2 ? thermo->m_humidity
                                       : 0.0,
                           mode ? thermo->m_atmosphere : 0.0, mode == 2 ? thermo->m_distance : 0.0);

    // The pixel block: rows of at least 320 values (an even count), at least 240 rows.
    const uint64_t rowLength = (static_cast<uint64_t>(std::max(320, x1 + 1)) + 1) & ~uint64_t(1);
    const uint64_t rows = static_cast<uint64_t>(std::max(240, y1 + 1));
    // Computed in 64 bits: with 16-bit corners, even doubled, the product cannot overflow. A 320
    // by 240 block takes 153600 bytes.
    const uint64_t blockBytes = rowLength * rows * 2;
    const ULONGLONG blockAt = m_file.GetPosition();
    if (flags & rfPixels)
    {
        const ULONGLONG length = m_file.GetLength();
        // The position is compared with the length first, since the unsigned subtraction after it
        // would otherwise wrap to a huge number.
        if (blockBytes > kMaxPixelBlock || blockAt > length || blockBytes > length - blockAt)
            Fail();
        std::vector<uint8_t> block(static_cast<size_t>(blockBytes));
        ReadExactly(m_file, block.data(), block.size());
        if (!thermo->AllocRawData())
            AfxThrowMemoryException();
        const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
        for (int y = 0; y < height; ++y)
        {
            WORD* row = thermo->m_raw + stride * static_cast<size_t>(y);
            // The block holds the full frame, so the window starts y0 rows down and x0 values in.
            const uint8_t* in = block.data() + 2 * (rowLength * static_cast<uint64_t>(y0 + y) + x0);
            // Stored values are signed around 0, and adding 8192 modulo 65536 moves them up: 0
            // becomes 8192 and 0xE000, which is -8192, becomes 0. WriteFile takes the same 8192
            // off again.
            for (int x = 0; x < width; ++x)
                row[x] = static_cast<WORD>(LoadU16(in + 2 * x, true) + 8192);
            // A raw row can be longer than the picture, and its tail is set to 0.
            for (size_t x = static_cast<size_t>(width); x < stride; ++x)
                row[x] = 0;
        }
        StoreRawRange(thermo);
        thermo->m_presence |= CThermo::pfRawMinMax;
    }
    else
        m_file.Seek(static_cast<LONGLONG>(blockAt + blockBytes), CFile::begin);

    if (loadCalibration)
    {
        uint8_t block[CNECCalibrationTable::kSize];
        ReadExactly(m_file, block, sizeof block);
        if (m_swap)
            CNECCalibrationTable::SwapBlock(block);
        // The pointer frees the table if validation fails; after that, release hands it over to
        // InvolveCalibration.
        auto table = std::make_unique<CNECCalibrationTable>();
        std::memcpy(table->Bytes().data(), block, sizeof block);
        if (!table->Validate())
            Fail();
        SetNecCalibrationIndex(thermo, InvolveCalibration(table.release()));
    }

    const double level = DecodeFixed(h.U32(68), exchanged), sensitivity = DecodeFixed(h.U32(72), exchanged);
    // The range reaches four sensitivities to either side of the level: level 30 and sensitivity
    // 2.5 give 20 to 40. WriteFile inverts this with the middle and an eighth of the span.
    thermo->m_currentMin = FromCelsius(level - 4 * sensitivity);
    thermo->m_currentMax = FromCelsius(level + 4 * sensitivity);
    thermo->m_displayMin = NecTemperatureToSignal(thermo, &thermo->m_currentMin);
    thermo->m_displayMax = NecTemperatureToSignal(thermo, &thermo->m_currentMax);
    thermo->m_presence |= CThermo::pfCurrentRange | CThermo::pfDisplayRange;
}

// Expects the file at the header and returns with it 8 bytes into the first block of the wanted
// type, at its content. If the chain has no such block, Fail ends the search.
void CKaloNecReaderSIT::FindExtraBlock(int type)
{
    uint8_t header[kHeaderSize];
    ReadHeaderBlock(header);
    const SitHeader h{header, m_swap};
    const ULONGLONG length = m_file.GetLength();
    uint64_t offset = h.U64(108);
    // Every next offset must lie further on, so the walk ends.
    for (;;)
    {
        if (offset == 0 || offset > length)
            Fail();
        m_file.Seek(static_cast<LONGLONG>(offset), CFile::begin);
        uint8_t block[8];
        ReadExactly(m_file, block, sizeof block);
        // The link is high byte first regardless of m_swap, unlike the offset in the header.
        const uint32_t next = LoadU32(block, true);
        // A next offset of 0 marks the last block. It is accepted here because this block may be
        // the wanted one; if not, the next turn fails on it.
        if (next != 0 && (next <= offset || next > length))
            Fail();
        if (block[4] == type)
            return;
        offset = next;
    }
}

// The picture data starts right where FindExtraBlock stops. The caller owns the returned object.
CDIBWrapper* CKaloNecReaderSIT::LoadVisualImage()
{
    FindExtraBlock(2);
    CSysStreamOnFile stream(&m_file, m_file.GetPosition());
    CCommonImage image;
    image.LoadBitmap(&stream);
    Gdiplus::Bitmap* bitmap = image.GetBitmap();
    if (!bitmap)
        AfxThrowMemoryException();
    std::unique_ptr<CDIBWrapper> dib(new CDIBWrapper(*bitmap, CThermo::DefaultAllocator().GetDIBAllocator()));
    if (!dib->GetBits())
        AfxThrowInvalidArgException();
    return dib.release();
}

// Returns 1 in every case: a file too short for a header, or with an unknown model, gets the last
// geometry below.
int CKaloNecReaderSIT::GetVisualLayerGeometry(CKaloVisualLayerInfo* info)
{
    uint8_t header[kHeaderSize] = {};
    int model = 0, camera = 0;
    if (m_file.Read(header, kHeaderSize) == kHeaderSize)
        camera = DecodeModel(header, &model);
    struct Geometry
    {
        int width, height, left, top, right, bottom;
    };
    const Geometry g = model == 7716  ? Geometry{640, 480, 70, 134, 524, 474}
                       : camera == 37 ? Geometry{1280, 1024, 50, 0, 1230, 944}
                                      : Geometry{752, 480, 56, 0, 696, 480};
    info->m_sourceWidth = g.width;
    info->m_sourceHeight = g.height;
    info->m_kaloRectLeft = g.left;
    info->m_kaloRectTop = g.top;
    info->m_kaloRectRight = g.right;
    info->m_kaloRectBottom = g.bottom;
    return 1;
}

// The caller owns the returned record; its samples end up low byte first.
CNecSoundRecord* CKaloNecReaderSIT::LoadVoiceComment()
{
    FindExtraBlock(1);
    uint8_t sub[42];
    ReadExactly(m_file, sub, sizeof sub);
    if (LoadU32(sub + 4, m_swap) != 26)
        Fail();
    const uint32_t rate = LoadU32(sub + 8, m_swap);
    // Held in 64 bits so that doubling a 32-bit count cannot overflow in the length check, which
    // comes before the buffer is sized from it.
    const uint64_t count = LoadU32(sub + 38, m_swap);
    const ULONGLONG position = m_file.GetPosition(), length = m_file.GetLength();
    if (position > length || 2 * count > length - position)
        Fail();
    auto record = std::make_unique<CNecSoundRecord>();
    record->format.wFormatTag = 1;
    record->format.nChannels = 1;
    record->format.nSamplesPerSec = rate;
    record->format.nAvgBytesPerSec = 2 * rate;
    record->format.nBlockAlign = 2;
    record->format.wBitsPerSample = 16;
    record->format.cbSize = 18;
    // The record holds its own address, which stays valid after release because the object does
    // not move.
    record->self = record.get();
    record->samples.resize(static_cast<size_t>(2 * count));
    ReadExactly(m_file, record->samples.data(), record->samples.size());
    for (size_t i = 0; i + 1 < record->samples.size(); i += 2)
    {
        const uint16_t sample = static_cast<uint16_t>(LoadU16(&record->samples[i], true) >> 3);
        StoreU16(&record->samples[i], sample, false);
    }
    return record.release();
}

// Takes the file's existing header and changes just the fields set below, so the rest survives.
// The temperatures, if given, are in the current unit, in rows of exactly width values; null means
// the thermogram's own data. Output starts at the current file position.
void CKaloNecReaderSIT::WriteFile(uint8_t* header, const CThermo* thermo, const double* temperatures)
{
    const int width = thermo->m_width, height = thermo->m_height;
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        Fail();
    const CNECCalibrationTable* source = FindNecCalibrationTable(thermo->m_calibrationTable);
    if (!source)
        throw new CCustomException("The thermogram has no NEC calibration table.");
    const bool big = m_swap;
    auto put16 = [&](size_t at, uint16_t v) { StoreU16(header + at, v, big); };
    auto put32 = [&](size_t at, uint32_t v) { StoreU32(header + at, v, big); };

    // A double-resolution header doubles its window again on reading.
    int model = 0;
    DecodeModel(header, &model);
    const bool doubled = model == 7716;
    put16(16, 0);
    put16(18, 0);
    // For a width of 640, model 7716 stores 639 / 2 = 319, which Read expands to 639 again.
    put16(20, static_cast<uint16_t>(doubled ? (width - 1) / 2 : width - 1));
    put16(22, static_cast<uint16_t>(doubled ? (height - 1) / 2 : height - 1));

    // The values: the raw pixels as they are, or the temperatures on a new scale.
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<double> computed;
    const double* values = temperatures;
    const bool unchanged = [&]
    {
        const double eps = 1e-5;
        auto same = [&](double a, double b) { return std::fabs(a - b) <= eps; };
        const int mode = thermo->m_correctionMode;
        // Raw pixels can be copied only while the correction is still the camera's own. Just the
        // parameters that the mode uses are compared, so an edited humidity does not matter in
        // mode 1.
        if (mode != NecCameraMode(thermo) || !same(thermo->m_emissivity, NecCameraEmissivity(thermo)))
            return false;
        if (mode == 1)
            return same(thermo->m_transmission, NecCameraTransmissionOrHumidity(thermo)) &&
                   same(thermo->m_atmosphere, NecCameraAtmosphere(thermo));
        if (mode == 2)
            return same(thermo->m_atmosphere, NecCameraAtmosphere(thermo)) &&
                   same(thermo->m_humidity, NecCameraTransmissionOrHumidity(thermo)) &&
                   same(thermo->m_distance, NecCameraDistance(thermo));
        return true;
    }();
    // Temperatures are computed when the caller gave none and the raw pixels are missing or no
    // longer fit the correction.
    if (!values && !(unchanged && thermo->m_raw))
    {
        if (!thermo->m_raw && !thermo->m_signal)
            Fail();
        computed.resize(pixels);
        const RECT all{0, 0, width, height};
        NecRawToTemperature(thermo, nullptr, 0, computed.data(), width, &all);
        values = computed.data();
    }
    double base = thermo->m_signalBase, resolution = thermo->m_sensitivity;
    if (values)
    {
        double lo = 0, hi = 0;
        bool any = false;
        for (size_t i = 0; i < pixels; ++i)
        {
            const double c = Celsius(values[i]);
            if (!std::isfinite(c))
                continue;
            // The first finite value starts both limits; otherwise the initial 0 would count as a
            // temperature. Infinite and NaN pixels are left out.
            lo = any ? std::min(lo, c) : c;
            hi = any ? std::max(hi, c) : c;
            any = true;
        }
        // Spreads the range over about 8192 steps each side of the middle: -4 to 60 degrees gives
        // base 28 and resolution 64 / 16384 = 1/256, so 60 is stored as 8192.
        base = (hi + lo) / 2;
        resolution = (hi - lo) / 16384;
        // A uniform picture has no span, and the division by the resolution below needs a value
        // other than 0.
        if (std::fabs(resolution) <= 1e-5)
            resolution = 1;
        // The pixels are encoded with the scale the file keeps, not with a finer one: a
        // resolution cut to 16.16 and applied over 8192 steps would shift the temperatures.
        base = DecodeFixed(EncodeFixed(base), false);
        // A resolution of 0.000012 is less than one 16.16 step and would be cut to 0, so the
        // smallest step replaces it.
        resolution = std::max(DecodeFixed(EncodeFixed(resolution), false), 1 / 65536.0);
    }

    put16(76, NecField16(thermo->m_emissivity * 100, false));
    put32(48, EncodeFixed(base));
    // Read judges the order of the halves by this field, so the fixed-point fields are written in
    // the standard order together.
    put32(52, EncodeFixed(resolution));
    put32(26, EncodeFixed(Celsius(thermo->m_fullMin)));
    put32(30, EncodeFixed(Celsius(thermo->m_fullMax)));
    const double lo = Celsius(thermo->m_currentMin), hi = Celsius(thermo->m_currentMax);
    put32(68, EncodeFixed((lo + hi) / 2));
    put32(72, EncodeFixed((hi - lo) / 8));

    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    SplitOleDate(&thermo->m_dateTime, &year, &month, &day, &hour, &minute, &second, &ms);
    PutDigitPair(header + 92, year % 100);
    PutDigitPair(header + 94, month);
    PutDigitPair(header + 96, day);
    PutDigitPair(header + 98, hour);
    PutDigitPair(header + 100, minute);
    PutDigitPair(header + 102, second);
    put16(60, static_cast<uint16_t>(ms));

    // Clearing the whole field first removes the tail of a longer earlier message.
    std::memset(header + kMessageOffset, 0, kMessageField);
    std::memcpy(header + kMessageOffset, thermo->m_message, strnlen(thermo->m_message, CThermo::kMessageSize - 1));

    const int mode = thermo->m_correctionMode;
    // The inverse of the choice in Read: mode 1 is stored as 1 and 1, mode 2 as 1 and 0, any other
    // as 0 and 0.
    StoreU16(header + 194, mode == 1 || mode == 2 ? 1 : 0, false);
    StoreU16(header + 196, mode == 1 ? 1 : 0, false);
    put16(202, NecField16(thermo->m_distance, false));
    put16(200, NecField16(thermo->m_humidity * 100, false));
    put16(198, NecField16(Celsius(thermo->m_atmosphere), true));
    put16(206, NecField16(thermo->m_transmission * 100, false));
    m_file.Write(header, kHeaderSize);

    // Must match the block size Read derives. The window now starts at 0, so the width takes the
    // place of x1 + 1; 321 is padded to 322.
    const size_t rowLength = (static_cast<size_t>(std::max(width, 320)) + 1) & ~size_t(1);
    const size_t rows = static_cast<size_t>(std::max(height, 240));
    std::vector<uint8_t> block(rowLength * rows * 2, 0);
    const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
    for (size_t y = 0; y < static_cast<size_t>(height); ++y)
        for (size_t x = 0; x < static_cast<size_t>(width); ++x)
        {
            uint16_t value = 0;
            if (values)
            {
                // The clamp keeps the conversion to a 64-bit integer defined; the next cast then
                // keeps the low 16 bits, so -8192 is stored as 0xE000. Values that are not finite
                // become 0.
                const double v = std::round((Celsius(values[y * width + x]) - base) / resolution);
                value = std::isfinite(v) ? static_cast<uint16_t>(static_cast<int64_t>(std::clamp(v, -1e15, 1e15))) : 0;
            }
            else
                value = static_cast<uint16_t>(thermo->m_raw[y * stride + x] - 8192);
            StoreU16(&block[2 * (y * rowLength + x)], value, true);
        }
    m_file.Write(block.data(), static_cast<UINT>(block.size()));

    // The ambient signal is changed in a copy, so the table found for the thermogram stays as it
    // was.
    CNECCalibrationTable table = *source;
    if (thermo->m_presence & CThermo::pfAmbient)
    {
        // The signal is stored in units of 1/65536: 0.5 becomes 32768, and 1.0 is held at 65535 to
        // fit 16 bits.
        const double a = std::trunc(65536 * table.SignalOfTemperature(Celsius(thermo->m_ambient)));
        table.SetAmbientSignal(std::isfinite(a) ? static_cast<uint16_t>(std::clamp(a, 0.0, 65535.0)) : 0);
    }
    uint8_t out[CNECCalibrationTable::kSize];
    std::memcpy(out, table.Bytes().data(), sizeof out);
    if (m_swap)
        CNECCalibrationTable::SwapBlock(out);
    m_file.Write(out, sizeof out);
}

// Takes the editable fields from the argument and the pixels, size, full range and calibration
// from the file. As the camera's own parameters are also read afresh, WriteFile can tell an edit
// of the correction from an edit of, say, the message, and leaves the raw pixels alone for the
// latter.
void CKaloNecReaderSIT::UpdateFile(const CThermo* thermo)
{
    m_file.SeekToBegin();
    uint8_t header[kHeaderSize];
    ReadHeaderBlock(header);
    m_file.SeekToBegin();
    CRefcountPtr<CThermo> current = CThermo::Create();
    Read(rfPixels, true, current);
    current->m_dateTime = thermo->m_dateTime;
    current->m_emissivity = thermo->m_emissivity;
    current->m_ambient = thermo->m_ambient;
    // Without this flag WriteFile would ignore the ambient temperature.
    current->m_presence |= thermo->m_presence & CThermo::pfAmbient;
    current->m_transmission = thermo->m_transmission;
    current->m_distance = thermo->m_distance;
    current->m_humidity = thermo->m_humidity;
    current->m_atmosphere = thermo->m_atmosphere;
    // The mode goes with the parameters it selects, or the user's choice would be lost.
    current->m_correctionMode = thermo->m_correctionMode;
    current->m_currentMin = thermo->m_currentMin;
    current->m_currentMax = thermo->m_currentMax;
    CopyTextField(thermo->m_message, current->m_message, CThermo::kMessageSize);
    m_file.SeekToBegin();
    WriteFile(header, current, nullptr);
}

} // namespace quarnet
