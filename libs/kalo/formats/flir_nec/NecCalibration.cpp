/*
 * Turns NEC raw values into temperatures and back through calibration tables. A mutex-guarded list
 * shared by the process owns the tables and names each by its position; equal tables share one
 * position. NecConversionContext collects a thermogram's table and correction values, and its
 * methods go from raw value to signal to Kelvin and in the opposite direction. NecRawToTemperature
 * converts rectangles, using a cached result per raw value where it can. The stream functions at
 * the end carry tables under the writer's index and note where each landed in the local list.
 */
#include "kalo/formats/flir_nec/NecCalibration.h"

#include "basalt/CheckedReader.h"
#include "basalt/Stream.h"
#include "kalo/core/ConversionTableCache.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "win/Exception.h"
#include "win/Sync.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace quarnet
{

namespace
{

// Scales of the stored integers: signals are counted in 1/65536 and slopes in 1/2^32 of signal per
// degree, so a stored signal of 32768 means 0.5.
constexpr double k2p16 = 65536.0;
constexpr double k2p32 = 4294967296.0;

class CalibrationFactory : public IPersistentFactory
{
public:
    // ReadNecCalibrationInfo looks for a record of this name, so the two texts have to stay equal.
    CString GetPersistID() const override { return "calibration"; }
    IPersistent* CreateEmptyObject(void*) override { return new CNECCalibrationTable; }
    void DeleteEmptyObject(IPersistent* object) override { delete object; }
};

CalibrationFactory& Factory()
{
    static CalibrationFactory factory;
    return factory;
}

// The position in the vector is the index that thermograms hold, so tables must not be removed or
// reordered. Each table has its own allocation and keeps its address while the vector grows, which
// lets callers go on using a pointer after the lock is released.
struct CalibrationList
{
    std::mutex lock;
    std::vector<std::unique_ptr<CNECCalibrationTable>> tables;
};

CalibrationList& List()
{
    static CalibrationList list;
    return list;
}

// A table without points, for an index that names no table: lookups stay inside it.
const CNECCalibrationTable& EmptyTable()
{
    // With no points, LookupCount still gives 1, so the lookups use point 0 with slope 0: each
    // temperature gives signal 0, and each signal gives 0 degrees Celsius.
    static const CNECCalibrationTable table;
    return table;
}

// The table's points are in Celsius, while the thermogram keeps its temperatures in the current
// unit.
double Celsius(double value)
{
    return CurrentUnitToKelvin(value) - 273.15;
}

// The 19 values a conversion table depends on.
typedef std::tuple<double, double, double, double, float, float, float, float, float, double, uint64_t, double, double,
                   int, double, double, double, double, double>
    NecKey;

// A thermogram value that changes the result of BuildNecTable has to be part of this key, or two
// different pictures would share one table. The value kind is left out because NecRawToTemperature
// handles plain values before it asks the cache. The index can stand for the whole calibration
// table, since it names one fixed entry of the list.
NecKey KeyOf(const CThermo* t)
{
    return NecKey(t->m_emissivity, t->m_ambient, t->m_fullMin, t->m_fullMax, t->m_A[0], t->m_A[1], t->m_A[2], t->m_A[3],
                  t->m_A[4], t->m_transmission, static_cast<uint64_t>(t->m_calibrationTable), t->m_signalBase,
                  t->m_sensitivity, t->m_correctionMode, t->m_atmosphere, t->m_distance, t->m_humidity,
                  t->m_extOptTemperature, t->m_extOptTransmission);
}

struct NecTableKey
{
    NecKey values;
    static NecTableKey FromThermo(const CThermo* thermo) { return NecTableKey{KeyOf(thermo)}; }
    bool operator<(const NecTableKey& other) const { return values < other.values; }
};

// Entry i is the temperature (Kelvin) of raw value i.
void BuildNecTable(int length, const CThermo* thermo, double* table)
{
    // The correction values are worked out once here; what remains per raw value is one table
    // lookup in each direction.
    const NecConversionContext context(thermo);
    for (int i = 0; i < length; ++i)
        table[i] = context.SignalToKelvin(context.RawToSignal(i));
}

using NecTableCache = CConversionTableCacheT<NecTableKey>;

NecTableCache& Cache()
{
    // The cache receives BuildNecTable as the function that fills its tables.
    static NecTableCache cache(BuildNecTable);
    return cache;
}

// A double as a 64-bit integer, truncated toward zero; NaN gives 0 and values beyond the range
// stop at its ends.
int64_t TruncateToInt64(double value)
{
    // NaN is the one value that differs from itself. It is settled here because clamp would pass
    // it on, and converting it to an integer is undefined.
    if (!(value == value))
        return 0;
    // Slightly below 2^63, which is about 9.22e18, so both ends fit into int64_t.
    constexpr double kLimit = 9.0e18;
    return static_cast<int64_t>(std::clamp(value, -kLimit, kLimit));
}

} // namespace

// ---- the table ----

CNECCalibrationTable::CNECCalibrationTable()
{
    m_factory = &Factory();
}

CNECCalibrationTable::CNECCalibrationTable(const uint8_t* block) : CNECCalibrationTable()
{
    // The block must hold kSize bytes in the byte order the accessors read; a block in the other
    // order goes through SwapBlock first.
    std::memcpy(m_block.data(), block, kSize);
    // Fills in missing slopes. The verdict is not kept, so a caller that needs it has to call
    // Validate itself.
    Validate();
}

IPersistentFactory* CNECCalibrationTable::GetFactory() const
{
    return &Factory();
}

// Point i starts at byte 8 + 8 * i with a signed temperature, followed by the signal at +2 and the
// slope at +4. Point 2 thus has its parts at bytes 24, 26 and 28.
int16_t CNECCalibrationTable::T(int i) const
{
    return static_cast<int16_t>(LoadU16(m_block.data() + 8 + 8 * i, false));
}

uint16_t CNECCalibrationTable::S(int i) const
{
    return LoadU16(m_block.data() + 8 + 8 * i + 2, false);
}

uint32_t CNECCalibrationTable::Slope(int i) const
{
    return LoadU32(m_block.data() + 8 + 8 * i + 4, false);
}

// Counted in 1/65536 like the point signals; SetNecCalibrationIndex takes 0 as "not recorded".
uint16_t CNECCalibrationTable::AmbientSignal() const
{
    return LoadU16(m_block.data(), false);
}

void CNECCalibrationTable::SetAmbientSignal(uint16_t value)
{
    StoreU16(m_block.data(), value, false);
}

int CNECCalibrationTable::PointCount() const
{
    return LoadU16(m_block.data() + 4, false);
}

// The stored count may be 0 or far too large. Clamping gives the lookups at least one point and
// keeps them inside the block.
int CNECCalibrationTable::LookupCount() const
{
    return std::clamp(PointCount(), 1, kMaxPoints);
}

// Checks the points and brings the block into its normal form. A 0 means the table was refused and
// the block left as it was; with 1, missing slopes have been filled in and unused bytes cleared.
int CNECCalibrationTable::Validate()
{
    const int n = PointCount();
    if (n < 2 || n >= 130)
        return 0;
    // The lookups take the last point at or below a value, which works only if temperatures and
    // signals do not fall. Equal neighbours are allowed.
    for (int i = 1; i < n; ++i)
        if (T(i) < T(i - 1) || S(i) < S(i - 1))
            return 0;
    for (int i = 0; i + 1 < n; ++i)
    {
        // A slope that came with the table is kept; just those that are 0 are computed.
        if (Slope(i) != 0)
            continue;
        // Two points at one temperature (a step in signal) have no finite slope: it stays 0, and
        // the lookups answer the step's temperature there.
        const int dT = T(i + 1) - T(i);
        if (dT == 0)
            continue;
        // For points 10 degrees and 640 signal counts apart, the slope is 640 / 65536 / 10 * 2^32
        // = 4194304.
        const double dS = static_cast<uint16_t>(S(i + 1) - S(i)) / k2p16;
        const double slope = std::trunc(dS / dT * k2p32);
        StoreU32(m_block.data() + 8 + 8 * i + 4, static_cast<uint32_t>(std::clamp(slope, 0.0, 4294967295.0)), false);
    }
    // No segment follows the last point, so it takes over the slope before it. Values above the
    // table are then extended along that line.
    if (Slope(n - 1) == 0)
        StoreU32(m_block.data() + 8 + 8 * (n - 1) + 4, Slope(n - 2), false);
    // InvolveCalibration compares whole blocks. Leftover bytes behind the last point, or in the
    // header words at 2 and 6 that no lookup reads, would make equal tables look different.
    std::fill(m_block.begin() + 8 + 8 * n, m_block.end(), 0);
    StoreU16(m_block.data() + 2, 0, false);
    StoreU16(m_block.data() + 6, 0, false);
    return 1;
}

// Goes on in a straight line from the last point at or below t; below the first point it extends
// the first segment. From a point at 20 degrees with signal 1000 and slope 4194304, 25 degrees
// gives 1000 + 320 = 1320 counts, returned as 1320 / 65536.
double CNECCalibrationTable::SignalOfTemperature(double t) const
{
    const int n = LookupCount();
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (T(i) <= t)
            k = i;
    return (t - T(k)) * Slope(k) / k2p32 + S(k) / k2p16;
}

// The inverse of SignalOfTemperature, searching by signal: 1320 / 65536 finds the point with
// signal 1000, and the remaining 320 counts divided by the slope add 5 degrees to its 20.
double CNECCalibrationTable::TemperatureOfSignal(double s) const
{
    const int n = LookupCount();
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (S(i) / k2p16 <= s)
            k = i;
    const uint32_t slope = Slope(k);
    // A segment without slope (equal signals, or a step at one temperature) cannot be inverted:
    // its point's temperature is the answer.
    if (slope == 0)
        return T(k);
    return (s - S(k) / k2p16) / (slope / k2p32) + T(k);
}

void CNECCalibrationTable::SwapBlock(uint8_t* block)
{
    Swap16At(block);
    Swap16At(block + 4);
    // All kMaxPoints are swapped, not just those in use, so the stored count need not be readable
    // yet. Swapping twice restores the block.
    for (int i = 0; i < kMaxPoints; ++i)
    {
        uint8_t* point = block + 8 + 8 * i;
        Swap16At(point);
        Swap16At(point + 2);
        Swap32At(point + 4);
    }
}

void CNECCalibrationTable::SaveImpl(IOStream* stream) const
{
    // Written whole, with the unused points, because LoadValue accepts no length other than kSize.
    stream->WriteBin(m_block.data(), static_cast<int>(kSize), IOStream::e_PackNone);
}

int CNECCalibrationTable::LoadImpl(IIStream* stream, const CString&)
{
    LoadValue(stream);
    return 1;
}

// Checks just the kind and length of the value. The points themselves are not looked at, so
// Validate has to follow before the table is shared, as in ReadNecCalibrationInfo.
void CNECCalibrationTable::LoadValue(IIStream* stream)
{
    int kind = 0;
    const void* data = nullptr;
    int length = 0;
    stream->ReadValue(kind, data, length);
    stream->Check(kind == IStream::e_Binary && length == static_cast<int>(kSize) && data != nullptr);
    std::memcpy(m_block.data(), data, kSize);
}

// ---- the shared list ----

uint64_t InvolveCalibration(CNECCalibrationTable* table)
{
    // Ownership passes to this function at once. A table equal to a listed one is deleted on
    // return, so the caller must go on with the index and not with its pointer.
    std::unique_ptr<CNECCalibrationTable> owned(table);
    // All bits set reads as -1 once it is stored in the signed field, and FindNecCalibrationTable
    // answers that with null.
    if (!owned)
        return static_cast<uint64_t>(-1);
    CalibrationList& list = List();
    // Search and append share one lock; otherwise two threads could both miss an equal table and
    // add it twice.
    std::lock_guard<std::mutex> lock(list.lock);
    for (size_t i = 0; i < list.tables.size(); ++i)
        if (list.tables[i]->Bytes() == owned->Bytes())
            return i;
    list.tables.push_back(std::move(owned));
    return list.tables.size() - 1;
}

const CNECCalibrationTable* FindNecCalibrationTable(int64_t index)
{
    CalibrationList& list = List();
    std::lock_guard<std::mutex> lock(list.lock);
    if (index < 0 || static_cast<uint64_t>(index) >= list.tables.size())
        return nullptr;
    return list.tables[static_cast<size_t>(index)].get();
}

size_t GetNecCalibrationCount()
{
    CalibrationList& list = List();
    std::lock_guard<std::mutex> lock(list.lock);
    return list.tables.size();
}

// Also replaces the thermogram's ambient temperature if the table records one, so an ambient value
// from elsewhere has to be set after this call. With a recorded signal of 0, or an index that
// names no table, the ambient stays as it is; the result is 1 either way.
int SetNecCalibrationIndex(CThermo* thermo, uint64_t index)
{
    thermo->m_calibrationTable = static_cast<int64_t>(index);
    if (const CNECCalibrationTable* table = FindNecCalibrationTable(static_cast<int64_t>(index)))
        if (const uint16_t a = table->AmbientSignal())
        {
            thermo->m_ambient = KelvinToCurrentUnit(table->TemperatureOfSignal(a / k2p16) + 273.15);
            thermo->m_presence |= CThermo::pfAmbient;
        }
    return 1;
}

// ---- atmosphere ----

double NecAtmosphericTransmission(double t, double h, double d)
{
    // Rows belong to the entries of kDistance and columns to those of kWater. Both grids must
    // rise, because the search below counts the entries not above a value.
    static const float kTable[7][7] = {{1.016454f, 1.009938f, 1.004377f, 1.000000f, 0.996241f, 0.980634f, 0.962488f},
                                       {0.998931f, 0.983856f, 0.972078f, 0.962914f, 0.955088f, 0.922490f, 0.882595f},
                                       {0.985445f, 0.964888f, 0.948988f, 0.936726f, 0.926308f, 0.882413f, 0.825003f},
                                       {0.935733f, 0.896930f, 0.868380f, 0.846033f, 0.826232f, 0.729607f, 0.586167f},
                                       {0.905186f, 0.857140f, 0.820975f, 0.791193f, 0.763810f, 0.622154f, 0.424746f},
                                       {0.799000f, 0.726051f, 0.656300f, 0.591435f, 0.529923f, 0.255215f, 0.067232f},
                                       {0.726355f, 0.638079f, 0.543022f, 0.455358f, 0.376802f, 0.107465f, 0.011510f}};
    static const double kWater[7] = {1, 5, 10, 15, 20, 50, 100};
    static const double kDistance[7] = {1, 5, 10, 50, 100, 500, 1000};
    // Written as a negated comparison so that a NaN humidity also ends here with full
    // transmission.
    if (!(h > 1e-6))
        return 1.0;
    t = std::clamp(t, -15.0, 50.0);
    h = std::clamp(h, 0.0, 1.0);
    // The polynomial in the Celsius temperature is scaled by the humidity, a fraction from 0 to 1.
    // At 20 degrees it gives about 17.44, so a humidity of 0.5 makes w about 8.72.
    const double w = (1e-10 * std::pow(t, 6) + 9e-9 * std::pow(t, 5) + 2e-6 * std::pow(t, 4) + 2e-4 * std::pow(t, 3) +
                      0.0106 * t * t + 0.3334 * t + 4.5815) *
                     h;
    // Finds the grid entries around a value: for 8.72, the entries 1 and 5 are not above it, so k
    // is 2 and the neighbours are 5 and 10. Outside the grid both indexes fall on the same end
    // entry.
    auto bracket = [](const double* grid, double value, int& lower, int& upper)
    {
        int k = 0;
        for (int i = 0; i < 7; ++i)
            if (grid[i] <= value)
                ++k;
        upper = std::min(k, 6);
        lower = std::max(k - 1, 0);
    };
    // Equal grid positions occur beyond the ends of the grid; returning y0 there holds the edge
    // value and avoids a division by zero.
    auto interpolate = [](double x0, double x1, double y0, double y1, double x)
    { return x1 == x0 ? y0 : y0 + (y1 - y0) * (x - x0) / (x1 - x0); };
    int w0 = 0, w1 = 0, d0 = 0, d1 = 0;
    bracket(kWater, w, w0, w1);
    bracket(kDistance, d, d0, d1);
    // First between the two water columns at both distances, then between the distances. For w
    // 8.72 and distance 7 the rows give about 0.975 and 0.953, and two fifths of the way between
    // them is about 0.966.
    const double lowRow = interpolate(kWater[w0], kWater[w1], kTable[d0][w0], kTable[d0][w1], w);
    const double highRow = interpolate(kWater[w0], kWater[w1], kTable[d1][w0], kTable[d1][w1], w);
    const double result = interpolate(kDistance[d0], kDistance[d1], lowRow, highRow, d);
    // SignalToKelvin and SignalToRaw divide by this value. The table falls to 0.01151 in its last
    // corner, so the floor limits how far noise is magnified.
    return std::max(result, 0.1);
}

// ---- the camera's recorded correction ----

int NecCameraMode(const CThermo* thermo)
{
    // Comparing floats for equality works here because 1 and 2 are stored exactly. Any other
    // content, NaN included, means no camera correction.
    const float mode = thermo->m_A[0];
    return mode == 1.0f ? 1 : mode == 2.0f ? 2 : 0;
}

double NecCameraEmissivity(const CThermo* thermo)
{
    return thermo->m_A[1];
}

// The slot has two meanings: NecConversionContext uses it as the transmission in mode 1 and as the
// humidity in mode 2.
double NecCameraTransmissionOrHumidity(const CThermo* thermo)
{
    return thermo->m_A[2];
}

// Held in the current temperature unit, as its conversion in NecConversionContext shows.
double NecCameraAtmosphere(const CThermo* thermo)
{
    return thermo->m_A[3];
}

double NecCameraDistance(const CThermo* thermo)
{
    return thermo->m_A[4];
}

// The order of the slots is shared with the getters above. KeyOf includes all five, so a change
// here leads to a different cached table.
void SetNecCameraCorrection(CThermo* thermo, int mode, double emissivity, double transmissionOrHumidity,
                            double atmosphere, double distance)
{
    thermo->m_A[0] = static_cast<float>(mode);
    thermo->m_A[1] = static_cast<float>(emissivity);
    thermo->m_A[2] = static_cast<float>(transmissionOrHumidity);
    thermo->m_A[3] = static_cast<float>(atmosphere);
    thermo->m_A[4] = static_cast<float>(distance);
}

// ---- conversions ----

NecConversionContext::NecConversionContext(const CThermo* thermo)
{
    const CNECCalibrationTable* found = FindNecCalibrationTable(thermo->m_calibrationTable);
    // An index without a table falls back to the empty one, so the methods can use the pointer
    // without a test.
    table = found ? found : &EmptyTable();
    temperatures = thermo->m_valueKind == CThermo::vkPlainValue;
    epsilon = thermo->m_emissivity;
    cameraEpsilon = NecCameraEmissivity(thermo);
    base = thermo->m_signalBase;
    resolution = thermo->m_sensitivity;
    Srefl = table->SignalOfTemperature(Celsius(thermo->m_ambient));
    // The thermogram's own correction: mode 1 takes the transmission as given, mode 2 computes it
    // from atmosphere, humidity and distance. Other modes leave tau and Satm at their initial
    // values.
    switch (thermo->m_correctionMode)
    {
    case 1:
        tau = thermo->m_transmission;
        Satm = table->SignalOfTemperature(Celsius(thermo->m_atmosphere));
        break;
    case 2:
        tau = NecAtmosphericTransmission(Celsius(thermo->m_atmosphere), thermo->m_humidity, thermo->m_distance);
        Satm = table->SignalOfTemperature(Celsius(thermo->m_atmosphere));
        break;
    default:
        break;
    }
    const double cameraAtmosphere = NecCameraAtmosphere(thermo);
    // The correction the camera had already applied, handled in the same way but read from m_A. It
    // is kept apart because RawToSignal has to undo it before the thermogram's own correction
    // applies.
    switch (NecCameraMode(thermo))
    {
    case 1:
        tauc = NecCameraTransmissionOrHumidity(thermo);
        Sc = table->SignalOfTemperature(Celsius(cameraAtmosphere));
        break;
    case 2:
        tauc = NecAtmosphericTransmission(Celsius(cameraAtmosphere), NecCameraTransmissionOrHumidity(thermo),
                                          NecCameraDistance(thermo));
        Sc = table->SignalOfTemperature(Celsius(cameraAtmosphere));
        break;
    default:
        break;
    }
}

// A raw value is a temperature on a linear scale with base at 8192: with resolution 0.1 and base
// 0, raw 8442 is 25 degrees. Its signal is then mixed again with the reflected and atmospheric
// parts by the camera's emissivity and transmission, which takes the camera's correction back out.
double NecConversionContext::RawToSignal(double raw) const
{
    const double t0 = (raw - 8192) * resolution + base;
    const double s = table->SignalOfTemperature(t0);
    return ((s - Srefl) * cameraEpsilon + Srefl - Sc) * tauc + Sc;
}

// Removes the atmosphere's part first and the reflected part second. With tau and epsilon both 1
// the signal passes unchanged; neither may be 0, as both are divisors.
double NecConversionContext::SignalToKelvin(double s) const
{
    const double x = ((s - Satm) / tau + Satm - Srefl) / epsilon + Srefl;
    return table->TemperatureOfSignal(x) + 273.15;
}

// The inverse of SignalToKelvin with the steps in opposite order; a change to one formula needs
// the matching change in the other.
double NecConversionContext::KelvinToSignal(double kelvin) const
{
    const double s = table->SignalOfTemperature(kelvin - 273.15);
    return ((s - Srefl) * epsilon + Srefl - Satm) * tau + Satm;
}

// The inverse of RawToSignal. The result keeps its fraction and is not limited to 16 bits, which
// is left to the caller.
double NecConversionContext::SignalToRaw(double s) const
{
    const double x = ((s - Sc) / tauc + Sc - Srefl) / cameraEpsilon + Srefl;
    return (table->TemperatureOfSignal(x) - base) / resolution + 8192;
}

double NecRawToSignal(const CThermo* thermo, const double* value)
{
    // A context is built on each call, which suits single values; loops should build one and use
    // its methods, as Save does. Plain values are already final and pass through.
    const NecConversionContext context(thermo);
    return context.temperatures ? *value : context.RawToSignal(*value);
}

double NecSignalToTemperature(const CThermo* thermo, const double* value)
{
    const NecConversionContext context(thermo);
    return context.temperatures ? *value : KelvinToCurrentUnit(context.SignalToKelvin(*value));
}

double NecTemperatureToSignal(const CThermo* thermo, const double* value)
{
    const NecConversionContext context(thermo);
    return context.temperatures ? *value : context.KelvinToSignal(CurrentUnitToKelvin(*value));
}

double NecSignalToRaw(const CThermo* thermo, const double* value)
{
    const NecConversionContext context(thermo);
    if (context.temperatures)
    {
        const double v = *value;
        // Tested separately because clamp would let NaN through.
        if (!(v == v))
            return 0;
        // Rounded and kept within 16 bits: 12.5 becomes 13, -3 becomes 0 and 70000 becomes 65535.
        return std::clamp(std::round(v), 0.0, 65535.0);
    }
    return context.SignalToRaw(*value);
}

WORD NecKelvinToRaw(const NecConversionContext& context, double kelvin)
{
    const double s = context.KelvinToSignal(kelvin);
    // The fraction is cut off, not rounded, so 8442.9 is stored as 8442, and the low 16 bits of
    // the integer are kept.
    return static_cast<WORD>(static_cast<uint64_t>(TruncateToInt64(context.SignalToRaw(s))));
}

void NecRawToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                         const RECT* rect)
{
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0)
        return;
    const bool own = raw == nullptr;
    if (own)
    {
        raw = thermo->m_raw;
        rawStride = thermo->RawDataWidth();
    }
    // The real-valued signals take part only when the thermogram's own pixels are wanted; a buffer
    // passed by the caller must not be overruled by them.
    const double* real = own ? thermo->m_signal : nullptr;
    // Plain values are copied without calibration, and the return skips the unit conversion at the
    // end because they are not in Kelvin.
    if (thermo->m_valueKind == CThermo::vkPlainValue)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const size_t yy = static_cast<size_t>(rect->top + y), xx = static_cast<size_t>(rect->left + x);
                double& target = out[static_cast<size_t>(y) * outStride + x];
                // The two sources have different row lengths: real values lie m_width apart, raw
                // values rawStride.
                target = real ? real[yy * thermo->m_width + xx] : raw ? raw[yy * rawStride + xx] : InvalidTemperature();
            }
        return;
    }
    if (real)
    {
        // Real values can have fractions and so cannot serve as an index into the cached table;
        // each one is computed.
        const NecConversionContext context(thermo);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out[static_cast<size_t>(y) * outStride + x] = context.SignalToKelvin(
                    context.RawToSignal(real[static_cast<size_t>(rect->top + y) * thermo->m_width + rect->left + x]));
    }
    else if (raw)
    {
        // Held until the loop ends, because the table belongs to the cache and another thread
        // could clear it meanwhile.
        NecTableCache::Lock lock(Cache());
        const double* table = Cache().GetCachedConversionTable(thermo);
        const RECT source = *rect;
        // The output starts at the rectangle's corner: address it through a shifted origin.
        for (int y = 0; y < height; ++y)
        {
            const WORD* in = raw + static_cast<size_t>(source.top + y) * rawStride + source.left;
            double* row = out + static_cast<size_t>(y) * outStride;
            for (int x = 0; x < width; ++x)
                row[x] = table[in[x]];
        }
    }
    else
    {
        for (int y = 0; y < height; ++y)
            std::fill_n(out + static_cast<size_t>(y) * outStride, width, InvalidTemperature());
        // Leaves before the unit conversion, so the marker for invalid temperatures is not
        // converted as if it were Kelvin.
        return;
    }
    // Both branches above left Kelvin in the output. The rectangle starts at 0 because the output
    // already begins at the corner of the requested area.
    const RECT all{0, 0, width, height};
    ConvertTemperatureArray(out, outStride, all);
}

