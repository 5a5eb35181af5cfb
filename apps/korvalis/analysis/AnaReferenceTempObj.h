#pragma once
// The analysis object that stands for the document's reference temperature in the object list
// (type 23). It has no extent in the image; adding or removing it switches the reference
// temperature on or off.

#include "korvalis/analysis/AnalysisObjects.h"

namespace quarnet
{
class AnaReferenceTempObj : public AnaObject
{
public:
    static constexpr int kType = e_Reference;
    AnaReferenceTempObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index)
        : AnaObject(info, owner, index)
    {
    }
    // A new object over the owner (its index given when it is added).
    static AnaReferenceTempObj* Create(AnaObjectOwner* owner);
    static const AnaObjectClassInfo& GetClassInfoStatic();
};

// Whether the object is the reference-temperature object.
inline bool IsReferenceTempObject(const AnaObject* object)
{
    return object && object->GetType() == AnaReferenceTempObj::kType;
}
} // namespace quarnet
