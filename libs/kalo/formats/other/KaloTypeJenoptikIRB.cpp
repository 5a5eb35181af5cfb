/*
 * Reads and writes IRB thermograms, either as files through IrbFile and IrbWriter or as records in
 * a stream. Both loading routes end in SetThermoFromHeader, which fills the thermogram and keeps
 * the whole header as its user data. Both saves start again from that stored header, so a
 * thermogram without it cannot be saved here. Raw values are the signal itself; only the step
 * between signal and temperature uses a real conversion. Enhanced files hold several images that
 * are merged into one picture, with the first image as the fallback.
 */
#include "kalo/formats/other/KaloTypeJenoptikIRB.h"

#include "basalt/CheckedReader.h"
#include "basalt/CustomException.h"
#include "basalt/GPSFrame.h"
#include "basalt/OleDate.h"
#include "basalt/PackWords.h"
#include "basalt/PersistentBlob.h"
#include "basalt/Stream.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloTypeCommon.h"
#include "kalo/formats/other/VarioCamEnhancement.h"
#include "kalo/formats/other/VarioCamRadiometry.h"
#include "kalo/types/FormatExtraData.h"
#include "kalo/types/StreamPixelSize.h"
#include "win/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace quarnet
{

namespace
{

// Load flag that skips the merging of enhanced images, so the first image is read as it stands
// even from a file of 4 or more.
constexpr unsigned kFirstImageOnly = 1u << 3;

// The exception is thrown by pointer, as MFC expects, so a handler that ends it must call Delete,
// as IsThermoPicture does.
[[noreturn]] void ThrowPixelFormat(uint16_t format)
{
    CString text;
    text.Format("Unsupported VarioCAM Pixel Format: %u.", static_cast<unsigned>(format));
    throw new CCustomException(text);
}

// The thermogram owns its user data, so loading into one that was already filled frees the old
// header first. The caller must hand over a heap object and not keep it.
void ReplaceUserData(CThermo* thermo, IUserData* data)
{
    delete thermo->m_userData;
    thermo->m_userData = data;
}

// Gives null both when there is no user data and when it belongs to another format, such as a
// thermogram loaded from a different file type. The saves turn that null into an invalid argument
// exception.
const CVariocamUserData* UserData(const CThermo* thermo)
{
    return dynamic_cast<const CVariocamUserData*>(thermo->m_userData);
}

// Must run after the pixels are in place, since the range is taken from the thermogram. Both the
// file route and the stream route call it as their last step on the pixels.
void SetRawRange(CThermo* thermo)
{
    StoreRawRange(thermo);
    thermo->m_presence |= CThermo::pfRawMinMax;
}

// Rounds half away from zero and clamps to the 16-bit range: 1234.5 gives 1235, -0.4 gives 0 and
// 70000 gives 65535. The clamp comes before the cast because converting an out-of-range double to
// WORD is undefined.
WORD TemperatureToWord(const VarioCamCalibration& c, double temperature)
{
    double r = VarioCamTemperatureToRaw(c, temperature);
    // Infinity and NaN are settled before rounding. Positive infinity becomes 65535; negative
    // infinity and NaN become 0, as NaN > 0 is false.
    if (!std::isfinite(r))
        return r > 0 ? 65535 : 0;
    r = r > 0 ? std::trunc(r + 0.5) : std::trunc(r - 0.5);
    if (r <= 0)
        return 0;
    if (r >= 65535)
        return 65535;
    return static_cast<WORD>(r);
}

// The header a save writes: the stored one with the thermogram's fields, compression 1 and a
// window over the whole stored grid.
VarioCamImageHeader HeaderToSave(const CThermo* thermo, int storedWidth)
{
    const CVariocamUserData* user = UserData(thermo);
    // The header keeps sizes in 16-bit fields, so anything above 65535 would be cut off by the
    // casts below. Refusing a zero width or height also keeps the "- 1" for the last column and
    // row from wrapping.
    if (!user || thermo->m_width <= 0 || thermo->m_height <= 0 || thermo->m_width > 65535 || thermo->m_height > 65535 ||
        storedWidth > 65535)
        AfxThrowInvalidArgException();
    VarioCamImageHeader header = user->m_header;
    UpdateHeaderFromThermo(*thermo, header);
    header.SetU16(vch::Compression, 1);
    // The raw data holds only the window that was read, so the old offsets no longer apply. An
    // image read from columns 10 to 329 is 320 wide and is saved as columns 0 to 319. With a width
    // of 321 and a stored width of 322, the last column is 320, which leaves the padding column
    // outside the window.
    header.SetU16(vch::FirstColumn, 0);
    header.SetU16(vch::LastColumn, static_cast<uint16_t>(thermo->m_width - 1));
    header.SetU16(vch::FirstRow, 0);
    header.SetU16(vch::LastRow, static_cast<uint16_t>(thermo->m_height - 1));
    header.SetU16(vch::StoredWidth, static_cast<uint16_t>(storedWidth));
    header.SetU16(vch::StoredHeight, static_cast<uint16_t>(thermo->m_height));
    return header;
}

// Temperatures (width per row) as raw values in rows of storedWidth; a wider row repeats its
// last value.
std::vector<WORD> ConvertTemperatures(const CThermo* thermo, const double* temperatures, int storedWidth)
{
    // The calibration comes from the thermogram, and without one no temperature can be turned back
    // into a raw value, so the save is refused.
    VarioCamCalibration c;
    if (!VarioCamCalibrationOf(thermo, c))
        AfxThrowInvalidArgException();
    const size_t width = static_cast<size_t>(thermo->m_width), height = static_cast<size_t>(thermo->m_height);
    std::vector<WORD> values(static_cast<size_t>(storedWidth) * height);
    for (size_t y = 0; y < height; ++y)
    {
        WORD* row = values.data() + y * static_cast<size_t>(storedWidth);
        for (size_t x = 0; x < width; ++x)
            row[x] = TemperatureToWord(c, temperatures[y * width + x]);
        // Reads row[width - 1], so the width must be at least 1. Both saves call HeaderToSave
        // first, and it rejects an empty image.
        for (size_t x = width; x < static_cast<size_t>(storedWidth); ++x)
            row[x] = row[width - 1];
    }
    return values;
}

void ReadBinary(IIStream* stream, const void*& data, int& length)
{
    int kind = 0;
    stream->ReadValue(kind, data, length);
    // A null pointer is accepted only together with length 0, so callers may build a range from
    // data and length without a further check.
    if (kind != IStream::e_Binary || length < 0 || (!data && length != 0))
        ThrowBadFile(stream);
}

} // namespace

// Decides whether the file's images make up one picture. Four images count as one when the
// enhancement figure is also 4, and more than four when it is above 4. Five images with a figure
// of 4 are therefore not recognised. Load uses the same two cases to choose its merging routine,
// so the two must be changed together.
bool IsIrbSinglePicture(size_t images, unsigned enhancement)
{
    return images <= 1 || (images == 4 && enhancement == 4) || (images > 4 && enhancement > 4);
}

void SetThermoFromHeader(CThermo* thermo, const VarioCamImageHeader& h)
{
    const uint16_t firstColumn = h.U16(vch::FirstColumn), lastColumn = h.U16(vch::LastColumn);
    const uint16_t firstRow = h.U16(vch::FirstRow), lastRow = h.U16(vch::LastRow);
    // The window must lie inside the stored grid; pixels are read through it.
    if (firstColumn > lastColumn || firstRow > lastRow || lastColumn >= h.StoredWidth() || lastRow >= h.StoredHeight())
        CheckedReader::Fail();
    thermo->m_typeId = CKaloTypeJenoptikIRB::kId;
    thermo->m_cameraId = CKaloTypeJenoptikIRB::kCameraId;
    thermo->m_valueFlags = CThermo::vfTemperatureMetric | CThermo::vfEvenRawWidth;
    ReplaceUserData(thermo, new CVariocamUserData(h));
    thermo->m_width = lastColumn - firstColumn + 1;
    thermo->m_height = lastRow - firstRow + 1;
    thermo->m_emissivity = h.F32(vch::Emissivity);
    thermo->m_ambient = KelvinToCurrentUnit(h.F32(vch::Reflected));
    thermo->m_atmosphere = KelvinToCurrentUnit(h.F32(vch::Atmosphere));
    thermo->m_distance = h.F32(vch::Distance);
    thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient | CThermo::pfAtmosphere | CThermo::pfDistance;
    // Saves write the transmission; only a value a path can have is taken back.
    const float transmission = h.F32(vch::Transmission);
    if (transmission > 0 && transmission <= 1)
    {
        thermo->m_transmission = transmission;
        thermo->m_presence |= CThermo::pfTransmission;
    }
    thermo->m_fullMin = KelvinToCurrentUnit(h.F32(vch::FullMin));
    thermo->m_fullMax = KelvinToCurrentUnit(h.F32(vch::FullMax));
    thermo->m_presence |= CThermo::pfFullRange;
    // The header gives the shown range as a centre and a width in kelvin: level 300 and span 20
    // become 290 to 310 K, each then converted to the current unit. UpdateHeaderFromThermo does
    // the reverse.
    const float level = h.F32(vch::Level), span = h.F32(vch::Span);
    thermo->m_currentMin = KelvinToCurrentUnit(static_cast<float>(level - span * 0.5f));
    thermo->m_currentMax = KelvinToCurrentUnit(static_cast<float>(level + span * 0.5f));
    thermo->m_presence |= CThermo::pfCurrentRange;
    thermo->m_valueKind = CThermo::vkTemperature;
    // Takes the range just set as its input, so the current range has to be filled in before the
    // display range.
    thermo->m_displayMin = IrbTemperatureToSignal(thermo, &thermo->m_currentMin);
    thermo->m_displayMax = IrbTemperatureToSignal(thermo, &thermo->m_currentMax);
    thermo->m_presence |= CThermo::pfDisplayRange;
    thermo->m_dateTime = h.F64(vch::Date);
    thermo->m_presence |= CThermo::pfDateTime;
    // One byte longer than the field and zeroed, so the text is terminated even when the field is
    // full to its last byte. The serial number below is handled the same way.
    char comment[vch::CommentSize + 1] = {};
    std::memcpy(comment, h.bytes.data() + vch::Comment, vch::CommentSize);
    CopyTrimmedText(thermo->m_message, comment, static_cast<int>(vch::CommentSize));
    thermo->m_presence |= CThermo::pfMessage;
    char serial[vch::SerialSize + 1] = {};
    std::memcpy(serial, h.bytes.data() + vch::Serial, vch::SerialSize);
    CopyTrimmedText(thermo->m_serial, serial, static_cast<int>(vch::SerialSize));
    thermo->m_presence |= CThermo::pfSerial | CThermo::pfValueKind;
}

// With null values only the header part is filled in and no raw memory is allocated. The pixel
// format is still checked, so a header-only load refuses the same formats as a full one.
void SetThermoFromImage(CThermo* thermo, const VarioCamImageHeader& h, const uint8_t* values, size_t length,
                        uint64_t calibrationNumber)
{
    // Raw pixels are kept as 16-bit words, so a format of any other size is rejected before the
    // thermogram is changed.
    if (PixelFormatBytes(h.PixelFormat()) != 2)
        ThrowPixelFormat(h.PixelFormat());
    SetThermoFromHeader(thermo, h);
    thermo->m_calibrationTable = static_cast<int64_t>(calibrationNumber);
    if (!values)
        return;
    const size_t storedWidth = h.StoredWidth();
    // Dividing the length avoids a product that could overflow. A 640 by 480 grid needs 614400
    // bytes; with 614399, the division gives 479 full rows, and the load fails. The whole stored
    // grid must be present, even if the window covers only part of it.
    if (length / 2 / std::max<size_t>(storedWidth, 1) < h.StoredHeight())
        CheckedReader::Fail();
    if (!thermo->AllocRawData())
        AfxThrowMemoryException();
    const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
    const size_t firstColumn = h.U16(vch::FirstColumn), firstRow = h.U16(vch::FirstRow);
    for (size_t y = 0; y < static_cast<size_t>(thermo->m_height); ++y)
    {
        // Skips the rows above the window and the columns to its left. The step between source
        // rows is the stored width, not the window width.
        const uint8_t* from = values + 2 * ((firstRow + y) * storedWidth + firstColumn);
        WORD* to = thermo->m_raw + y * stride;
        for (size_t x = 0; x < static_cast<size_t>(thermo->m_width); ++x)
            to[x] = LoadU16(from + 2 * x, false);
        // When the raw rows are wider than the image, the spare column repeats the last pixel, so
        // it adds no new value to the raw range computed afterwards.
        for (size_t x = static_cast<size_t>(thermo->m_width); x < stride; ++x)
            to[x] = to[x - 1];
    }
    SetRawRange(thermo);
}

void ReadIrbImage(CThermo* thermo, IrbFile& file, size_t index, bool readPixels)
{
    VarioCamImageHeader header;
    file.ReadImageHeader(index, header);
    const std::vector<uint8_t> extra = file.ReadExtraData();
    if (!extra.empty())
    {
        CFormatExtraData data;
        LoadPersistentFromBlob(&data, extra);
        data.TakeGPSFrame(thermo);
    }
    if (readPixels)
    {
        const uint8_t* values = nullptr;
        size_t length = 0;
        file.ReadImagePixels(index, header, &values, &length);
        SetThermoFromImage(thermo, header, values, length, VarioCamCalibrationNumber(header));
    }
    else
    {
        const uint64_t number = VarioCamCalibrationNumber(header);
        SetThermoFromImage(thermo, header, nullptr, 0, number);
    }
    // A header date before 1990 is taken as unset and replaced by the file's modification time. If
    // the status or the conversion fails, the header's date stays.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    SplitOleDate(&thermo->m_dateTime, &year, &month, &day, &hour, &minute, &second, &millisecond);
    CFileStatus status;
    if (year < 1990 && file.File().GetStatus(status))
    {
        double date = 0;
        if (Time64ToOleDate(&date, status.m_mtime.GetTime(), 0))
        {
            thermo->m_dateTime = date;
            thermo->m_presence |= CThermo::pfDateTime;
        }
    }
}

// Changes only the fields a user can edit and leaves the rest of the header alone, including the
// window, pixel format, full range and serial number. Both the saves and UpdateFileParameters
// depend on this to keep what they do not set.
void UpdateHeaderFromThermo(const CThermo& thermo, VarioCamImageHeader& h)
{
    h.SetF32(vch::Emissivity, static_cast<float>(thermo.m_emissivity));
    h.SetF32(vch::Reflected, static_cast<float>(CurrentUnitToKelvin(thermo.m_ambient)));
    h.SetF32(vch::Atmosphere, static_cast<float>(CurrentUnitToKelvin(thermo.m_atmosphere)));
    h.SetF32(vch::Distance, static_cast<float>(thermo.m_distance));
    h.SetF32(vch::Transmission, static_cast<float>(thermo.m_transmission));
    double low = thermo.m_currentMin, high = thermo.m_currentMax;
    if ((thermo.m_presence & CThermo::pfValueKind) && thermo.m_valueKind != CThermo::vkTemperature)
    {
        // The range holds raw values: their temperatures, as a thermogram of temperatures shows.
        VarioCamCalibration c;
        if (VarioCamCalibrationOf(&thermo, c))
        {
            low = VarioCamRawToTemperature(c, low);
            high = VarioCamRawToTemperature(c, high);
        }
    }
    h.SetF32(vch::Level, static_cast<float>(CurrentUnitToKelvin((low + high) * 0.5)));
    // A difference must be scaled without the unit's zero offset, so the kelvin value of 0 is
    // subtracted. In Celsius a range of 20 degrees gives 293.15 - 273.15 = 20 K, where a plain
    // conversion would store 293.15.
    h.SetF32(vch::Span, static_cast<float>(CurrentUnitToKelvin(high - low) - CurrentUnitToKelvin(0)));
    h.SetU32(vch::Reserved, 0);
    h.SetF64(vch::Date, thermo.m_dateTime);
    CopyTextField(thermo.m_message, reinterpret_cast<char*>(h.bytes.data() + vch::Comment),
                  static_cast<int>(vch::CommentSize));
}

// A file that cannot be parsed is simply not this type, so exceptions and failed allocations end
// in kNoCamera instead of reaching the caller that is probing formats.
ECameraId CKaloTypeJenoptikIRB::IsThermoPicture(CFile& file, int)
{
    try
    {
        IrbFile irb(file);
        return IsIrbSinglePicture(irb.GetImageCount(), irb.EnhancementImages()) ? kCameraId : kNoCamera;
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

void CKaloTypeJenoptikIRB::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    typecommon::Cameras({kCameraId}, cameras, defaultCamera);
}

BOOL CKaloTypeJenoptikIRB::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                IrbFile irb(file);
                                const bool pixels = (flags & lfPixels) != 0;
                                const size_t n = irb.GetImageCount();
                                const unsigned e = irb.EnhancementImages();
                                // A merging routine that returns false is not an error: control
                                // falls through to the first image. Files whose counts match
                                // neither case also load just that image.
                                if (!(flags & kFirstImageOnly))
                                {
                                    if (n == 4 && e == 4 && LoadEnhancedFourImages(thermo, irb, pixels))
                                        return TRUE;
                                    if (n > 4 && e > 4 && LoadEnhancedManyImages(thermo, irb, pixels))
                                        return TRUE;
                                }
                                ReadIrbImage(thermo, irb, 0, pixels);
                                return TRUE;
                            });
}

