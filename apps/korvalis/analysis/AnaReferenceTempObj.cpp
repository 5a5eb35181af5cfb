#include "korvalis/analysis/AnaReferenceTempObj.h"

#include "korvalis/analysis/AnaObjectQueries.h"

namespace quarnet
{
const AnaObjectClassInfo& AnaReferenceTempObj::GetClassInfoStatic()
{
    static const AnaObjectClassInfoImpl<AnaReferenceTempObj> info(GetObjectTypeKey(kType), kType, &IsReferenceObject);
    return info;
}

AnaReferenceTempObj* AnaReferenceTempObj::Create(AnaObjectOwner* owner)
{
    return new AnaReferenceTempObj(&GetClassInfoStatic(), owner, -1);
}
} // namespace quarnet
