/*
 * Reads, writes and converts the universal thermogram format: a named record with one composite of
 * keyed records, where a converter's data stands beside the name of the type the image came from.
 * Loading takes the records as they come, lets the named converter read its own part, and keeps
 * converter and original type id in the thermogram's CDrasticUserData. Conversions and saving look
 * there first, so a loaded image is converted by its own converter. Streams passed in by a caller
 * start behind the record name; the path overloads read or write that name themselves.
 */
#include "kalo/types/KaloTypeDrastic.h"

#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"
#include "basalt/TempSiblingFile.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/DrasticConverter.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloCamera.h"
#include "kalo/types/KaloException.h"
#include "kalo/types/KaloTypeSuperFrame.h"
#include "kalo/types/StreamPixelSize.h"
#include "kalo/types/ThermoHeader.h"

#include <cstring>
#include <exception>
#include <new>

namespace quarnet
{

namespace
{

// Save writes this name, ReadLeadingName compares against it and GetSignature is derived from it,
// so changing it would make existing files unrecognisable.
constexpr char kRecordName[] = "zvk_universal";

// True when the next item is the record name of the format.
bool ReadLeadingName(CIStreamBinary& in)
{
    if (!in.ReadItem())
        return false;
    in.Check(in.GetItemKind() == IStream::e_RecordName);
    return IsRecordNameItem(in, kRecordName);
}

int ReadInt32Item(IIStream* stream)
{
    // Only an integer item of exactly four bytes is accepted, so the copy below cannot read past
    // the item's data.
    int kind = 0;
    const void* data = nullptr;
    int length = 0;
    stream->ReadValue(kind, data, length);
    if (kind != IStream::e_Int || length != 4)
        ThrowBadFile(stream);
    int32_t value = 0;
    std::memcpy(&value, data, 4);
    return value;
}

// Clears as well as sets: LoadFromStream turns vfTemperatureMetric on before reading, and a false
// record has to turn it off again.
void SetValueFlag(CThermo* thermo, uint32_t flag, bool on)
{
    if (on)
        thermo->m_valueFlags |= flag;
    else
        thermo->m_valueFlags &= ~flag;
}

// Gives the type recorded at load or encoding for a universal thermogram, and the thermogram's own
// type otherwise. A universal one without CDrasticUserData answers kTypeUniversal, which
// GetCameraName relies on.
ETPicFileType OriginalTypeId(const CThermo* thermo)
{
    if (thermo->m_typeId == kTypeUniversal)
        if (const auto* data = dynamic_cast<const CDrasticUserData*>(thermo->m_userData))
            return data->m_originalType;
    return thermo->m_typeId;
}

// The converter stored with the thermogram wins. Otherwise the first one in the list that accepts
// the thermogram is taken, so the list order decides between several; null means that none accepts
// it.
CDrasticConverter* ConverterOf(const CThermo* thermo)
{
    if (thermo->m_typeId == kTypeUniversal)
        if (const auto* data = dynamic_cast<const CDrasticUserData*>(thermo->m_userData))
            if (data->m_converter)
                return data->m_converter;
    for (CDrasticConverter* converter : GetDrasticConverters())
        if (converter->Accepts(thermo))
            return converter;
    return nullptr;
}

// The converter of a universal thermogram; T1 when it has none of its own (built in memory).
const CDrasticConverter& UsedConverter(const CThermo* thermo)
{
    // Static because a reference to it is returned and must outlive the call.
    static const CDrasticConverterT1 fallback;
    const CDrasticConverter* converter = ConverterOf(thermo);
    return converter ? *converter : fallback;
}

} // namespace

// Finds the camera from the header records without loading anything into a thermogram. A file that
// does not start with the format's name gives kNoCamera; one that does but lacks what is needed
// here is reported as a bad file.
ECameraId CKaloTypeDrastic::IsThermoPicture(CFile& file, int)
{
    CIStreamBinary in(&file);
    if (!ReadLeadingName(in))
        return kNoCamera;
    in.BeginCompositeIn();
    CKaloType* original = nullptr;
    CKaloCamera* camera = nullptr;
    int width = 0, height = 0;
    CString name;
    while (in.BeginRecordIn(name))
    {
        if (name == "original_type")
            original = FindTypeByExactName(in.ReadStr());
        else if (name == "original_cid")
            camera = FindCameraByKey(in.ReadStr());
        else if (name == "width")
            width = ReadInt32Item(&in);
        else if (name == "height")
            height = ReadInt32Item(&in);
        else
            in.SkipRecord();
    }
    if (!original)
        ThrowBadFile(&in);
    // A known camera key settles the answer, so the size is needed only for the guess. A missing
    // key and an unknown one both end in that guess.
    if (camera)
        return camera->GetId();
    if (width < 1 || height < 1)
        ThrowBadFile(&in);
    return GuessCameraByResolution(original, width, height);
}

void CKaloTypeDrastic::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    AddCameraIds(cameras, FALSE);
    if (defaultCamera)
        *defaultCamera = kNoCamera;
}

