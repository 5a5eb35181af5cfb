#include "kalo/formats/flir_nec/FlirComponentConversion.h"

#include "basalt/ConversionTable.h"
#include "com/ComError.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/FlirIRImage.h"
#include "kalo/formats/flir_nec/KaloTypeFLIR_OCX.h"

#include <cmath>
#include <map>
#include <memory>

namespace quarnet
{

namespace
{

constexpr int kCapacity = CConversionTableCache::kCapacity;
constexpr int kRawValues = CConversionTableCache::kTableLength;

// A process-wide cache of tables of one kind, the least recently used dropped first.
template <class Table> class TableCache
{
public:
    TableCache() { InitializeCriticalSection(&m_lock); }
    ~TableCache()
    {
        m_entries.clear();
        DeleteCriticalSection(&m_lock);
    }
    TableCache(const TableCache&) = delete;
    TableCache& operator=(const TableCache&) = delete;

    CRITICAL_SECTION* Lock() { return &m_lock; }

    // The table of the thermogram's key, built by build on a miss; under the cache's lock, which
    // the caller keeps while it uses the table.
    template <class Build> const Table& Get(const CThermo* thermo, Build&& build)
    {
        EnterCriticalSection(&m_lock);
        struct Leave
        {
            CRITICAL_SECTION* lock;
            ~Leave() { LeaveCriticalSection(lock); }
        } leave{&m_lock};
        const int64_t stamp = ++m_counter;
        FlirComponentKey key = FlirComponentKey::FromThermo(thermo);
        auto found = m_entries.find(key);
        if (found != m_entries.end())
        {
            found->second.stamp = stamp;
            return *found->second.table;
        }
        std::unique_ptr<Table> table = build(thermo);
        if (m_entries.size() >= static_cast<size_t>(kCapacity))
        {
            auto oldest = m_entries.begin();
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
                if (it->second.stamp < oldest->second.stamp)
                    oldest = it;
            m_entries.erase(oldest);
        }
        Entry& entry = m_entries[std::move(key)];
        entry.table = std::move(table);
        entry.stamp = stamp;
        return *entry.table;
    }

    size_t Count()
    {
        EnterCriticalSection(&m_lock);
        const size_t count = m_entries.size();
        LeaveCriticalSection(&m_lock);
        return count;
    }
    bool Contains(const CThermo* thermo)
    {
        EnterCriticalSection(&m_lock);
        const bool found = m_entries.count(FlirComponentKey::FromThermo(thermo)) != 0;
        LeaveCriticalSection(&m_lock);
        return found;
    }
    void Clear()
    {
        EnterCriticalSection(&m_lock);
        m_entries.clear();
        m_counter = 0;
        LeaveCriticalSection(&m_lock);
    }

private:
    struct Entry
    {
        std::unique_ptr<Table> table;
        int64_t stamp = 0;
    };
    CRITICAL_SECTION m_lock;
    std::map<FlirComponentKey, Entry> m_entries;
    int64_t m_counter = 0;
};

struct RawTable
{
    double values[kRawValues];
};

TableCache<CConversionTable>& LevelTables()
{
    static TableCache<CConversionTable> cache;
    return cache;
}

TableCache<RawTable>& RawTables()
{
    static TableCache<RawTable> cache;
    return cache;
}

// -1, 0 or 1; values closer than 1e-5 compare equal.
int CompareWithTolerance(double a, double b)
{
    if (std::fabs(a - b) < 1e-5)
        return 0;
    return a < b ? -1 : 1;
}

template <class T> int Compare(const T& a, const T& b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

std::unique_ptr<CConversionTable> BuildLevelTable(const CThermo* thermo)
{
    auto table = std::make_unique<CConversionTable>();
    if (const CKaloTypeFLIR_OCX::UserData* data = CKaloTypeFLIR_OCX::GetUserData(thermo))
    {
        CFlirIRImage& image = *data->m_image;
        CFlirIRImage::Lock lock(image);
        FlirComponentParameters previous;
        // A component that stops answering leaves the points it gave.
        try
        {
            SetComponentParameters(image, thermo, &previous);
            image.FillConversionTable(*table);
        }
        catch (const _com_error&)
        {
        }
        try
        {
            RestoreComponentParameters(image, previous);
        }
        catch (const _com_error&)
        {
        }
    }
    // Without a single temperature from the component the scale is a plain 0 to 100 degrees over
    // the whole raw range; real points, however few, are never mixed with it.
    if (table->GetPointCount(CConversionTable::e_Forward) == 0)
    {
        *table = CConversionTable();
        table->AddPoint(CConversionTable::e_Forward, 0, 0);
        table->AddPoint(CConversionTable::e_Forward, 65535, 100);
        table->AddPoint(CConversionTable::e_Reverse, 0, 0);
        table->AddPoint(CConversionTable::e_Reverse, 100, 65535);
    }
    return table;
}

std::unique_ptr<RawTable> BuildRawTable(const CThermo* thermo)
{
    auto table = std::make_unique<RawTable>();
    FlirLevelTableLock lock;
    const CConversionTable& levels = GetLevelTable(thermo);
    for (int i = 0; i < kRawValues; ++i)
        table->values[i] = LevelTableTemperature(levels, i);
    return table;
}

} // namespace

FlirComponentKey FlirComponentKey::FromThermo(const CThermo* thermo)
{
    FlirComponentKey key;
    key.extOptTemperature = thermo->m_extOptTemperature;
    key.extOptTransmission = thermo->m_extOptTransmission;
    if (const CKaloTypeFLIR_OCX::UserData* data = CKaloTypeFLIR_OCX::GetUserData(thermo))
        key.path = data->m_image->GetPath();
    key.correctionMode = thermo->m_correctionMode;
    key.atmosphere = thermo->m_atmosphere;
    key.distance = thermo->m_distance;
    key.humidity = thermo->m_humidity;
    key.calibration = ConversionKey::FromThermo(thermo);
    return key;
}

bool FlirComponentKey::operator<(const FlirComponentKey& o) const
{
    for (int c : {CompareWithTolerance(extOptTemperature, o.extOptTemperature),
                  CompareWithTolerance(extOptTransmission, o.extOptTransmission), Compare(path, o.path),
                  Compare(correctionMode, o.correctionMode), Compare(atmosphere, o.atmosphere),
                  Compare(distance, o.distance), Compare(humidity, o.humidity)})
        if (c != 0)
            return c < 0;
    return calibration < o.calibration;
}

double ComponentToCurrentUnit(double celsius)
{
    return KelvinToCurrentUnit(celsius + 273.15);
}

double CurrentUnitToComponent(double value)
{
    return CurrentUnitToKelvin(value) - 273.15;
}

void SetComponentParameters(CFlirIRImage& image, const CThermo* thermo, FlirComponentParameters* previous)
{
    auto set = [&](int index, double value) { previous->emplace_back(index, image.SetObjectParameter(index, value)); };
    const int mode = thermo->m_correctionMode;
    if (mode < 0 || mode > 2)
        return;
    set(CFlirIRImage::opEmissivity, thermo->m_emissivity);
    set(CFlirIRImage::opReflectedTemperature, CurrentUnitToComponent(thermo->m_ambient));
    if (mode == 0)
    {
        set(CFlirIRImage::opTransmission, 1.0);
        set(CFlirIRImage::opExtOptTransmission, 1.0);
        return;
    }
    set(CFlirIRImage::opTransmission, mode == 1 ? thermo->m_transmission : 0.0);
    set(CFlirIRImage::opAtmosphereTemperature, CurrentUnitToComponent(thermo->m_atmosphere));
    if (mode == 2)
    {
        set(CFlirIRImage::opDistance, thermo->m_distance);
        set(CFlirIRImage::opHumidity, thermo->m_humidity);
    }
    set(CFlirIRImage::opExtOptTemperature, CurrentUnitToComponent(thermo->m_extOptTemperature));
    set(CFlirIRImage::opExtOptTransmission, thermo->m_extOptTransmission);
}

void RestoreComponentParameters(CFlirIRImage& image, const FlirComponentParameters& previous)
{
    for (const auto& [index, value] : previous)
        image.SetObjectParameter(index, value);
}

FlirLevelTableLock::FlirLevelTableLock()
{
    EnterCriticalSection(LevelTables().Lock());
}

FlirLevelTableLock::~FlirLevelTableLock()
{
    LeaveCriticalSection(LevelTables().Lock());
}

FlirRawTableLock::FlirRawTableLock()
{
    EnterCriticalSection(RawTables().Lock());
}

FlirRawTableLock::~FlirRawTableLock()
{
    LeaveCriticalSection(RawTables().Lock());
}

const CConversionTable& GetLevelTable(const CThermo* thermo)
{
    return LevelTables().Get(thermo, BuildLevelTable);
}

const double* GetRawLookupTable(const CThermo* thermo)
{
    return RawTables().Get(thermo, BuildRawTable).values;
}

double LevelTableTemperature(const CConversionTable& table, double level)
{
    return ComponentToCurrentUnit(table.Convert(CConversionTable::e_Forward, level));
}

double LevelTableLevel(const CConversionTable& table, double temperature)
{
    return table.Convert(CConversionTable::e_Reverse, CurrentUnitToComponent(temperature));
}

size_t FlirLevelTableCount()
{
    return LevelTables().Count();
}

size_t FlirRawTableCount()
{
    return RawTables().Count();
}

bool HasFlirLevelTable(const CThermo* thermo)
{
    return LevelTables().Contains(thermo);
}

void ClearFlirComponentTables()
{
    FlirRawTableLock raw;
    FlirLevelTableLock levels;
    RawTables().Clear();
    LevelTables().Clear();
}

// ---- the image type's conversions ----

namespace
{

void FillInvalid(double* out, int outStride, const RECT* rect)
{
    for (LONG y = rect->top; y < rect->bottom; ++y)
        for (LONG x = rect->left; x < rect->right; ++x)
            out[static_cast<size_t>(y - rect->top) * outStride + (x - rect->left)] = InvalidTemperature();
}

double IdentityFn(const CThermo*, const double* value)
{
    return *value;
}

double LevelToTemperatureFn(const CThermo* thermo, const double* level)
{
    if (!CKaloTypeFLIR_OCX::GetUserData(thermo))
        return InvalidTemperature();
    FlirLevelTableLock lock;
    return LevelTableTemperature(GetLevelTable(thermo), *level);
}

double TemperatureToLevelFn(const CThermo* thermo, const double* temperature)
{
    if (!CKaloTypeFLIR_OCX::GetUserData(thermo))
        return 0.0;
    FlirLevelTableLock lock;
    return LevelTableLevel(GetLevelTable(thermo), *temperature);
}

} // namespace

void CKaloTypeFLIR_OCX::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    if (!out || !rect)
        return;
    const UserData* data = GetUserData(thermo);
    if (!data)
    {
        FillInvalid(out, outStride, rect);
        return;
    }
    const size_t width = static_cast<size_t>(std::max(0, thermo->m_width));
    const size_t height = static_cast<size_t>(std::max(0, thermo->m_height));
    FlirLevelTableLock lock;
    const CConversionTable& table = GetLevelTable(thermo);
    CFlirIRImage& image = *data->m_image;
    CFlirIRImage::Lock imageLock(image);
    const std::vector<float>& levels = image.GetValues();
    for (LONG y = rect->top; y < rect->bottom; ++y)
        for (LONG x = rect->left; x < rect->right; ++x)
        {
            double& target = out[static_cast<size_t>(y - rect->top) * outStride + (x - rect->left)];
            const size_t at = static_cast<size_t>(y) * width + static_cast<size_t>(x);
            if (x < 0 || y < 0 || static_cast<size_t>(x) >= width || static_cast<size_t>(y) >= height)
                target = InvalidTemperature();
            else if (thermo->m_signal)
                target = LevelTableTemperature(table, thermo->m_signal[at]);
            else if (at < levels.size())
                target = LevelTableTemperature(table, levels[at]);
            else
                target = InvalidTemperature();
        }
}

void CKaloTypeFLIR_OCX::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                               int outStride, const RECT* rect)
{
    if (!out || !rect)
        return;
    if (!raw || !GetUserData(thermo))
    {
        FillInvalid(out, outStride, rect);
        return;
    }
    FlirRawTableLock lock;
    const double* table = GetRawLookupTable(thermo);
    for (LONG y = rect->top; y < rect->bottom; ++y)
    {
        const WORD* in = raw + static_cast<ptrdiff_t>(y) * rawStride;
        double* row = out + static_cast<size_t>(y - rect->top) * outStride;
        for (LONG x = rect->left; x < rect->right; ++x)
            row[x - rect->left] = table[in[x]];
    }
}