size_t NecConversionCacheSize()
{
    return Cache().GetTableCount();
}

// Drops just the computed conversion tables; the calibration tables and their indexes stay.
void ClearNecConversionCache()
{
    Cache().Clear();
}

// ---- document streams ----

CString FormatCalibrationKey(int64_t index)
{
    CString key;
    // Index 3 gives "3cali". While writing, the number is the local index; while reading, it is
    // the one the writer used.
    key.Format("%dcali", static_cast<int>(index));
    return key;
}

void WriteNecCalibrationInfo(const CThermo* thermo, IOStream* stream)
{
    const CString key = FormatCalibrationKey(thermo->m_calibrationTable);
    // An entry under this key is the mark, set at the end of this function, that the stream
    // already carries the table.
    if (stream->GetData(key))
        return;
    const CNECCalibrationTable* table = FindNecCalibrationTable(thermo->m_calibrationTable);
    if (!table)
        return;
    stream->BeginRecordOut("calibration_info");
    stream->BeginCompositeOut();
    // Has to come before the table, since the reader refuses a table whose index it has not read
    // yet.
    stream->BeginRecordOut("calibration_index");
    stream->WriteInt(static_cast<int>(thermo->m_calibrationTable));
    table->Save(stream);
    stream->EndCompositeOut();
    // One stream carries each table once.
    stream->SetData(key, new CNecCaliReindex(static_cast<uint64_t>(thermo->m_calibrationTable)));
}

// Reads tables into the shared list and notes for each written index where it landed. The note
// goes to the stream and, if the caller passes a map, there as well, so that it can outlast the
// stream.
void ReadNecCalibrationInfo(IIStream* stream, std::map<int, uint64_t>* reindex)
{
    stream->BeginCompositeIn();
    bool haveIndex = false;
    int oldIndex = 0;
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "calibration_index")
        {
            oldIndex = stream->ReadInt();
            haveIndex = true;
        }
        else if (name == "calibration")
        {
            stream->Check(haveIndex);
            auto table = std::make_unique<CNECCalibrationTable>();
            table->LoadValue(stream);
            // A table that breaks the invariant never reaches the shared list.
            stream->Check(table->Validate());
            // The table may be deleted here as a duplicate, so from now on just the returned index
            // is used.
            const uint64_t index = InvolveCalibration(table.release());
            // The key holds the writer's index and the entry the local one: written index 3 stored
            // at position 0 makes "3cali" lead to 0.
            stream->SetData(FormatCalibrationKey(oldIndex), new CNecCaliReindex(index));
            if (reindex)
                (*reindex)[oldIndex] = index;
        }
        else
            stream->SkipRecord();
    }
}

} // namespace quarnet