// Expects the stream just behind the record name. Defaults are set first, then the records
// overwrite them, and what depends on several records (pixel size, default camera, display range)
// waits until the loop is done, because records may come in any order.
void CKaloTypeDrastic::LoadFromStream(CThermo* thermo, IIStream* stream, unsigned flags)
{
    const auto& unit = CurrentTemperatureUnit();
    // The checks after the loop take a non-null m_raw to mean that this stream delivered pixels,
    // so those of an earlier load must go first.
    FreeLoadedPixels(thermo);

    thermo->m_typeId = kTypeUniversal;
    thermo->m_cameraId = kNoCamera;
    thermo->m_valueFlags = CThermo::vfTemperatureMetric | CThermo::vfEvenRawWidth;
    thermo->m_presence = 0;
    // 20 °C, expressed in the current unit. Neither this default nor the emissivity of 1 sets a
    // presence bit, so m_presence still tells values read from the file from assumed ones.
    const double roomKelvin = 293.15;
    thermo->m_ambient = unit.FromKelvin(&roomKelvin);
    thermo->m_emissivity = 1.0;

    CKaloType* original = nullptr;
    CDrasticConverter* converter = nullptr;
    // The size the pixels were read for: "width" and "height" may come after "converter", and a
    // size that no longer matches the buffer would have every later reader run past its end.
    int pixelWidth = 0, pixelHeight = 0;
    stream->BeginCompositeIn();
    CString key;
    // A repeated key overwrites the earlier value, which is how records appended by
    // UpdateFileParameters take effect. Coefficients have two-character keys: "B3" goes to m_B[3],
    // while "A5" matches nothing and is skipped.
    while (stream->BeginRecordIn(key))
    {
        if (key == "original_type")
        {
            original = FindTypeByExactName(stream->ReadStr());
            if (!original)
                ThrowBadFile(stream);
        }
        else if (key == "original_cid")
        {
            // An unknown camera key is no error: the id stays as it was, and kNoCamera is replaced
            // by the original type's default after the loop.
            if (CKaloCamera* camera = FindCameraByKey(stream->ReadStr()))
                thermo->m_cameraId = camera->GetId();
        }
        else if (key == "width")
            thermo->m_width = stream->ReadInt() & 0xFFFF;
        else if (key == "height")
            thermo->m_height = stream->ReadInt() & 0xFFFF;
        else if (key == "temperature_metric")
            SetValueFlag(thermo, CThermo::vfTemperatureMetric, stream->ReadBool() != 0);
        else if (key == "value_difference")
            SetValueFlag(thermo, CThermo::vfValueDifference, stream->ReadBool() != 0);
        else if (key == "emissivity")
        {
            thermo->m_emissivity = stream->ReadDbl();
            thermo->m_presence |= CThermo::pfEmissivity;
        }
        else if (key == "ambient_k")
        {
            thermo->m_ambient = ReadKelvin(stream);
            thermo->m_presence |= CThermo::pfAmbient;
        }
        else if (key == "fullmin_k" || key == "fullmax_k")
        {
            (key == "fullmin_k" ? thermo->m_fullMin : thermo->m_fullMax) = ReadKelvin(stream);
            thermo->m_presence |= CThermo::pfFullRange;
        }
        else if (key == "current_min_k" || key == "current_max_k")
        {
            (key == "current_min_k" ? thermo->m_currentMin : thermo->m_currentMax) = ReadKelvin(stream);
            thermo->m_presence |= CThermo::pfCurrentRange;
        }
        else if (key == "range_oi_min_k")
            thermo->m_roiMin = ReadKelvin(stream);
        else if (key == "range_oi_max_k")
            thermo->m_roiMax = ReadKelvin(stream);
        else if (key == "message")
        {
            CopyTextField(stream->ReadStr().GetString(), thermo->m_message, CThermo::kMessageSize);
            thermo->m_presence |= CThermo::pfMessage;
        }
        else if (key == "unit")
        {
            CopyTextField(stream->ReadStr().GetString(), thermo->m_unit, CThermo::kUnitSize);
            thermo->m_presence |= CThermo::pfUnitText;
        }
        else if (key == "datetime")
        {
            thermo->m_dateTime = stream->ReadDbl();
            thermo->m_presence |= CThermo::pfDateTime;
        }
        else if (key == "sensitivity_k")
        {
            const double kelvin = stream->ReadDbl();
            // A sensitivity is a difference, so it is scaled but not shifted: 0.1 K stays 0.1 in
            // Celsius, where converting it as a temperature would give -273.05.
            thermo->m_sensitivity = unit.DeltaFromKelvin(&kelvin);
            thermo->m_presence |= CThermo::pfSensitivity;
        }
        else if (key.GetLength() == 2 && (key[0] == 'A' || key[0] == 'B') && key[1] >= '0' && key[1] <= '4')
            (key[0] == 'A' ? thermo->m_A : thermo->m_B)[key[1] - '0'] = static_cast<float>(stream->ReadDbl());
        else if (key == "converter")
        {
            // The composite holds one record per converter, keyed by converter name. Unknown names
            // are skipped, and if several are known, the last one read becomes the thermogram's
            // converter.
            stream->BeginCompositeIn();
            CString converterName;
            while (stream->BeginRecordIn(converterName))
            {
                CDrasticConverter* named = FindDrasticConverter(converterName);
                if (!named)
                {
                    stream->SkipRecord();
                    continue;
                }
                stream->BeginCompositeIn();
                CString inner;
                // A false result from LoadRecord means the converter did not take the record, so
                // it is skipped here to bring the stream to the next one.
                while (stream->BeginRecordIn(inner))
                    if (!named->LoadRecord(stream, inner, thermo, flags))
                        stream->SkipRecord();
                converter = named;
            }
            if (thermo->m_raw)
            {
                pixelWidth = thermo->m_width;
                pixelHeight = thermo->m_height;
            }
        }
        else
            stream->SkipRecord(); // the rest of the common header is not taken over
    }
    // The converter is needed for every later conversion, the original type for the default camera
    // and AfterLoad. Missing pixels, by contrast, are an error only when the caller asked for them
    // with lfPixels.
    if (!converter || !original)
        ThrowBadFile(stream);
    // A file cut short before its pixels cannot give an image.
    if ((flags & CKalo::lfPixels) && !thermo->m_raw)
        ThrowBadFile(stream);
    // Example: width 320 is read, the converter reads its pixels, then another width record says
    // 640. pixelWidth is still 320, so the file is refused.
    if (thermo->m_raw && (thermo->m_width != pixelWidth || thermo->m_height != pixelHeight))
    {
        // Freed through the thermogram's own allocator and set to null before the throw, so nobody
        // can read or free the buffer afterwards.
        thermo->m_allocator->Free(thermo->m_raw);
        thermo->m_raw = nullptr;
        ThrowBadFile(stream);
    }

    if (thermo->m_cameraId == kNoCamera)
    {
        // Done only now because original_type may come after every other record.
        std::set<ECameraId> cameras;
        ECameraId defaultCamera = kNoCamera;
        original->EnumCameras(cameras, &defaultCamera);
        thermo->m_cameraId = defaultCamera;
    }
    // The thermogram owns its user data, so the old object is deleted. The new one is in place
    // before T2D and AfterLoad are called, so a conversion that comes back to this type finds the
    // file's converter.
    delete thermo->m_userData;
    thermo->m_userData = new CDrasticUserData(converter, original->GetId());
    if (thermo->m_presence & CThermo::pfCurrentRange)
    {
        // The display range is not read from a record here but derived from the current range;
        // without one it stays unmarked.
        thermo->m_displayMin = thermo->T2D(thermo->m_currentMin);
        thermo->m_displayMax = thermo->T2D(thermo->m_currentMax);
        thermo->m_presence |= CThermo::pfDisplayRange;
    }
    original->AfterLoad(thermo);
}

