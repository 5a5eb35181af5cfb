#pragma once
// The record names an analysis object may own as child records ("group_id", "labeled_object" and
// the diagrams' records). An object record names its children by persistent factory; only the
// factories entered here are taken, because other factories hand out objects that belong to the
// document or are shared (the hot and cold spot settings, masks), which an object must never own.

#include "win/String.h"

namespace quarnet
{
// Enters a factory tag as an object child; entering it twice changes nothing. Call it where the
// factory is registered.
void RegisterObjectChildRecord(const CString& tag);
// Removes the tag again.
void UnregisterObjectChildRecord(const CString& tag);
bool IsObjectChildRecord(const CString& tag);
} // namespace quarnet