BOOL CKaloTypeJenoptikIRB::Load(CThermo* thermo, IIStream* stream, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            // Records may come in any order, so a header that follows the pixels could change the
            // size they were unpacked for. Read is called after each set of pixels, and Fits is
            // checked once all records are in.
            StreamPixelSize pixelSize(thermo);
            stream->BeginCompositeIn();
            CString name;
            while (stream->BeginRecordIn(name))
            {
                const void* data = nullptr;
                int length = 0;
                if (name == "filebits")
                {
                    ReadBinary(stream, data, length);
                    // The stream's data stays valid only until its next read: the file gets a copy.
                    std::vector<BYTE> bytes(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + length);
                    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
                    // The embedded file takes the normal file route with the same flags. The cast
                    // selects the CFile overload.
                    if (!Load(thermo, static_cast<CFile&>(file), flags))
                        return FALSE;
                    pixelSize.Read();
                }
                else if (name == "header")
                {
                    ReadBinary(stream, data, length);
                    if (length != static_cast<int>(kVarioCamHeaderSize))
                        ThrowBadFile(stream);
                    VarioCamImageHeader header;
                    std::memcpy(header.bytes.data(), data, kVarioCamHeaderSize);
                    SetThermoFromHeader(thermo, header);
                    thermo->m_calibrationTable = static_cast<int64_t>(VarioCamCalibrationNumber(header));
                }
                else if (name == "pixels" && (flags & lfPixels))
                {
                    ReadBinary(stream, data, length);
                    const auto* bytes = static_cast<const uint8_t*>(data);
                    // The size comes from the thermogram, so a header record has to precede the
                    // pixels. The product is formed in 64 bits. The word count in the first four
                    // bytes must match it exactly before memory is allocated, and a record under 7
                    // bytes counts as announcing 0 and is refused.
                    const uint64_t expected = static_cast<uint64_t>(thermo->RawDataWidth()) *
                                              static_cast<uint64_t>(std::max(thermo->m_height, 0));
                    const uint32_t announced = length >= 7 ? LoadU32(bytes, false) : 0;
                    if (expected == 0 || announced != expected)
                        ThrowBadFile(stream);
                    if (!thermo->AllocRawData())
                        AfxThrowMemoryException();
                    if (!UnpackWords(bytes, static_cast<unsigned>(length), thermo->m_raw,
                                     static_cast<unsigned>(expected)))
                        ThrowBadFile(stream);
                    pixelSize.Read();
                    SetRawRange(thermo);
                }
                else if (name == "gps_frame")
                {
                    auto* frame = new CGPSFrame;
                    delete thermo->m_gps;
                    // The frame is handed to the thermogram before it is read, so it has an owner
                    // if Load throws.
                    thermo->m_gps = frame;
                    frame->Load(stream);
                }
                else
                    stream->SkipRecord();
            }
            if (!pixelSize.Fits())
                ThrowBadFile(stream);
            // A stream without a usable header, for example one with only a GPS record, does not
            // count as loaded.
            return thermo->m_typeId != 0 && thermo->m_width > 0 && thermo->m_height > 0;
        });
}

