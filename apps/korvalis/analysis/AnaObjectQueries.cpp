#include "korvalis/analysis/AnaObjectQueries.h"

#include "basalt/TranslatorCSV.h"

namespace quarnet
{
namespace
{
bool HasBaseType(const AnaObject* object, int baseType)
{
    return object && GetAnaObjectBaseType(object->GetType()) == baseType;
}
} // namespace

bool IsPointObject(const AnaObject* object)
{
    return HasBaseType(object, e_Point);
}

bool IsLineObject(const AnaObject* object)
{
    return HasBaseType(object, e_ProfLine);
}

bool IsAreaObject(const AnaObject* object)
{
    return HasBaseType(object, e_HistRect);
}

bool IsLabelObject(const AnaObject* object)
{
    return HasBaseType(object, e_Label);
}

bool IsMeasurableObject(const AnaObject* object)
{
    return IsPointObject(object) || IsLineObject(object) || IsAreaObject(object);
}

AnaObject* GetLabeledObject(const AnalysisObjects& objects, const AnaObject* label)
{
    const auto* l = dynamic_cast<const AnaLabelObj*>(label);
    if (!l)
        return nullptr;
    AnaObject* target = objects.FindObjectByTypeIndex(l->GetTarget().type, l->GetTarget().index);
    return target == label ? nullptr : target;
}

AnaObject* FindObjectById(const AnalysisObjects& objects, int type, int index)
{
    return FindActiveOrFirst(objects, [&](const AnaObject* o) { return o->GetType() == type && o->GetIndex() == index; });
}

CString GetObjectName(const AnaObject* object)
{
    CString name;
    if (!object)
        return name;
    const int index = object->GetIndex();
    if (IsPointObject(object) && index >= 0)
    {
        name = CString(static_cast<char>('A' + index % 26));
        if (index >= 26)
        {
            CString round;
            round.Format("%d", index / 26);
            name += round;
        }
        return name;
    }
    name.Format("%d", index + 1);
    return name;
}

CString GetObjectCaption(const AnaObject* object, bool longForm)
{
    if (!object)
        return TranslateText("S0034", "Image");
    if (!longForm)
        return GetObjectTypePrefix(object->GetType()) + GetObjectName(object);
    return GetObjectTypeCaption(object->GetType()) + " " + GetObjectName(object);
}

bool IsObjectLocked(const AnaObject* object)
{
    return object && object->TestState(AnaObject::e_StateLocked);
}
} // namespace quarnet
