#pragma once
// Questions about analysis objects that the commands of the view ask: families, the object a label
// stands for, captions, lookups by id and the locked state.

#include "korvalis/analysis/AnalysisObjects.h"
#include "win/String.h"

namespace quarnet
{
// Families by base type: spot 1, line 3, area 8, label 22. Null is no member of any family.
bool IsPointObject(const AnaObject* object);
bool IsLineObject(const AnaObject* object);
bool IsAreaObject(const AnaObject* object);
bool IsLabelObject(const AnaObject* object);
// A spot, line or area: the objects that measure temperatures.
bool IsMeasurableObject(const AnaObject* object);
bool IsMeasuringObject(const AnaObject* object);
// Rulers (12..14), measures (15, 16), drawings (17..20), the reference marker (23).
bool IsRulerObject(const AnaObject* object);
bool IsMeasureObject(const AnaObject* object);
bool IsDrawingObject(const AnaObject* object);
bool IsReferenceObject(const AnaObject* object);
// Spots the user placed (index below 0x3FFFFFFF) and the automatic hot and cold spots above.
constexpr int kFirstExtremaSpotIndex = 0x3FFFFFFF;
bool IsManualSpot(const AnaObject* object);
bool IsExtremaSpot(const AnaObject* object);

// The object a label stands for; null when the label names no object of the list or is no label.
AnaObject* GetLabeledObject(const AnalysisObjects& objects, const AnaObject* label);

// The active object when it passes the test, else the first object of the list that does, else null.
template <class Test> AnaObject* FindActiveOrFirst(const AnalysisObjects& objects, Test test)
{
    if (AnaObject* active = objects.GetActiveObject(); active && test(active))
        return active;
    for (int i = 0; i < objects.GetCount(); ++i)
        if (test(objects.GetAt(i)))
            return objects.GetAt(i);
    return nullptr;
}
// The active object when it has the type and index, else the first object of the list that has
// them, else null.
AnaObject* FindObjectById(const AnalysisObjects& objects, int type, int index);

// The object's unmarked name (empty for null).
CString GetObjectName(const AnaObject* object);
// Short: prefix and unmarked name ("A3", "L1", a spot's letter name alone); long: type caption, a
// blank and the name when it is not empty ("Area 3"). For null "I" (short) or "Image" (long).
CString GetObjectCaption(const AnaObject* object, bool longForm);
// The text, " - ", then the long caption.
CString FormatObjectTitle(const CString& text, const AnaObject* object);
// The first object whose short caption equals the text exactly; null for none.
AnaObject* FindObjectByShortCaption(const std::vector<AnaObject*>& list, const CString& text);
// The object's locked state (null: not locked; the caller asks the automation for the image).
bool IsObjectLocked(const AnaObject* object);
} // namespace quarnet
