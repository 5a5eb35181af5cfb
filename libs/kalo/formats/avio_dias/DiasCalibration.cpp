/*
 * Converts between raw counts, signals and temperatures with calibration tables read from INI
 * files or document streams. A single registry keeps one record per triple of camera id, range and
 * calibration index, and the thermogram holds just the record's slot number. Attaching a
 * calibration copies its offset and range into the thermogram; each conversion later looks the
 * record up by that number and combines it with the thermogram's emissivity, transmission and
 * ambient temperature. Rectangles of raw counts go through a cached lookup table instead of the
 * formula. Records and tables hold kelvin, and the temperature conversions hand out the current
 * unit.
 */
#include "kalo/formats/avio_dias/DiasCalibration.h"

#include "basalt/IniFile.h"
#include "basalt/Stream.h"
#include "basalt/Utils.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/CachedTableStep.h"
#include "kalo/types/KaloType.h"
#include "win/Error.h"
#include "win/Exception.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quarnet
{

namespace
{

constexpr double kCelsiusZero = 273.15;
// The limit holds for each name part by itself, not for the finished path.
constexpr int kMaxNamePart = 255;

// The folder may be read or changed only while the lock beside it is held.
struct FolderSetting
{
    std::mutex lock;
    CString folder;
};

FolderSetting& Folder()
{
    // Built on first use, which the language makes thread-safe, so it is ready even for code that
    // runs during static initialization.
    static FolderSetting setting;
    return setting;
}

// A span in Kelvin as a span in the current unit (units are affine).
double SpanToCurrentUnit(double span)
{
    // For a unit of the form a * K + b the difference cancels b and leaves a * span. Converting
    // the span directly would wrongly add b.
    return KelvinToCurrentUnit(kCelsiusZero + span) - KelvinToCurrentUnit(kCelsiusZero);
}

double SpanToKelvin(double span)
{
    return CurrentUnitToKelvin(span) - CurrentUnitToKelvin(0);
}

int ReadInt(const CIniSection& section, const char* key, int fallback)
{
    CString value;
    // The fallback covers only a missing key; a key whose text does not start with a number gives
    // 0 from atoi.
    return section.GetValueString(key, value) ? std::atoi(value.GetString()) : fallback;
}

// The numeric beginning of the value (0 when absent or not numeric).
double ReadDouble(const CIniSection& section, const char* key)
{
    CString value;
    double result = 0;
    if (section.GetValueString(key, value))
        StringToDouble(value.GetString(), &result);
    return result;
}

const CIniSection* FindSection(const CIniFile& ini, const CString& name)
{
    auto it = ini.find(name);
    return it == ini.end() ? nullptr : &it->second;
}

} // namespace

CString ExtractDiasDeviceId(const CString& text)
{
    if (text.IsEmpty())
        return CString();
    // Both markers are nine characters long and one separator follows, so the id starts at at +
    // 10: "DEVICE-ID=Y123 x" gives "Y123". Text without a marker is taken as the id itself and
    // returned unchanged.
    int at = text.Find("DEVICE-ID");
    if (at < 0)
        at = text.Find("KAMERA-ID");
    if (at < 0)
        return text;
    CString rest = text.GetLength() > at + 10 ? text.Mid(at + 10) : CString();
    rest.Trim();
    const int blank = rest.FindOneOf(" \t\r\n");
    return blank < 0 ? rest : rest.Left(blank);
}

int DiasCameraIdFromDeviceString(const CString& text)
{
    const CString device = ExtractDiasDeviceId(text);
    if (device.IsEmpty())
        return 0;
    // Tested before the digit check, which these letters would fail.
    if (device.Left(5) == "MIDAS")
        return 19;
    // Everything after the first character must be a digit: "Y12" goes on to give 9, "Y1a" gives
    // 0. A lone letter passes, as there is nothing to check.
    for (int i = 1; i < device.GetLength(); ++i)
        if (device[i] < '0' || device[i] > '9')
            return 0;
    switch (device[0])
    {
    case 'Y':
        return 9;
    case 'W':
        return 13;
    case 'X':
        return 14;
    case 'K':
        return 15;
    case 'C':
    case 'L':
        return 16;
    case 'B':
        return 17;
    case 'G':
        return 18;
    case 'S':
        return 19;
    default:
        return 0;
    }
}

CString GetDiasCalibrationFolder()
{
    // The result is copied while the guard is still held, so a concurrent SetDiasCalibrationFolder
    // cannot change the string during the copy.
    FolderSetting& setting = Folder();
    std::lock_guard<std::mutex> guard(setting.lock);
    if (!setting.folder.IsEmpty())
        return setting.folder;
    return GetPathToExe() + "/Kali_Dat";
}

void SetDiasCalibrationFolder(const CString& folder)
{
    // A new folder affects only files opened from now on; calibrations already registered are
    // found without reading their file again. An empty folder brings back the default beside the
    // program.
    FolderSetting& setting = Folder();
    std::lock_guard<std::mutex> guard(setting.lock);
    setting.folder = folder;
}

bool IsSafeDiasNamePart(const CString& text)
{
    const std::string_view s(text.GetString(), static_cast<size_t>(text.GetLength()));
    // The length 3 is given explicitly because the set contains a NUL, at which a plain string
    // literal would end. The text is likewise viewed at its full length, so an embedded NUL is
    // found. Two dots in a row are refused anywhere, even inside a name such as "a..b".
    return s.size() <= static_cast<size_t>(kMaxNamePart) && s.find_first_of(std::string_view("/\\\0", 3)) == s.npos &&
           s.find("..") == s.npos;
}

namespace
{
void CheckNamePart(const CString& text)
{
    if (!IsSafeDiasNamePart(text))
        AfxThrowFileException(CFileException::badPath, ERROR_BAD_PATHNAME, text.GetString());
}
} // namespace

CString DiasDeviceDescriptionPath(const CString& device)
{
    CheckNamePart(device);
    return GetDiasCalibrationFolder() + "/" + device + ".cfg";
}

CString DiasCalibrationPath(const CString& device, const CString& range)
{
    CheckNamePart(device);
    CheckNamePart(range);
    // Device "Y123" and range "2" give the file "Y123.tk2" in the calibration folder.
    return GetDiasCalibrationFolder() + "/" + device + ".tk" + range;
}

DiasDeviceDescription ParseDiasDeviceDescription(const CString& device, int accumulation)
{
    DiasDeviceDescription d;
    int optics = 0;
    // Values that follow from the camera are set first, so they still hold when the description
    // file cannot be read or lacks its section.
    const int camera = DiasCameraIdFromDeviceString(device);
    if (camera == 9)
    {
        d.orientation = 3, d.fovX = 43.0, d.fovY = 23.0;
        optics = 13;
    }
    else if (camera == 14)
    {
        d.orientation = 0, d.fovX = 29.0, d.fovY = 22.0;
        optics = 17;
    }
    CIniFile ini;
    try
    {
        // A device name refused by the path check throws inside this try as well and ends like an
        // unreadable file, with the camera's defaults.
        ini.Read(DiasDeviceDescriptionPath(device));
    }
    catch (CException* e)
    {
        e->Delete();
        return d;
    }
    const CIniSection* section = FindSection(ini, "Ausstattung");
    if (!section)
        return d;
    CString value;
    // A Chopper value of 200 with an accumulation of 4 gives a frame rate of 50. The test for a
    // positive accumulation also keeps the division away from zero.
    if (section->GetValueString("Chopper", value) && accumulation > 0)
        d.frameRate = static_cast<double>(std::atoi(value.GetString())) / static_cast<double>(accumulation);
    // The camera's own optics number is the fallback, so a missing key changes nothing. A number
    // other than 13 or 17 also leaves orientation and field of view as they are.
    optics = ReadInt(*section, "Optiktyp", optics);
    if (optics == 13)
        d.orientation = 3, d.fovX = 43.0, d.fovY = 23.0;
    else if (optics == 17)
        d.orientation = 0, d.fovX = 29.0, d.fovY = 22.0;
    CString xText, yText;
    double x = 0, y = 0;
    // Parsed into temporaries so that the pair is replaced only as a whole; one missing or
    // unreadable value keeps both earlier angles.
    if (section->GetValueString("FOV-X", xText) && section->GetValueString("FOV-Y", yText) &&
        StringToDouble(xText.GetString(), &x) && StringToDouble(yText.GetString(), &y))
    {
        d.fovX = x;
        d.fovY = y;
    }
    return d;
}

void ApplyDiasOrientation(int orientation, int width, int height, WORD* pixels)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    const size_t w = static_cast<size_t>(width);
    // Bit 0 mirrors each row and bit 1 swaps top and bottom, so orientation 3 turns the image by
    // 180 degrees in place.
    if (orientation & 1)
        for (int y = 0; y < height; ++y)
        {
            WORD* row = pixels + static_cast<size_t>(y) * w;
            std::reverse(row, row + w);
        }
    // Only the upper half is walked, since going on would swap the rows back. With an odd height
    // the middle row stays where it is.
    if (orientation & 2)
        for (int y = 0; y < height / 2; ++y)
            std::swap_ranges(pixels + static_cast<size_t>(y) * w, pixels + static_cast<size_t>(y + 1) * w,
                             pixels + static_cast<size_t>(height - 1 - y) * w);
}

