/*
 * Answers questions about an object from its type id, index, name and state, and keeps no state of
 * its own. Spots, lines, areas and labels are recognised through GetAnaObjectBaseType, so they
 * follow its mapping; rulers, measures, drawings and the reference marker compare type ids
 * directly. The captions join the type tables with the object's name, and the search by short
 * caption compares with that same result.
 */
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

bool IsMeasuringObject(const AnaObject* object)
{
    return IsMeasurableObject(object);
}

bool IsRulerObject(const AnaObject* object)
{
    // Relies on the ruler ids being consecutive in e_ObjectShape; an id inserted between them
    // would count as a ruler too.
    return object && object->GetType() >= e_Ruler && object->GetType() <= e_RulerVertical;
}

bool IsMeasureObject(const AnaObject* object)
{
    return object && (object->GetType() == e_MeasureLine || object->GetType() == e_MeasureAngle);
}

bool IsDrawingObject(const AnaObject* object)
{
    return object && object->GetType() >= e_DrawArrow && object->GetType() <= e_DrawText;
}

bool IsReferenceObject(const AnaObject* object)
{
    return object && object->GetType() == e_Reference;
}

bool IsManualSpot(const AnaObject* object)
{
    return IsPointObject(object) && object->GetIndex() < kFirstExtremaSpotIndex;
}

bool IsExtremaSpot(const AnaObject* object)
{
    // The limit itself belongs to this side, so a spot passes exactly one of the two tests; null
    // and other types pass neither.
    return IsPointObject(object) && object->GetIndex() >= kFirstExtremaSpotIndex;
}

AnaObject* GetLabeledObject(const AnalysisObjects& objects, const AnaObject* label)
{
    if (!IsLabelObject(label))
        return nullptr;
    AnaObject* target = objects.GetLabeledObject(label);
    // A label that resolves to itself counts as having no target, so a caller never gets the label
    // back as its own object.
    return target == label ? nullptr : target;
}

AnaObject* FindObjectById(const AnalysisObjects& objects, int type, int index)
{
    // If several objects share type and index, the active one wins. The test reads each object
    // directly, so the list must hold no null entries.
    return FindActiveOrFirst(objects, [&](const AnaObject* o) { return o->GetType() == type && o->GetIndex() == index; });
}

CString GetObjectName(const AnaObject* object)
{
    return object ? object->GetName(false) : CString();
}

CString GetObjectCaption(const AnaObject* object, bool longForm)
{
    if (!object)
        return longForm ? GetObjectTypeCaption(e_None) : GetObjectTypePrefix(e_None);
    const CString name = object->GetName(false);
    // Types without a prefix, such as spots and labels, give the bare name here.
    if (!longForm)
        return GetObjectTypePrefix(object->GetType()) + name;
    CString caption = GetObjectTypeCaption(object->GetType());
    if (!name.IsEmpty())
        caption += " " + name;
    return caption;
}

CString FormatObjectTitle(const CString& text, const AnaObject* object)
{
    // A null object is titled as the image, with the caption of type 0.
    return text + " - " + GetObjectCaption(object, true);
}

AnaObject* FindObjectByShortCaption(const std::vector<AnaObject*>& list, const CString& text)
{
    // Short captions need not be unique: cross lines and the other line types share the prefix
    // "L", so with equal names the first in the list is returned.
    for (AnaObject* object : list)
        if (object && GetObjectCaption(object, false) == text)
            return object;
    return nullptr;
}

bool IsObjectLocked(const AnaObject* object)
{
    return object && object->TestState(AnaObject::e_StateLocked);
}
} // namespace quarnet
