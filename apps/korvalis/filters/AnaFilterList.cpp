#include "korvalis/filters/AnaFilterList.h"

#include "basalt/Stream.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"

#include <algorithm>

namespace quarnet
{
namespace
{
int PriorityOf(const AnaFilter* filter)
{
    const AnaFilter::ClassInfo* info = filter ? filter->GetClassInfo() : nullptr;
    return info ? info->GetPriority() : 0;
}
} // namespace

AnaFilter* AnaFilterList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_filters[static_cast<size_t>(index)];
}

int AnaFilterList::IndexOf(const AnaFilter* filter) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_filters[static_cast<size_t>(i)] == filter)
            return i;
    return -1;
}

int AnaFilterList::Insert(AnaFilter* filter, int index)
{
    if (!filter)
        return -1;
    if (index < 0 || index >= GetCount())
    {
        const int priority = PriorityOf(filter);
        index = 0;
        while (index < GetCount() && PriorityOf(m_filters[static_cast<size_t>(index)]) >= priority)
            ++index;
    }
    m_filters.insert(m_filters.begin() + index, CRefcountPtr<AnaFilter>(filter));
    return index;
}

int AnaFilterList::Remove(AnaFilter* filter)
{
    const int index = IndexOf(filter);
    if (index >= 0)
        m_filters.erase(m_filters.begin() + index);
    return index;
}

void AnaFilterList::RemoveAll()
{
    m_filters.clear();
}

void AnaFilterList::Assign(const std::vector<CRefcountPtr<AnaFilter>>& filters, int useParent)
{
    // A copy first: the given filters may be this chain's own.
    std::vector<CRefcountPtr<AnaFilter>> copy = filters;
    m_filters.swap(copy);
    m_useParent = useParent;
}

AnaFilter* AnaFilterList::FindByType(int typeId) const
{
    for (const auto& filter : m_filters)
    {
        if (filter->GetTypeId() == typeId)
            return filter;
    }
    return nullptr;
}

void AnaFilterList::Save(IOStream* stream) const
{
    stream->BeginCompositeOut();
    for (const auto& filter : m_filters)
    {
        const AnaFilter::ClassInfo* info = filter->GetClassInfo();
        // A filter of no class could not be read back: it is not written.
        if (!info)
            continue;
        stream->BeginRecordOut(info->GetTag());
        filter->Save(stream);
    }
    stream->BeginRecordOut("use_parent");
    stream->WriteBool(m_useParent);
    stream->EndCompositeOut();
}

void AnaFilterList::Load(IIStream* stream, const CThermo* thermo)
{
    stream->BeginCompositeIn();
    std::vector<CRefcountPtr<AnaFilter>> loaded;
    int useParent = 1;
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "use_parent")
        {
            useParent = stream->ReadBool();
            continue;
        }
        const AnaFilter::ClassInfo* info = AnaFilter::ClassInfo::FindByTag(name);
        CRefcountPtr<AnaFilter> filter(info ? info->CreateForLoad(thermo) : nullptr);
        if (!filter)
        {
            stream->SkipRecord();
            continue;
        }
        filter->Load(stream);
        loaded.push_back(filter);
    }
    Assign(loaded, useParent);
}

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
    ApplyParameters(thermo);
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