DiasCalibrationRegistry& DiasCalibrationRegistry::Instance()
{
    static DiasCalibrationRegistry registry;
    return registry;
}

DiasCalibrationPtr DiasCalibrationRegistry::Register(std::shared_ptr<DiasCalibration> record, bool* added)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The record already registered wins and the one passed in is not stored, so callers must go
    // on with the returned pointer, whose index is valid.
    for (const DiasCalibrationPtr& slot : m_slots)
        if (slot && slot->SameTriple(*record))
        {
            if (added)
                *added = false;
            return slot;
        }
    // The slot position is the index that thermograms keep, and it is set under the lock before
    // the record becomes visible to others.
    record->index = static_cast<int64_t>(m_slots.size());
    m_slots.push_back(record);
    if (added)
        *added = true;
    return record;
}

bool DiasCalibrationRegistry::Unregister(int64_t index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (index < 0 || static_cast<uint64_t>(index) >= m_slots.size() || !m_slots[static_cast<size_t>(index)])
        return false;
    // Only the last slot may be removed; any other is just emptied, because shifting the slots
    // would change the index of the records behind it. Whoever still holds a pointer to the record
    // keeps it alive.
    if (static_cast<size_t>(index) + 1 == m_slots.size())
        m_slots.pop_back();
    else
        m_slots[static_cast<size_t>(index)].reset();
    return true;
}

