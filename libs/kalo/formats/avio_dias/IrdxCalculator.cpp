/*
 * Converts between the raw values of IRDx thermograms and temperatures. A factory gathers a
 * calibration in a Staging, which is built once into a calculator and kept in the registry; a
 * thermogram carries the entry's index in m_calibrationTable. A conversion binds the thermogram to
 * its calculator and parameters, works in Kelvin inside and changes the unit at the outer edge.
 * Whole images read a cached table under the cache's lock, except thermograms with a signal array,
 * which are calculated pixel by pixel.
 */
#include "kalo/formats/avio_dias/IrdxCalculator.h"

#include "basalt/Stream.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "win/Exception.h"

#include <cstring>

namespace quarnet
{

namespace
{

constexpr double kCelsiusZero = 273.15;

float F32At(const uint8_t* p)
{
    const uint32_t bits = static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24));
    float v = 0;
    std::memcpy(&v, &bits, 4);
    return v;
}

uint16_t U16At(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

// Takes the table apart: m_minK and m_maxK from bytes 4 and 8, the first temperature from 12, the
// step from 16, then 256 raw values from byte 20 up to 532. Nothing here checks the length, so
// table must already hold kTableSize bytes; Create sees to that.
CIRDxCalcTAB_U16::CIRDxCalcTAB_U16(CIRDxCalcFactory* owner, const CString& deviceString, const CIRDxData& table)
    : m_factory(owner), m_deviceString(deviceString), m_table(table)
{
    const uint8_t* t = m_table.Bytes();
    m_minK = static_cast<double>(F32At(t + 4)) + kCelsiusZero;
    m_maxK = static_cast<double>(F32At(t + 8)) + kCelsiusZero;
    const double first = static_cast<double>(F32At(t + 12)) + kCelsiusZero;
    const float step = F32At(t + 16);
    for (int i = 0; i < 256; ++i)
    {
        // The product is rounded to float before the first temperature is added in double. With a
        // first point of 20 °C and a step of 0.5, point 10 lies at 5 + 293.15 = 298.15 K.
        const double kelvin = static_cast<double>(static_cast<float>(i) * step) + first;
        const double raw = U16At(t + 20 + 2 * i);
        m_points.AddPoint(CConversionTable::e_Forward, raw, kelvin);
        m_points.AddPoint(CConversionTable::e_Reverse, kelvin, raw);
    }
}

uint16_t CIRDxCalcTAB_U16::GetTableWord() const
{
    return U16At(m_table.Bytes());
}

// Transmission counts only when its presence flag is set, else it is 1. The ambient temperature
// goes from the current unit to Kelvin and then in reverse through the table, because the
// correction in SignalToTemperature is made on raw values, not on temperatures.
bool CIRDxCalcTAB_U16::CreateHandle(const CThermo* thermo, CTemperatureCalcHandleTAB_U16& handle) const
{
    handle.emissivity = thermo->m_emissivity;
    handle.transmission = (thermo->m_presence & CThermo::pfTransmission) ? thermo->m_transmission : 1.0;
    handle.ambientRaw = m_points.Convert(CConversionTable::e_Reverse, CurrentUnitToKelvin(thermo->m_ambient));
    return true;
}

// Undoes the mix of object and ambient, signal = te * (object - a) + a, then looks up the object's
// raw value. With a = 1000 and te = 0.5, a signal of 1500 gives 500 / 0.5 + 1000 = 2000. Without a
// handle, a = 0 and te = 1 leave the signal as it is.
double CIRDxCalcTAB_U16::SignalToTemperature(const CTemperatureCalcHandleTAB_U16* h, double signal) const
{
    const double a = h ? h->ambientRaw : 0, te = h ? h->transmission * h->emissivity : 1;
    return m_points.Convert(CConversionTable::e_Forward, (signal - a) / te + a);
}

// The inverse of SignalToTemperature, so both formulas must change together: a table value of 2000
// with a = 1000 and te = 0.5 gives 0.5 * 1000 + 1000 = 1500.
double CIRDxCalcTAB_U16::TemperatureToSignal(const CTemperatureCalcHandleTAB_U16* h, double kelvin) const
{
    const double a = h ? h->ambientRaw : 0, te = h ? h->transmission * h->emissivity : 1;
    return te * (m_points.Convert(CConversionTable::e_Reverse, kelvin) - a) + a;
}

void CIRDxCalcTAB_U16::factory::LoadCalibration(IIStream* stream, Staging& staging)
{
    CString name;
    stream->BeginCompositeIn();
    while (stream->BeginRecordIn(name))
    {
        if (name == "device_string")
            staging.deviceString = stream->ReadStr();
        else if (name == "table")
        {
            int kind = 0, length = 0;
            const void* data = nullptr;
            stream->ReadValue(kind, data, length);
            if (kind != IStream::e_Binary || length != static_cast<int>(kTableSize) || !data)
                AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath().GetString());
            staging.table = CIRDxData(data, kTableSize);
        }
        else
            stream->SkipRecord();
    }
}

