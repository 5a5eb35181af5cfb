#include "kalo_desk/DynamicEmissivity.h"

#include "basalt/Stream.h"
#include "kalo/core/TemperatureUnit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quarnet
{
CDynamicEmissivity::CDynamicEmissivity(int kind) : m_kind(kind) {}

CString CDynamicEmissivity::GetPersistenceId() const
{
    return "adaptive_emissivity";
}

void CDynamicEmissivity::Save(IOStream*) const {}

void CDynamicEmissivity::Load(IIStream*) {}

double CDynamicEmissivity::T2E(double) const
{
    return 1.0;
}

void CDynamicEmissivity::SetPoints(std::vector<Point> points)
{
    m_points = std::move(points);
}

bool CDynamicEmissivity::IsValidTable(const std::vector<Point>&)
{
    return true;
}
} // namespace quarnet