DiasCalibrationPtr DiasCalibrationRegistry::Lookup(int64_t index) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (index < 0 || static_cast<uint64_t>(index) >= m_slots.size())
        return nullptr;
    return m_slots[static_cast<size_t>(index)];
}

DiasCalibrationPtr DiasCalibrationRegistry::Find(const CString& kameraId, const CString& tRange,
                                                 const CString& kaliIndex) const
{
    // Carries just the triple, so that SameTriple alone decides what counts as the same
    // calibration.
    DiasCalibration probe;
    probe.kameraId = kameraId;
    probe.tRange = tRange;
    probe.kaliIndex = kaliIndex;
    std::lock_guard<std::mutex> guard(m_lock);
    for (const DiasCalibrationPtr& slot : m_slots)
        if (slot && slot->SameTriple(probe))
            return slot;
    return nullptr;
}

namespace
{

bool TableUsable(const CConversionTable& table)
{
    return table.GetPointCount(CConversionTable::e_Forward) >= 2 &&
           table.GetPointCount(CConversionTable::e_Reverse) >= 3;
}

// Builds the record from the calibration file; null when the file lacks what is needed. The INI
// reader's file error propagates.
std::shared_ptr<DiasCalibration> ReadDiasCalibrationFile(const CString& device, const CString& range, const CString& k)
{
    auto record = std::make_shared<DiasCalibration>();
    record->kameraId = device;
    record->tRange = range;
    record->kaliIndex = k;
    CIniFile ini;
    ini.Read(DiasCalibrationPath(device, range));
    if (const CIniSection* start = FindSection(ini, "START" + k))
        record->offset = ReadInt(*start, "Offset", 0);
    // This section holds the curve itself, so without it there is no record, whereas a missing
    // START section only leaves the offset at its default.
    const CIniSection* tkl = FindSection(ini, "TKL" + k);
    if (!tkl)
        return nullptr;
    for (const auto& [key, value] : *tkl)
    {
        // Keys are whole degrees Celsius and values raw counts. The entry 25 = 1200 adds the point
        // 1200 to 298.15 K in the forward direction and 298.15 K to 1200 in the reverse one.
        const double kelvin = std::atoi(key.GetString()) + kCelsiusZero;
        const double raw = std::atoi(value.GetString());
        record->table.AddPoint(CConversionTable::e_Forward, raw, kelvin);
        record->table.AddPoint(CConversionTable::e_Reverse, kelvin, raw);
    }
    if (!TableUsable(record->table))
        return nullptr;
    static const CIniSection empty;
    const CIniSection* limits = FindSection(ini, "GRENZEN" + k);
    if (!limits)
        limits = &empty;
    const double tMin = ReadDouble(*limits, "TEMPmin"), tMax = ReadDouble(*limits, "TEMPmax");
    if (tMax < tMin)
        return nullptr;
    record->fullMinK = tMin + kCelsiusZero;
    record->fullMaxK = tMax + kCelsiusZero;
    // Limits of 0 and 200 degrees with a radiation span of 4000 give a resolution of 0.05 K. A
    // span that is missing, zero or negative is replaced by 4096, which also prevents a division
    // by zero.
    int span = ReadInt(*limits, "RADMax", 0) - ReadInt(*limits, "RADMin", 0);
    if (span <= 0)
        span = 4096;
    record->resolutionK = (record->fullMaxK - record->fullMinK) / span;
    return record;
}

void ApplyRecord(const DiasCalibration& record, CThermo* thermo)
{
    thermo->m_calibrationTable = record.index;
    // The conversions take the offset from here and not from the record, so changing m_A[1] shifts
    // the results of this thermogram alone.
    thermo->m_A[1] = static_cast<float>(record.offset);
    thermo->m_fullMax = KelvinToCurrentUnit(record.fullMaxK);
    thermo->m_fullMin = KelvinToCurrentUnit(record.fullMinK);
    thermo->m_sensitivity = SpanToCurrentUnit(record.resolutionK);
    thermo->m_presence |= CThermo::pfFullRange | CThermo::pfSensitivity;
}

} // namespace

