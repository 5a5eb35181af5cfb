/*
 * Builds measurement keys from analysis objects and finds the object for a key. Both directions
 * reduce the type to its kind through KindOfType, so a key made here matches its object again.
 */
#include "korvalis/probes/ObjectMeasurement.h"

#include "korvalis/analysis/AnalysisObjects.h"

namespace quarnet
{
namespace
{
BYTE KindOfType(int type)
{
    switch (GetAnaObjectBaseType(type))
    {
    case e_Point:
        return ObjectMeasurementKey::e_Spot;
    case e_HistRect:
        return ObjectMeasurementKey::e_Area;
    case e_ProfLine:
        return ObjectMeasurementKey::e_Line;
    default:
        return ObjectMeasurementKey::e_Other;
    }
}
} // namespace

ObjectMeasurementKey MakeObjectMeasurementId(const AnaObjectId& key)
{
    ObjectMeasurementKey id;
    id.measurement = ObjectMeasurementKey::kObjectMeasurement;
    id.index = key.index;
    id.kind = KindOfType(key.type);
    return id;
}

ObjectMeasurementKey MakeObjectMeasurementId(const AnaObject& object)
{
    return MakeObjectMeasurementId(AnaObjectId{object.GetType(), object.GetIndex()});
}

AnaObject* FindObjectByMeasurementId(const ObjectMeasurementKey& id, const std::vector<AnaObject*>& objects)
{
    // Kinds are compared, not exact types, so objects of different types but the same kind and
    // index are equal here and the first wins. The id's measurement number is ignored, and null
    // entries are skipped.
    for (AnaObject* object : objects)
        if (object && object->GetIndex() == id.index && KindOfType(object->GetType()) == id.kind)
            return object;
    return nullptr;
}

bool IsOrdinaryPointObject(const AnaObject* object)
{
    return object && GetAnaObjectBaseType(object->GetType()) == e_Point &&
           object->GetIndex() < kFirstAutomaticSpotIndex;
}
} // namespace quarnet
