/*
 * Reads and writes two related thermal file layouts, told apart by their signatures and called
 * kind 1 and kind 2 here. DetectKind and ReadHeader turn either header into one IrisysHeaderInfo,
 * Load fills the thermogram from it, and Save goes the other way through InfoFromThermo.
 * IrisysModel does the arithmetic for both: raw counts are linear in kelvin, the signal is the
 * fourth power of kelvin, and emissivity and ambient come in between signal and temperature. The
 * constants in m_A and the kind in the user data carry the file's scale and layout from Load to
 * the conversions and to Save.
 */
#include "kalo/formats/other/KaloTypeIrisys.h"

#include "basalt/CheckedReader.h"
#include "basalt/OleDate.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloTypeCommon.h"
#include "win/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace quarnet
{

namespace
{

constexpr size_t kHeader1 = 768;
constexpr size_t kHeader2 = 533;
constexpr size_t kCommentSize = 250;

// The kind-independent description of a file.
struct IrisysHeaderInfo
{
    int kind = 0;
    uint16_t offset = 0;
    float gain = 1;
    float temperatureOffset = 0;
    int width = 0;
    int height = 0;
    uint8_t hour = 0, minute = 0, second = 0, day = 0, month = 0;
    uint16_t year = 0;
    uint8_t emissivity = 100;
    uint16_t reflectedRaw = 0;
    uint16_t currentMinRaw = 0;
    uint16_t currentMaxRaw = 0;
    char comment[kCommentSize] = {};
};

void SetKindConstants(IrisysHeaderInfo& info)
{
    // The scale is kelvin = (raw - offset) / gain + temperatureOffset. For kind 1, raw 35268 gives
    // 2500 / 100 + 273.15 = 298.15 K; for kind 2, raw 15000 gives 15000 / 50 = 300 K.
    if (info.kind == 1)
    {
        info.offset = 32768;
        info.gain = 100;
        info.temperatureOffset = 273.15f;
    }
    else
    {
        info.offset = 0;
        info.gain = 50;
        info.temperatureOffset = 0;
    }
}

size_t Stride(int width)
{
    // Rows in memory hold an even number of values: 161 becomes 162, 160 stays.
    return static_cast<size_t>(width + (width & 1));
}

// The kind of the file at its current position (which becomes the start): 0 when neither.
int DetectKind(CFile& file, ULONGLONG& start)
{
    start = file.GetPosition();
    // The tests on got keep a short file from matching, and the position is put back so that the
    // header can be read from the start. Kind 2 has its signature at byte 4, behind the file's
    // size field.
    uint8_t head[10] = {};
    const UINT got = file.Read(head, sizeof head);
    file.Seek(static_cast<LONGLONG>(start), CFile::begin);
    if (got >= 4 && std::memcmp(head, "IRI\0", 4) == 0)
        return 1;
    if (got >= 7 && std::memcmp(head + 4, "IR5", 3) == 0)
        return 2;
    return 0;
}

ULONGLONG Remaining(CFile& file, ULONGLONG start)
{
    const ULONGLONG length = file.GetLength();
    // Gives 0 for a start at or beyond the end, where the unsigned difference would wrap to a huge
    // size.
    return length > start ? length - start : 0;
}

// Reads and checks the header of the kind; the archive exception naming the file when it is cut
// short or announces more than the file holds. Returns the absolute offset of the pixels.
ULONGLONG ReadHeader(CFile& file, ULONGLONG start, int kind, IrisysHeaderInfo& info)
{
    info.kind = kind;
    SetKindConstants(info);
    file.Seek(static_cast<LONGLONG>(start), CFile::begin);
    if (kind == 1)
    {
        uint8_t h[kHeader1];
        ReadExactly(file, h, sizeof h);
        info.hour = h[5];
        info.minute = h[6];
        info.second = h[7];
        info.day = h[8];
        info.month = h[9];
        info.year = LoadU16(h + 10, true);
        const uint16_t pixelOffset = LoadU16(h + 68, true);
        // Kind 1 stores signed values; adding 32768 modulo 65536 moves them to the unsigned raw
        // scale: 2500 becomes 35268, and -1, read as 65535, becomes 32767.
        info.reflectedRaw = static_cast<uint16_t>(LoadU16(h + 96, true) + 32768);
        info.currentMinRaw = static_cast<uint16_t>(LoadU16(h + 99, true) + 32768);
        info.currentMaxRaw = static_cast<uint16_t>(LoadU16(h + 101, true) + 32768);
        info.emissivity = h[104];
        std::memcpy(info.comment, h + 256, kCommentSize);
        const uint16_t w = LoadU16(h + 508, true), ht = LoadU16(h + 510, true);
        // The size fields count only when the word before them is 0 and neither of them is 0;
        // otherwise the image is 160 x 120. WriteFile1 relies on this and leaves them empty for
        // that size.
        const bool sized = LoadU16(h + 506, true) == 0 && w != 0 && ht != 0;
        info.width = sized ? w : 160;
        info.height = sized ? ht : 120;
        // Kind 1 rows are padded in the file too, hence the stride. For 160 x 120 with the pixels
        // at 768, 38400 + 768 = 39168 bytes must remain.
        const ULONGLONG pixelBytes = Stride(info.width) * static_cast<ULONGLONG>(info.height) * 2;
        if (Remaining(file, start) < pixelBytes + pixelOffset)
            ThrowBadFile(file);
        return start + pixelOffset;
    }
    uint8_t h[kHeader2];
    ReadExactly(file, h, sizeof h);
    const uint32_t total = LoadU32(h, false);
    info.hour = h[9];
    info.minute = h[10];
    info.second = h[11];
    info.day = h[12];
    info.month = h[13];
    info.year = LoadU16(h + 14, false);
    info.reflectedRaw = LoadU16(h + 57, false);
    info.currentMinRaw = LoadU16(h + 60, false);
    info.currentMaxRaw = LoadU16(h + 62, false);
    info.emissivity = h[79];
    std::memcpy(info.comment, h + 96, kCommentSize);
    const uint16_t w = LoadU16(h + 348, false), ht = LoadU16(h + 350, false);
    const bool sized = LoadU16(h + 346, false) == 0 && w != 0 && ht != 0;
    info.width = sized ? w : 320;
    info.height = sized ? ht : 240;
    if (Remaining(file, start) < total)
        ThrowBadFile(file);
    return start + kHeader2;
}

// Kind 1: the image is stored turned by half a turn, big-endian and signed; the first value of
// each stored row and the whole last stored row hold no image and take their neighbours' values.
void ReadPixels1(CFile& file, ULONGLONG at, const IrisysHeaderInfo& info, WORD* raw)
{
    const size_t stride = Stride(info.width), width = static_cast<size_t>(info.width);
    const size_t height = static_cast<size_t>(info.height);
    file.Seek(static_cast<LONGLONG>(at), CFile::begin);
    ReadExactly(file, raw, stride * height * 2);
    // Flipping the top bit of a signed value is the same as adding 32768: the bytes 09 C4 are
    // 0x09C4 and become 0x89C4, which is 35268.
    for (size_t i = 0; i < stride * height; ++i)
        raw[i] = static_cast<WORD>(LoadU16(raw + i, true) ^ 0x8000);
    // Both repairs must come before the turn below, which moves the first stored value to the
    // right edge and the last stored row to the top. An image one pixel wide or high has no
    // neighbour to copy from.
    if (width >= 2)
        for (size_t y = 0; y < height; ++y)
            raw[y * stride] = raw[y * stride + 1];
    if (height >= 2)
        std::memcpy(raw + (height - 1) * stride, raw + (height - 2) * stride, stride * 2);
    // Mirroring each row and then flipping the rows makes up the half turn. Only width values are
    // mirrored, so the pad value of an odd width stays at the row's end.
    for (size_t y = 0; y < height; ++y)
        std::reverse(raw + y * stride, raw + y * stride + width);
    const RECT all = {0, 0, info.width, info.height};
    FlipRawRowsVertically(static_cast<int>(stride), all, raw);
}

// Kind 2: rows of exactly width big-endian values, placed into the padded rows of memory.
void ReadPixels2(CFile& file, ULONGLONG at, const IrisysHeaderInfo& info, WORD* raw)
{
    const size_t stride = Stride(info.width), width = static_cast<size_t>(info.width);
    const size_t height = static_cast<size_t>(info.height);
    file.Seek(static_cast<LONGLONG>(at), CFile::begin);
    std::vector<uint8_t> row(width * 2);
    for (size_t y = 0; y < height; ++y)
    {
        ReadExactly(file, row.data(), row.size());
        WORD* out = raw + y * stride;
        for (size_t x = 0; x < width; ++x)
            out[x] = LoadU16(row.data() + 2 * x, true);
        // The file has no pad value, so an odd width needs one made up: a width of 5 reads 10
        // bytes and fills 6 words.
        for (size_t x = width; x < stride; ++x)
            out[x] = 0;
    }
}

// The model of one thermogram.
struct IrisysModel
{
    // Captures the thermogram's parameters as they are now; later edits need a new model. The
    // offset is cut to an integer and wrapped to 16 bits, so 32768.7 gives 32768. Values that are
    // not finite or reach 1e9 become 0, because a float outside the range of int has no defined
    // conversion.
    explicit IrisysModel(const CThermo* thermo)
        : offset(static_cast<uint16_t>(static_cast<int>(
              std::isfinite(thermo->m_A[0]) && std::fabs(thermo->m_A[0]) < 1e9f ? thermo->m_A[0] : 0.0f))),
          gain(thermo->m_A[1]), temperatureOffset(thermo->m_A[2]), emissivity(thermo->m_emissivity)
    {
        const double ta = CurrentUnitToKelvin(thermo->m_ambient);
        ta4 = ta * ta * ta * ta;
    }

    // The signal is the apparent temperature in kelvin to the fourth power, with emissivity still
    // in it: raw 35268 of kind 1 gives 298.15^4, about 7.902e9.
    double RawToSignal(double raw) const { return std::pow((raw - offset) / gain + temperatureOffset, 4); }
    // Takes out the ambient radiation that the object reflects: signal = emissivity * T^4 + (1 -
    // emissivity) * ambient^4, solved for T. With emissivity 0.95, ambient 293.15 K and an
    // apparent 298.15 K the object is at about 298.41 K. A negative remainder is held at 0, since
    // its fourth root would be NaN.
    double SignalToKelvin(double signal) const
    {
        return std::pow(std::max((signal - ta4) / emissivity + ta4, 0.0), 0.25);
    }
    double KelvinToSignal(double kelvin) const { return (std::pow(kelvin, 4) - ta4) * emissivity + ta4; }
    // Undoes RawToSignal, with negative signals held at 0 for the same reason. The result is
    // neither rounded nor limited to 16 bits; Save does both.
    double SignalToRaw(double signal) const
    {
        return (std::pow(std::max(signal, 0.0), 0.25) - temperatureOffset) * gain + offset;
    }

    double offset;
    double gain;
    double temperatureOffset;
    double emissivity;
    double ta4 = 0;
};

// This function and the three after it are what the Get methods at the end hand out. Each call
// builds its own model, so a change of emissivity or ambient takes effect at once; the rectangle
// conversions build one model for all their pixels.
double RawToSignal(const CThermo* thermo, const double* raw)
{
    return IrisysModel(thermo).RawToSignal(*raw);
}

double SignalToTemperature(const CThermo* thermo, const double* signal)
{
    return KelvinToCurrentUnit(IrisysModel(thermo).SignalToKelvin(*signal));
}

double TemperatureToSignal(const CThermo* thermo, const double* temperature)
{
    return IrisysModel(thermo).KelvinToSignal(CurrentUnitToKelvin(*temperature));
}

double SignalToRaw(const CThermo* thermo, const double* signal)
{
    return IrisysModel(thermo).SignalToRaw(*signal);
}

// Truncates, so callers round first: 99.6 alone would give 99. The negated comparison also sends
// NaN to 0.
uint16_t ClampedWord(double value)
{
    if (!(value >= 0))
        return 0;
    if (value >= 65535)
        return 65535;
    return static_cast<uint16_t>(value);
}

void PutTime(uint8_t* p, const IrisysHeaderInfo& info, bool bigEndian)
{
    // hour, minute, second, day, month, then the year
    p[0] = info.hour;
    p[1] = info.minute;
    p[2] = info.second;
    p[3] = info.day;
    p[4] = info.month;
    StoreU16(p + 5, info.year, bigEndian);
}

IrisysHeaderInfo InfoFromThermo(const CThermo* thermo, int kind)
{
    IrisysHeaderInfo info;
    info.kind = kind;
    const IrisysModel model(thermo);
    info.offset = static_cast<uint16_t>(model.offset);
    info.gain = thermo->m_A[1];
    info.temperatureOffset = thermo->m_A[2];
    info.width = thermo->m_width;
    info.height = thermo->m_height;
    info.emissivity = static_cast<uint8_t>(std::clamp(thermo->m_emissivity * 100, 0.0, 255.0));
    // The reverse of Load's ambient formula: 298.15 K with the constants of kind 1 gives 25 * 100
    // + 32768 = 35268.
    info.reflectedRaw = ClampedWord(
        std::round((CurrentUnitToKelvin(thermo->m_ambient) - thermo->m_A[2]) * thermo->m_A[1] + model.offset));
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    SplitOleDate(&thermo->m_dateTime, &year, &month, &day, &hour, &minute, &second, nullptr);
    info.year = static_cast<uint16_t>(year);
    info.month = static_cast<uint8_t>(month);
    info.day = static_cast<uint8_t>(day);
    info.hour = static_cast<uint8_t>(hour);
    info.minute = static_cast<uint8_t>(minute);
    info.second = static_cast<uint8_t>(second);
    info.currentMinRaw = ClampedWord(std::round(thermo->T2I(thermo->m_currentMin)));
    info.currentMaxRaw = ClampedWord(std::round(thermo->T2I(thermo->m_currentMax)));
    CopyTextField(thermo->m_message, info.comment, kCommentSize);
    return info;
}

void WriteFile1(CFile& file, const IrisysHeaderInfo& info, const WORD* pixels)
{
    const size_t stride = Stride(info.width), width = static_cast<size_t>(info.width);
    const size_t height = static_cast<size_t>(info.height);
    // Works on a copy, since the pixels may be the thermogram's own buffer. Mirroring, flipping
    // and the top-bit change undo ReadPixels1, except that a later load replaces the image's top
    // row and right column by their neighbours.
    std::vector<WORD> image(pixels, pixels + stride * height);
    for (size_t y = 0; y < height; ++y)
        std::reverse(image.data() + y * stride, image.data() + y * stride + width);
    const RECT all = {0, 0, info.width, info.height};
    FlipRawRowsVertically(static_cast<int>(stride), all, image.data());
    for (WORD& v : image)
        StoreU16(&v, static_cast<uint16_t>(v ^ 0x8000), true);

    uint8_t h[kHeader1] = {};
    std::memcpy(h, "IRI\0", 4);
    h[4] = 2;
    PutTime(h + 5, info, true);
    PutTime(h + 12, info, true);
    StoreU16(h + 68, kHeader1, true);
    StoreU16(h + 72, static_cast<uint16_t>(image.size() * 2), true);
    StoreU16(h + 96, static_cast<uint16_t>(info.reflectedRaw - 32768), true);
    StoreU16(h + 99, static_cast<uint16_t>(info.currentMinRaw - 32768), true);
    StoreU16(h + 101, static_cast<uint16_t>(info.currentMaxRaw - 32768), true);
    h[103] = 1;
    h[104] = info.emissivity;
    std::memcpy(h + 256, info.comment, kCommentSize);
    // Size fields left at 0 mean 160 x 120 to ReadHeader. For other sizes the word at 506 must be
    // 0 as well, which the zero fill of the header provides.
    if (info.width != 160 || info.height != 120)
    {
        StoreU16(h + 508, static_cast<uint16_t>(info.width), true);
        StoreU16(h + 510, static_cast<uint16_t>(info.height), true);
    }
    file.Write(h, sizeof h);
    file.Write(image.data(), static_cast<UINT>(image.size() * 2));
}

// Rows of exactly width values, as the readers of this kind expect; the file's size field is
// what the file holds.
void WriteFile2(CFile& file, const IrisysHeaderInfo& info, const WORD* pixels)
{
    const size_t stride = Stride(info.width), width = static_cast<size_t>(info.width);
    const size_t height = static_cast<size_t>(info.height);
    std::vector<uint8_t> image(width * height * 2);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x)
            StoreU16(image.data() + 2 * (y * width + x), pixels[y * stride + x], true);

    uint8_t h[kHeader2] = {};
    // For 320 x 240 this is 533 + 153600 = 154133. ReadHeader refuses a file that holds less than
    // it states here.
    StoreU32(h, static_cast<uint32_t>(kHeader2 + image.size()), false);
    std::memcpy(h + 4, "IR5", 3);
    PutTime(h + 9, info, false);
    PutTime(h + 16, info, false);
    StoreU16(h + 57, info.reflectedRaw, false);
    StoreU16(h + 60, info.currentMinRaw, false);
    StoreU16(h + 62, info.currentMaxRaw, false);
    h[79] = info.emissivity;
    std::memcpy(h + 96, info.comment, kCommentSize);
    StoreU16(h + 348, static_cast<uint16_t>(info.width), false);
    StoreU16(h + 350, static_cast<uint16_t>(info.height), false);
    file.Write(h, sizeof h);
    file.Write(image.data(), static_cast<UINT>(image.size()));
}

// A thermogram without Irisys user data, or a null one, counts as kind 1, so it is saved in that
// layout and offered the iri extension.
int KindOf(const CThermo* thermo)
{
    const auto* user = thermo ? dynamic_cast<const IrisysUserData*>(thermo->m_userData) : nullptr;
    return user ? user->m_kind : 1;
}

} // namespace