BOOL CKaloTypeDrastic::Load(CThermo* thermo, IIStream* stream, unsigned flags)
{
    if (!thermo || !stream)
        return FALSE;
    return RunTypeOperation(*this,
                            [&]
                            {
                                LoadFromStream(thermo, stream, flags);
                                return TRUE;
                            });
}

BOOL CKaloTypeDrastic::Load(CThermo* thermo, const CString& path, unsigned flags)
{
    if (!thermo)
        return FALSE;
    return RunTypeOperation(*this,
                            [&]
                            {
                                CIStreamBinary in(path.GetString());
                                // Consumes the record name, since LoadFromStream begins at the
                                // composite. A different name is an error here, whereas
                                // IsThermoPicture merely answers that the file is not of this
                                // format.
                                if (!ReadLeadingName(in))
                                    ThrowBadFile(&in);
                                LoadFromStream(thermo, &in, flags);
                                return TRUE;
                            });
}

BOOL CKaloTypeDrastic::Load(CThermo*, CFile&, unsigned)
{
    SetLastError(CString("Not supported"));
    return FALSE;
}

// Changes parameters without rewriting the pixels: new header records are written over the closing
// item of the top composite, which is then closed again. The old records stay in the file, and
// loading lets the later ones win.
BOOL CKaloTypeDrastic::UpdateFileParameters(const CThermo* thermo, const CString& path)
{
    if (!thermo)
        return FALSE;
    return RunTypeOperation(*this,
                            [&]
                            {
                                // Exclusive, because the file has no valid end between overwriting
                                // the closing item and writing the new one.
                                CFile file(path, CFile::modeReadWrite | CFile::shareExclusive | CFile::typeBinary);
                                {
                                    CIStreamBinary in(&file);
                                    if (!ReadLeadingName(in))
                                        ThrowBadFile(&in);
                                }
                                // Only a file that really ends with the closing item of its top composite
                                // is appended to; anything else would be overwritten.
                                const ULONGLONG length = file.GetLength();
                                int32_t closing[2] = {-1, -1};
                                // Checked before seeking, so that going back 8 bytes from the end
                                // cannot land before the start of the file.
                                if (length < 8 + 22)
                                    AfxThrowArchiveException(CArchiveException::badIndex, path.GetString());
                                file.Seek(-8, CFile::end);
                                if (file.Read(closing, 8) != 8 || closing[0] != IStream::e_CompositeEnd ||
                                    closing[1] != 0)
                                    AfxThrowArchiveException(CArchiveException::badIndex, path.GetString());
                                // Reading the closing item moved the position to the end. Without
                                // this second seek the records would land behind the closed
                                // composite, outside what a loader walks through.
                                file.Seek(-8, CFile::end);
                                COStreamBinary out(&file);
                                SaveThermoHeader(thermo, &out, TRUE);
                                // Puts the closing item back as the last item, which is what the
                                // next update looks for.
                                out.EndCompositeOut();
                                file.Flush();
                                return TRUE;
                            });
}

