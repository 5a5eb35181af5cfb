/*
 * Writes a thermogram as an FFF file and puts such data into a JPEG file. WriteFffFile fills the
 * header, raw and camera blocks of CFlirData from the thermogram and its FLIR user data, gives
 * each record its offset, and then writes blocks, pixel rows and kept records in that same order,
 * which the offsets depend on. WriteFlirJpeg takes finished FFF bytes and swaps them for the FLIR
 * segments of a source JPEG, copying the rest. The helpers before them deal with dates, serial
 * numbers, ownership of the user data and the clamping of raw values.
 */
#include "kalo/formats/flir_nec/FlirSave.h"

#include "basalt/CheckedReader.h"
#include "basalt/OleDate.h"
#include "basalt/Utils.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/FlirConversions.h"
#include "kalo/formats/flir_nec/FlirData.h"
#include "kalo/formats/flir_nec/FlirUserData.h"
#include "kalo/types/KaloException.h"
#include "kalo/types/KaloType.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace quarnet
{

// Seconds that cannot be converted give a date of 0, to which the minutes and milliseconds are
// still added.
double FlirFileDate(int32_t seconds, int minutes, uint32_t milliseconds)
{
    double date = 0;
    if (!Time64ToOleDate(&date, seconds, 1))
        date = 0;
    // The limit keeps a large unsigned count from turning negative in the cast: 4294967295 becomes
    // 2147483647.
    AddToOleDate(&date, minutes, 0, static_cast<int>(std::min<uint32_t>(milliseconds, INT_MAX)));
    return date;
}

void FlirSerial(const char* field, size_t size, CThermo* thermo)
{
    size_t n = 0;
    // The field may fill its whole size without a terminating null, so the size ends the search
    // too.
    while (n < size && field[n])
        ++n;
    size_t begin = 0;
    while (begin < n && (field[begin] == ' ' || field[begin] == '\t' || field[begin] == '\r' || field[begin] == '\n'))
        ++begin;
    // begin never passes n, so the length cannot wrap. 40 is also the size of the serial field
    // that WriteFffFile fills.
    const std::string serial(field + begin, std::min<size_t>(n - begin, 40));
    CopyTextField(serial.c_str(), thermo->m_serial, CThermo::kSerialSize);
    // Set even when the serial turns out empty.
    thermo->m_presence |= CThermo::pfSerial;
}

// The thermogram takes ownership of data: a later call with another pointer deletes it. Null just
// removes the current one.
void AttachUserData(CThermo* thermo, IUserData* data)
{
    // Attaching the object that is already there must not delete it.
    if (thermo->m_userData != data)
        delete thermo->m_userData;
    thermo->m_userData = data;
}

// Null means that saving is impossible and that the reason has been set on type. Otherwise the
// pointer still belongs to the thermogram and is good until its user data is replaced.
const CKaloTypeFlirUserData* FlirUserDataForSave(const CKaloType& type, const CThermo* thermo)
{
    // The cast gives null both for missing user data and for data of another kind.
    const auto* user = dynamic_cast<const CKaloTypeFlirUserData*>(thermo->m_userData);
    if (!user)
    {
        // The camera's constants and model text come only from a FLIR file.
        type.SetLastError(CString("The image holds no FLIR camera data, so it cannot be saved in a FLIR format."));
        return nullptr;
    }
    const CString error = user->GetSourceError();
    if (!error.IsEmpty())
    {
        type.SetLastError(error);
        return nullptr;
    }
    return user;
}

uint16_t FlirRawWord(double value)
{
    // Written as a negation so that NaN ends up as 0 along with the negative values.
    if (!(value >= 0))
        return 0;
    if (value >= 65535)
        return 65535;
    // Halves round up here: 1234.5 becomes 1235.
    return static_cast<uint16_t>(std::round(value));
}

const std::vector<uint16_t>& FlirKeptRecordTypes()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<uint16_t> types{frtVisualImage, frtTextAnnotations, frtPictureInPicture, frtParameterList};
    return types;
}