ECameraId CKaloTypeIrisys::IsThermoPicture(CFile& file, int)
{
    try
    {
        ULONGLONG start = 0;
        const int kind = DetectKind(file, start);
        if (kind == 0)
            return kNoCamera;
        IrisysHeaderInfo info;
        // The header is read as well, so a file with the right signature that is cut short is not
        // claimed: the exception ends below as no match.
        ReadHeader(file, start, kind, info);
        return kCameraId;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
    }
    return kNoCamera;
}

void CKaloTypeIrisys::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    typecommon::Cameras({kCameraId}, cameras, defaultCamera);
}

BOOL CKaloTypeIrisys::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            thermo->m_typeId = kId;
            thermo->m_cameraId = kCameraId;
            thermo->m_presence = 0;
            thermo->m_valueFlags = 0x25;
            ULONGLONG start = 0;
            const int kind = DetectKind(file, start);
            if (kind == 0)
                ThrowBadFile(file);
            IrisysHeaderInfo info;
            const ULONGLONG pixelsAt = ReadHeader(file, start, kind, info);
            // The thermogram owns its user data, so the former object is freed before it is
            // replaced. The kind kept here decides how Save writes and which extension is the
            // default.
            if (thermo->m_userData != nullptr)
                delete thermo->m_userData;
            thermo->m_userData = new IrisysUserData(kind);
            thermo->m_width = info.width;
            thermo->m_height = info.height;
            // These must be set before the models below are built, since IrisysModel reads its
            // offset, gain and temperature offset from m_A.
            thermo->m_A[0] = info.offset;
            thermo->m_A[1] = info.gain;
            thermo->m_A[2] = info.temperatureOffset;
            if (flags & lfPixels)
            {
                // The pixels must be in the file before memory is taken for them.
                const ULONGLONG pixelBytes =
                    (kind == 1 ? Stride(info.width) : static_cast<size_t>(info.width)) * uint64_t(info.height) * 2;
                // For kind 2 this is the first check that the rows themselves fit, as ReadHeader
                // compared only the total that the file states.
                if (Remaining(file, pixelsAt) < pixelBytes)
                    ThrowBadFile(file);
                if (!thermo->AllocRawData())
                    AfxThrowMemoryException();
                if (kind == 1)
                    ReadPixels1(file, pixelsAt, info, thermo->m_raw);
                else
                    ReadPixels2(file, pixelsAt, info, thermo->m_raw);
                StoreRawRange(thermo);
                thermo->m_presence |= CThermo::pfRawMinMax;
            }
            // Built before this file's emissivity and ambient are in the thermogram, so only its
            // offset, gain and temperatureOffset are used. The model named scene is built once
            // both are set.
            const IrisysModel model(thermo);
            thermo->m_emissivity = info.emissivity / 100.0;
            thermo->m_ambient =
                KelvinToCurrentUnit((info.reflectedRaw - model.offset) / model.gain + model.temperatureOffset);
            thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient;
            double date = 0;
            // An OLE date counts days, with the time as the fraction: 12:00:00 adds 43200 / 86400
            // = 0.5. An invalid date becomes 0 and its time is dropped with it.
            if (OleDayNumber(info.year, info.month, info.day, &date))
                date += (info.hour * 3600.0 + info.minute * 60.0 + info.second) / 86400.0;
            else
                date = 0;
            thermo->m_dateTime = date;
            thermo->m_presence |= CThermo::pfDateTime;
            thermo->m_fullMin = KelvinToCurrentUnit(273.15 - 20);
            // The top of the range is what raw 65535 means: 32767 / 100 + 273.15 = 600.82 K for
            // kind 1, 65535 / 50 = 1310.7 K for kind 2.
            thermo->m_fullMax = KelvinToCurrentUnit((65535 - model.offset) / model.gain + model.temperatureOffset);
            thermo->m_presence |= CThermo::pfFullRange;
            const IrisysModel scene(thermo);
            // The display range is kept as signals. The file's own limits are used when they are
            // in order; equal or swapped ones give way to the range of the pixels, and without
            // pixels to the full range, which is in temperatures and so needs KelvinToSignal.
            if (info.currentMinRaw < info.currentMaxRaw)
            {
                thermo->m_displayMin = scene.RawToSignal(info.currentMinRaw);
                thermo->m_displayMax = scene.RawToSignal(info.currentMaxRaw);
            }
            else if (thermo->m_presence & CThermo::pfRawMinMax)
            {
                thermo->m_displayMin = scene.RawToSignal(thermo->m_rawMin);
                thermo->m_displayMax = scene.RawToSignal(thermo->m_rawMax);
            }
            else
            {
                thermo->m_displayMin = scene.KelvinToSignal(CurrentUnitToKelvin(thermo->m_fullMin));
                thermo->m_displayMax = scene.KelvinToSignal(CurrentUnitToKelvin(thermo->m_fullMax));
            }
            thermo->m_presence |= CThermo::pfDisplayRange;
            thermo->m_currentMin = KelvinToCurrentUnit(scene.SignalToKelvin(thermo->m_displayMin));
            thermo->m_currentMax = KelvinToCurrentUnit(scene.SignalToKelvin(thermo->m_displayMax));
            thermo->m_presence |= CThermo::pfCurrentRange;
            CopyTrimmedText(thermo->m_message, info.comment, static_cast<int>(kCommentSize));
            thermo->m_presence |= CThermo::pfMessage;
            return TRUE;
        });
}