void CIRDxCalcTAB_U16::factory::ReadFromFile(const CIRDxFile& file, size_t image, Staging& staging)
{
    const CIRDxData* table = file.FrameItem(image, irdx::kTable);
    // The test for an empty list must come before the size() - 1 below, which would wrap around.
    if (file.FileSections().empty() || !table)
        file.FormatError();
    const CIRDxData* device = CIRDxFile::Lookup(file.FileSections(), file.FileSections().size() - 1, irdx::kDevice);
    if (!device)
        file.FormatError();
    staging.deviceString = device->AsString();
    staging.table = *table;
}

void CIRDxCalcTAB_U16::factory::SaveCalibration(const CIRDxCalc& calc, IOStream* stream)
{
    const auto* tab = dynamic_cast<const CIRDxCalcTAB_U16*>(&calc);
    if (!tab)
        AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath().GetString());
    stream->BeginCompositeOut();
    stream->BeginRecordOut("device_string");
    stream->WriteStr(tab->GetDeviceString().GetString());
    stream->BeginRecordOut("table");
    stream->WriteBin(tab->GetTable().Bytes(), static_cast<int>(kTableSize));
    stream->EndCompositeOut();
}

void CIRDxCalcTAB_U16::factory::WriteToSection(const CIRDxCalc& calc, CIRDxSection& section)
{
    const auto* tab = dynamic_cast<const CIRDxCalcTAB_U16*>(&calc);
    if (!tab)
        AfxThrowArchiveException(CArchiveException::badIndex);
    section.Set(irdx::kCalculatorKind, CIRDxData::FromU16(GetId()));
    section.Set(irdx::kTable, tab->GetTable());
}

std::shared_ptr<CIRDxCalc> CIRDxCalcTAB_U16::factory::Create(const Staging& staging)
{
    if (staging.table.Size() != kTableSize)
        AfxThrowArchiveException(CArchiveException::badIndex);
    return std::make_shared<CIRDxCalcTAB_U16>(this, staging.deviceString, staging.table);
}

IrdxCalculatorRegistry::IrdxCalculatorRegistry() : m_fallback(std::make_shared<CIRDxCalcOnFail>())
{
    m_factories.push_back(std::make_unique<CIRDxCalcTAB_U16::factory>());
}

IrdxCalculatorRegistry& GetIrdxCalculatorRegistry()
{
    static IrdxCalculatorRegistry registry;
    return registry;
}

CIRDxCalcFactory* IrdxCalculatorRegistry::FindFactory(uint16_t kind)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& f : m_factories)
        if (f->GetId() == kind)
            return f.get();
    return nullptr;
}

