/*
 * Keeps a GPS position in a document stream and hands it to a thermogram; the validity test gates
 * both saving and handing over, while loading accepts what it reads.
 */
#include "kalo/types/FormatExtraData.h"

#include "kalo/core/Thermo.h"

#include <cmath>

namespace quarnet
{

BOOL CFormatExtraData::IsPositionValid() const
{
    // A NaN coordinate fails these comparisons and so counts as invalid.
    return !m_gps.m_time.IsEmpty() && std::fabs(m_gps.m_latitude) <= 90.0 && std::fabs(m_gps.m_longitude) <= 180.0;
}

void CFormatExtraData::Save(IOStream* stream) const
{
    if (IsPositionValid())
        IPersistentStatic::Save(stream);
}

void CFormatExtraData::SaveImpl(IOStream* stream) const
{
    if (IsPositionValid())
        m_gps.Save(stream);
}

int CFormatExtraData::LoadImpl(IIStream* stream, const CString& name)
{
    if (name != m_gps.GetPersistID())
        return 0;
    m_gps.Load(stream);
    return 1;
}

void CFormatExtraData::TakeGPSFrame(CThermo* thermo) const
{
    if (!IsPositionValid())
        return;
    // The thermogram owns its frame, so the old one is freed first.
    delete thermo->m_gps;
    thermo->m_gps = new CGPSFrame(m_gps);
}

} // namespace quarnet
