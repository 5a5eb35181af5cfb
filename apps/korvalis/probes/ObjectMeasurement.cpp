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
        return ThermoProbeMeasurementId::e_Spot;
    case e_HistRect:
        return ThermoProbeMeasurementId::e_Area;
    case e_ProfLine:
        return ThermoProbeMeasurementId::e_Line;
    default:
        return ThermoProbeMeasurementId::e_Other;
    }
}
} // namespace

ThermoProbeMeasurementId MakeObjectMeasurementId(const AnaObjectId& key)
{
    ThermoProbeMeasurementId id;
    id.measurement = ThermoProbeMeasurementId::kObjectMeasurement;
    id.index = key.index;
    id.kind = KindOfType(key.type);
    return id;
}

ThermoProbeMeasurementId MakeObjectMeasurementId(const AnaObject& object)
{
    return MakeObjectMeasurementId(AnaObjectId{object.GetType(), object.GetIndex()});
}

AnaObject* FindObjectByMeasurementId(const ThermoProbeMeasurementId& id, const std::vector<AnaObject*>& objects)
{
    for (AnaObject* object : objects)
        if (object && object->GetIndex() == id.index && KindOfType(object->GetType()) == id.kind)
            return object;
    return nullptr;
}

bool IsOrdinaryPointObject(const AnaObject* object)
{
    return object && GetAnaObjectBaseType(object->GetType()) == e_Point && object->GetIndex() < kFirstAutomaticSpotIndex;
}
} // namespace quarnet
