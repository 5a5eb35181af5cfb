/*
 * Holds the rules by which automation functions are named, shown and turned into trigger
 * identifiers, and the defaults a condition gets when it overrides nothing. The constant
 * conditions use names that begin with '_', which the syntax check refuses for new functions, and
 * the display function swaps them for translated words. A condition's state passes through
 * SetState, whose result tells the set's update whether to inform observers.
 */
#include "feedcore/ActionFunction.h"

#include "basalt/TranslatorCSV.h"
#include "feedcore/ThermoProbeNames.h"
#include "kalo/core/MeasurementUnit.h"

namespace quarnet
{
namespace
{
constexpr const char* kTriggerPrefix = "Condition:";
// The item of a choice list that stands for no function.
constexpr const char* kNoFunctionItem = "---";
} // namespace

CString ActionCondition::ConstTrueConditionName()
{
    return "_true";
}

CString ActionCondition::ConstFalseConditionName()
{
    return "_false";
}

CString ActionCondition::GetKindText() const
{
    return TranslateText("FC010", "Condition");
}

// The state starts at 0, so a condition that is true on its first frame counts as changed.
bool ActionCondition::SetState(int state)
{
    if (state == m_state)
        return false;
    m_state = state;
    return true;
}

ActionConstCondition::ActionConstCondition(bool value)
    : ActionCondition(value ? ConstTrueConditionName() : ConstFalseConditionName()), m_value(value)
{
    // Set here already, so the first update finds no change and fires no events for a constant
    // condition.
    SetState(value ? 1 : 0);
}

double ActionMeasurement::Undef()
{
    return ValueUndef(e_MeasurementUnitNumber);
}

CString ActionMeasurement::GetKindText() const
{
    return TranslateText("FC011", "Measurement");
}

bool IsConstCondition(const CString& name)
{
    return IsSameActionFunction(name, ActionCondition::ConstTrueConditionName()) ||
           IsSameActionFunction(name, ActionCondition::ConstFalseConditionName());
}

bool CheckFunctionNameSyntax(const CString& name, CString* error)
{
    // The rules run on a trimmed copy; name keeps its spaces, and error is written only on
    // failure.
    CString trimmed = name;
    trimmed.Trim();
    CString reason;
    // Emptiness comes first because the next test reads character 0.
    if (trimmed.IsEmpty())
        reason = TranslateText("FC012", "Name cannot be empty.");
    else if (trimmed[0] == '_')
        reason = TranslateText("FC013", "Name cannot begin with '_'.");
    else if (trimmed == kNoFunctionItem)
        // The lists offer "---" for "none": a function of that name could never be chosen.
        reason = TranslateText("FC017", "Name cannot be '---'.");
    else
    {
        // Names are joined by ";" in stored lists and quoted in texts; control characters cannot
        // be typed or shown.
        for (int i = 0; i < trimmed.GetLength() && reason.IsEmpty(); ++i)
        {
            // Where char is signed, a byte from 0x80 up would be negative without the cast and be
            // refused as a control character.
            const unsigned char c = static_cast<unsigned char>(trimmed[i]);
            if (c < 0x20 || c == 0x7F || c == ';' || c == '"')
                reason = TranslateText("FC014", "Name contains a character that is not allowed.");
        }
    }
    if (reason.IsEmpty())
        return true;
    if (error)
        *error = reason;
    return false;
}

CString ActionFunctionDisplayName(const CString& name)
{
    if (IsSameActionFunction(name, ActionCondition::ConstTrueConditionName()))
        return TranslateText("FC015", "Always");
    if (IsSameActionFunction(name, ActionCondition::ConstFalseConditionName()))
        return TranslateText("FC016", "Never");
    CString shown = name;
    shown.Trim();
    return shown;
}

CString ConditionTriggerName(const CString& conditionName)
{
    return CString(kTriggerPrefix) + conditionName;
}

// "Condition:Hot" gives "Hot", and the prefix alone gives true with an empty name. On false,
// conditionName is left as it was.
bool TriggerToConditionName(const CString& triggerId, CString& conditionName)
{
    const CString prefix(kTriggerPrefix);
    if (triggerId.GetLength() < prefix.GetLength() || triggerId.Left(prefix.GetLength()) != prefix)
        return false;
    conditionName = triggerId.Mid(prefix.GetLength());
    return true;
}
} // namespace quarnet

namespace quarnet
{
// Suits conditions that depend on no other condition, so the set is ignored.
int ActionCondition::EvaluateInSet(ActionConditionSet&, const CThermo* frame, ThermoProbeValueSource& values,
                                   double interval)
{
    return Evaluate(frame, values, interval);
}

CString ActionCondition::GetDescription(const ThermoProbeNameConverter*) const
{
    return CString();
}

int ActionCondition::EditUI(CWnd*, ThermoProbeSourceCatalog*, const ActionConstIO&, bool)
{
    return 0;
}

void ActionCondition::SaveParams(IOStream&) const {}

// Matches the empty SaveParams: without settings no records are written and no key is known.
bool ActionCondition::LoadParam(IIStream&, const CString&)
{
    return false;
}
} // namespace quarnet