int AttachDiasCalibration(CKaloType* type, CThermo* thermo, const CString& device, const CString& range,
                          const CString& kaliIndex)
{
    DiasCalibrationRegistry& registry = DiasCalibrationRegistry::Instance();
    DiasCalibrationPtr record = registry.Find(device, range, kaliIndex);
    if (!record)
    {
        // The record is complete before anyone can see it: a concurrent attach of the same
        // triple either finds nothing and reads the file too, or gets this finished record.
        std::shared_ptr<DiasCalibration> made;
        try
        {
            made = ReadDiasCalibrationFile(device, range, kaliIndex);
        }
        catch (CException* e)
        {
            // The error has to be handed over before Delete, after which the exception object is
            // gone.
            if (type)
                type->SetLastError(e);
            e->Delete();
            return 0;
        }
        // The file could be read but lacks a usable table or range; this returns 0 without setting
        // a last error.
        if (!made)
            return 0;
        // Another thread may have registered the same triple since the search; the returned record
        // is the one whose index may go into the thermogram.
        record = registry.Register(made);
    }
    ApplyRecord(*record, thermo);
    return 1;
}

DiasCalibrationPtr LoadDiasCalibration(IIStream* stream)
{
    auto record = std::make_shared<DiasCalibration>();
    // Held in locals until the loop is done, since the records may come in any order and are
    // converted to kelvin only after the check.
    double fullMin = 0, fullMax = 0, resolution = 0;
    CString name;
    stream->BeginCompositeIn();
    while (stream->BeginRecordIn(name))
    {
        if (name == "kamera_id")
            record->kameraId = stream->ReadStr();
        else if (name == "t_range")
            record->tRange = stream->ReadStr();
        else if (name == "kali_index")
            record->kaliIndex = stream->ReadStr();
        else if (name == "full_min")
            fullMin = stream->ReadDbl();
        else if (name == "full_max")
            fullMax = stream->ReadDbl();
        else if (name == "temp_resolution")
            resolution = stream->ReadDbl();
        else if (name == "offset")
            record->offset = stream->ReadInt();
        else if (name == "table")
            record->table.Load(stream);
        else
            stream->SkipRecord();
    }
    // Written as a negated less-than so that a NaN limit is refused too.
    if (record->kameraId.IsEmpty() || record->tRange.IsEmpty() || !(fullMin < fullMax) || !TableUsable(record->table))
        AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath().GetString());
    // The stream holds the range in the unit current when it was written, as before.
    record->fullMinK = CurrentUnitToKelvin(fullMin);
    record->fullMaxK = CurrentUnitToKelvin(fullMax);
    record->resolutionK = SpanToKelvin(resolution);
    // If the triple is already registered, the table just read is dropped in favour of the one in
    // use.
    return DiasCalibrationRegistry::Instance().Register(record);
}

