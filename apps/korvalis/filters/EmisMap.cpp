#include "korvalis/filters/EmisMap.h"

namespace quarnet
{
EmisMap::EmisMap(ThermoDoc* document) : m_document(document) {}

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

bool EmisMap::WriteFile(const CString&, const double*, const double*, int)
{
    return false;
}

bool EmisMap::ReadFile(const CString&, EmisMapValues&)
{
    return false;
}

bool EmisMap::ReadFileV1(const CString&, EmisMapValues&)
{
    return false;
}

bool IsAppliedMapFile(const AnaFilterEmissivity*, const CString&)
{
    return false;
}
} // namespace quarnet