namespace
{

// The parameter list overrides the camera record's atmospheric temperature, dew point and humidity
// when the file is read, so it must carry the thermogram's values, or an edit of them would be
// undone by reading the saved file. The last item of each kind is the one a reader uses.
void UpdateParameterList(std::vector<uint8_t>& record, const CThermo* thermo)
{
    constexpr size_t kItem = CFlirData::kParameterItemSize;
    // The record has to be 8 bytes followed by one or more whole items; any other size is left as
    // it is.
    if (record.size() < 8 + kItem || (record.size() - 8) % kItem != 0)
        return;
    auto store = [&](uint32_t quantity, uint16_t unit, double value)
    {
        // Searches from the back and stops at the first match, so only the last item with this
        // unit and quantity changes. If none matches, nothing is added.
        for (size_t item = (record.size() - 8) / kItem; item-- > 0;)
            if (const size_t at = 8 + item * kItem;
                LoadU16(&record[at + 18], false) == unit && LoadU32(&record[at + 20], false) == quantity)
            {
                uint64_t bits = 0;
                std::memcpy(&bits, &value, sizeof bits);
                // The double is stored as two 32-bit halves, the low one first.
                StoreU32(&record[at + 88], static_cast<uint32_t>(bits), false);
                StoreU32(&record[at + 92], static_cast<uint32_t>(bits >> 32), false);
                return;
            }
    };
    // The value is passed by copy, so converting it in place leaves the thermogram untouched.
    auto kelvin = [](double value) { return CurrentTemperatureUnit().ToKelvin(&value); };
    if (thermo->m_presence & CThermo::pfAtmosphere)
        store(8, 13, kelvin(thermo->m_atmosphere));
    if (thermo->m_presence & CThermo::pfDewPoint)
        store(7, 13, kelvin(thermo->m_dewPoint));
    // The list holds humidity in percent: 0.5 is stored as 50.
    if (thermo->m_presence & CThermo::pfHumidity)
        store(0, 27, thermo->m_humidity * 100);
}

} // namespace

