/*
 * Recognises, loads, saves and edits SAT2 thermograms. Loading goes from the 128-byte header to
 * the camera type code, from the code to the frame geometry, and from there to the one block that
 * holds the parameters, two calibration arrays and the pixels. The code is kept in the
 * thermogram's user data, and Save refuses a thermogram without it. Save writes a one-block layout
 * of its own, while UpdateFileParameters patches the header and the parameters of an existing file
 * in place. Converting between raw values and temperatures is left to the shared Sat functions.
 */
#include "basalt/CheckedReader.h"
#include "basalt/CustomException.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/KaloTypeSAT.h"
#include "kalo/formats/other/SatHY6900.h"
#include "kalo/formats/other/SatRadiometry.h"
#include "kalo/types/Kalo.h"
#include "win/Exception.h"
#include "win/File.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

namespace quarnet
{

namespace
{
// The serial and date positions count from the start of the file header; the two array positions
// further down count from the start of the radiometric block.
constexpr int kSerialAt = 22;
constexpr int kSerialSize = 16;
constexpr int kDateAt = 70;
// Save puts its block right behind the 128-byte header and one 16-byte descriptor slot: 128 + 16 =
// 144.
constexpr uint32_t kSavedBlockAt = 144;
constexpr ULONGLONG kRawArrayAt = 1024;
constexpr ULONGLONG kTemperatureArrayAt = 1280;

// A dot counts only when it follows the last path separator, so "shots.ccd/img" is no photo (dot
// at 5, slash at 9). ReverseFind gives -1 for a character it doesn't find, so a path with neither
// gives -1 > -1, which is false.
bool IsPhotoPath(const CString& path)
{
    const int dot = path.ReverseFind('.');
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    return dot > slash && path.Mid(dot + 1).CompareNoCase("ccd") == 0;
}

// Works on a local copy of the field because the header bytes are const and the end mark may have
// to be replaced.
void CopySerial(CThermo* thermo, const uint8_t* header)
{
    char field[kSerialSize];
    std::memcpy(field, header + kSerialAt, kSerialSize);
    const size_t n = strnlen(field, kSerialSize);
    // A 0xFF as the last byte of the text is an end mark, not part of the serial: "AB12" followed
    // by 0xFF and a NUL has n = 5, and byte 4 becomes the new NUL.
    if (n > 0 && static_cast<uint8_t>(field[n - 1]) == 0xFF)
        field[n - 1] = 0;
    const char* nul = static_cast<const char*>(std::memchr(field, 0, kSerialSize));
    size_t begin = 0, end = nul ? static_cast<size_t>(nul - field) : kSerialSize;
    while (begin < end && std::isspace(static_cast<unsigned char>(field[begin])))
        ++begin;
    // Trailing blanks are dropped only from a field without a NUL; a terminated text ends at its
    // NUL as it stands.
    if (!nul)
        while (end > begin && std::isspace(static_cast<unsigned char>(field[end - 1])))
            --end;
    std::memset(thermo->m_serial, 0, sizeof thermo->m_serial);
    std::memcpy(thermo->m_serial, field + begin, end - begin);
    thermo->m_presence |= CThermo::pfSerial;
}

// The first descriptor of the kind wins when several match. The result points into
// header.descriptors, so it is valid only while the header lives and its vector is unchanged.
// Callers must handle null, which means no such block.
const SatBlockDescriptor* FindBlock(const SatFileHeader& header, int kind)
{
    for (const SatBlockDescriptor& d : header.descriptors)
        if (static_cast<int>(d.kind) == kind)
            return &d;
    return nullptr;
}

// Both arrays sit at fixed distances from the block's start, so the file position is set anew for
// each and whatever was read before doesn't matter.
SatCalibrationArrays ReadArrays(CFile& file, ULONGLONG block)
{
    uint8_t raw[128], temperature[128];
    file.Seek(static_cast<LONGLONG>(block + kRawArrayAt), CFile::begin);
    ReadExactly(file, raw, sizeof raw);
    file.Seek(static_cast<LONGLONG>(block + kTemperatureArrayAt), CFile::begin);
    ReadExactly(file, temperature, sizeof temperature);
    SatCalibrationArrays arrays;
    for (int i = 0; i < SatCalibrationArrays::kWords; ++i)
    {
        arrays.raw[i] = LoadU16(raw + 2 * i, true);
        // Temperatures are signed words: a stored 65526 becomes -10. Save casts back to uint16_t,
        // which restores the same bits.
        arrays.temperature[i] = static_cast<int16_t>(LoadU16(temperature + 2 * i, true));
    }
    return arrays;
}

// The user-editable parameters of the thermogram in the record's units.
void EditableParameters(const CThermo* thermo, SatParameters& p)
{
    p.emissivity = static_cast<float>(thermo->m_emissivity);
    p.ambient = static_cast<float>(CurrentUnitToKelvin(thermo->m_ambient) - 273.15);
    p.distance = static_cast<float>(thermo->m_distance);
    p.humidity = static_cast<float>(thermo->m_humidity);
    // The span is a difference, so it is converted without the unit's zero offset, while the
    // centre is a temperature and needs it. A range of 50 to 104 Fahrenheit gives a span of 54 * 5
    // / 9 = 30 and a centre of 77 F, which is 25 C.
    const double span = thermo->m_currentMax - thermo->m_currentMin;
    p.span = static_cast<float>(CurrentTemperatureUnit().DeltaToKelvin(&span));
    p.centre = static_cast<float>(CurrentUnitToKelvin((thermo->m_currentMin + thermo->m_currentMax) / 2) - 273.15);
}
} // namespace

// Any failure, including an exception, is answered with kNoCamera, so probing a foreign file
// raises no error. The header is read at the current position, so the file must stand at its
// start.
ECameraId CKaloTypeSAT_HY6900::IsThermoPicture(CFile& file, int)
{
    try
    {
        // A .ccd file is turned away by its name before anything is read from it.
        if (IsPhotoPath(file.GetFilePath()))
            return kNoCamera;
        uint8_t header[SatFileHeader::kSize];
        if (file.Read(header, sizeof header) != sizeof header)
            return kNoCamera;
        const int camera = SatCameraFromType(SatCameraType(header));
        // Camera 22 is not claimed during detection, although Load accepts every code that has a
        // camera.
        return camera == 22 ? kNoCamera : static_cast<ECameraId>(camera);
    }
    catch (CException* e)
    {
        // The exception arrives by pointer, so the handler has to release it.
        e->Delete();
    }
    return kNoCamera;
}

// Fills the thermogram in dependency order: header and identity, size, parameters, calibration,
// then pixels if asked for. The thermogram is changed step by step, so a failure halfway leaves it
// partly filled.
BOOL CKaloTypeSAT_HY6900::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            SatFileHeader header;
            if (!ReadSatFileHeader(file, header))
                ThrowBadFile(file);
            const int code = SatCameraType(header.bytes);
            const int camera = SatCameraFromType(code);
            if (camera == 0)
                ThrowBadFile(file);
            // The presence bits are cleared before CopySerial and the later steps add theirs;
            // clearing them afterwards would lose the serial's bit.
            thermo->m_presence = 0;
            thermo->m_typeId = kId;
            thermo->m_cameraId = static_cast<ECameraId>(camera);
            thermo->m_valueFlags = 13;
            // The thermogram owns its user data, so the old object is deleted before the new one
            // takes its place. Save finds the camera code through this object.
            delete thermo->m_userData;
            thermo->m_userData = new SatKaloUserData(code);
            CopySerial(thermo, header.bytes);