BOOL CKaloTypeJenoptikIRB::Save(const CThermo* thermo, IOStream* stream, const double* temperatures)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            stream->BeginCompositeOut();
            // Loading checks the number of words against RawDataWidth times height, so converted
            // temperatures need the same padding as raw data. At 321 by 240 with even rows, 322 *
            // 240 = 77280 words are written.
            const int storedWidth = (thermo->m_valueFlags & CThermo::vfEvenRawWidth)
                                        ? thermo->m_width + (thermo->m_width & 1)
                                        : thermo->m_width;
            const VarioCamImageHeader header = HeaderToSave(thermo, storedWidth);
            std::vector<WORD> values;
            const WORD* pixels = nullptr;
            size_t count = 0;
            if (temperatures)
            {
                values = ConvertTemperatures(thermo, temperatures, storedWidth);
                pixels = values.data();
                count = values.size();
            }
            else
            {
                if (!thermo->m_raw)
                    AfxThrowInvalidArgException();
                pixels = thermo->m_raw;
                count = static_cast<size_t>(thermo->RawDataWidth()) * static_cast<size_t>(thermo->m_height);
            }
            stream->BeginRecordOut("header");
            stream->WriteBin(header.bytes.data(), static_cast<int>(kVarioCamHeaderSize), IOStream::e_PackNone);
            if (thermo->m_gps)
            {
                // The position is tested on a temporary copy, and a frame without a valid one is
                // left out of the stream.
                const CFormatExtraData check(*thermo->m_gps);
                if (check.IsPositionValid())
                    thermo->m_gps->Save(stream);
            }
            std::vector<unsigned char> packed;
            PackWords(&packed, pixels, static_cast<unsigned>(count));
            stream->BeginRecordOut("pixels");
            stream->WriteBin(packed.data(), static_cast<int>(packed.size()), IOStream::e_PackNone);
            stream->EndCompositeOut();
            return TRUE;
        });
}

