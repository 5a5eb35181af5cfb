#include "korvalis/filters/DynamicEAByTemperature.h"

#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "kalo_desk/DynamicEmissivity.h"

#include <cmath>

namespace quarnet
{
namespace
{
// Sets the thermogram's emissivity for the scope and puts the previous one back, also when the
// image type throws.
class EmissivityScope
{
public:
    EmissivityScope(CThermo& thermo, double emissivity) : m_thermo(thermo), m_saved(thermo.m_emissivity)
    {
        thermo.m_emissivity = emissivity;
    }
    ~EmissivityScope() { m_thermo.m_emissivity = m_saved; }
    EmissivityScope(const EmissivityScope&) = delete;
    EmissivityScope& operator=(const EmissivityScope&) = delete;

private:
    CThermo& m_thermo;
    double m_saved;
};
} // namespace

CDynamicEAByTemperature::CDynamicEAByTemperature() : m_component(new CDynamicEmissivity(1)) {}

CDynamicEAByTemperature::CDynamicEAByTemperature(CDynamicEmissivity* component) : m_component(component) {}

CDynamicEAByTemperature::~CDynamicEAByTemperature() = default;

CDynamicEmissivity* CDynamicEAByTemperature::GetComponent() const
{
    return m_component;
}

CString CDynamicEAByTemperature::GetName() const
{
    return TranslateText("QV000024", "Adaptive");
}

bool CDynamicEAByTemperature::HasEmissivity() const
{
    return m_component != nullptr;
}

bool CDynamicEAByTemperature::HasBackground() const
{
    return false;
}

bool CDynamicEAByTemperature::IsPositionIndependent() const
{
    return true;
}

void CDynamicEAByTemperature::Clear(bool clearEmissivity, bool)
{
    if (clearEmissivity)
        m_component = nullptr;
}

uint64_t CDynamicEAByTemperature::Begin() const
{
    return 0;
}

uint64_t CDynamicEAByTemperature::End() const
{
    return 1;
}

void CDynamicEAByTemperature::Next(uint64_t&) const {}

void CDynamicEAByTemperature::GetValues(uint64_t, CThermo* thermo, int x, int y, double& emissivity, double&) const
{
    if (!m_component || !thermo)
        return;
    CKaloType* type = CKalo::GetType(thermo->m_typeId);
    if (!type)
        return;
    double apparent = 0;
    {
        EmissivityScope blackBody(*thermo, 1.0);
        apparent = type->GetPixelTemperature(thermo, x, y);
    }
    // A pixel without a temperature keeps the emissivity it has.
    if (IsInvalidTemperature(apparent) || !std::isfinite(apparent))
        return;
    emissivity = m_component->T2E(apparent);
}

void CDynamicEAByTemperature::SaveValues(IOStream* stream) const
{
    if (!m_component)
        return;
    stream->BeginRecordOut(m_component->GetPersistenceId());
    m_component->Save(stream);
}

bool CDynamicEAByTemperature::LoadValue(IIStream* stream, const CString& key)
{
    // Read into a component of its own: one shared with others keeps its settings, and a failed
    // load leaves this object as it was.
    CRefcountPtr<CDynamicEmissivity> component(new CDynamicEmissivity(1));
    if (key != component->GetPersistenceId())
        return false;
    component->Load(stream);
    m_component = component;
    return true;
}
} // namespace quarnet