            // A geometry reaching past the frame keeps only the part the frame holds.
            SatFrameGeometry g = GetSatFrameGeometry(code, header);
            if (!FitSatFrameGeometry(g))
                ThrowBadFile(file);
            thermo->m_width = g.width;
            thermo->m_height = g.height;
            // The kind to look for comes from the geometry, because it depends on the code and the
            // header.
            const SatBlockDescriptor* block = FindBlock(header, g.blockKind);
            if (!block)
                ThrowBadFile(file);
            // The parameter block reads from the current position, so the file must be moved to
            // the block first.
            file.Seek(block->offset, CFile::begin);
            std::unique_ptr<IRamBackData> ramBack = CreateSatRamBackData(code);
            if (!ramBack->Read(file))
                ThrowBadFile(file);
            SatParameters p;
            ramBack->GetParameters(p);
            // Both constants are set before the calibration and parameter helpers receive the
            // thermogram, so those work with this file's values and not with earlier ones.
            thermo->m_A[0] = p.A0;
            thermo->m_A[1] = p.A1;
            const SatCalibrationArrays arrays = ReadArrays(file, block->offset);
            if (!SatBuildCalibrationTable(thermo, arrays))
                ThrowBadFile(file);
            SatApplyParameters(p, thermo);
            thermo->m_dateTime = SatDecodeDateTime(header.bytes + kDateAt);
            thermo->m_presence |= CThermo::pfDateTime;