BOOL CKaloTypeIrisys::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                const int kind = KindOf(thermo);
                                if (kind != 1 && kind != 2)
                                    ThrowBadFile(file);
                                const IrisysHeaderInfo info = InfoFromThermo(thermo, kind);
                                const size_t stride = Stride(info.width);
                                uint64_t count = 0;
                                // Both sides must fit the 16-bit header fields. The padded pixel
                                // count is limited to INT32_MAX / 2 because each value takes two
                                // bytes and the byte count is passed as a UINT.
                                if (info.width <= 0 || info.height <= 0 || info.width > 65535 || info.height > 65535 ||
                                    !CheckedMul(stride, static_cast<uint64_t>(info.height), INT32_MAX / 2, &count))
                                    ThrowBadFile(file);
                                std::vector<WORD> computed;
                                const WORD* pixels = thermo->m_raw;
                                if (temperatures)
                                {
                                    computed.assign(static_cast<size_t>(count), 0);
                                    const IrisysModel model(thermo);
                                    const size_t width = static_cast<size_t>(info.width);
                                    for (size_t y = 0; y < static_cast<size_t>(info.height); ++y)
                                        for (size_t x = 0; x < width; ++x)
                                        {
                                            const double s =
                                                model.KelvinToSignal(CurrentUnitToKelvin(temperatures[y * width + x]));
                                            const double v = std::round(model.SignalToRaw(s));
                                            // Results below 1 become 0 and those past the top
                                            // 65535; a NaN fails the first comparison and
                                            // ClampedWord turns it into 0. Pad values keep the 0
                                            // from the assignment.
                                            computed[y * stride + x] = v < 1 ? 0 : ClampedWord(v);
                                        }
                                    pixels = computed.data();
                                }
                                if (!pixels)
                                    AfxThrowNotSupportedException();
                                if (kind == 1)
                                    WriteFile1(file, info, pixels);
                                else
                                    WriteFile2(file, info, pixels);
                                return TRUE;
                            });
}