BOOL CKaloTypeJenoptikIRB::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                if (!UserData(thermo))
                                    AfxThrowInvalidArgException();
                                std::vector<uint8_t> extra;
                                if (thermo->m_gps)
                                {
                                    const CFormatExtraData data(*thermo->m_gps);
                                    SavePersistentToBlob(&data, extra);
                                }
                                if (temperatures)
                                {
                                    // Temperatures are written without padding, so the stored
                                    // width equals the image width. The raw branch below writes
                                    // m_raw as it lies in memory and must announce RawDataWidth
                                    // instead, or the rows would shift when read back.
                                    const VarioCamImageHeader header = HeaderToSave(thermo, thermo->m_width);
                                    const std::vector<WORD> values =
                                        ConvertTemperatures(thermo, temperatures, thermo->m_width);
                                    IrbWriter(file).WriteSingleImage(header, values.data(), &extra);
                                    return TRUE;
                                }
                                if (!thermo->m_raw)
                                    AfxThrowInvalidArgException();
                                const VarioCamImageHeader header = HeaderToSave(thermo, thermo->RawDataWidth());
                                IrbWriter(file).WriteSingleImage(header, thermo->m_raw, &extra);
                                return TRUE;
                            });
}

BOOL CKaloTypeJenoptikIRB::UpdateFileParameters(const CThermo* thermo, const CString& path)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                CFile file(path, CFile::modeReadWrite | CFile::shareDenyWrite);
                                // The header is taken from the file, not from the thermogram's
                                // user data, so the fields that describe the stored pixels keep
                                // matching them. Only the first image's header is rewritten, in
                                // place and at the same size; pixels and further images stay
                                // untouched.
                                VarioCamImageHeader header;
                                {
                                    IrbFile irb(file);
                                    if (irb.GetImageCount() == 0)
                                        AfxThrowInvalidArgException();
                                    irb.ReadImageHeader(0, header);
                                }
                                UpdateHeaderFromThermo(*thermo, header);
                                IrbWriter(file).SeekFirstImageBlock();
                                file.Write(header.bytes.data(), kVarioCamHeaderSize);
                                file.Close();
                                return TRUE;
                            });
}

