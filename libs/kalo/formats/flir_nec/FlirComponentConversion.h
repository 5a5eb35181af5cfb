#pragma once
// Temperatures of thermograms read through FLIR's image component. Their pixels are levels 0 to
// 255; the level-to-temperature table of a thermogram is built by asking the component for the
// temperature of one pixel per level with the thermogram's correction parameters set. Two
// process-wide caches keep the ten most recently used level tables and the ten most recently used
// raw lookup tables (65536 temperatures in the current unit).
//
// Lock order: raw-table cache, then level-table cache, then an image's lock. A table is used only
// while its cache's lock is held, since an eviction frees it.

#include "kalo/core/ConversionTableCache.h"
#include "win/String.h"
#include "win/Sync.h"

#include <utility>
#include <vector>

namespace quarnet
{

class CConversionTable;
class CFlirIRImage;
class CThermo;

// What a component table depends on: the image's path and the thermogram's radiometric parameters.
struct FlirComponentKey
{
    double extOptTemperature = 0;
    double extOptTransmission = 0;
    CString path;
    int correctionMode = 0;
    double atmosphere = 0;
    double distance = 0;
    double humidity = 0;
    ConversionKey calibration;

    static FlirComponentKey FromThermo(const CThermo* thermo);
    // External-optics temperature, then transmission (values closer than 1e-5 are equal), then
    // the path (case-sensitive), then the other parameters.
    bool operator<(const FlirComponentKey& other) const;
};

// The component's parameter values before a change: (index, value), in the order they were set.
typedef std::vector<std::pair<int, double>> FlirComponentParameters;

// Sets the component's object parameters from the thermogram, by its correction mode; the previous
// values are appended to previous as each is set.
void SetComponentParameters(CFlirIRImage& image, const CThermo* thermo, FlirComponentParameters* previous);
// Puts the remembered values back, in the same order.
void RestoreComponentParameters(CFlirIRImage& image, const FlirComponentParameters& previous);

// Degrees Celsius of the component from and to the current unit.
double ComponentToCurrentUnit(double celsius);
double CurrentUnitToComponent(double value);

// Holds the level-table cache's lock (re-entrant) for a scope.
class FlirLevelTableLock
{
public:
    FlirLevelTableLock();
    ~FlirLevelTableLock();
    FlirLevelTableLock(const FlirLevelTableLock&) = delete;
    FlirLevelTableLock& operator=(const FlirLevelTableLock&) = delete;
};

// Holds the raw-table cache's lock (re-entrant) for a scope.
class FlirRawTableLock
{
public:
    FlirRawTableLock();
    ~FlirRawTableLock();
    FlirRawTableLock(const FlirRawTableLock&) = delete;
    FlirRawTableLock& operator=(const FlirRawTableLock&) = delete;
};

// The level table of the thermogram, built on a miss; the caller holds FlirLevelTableLock while
// it uses the table. The thermogram carries the component type's user data with an image.
const CConversionTable& GetLevelTable(const CThermo* thermo);
// The 65536 temperatures (current unit) of the thermogram's raw values; the caller holds
// FlirRawTableLock while it uses them.
const double* GetRawLookupTable(const CThermo* thermo);

// The temperature (current unit) of a level, and the level of a temperature, through the level
// table; the caller holds FlirLevelTableLock.
double LevelTableTemperature(const CConversionTable& table, double level);
double LevelTableLevel(const CConversionTable& table, double temperature);

// For tests: how many tables each cache holds, whether a thermogram's level table is held (no use
// is recorded), and emptying both caches.
size_t FlirLevelTableCount();
size_t FlirRawTableCount();
bool HasFlirLevelTable(const CThermo* thermo);
void ClearFlirComponentTables();

} // namespace quarnet
