#pragma once
// The object classes these tests create by type key or id, with the numbering families of the
// type table (manual spots, lines, areas).

#include "korvalis/analysis/AnaBaseLineObj.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "win/Exception.h"

#include <memory>
#include <vector>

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

// The test classes, entered in place of the program's own for as long as this lives; the
// program's own come back after, so that later tests of the process read real objects again.
class TestClasses
{
public:
    TestClasses()
    {
        for (const AnaObjectClassInfo* info : Infos())
        {
            m_replaced.push_back(FindAnaObjectClassById(info->GetType()));
            RegisterAnaObjectClass(info);
        }
    }
    ~TestClasses()
    {
        const std::vector<const AnaObjectClassInfo*>& infos = Infos();
        for (size_t i = infos.size(); i-- > 0;)
        {
            if (m_replaced[i])
                RegisterAnaObjectClass(m_replaced[i]);
            else
                UnregisterAnaObjectClass(infos[i]);
        }
    }
    TestClasses(const TestClasses&) = delete;
    TestClasses& operator=(const TestClasses&) = delete;

private:
    static const std::vector<const AnaObjectClassInfo*>& Infos()
    {
        static AnaObjectClassInfoImpl<AnaPointObj> point("point", e_Point, &FamilyManualSpot);
        static AnaObjectClassInfoImpl<AnaBaseLineObj> line("profile_line", e_ProfLine, &FamilyLine);
        static AnaObjectClassInfoImpl<AnaBaseLineObj> polyline("profile_polyline", e_ProfPolyline, &FamilyLine);
        static AnaObjectClassInfoImpl<AnaBaseLineObj> area("histogram_rect", e_HistRect, &FamilyArea);
        static AnaObjectClassInfoImpl<AnaLabelObj> label("label", e_Label, &FamilyLabel);
        static const std::vector<const AnaObjectClassInfo*> infos{&point, &line, &polyline, &area, &label};
        return infos;
    }
    std::vector<const AnaObjectClassInfo*> m_replaced;
};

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
    TestClasses classes;
    std::unique_ptr<AnaObject> object;
    AnaObject::ReadObject(owner, stream, object);
    return object;
}
} // namespace quarnet::test
