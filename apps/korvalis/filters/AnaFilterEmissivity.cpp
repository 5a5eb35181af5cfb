// The emissivity filter's correction parameters, dynamic emissivity and records.
#include "basalt/Stream.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/DynamicEmissivity.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/filters/AnaFilterList.h"

#include <cmath>

namespace quarnet
{
namespace
{
const CPropDoubleImpl<IPropString>* FindDouble(const CCorrectParameterSet& set, const char* tag)
{
    for (int i = 0; i < set.GetParameterCount(); ++i)
    {
        const IProp* prop = set.GetParameter(i)->GetProp();
        if (prop && prop->Tag() == tag)
            return dynamic_cast<const CPropDoubleImpl<IPropString>*>(prop);
    }
    return nullptr;
}

ICorrectParameter* FindParameter(const CCorrectParameterSet& set, const CString& tag)
{
    for (int i = 0; i < set.GetParameterCount(); ++i)
        if (const IProp* prop = set.GetParameter(i)->GetProp(); prop && prop->Tag() == tag)
            return set.GetParameter(i);
    return nullptr;
}

// Emissivity above 0 and at most 3 (some cameras allow more than 1), a background that is a
// finite temperature.
void CheckValues(double emissivity, double ambient)
{
    if (!std::isfinite(emissivity) || emissivity <= 0.0 || emissivity > 3.0)
        throw AnaFilterError("The emissivity of the correction is not valid.");
    if (!std::isfinite(ambient) || ambient < -1000.0 || ambient > 100000.0)
        throw AnaFilterError("The background temperature of the correction is not valid.");
}

struct Registrar
{
    Registrar() { AnaFilter::ClassInfo::Register(&AnaFilterEmissivity::ClassInfo::Instance()); }
} g_registrar;
} // namespace

AnaFilterEmissivity::ClassInfo& AnaFilterEmissivity::ClassInfo::Instance()
{
    static ClassInfo info;
    return info;
}

AnaFilterEmissivity* AnaFilterEmissivity::ClassInfo::Create(const CThermo* thermo) const
{
    auto* filter = new AnaFilterEmissivity(thermo ? thermo->m_emissivity : 1.0, thermo ? thermo->m_ambient : 0.0);
    if (thermo)
    {
        filter->m_thermoTypeId = thermo->m_typeId;
        filter->m_set = std::make_unique<CCorrectParameterSet>(thermo, CString());
    }
    return filter;
}

AnaFilterEmissivity::AnaFilterEmissivity(double emissivity, double ambient, bool perPixel)
    : m_emissivity(emissivity), m_ambient(ambient), m_perPixel(perPixel)
{
}

AnaFilterEmissivity::~AnaFilterEmissivity() = default;

CCorrectParameterSet* AnaFilterEmissivity::GetCorrectParameterSet()
{
    return m_set.get();
}

bool AnaFilterEmissivity::IsCompatible(const CThermo* thermo) const
{
    return thermo && m_thermoTypeId != -1 && thermo->m_typeId == m_thermoTypeId;
}

void AnaFilterEmissivity::AssignCorrectParameters(const CCorrectParameterSet& set, const CThermo* thermo)
{
    double emissivity = m_emissivity;
    double ambient = m_ambient;
    if (const auto* e = FindDouble(set, CCorrectParameterSet::tag_emissivity))
        emissivity = e->GetDouble();
    if (const auto* a = FindDouble(set, CCorrectParameterSet::tag_ambient))
        ambient = a->GetDouble();
    CheckValues(emissivity, ambient);

    if (thermo && (!m_set || thermo->m_typeId != m_thermoTypeId))
    {
        m_set = std::make_unique<CCorrectParameterSet>(thermo, CString());
        m_thermoTypeId = thermo->m_typeId;
    }
    if (m_set && m_set.get() != &set)
        for (int i = 0; i < m_set->GetParameterCount(); ++i)
        {
            ICorrectParameter* own = m_set->GetParameter(i);
            if (const ICorrectParameter* given = FindParameter(set, own->GetProp()->Tag()))
                own->AssignFrom(given, nullptr);
        }
    m_emissivity = emissivity;
    m_ambient = ambient;
}

void AnaFilterEmissivity::ClearDynamicEA(int clearEmissivity, int clearBackground)
{
    if (clearEmissivity)
        m_dynamic = nullptr;
    if (clearBackground)
        m_dynamicBackground = 0;
}

void AnaFilterEmissivity::SetDynamicEA(CDynamicEAByTemperature* dynamic)
{
    m_dynamic = dynamic;
}

CDynamicEAByTemperature* AnaFilterEmissivity::GetDynamicEA() const
{
    return m_dynamic;
}

void AnaFilterEmissivity::GetMeanEmissivityAndAmbient(double& emissivity, double& ambient, const CThermo*) const
{
    if (m_dynamic && m_dynamic->GetMeanValues(emissivity, ambient))
        return;
    emissivity = m_emissivity;
    ambient = m_ambient;
}

void AnaFilterEmissivity::Save(IOStream* stream) const
{
    stream->BeginCompositeOut();
    stream->BeginRecordOut("emissivity");
    stream->WriteDbl(m_emissivity);
    stream->BeginRecordOut("ambient");
    stream->WriteDbl(m_ambient);
    stream->BeginRecordOut("per_pixel");
    stream->WriteBool(m_perPixel);
    stream->EndCompositeOut();
}

void AnaFilterEmissivity::Load(IIStream* stream)
{
    double emissivity = m_emissivity;
    double ambient = m_ambient;
    int perPixel = m_perPixel ? 1 : 0;
    stream->BeginCompositeIn();
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "emissivity")
            emissivity = stream->ReadDbl();
        else if (name == "ambient")
            ambient = stream->ReadDbl();
        else if (name == "per_pixel")
            perPixel = stream->ReadBool();
        else
            stream->SkipRecord();
    }
    CheckValues(emissivity, ambient);
    m_emissivity = emissivity;
    m_ambient = ambient;
    m_perPixel = perPixel != 0;
}

bool AnaFilterList::RefersToObject(int all, const AnaObjectId* object) const
{
    for (const auto& filter : m_filters)
        if (filter->RefersToObject(all, object ? object->type : 0, object ? object->index : 0))
            return true;
    return false;
}

bool AnaFilterList::RefersToObjectKey(const AnaObjectId& key) const
{
    if (key.type == 0 && key.index == 0)
        return RefersToObject(1, nullptr);
    return RefersToObject(0, &key);
}
} // namespace quarnet

namespace quarnet
{
void AnaFilterEmissivity::ApplyParameters(CThermo& thermo) const
{
    if (!m_set || thermo.m_typeId != m_thermoTypeId)
        return;
    for (int i = 0; i < m_set->GetParameterCount(); ++i)
        m_set->GetParameter(i)->ApplyTo(&thermo, nullptr);
}
} // namespace quarnet
