#pragma once
// Lists in which the user chooses a condition (the update condition of outputs, the condition of
// P&T patrols): "Always" and "Never" first, then every condition of the set that may be chosen,
// in set order, by name.

#include "win/String.h"

class CComboBox;

namespace quarnet
{
class ActionConditionSet;

// Fills the list and selects the condition of the name selected (none when the set has no such
// condition). Conditions of the class excludeClassId (empty: none) are left out.
void PopulateConditions(CComboBox& list, const ActionConditionSet* set, const CString& selected,
                        const CString& excludeClassId = CString());
// The name of the condition selected in a list PopulateConditions filled; empty without a
// selection.
CString GetSelectedCondition(const CComboBox& list);
} // namespace quarnet
