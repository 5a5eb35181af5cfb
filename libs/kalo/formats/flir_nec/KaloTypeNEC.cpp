/*
 * Connects NEC thermograms to the common file-type interface. File operations put a CKaloNecReader
 * or CKaloNecReaderSIT on the open file and leave the byte layout to it, while stream operations
 * write and read named records here, with the pixels as one binary block. Calibration tables live
 * in a list shared by the process, so a stream carries the writer's index and loading translates
 * it into a local one. Loading, saving and updating run inside RunTypeOperation, and the
 * conversions are passed on to the functions of NecCalibration.
 */
#include "kalo/formats/flir_nec/KaloTypeNEC.h"

#include "basalt/CheckedReader.h"
#include "basalt/CustomException.h"
#include "basalt/DIBWrapper.h"
#include "basalt/Stream.h"
#include "kalo/core/KaloSoundManager.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/NecCalibration.h"
#include "kalo/formats/flir_nec/NecReader.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloCamera.h"
#include "kalo/types/KaloException.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/StreamPixelSize.h"
#include "kalo/types/ThermoHeader.h"
#include "win/Exception.h"

#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace quarnet
{

namespace
{

// This helper and the two below write one record each, the name first and the value directly after
// it. The stream Load tells records apart by these names, so a name changed on one side has to
// change on the other.
void WriteString(IOStream* stream, const char* name, const char* value)
{
    stream->BeginRecordOut(name);
    stream->WriteStr(value);
}

void WriteInt(IOStream* stream, const char* name, int value)
{
    stream->BeginRecordOut(name);
    stream->WriteInt(value);
}

void WriteDouble(IOStream* stream, const char* name, double value)
{
    stream->BeginRecordOut(name);
    stream->WriteDbl(value);
}

// Gives null both for a thermogram without user data and for one whose user data is of another
// type, so callers have to test the result.
const CKaloTypeNECUserData* UserData(const CThermo* thermo)
{
    return dynamic_cast<const CKaloTypeNECUserData*>(thermo->m_userData);
}

// The model text a SIT save writes for a camera; empty for a camera that is not NEC's.
CString ModelText(const CThermo* thermo)
{
    const CKaloTypeNECUserData* user = UserData(thermo);
    switch (thermo->m_cameraId)
    {
    case 27:
        return "7000";
    case 28:
        return "9100";
    case 37:
        return "9200";
    case 39:
        // For cameras 39 and 40 the model kept in the user data wins over the fixed text. It is
        // cut to nine characters, which keeps it clear of offset 14 in the header that Save fills.
        return user && !user->m_model.IsEmpty() ? user->m_model.Left(9) : CString("F30");
    case 40:
        return user && !user->m_model.IsEmpty() ? user->m_model.Left(9) : CString("G100");
    default:
        return CString();
    }
}

// The tables of the calibration record given last on this thread (LoadCalibration), for the next
// load on it: a sequence writes its tables once, in the calibration record ahead of the frames,
// and reads that record into a stream of its own right before each frame, so a frame's index is
// looked up here when the frame's own stream does not carry it. Every load takes them, so they
// never reach a later, unrelated stream.
thread_local std::map<int, uint64_t> t_givenCalibration;

} // namespace

// Lets the reader parse the header and passes null for the voice and photo flags, which do not
// matter here. An MFC exception or a failed allocation counts as "not this format", so a foreign
// or damaged file gives kNoCamera.
ECameraId CKaloTypeNEC::IsThermoPicture(CFile& file, int)
{
    try
    {
        CKaloNecReader reader(file, Swapped());
        return reader.ReadHeader(nullptr, nullptr);
    }
    catch (CException* e)
    {
        // MFC exceptions are caught by pointer and have to be released through their own Delete.
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
    }
    return kNoCamera;
}

void CKaloTypeNEC::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    // These are the five ids ModelText has a text for. A camera added here needs a case there too,
    // or its thermograms cannot be saved as files.
    cameras.insert({27, 28, 37, 39, 40});
    // The default is optional: a caller that wants just the set passes null.
    if (defaultCamera)
        *defaultCamera = 28;
}