// With temperatures given, they are converted to raw words and must hold width x height values;
// otherwise the thermogram's own raw words are written. The kept records are taken by value
// because they are cut to the free slots and patched here.
void WriteFffFile(CFlirData& data, const CKaloTypeFlirUserData& user, const CThermo* thermo, CFile& file,
                  const double* temperatures, std::vector<FlirCopiedRecord> kept)
{
    const int width = thermo->m_width, height = thermo->m_height;
    const int stride = thermo->RawDataWidth();
    // The stride and height are stored in 16-bit fields, so larger ones are refused before
    // anything is written.
    if (width <= 0 || height <= 0 || stride > 0xFFFF || height > 0xFFFF)
    {
        AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath());
    }

    uint8_t* header = data.m_header.data();
    std::memcpy(header, "FFF", 4);
    std::memcpy(header + 4, "IRIMG", 6);
    // The version number cameras put at 20, which other tools look for.
    data.SetHeaderU32(20, 100);
    data.SetHeaderU32(24, 64);
    data.SetHeaderU32(28, 13);
    data.SetHeaderU32(32, 4);

    data.SetRawU16(0, 2);
    data.SetRawU16(2, static_cast<uint16_t>(stride));
    data.SetRawU16(4, static_cast<uint16_t>(height));
    data.SetRawU16(10, 0);
    // The last column, not the width: 640 columns give 639.
    data.SetRawU16(12, static_cast<uint16_t>(width - 1));
    data.SetRawU16(14, 0);
    data.SetRawU16(16, static_cast<uint16_t>(height - 1));
    data.SetRawU16(22, 0);

    // Two bytes for each pixel and 32 bytes ahead of them: a stride of 640 and a height of 480
    // give 614432.
    const uint32_t pixelRecord = static_cast<uint32_t>(stride) * height * 2 + 32;
    data.m_entries.clear();
    FlirDirEntry raw;
    raw.type = frtRawData, raw.subtype = 2, raw.version = 100, raw.index = 1, raw.offset = 512,
    raw.length = pixelRecord;
    FlirDirEntry camera;
    camera.type = frtCameraInfo, camera.subtype = 1, camera.version = 102, camera.index = 1,
    camera.offset = 512 + pixelRecord, camera.length = CFlirData::kCameraInfoSize;
    FlirDirEntry type33;
    type33.type = frtType33, type33.subtype = 1, type33.version = 259, type33.index = 1,
    type33.offset = camera.offset + camera.length, type33.length = CFlirData::kType33Size;
    // These three entries leave ten of the slots for kept records; further ones are dropped from
    // the file.
    data.m_entries = {raw, camera, type33};
    // The directory has 13 slots.
    if (kept.size() > 10)
        kept.resize(10);
    // Held in 64 bits so that the check in the loop sees a sum that no longer fits a 32-bit
    // offset.
    uint64_t end = static_cast<uint64_t>(type33.offset) + type33.length;
    for (FlirCopiedRecord& record : kept)
    {
        // Patches the bytes in place without changing their number, so the length taken below
        // stays right.
        if (record.entry.type == frtParameterList)
            UpdateParameterList(record.bytes, thermo);
        record.entry.offset = static_cast<uint32_t>(end);
        record.entry.length = static_cast<uint32_t>(record.bytes.size());
        end += record.bytes.size();
        if (end > UINT32_MAX)
            AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath());
        data.m_entries.push_back(record.entry);
    }

    // Temperatures are held in the current unit, while the camera record takes kelvin.
    auto kelvin = [](double value) { return static_cast<float>(CurrentTemperatureUnit().ToKelvin(&value)); };
    data.SetCameraI32(776, static_cast<int32_t>(thermo->m_A[1]));
    data.SetCameraF32(780, thermo->m_A[2]);
    data.SetCameraF32(88, thermo->m_B[0]);
    data.SetCameraF32(92, thermo->m_B[1]);
    data.SetCameraF32(96, thermo->m_B[2]);
    for (int i = 0; i < 5; ++i)
        data.SetCameraF32(112 + 4 * i, user.m_k[i]);
    CopyTextField(user.m_model.GetString(), reinterpret_cast<char*>(data.m_cameraInfo.data() + 212), 32);
    data.SetCameraF32(32, static_cast<float>(thermo->m_emissivity));
    data.SetCameraF32(36, static_cast<float>(thermo->m_distance));
    data.SetCameraF32(40, kelvin(thermo->m_ambient));
    data.SetCameraF32(44, kelvin(thermo->m_atmosphere));
    // The IR window as the conversion uses it, so the file reads back with the same temperatures:
    // a transmission of 1 (no window) when none is set, the reflected temperature in place of a
    // window temperature that is not set.
    const bool windowTemperature = (thermo->m_presence & CThermo::pfExtOptTemperature) != 0;
    const bool windowTransmission = (thermo->m_presence & CThermo::pfExtOptTransmission) != 0;
    data.SetCameraF32(48, kelvin(windowTemperature ? thermo->m_extOptTemperature : thermo->m_ambient));
    data.SetCameraF32(52, windowTransmission ? static_cast<float>(thermo->m_extOptTransmission) : 1.0f);
    data.SetCameraF32(60, static_cast<float>(thermo->m_humidity));
    // Four pairs repeat the full range, each maximum followed 4 bytes later by its minimum.
    for (size_t offset : {144, 152, 160, 168})
        data.SetCameraF32(offset, kelvin(thermo->m_fullMax));
    for (size_t offset : {148, 156, 164, 172})
        data.SetCameraF32(offset, kelvin(thermo->m_fullMin));
    data.SetCameraF32(176, 4.0f);
    data.SetCameraU16(180, 1);

    const FlirCalibration c = MakeFffCalibration(thermo);
    // Goes from temperature to signal to raw value and then clamps to 16 bits, so a temperature
    // outside the calibration cannot wrap around.
    auto toRaw = [&](double temperature)
    { return FlirRawWord(FffSignalToRaw(c, FlirTemperatureToSignal(c, temperature))); };
    const int lo = toRaw(thermo->m_currentMin), hi = toRaw(thermo->m_currentMax);
    // The displayed range is stored as its span and its middle: raw 12000 to 15001 gives 3001 and
    // 13500.
    data.SetCameraI32(828, hi - lo);
    data.SetCameraI32(824, (lo + hi) / 2);
    if (thermo->m_presence & CThermo::pfRawMinMax)
    {
        data.SetCameraU16(784, thermo->m_rawMin);
        data.SetCameraU16(786, thermo->m_rawMax);
    }
    const double date = thermo->m_dateTime;
    // Whole seconds go to 900 and the milliseconds of the same date to 904.
    data.SetCameraU32(900, static_cast<uint32_t>(OleDateToTime64(&date)));
    int year, month, day, hour, minute, second, millisecond;
    SplitOleDate(&date, &year, &month, &day, &hour, &minute, &second, &millisecond);
    data.SetCameraU32(904, static_cast<uint32_t>(millisecond));
    data.SetCameraU16(908, 0);
    CopyTextField(thermo->m_serial, reinterpret_cast<char*>(data.m_cameraInfo.data() + 260), 40);

    // The two Write calls have to enclose the pixel rows, since the directory places the camera
    // record directly after the pixels.
    data.Write(file, true);
    std::vector<uint8_t> row(static_cast<size_t>(stride) * 2, 0);
    if (temperatures || thermo->m_raw)
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < stride; ++x)
            {
                uint16_t value = 0;
                // The two sources have different row lengths: temperatures has width values a row,
                // m_raw has stride. Columns past the width are written as 0 when temperatures are
                // used.
                if (temperatures)
                    value = x < width ? toRaw(temperatures[static_cast<size_t>(y) * width + x]) : 0;
                else
                    value = thermo->m_raw[static_cast<size_t>(y) * stride + x];
                StoreU16(&row[2 * static_cast<size_t>(x)], value, false);
            }
            file.Write(row.data(), static_cast<UINT>(row.size()));
        }
    data.Write(file, false);
    // Written in the order in which the offsets were given out; another order would make the
    // directory point to the wrong records.
    for (const FlirCopiedRecord& record : kept)
        file.Write(record.bytes.data(), static_cast<UINT>(record.bytes.size()));
}