BOOL CKaloTypeIrisys::UpdateFileParameters(const CThermo*, const CString&)
{
    return typecommon::RefuseNotSupported(*this);
}

// Both slots write the rectangle's top-left pixel to out[0].
void CKaloTypeIrisys::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    // The values in m_signal are on the raw scale here, as they pass through RawToSignal first,
    // but as doubles they may hold fractions. Their rows are m_width long without padding, unlike
    // those of the raw buffer.
    if (thermo->m_signal && thermo->m_presence)
    {
        const IrisysModel model(thermo);
        const double* signal = thermo->m_signal + static_cast<ptrdiff_t>(rect->top) * thermo->m_width + rect->left;
        for (LONG y = 0; y < rect->bottom - rect->top; ++y)
            for (LONG x = 0; x < rect->right - rect->left; ++x)
                out[static_cast<size_t>(y) * outStride + x] = KelvinToCurrentUnit(
                    model.SignalToKelvin(model.RawToSignal(signal[static_cast<size_t>(y) * thermo->m_width + x])));
        return;
    }
    RawBufferToTemperature(thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, rect);
}

void CKaloTypeIrisys::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                             int outStride, const RECT* rect)
{
    if (!raw)
        return typecommon::FillInvalid(out, outStride, rect);
    const IrisysModel model(thermo);
    const WORD* corner = raw + static_cast<ptrdiff_t>(rect->top) * rawStride + rect->left;
    for (LONG y = 0; y < rect->bottom - rect->top; ++y)
        for (LONG x = 0; x < rect->right - rect->left; ++x)
            out[static_cast<size_t>(y) * outStride + x] = KelvinToCurrentUnit(
                model.SignalToKelvin(model.RawToSignal(corner[static_cast<size_t>(y) * rawStride + x])));
}