// Also takes thermograms of other types: their own type is then written as the original, with the
// first converter that accepts them.
void CKaloTypeDrastic::SaveToStream(const CThermo* thermo, IOStream* stream, const double* temperatures)
{
    CKaloType* original = CKalo::GetType(OriginalTypeId(thermo));
    CDrasticConverter* converter = ConverterOf(thermo);
    // Both are checked before the first write, so a thermogram that cannot be stored leaves
    // nothing in the stream.
    if (!original || !converter)
        AfxThrowInvalidArgException();
    stream->BeginCompositeOut();
    stream->BeginRecordOut("original_type");
    stream->WriteStr(original->GetName().GetString());
    if (CKaloCamera* camera = CKalo::GetCamera(thermo->m_cameraId, FALSE))
    {
        stream->BeginRecordOut("original_cid");
        stream->WriteStr(camera->GetKey().GetString());
    }
    // The size goes before the converter because LoadFromStream notes width and height at the
    // moment the converter has read the pixels and compares them at the end.
    stream->BeginRecordOut("width");
    stream->WriteInt(thermo->m_width);
    stream->BeginRecordOut("height");
    stream->WriteInt(thermo->m_height);
    SaveThermoHeader(thermo, stream, FALSE);
    stream->BeginRecordOut("converter");
    stream->BeginCompositeOut();
    CString name;
    converter->GetName(name);
    stream->BeginRecordOut(name.GetString());
    stream->BeginCompositeOut();
    converter->SaveRecords(stream, thermo, temperatures);
    // Closes from the inside out: the named converter's composite, the one listing converters, and
    // the top composite.
    stream->EndCompositeOut();
    stream->EndCompositeOut();
    stream->EndCompositeOut();
}