BOOL CKaloTypeNEC::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                // The presence bits tell which fields hold a value. They start at
                                // zero so that bits from an earlier load cannot vouch for fields
                                // this file does not set.
                                thermo->m_presence = 0;
                                CKaloNecReader reader(file, Swapped());
                                reader.Read(flags & lfPixels, true, thermo);
                                return TRUE;
                            });
}

BOOL CKaloTypeNEC::UpdateFileParameters(const CThermo* thermo, const CString& path)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                CFile file;
                                CFileException error;
                                // Open reports failure through its result and the error object
                                // instead of throwing. Raising it here sends a missing or locked
                                // file down the same path as a failure inside the reader.
                                if (!file.Open(path, CFile::modeReadWrite | CFile::typeBinary, &error))
                                    AfxThrowFileException(error.m_cause, error.m_lOsError, path);
                                CKaloNecReader reader(file, Swapped());
                                reader.UpdateFile(thermo);
                                return TRUE;
                            });
}

BOOL CKaloTypeNEC::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                const CString model = ModelText(thermo);
                                // An empty text is how ModelText refuses a camera. The test comes
                                // before anything is written, so the target file is still
                                // untouched at this point.
                                if (model.IsEmpty())
                                    throw new CCustomException("Only thermograms of NEC cameras can be saved as "
                                                               "NEC files.");
                                // Starting from zeros leaves the bytes behind the model text zero:
                                // "9100" fills bytes 0 to 3, and bytes 4 to 13 stay 0.
                                uint8_t header[CKaloNecReaderSIT::kHeaderSize] = {};
                                StoreU16(header + 14, 4422, Swapped());
                                std::memcpy(header, model.GetString(), static_cast<size_t>(model.GetLength()));
                                CKaloNecReaderSIT writer(file, Swapped());
                                writer.WriteFile(header, thermo, temperatures);
                                return TRUE;
                            });
}

// Writes one composite of named records whose order matters to Load: calibration_info has to come
// before calibration_index, which is looked up among the tables already read, and width and height
// have to come before imagebits.
BOOL CKaloTypeNEC::Save(const CThermo* thermo, IOStream* stream, const double* temperatures)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            stream->BeginCompositeOut();
            CKaloCamera* camera = CKalo::GetCamera(thermo->m_cameraId, FALSE);
            // The id is compared as well, so a camera answered under a different id is not written
            // with the wrong key.
            if (!camera || camera->GetId() != thermo->m_cameraId)
            {
                // The composite is closed before leaving, so that the stream's nesting stays
                // balanced on this early return.
                stream->EndCompositeOut();
                SetLastError(CString("The thermogram's camera is not known."));
                return FALSE;
            }
            WriteString(stream, "camera_id", camera->GetKey());
            if (const CKaloTypeNECUserData* user = UserData(thermo))
                WriteString(stream, "camera_name", user->m_model);
            WriteInt(stream, "width", thermo->m_width);
            WriteInt(stream, "height", thermo->m_height);
            // Writes nothing when this stream already carries the table; the index written further
            // down then refers to the earlier record.
            WriteNecCalibrationInfo(thermo, stream);
            SaveThermoHeader(thermo, stream, FALSE);
            // This is a position in the list of the running process and means nothing elsewhere.
            // The reader maps it to its own position through the calibration_info record.
            WriteInt(stream, "calibration_index", static_cast<int>(thermo->m_calibrationTable));
            // Stored in Kelvin because the current unit may be a different one when the stream is
            // read back.
            WriteDouble(stream, "ambient_k", CurrentUnitToKelvin(thermo->m_ambient));
            WriteDouble(stream, "temp_base_c", thermo->m_signalBase);
            WriteDouble(stream, "temp_resolution_c", thermo->m_sensitivity);
            // The block covers whole stored rows of RawDataWidth values, not of m_width, and Load
            // expects exactly that size.
            const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
            const size_t height = static_cast<size_t>(std::max(0, thermo->m_height));
            const size_t count = stride * height;
            // WriteBin takes its length as an int, which sets the limit: 1073741823 values make
            // 2147483646 bytes, just within range. An empty picture is refused as well, and so is
            // one with neither temperatures nor raw values.
            if (count == 0 || count > static_cast<size_t>(INT32_MAX / 2) || (!temperatures && !thermo->m_raw))
                AfxThrowArchiveException(CArchiveException::badIndex);
            std::vector<WORD> computed;
            const WORD* pixels = thermo->m_raw;
            if (temperatures)
            {
                // The temperatures are packed with m_width values per row, while raw rows lie
                // stride values apart; columns past the width keep the 0 set here. With width 3
                // and stride 4, the pixel at x 1, y 1 is read from index 4 and written to index 5.
                computed.assign(count, 0);
                // One context serves the whole picture, so the table and the correction values are
                // looked up once and not per pixel.
                const NecConversionContext context(thermo);
                const size_t width = static_cast<size_t>(thermo->m_width);
                for (size_t y = 0; y < height; ++y)
                    for (size_t x = 0; x < width; ++x)
                        computed[y * stride + x] =
                            NecKelvinToRaw(context, CurrentUnitToKelvin(temperatures[y * width + x]));
                pixels = computed.data();
            }
            stream->BeginRecordOut("imagebits");
            stream->WriteBin(pixels, static_cast<int>(count * 2));
            stream->EndCompositeOut();
            return TRUE;
        });
}