KaloConversion CKaloTypeFLIR_OCX::GetRawToSignal(const CThermo*)
{
    return IdentityFn;
}

KaloConversion CKaloTypeFLIR_OCX::GetSignalToRaw(const CThermo*)
{
    return IdentityFn;
}

KaloConversion CKaloTypeFLIR_OCX::GetSignalToTemperature(const CThermo*)
{
    return LevelToTemperatureFn;
}

KaloConversion CKaloTypeFLIR_OCX::GetTemperatureToSignal(const CThermo*)
{
    return TemperatureToLevelFn;
}

double CKaloTypeFLIR_OCX::GetPixelTemperature(const CThermo* thermo, int x, int y)
{
    const UserData* data = GetUserData(thermo);
    if (!data)
        return CKaloType::GetPixelTemperature(thermo, x, y);
    if (x < 0 || y < 0 || x >= thermo->m_width || y >= thermo->m_height)
        return InvalidTemperature();
    FlirLevelTableLock lock;
    const CConversionTable& table = GetLevelTable(thermo);
    CFlirIRImage& image = *data->m_image;
    CFlirIRImage::Lock imageLock(image);
    const size_t at = static_cast<size_t>(thermo->m_width) * static_cast<size_t>(y) + static_cast<size_t>(x);
    const std::vector<float>& levels = image.GetValues();
    return at < levels.size() ? LevelTableTemperature(table, levels[at]) : InvalidTemperature();
}

} // namespace quarnet
