#pragma once
// Measurement ids of analysis objects: the key under which a probe or a filter names the
// measurements of one object (measurement 31, one past the last measurement number, stands for the
// object as such).

#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "win/Types.h"

namespace quarnet
{
class AnaObject;

struct ObjectMeasurementKey
{
    // The measurement that stands for the object as a whole.
    static constexpr int kObjectMeasurement = 31;
    // Kinds of object.
    enum Kind : BYTE
    {
        e_Spot = 0,
        e_Area = 1,
        e_Line = 2,
        e_Other = 7
    };
    int measurement = 0;
    int index = 0;
    BYTE kind = e_Other;
    bool operator==(const ObjectMeasurementKey&) const = default;
};

// {31, index, kind}: kind from the family of the key's type (spot 0, area 1, line 2, any other 7).
ObjectMeasurementKey MakeObjectMeasurementId(const AnaObjectId& key);
ObjectMeasurementKey MakeObjectMeasurementId(const AnaObject& object);
// The object of the list whose kind and index equal the id's, or null.
AnaObject* FindObjectByMeasurementId(const ObjectMeasurementKey& id, const std::vector<AnaObject*>& objects);

// Indices from this value on belong to spots the program places itself (hot and cold spots).
constexpr int kFirstAutomaticSpotIndex = 0x3FFFFFFF;
// A spot (family 1) whose index is below kFirstAutomaticSpotIndex.
bool IsOrdinaryPointObject(const AnaObject* object);
} // namespace quarnet
