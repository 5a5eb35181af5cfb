/*
 * Converts levels and raw values to temperatures and back through two layers of cached tables. On
 * a miss the level layer has the component fill a table in Celsius under the thermogram's
 * parameters, and the raw layer expands that table into one current-unit temperature per 16-bit
 * value. Whole images, pixels and single values go through the level table, raw buffers through
 * the raw table. Callers take the matching lock before the lookup and keep it until the last use
 * of the table.
 */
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

// Declared ahead because the cache below is constructed with its builder, while the builder needs
// helpers defined later.
void BuildLevelTable(int length, const CThermo* thermo, CConversionTable* table);

// Each entry holds one level table.
CConversionTableCacheT<FlirComponentKey, CConversionTable>& LevelTables()
{
    static CConversionTableCacheT<FlirComponentKey, CConversionTable> cache(BuildLevelTable, 1, kCapacity);
    return cache;
}

void BuildRawTable(int length, const CThermo* thermo, double* table);

CConversionTableCacheT<FlirComponentKey>& RawTables()
{
    static CConversionTableCacheT<FlirComponentKey> cache(BuildRawTable, kRawValues, kCapacity);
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

void BuildLevelTable(int, const CThermo* thermo, CConversionTable* table)
{
    if (const CKaloTypeFLIR_OCX::UserData* data = CKaloTypeFLIR_OCX::GetUserData(thermo))
    {
        CFlirIRImage& image = *data->m_image;
        // Held from the first parameter change to the last restore, so that other holders of this
        // lock never see the image with this thermogram's temporary parameters.
        CFlirIRImage::Lock lock(image);
        // Lives outside the try block: if setting fails halfway, it still lists the values already
        // replaced, and those are put back below.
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
        // A try block of its own, so the restore also runs after a failed set or fill, and its own
        // failure does not discard the points gathered.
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
        // The points are in Celsius like the component's, since LevelTableTemperature converts to
        // the current unit afterwards. Both directions get the same two pairs, so 65535 gives 100
        // and 100 gives 65535.
        table->AddPoint(CConversionTable::e_Forward, 0, 0);
        table->AddPoint(CConversionTable::e_Forward, 65535, 100);
        table->AddPoint(CConversionTable::e_Reverse, 0, 0);
        table->AddPoint(CConversionTable::e_Reverse, 100, 65535);
    }
}

// Entry i is the temperature of raw value i through the level table.
void BuildRawTable(int length, const CThermo* thermo, double* table)
{
    // The caller already holds the raw-table lock, so this follows the raw-then-level order. It
    // spans the loop because levels refers to a cache entry that an eviction would free.
    FlirLevelTableLock lock;
    const CConversionTable& levels = GetLevelTable(thermo);
    for (int i = 0; i < length; ++i)
        table[i] = LevelTableTemperature(levels, i);
}

} // namespace

FlirComponentKey FlirComponentKey::FromThermo(const CThermo* thermo)
{
    // Whatever SetComponentParameters reads from the thermogram has to be covered here or by
    // ConversionKey; otherwise a changed parameter would find a table built for the old value.
    // Without user data the path stays empty.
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
    // The first difference decides. External-optics temperatures 20.000001 and 20.000004 differ by
    // 3e-6 and count as equal, so the comparison moves on to the transmission and then the path.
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
    // The unit helpers work in kelvin, so 25 degrees from the component goes in as 298.15.
    return KelvinToCurrentUnit(celsius + 273.15);
}

double CurrentUnitToComponent(double value)
{
    return CurrentUnitToKelvin(value) - 273.15;
}

void SetComponentParameters(CFlirIRImage& image, const CThermo* thermo, FlirComponentParameters* previous)
{
    // SetObjectParameter returns the value it replaces. When it throws, nothing is appended, so
    // previous lists only the changes that succeeded.
    auto set = [&](int index, double value) { previous->emplace_back(index, image.SetObjectParameter(index, value)); };
    const int mode = thermo->m_correctionMode;
    // An unknown mode changes nothing, and the component then answers with the parameters it
    // already has.
    if (mode < 0 || mode > 2)
        return;
    set(CFlirIRImage::opEmissivity, thermo->m_emissivity);
    set(CFlirIRImage::opReflectedTemperature, CurrentUnitToComponent(thermo->m_ambient));
    // Mode 0 neutralises both transmissions with 1.0 and leaves the atmosphere, distance, humidity
    // and external-optics temperature as they were.
    if (mode == 0)
    {
        set(CFlirIRImage::opTransmission, 1.0);
        set(CFlirIRImage::opExtOptTransmission, 1.0);
        return;
    }
    set(CFlirIRImage::opTransmission, mode == 1 ? thermo->m_transmission : 0.0);
    set(CFlirIRImage::opAtmosphereTemperature, CurrentUnitToComponent(thermo->m_atmosphere));
    // Mode 2 goes with the transmission of 0.0 set above and supplies distance and humidity; mode
    // 1 passes the thermogram's own transmission and leaves these two untouched.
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
    // Going forward is enough because SetComponentParameters sets an index at most once per call.
    // If one were set twice, this order would leave the intermediate value in place.
    for (const auto& [index, value] : previous)
        image.SetObjectParameter(index, value);
}

