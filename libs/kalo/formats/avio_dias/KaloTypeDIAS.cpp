/*
 * Loads and saves DIAS thermograms, either as an image file of 16-bit little-endian pixels with an
 * INI-style header beside it, or as named records in a stream. Loading takes the header or record
 * values first, then attaches the calibration that the device, range and calibration index select,
 * and only then converts temperatures and signals. The thermogram's m_A and m_B slots carry frame
 * rate, field of view, orientation and a display-range flag from the header to the code that reads
 * frames. Saving goes the other way and takes the device strings from the calibration record, so a
 * thermogram without one cannot be saved.
 */
#include "kalo/formats/avio_dias/KaloTypeDIAS.h"

#include "basalt/IniFile.h"
#include "basalt/OleDate.h"
#include "basalt/Stream.h"
#include "basalt/TempSiblingFile.h"
#include "basalt/Utils.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/DiasCalibration.h"
#include "kalo/types/KaloCamera.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/StreamPixelSize.h"
#include "win/Error.h"
#include "win/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quarnet
{

namespace
{

// Headers and stream records hold temperatures in degrees Celsius, the thermogram holds them in
// the current unit. Conversions pass through kelvin, so this offset is added on loading and
// subtracted on saving.
constexpr double kCelsiusZero = 273.15;
constexpr uint32_t kLoadPresenceMask = 0;

// A missing section is answered with a shared empty one, so callers see a missing section and a
// missing key alike. The static object keeps the returned reference valid.
const CIniSection& Section(const CIniFile& ini, const char* name)
{
    static const CIniSection empty;
    auto it = ini.find(name);
    return it == ini.end() ? empty : it->second;
}

bool Value(const CIniFile& ini, const char* section, const char* key, CString& value)
{
    return Section(ini, section).GetValueString(key, value) != 0;
}

// A missing key and text without a leading number both give 0. For XSize and YSize this makes
// FrameBytes return 0, by which the callers refuse the header.
int IntValue(const CIniFile& ini, const char* section, const char* key)
{
    CString value;
    return Value(ini, section, key, value) ? std::atoi(value.GetString()) : 0;
}

// Width x height x 2 bytes, or 0 when it does not fit.
uint64_t FrameBytes(int width, int height)
{
    // Callers test for 0 before they divide by the result. Two positive int sides multiplied in 64
    // bits cannot overflow; 320 x 240 gives 153600.
    if (width <= 0 || height <= 0)
        return 0;
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 2u;
}

[[noreturn]] void ThrowNotDias(const CString& path)
{
    AfxThrowArchiveException(CArchiveException::badIndex, path.GetString());
}

// The raw value of a temperature (current unit) for a saved file: rounded half away from zero,
// limited to 0..65535.
WORD RawOfTemperature(const CThermo* thermo, double temperature)
{
    // The temperature goes through the signal to the raw scale, the reverse of reading. A result
    // of 1234.5 is stored as 1235 and 70000 as 65535. The negated comparison also sends a NaN to
    // 0, which could not be converted to a WORD in a defined way.
    const double signal = DiasTemperatureToSignalValue(thermo, temperature);
    const double raw = std::round(DiasSignalToRaw(thermo, &signal));
    if (!(raw > 0))
        return 0;
    if (raw >= 65535)
        return 65535;
    return static_cast<WORD>(raw);
}

// The display intensities of the current range.
void DisplayFromCurrent(CThermo* thermo)
{
    // The current range is in temperatures and the display range in signal values. The calibration
    // must be attached and the current range final before this call, as later changes to either do
    // not reach the display range.
    thermo->m_displayMin = DiasTemperatureToSignalValue(thermo, thermo->m_currentMin);
    thermo->m_displayMax = DiasTemperatureToSignalValue(thermo, thermo->m_currentMax);
    thermo->m_presence |= CThermo::pfDisplayRange | CThermo::pfCurrentRange;
}

// The orientation lives in B0; B1 tells whether the header gave a display range of its own, in
// which case the range is not recomputed from the pixels.
int Orientation(const CThermo* thermo)
{
    return static_cast<int>(thermo->m_B[0]);
}

bool HeaderHasDisplayRange(const CThermo* thermo)
{
    return thermo->m_B[1] != 0;
}

} // namespace

CString DiasHeaderPath(const CString& imagePath)
{
    // A dot counts as the start of an extension only after the last slash. "/a/x.img" becomes
    // "/a/x.hdr", while "/a.b/img" has its slash at 4 and its dot at 2 and becomes "/a.b/img.hdr".
    const int slash = imagePath.ReverseFind('/');
    const int dot = imagePath.ReverseFind('.');
    const CString base = dot > slash ? imagePath.Left(dot) : imagePath;
    return base + ".hdr";
}

// Tests whether the file is a DIAS image with a usable header and calibration. A file that fails a
// test raises an exception instead of returning 0, so a returned camera id is nonzero. The
// optional count receives the number of whole frames and is written only after the tests have
// passed.
ECameraId RecognizeDiasFile(CFile& file, size_t* count)
{
    const CString path = file.GetFilePath();
    const int slash = path.ReverseFind('/'), dot = path.ReverseFind('.');
    const CString extension = dot > slash ? path.Mid(dot + 1) : CString();
    // These two extensions are refused before a header is looked for.
    if (extension.CompareNoCase("pxt") == 0 || extension.CompareNoCase("lyt") == 0)
        ThrowNotDias(path);
    CIniFile ini;
    ini.Read(DiasHeaderPath(path));
    const uint64_t frameBytes = FrameBytes(IntValue(ini, "FORMAT", "XSize"), IntValue(ini, "FORMAT", "YSize"));
    if (frameBytes == 0)
        ThrowNotDias(path);
    // The header does not supply the frame count; it follows from the file size. At 320 x 240 a
    // file of 460800 bytes holds 460800 / 153600 = 3 frames, and an incomplete frame at the end is
    // not counted.
    const uint64_t frames = file.GetLength() / frameBytes;
    if (frames < 1)
        ThrowNotDias(path);
    CString device, range;
    if (!Value(ini, "ID", "KameraID", device) || DiasCameraIdFromDeviceString(device) == 0)
        ThrowNotDias(path);
    if (!Value(ini, "ID", "T_Range", range) || range.IsEmpty())
        ThrowNotDias(path);
    CFile calibration;
    CFileException error;
    const CString calibrationPath = DiasCalibrationPath(device, range);
    // Opening shows that the calibration file for this device and range is there; its content is
    // not read here. The error carries the calibration path, so that the message names the file
    // that is the cause.
    if (!calibration.Open(calibrationPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, calibrationPath.GetString());
    calibration.Close();
    if (count)
        *count = static_cast<size_t>(frames);
    return DiasCameraIdFromDeviceString(device);
}

// Fills the thermogram from the companion header and returns the number of whole frames in the
// image file. On failure it returns 0 and leaves the error on the type object; framework
// exceptions are caught here and do not reach the caller. The thermogram may then be partly filled
// and should not be used.
size_t LoadDiasHeader(CKaloType* type, CThermo* thermo, const CString& path)
{
    try
    {
        thermo->m_presence = kLoadPresenceMask;
        thermo->m_typeId = CKaloTypeDIAS::kId;
        thermo->m_valueFlags = CThermo::vfTemperatureMetric;
        CIniFile ini;
        ini.Read(DiasHeaderPath(path));
        const int width = IntValue(ini, "FORMAT", "XSize"), height = IntValue(ini, "FORMAT", "YSize");
        const uint64_t frameBytes = FrameBytes(width, height);
        CFileStatus status;
        size_t frames = 0;
        // The division is reached only with a nonzero frame size and an existing file. In the
        // other cases frames stays 0 and the header is refused below.
        if (frameBytes != 0 && CFile::GetStatus(path, status))
            frames = static_cast<size_t>(status.m_size / frameBytes);
        // The range starts as "1", the default for a header without T_Range. RecognizeDiasFile is
        // stricter and refuses such a header.
        CString device, range = "1", kaliIndex;
        Value(ini, "ID", "KameraID", device);
        Value(ini, "ID", "T_Range", range);
        Value(ini, "ID", "KaliIndex", kaliIndex);
        // An index of "0" is treated like no index at all.
        if (kaliIndex == "0")
            kaliIndex.Empty();
        const int camera = DiasCameraIdFromDeviceString(device);
        if (frames < 1 || device.IsEmpty() || camera == 0 || range.IsEmpty())
        {
            type->SetLastFileError(ERROR_INVALID_BLOCK, path);
            return 0;
        }
        thermo->m_width = width;
        thermo->m_height = height;
        thermo->m_cameraId = camera;

        CString text;
        double value = 0;
        // Without an Ambient entry the ambient temperature is 293.15 K, that is 20 degrees
        // Celsius.
        thermo->m_ambient = KelvinToCurrentUnit(293.15);
        if (Value(ini, "PE", "Ambient", text))
        {
            StringToDouble(text.GetString(), &value);
            thermo->m_ambient = KelvinToCurrentUnit(value + kCelsiusZero);
        }
        thermo->m_emissivity = 1.0;
        if (Value(ini, "PE", "Emissivity", text))
        {
            // The variable may still hold the ambient temperature, so it is set back to the
            // neutral factor 1 before the text is parsed.
            value = 1.0;
            StringToDouble(text.GetString(), &value);
            thermo->m_emissivity = value;
        }
        thermo->m_transmission = 1.0;
        if (Value(ini, "PE", "Transmission", text))
        {
            value = 1.0;
            StringToDouble(text.GetString(), &value);
            thermo->m_transmission = value;
        }
        thermo->m_presence |= CThermo::pfAmbient | CThermo::pfEmissivity | CThermo::pfTransmission;

        // The calibration comes before the ranges because the conversions below depend on it, and
        // the full range used as their fallback is not set in this function.
        if (!AttachDiasCalibration(type, thermo, device, range, kaliIndex))
        {
            type->SetLastFileError(ERROR_INVALID_BLOCK, path);
            return 0;
        }

        CString minText, maxText;
        double low = 0, high = 0;
        // The header's range counts only if both keys are present, both texts parse and the
        // maximum is not below the minimum; equal limits are accepted. Otherwise the full range is
        // used for now, and m_B[1] is set to 0 further down so that ReadDiasFrame derives a range
        // from the pixels.
        const bool displayRange = Value(ini, "PE", "TEMPmin", minText) && Value(ini, "PE", "TEMPmax", maxText) &&
                                  StringToDouble(minText.GetString(), &low) &&
                                  StringToDouble(maxText.GetString(), &high) && high >= low;
        if (displayRange)
        {
            thermo->m_displayMin = DiasTemperatureToSignalValue(thermo, KelvinToCurrentUnit(low + kCelsiusZero));
            thermo->m_displayMax = DiasTemperatureToSignalValue(thermo, KelvinToCurrentUnit(high + kCelsiusZero));
        }
        else
        {
            thermo->m_displayMin = DiasTemperatureToSignalValue(thermo, thermo->m_fullMin);
            thermo->m_displayMax = DiasTemperatureToSignalValue(thermo, thermo->m_fullMax);
        }
        // The current range is converted back from the display range instead of being taken from
        // the header text, so both describe the same limits.
        thermo->m_currentMin = DiasSignalToTemperatureValue(thermo, thermo->m_displayMin);
        thermo->m_currentMax = DiasSignalToTemperatureValue(thermo, thermo->m_displayMax);
        thermo->m_presence |= CThermo::pfDisplayRange | CThermo::pfCurrentRange;

        thermo->m_dateTime = 0;
        // The date is the m_ctime of the image file. The status is filled at this point, because a
        // frame count above 0 required GetStatus to succeed.
        if (Time64ToOleDate(&thermo->m_dateTime, status.m_ctime.GetTime(), 0))
            thermo->m_presence |= CThermo::pfDateTime;

        const DiasDeviceDescription description = ParseDiasDeviceDescription(device, IntValue(ini, "PARAM", "AKK"));
        // CKaloSqDIAS::ReadFrame divides the frame index by m_A[2] to get a frame's time. The two
        // m_B slots are read back by Orientation and HeaderHasDisplayRange, so their positions
        // must stay in step with those functions.
        thermo->m_A[2] = static_cast<float>(description.frameRate);
        thermo->m_A[3] = static_cast<float>(description.fovX);
        thermo->m_A[4] = static_cast<float>(description.fovY);
        thermo->m_B[0] = static_cast<float>(description.orientation);
        thermo->m_B[1] = displayRange ? 1.0f : 0.0f;
        return frames;
    }
    catch (CException* e)
    {
        // The error is handed over before Delete, since the exception object is gone afterwards.
        type->SetLastError(e);
        e->Delete();
        return 0;
    }
}

// Reads frame n into a thermogram that LoadDiasHeader has filled, or a copy of one: size,
// orientation, calibration and the display-range flag are taken from it. The file position is
// moved, so callers that share a file must serialise their calls.
void ReadDiasFrame(CThermo* thermo, CFile& file, size_t n)
{
    const uint64_t frameBytes = FrameBytes(thermo->m_width, thermo->m_height);
    // The upper bound is there because the read length is passed as a 32-bit UINT. Comparing n
    // with the number of whole frames refuses an index past the end before anything is allocated.
    if (frameBytes == 0 || frameBytes > UINT32_MAX || n >= file.GetLength() / frameBytes)
        CFileException::ThrowOsError(ERROR_INVALID_BLOCK, file.GetFilePath().GetString());
    file.Seek(static_cast<LONGLONG>(n * frameBytes), CFile::begin);
    if (!thermo->AllocRawData())
        AfxThrowMemoryException();
    if (file.Read(thermo->m_raw, static_cast<UINT>(frameBytes)) != frameBytes)
        CFileException::ThrowOsError(ERROR_INVALID_BLOCK, file.GetFilePath().GetString());
    const size_t count = static_cast<size_t>(frameBytes / 2);
    for (size_t i = 0; i < count; ++i)
    {
        // Assembling each word from its bytes gives the same value on any host byte order: 34 12
        // becomes 0x1234. Both bytes are read before the word that holds them is overwritten.
        const uint8_t* b = reinterpret_cast<const uint8_t*>(thermo->m_raw + i);
        thermo->m_raw[i] = static_cast<WORD>(b[0] | (b[1] << 8));
    }
    // WriteDiasPixels makes the same call before it writes, so a change to the orientation on one
    // side must be matched on the other.
    ApplyDiasOrientation(Orientation(thermo), thermo->m_width, thermo->m_height, thermo->m_raw);
    StoreRawRange(thermo);
    thermo->m_presence |= CThermo::pfRawMinMax;
    if (!HeaderHasDisplayRange(thermo))
    {
        // The range is derived from this frame's lowest and highest raw values and widened by a
        // tenth on both sides. Pixels from 20 to 30 degrees give d = 1 and a range of 19 to 31.
        // The margin is computed before either limit moves, and a frame of one single value keeps
        // a range of zero width.
        const double lowRaw = thermo->m_rawMin, highRaw = thermo->m_rawMax;
        thermo->m_currentMin = DiasSignalToTemperatureValue(thermo, DiasRawToSignal(thermo, &lowRaw));
        thermo->m_currentMax = DiasSignalToTemperatureValue(thermo, DiasRawToSignal(thermo, &highRaw));
        const double d = (thermo->m_currentMax - thermo->m_currentMin) / 10;
        thermo->m_currentMin -= d;
        thermo->m_currentMax += d;
        DisplayFromCurrent(thermo);
    }
}

namespace
{

// Sets the header document's values from the thermogram; false without a calibration record.
bool FillHeader(const CThermo* thermo, CIniFile& ini)
{
    // The device and range strings exist only in the calibration record, so it is looked up before
    // the document is touched.
    DiasCalibrationPtr record = DiasCalibrationRegistry::Instance().Lookup(thermo->m_calibrationTable);
    if (!record)
        return false;
    ini.SetValueFormat("FORMAT", "XSize", "%i", thermo->m_width);
    ini.SetValueFormat("FORMAT", "YSize", "%i", thermo->m_height);
    CIniSection& id = ini.AddSection("ID");
    id["KameraID"] = record->kameraId;
    id["T_Range"] = record->tRange;
    // The calibration index travels with the header, so a copy under a new name reloads with
    // the same calibration.
    if (record->kaliIndex.IsEmpty())
        id.erase("KaliIndex");
    else
        id["KaliIndex"] = record->kaliIndex;
    ini.SetValueFormat("PE", "Ambient", "%f", CurrentUnitToKelvin(thermo->m_ambient) - kCelsiusZero);
    ini.SetValueFormat("PE", "Emissivity", "%f", thermo->m_emissivity);
    ini.SetValueFormat("PE", "Transmission", "%f", thermo->m_transmission);
    // The current range is written as the header's own display range. On the next load these
    // limits are therefore used as they are and are no longer derived from the pixels.
    ini.SetValueFormat("PE", "TEMPmin", "%f", CurrentUnitToKelvin(thermo->m_currentMin) - kCelsiusZero);
    ini.SetValueFormat("PE", "TEMPmax", "%f", CurrentUnitToKelvin(thermo->m_currentMax) - kCelsiusZero);
    return true;
}

// The header for the image path, written to a temporary sibling of the header; the caller
// commits it. Keys the header held before are kept.
bool WriteHeaderSibling(const CThermo* thermo, const CString& imagePath, CTempSiblingFile& temp)
{
    CIniFile ini;
    try
    {
        // The existing header is read first so that its other keys survive. If it is missing or
        // unreadable, the exception is released and the document cleared, which drops anything
        // read up to the failure, and a new header is built.
        ini.Read(DiasHeaderPath(imagePath));
    }
    catch (CException* e)
    {
        e->Delete();
        ini.clear();
    }
    if (!FillHeader(thermo, ini))
        return false;
    // The writer goes out of scope on return, before the caller commits the temporary file.
    CIniWriterFile writer(temp.m_tempPath);
    ini.Write(writer);
    return true;
}

} // namespace

BOOL SaveDiasHeader(CKaloType* type, const CThermo* thermo, const CString& path)
{
    return RunTypeOperation(*type,
                            [&]
                            {
                                CTempSiblingFile temp(DiasHeaderPath(path));
                                // Without a calibration record nothing is committed, and a header
                                // already on disk stays as it was.
                                if (!WriteHeaderSibling(thermo, path, temp))
                                    return FALSE;
                                temp.Commit();
                                return TRUE;
                            });
}

// Writes one frame at the start of the file. Temperatures, when given, take the place of the raw
// data and are converted with the thermogram's calibration; without either source the call throws.
// The thermogram itself is not changed, as the orientation is applied to a copy.
void WriteDiasPixels(const CThermo* thermo, CFile& file, const double* temperatures)
{
    const uint64_t frameBytes = FrameBytes(thermo->m_width, thermo->m_height);
    if (frameBytes == 0 || frameBytes > UINT32_MAX || (!temperatures && !thermo->m_raw))
        CFileException::ThrowOsError(ERROR_INVALID_DATA, file.GetFilePath().GetString());
    const size_t count = static_cast<size_t>(frameBytes / 2);
    std::vector<WORD> values(count);
    const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
    const size_t w = static_cast<size_t>(thermo->m_width);
    for (size_t y = 0; y < static_cast<size_t>(thermo->m_height); ++y)
        for (size_t x = 0; x < w; ++x)
            values[y * w + x] =
                temperatures ? RawOfTemperature(thermo, temperatures[y * w + x]) : thermo->m_raw[y * stride + x];
    ApplyDiasOrientation(Orientation(thermo), thermo->m_width, thermo->m_height, values.data());
    std::vector<uint8_t> bytes(static_cast<size_t>(frameBytes));
    for (size_t i = 0; i < count; ++i)
    {
        // The low byte goes first whatever the host's byte order, matching the assembly in
        // ReadDiasFrame: 0x1234 is written as 34 12.
        bytes[2 * i] = static_cast<uint8_t>(values[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(values[i] >> 8);
    }
    file.Seek(0, CFile::begin);
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

// Writes the thermogram as one composite of named records. Unlike in the image file, the pixels go
// out in the orientation they have in memory and as host words, and LoadDiasStreamRecords copies
// them back in the same way.
BOOL SaveDiasStreamRecords(CKaloType* type, const CThermo* thermo, IOStream* stream, const double* temperatures)
{
    return RunTypeOperation(
        *type,
        [&]
        {
            DiasCalibrationPtr record = DiasCalibrationRegistry::Instance().Lookup(thermo->m_calibrationTable);
            const uint64_t frameBytes = FrameBytes(thermo->m_width, thermo->m_height);
            // The limit is INT32_MAX here because WriteBin receives the length as an int.
            if (!record || frameBytes == 0 || frameBytes > INT32_MAX || (!temperatures && !thermo->m_raw))
                AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath().GetString());
            const size_t w = static_cast<size_t>(thermo->m_width), h = static_cast<size_t>(thermo->m_height);
            const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
            std::vector<WORD> values(w * h);
            for (size_t y = 0; y < h; ++y)
                for (size_t x = 0; x < w; ++x)
                    values[y * w + x] = temperatures ? RawOfTemperature(thermo, temperatures[y * w + x])
                                                     : thermo->m_raw[y * stride + x];
            stream->BeginCompositeOut();
            // Width and height must come before "imagebits", as the loader computes the expected
            // pixel size from them when it meets that record. The names are the ones the loader
            // compares, so both functions change together.
            stream->BeginRecordOut("width");
            stream->WriteInt(thermo->m_width);
            stream->BeginRecordOut("height");
            stream->WriteInt(thermo->m_height);
            stream->BeginRecordOut("kamera_id");
            stream->WriteStr(record->kameraId.GetString());
            stream->BeginRecordOut("t_range");
            stream->WriteStr(record->tRange.GetString());
            stream->BeginRecordOut("kali_index");
            stream->WriteStr(record->kaliIndex.GetString());
            stream->BeginRecordOut("ambient_c");
            stream->WriteDbl(CurrentUnitToKelvin(thermo->m_ambient) - kCelsiusZero);
            stream->BeginRecordOut("emissivity_c");
            stream->WriteDbl(thermo->m_emissivity);
            stream->BeginRecordOut("transmission");
            stream->WriteDbl(thermo->m_transmission);
            stream->BeginRecordOut("crnt_min_c");
            stream->WriteDbl(CurrentUnitToKelvin(thermo->m_currentMin) - kCelsiusZero);
            stream->BeginRecordOut("crnt_max_c");
            stream->WriteDbl(CurrentUnitToKelvin(thermo->m_currentMax) - kCelsiusZero);
            stream->BeginRecordOut("datetime");
            stream->WriteDbl(thermo->m_dateTime);
            stream->BeginRecordOut("imagebits");
            stream->WriteBin(values.data(), static_cast<int>(frameBytes), 0);
            stream->EndCompositeOut();
            return TRUE;
        });
}

// Reads the records written by SaveDiasStreamRecords. They may come in any order, except that the
// dimensions must precede the pixels, and unknown names are skipped. Values are collected during
// the loop; device, range and size are judged after it, when the calibration can be attached.
BOOL LoadDiasStreamRecords(CKaloType* type, CThermo* thermo, IIStream* stream, unsigned flags)
{
    return RunTypeOperation(*type,
                            [&]
                            {
                                const bool pixels = (flags & CKaloType::lfPixels) != 0;
                                thermo->m_presence = 0;
                                thermo->m_typeId = CKaloTypeDIAS::kId;
                                thermo->m_valueFlags = CThermo::vfTemperatureMetric;
                                thermo->m_width = thermo->m_height = 0;
                                // A minimum above the maximum marks a range that was not supplied;
                                // the test after the loop then takes the full range.
                                double currentMin = 0, currentMax = -1;
                                CString device, range, kaliIndex;
                                bool havePixels = false;
                                StreamPixelSize pixelSize(thermo);
                                const CString streamName = stream->GetPath();
                                CString name;
                                stream->BeginCompositeIn();
                                while (stream->BeginRecordIn(name))
                                {
                                    if (name == "width" || name == "height")
                                    {
                                        int kind = 0, length = 0;
                                        const void* data = nullptr;
                                        stream->ReadValue(kind, data, length);
                                        // The dimensions are accepted only as 4-byte integers.
                                        // They are copied with memcpy because nothing is known
                                        // about the alignment of the returned pointer.
                                        if (kind != IStream::e_Int || length != 4 || !data)
                                            AfxThrowArchiveException(CArchiveException::badIndex,
                                                                     streamName.GetString());
                                        int32_t v = 0;
                                        std::memcpy(&v, data, 4);
                                        (name == "width" ? thermo->m_width : thermo->m_height) = v;
                                    }
                                    else if (name == "kamera_id")
                                        device = stream->ReadStr();
                                    else if (name == "t_range")
                                        range = stream->ReadStr();
                                    else if (name == "kali_index")
                                        kaliIndex = stream->ReadStr();
                                    else if (name == "ambient_c")
                                    {
                                        thermo->m_ambient = KelvinToCurrentUnit(stream->ReadDbl() + kCelsiusZero);
                                        thermo->m_presence |= CThermo::pfAmbient;
                                    }
                                    else if (name == "emissivity_c")
                                    {
                                        thermo->m_emissivity = stream->ReadDbl();
                                        thermo->m_presence |= CThermo::pfEmissivity;
                                    }
                                    else if (name == "transmission")
                                    {
                                        thermo->m_transmission = stream->ReadDbl();
                                        thermo->m_presence |= CThermo::pfTransmission;
                                    }
                                    else if (name == "crnt_min_c")
                                        currentMin = KelvinToCurrentUnit(stream->ReadDbl() + kCelsiusZero);
                                    else if (name == "crnt_max_c")
                                        currentMax = KelvinToCurrentUnit(stream->ReadDbl() + kCelsiusZero);
                                    else if (name == "datetime")
                                    {
                                        thermo->m_dateTime = stream->ReadDbl();
                                        thermo->m_presence |= CThermo::pfDateTime;
                                    }
                                    else if (name == "imagebits" && pixels)
                                    {
                                        // Dimensions that have not been read yet are still 0, so
                                        // pixels placed before them are refused here.
                                        const uint64_t frameBytes = FrameBytes(thermo->m_width, thermo->m_height);
                                        if (frameBytes == 0)
                                            CFileException::ThrowOsError(ERROR_INVALID_DATA, streamName.GetString());
                                        int kind = 0, length = 0;
                                        const void* data = nullptr;
                                        stream->ReadValue(kind, data, length);
                                        // The length must match exactly, since the copy below
                                        // takes frameBytes bytes from the record.
                                        stream->Check(kind == IStream::e_Binary && length >= 0 &&
                                                      static_cast<uint64_t>(length) == frameBytes);
                                        if (!thermo->AllocRawData())
                                            AfxThrowMemoryException();
                                        std::memcpy(thermo->m_raw, data, static_cast<size_t>(frameBytes));
                                        pixelSize.Read();
                                        StoreRawRange(thermo);
                                        thermo->m_presence |= CThermo::pfRawMinMax;
                                        havePixels = true;
                                    }
                                    else
                                        stream->SkipRecord();
                                }
                                // Asked after the loop, when width or height records that followed
                                // the pixels have also been applied.
                                const bool fits = pixelSize.Fits();
                                const int camera = DiasCameraIdFromDeviceString(device);
                                // Dimensions, device, range and, if requested, pixels are
                                // required. The calibration index may be missing, and so may
                                // ambient, emissivity, transmission and date, whose presence flags
                                // then stay unset.
                                if (thermo->m_width <= 0 || thermo->m_height <= 0 || device.IsEmpty() ||
                                    range.IsEmpty() || (pixels && !havePixels) || camera == 0 || !fits)
                                    CFileException::ThrowOsError(ERROR_INVALID_DATA, streamName.GetString());
                                thermo->m_cameraId = camera;
                                if (!AttachDiasCalibration(type, thermo, device, range, kaliIndex))
                                    CFileException::ThrowOsError(ERROR_INVALID_DATA, streamName.GetString());
                                if (currentMin > currentMax)
                                {
                                    thermo->m_currentMin = thermo->m_fullMin;
                                    thermo->m_currentMax = thermo->m_fullMax;
                                }
                                else
                                {
                                    thermo->m_currentMin = currentMin;
                                    thermo->m_currentMax = currentMax;
                                }
                                // Comes last because it converts the current range just chosen
                                // with the calibration attached above.
                                DisplayFromCurrent(thermo);
                                return TRUE;
                            });
}

// Goes from the calibration record to the device string, from there to the camera id, and returns
// the model of the first registered camera with that id. The result is empty when there is no
// record or no such camera.
CString DiasCameraName(const CThermo* thermo)
{
    DiasCalibrationPtr record = DiasCalibrationRegistry::Instance().Lookup(thermo ? thermo->m_calibrationTable : -1);
    if (!record)
        return CString();
    const int id = DiasCameraIdFromDeviceString(record->kameraId);
    std::vector<CKaloCamera*> cameras;
    EnumRegisteredCameras(cameras);
    for (CKaloCamera* camera : cameras)
        if (camera && camera->GetId() == id)
            return camera->GetModel(thermo);
    return CString();
}

ECameraId CKaloTypeDIAS::IsThermoPicture(CFile& file, int)
{
    // A file of another kind makes the call throw instead of returning 0, so callers must be ready
    // for an exception.
    return RecognizeDiasFile(file);
}

void CKaloTypeDIAS::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    for (ECameraId id : {13, 9, 14, 15, 16, 17, 18})
        cameras.insert(id);
    // The pointer is optional. The default is itself one of the ids entered above.
    if (defaultCamera)
        *defaultCamera = 9;
}

BOOL CKaloTypeDIAS::Load(CThermo* thermo, IIStream* stream, unsigned flags)
{
    return LoadDiasStreamRecords(this, thermo, stream, flags);
}

BOOL CKaloTypeDIAS::Load(CThermo* thermo, const CString& path, unsigned flags)
{
    // LoadDiasHeader catches its own errors, so it runs outside RunTypeOperation. A call without
    // the pixel flag ends after it and uses only the size and date of the image file.
    if (LoadDiasHeader(this, thermo, path) == 0)
        return FALSE;
    if (!(flags & lfPixels))
        return TRUE;
    return RunTypeOperation(
        *this,
        [&]
        {
            CFile file;
            CFileException error;
            if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::osSequentialScan | CFile::typeBinary,
                           &error))
                AfxThrowFileException(error.m_cause, error.m_lOsError, path.GetString());
            // For a file with more than one frame this loads the first; CKaloSqDIAS reads the
            // others.
            ReadDiasFrame(thermo, file, 0);
            return TRUE;
        });
}

BOOL CKaloTypeDIAS::Load(CThermo*, CFile&, unsigned)
{
    // An open file is not supported as a source. The exception is only recorded and not thrown, so
    // it can live on the stack and needs no Delete.
    CNotSupportedException e;
    SetLastError(&e);
    return FALSE;
}

BOOL CKaloTypeDIAS::LoadCalibration(IIStream* stream)
{
    return RunTypeOperation(*this,
                            [&]
                            {
                                DiasCalibrationPtr record = LoadDiasCalibration(stream);
                                // A calibration whose device string maps to no known camera is
                                // rejected, under the same rule as for headers and stream records.
                                if (DiasCameraIdFromDeviceString(record->kameraId) == 0)
                                    AfxThrowArchiveException(CArchiveException::badIndex,
                                                             stream->GetPath().GetString());
                                return TRUE;
                            });
}

BOOL CKaloTypeDIAS::UpdateFileParameters(const CThermo* thermo, const CString& path)
{
    // Only the companion header is rewritten; the pixels in the image file stay untouched.
    return SaveDiasHeader(this, thermo, path);
}

BOOL CKaloTypeDIAS::Save(const CThermo* thermo, IOStream* stream, const double* temperatures)
{
    return SaveDiasStreamRecords(this, thermo, stream, temperatures);
}

BOOL CKaloTypeDIAS::Save(const CThermo* thermo, const CString& path, const double* temperatures)
{
    return RunTypeOperation(
        *this,
        [&]
        {
            // Both files are written beside their targets and replace them
            // only when both are complete.
            CTempSiblingFile header(DiasHeaderPath(path));
            // The header is prepared first, so a thermogram without a calibration record is turned
            // down before any pixel is written.
            if (!WriteHeaderSibling(thermo, path, header))
                return FALSE;
            CTempSiblingFile image(path);
            {
                // The inner block ends the use of the temporary image before Commit puts it in
                // place of the target. An open error names the target path, which the caller
                // knows, and not the temporary one.
                CFile file;
                CFileException error;
                if (!file.Open(image.m_tempPath,
                               CFile::modeCreate | CFile::modeWrite | CFile::osSequentialScan | CFile::typeBinary,
                               &error))
                    AfxThrowFileException(error.m_cause, error.m_lOsError, path.GetString());
                WriteDiasPixels(thermo, file, temperatures);
                file.Close();
            }
            image.Commit();
            header.Commit();
            return TRUE;
        });
}

BOOL CKaloTypeDIAS::Save(const CThermo*, CFile&, const double*)
{
    // As with loading, an open file is not a supported target, and the error is recorded without
    // being thrown.
    CNotSupportedException e;
    SetLastError(&e);
    return FALSE;
}

BOOL CKaloTypeDIAS::SaveCalibration(const CThermo* thermo, IOStream* stream)
{
    return RunTypeOperation(*this,
                            [&]
                            {
                                SaveDiasCalibration(thermo, stream);
                                return TRUE;
                            });
}

void CKaloTypeDIAS::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    DiasRawToTemperature(thermo, out, outStride, rect);
}

void CKaloTypeDIAS::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                           int outStride, const RECT* rect)
{
    DiasRawBufferToTemperature(thermo, raw, rawStride, out, outStride, rect);
}

// This getter and the three after it ignore the thermogram, because all DIAS cameras share the
// same functions. Differences between devices enter when the returned function is called with a
// thermogram. Reading chains raw to signal to temperature, and saving runs the same chain
// backwards.
KaloConversion CKaloTypeDIAS::GetRawToSignal(const CThermo*)
{
    return DiasRawToSignal;
}

KaloConversion CKaloTypeDIAS::GetSignalToTemperature(const CThermo*)
{
    return DiasSignalToTemperature;
}

KaloConversion CKaloTypeDIAS::GetTemperatureToSignal(const CThermo*)
{
    return DiasTemperatureToSignal;
}

KaloConversion CKaloTypeDIAS::GetSignalToRaw(const CThermo*)
{
    return DiasSignalToRaw;
}

CString CKaloTypeDIAS::GetCameraName(const CThermo* thermo)
{
    const CString name = DiasCameraName(thermo);
    // When no registered camera matches the calibration record, the name of the type is shown
    // instead of an empty text.
    return name.IsEmpty() ? GetName() : name;
}

} // namespace quarnet
