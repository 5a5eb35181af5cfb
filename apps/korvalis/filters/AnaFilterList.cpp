#include "korvalis/filters/AnaFilterList.h"

#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"

#include <algorithm>

namespace quarnet
{
std::unique_ptr<AnaFilterEmissivity> AnaFilterEmissivity::FromThermo(const CThermo& thermo)
{
    return std::make_unique<AnaFilterEmissivity>(thermo.m_emissivity, thermo.m_ambient);
}

void AnaFilterEmissivity::UpdateTPO(CThermo& thermo) const
{
    thermo.m_emissivity = m_emissivity;
    thermo.m_ambient = m_ambient;
}

void AnaFilterEmissivity::ApplyToImage(CThermo& thermo, FilterOutsideAccess*)
{
    UpdateTPO(thermo);
    const size_t n = (thermo.m_width > 0 && thermo.m_height > 0) ? size_t(thermo.m_width) * size_t(thermo.m_height) : 0;
    if (n == 0)
        return;
    if (thermo.m_pixelInfo)
        std::fill(thermo.m_pixelInfo, thermo.m_pixelInfo + n, ThermoPixelInfo{m_emissivity, m_ambient});
    // The values follow the new parameters where the type can compute them from the pixels.
    CKaloType* type = CKalo::GetType(thermo.m_typeId);
    if (type && thermo.m_temperatures && (thermo.m_raw || thermo.m_signal))
    {
        const RECT all{0, 0, thermo.m_width, thermo.m_height};
        type->RawToTemperature(&thermo, thermo.m_temperatures, thermo.m_width, &all);
    }
    if (thermo.m_imageFiltered && thermo.m_temperatures)
        std::copy(thermo.m_temperatures, thermo.m_temperatures + n, thermo.m_imageFiltered);
}

AnaFilterEmissivity* AnaFilterList::GetEmissivityFilter() const
{
    for (const auto& filter : m_filters)
        if (filter->GetTypeId() == AnaFilterEmissivity::kTypeId)
            return static_cast<AnaFilterEmissivity*>(filter.get());
    return nullptr;
}

void AnaFilterList::ApplyToImage(CThermo& thermo, FilterOutsideAccess* access)
{
    for (const auto& filter : m_filters)
        filter->ApplyToImage(thermo, access);
}

void AnaFilterList::ApplyToObject(AnaObject& object, AnaFilterList*, CThermo& thermo, FilterOutsideAccess* access,
                                  int flag)
{
    for (const auto& filter : m_filters)
        filter->ApplyToObject(object, thermo, access, flag);
}
} // namespace quarnet