FlirLevelTableLock::FlirLevelTableLock()
{
    EnterCriticalSection(LevelTables().GetCriticalSection());
}

FlirLevelTableLock::~FlirLevelTableLock()
{
    LeaveCriticalSection(LevelTables().GetCriticalSection());
}

FlirRawTableLock::FlirRawTableLock()
{
    EnterCriticalSection(RawTables().GetCriticalSection());
}

FlirRawTableLock::~FlirRawTableLock()
{
    LeaveCriticalSection(RawTables().GetCriticalSection());
}

const CConversionTable& GetLevelTable(const CThermo* thermo)
{
    // An entry is an array of one table, hence the dereference.
    return *LevelTables().GetCachedConversionTable(thermo);
}

const double* GetRawLookupTable(const CThermo* thermo)
{
    // A miss runs BuildRawTable, which takes the level-table lock and perhaps the image's. That is
    // why code already holding either of those must not start here.
    return RawTables().GetCachedConversionTable(thermo);
}

double LevelTableTemperature(const CConversionTable& table, double level)
{
    return ComponentToCurrentUnit(table.Convert(CConversionTable::e_Forward, level));
}

double LevelTableLevel(const CConversionTable& table, double temperature)
{
    // The reverse points are keyed by Celsius, so the unit conversion comes before the lookup here
    // and after it in LevelTableTemperature.
    return table.Convert(CConversionTable::e_Reverse, CurrentUnitToComponent(temperature));
}

size_t FlirLevelTableCount()
{
    return LevelTables().GetTableCount();
}

size_t FlirRawTableCount()
{
    return RawTables().GetTableCount();
}

bool HasFlirLevelTable(const CThermo* thermo)
{
    return LevelTables().Contains(FlirComponentKey::FromThermo(thermo));
}

void ClearFlirComponentTables()
{
    // Both locks are held until both caches are empty, and are taken in the same order as a
    // raw-table build takes them, so the two cannot deadlock.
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
    // The output is addressed relative to the rectangle: its top-left pixel goes to out[0],
    // whatever its position in the image.
    for (LONG y = rect->top; y < rect->bottom; ++y)
        for (LONG x = rect->left; x < rect->right; ++x)
            out[static_cast<size_t>(y - rect->top) * outStride + (x - rect->left)] = InvalidTemperature();
}

double IdentityFn(const CThermo*, const double* value)
{
    // Raw value and signal are the same level for this type, so one function serves both
    // directions.
    return *value;
}

double LevelToTemperatureFn(const CThermo* thermo, const double* level)
{
    // Checked before the lookup, so a thermogram without component data neither builds nor caches
    // the 0 to 100 fallback table.
    if (!CKaloTypeFLIR_OCX::GetUserData(thermo))
        return InvalidTemperature();
    FlirLevelTableLock lock;
    return LevelTableTemperature(GetLevelTable(thermo), *level);
}

double TemperatureToLevelFn(const CThermo* thermo, const double* temperature)
{
    // A missing image gives level 0 here, not the invalid temperature, because the result is a
    // level.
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
    // Negative sizes become 0, which makes every requested pixel fall outside the image and come
    // out invalid.
    const size_t width = static_cast<size_t>(std::max(0, thermo->m_width));
    const size_t height = static_cast<size_t>(std::max(0, thermo->m_height));
    FlirLevelTableLock lock;
    // Fetched before the image is locked, because a miss locks the image itself while the cache
    // lock is held. Taking the image first would reverse that order and could deadlock with
    // another thread's build.
    const CConversionTable& table = GetLevelTable(thermo);
    CFlirIRImage& image = *data->m_image;
    CFlirIRImage::Lock imageLock(image);
    const std::vector<float>& levels = image.GetValues();
    for (LONG y = rect->top; y < rect->bottom; ++y)
        for (LONG x = rect->left; x < rect->right; ++x)
        {
            double& target = out[static_cast<size_t>(y - rect->top) * outStride + (x - rect->left)];
            // For a negative x or y this wraps to a meaningless index; it is used only after the
            // range test below has passed. A signal array in the thermogram takes precedence over
            // the component's levels.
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
        // Input rows are counted from the image's top and output rows from the rectangle's: with
        // top 10 and left 5, raw[10 * rawStride + 5] goes to out[0]. The rectangle is not clipped,
        // so the caller must keep it inside the buffer.
        const WORD* in = raw + static_cast<ptrdiff_t>(y) * rawStride;
        double* row = out + static_cast<size_t>(y - rect->top) * outStride;
        // A WORD is at most 65535, so it always falls within the 65536 entries.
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
    // Without component data the base class answers, unlike RawToTemperature, which fills in
    // invalid temperatures.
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
    // The component may hold fewer levels than width times height; pixels beyond them are invalid.
    return at < levels.size() ? LevelTableTemperature(table, levels[at]) : InvalidTemperature();
}

} // namespace quarnet