void SaveDiasCalibration(const CThermo* thermo, IOStream* stream)
{
    // Opened and closed even when no record is attached, so the stream gets a complete, empty
    // composite.
    stream->BeginCompositeOut();
    if (DiasCalibrationPtr record = DiasCalibrationRegistry::Instance().Lookup(thermo->m_calibrationTable))
    {
        stream->BeginRecordOut("kamera_id");
        stream->WriteStr(record->kameraId.GetString());
        stream->BeginRecordOut("t_range");
        stream->WriteStr(record->tRange.GetString());
        stream->BeginRecordOut("kali_index");
        stream->WriteStr(record->kaliIndex.GetString());
        stream->BeginRecordOut("full_min");
        stream->WriteDbl(KelvinToCurrentUnit(record->fullMinK));
        stream->BeginRecordOut("full_max");
        stream->WriteDbl(KelvinToCurrentUnit(record->fullMaxK));
        stream->BeginRecordOut("offset");
        stream->WriteInt(record->offset);
        stream->BeginRecordOut("temp_resolution");
        stream->WriteDbl(SpanToCurrentUnit(record->resolutionK));
        stream->BeginRecordOut("table");
        record->table.Save(stream);
    }
    stream->EndCompositeOut();
}

DiasConversionContext MakeDiasConversionContext(const CThermo* thermo)
{
    // The early returns leave the record null, which the conversions test before using the other
    // fields. Holding the pointer in the context keeps the calibration alive during a conversion
    // even if it is unregistered meanwhile.
    DiasConversionContext c;
    if (!thermo)
        return c;
    c.record = DiasCalibrationRegistry::Instance().Lookup(thermo->m_calibrationTable);
    if (!c.record)
        return c;
    c.offset = static_cast<double>(thermo->m_A[1]);
    const double ambientRaw =
        c.record->table.Convert(CConversionTable::e_Reverse, CurrentUnitToKelvin(thermo->m_ambient));
    c.ambientSignal = ambientRaw - c.offset;
    // The share of the object's own signal in what is measured; the ambient signal makes up the
    // rest.
    c.factor = thermo->m_emissivity * thermo->m_transmission;
    return c;
}

namespace
{
// The raw value the calibration table is read at for an object signal.
double EffectiveRaw(const DiasConversionContext& c, double signal)
{
    // Removes the ambient share and puts the offset back. With ambient signal 100, factor 0.5 and
    // offset 20, a signal of 150 gives (150 - 100) / 0.5 + 100 + 20 = 220.
    return (signal - c.ambientSignal) / c.factor + c.ambientSignal + c.offset;
}
} // namespace

double DiasRawToSignal(const CThermo* thermo, const double* raw)
{
    return *raw - static_cast<double>(thermo->m_A[1]);
}

double DiasSignalToTemperature(const CThermo* thermo, const double* signal)
{
    // Each call builds the context anew, with a locked registry lookup and a table conversion for
    // the ambient value, so loops over many pixels should build it once instead.
    const DiasConversionContext c = MakeDiasConversionContext(thermo);
    if (!c.record)
        return InvalidTemperature();
    return KelvinToCurrentUnit(c.record->table.Convert(CConversionTable::e_Forward, EffectiveRaw(c, *signal)));
}