            if (flags & lfPixels)
            {
                const uint64_t frame = static_cast<uint64_t>(g.frameWidth) * static_cast<uint64_t>(g.frameHeight);
                // The pixels must fit between their start and the end of the file. Dividing the
                // remaining length by 2 compares pixels with pixels: a 320 x 240 frame has 76800
                // and needs 153600 bytes. The test comes before the buffer is sized, so a damaged
                // header can't ask for memory the file doesn't back.
                const uint64_t at = static_cast<uint64_t>(block->offset) + kPixelsAt, length = file.GetLength();
                if (at > length || frame > (length - at) / 2)
                    ThrowBadFile(file);
                std::vector<uint8_t> bytes(static_cast<size_t>(frame * 2));
                file.Seek(static_cast<LONGLONG>(at), CFile::begin);
                ReadExactly(file, bytes.data(), bytes.size());
                if (!thermo->AllocRawData())
                    AfxThrowMemoryException();
                // A row in memory may be wider than the picture. The loop fills the whole stride,
                // so the padding holds defined values.
                const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
                for (int y = 0; y < thermo->m_height; ++y)
                    for (size_t x = 0; x < stride; ++x)
                    {
                        // Columns past the picture repeat its last pixel: with width 318 and
                        // stride 320, columns 318 and 319 both take column 317.
                        const int ix = static_cast<int>(std::min<size_t>(x, static_cast<size_t>(g.width - 1)));
                        // Maps a picture pixel to the stored frame, skipping pixels when the step
                        // is above 1. With a frame width of 640, no offset and step 2, the pixel x
                        // = 3, y = 1 is read from 2 * 640 + 6 = 1286.
                        const size_t index = static_cast<size_t>(g.y0 + g.step * y) * g.frameWidth + g.x0 + g.step * ix;
                        thermo->m_raw[static_cast<size_t>(y) * stride + x] = LoadU16(bytes.data() + 2 * index, false);
                    }
                // The raw range is derived only when pixels were loaded; a load without lfPixels
                // skips it.
                SatStoreRawRange(thermo, arrays.raw[1]);
            }
            SatFitDisplayRange(thermo);
            return TRUE;
        });
}

