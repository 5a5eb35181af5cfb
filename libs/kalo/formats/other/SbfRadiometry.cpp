#include "kalo/formats/other/SbfRadiometry.h"

#include "basalt/CheckedReader.h"
#include "basalt/Utils.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/OptionalLibrary.h"
#include "kalo/formats/other/SbfFormat.h"
#include "win/Module.h"
#include "win/Parallel.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace quarnet
{

namespace
{

std::unique_ptr<SbfRadiometryLibrary> Load(const CString& folder)
{
    HMODULE module = LoadLibraryEx(folder + "/libircradiometry.so", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return nullptr;
    auto l = std::make_unique<SbfRadiometryLibrary>();
    l->isValid = reinterpret_cast<PFN_SBF_IS_RADIOMETRY_VALID>(::GetProcAddress(module, "IsRadiometryValid"));
    l->objectTemperature =
        reinterpret_cast<PFN_SBF_OBJECT_TEMPERATURE>(::GetProcAddress(module, "CalculateObjectTemperature"));
    // A library that accepts blocks but cannot compute temperatures would be called through a
    // missing function: it counts as absent.
    if (!l->isValid || !l->objectTemperature)
    {
        FreeLibrary(module);
        return nullptr;
    }
    return l;
}

CString DefaultFolder()
{
    return GetPathToExe();
}

OptionalLibrary<SbfRadiometryLibrary>& TheLibrary()
{
    static OptionalLibrary<SbfRadiometryLibrary> library(Load, DefaultFolder);
    return library;
}

} // namespace

const SbfRadiometryLibrary* GetSbfRadiometryLibrary()
{
    return TheLibrary().Get();
}

void SetSbfRadiometryFolder(const CString& folder)
{
    TheLibrary().SetFolder(folder);
}

int CheckRadiometryBlock(const uint8_t* words)
{
    const SbfRadiometryLibrary* library = GetSbfRadiometryLibrary();
    return library ? library->isValid(words) : 0;
}

double RadiometryRequest::Temperature(double signal) const
{
    return KelvinToCurrentUnit(library->objectTemperature(static_cast<float>(signal), words, &parameters));
}

RadiometryRequest MakeRadiometryRequest(const CThermo* thermo)
{
    RadiometryRequest request;
    CRefcountPtr<SBFKaloMetadata> metadata = GetSbfMetadata(thermo);
    if (!metadata)
        return request;
    request.library = GetSbfRadiometryLibrary();
    if (!request.library || request.library->isValid(metadata->Words()) == 0)
        return request;
    // The thermogram keeps the object alive.
    request.record = metadata->Record();
    request.words = metadata->Words();
    SbfRadiometryParameters& p = request.parameters;
    p.emissivity = static_cast<float>(thermo->m_emissivity);
    p.reflectedKelvin = static_cast<float>(CurrentUnitToKelvin(thermo->m_ambient));
    p.atmosphereKelvin = static_cast<float>(CurrentUnitToKelvin(thermo->m_atmosphere));
    p.humidity = static_cast<float>(thermo->m_humidity);
    p.distance = static_cast<float>(thermo->m_distance);
    p.extOptKelvin = static_cast<float>(CurrentUnitToKelvin(thermo->m_extOptTemperature));
    return request;
}

bool IsSbfRadiometric(const CThermo* thermo)
{
    return (thermo->m_valueFlags & CThermo::vfTemperatureMetric) && thermo->m_valueKind != CThermo::vkPlainValue;
}

bool SbfTableKey::Less(const SbfTableKey& a, const SbfTableKey& b)
{
    for (int i = 0; i < 24; ++i)
    {
        if (a.values[i] < b.values[i])
            return true;
        if (a.values[i] > b.values[i])
            return false;
    }
    return AvioTableKey::Less(a.avio, b.avio);
}

SbfTableKey SbfTableKey::FromThermo(const CThermo* thermo)
{
    SbfTableKey key;
    if (const SBFKaloMetadata* metadata = GetSbfMetadata(thermo); metadata && metadata->IsRadiometric())
        for (int i = 0; i < 24; ++i)
            key.values[i] = LoadF32(metadata->Record() + 352 + 4 * i, false);
    key.avio = AvioTableKey::FromThermo(thermo);
    return key;
}

SbfTableKey MakeSbfTableKey(const CThermo* thermo)
{
    return SbfTableKey::FromThermo(thermo);
}

SbfTableCache& GetSbfTableCache()
{
    static SbfTableCache cache(BuildSbfTable);
    return cache;
}

void ClearSbfTableCache()
{
    GetSbfTableCache().Clear();
}

void BuildSbfTable(int length, const CThermo* thermo, double* table)
{
    const RadiometryRequest request = MakeRadiometryRequest(thermo);
    for (int i = 0; i < length; ++i)
        table[i] = request.IsEmpty() ? i : request.Temperature(i);
}

const double* GetSbfTable(const CThermo* thermo)
{
    return GetSbfTableCache().GetCachedConversionTable(thermo);
}

double SbfSignalToTemperature(const CThermo* thermo, double signal)
{
    if (!IsSbfRadiometric(thermo))
        return signal;
    const RadiometryRequest request = MakeRadiometryRequest(thermo);
    return request.IsEmpty() ? signal : request.Temperature(signal);
}

namespace
{
int SearchTable(const double* table, double t)
{
    int first = 0, count = 65535;
    while (count > 0)
    {
        const int half = count / 2;
        if (t > table[first + half])
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}
} // namespace

double SbfTemperatureToSignal(const CThermo* thermo, double temperature)
{
    if (!IsSbfRadiometric(thermo))
        return temperature;
    SbfTableCache::Lock lock(GetSbfTableCache());
    return SearchTable(GetSbfTable(thermo), temperature);
}

uint16_t SbfTemperatureToRaw(const double* table, double temperature)
{
    return static_cast<uint16_t>(SearchTable(table, temperature));
}

void SbfRawToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                         const RECT& rect)
{
    const int columns = rect.right - rect.left, rows = rect.bottom - rect.top;
    if (columns <= 0 || rows <= 0)
        return;
    // The rectangle's corner is the output's first element.
    const bool radiometric = IsSbfRadiometric(thermo);
    if (!raw && thermo->m_signal)
    {
        const size_t width = static_cast<size_t>(thermo->m_width);
        const double* signal =
            thermo->m_signal + static_cast<size_t>(rect.top) * width + static_cast<size_t>(rect.left);
        if (radiometric)
        {
            // The library is called on this thread only.
            const RadiometryRequest request = MakeRadiometryRequest(thermo);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < columns; ++x)
                {
                    const double v = signal[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
                    out[static_cast<size_t>(y) * outStride + x] = request.IsEmpty() ? v : request.Temperature(v);
                }
            return;
        }
        concurrency::parallel_for(0, rows,
                                  [&](int y)
                                  {
                                      for (int x = 0; x < columns; ++x)
                                          out[static_cast<size_t>(y) * outStride + x] =
                                              signal[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
                                  });
        return;
    }
    if (!raw)
    {
        raw = thermo->m_raw;
        rawStride = thermo->RawDataWidth();
    }
    if (!raw)
        return;
    const WORD* corner = raw + static_cast<size_t>(rect.top) * rawStride + static_cast<size_t>(rect.left);
    if (radiometric)
    {
        SbfTableCache::Lock lock(GetSbfTableCache());
        ApplyConversionTable(rawStride, outStride, RECT{0, 0, columns, rows}, corner, out, GetSbfTable(thermo));
        return;
    }
    concurrency::parallel_for(0, rows,
                              [&](int y)
                              {
                                  for (int x = 0; x < columns; ++x)
                                      out[static_cast<size_t>(y) * outStride + x] =
                                          corner[static_cast<size_t>(y) * rawStride + static_cast<size_t>(x)];
                              });
}

} // namespace quarnet