double DiasTemperatureToSignal(const CThermo* thermo, const double* temperature)
{
    const DiasConversionContext c = MakeDiasConversionContext(thermo);
    if (!c.record)
        return 0;
    const double r = c.record->table.Convert(CConversionTable::e_Reverse, CurrentUnitToKelvin(*temperature));
    // The inverse of EffectiveRaw: with the same numbers, 220 gives (220 - 20 - 100) * 0.5 + 100 =
    // 150.
    return (r - c.offset - c.ambientSignal) * c.factor + c.ambientSignal;
}

double DiasSignalToRaw(const CThermo* thermo, const double* signal)
{
    return *signal + static_cast<double>(thermo->m_A[1]);
}

double DiasTemperatureToSignalValue(const CThermo* thermo, double temperature)
{
    return DiasTemperatureToSignal(thermo, &temperature);
}

double DiasSignalToTemperatureValue(const CThermo* thermo, double signal)
{
    return DiasSignalToTemperature(thermo, &signal);
}

void BuildDiasTable(int length, const CThermo* thermo, double* table)
{
    // Built once for the whole table. The entries stay in kelvin, because ApplyCachedTable
    // converts to the current unit after the lookup.
    const DiasConversionContext c = MakeDiasConversionContext(thermo);
    for (int i = 0; i < length; ++i)
        table[i] =
            c.record ? c.record->table.Convert(CConversionTable::e_Forward, EffectiveRaw(c, i)) : InvalidTemperature();
}

DiasTableCache& GetDiasTableCache()
{
    static DiasTableCache cache(BuildDiasTable);
    return cache;
}

void ClearDiasTableCache()
{
    GetDiasTableCache().Clear();
}

const double* GetDiasTable(const CThermo* thermo)
{
    return GetDiasTableCache().GetCachedConversionTable(thermo);
}

namespace
{

bool UsableRect(const CThermo* thermo, const double* out, const RECT* rect)
{
    // Right and bottom are exclusive, so they may equal the image size; an empty rectangle is
    // refused.
    return thermo && out && rect && rect->left >= 0 && rect->top >= 0 && rect->right > rect->left &&
           rect->bottom > rect->top && rect->right <= thermo->m_width && rect->bottom <= thermo->m_height;
}

} // namespace

void DiasRawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    if (!UsableRect(thermo, out, rect))
        return;
    const LONG width = rect->right - rect->left, height = rect->bottom - rect->top;
    const DiasConversionContext c = MakeDiasConversionContext(thermo);
    if (!c.record || (!thermo->m_signal && !thermo->m_raw))
    {
        FillInvalidBlock(out, outStride, width, height);
        return;
    }
    // Signal values take precedence over raw counts when both are there. They still contain the
    // offset, which is taken off here because EffectiveRaw adds it again.
    if (thermo->m_signal)
    {
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x)
            {
                const double v =
                    thermo->m_signal[static_cast<ptrdiff_t>(rect->top + y) * thermo->m_width + rect->left + x];
                out[static_cast<ptrdiff_t>(y) * outStride + x] =
                    c.record->table.Convert(CConversionTable::e_Forward, EffectiveRaw(c, v - c.offset));
            }
        ConvertTemperatureArray(out, outStride, RECT{0, 0, width, height});
        return;
    }
    ApplyCachedTable(GetDiasTableCache(), thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, *rect);
}

void DiasRawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect)
{
    // The rectangle is not compared with the thermogram's size, as the buffer has its own row
    // length; the caller must make sure that it lies within raw.
    if (!thermo || !out || !rect || rect->right <= rect->left || rect->bottom <= rect->top)
        return;
    // The context is built only to learn whether a calibration is attached; without one the block
    // is filled with the invalid marker.
    if (!raw || !MakeDiasConversionContext(thermo).record)
    {
        FillInvalidBlock(out, outStride, rect->right - rect->left, rect->bottom - rect->top);
        return;
    }
    ApplyCachedTable(GetDiasTableCache(), thermo, raw, rawStride, out, outStride, *rect);
}

} // namespace quarnet
