// The emissivity filter's correction parameters, dynamic emissivity and records.
#include "basalt/Stream.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo_desk/DynamicEmissivity.h"
#include "korvalis/filters/DynamicEAByTemperature.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/FilterRun.h"
#include "korvalis/filters/ThermoCorrectionScope.h"

#include <algorithm>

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
    ~Registrar() { AnaFilter::ClassInfo::Unregister(&AnaFilterEmissivity::ClassInfo::Instance()); }
} g_registrar;
} // namespace

AnaFilterEmissivity::ClassInfo& AnaFilterEmissivity::ClassInfo::Instance()
{
    static ClassInfo info;
    return info;
}

CRefcountPtr<AnaFilterEmissivity> AnaFilterEmissivity::ClassInfo::CreateFor(const CThermo* thermo) const
{
    CRefcountPtr<AnaFilterEmissivity> filter(
        new AnaFilterEmissivity(thermo ? thermo->m_emissivity : 1.0, thermo ? thermo->m_ambient : 0.0));
    if (thermo)
    {
        filter->m_thermoTypeId = thermo->m_typeId;
        filter->m_set = std::make_unique<CCorrectParameterSet>(thermo, CString());
    }
    return filter;
}

CRefcountPtr<AnaFilter> AnaFilterEmissivity::ClassInfo::CreateForLoad(CWnd*, const CPoint*, const CThermo* thermo,
                                                                      FilterOutsideAccess*) const
{
    return CreateFor(thermo);
}

CRefcountPtr<AnaFilter> AnaFilterEmissivity::ClassInfo::Create(CWnd*, const CPoint*, FilterOutsideAccess*) const
{
    return CreateFor(nullptr);
}

AnaFilterEmissivity::AnaFilterEmissivity(double emissivity, double ambient, bool perPixel)
    : AnaFilter(&ClassInfo::Instance()), m_emissivity(emissivity), m_ambient(ambient), m_perPixel(perPixel)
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
    emissivity = m_emissivity;
    ambient = m_ambient;
    // Under an adaptive emissivity: the middle of its table's emissivity range.
    if (const CDynamicEmissivity* component = m_dynamic ? m_dynamic->GetComponent() : nullptr;
        component && !component->GetPoints().empty())
    {
        const auto [lo, hi] = std::minmax_element(
            component->GetPoints().begin(), component->GetPoints().end(),
            [](const auto& a, const auto& b) { return a.emissivity < b.emissivity; });
        emissivity = (lo->emissivity + hi->emissivity) / 2;
    }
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

namespace quarnet
{
std::unique_ptr<AnaFilterEmissivity> AnaFilterEmissivity::FromThermo(const CThermo& thermo)
{
    return std::make_unique<AnaFilterEmissivity>(thermo.m_emissivity, thermo.m_ambient);
}

CString AnaFilterEmissivity::GetName() const
{
    return "Emissivity";
}

void AnaFilterEmissivity::UpdateTPO(CThermo& thermo) const
{
    thermo.m_emissivity = m_emissivity;
    thermo.m_ambient = m_ambient;
}

void AnaFilterEmissivity::ApplyImage(double* values, double*, int width, int height, FilterRun& run)
{
    if (!run.thermo)
        return;
    CThermo& thermo = *run.thermo;
    ApplyParameters(thermo);
    UpdateTPO(thermo);
    if (width <= 0 || height <= 0 || width != thermo.m_width || height != thermo.m_height)
        return;
    const size_t n = size_t(width) * size_t(height);
    if (thermo.m_pixelInfo)
        std::fill(thermo.m_pixelInfo, thermo.m_pixelInfo + n, ThermoPixelInfo{m_emissivity, m_ambient});
    // The values follow the new parameters where the type can compute them from the pixels.
    CKaloType* type = CKalo::GetType(thermo.m_typeId);
    if (type && values && (thermo.m_raw || thermo.m_signal))
    {
        const RECT all{0, 0, width, height};
        type->RawToTemperature(&thermo, values, width, &all);
    }
}

void AnaFilterEmissivity::ApplyObject(AnaObject& object, double* values, int width, int height, FilterRun& run)
{
    if (!run.thermo || !values || width <= 0 || height <= 0 || width != run.thermo->m_width ||
        height != run.thermo->m_height)
        return;
    CThermo& thermo = *run.thermo;
    CKaloType* type = CKalo::GetType(thermo.m_typeId);
    if (!type || !(thermo.m_raw || thermo.m_signal))
        return;
    CRect rect = object.GetRect();
    rect.InflateRect(run.margin, run.margin);
    rect.IntersectRect(rect, CRect(0, 0, width, height));
    if (rect.IsRectEmpty())
        return;
    // The object's own correction holds only while its values are converted.
    ThermoCorrectionScope scope(&thermo, this);
    type->RawToTemperature(&thermo, values + size_t(rect.top) * size_t(width) + size_t(rect.left), width, &rect);
}

void AnaFilterEmissivity::ApplyPoint(AnaObject& object, double* values, double*, int width, int height,
                                     FilterRun& run)
{
    ApplyObject(object, values, width, height, run);
}

void AnaFilterEmissivity::ApplyArea(AnaObject& object, double* values, double*, int width, int height,
                                    FilterRun& run)
{
    ApplyObject(object, values, width, height, run);
}

void AnaFilterEmissivity::ApplyLine(AnaObject& object, double* values, double*, int width, int height,
                                    FilterRun& run)
{
    ApplyObject(object, values, width, height, run);
}
} // namespace quarnet

namespace quarnet
{
void AnaFilterEmissivity::SetCorrectParameters(const CThermo* thermo, const CCorrectParameterSet& set)
{
    m_correction.Recreate(thermo, set, 1);
    NotifyChanged();
}

void AnaFilterEmissivity::AssignCorrectParameters(const CThermo* thermo, const CCorrectParameterSet& set)
{
    m_correction.AssignSync(thermo, set, 1, nullptr);
    NotifyChanged();
}

void AnaFilterEmissivity::SetDynamicEA(IDynamicEA* dynamic)
{
    m_dynamicEA = dynamic;
}

bool AnaFilterEmissivity::GetDynamicEA(CRefcountPtr<IDynamicEA>& dynamic) const
{
    dynamic = m_dynamicEA;
    return dynamic != nullptr;
}

bool AnaFilterEmissivity::IsDynamicEAUsable() const
{
    return !m_dynamicEA || m_dynamicEA->IsPositionIndependent();
}

void AnaFilterEmissivity::GetEmissivityRange(double& minimum, double& maximum, const CThermo* thermo) const
{
    if (m_dynamicEA)
    {
        minimum = m_emissivityMin;
        maximum = m_emissivityMax;
        return;
    }
    minimum = maximum = m_correction.GetEmissivity(thermo);
}

void AnaFilterEmissivity::GetAmbientRange(double& minimum, double& maximum, const CThermo* thermo) const
{
    if (m_dynamicEA)
    {
        minimum = m_ambientMin;
        maximum = m_ambientMax;
        return;
    }
    minimum = maximum = m_correction.GetAmbient(thermo);
}

void AnaFilterEmissivity::SaveValues(IOStream* stream) const
{
    m_correction.SaveValues(stream);
}

bool AnaFilterEmissivity::LoadValue(IIStream* stream, const CString& key)
{
    return m_correction.LoadValue(stream, key);
}
} // namespace quarnet