bool IsJpegPath(const CString& path)
{
    // Compared without regard to case, so "JPG" counts as well.
    CString extension;
    SplitName2(path, nullptr, &extension);
    return extension.CompareNoCase("jpg") == 0 || extension.CompareNoCase("jpeg") == 0;
}

namespace
{

// Copies exactly count bytes from the current position in pieces of up to 64 KiB: 150000 bytes go
// as 65536, 65536 and 18928. A source that ends early raises an exception, and a count of 0 copies
// nothing.
void CopyBytes(CFile& source, ULONGLONG count, CFile& target)
{
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<ULONGLONG>(count, 64 * 1024)));
    while (count > 0)
    {
        const UINT n = static_cast<UINT>(std::min<ULONGLONG>(count, buffer.size()));
        if (source.Read(buffer.data(), n) != n)
            AfxThrowArchiveException(CArchiveException::badIndex, source.GetFilePath());
        target.Write(buffer.data(), n);
        count -= n;
    }
}

void WriteFlirSegments(const std::vector<uint8_t>& fff, CFile& target)
{
    // Rounded up, so one byte more than a full payload takes a second segment.
    const size_t count = (fff.size() + kFlirSegmentPayload - 1) / kFlirSegmentPayload;
    for (size_t i = 0; i < count; ++i)
    {
        const size_t at = i * kFlirSegmentPayload;
        const size_t n = std::min(kFlirSegmentPayload, fff.size() - at);
        uint8_t head[12] = {0xFF, 0xE1, 0, 0, 'F', 'L', 'I', 'R', 0, 1};
        // The length is big-endian and covers itself, the 8 bytes after it and the payload, but
        // not the marker: 1000 payload bytes give 1010.
        StoreU16(head + 2, static_cast<uint16_t>(2 + 8 + n), true);
        // Numbered from 0, and the next byte holds the last number rather than the count. Each has
        // a single byte, so the caller limits the number of segments.
        head[10] = static_cast<uint8_t>(i);
        head[11] = static_cast<uint8_t>(count - 1);
        target.Write(head, sizeof head);
        target.Write(fff.data() + at, static_cast<UINT>(n));
    }
}

} // namespace

