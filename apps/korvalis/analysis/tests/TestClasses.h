#pragma once
// The object classes these tests create by type key or id, entered once with the numbering
// families of the type table (manual spots, lines, areas).

#include "korvalis/analysis/AnaBaseLineObj.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "win/Exception.h"

#include <memory>

namespace quarnet::test
{
inline bool FamilyManualSpot(const AnaObject* o)
{
    return o && GetAnaObjectBaseType(o->GetType()) == e_Point && o->GetIndex() < AnaPointObj::kFirstHotIndex;
}
inline bool FamilyLine(const AnaObject* o)
{
    return o && GetAnaObjectBaseType(o->GetType()) == e_ProfLine;
}
inline bool FamilyArea(const AnaObject* o)
{
    return o && GetAnaObjectBaseType(o->GetType()) == e_HistRect;
}
inline bool FamilyLabel(const AnaObject* o)
{
    return o && o->GetType() == e_Label;
}

inline void RegisterTestClasses()
{
    static AnaObjectClassInfoImpl<AnaPointObj> point("point", e_Point, &FamilyManualSpot);
    static AnaObjectClassInfoImpl<AnaBaseLineObj> line("profile_line", e_ProfLine, &FamilyLine);
    static AnaObjectClassInfoImpl<AnaBaseLineObj> polyline("profile_polyline", e_ProfPolyline, &FamilyLine);
    static AnaObjectClassInfoImpl<AnaBaseLineObj> area("histogram_rect", e_HistRect, &FamilyArea);
    static AnaObjectClassInfoImpl<AnaLabelObj> label("label", e_Label, &FamilyLabel);
    static const bool done = []
    {
        for (const AnaObjectClassInfo* info : std::initializer_list<const AnaObjectClassInfo*>{
                 &point, &line, &polyline, &area, &label})
            RegisterAnaObjectClass(info);
        return true;
    }();
    (void)done;
}

// Whether the call fails with the stream's error (the exception object is freed).
template <class F> bool RaisesStreamError(F&& call)
{
    try
    {
        call();
    }
    catch (CException* e)
    {
        e->Delete();
        return true;
    }
    return false;
}

// The next object of the stream, read with the test classes entered.
inline std::unique_ptr<AnaObject> ReadOne(AnaObjectOwner* owner, IIStream* stream)
{
    RegisterTestClasses();
    std::unique_ptr<AnaObject> object;
    AnaObject::ReadObject(owner, stream, object);
    return object;
}
} // namespace quarnet::test