BOOL CKaloTypeDrastic::Save(const CThermo* thermo, IOStream* stream, const double* temperatures)
{
    if (!thermo || !stream)
        return FALSE;
    // Either source of pixels will do: temperatures supplied by the caller, or the thermogram's
    // own raw values.
    if (!temperatures && !thermo->m_raw)
    {
        SetLastError(CString("The thermogram has no pixels to save."));
        return FALSE;
    }
    return RunTypeOperation(*this,
                            [&]
                            {
                                SaveToStream(thermo, stream, temperatures);
                                return TRUE;
                            });
}

BOOL CKaloTypeDrastic::Save(const CThermo* thermo, const CString& path, const double* temperatures)
{
    if (!thermo)
        return FALSE;
    if (!temperatures && !thermo->m_raw)
    {
        SetLastError(CString("The thermogram has no pixels to save."));
        return FALSE;
    }
    return RunTypeOperation(*this,
                            [&]
                            {
                                // Written beside the target, which is replaced only by a complete file.
                                CTempSiblingFile temp(path);
                                CFile file(temp.m_tempPath, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
                                {
                                    // The writer's block ends before the file is closed, so its
                                    // destructor still has an open file to work with.
                                    COStreamBinary out(&file);
                                    out.BeginRecordOut(kRecordName);
                                    SaveToStream(thermo, &out, temperatures);
                                }
                                // Closed first because Windows normally refuses to replace or move
                                // a file that is still open. An exception anywhere above skips
                                // Commit, and the target keeps its old content.
                                file.Close();
                                temp.Commit();
                                return TRUE;
                            });
}

BOOL CKaloTypeDrastic::Save(const CThermo*, CFile&, const double*)
{
    SetLastError(CString("Not supported"));
    return FALSE;
}

void CKaloTypeDrastic::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    UsedConverter(thermo).RawToTemperature(thermo, out, outStride, rect);
}