KaloConversion CKaloTypeIrisys::GetRawToSignal(const CThermo*)
{
    return RawToSignal;
}

KaloConversion CKaloTypeIrisys::GetSignalToTemperature(const CThermo*)
{
    return SignalToTemperature;
}

KaloConversion CKaloTypeIrisys::GetTemperatureToSignal(const CThermo*)
{
    return TemperatureToSignal;
}

KaloConversion CKaloTypeIrisys::GetSignalToRaw(const CThermo*)
{
    return SignalToRaw;
}

BOOL CKaloTypeIrisys::GetVisualLayerInfo(CFile&, CKaloVisualLayerInfo* info)
{
    if (!info)
        return FALSE;
    // The same for every file, so the file is not read: the thermal image takes the lower right
    // part of a 640 x 272 picture, 640 - 320 = 320 wide and 272 - 32 = 240 high.
    info->m_sourceWidth = 640;
    info->m_sourceHeight = 272;
    info->m_kaloRectLeft = 320;
    info->m_kaloRectTop = 32;
    info->m_kaloRectRight = 640;
    info->m_kaloRectBottom = 272;
    return TRUE;
}

void CKaloTypeIrisys::GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension)
{
    FixedExtensions("iri;ir5", KindOf(thermo) == 2 ? "ir5" : "iri", extensions, defaultExtension);
}

} // namespace quarnet
