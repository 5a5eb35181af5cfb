/*
 * Fills a combo box with the conditions a user may choose and reads the choice back as a condition
 * name. PopulateConditions tags each entry with item data, and GetSelectedCondition relies on
 * those tags, so it works only on a list filled that way. The two constant conditions go by their
 * tag because their text is translated; the rest go by their text.
 */
#include "feedcore/ConditionList.h"

#include "afx/Controls.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ThermoProbeNames.h"

namespace quarnet
{
namespace
{
// Item data of the list's entries: the constant conditions are shown by their translated words,
// so they are told apart by their data; the others by their text, which is their name.
constexpr DWORD_PTR kConditionListOrdinary = 0;
constexpr DWORD_PTR kConditionListAlways = 1;
constexpr DWORD_PTR kConditionListNever = 2;
} // namespace

void PopulateConditions(CComboBox& list, const ActionConditionSet* set, const CString& selected,
                        const CString& excludeClassId)
{
    list.ResetContent();
    int selection = -1;
    const auto add = [&](const CString& name, const CString& text, DWORD_PTR data)
    {
        const int index = list.AddString(text);
        if (index < 0)
            return;
        list.SetItemData(index, data);
        // The first entry whose name matches wins; a later match leaves the selection alone.
        if (selection < 0 && IsSameActionFunction(name, selected))
            selection = index;
    };
    add(ActionCondition::ConstTrueConditionName(), ActionFunctionDisplayName(ActionCondition::ConstTrueConditionName()),
        kConditionListAlways);
    add(ActionCondition::ConstFalseConditionName(),
        ActionFunctionDisplayName(ActionCondition::ConstFalseConditionName()), kConditionListNever);
    if (set)
        for (const auto& function : set->GetFunctions())
        {
            const CString& name = function->GetName();
            // Both constants were added above, so taking them from the set again would list them
            // twice.
            if (IsConstCondition(name) || IsHiddenActionFunction(name))
                continue;
            const auto* condition = dynamic_cast<const ActionCondition*>(static_cast<ActionFunction*>(function));
            // The cast gives null for a function of the set that is not a condition.
            if (!condition || !condition->IsSelectable())
                continue;
            if (!excludeClassId.IsEmpty() && condition->GetClassId() == excludeClassId)
                continue;
            add(name, ActionFunctionDisplayName(name), kConditionListOrdinary);
        }
    // Still -1 when nothing matched, which clears the selection, and GetSelectedCondition then
    // returns an empty name.
    list.SetCurSel(selection);
}

CString GetSelectedCondition(const CComboBox& list)
{
    const int index = list.GetCurSel();
    if (index < 0)
        return CString();
    switch (list.GetItemData(index))
    {
    case kConditionListAlways:
        return ActionCondition::ConstTrueConditionName();
    case kConditionListNever:
        return ActionCondition::ConstFalseConditionName();
    default:
        break;
    }
    CString text;
    list.GetLBText(index, text);
    return text;
}
} // namespace quarnet
