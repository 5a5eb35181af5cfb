#include "korvalis/filters/EmisMap.h"

#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
EmisMap::EmisMap(ThermoDoc* document) : m_document(document) {}

EmisMap::EmisMap(ThermoDoc* document, CThermo* thermo) : m_document(document), m_thermo(thermo) {}

CThermo* EmisMap::GetThermo() const
{
    if (m_thermo)
        return m_thermo;
    return m_document ? m_document->GetThermo() : nullptr;
}

void EmisMap::Save() {}

void EmisMap::Load() {}

bool EmisMap::Apply(const CString&, bool, bool)
{
    SetLastError(CString("Not an emissivity map file, or different image types."));
    return false;
}

int EmisMap::ComputeMap(const CPreloadImage*, const EmisMapCreateDialog&, std::vector<double>&, std::vector<double>&)
{
    return 0;
}

bool IsAppliedMapFile(const AnaFilterEmissivity*, const CString&)
{
    return false;
}
} // namespace quarnet