BOOL CKaloTypeNEC::Load(CThermo* thermo, IIStream* stream, unsigned flags)
{
    // Taken outside the guarded operation and before the first read, so the thread's map is
    // emptied even when this load fails.
    const std::map<int, uint64_t> given = std::exchange(t_givenCalibration, {});
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            thermo->m_presence = 0;
            thermo->m_typeId = kId;
            thermo->m_valueFlags = 5;
            // Camera 0 and table -1 mean "not found yet"; the checks after the loop refuse the
            // stream if either is still in place.
            thermo->m_cameraId = 0;
            thermo->m_calibrationTable = -1;
            thermo->m_valueKind = 1;
            thermo->m_presence |= CThermo::pfValueKind;
            StreamPixelSize pixels(thermo);
            bool haveWidth = false, haveHeight = false;
            CString name;
            stream->BeginCompositeIn();
            // Records with names that neither this loop nor LoadThermoHeaderValue knows are
            // skipped, so additional fields do not stop a load.
            while (stream->BeginRecordIn(name))
            {
                if (name == "camera_id")
                {
                    // An unknown key leaves the camera at 0, which fails the check after the loop
                    // unless a later record sets it.
                    CKaloCamera* camera = FindCameraByKey(stream->ReadStr());
                    thermo->m_cameraId = camera ? camera->GetId() : 0;
                }
                else if (name == "camera_name")
                    AttachNecUserData(thermo, new CKaloTypeNECUserData(stream->ReadStr()));
                else if (name == "width")
                {
                    thermo->m_width = stream->ReadInt();
                    haveWidth = true;
                }
                else if (name == "height")
                {
                    thermo->m_height = stream->ReadInt();
                    haveHeight = true;
                }
                else if (name == "calibration_info")
                    ReadNecCalibrationInfo(stream);
                else if (name == "calibration_index")
                {
                    const int written = stream->ReadInt();
                    // The table read from this stream comes before one given by LoadCalibration.
                    // If the writer's index 5 landed at position 2 here, the entry under "5cali"
                    // yields 2.
                    const auto* entry =
                        dynamic_cast<const CNecCaliReindex*>(stream->GetData(FormatCalibrationKey(written)));
                    const auto kept = given.find(written);
                    // An index known to neither source fails the load; using the written number as
                    // it stands could pick an unrelated table of this process.
                    stream->Check(entry != nullptr || kept != given.end());
                    // The field is set directly and not through SetNecCalibrationIndex, which
                    // would replace the ambient temperature read from ambient_k by the table's
                    // own.
                    thermo->m_calibrationTable = static_cast<int64_t>(entry ? entry->m_index : kept->second);
                }
                else if (name == "ambient_k")
                {
                    thermo->m_ambient = KelvinToCurrentUnit(stream->ReadDbl());
                    thermo->m_presence |= CThermo::pfAmbient;
                }
                else if (name == "temp_base_c")
                    thermo->m_signalBase = stream->ReadDbl();
                else if (name == "temp_resolution_c")
                    thermo->m_sensitivity = stream->ReadDbl();
                else if (name == "imagebits" && (flags & lfPixels))
                {
                    // The expected length depends on the size, so both size records must have been
                    // read before the pixels.
                    stream->Check(haveWidth && haveHeight && thermo->m_width > 0 && thermo->m_height > 0);
                    int kind = 0, length = 0;
                    const void* data = nullptr;
                    stream->ReadValue(kind, data, length);
                    // Computed in 64 bits so that a huge size cannot wrap round to a small length
                    // that happens to match. For rows of 320 values and a height of 240 the block
                    // must have 153600 bytes.
                    const uint64_t expected =
                        static_cast<uint64_t>(thermo->RawDataWidth()) * static_cast<uint64_t>(thermo->m_height) * 2;
                    stream->Check(kind == IStream::e_Binary && length >= 0 &&
                                  static_cast<uint64_t>(length) == expected);
                    // Allocation waits until the length has been checked, so a damaged record does
                    // not cost a large buffer.
                    if (!thermo->AllocRawData())
                        AfxThrowMemoryException();
                    std::memcpy(thermo->m_raw, data, static_cast<size_t>(expected));
                    pixels.Read();
                    // Must follow the copy, because the range is taken from the raw values now in
                    // place.
                    StoreRawRange(thermo);
                    thermo->m_presence |= CThermo::pfRawMinMax;
                }
                else if (name == "filebits")
                {
                    int kind = 0, length = 0;
                    const void* data = nullptr;
                    stream->ReadValue(kind, data, length);
                    stream->Check(kind == IStream::e_Binary && length > 0);
                    // The record holds a complete file. It is copied because CMemFile wants a
                    // writable buffer, while the stream hands out constant data.
                    std::vector<BYTE> bytes(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + length);
                    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
                    // The file Load reports failure by its result, which Check turns into a
                    // failure of this stream. It also clears the presence bits at its start, so
                    // those set by earlier records of this stream are dropped.
                    stream->Check(Load(thermo, static_cast<CFile&>(file), flags));
                    pixels.Read();
                }
                else if (!LoadThermoHeaderValue(thermo, stream, name))
                    stream->SkipRecord();
            }
            // Asked after the last record, since a width or height record may still follow the
            // pixels and change the size they were read with.
            stream->Check(pixels.Fits());
            // The width and height records are required even when a filebits record has already
            // filled in the size.
            stream->Check(thermo->m_cameraId != 0 && haveWidth && haveHeight && thermo->m_width > 0 &&
                          thermo->m_height > 0 && thermo->m_calibrationTable != -1);
            // A load without lfPixels is complete without raw data; with it, a stream that brought
            // no pixels is refused.
            if (flags & lfPixels)
                stream->Check(thermo->m_raw != nullptr);
            return TRUE;
        });
}