// The source must already hold at least one FLIR segment, because the new ones are put where the
// first was found.
void WriteFlirJpeg(CFile& source, const std::vector<uint8_t>& fff, CFile& target)
{
    // A reader takes the first FLIR segment only when it is at least 1000 bytes long, and finds
    // the header and the directory (512 bytes) in it; every FFF file written here is larger.
    if (fff.size() < 990 || fff.size() > kFlirSegmentPayload * kMaxFlirSegments)
        AfxThrowArchiveException(CArchiveException::badIndex, target.GetFilePath());
    const ULONGLONG length = source.GetLength();
    source.SeekToBegin();
    uint8_t soi[2];
    if (source.Read(soi, 2) != 2 || soi[0] != 0xFF || soi[1] != 0xD8)
        AfxThrowArchiveException(CArchiveException::badIndex, source.GetFilePath());
    target.Write(soi, 2);
    // The segments are walked as the reader walks them. The scan that starts the picture data, the
    // end of the picture, a byte that is no marker or a segment reaching past the end of the file
    // ends the walk; the rest is copied as it is.
    ULONGLONG at = 2;
    bool written = false;
    // at never passes length, since each accepted segment fits in what is left, so the unsigned
    // subtraction cannot wrap.
    while (length - at >= 8)
    {
        uint8_t head[8];
        source.Seek(static_cast<LONGLONG>(at), CFile::begin);
        if (source.Read(head, 8) != 8)
            break;
        // The stored length leaves out the two marker bytes: a field of 16 means 18 bytes in the
        // file. A size below 4 would mean a length that does not even cover its own field.
        const ULONGLONG size = 2 + static_cast<ULONGLONG>(LoadU16(head + 2, true));
        if (head[0] != 0xFF || head[1] == 0xDA || head[1] == 0xD9 || size < 4 || size > length - at)
            break;
        // Every FLIR segment belongs to the FFF data being replaced.
        if (head[1] == 0xE1 && size >= 8 && std::memcmp(head + 4, "FLIR", 4) == 0)
        {
            // The whole new data goes in at the first FLIR segment; that one and the later ones
            // are left out.
            if (!written)
                WriteFlirSegments(fff, target);
            written = true;
        }
        else
        {
            // Reading the head moved the position on by 8 bytes, so it is set back to copy the
            // segment from its marker.
            source.Seek(static_cast<LONGLONG>(at), CFile::begin);
            CopyBytes(source, size, target);
        }
        at += size;
    }
    // Known only after the walk, when target has already received the start of the file.
    if (!written)
        AfxThrowArchiveException(CArchiveException::badIndex, source.GetFilePath());
    // Starts at the place where the walk stopped, so the scan data and whatever follows it arrive
    // unchanged.
    source.Seek(static_cast<LONGLONG>(at), CFile::begin);
    CopyBytes(source, length - at, target);
}

} // namespace quarnet