// Pixels come from temperatures when given, else from m_raw. The temperatures are packed with w
// values to a row, whereas m_raw is addressed with its stride.
BOOL CKaloTypeSAT_HY6900::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            const auto* user = dynamic_cast<const SatKaloUserData*>(thermo->m_userData);
            SatCalibrationArrays arrays;
            // Everything the file needs is checked before the first write, so a refused thermogram
            // leaves the file untouched. This call also fills the arrays used below.
            if (!user || SatCameraFromType(user->m_code) == 0 ||
                !(thermo->m_typeId == 15 || thermo->m_typeId == 16 || thermo->m_typeId == 34) ||
                !SatStoreCalibrationArrays(thermo, arrays))
                throw new CCustomException(
                    "The thermogram has no SAT camera type or calibration and cannot be saved as a SAT file.");
            // Width and height are stored as 16-bit fields, hence the upper limit of 65535.
            const int32_t w = thermo->m_width, h = thermo->m_height;
            if (w <= 0 || h <= 0 || w > 65535 || h > 65535 || (!temperatures && !thermo->m_raw))
                throw new CCustomException("The thermogram has no pixels to save.");

            uint8_t header[SatFileHeader::kSize + 16] = {};
            SatCameraMagic(user->m_code, header);
            StoreU16(header + 4, kSavedBlockAt, false);
            StoreU16(header + 90, static_cast<uint16_t>(w), false);
            StoreU16(header + 92, static_cast<uint16_t>(h), false);
            SatEncodeDateTime(thermo->m_dateTime, header + kDateAt);
            // At most 15 characters are copied into the 16-byte field, so its last byte stays zero
            // and CopySerial finds an end when the file is read back.
            std::memcpy(header + kSerialAt, thermo->m_serial, strnlen(thermo->m_serial, kSerialSize - 1));
            StoreU16(header + 126, 1, false);
            uint8_t* descriptor = header + SatFileHeader::kSize;
            // With kind 27 in the first descriptor the geometry covers the whole frame, so a
            // picture cropped on its first load is not cropped a second time.
            StoreU32(descriptor, 27, false);
            StoreU32(descriptor + 4, kSavedBlockAt, false);
            // The length covers the part before the pixels as well as the pixels themselves.
            StoreU32(descriptor + 8, static_cast<uint32_t>(static_cast<uint64_t>(w) * h * 2 + kPixelsAt), false);
            file.Write(header, sizeof header);

            // The block's bytes not written below are zero.
            std::vector<uint8_t> block(kPixelsAt, 0);
            for (int i = 0; i < SatCalibrationArrays::kWords; ++i)
            {
                StoreU16(block.data() + kRawArrayAt + 2 * i, arrays.raw[i], true);
                StoreU16(block.data() + kTemperatureArrayAt + 2 * i, static_cast<uint16_t>(arrays.temperature[i]), true);
            }
            // The zero-filled block goes out first and the parameters are then written over its
            // start; in the opposite order the zeros would wipe them out.
            file.Write(block.data(), static_cast<UINT>(block.size()));
            SatParameters p;
            EditableParameters(thermo, p);
            p.A0 = thermo->m_A[0];
            p.A1 = thermo->m_A[1];
            std::unique_ptr<IRamBackData> ramBack = CreateSatRamBackData(user->m_code);
            ramBack->SetParameters(p);
            file.Seek(kSavedBlockAt, CFile::begin);
            ramBack->Write(file);

            // The way back from temperature to raw belongs to the type the thermogram was loaded
            // as, which may differ from this one. It is needed only when temperatures are given.
            CKaloType* own = temperatures ? CKalo::GetType(thermo->m_typeId) : nullptr;
            const KaloConversion toSignal = own ? own->GetTemperatureToSignal(thermo) : nullptr;
            const KaloConversion toRaw = own ? own->GetSignalToRaw(thermo) : nullptr;
            const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
            std::vector<uint8_t> row(static_cast<size_t>(w) * 2);
            file.Seek(kSavedBlockAt + kPixelsAt, CFile::begin);
            for (size_t y = 0; y < static_cast<size_t>(h); ++y)
            {
                for (size_t x = 0; x < static_cast<size_t>(w); ++x)
                {
                    // Without both conversions every pixel becomes m_rawMin, so the file keeps its
                    // full size.
                    double v;
                    if (!temperatures)
                        v = thermo->m_raw[y * stride + x];
                    else if (toSignal && toRaw)
                    {
                        const double signal = toSignal(thermo, &temperatures[y * w + x]);
                        v = toRaw(thermo, &signal);
                    }
                    else
                        v = thermo->m_rawMin;
                    // Rounds and limits to a 16-bit word: 70000 is stored as 65535, and a NaN or
                    // infinity as 0, since casting those to an integer is undefined.
                    v = std::isfinite(v) ? std::clamp(std::round(v), 0.0, 65535.0) : 0;
                    StoreU16(row.data() + 2 * x, static_cast<uint16_t>(v), false);
                }
                file.Write(row.data(), static_cast<UINT>(row.size()));
            }
            return TRUE;
        });
}