std::shared_ptr<CIRDxCalc> IrdxCalculatorRegistry::Find(const CIRDxData& key, int64_t& index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (size_t i = m_entries.size(); i-- > 0;)
        if (m_entries[i].calc && m_entries[i].key == key)
        {
            index = static_cast<int64_t>(i);
            return m_entries[i].calc;
        }
    return nullptr;
}

// Appends without looking for an equal key. Entries are never erased or reordered, so an index
// handed out stays valid for the registry's life.
void IrdxCalculatorRegistry::Register(const CIRDxData& key, std::shared_ptr<CIRDxCalc> calc, int64_t& index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.push_back({key, std::move(calc)});
    index = static_cast<int64_t>(m_entries.size() - 1);
}

// Builds a calculator only when the key is new, and does so outside the lock so that other threads
// are not held up meanwhile.
std::shared_ptr<CIRDxCalc> IrdxCalculatorRegistry::GetOrCreate(CIRDxCalcFactory& factory,
                                                               const CIRDxCalcTAB_U16::Staging& staging, int64_t& index)
{
    // For the TAB_U16 factory the key is the table alone. The device string takes no part in it,
    // so an equal table yields the calculator already registered, with that one's device string.
    const CIRDxData key = factory.GetKey(staging);
    if (std::shared_ptr<CIRDxCalc> found = Find(key, index))
        return found;
    std::shared_ptr<CIRDxCalc> made = factory.Create(staging);
    // Two loads of the same new table may race here; the first registered wins.
    std::lock_guard<std::mutex> guard(m_lock);
    // Find cannot be called here: it locks m_lock, which this thread already holds and which is
    // not recursive.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].calc && m_entries[i].key == key)
        {
            index = static_cast<int64_t>(i);
            return m_entries[i].calc;
        }
    m_entries.push_back({key, made});
    index = static_cast<int64_t>(m_entries.size() - 1);
    return made;
}

// The image's kind selects the factory, which fills a Staging local to this call. An image without
// a kind, or with one no factory has, is a format error.
std::shared_ptr<CIRDxCalc> IrdxCalculatorRegistry::GetCalculator(const CIRDxFile& file, size_t image, int64_t& index)
{
    const CIRDxData* kind = file.FrameItem(image, irdx::kCalculatorKind);
    if (!kind)
        file.FormatError();
    CIRDxCalcFactory* factory = FindFactory(kind->AsU16());
    if (!factory)
        file.FormatError();
    CIRDxCalcTAB_U16::Staging staging;
    factory->ReadFromFile(file, image, staging);
    return GetOrCreate(*factory, staging, index);
}

std::shared_ptr<CIRDxCalc> IrdxCalculatorRegistry::RegisteredAt(int64_t index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (index < 0 || static_cast<uint64_t>(index) >= m_entries.size())
        return nullptr;
    return m_entries[static_cast<size_t>(index)].calc;
}

std::shared_ptr<CIRDxCalc> IrdxCalculatorRegistry::CalculatorAt(int64_t index)
{
    std::shared_ptr<CIRDxCalc> calc = RegisteredAt(index);
    return calc ? calc : m_fallback;
}

CIRDxData IrdxStreamKey(IIStream* stream)
{
    return CIRDxData::FromString(stream->GetPath());
}

// Without a thermogram the index is -1, which gives the fallback and no handle. The handle is made
// once per binding, so the ambient lookup is not repeated for every pixel; bind again after the
// thermogram's parameters change.
IrdxBoundCalculator BindIrdxCalculator(const CThermo* thermo)
{
    IrdxBoundCalculator bound;
    bound.calc = GetIrdxCalculatorRegistry().CalculatorAt(thermo ? thermo->m_calibrationTable : -1);
    if (thermo)
        bound.hasHandle = bound.calc->CreateHandle(thermo, bound.handle);
    return bound;
}

double IrdxRawToSignal(const CThermo* thermo, const double* raw)
{
    const IrdxBoundCalculator b = BindIrdxCalculator(thermo);
    return b.calc->RawToSignal(b.hasHandle ? &b.handle : nullptr, *raw);
}

