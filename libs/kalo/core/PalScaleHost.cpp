/*
 * Serves one thermogram's ranges, histogram, unit and contrast transform, and converts between
 * temperatures and the values that are mapped onto the palette. The custom range is stored in
 * those host values and converted on the way in and out, so its meaning depends on the thermogram
 * in place. Calls that use the thermogram take the shared critical section, and some call each
 * other while holding it; this works because a Windows critical section can be re-entered by its
 * owning thread.
 */
#include "kalo/core/PalScaleHost.h"

#include "basalt/Lock2.h"
#include "kalo/core/TemperatureUnit.h"

namespace quarnet
{

class PalScaleHostSingleThermo::Lock : public CLock2
{
public:
    explicit Lock(CRITICAL_SECTION* cs) : CLock2(cs) {}
};

// Callers hold the lock. Without a thermogram, or with one whose type id is 0, temperatures pass
// through both conversions unchanged.
bool PalScaleHostSingleThermo::MapsRaw() const
{
    return m_rawMode && m_thermo && m_thermo->m_typeId != 0;
}

int PalScaleHostSingleThermo::HasThermo()
{
    Lock lock(m_lock);
    return m_thermo ? 1 : 0;
}

int PalScaleHostSingleThermo::IsRawMode()
{
    Lock lock(m_lock);
    return m_rawMode;
}

double PalScaleHostSingleThermo::ToHostValue(const double& value)
{
    Lock lock(m_lock);
    return MapsRaw() ? m_thermo->T2I(value) : value;
}

double PalScaleHostSingleThermo::FromHostValue(const double& value)
{
    Lock lock(m_lock);
    return MapsRaw() ? m_thermo->I2T(value) : value;
}

CString PalScaleHostSingleThermo::GetUnitText()
{
    Lock lock(m_lock);
    if (m_thermo && m_thermo->m_unit[0] != '\0')
        return CString(m_thermo->m_unit);
    return CurrentTemperatureUnit().GetSymbol(0);
}

int PalScaleHostSingleThermo::GetRange(int type, double& min, double& max)
{
    Lock lock(m_lock);
    if (!m_thermo)
        return 0;
    return m_thermo->GetRange(type, min, max) ? 1 : 0;
}

int PalScaleHostSingleThermo::GetHistogram(CHistogram& histogram)
{
    Lock lock(m_lock);
    if (!m_thermo)
        return 0;
    // The whole image in temperatures, in the caller's bin count: the thermogram's cached
    // histograms cover only the centre and may be in raw values.
    CalculateHistogram(histogram, m_thermo);
    return histogram.IsEmpty() ? 0 : 1;
}

int PalScaleHostSingleThermo::GetContrastTransform(const ContrastEnhancement& contrast, double low, double high,
                                                   HistogramTransform& out)
{
    Lock lock(m_lock);
    if (contrast.m_method == e_ContrastNone || !m_thermo)
        return 0;
    return quarnet::GetContrastTransform(*m_thermo, contrast, low, high, m_rawMode, out);
}

// The owner is not told from here. Equal bounds are stored, but GetCustomRange then reports no
// range.
void PalScaleHostSingleThermo::SetCustomRange(double min, double max)
{
    Lock lock(m_lock);
    m_customLow = ToHostValue(min);
    m_customHigh = ToHostValue(max);
}

int PalScaleHostSingleThermo::GetCustomRange(double& min, double& max)
{
    Lock lock(m_lock);
    // The initial 0 and -1 fail this test, which is how an unset custom range is marked.
    if (!(m_customHigh > m_customLow))
        return 0;
    min = FromHostValue(m_customLow);
    max = FromHostValue(m_customHigh);
    return 1;
}

void PalScaleHostSingleThermo::SetThermo(CThermo* thermo, const void* sender)
{
    Lock lock(m_lock);
    // Held until the owner has heard of the change.
    CRefcountPtr<CThermo> old = m_thermo;
    if (m_customHigh > m_customLow)
    {
        // The bounds are read back with the old thermogram and converted again with the new one:
        // 20 to 30 degrees stays 20 to 30 even if the raw values differ. Assigning m_thermo any
        // earlier would decode the old raw values with the wrong thermogram.
        const double low = FromHostValue(m_customLow);
        const double high = FromHostValue(m_customHigh);
        m_thermo = thermo;
        m_customLow = ToHostValue(low);
        m_customHigh = ToHostValue(high);
    }
    else
        m_thermo = thermo;
    if (m_owner)
    {
        m_owner->OnHostChanged(sender);
        if ((old == nullptr) != (thermo == nullptr))
            m_owner->OnHostEnabledChanged(sender);
    }
}

CThermo* PalScaleHostSingleThermo::GetThermo()
{
    Lock lock(m_lock);
    return m_thermo;
}

void PalScaleHostSingleThermo::NotifyChanged(const void* sender)
{
    Lock lock(m_lock);
    if (m_owner)
        m_owner->OnHostChanged(sender);
}

} // namespace quarnet
