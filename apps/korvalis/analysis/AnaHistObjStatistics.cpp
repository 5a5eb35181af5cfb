// The region and statistics level of areas. Until the pixel regions exist an area measures
// nothing: it has no values and no properties of its own, and is stored with its shape only.
#include "korvalis/analysis/AnaHistObj.h"

namespace quarnet
{
void AnaHistObj::UpdateGeometry(const CRect& imageRect)
{
    AnaRectObj::UpdateGeometry(imageRect);
}

void AnaHistObj::PrepareCalculation(CThermo* thermo)
{
    AnaRectObj::PrepareCalculation(thermo);
}

void AnaHistObj::Calculate(CThermo* thermo)
{
    AnaRectObj::Calculate(thermo);
    m_regionStale = false;
}

void AnaHistObj::GetMinMaxAvg(double& minimum, double& maximum, double& average)
{
    AnaRectObj::GetMinMaxAvg(minimum, maximum, average);
}

void AnaHistObj::CopyPixels(double* target, const double* source, int targetRowLength, int sourceRowLength,
                            const CRect& rect)
{
    AnaRectObj::CopyPixels(target, source, targetRowLength, sourceRowLength, rect);
}

void AnaHistObj::GetPropertyIds(std::vector<CString>& ids)
{
    AnaRectObj::GetPropertyIds(ids);
}

bool AnaHistObj::GetPropertyInfo(const CString& id, AnaObjectPropertyInfo& info)
{
    return AnaRectObj::GetPropertyInfo(id, info);
}

void AnaHistObj::SaveProperties(IOStream* stream) const
{
    AnaRectObj::SaveProperties(stream);
}

bool AnaHistObj::LoadProperty(IIStream* stream, const CString& key)
{
    return AnaRectObj::LoadProperty(stream, key);
}

void AnaHistObj::DrawRegion(CDC* /*dc*/, bool /*highlighted*/, bool /*fast*/)
{
}

bool AnaHistObj::IsRegionEditable() const
{
    return true;
}
} // namespace quarnet