// Every check and read comes before the first write, so a file that is refused keeps its contents.
// Only the 128 header bytes and the parameter block are written back.
BOOL CKaloTypeSAT_HY6900::UpdateFileParameters(const CThermo* thermo, const CString& path)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                CFile file;
                                CFileException error;
                                if (!file.Open(path, CFile::modeReadWrite | CFile::typeBinary, &error))
                                    AfxThrowFileException(error.m_cause, error.m_lOsError, path);
                                SatFileHeader header;
                                if (!ReadSatFileHeader(file, header))
                                    ThrowBadFile(file);
                                const int code = SatCameraType(header.bytes);
                                if (SatCameraFromType(code) == 0)
                                    ThrowBadFile(file);
                                const SatFrameGeometry g = GetSatFrameGeometry(code, header);
                                SatEncodeDateTime(thermo->m_dateTime, header.bytes + kDateAt);
                                const SatBlockDescriptor* block = FindBlock(header, g.blockKind);
                                if (!block)
                                    ThrowBadFile(file);
                                std::unique_ptr<IRamBackData> ramBack = CreateSatRamBackData(code);
                                file.Seek(block->offset, CFile::begin);
                                if (!ramBack->Read(file))
                                    ThrowBadFile(file);
                                // Starts from the file's own parameters and replaces just the
                                // editable ones. A0 and A1 thus stay those of the file, unlike in
                                // Save, which takes them from the thermogram.
                                SatParameters p;
                                ramBack->GetParameters(p);
                                EditableParameters(thermo, p);
                                ramBack->SetParameters(p);
                                // The header carries the new date; the descriptors behind it are
                                // not rewritten.
                                file.Seek(0, CFile::begin);
                                file.Write(header.bytes, SatFileHeader::kSize);
                                file.Seek(block->offset, CFile::begin);
                                ramBack->Write(file);
                                file.Close();
                                return TRUE;
                            });
}

void CKaloTypeSAT_HY6900::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    SatRawToTemperature(thermo, out, outStride, rect);
}

void CKaloTypeSAT_HY6900::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                                 int outStride, const RECT* rect)
{
    SatRawBufferToTemperature(thermo, raw, rawStride, out, outStride, rect);
}

// Raw value and signal are the same number in this format, so the whole calibration lies in the
// step between signal and temperature. GetSignalToRaw must stay the identity as well.
KaloConversion CKaloTypeSAT_HY6900::GetRawToSignal(const CThermo*)
{
    return typecommon::Identity;
}

KaloConversion CKaloTypeSAT_HY6900::GetSignalToTemperature(const CThermo*)
{
    return SatSignalToTemperature;
}

// Save uses this together with GetSignalToRaw to turn temperatures back into pixels.
KaloConversion CKaloTypeSAT_HY6900::GetTemperatureToSignal(const CThermo*)
{
    return SatTemperatureToSignal;
}

KaloConversion CKaloTypeSAT_HY6900::GetSignalToRaw(const CThermo*)
{
    return typecommon::Identity;
}

// Sets a default layout first and replaces it only for code 7 with a usable geometry. An
// unreadable file keeps the default and still gives TRUE; only a null info gives FALSE.
BOOL CKaloTypeSAT_HY6900::GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info)
{
    if (!info)
        return FALSE;
    // The default puts the thermal picture in the centre at about half the photo's size: 259 - 86
    // = 173 of 345 columns and 192 - 64 = 128 of 256 rows, with equal margins of 86 and 64.
    info->m_sourceWidth = 345;
    info->m_sourceHeight = 256;
    info->m_kaloRectLeft = 86;
    info->m_kaloRectTop = 64;
    info->m_kaloRectRight = 259;
    info->m_kaloRectBottom = 192;
    try
    {
        SatFileHeader header;
        if (ReadSatFileHeader(file, header) && SatCameraType(header.bytes) == 7)
        {
            SatFrameGeometry g = GetSatFrameGeometry(7, header);
            if (FitSatFrameGeometry(g))
            {
                // For code 7 the thermal rectangle covers the whole source, so both share one size
                // and the origin is 0.
                info->m_sourceWidth = info->m_kaloRectRight = g.width;
                info->m_sourceHeight = info->m_kaloRectBottom = g.height;
                info->m_kaloRectLeft = info->m_kaloRectTop = 0;
            }
        }
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return TRUE;
}

} // namespace quarnet