BOOL CKaloTypeNEC::LoadCalibration(IIStream* stream)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                // Cleared first, so that a record that is empty or fails to load
                                // does not leave the tables of an earlier one to the next Load.
                                t_givenCalibration.clear();
                                stream->BeginCompositeIn();
                                CString name;
                                while (stream->BeginRecordIn(name))
                                {
                                    if (name == "calibration_info")
                                        ReadNecCalibrationInfo(stream, &t_givenCalibration);
                                    else
                                        stream->SkipRecord();
                                }
                                return TRUE;
                            });
}

BOOL CKaloTypeNEC::SaveCalibration(const CThermo* thermo, IOStream* stream)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                // The composite is written even if the table is already on this
                                // stream or the index names none; LoadCalibration then reads it as
                                // a record without tables.
                                stream->BeginCompositeOut();
                                WriteNecCalibrationInfo(thermo, stream);
                                stream->EndCompositeOut();
                                return TRUE;
                            });
}

void CKaloTypeNEC::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    // The null buffer tells NecRawToTemperature to use the thermogram's own pixels and row width.
    NecRawToTemperature(thermo, nullptr, 0, out, outStride, rect);
}

void CKaloTypeNEC::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                          int outStride, const RECT* rect)
{
    // NecRawToTemperature takes a null buffer as a request for the thermogram's own pixels. A null
    // from the caller is therefore answered here, or the result would show temperatures of a
    // picture that was not asked for.
    if (!raw)
    {
        // The output starts at the rectangle's corner: with left 10, the pixel at x 12 goes to
        // column 2.
        for (LONG y = rect->top; y < rect->bottom; ++y)
            for (LONG x = rect->left; x < rect->right; ++x)
                out[static_cast<size_t>(y - rect->top) * outStride + (x - rect->left)] = InvalidTemperature();
        return;
    }
    NecRawToTemperature(thermo, raw, rawStride, out, outStride, rect);
}