void CKaloTypeJenoptikIRB::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    IrbRawToTemperature(thermo, nullptr, 0, out, outStride, *rect);
}

void CKaloTypeJenoptikIRB::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                                  int outStride, const RECT* rect)
{
    // A null buffer must stop here: RawToTemperature passes null to the same helper to mean the
    // thermogram's own pixels, so passing it on would convert the wrong data.
    if (!raw)
    {
        typecommon::FillInvalid(out, outStride, rect);
        return;
    }
    IrbRawToTemperature(thermo, raw, rawStride, out, outStride, *rect);
}

// Raw values and signal are the same numbers in this format, so this conversion and GetSignalToRaw
// are both the identity.
KaloConversion CKaloTypeJenoptikIRB::GetRawToSignal(const CThermo*)
{
    return IrbIdentity;
}

KaloConversion CKaloTypeJenoptikIRB::GetSignalToTemperature(const CThermo*)
{
    return IrbSignalToTemperature;
}

KaloConversion CKaloTypeJenoptikIRB::GetTemperatureToSignal(const CThermo*)
{
    return IrbTemperatureToSignal;
}

KaloConversion CKaloTypeJenoptikIRB::GetSignalToRaw(const CThermo*)
{
    return IrbIdentity;
}

// Reports 5 when the file lists at least one visual image and 4 otherwise. A file that fails to
// open with an MFC exception also gets 4, so the caller sees no error.
int CKaloTypeJenoptikIRB::GetFileVisualCapabilities(CFile& file)
{
    try
    {
        IrbFile irb(file);
        return irb.Visuals().empty() ? 4 : 5;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return 4;
}

CDIBWrapper* CKaloTypeJenoptikIRB::LoadVisualImage(CFile& file)
{
    // Stays null unless the read completes, so null covers a failed read.
    CDIBWrapper* result = nullptr;
    RunTypeOperation(*this,
                     [&]() -> BOOL
                     {
                         IrbFile irb(file);
                         result = irb.ReadVisualImage();
                         return TRUE;
                     });
    return result;
}

// The placement is fixed for the format, so the file is not read and may be at any position.
BOOL CKaloTypeJenoptikIRB::GetVisualLayerInfo(CFile&, CKaloVisualLayerInfo* info)
{
    if (!info)
        return FALSE;
    SetVgaPhotoPlacement(*info);
    return TRUE;
}

void CKaloTypeJenoptikIRB::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    FixedExtensions("irb", "irb", extensions, defaultExtension);
}

} // namespace quarnet
