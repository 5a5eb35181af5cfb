#pragma once
// The labels the object tools make by themselves for new objects, and their re-placing after a
// point change.

namespace quarnet
{
class AnaObject;

// The label the label defaults ask for on every new object, attached to it but not yet in the
// container; none when the defaults ask for none or the object cannot be labeled.
AnaObject* CreateAutomaticLabel(AnaObject* object);
// The label goes back beside its object after the object's points changed.
void ReplaceAutomaticLabel(AnaObject* label, AnaObject* object);
} // namespace quarnet