void CKaloTypeDrastic::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                              int outStride, const RECT* rect)
{
    // The raw values come from the caller's buffer with its own stride; the thermogram still
    // decides which converter is used.
    UsedConverter(thermo).RawToTemperature(thermo, raw, rawStride, out, outStride, rect);
}

KaloConversion CKaloTypeDrastic::GetRawToSignal(const CThermo* thermo)
{
    // This and the next three ask the same converter, so the steps from raw to temperature and
    // back belong together.
    return UsedConverter(thermo).GetRawToSignal();
}

KaloConversion CKaloTypeDrastic::GetSignalToTemperature(const CThermo* thermo)
{
    return UsedConverter(thermo).GetSignalToTemperature();
}

KaloConversion CKaloTypeDrastic::GetTemperatureToSignal(const CThermo* thermo)
{
    return UsedConverter(thermo).GetTemperatureToSignal();
}

KaloConversion CKaloTypeDrastic::GetSignalToRaw(const CThermo* thermo)
{
    return UsedConverter(thermo).GetSignalToRaw();
}

CString CKaloTypeDrastic::GetCameraName(const CThermo* thermo)
{
    if (!thermo)
        return CKaloType::GetCameraName(thermo);
    const ETPicFileType originalId = OriginalTypeId(thermo);
    // Equal ids mean there is no other type to ask. Going on with kTypeUniversal could look up
    // this type again and call this method without end.
    if (originalId == thermo->m_typeId)
        return CKaloType::GetCameraName(thermo);
    if (CKaloType* original = CKalo::GetType(originalId))
        return original->GetCameraName(thermo);
    return GetName();
}

void CKaloTypeDrastic::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    FixedExtensions("irsu", "irsu", extensions, defaultExtension);
}

BOOL CKaloTypeDrastic::GetSignature(int* offset, int* length, int, CString* bytes)
{
    return LeadingRecordSignature(kRecordName, offset, length, bytes);
}

// Builds in target a universal thermogram from the given temperatures, always with the TCONV_T1
// converter, whichever one the source uses. The two must be different objects, since target's
// header and user data are replaced while source is only read.
BOOL CKaloTypeDrastic::SaveToTPO(CThermo* target, const CThermo* source, const double* temperatures)
{
    if (!target || !source || !temperatures || target == source || source->m_width < 1 || source->m_height < 1)
        return FALSE;
    // For a source that is already universal this passes on the type recorded in it, so repeated
    // conversion does not lose where the image came from.
    const ETPicFileType originalId = OriginalTypeId(source);
    CDrasticConverter* converter = FindDrasticConverter("TCONV_T1");
    if (!converter)
        return FALSE;
    const BOOL done = RunTypeOperation(GetKaloTypeDrastic(),
                                       [&]
                                       {
                                           target->CopyHeader(source);
                                           // The stored ranges belong to the source's values, not to these.
                                           target->m_presence &=
                                               ~uint32_t(CThermo::pfCurrentRange | CThermo::pfFullRange |
                                                         CThermo::pfDisplayRange | CThermo::pfRawMinMax);
                                           target->m_typeId = kTypeUniversal;
                                           // Target is passed in both places, so Encode works with
                                           // the copied header. The header, the cleared range bits
                                           // and the type id therefore have to be set before this
                                           // call.
                                           converter->Encode(target, target, temperatures, nullptr);
                                           delete target->m_userData;
                                           target->m_userData = new CDrasticUserData(converter, originalId);
                                           return TRUE;
                                       });
    // A failed encoding may have left a partly built target, so its buffers are released before
    // the failure is returned.
    if (!done)
        target->FreeBuffers();
    return done;
}

CKaloTypeDrastic& GetKaloTypeDrastic()
{
    // Created on the first call and shared by all callers, who must not delete it.
    static CKaloTypeDrastic type;
    return type;
}

} // namespace quarnet
