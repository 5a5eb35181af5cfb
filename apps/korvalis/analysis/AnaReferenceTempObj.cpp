#include "korvalis/analysis/AnaReferenceTempObj.h"

namespace quarnet
{
namespace
{
bool IsReferenceFamily(const AnaObject* object)
{
    return IsReferenceTempObject(object);
}

struct Registrar
{
    Registrar() { RegisterAnaObjectClass(&AnaReferenceTempObj::GetClassInfoStatic()); }
} g_registrar;
} // namespace

const AnaObjectClassInfo& AnaReferenceTempObj::GetClassInfoStatic()
{
    static const AnaObjectClassInfoImpl<AnaReferenceTempObj> info("reference", kType, &IsReferenceFamily);
    return info;
}

AnaReferenceTempObj* AnaReferenceTempObj::Create(AnaObjectOwner* owner)
{
    return new AnaReferenceTempObj(&GetClassInfoStatic(), owner, -1);
}
} // namespace quarnet