double IrdxSignalToTemperature(const CThermo* thermo, const double* signal)
{
    const IrdxBoundCalculator b = BindIrdxCalculator(thermo);
    return KelvinToCurrentUnit(b.calc->SignalToTemperature(b.hasHandle ? &b.handle : nullptr, *signal));
}

double IrdxTemperatureToSignal(const CThermo* thermo, const double* temperature)
{
    const IrdxBoundCalculator b = BindIrdxCalculator(thermo);
    return b.calc->TemperatureToSignal(b.hasHandle ? &b.handle : nullptr, CurrentUnitToKelvin(*temperature));
}

double IrdxSignalToRaw(const CThermo* thermo, const double* signal)
{
    const IrdxBoundCalculator b = BindIrdxCalculator(thermo);
    return b.calc->SignalToRaw(b.hasHandle ? &b.handle : nullptr, *signal);
}

// Entry i is the temperature of raw value i, in Kelvin. The change to the current unit is left to
// ApplyIrdxTable, so the table does not depend on the display unit.
void BuildIrdxTable(int length, const CThermo* thermo, double* table)
{
    const IrdxBoundCalculator b = BindIrdxCalculator(thermo);
    for (int i = 0; i < length; ++i)
        table[i] = b.Temperature(i);
}

IrdxTableCache& GetIrdxTableCache()
{
    static IrdxTableCache cache(BuildIrdxTable);
    return cache;
}

void ClearIrdxTableCache()
{
    GetIrdxTableCache().Clear();
}

// The table belongs to the cache. Hold an IrdxTableCache::Lock from before this call to the last
// read, as ApplyIrdxTable does.
const double* GetIrdxTable(const CThermo* thermo)
{
    return GetIrdxTableCache().GetCachedConversionTable(thermo);
}

namespace
{
void ApplyIrdxTable(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride, const RECT& rect)
{
    const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
    // Moves the source to the rectangle's corner, so that source and output both start at (0, 0)
    // of local. With top 2, left 10 and a stride of 320 that is raw + 650.
    const WORD* corner = raw + static_cast<ptrdiff_t>(rect.top) * rawStride + rect.left;
    const RECT local{0, 0, width, height};
    IrdxTableCache::Lock lock(GetIrdxTableCache());
    const double* table = GetIrdxTable(thermo);
    ApplyConversionTable(rawStride, outStride, local, corner, out, table);
    ConvertTemperatureArray(out, outStride, local);
}
} // namespace

// The signal array is used when there is one, then the raw pixels. A null pointer, an empty
// rectangle or one reaching outside the image leaves out untouched.
void IrdxRawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    if (!thermo || !out || !rect || rect->left < 0 || rect->top < 0 || rect->right <= rect->left ||
        rect->bottom <= rect->top || rect->right > thermo->m_width || rect->bottom > thermo->m_height)
        return;
    const LONG width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (thermo->m_signal)
    {
        const IrdxBoundCalculator b = BindIrdxCalculator(thermo);
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x)
                out[static_cast<ptrdiff_t>(y) * outStride + x] = b.Temperature(
                    thermo->m_signal[static_cast<ptrdiff_t>(rect->top + y) * thermo->m_width + rect->left + x]);
        ConvertTemperatureArray(out, outStride, RECT{0, 0, width, height});
        return;
    }
    if (!thermo->m_raw)
    {
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x)
                out[static_cast<ptrdiff_t>(y) * outStride + x] = InvalidTemperature();
        return;
    }
    ApplyIrdxTable(thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, *rect);
}

// The rectangle counts in the caller's buffer, whose size is not known here, so the caller must
// keep it inside.
void IrdxRawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect)
{
    if (!thermo || !raw || !out || !rect || rect->right <= rect->left || rect->bottom <= rect->top)
        return;
    ApplyIrdxTable(thermo, raw, rawStride, out, outStride, *rect);
}

} // namespace quarnet