// The thermogram is unused here because the returned function receives one on each call and reads
// its parameters then. The three getters below work the same way.
KaloConversion CKaloTypeNEC::GetRawToSignal(const CThermo*)
{
    return NecRawToSignal;
}

KaloConversion CKaloTypeNEC::GetSignalToTemperature(const CThermo*)
{
    return NecSignalToTemperature;
}

KaloConversion CKaloTypeNEC::GetTemperatureToSignal(const CThermo*)
{
    return NecTemperatureToSignal;
}

KaloConversion CKaloTypeNEC::GetSignalToRaw(const CThermo*)
{
    return NecSignalToRaw;
}

// The header read sets the two flags, and a photo without a voice comment gives 1 | 4 = 5. A file
// that is not recognised, or that makes the reader throw an MFC exception, is answered with 4, so
// callers see neither photo nor voice.
int CKaloTypeNEC::GetFileVisualCapabilities(CFile& file)
{
    try
    {
        CKaloNecReader reader(file, Swapped());
        bool voice = false, photo = false;
        if (reader.ReadHeader(&voice, &photo))
            return (photo ? 1 : 0) | (voice ? 2 : 0) | 4;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return 4;
}

CDIBWrapper* CKaloTypeNEC::LoadVisualImage(CFile& file)
{
    CKaloNecReader reader(file, Swapped());
    return reader.LoadVisualImage();
}

// Exceptions of the reader are not caught here and reach the caller, as with LoadVisualImage.
BOOL CKaloTypeNEC::GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info)
{
    CKaloNecReader reader(file, Swapped());
    return reader.GetVisualLayerGeometry(info);
}

CNecSoundRecord* CKaloTypeNEC::LoadVoiceComment(CFile& file)
{
    CKaloNecReader reader(file, Swapped());
    return reader.LoadVoiceComment();
}

BOOL CKaloTypeNEC::ReadVoiceComment(CFile& file, KaloSound* sound, CString* error)
{
    // Looking for the voice bit reads the header and moves the file position. The position is
    // restored before the second reader starts, so both begin at the same place.
    const ULONGLONG position = file.GetPosition();
    // No voice comment is an ordinary answer: FALSE comes back and the error text is left alone,
    // unlike for a damaged comment further down.
    if (!(GetFileVisualCapabilities(file) & 2))
        return FALSE;
    file.Seek(static_cast<LONGLONG>(position), CFile::begin);
    std::unique_ptr<CNecSoundRecord> record;
    try
    {
        record.reset(LoadVoiceComment(file));
    }
    catch (CException* e)
    {
        // The exception is dropped because the record then stays null, which the next check
        // reports as damage.
        e->Delete();
    }
    // Sound without samples, with a rate of 0 or with more than kMaxSoundBytes is refused before
    // anything is stored in the caller's object.
    if (!record || record->samples.empty() || record->format.nSamplesPerSec == 0 ||
        record->samples.size() > kMaxSoundBytes)
    {
        if (error)
            *error = "The voice comment of the image is damaged.";
        return FALSE;
    }
    sound->format = record->format;
    // Derived from the rate and the block size instead of being copied: 8000 samples per second
    // with blocks of 2 bytes give 16000. The cbSize of 0 says that no extra format bytes follow.
    sound->format.nAvgBytesPerSec = sound->format.nSamplesPerSec * sound->format.nBlockAlign;
    sound->format.cbSize = 0;
    sound->samples = std::move(record->samples);
    return TRUE;
}

void CKaloTypeNEC::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    // All three extensions are offered, but the default is sit because the file Save writes that
    // format whatever the picture was loaded from.
    FixedExtensions("sit;six;jpg", "sit", extensions, defaultExtension);
}

} // namespace quarnet
