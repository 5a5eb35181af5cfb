/*
 * Wraps one condition, forwards most calls to it and puts a time filter between its result and the
 * state returned. Evaluate and EvaluateInSet differ in how they obtain the inner state; both then
 * hand it to Filter. Filter reads the previous output through GetState, so it relies on the
 * returned state having been stored in the wrapper before the next evaluation. The pending state
 * and its time carry a running delay from one frame to the next, and Activate clears them. The
 * inner condition may be null, in which case the forwarding methods give a neutral answer.
 */
#include "feedcore/DecoratedActionCondition.h"

#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionConditionTypes.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
// NaN and infinity become 0 as well as negative values: the elapsed time would never compare as
// having reached such a delay, and the state could then never change.
double NonNegativeDelay(double seconds)
{
    return std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
}
} // namespace

bool DecoratedActionCondition::IsDecorationAvailable(const ActionCondition* condition)
{
    // A constant never changes and a pulse lasts one frame: there is nothing to delay.
    return condition && !IsConstCondition(condition->GetName()) && condition->HasLastingState();
}

DecoratedActionCondition::DecoratedActionCondition(ActionCondition* inner, int takeName)
    : ActionCondition(inner && takeName ? inner->GetName() : CString()), m_inner(inner)
{
    // The qualified call sets the wrapper's own surrounding only. The override in this class would
    // also pass the value back to the inner condition it was just taken from.
    if (inner)
        ActionFunction::SetSurrounding(inner->GetSurrounding());
}

void DecoratedActionCondition::SetOnDelay(double seconds)
{
    m_onDelay = NonNegativeDelay(seconds);
}

void DecoratedActionCondition::SetOffDelay(double seconds)
{
    m_offDelay = NonNegativeDelay(seconds);
}

void DecoratedActionCondition::SetInner(ActionCondition* inner)
{
    // Here the surrounding goes the other way than in the constructor: the wrapper already has one
    // and hands it to the new inner condition.
    m_inner = inner;
    if (inner)
        inner->SetSurrounding(GetSurrounding());
}

CString DecoratedActionCondition::DecorationDescription() const
{
    CString text;
    const auto append = [&text](const CString& part)
    {
        if (!text.IsEmpty())
            text += ", ";
        text += part;
    };
    CString part;
    if (m_onDelay > 0)
    {
        // The translated text is used as the format string, so each translation must keep exactly
        // one %g.
        part.Format(TranslateText("FC220", "On delay %g s").GetString(), m_onDelay);
        append(part);
    }
    if (m_offDelay > 0)
    {
        part.Format(TranslateText("FC221", "Off delay %g s").GetString(), m_offDelay);
        append(part);
    }
    if (m_invert)
        append(TranslateText("FC222", "Inverted"));
    return text;
}

int DecoratedActionCondition::GetTraits() const
{
    return m_inner ? m_inner->GetTraits() : 0;
}

double DecoratedActionCondition::GetMaxPastMeasurementTime() const
{
    return m_inner ? m_inner->GetMaxPastMeasurementTime() : 0;
}

ActionFunctionNameReferences* DecoratedActionCondition::GetNameReferences()
{
    return m_inner ? m_inner->GetNameReferences() : nullptr;
}

void DecoratedActionCondition::Activate(const ActionIO& io)
{
    // Time counted before an earlier deactivation must not shorten the first delay after this
    // activation.
    m_pendingState = kPendingNone;
    m_pendingTime = 0;
    if (m_inner)
        m_inner->Activate(io);
}

void DecoratedActionCondition::Deactivate()
{
    if (m_inner)
        m_inner->Deactivate();
}

void DecoratedActionCondition::SetSurrounding(ActionFunctionSurrounding* surrounding)
{
    ActionCondition::SetSurrounding(surrounding);
    if (m_inner)
        m_inner->SetSurrounding(surrounding);
}

bool DecoratedActionCondition::HasLastingState() const
{
    // A wrapper without an inner condition answers true here and in IsSelectable, unlike the other
    // queries, which fall back to 0, null or empty.
    return !m_inner || m_inner->HasLastingState();
}

bool DecoratedActionCondition::IsSelectable() const
{
    return !m_inner || m_inner->IsSelectable();
}

void DecoratedActionCondition::CreateMeasurements(ActionMeasurementSet& measurements)
{
    if (m_inner)
        m_inner->CreateMeasurements(measurements);
}

// Needs a non-null m_inner; both callers check it. With an on-delay of 2 s and frames 0.5 s apart,
// the first true frame starts the count at 0, the next four bring it to 2.0, and the fifth true
// frame switches the state.
int DecoratedActionCondition::Filter(int innerState, double interval)
{
    // The wrapped condition keeps its own state for its own next evaluation (hysteresis, timers).
    m_inner->SetState(innerState);
    // Undefined has to leave before the inversion at the end, which distinguishes just zero and
    // non-zero and would turn it into a defined state.
    if (innerState == e_ActionConditionUndefined)
    {
        m_pendingState = kPendingNone;
        m_pendingTime = 0;
        return e_ActionConditionUndefined;
    }
    // The filtered state before inversion.
    int current = GetState();
    // GetState holds the inverted output, so the inversion is undone before comparing with
    // innerState. An inverted output of 0 stands for a held state of 1.
    if (current != e_ActionConditionUndefined && m_invert)
        current = current ? 0 : 1;
    if (current == e_ActionConditionUndefined)
    {
        // Nothing to hold on to yet: the first defined state passes at once.
        m_pendingState = kPendingNone;
        current = innerState;
    }
    else if (innerState == current)
        m_pendingState = kPendingNone;
    else
    {
        // A return to the held state has cleared m_pendingState, so an interrupted delay starts
        // again from 0. The frame that shows the change adds no time; with a delay of 0 it still
        // passes at once, since 0 >= 0.
        if (m_pendingState != innerState)
        {
            m_pendingState = innerState;
            m_pendingTime = 0;
        }
        else if (interval > 0 && std::isfinite(interval))
            m_pendingTime += interval;
        // The delay follows the inner state, not the output: with inversion on, the on-delay
        // postpones the output's change to 0.
        const double delay = innerState ? m_onDelay : m_offDelay;
        if (m_pendingTime >= delay)
        {
            current = innerState;
            m_pendingState = kPendingNone;
            m_pendingTime = 0;
        }
    }
    return m_invert ? (current ? 0 : 1) : current;
}

int DecoratedActionCondition::Evaluate(const CThermo* frame, ThermoProbeValueSource& values, double interval)
{
    if (!m_inner)
        return e_ActionConditionUndefined;
    // The inner evaluation finishes before Filter stores its result with SetState, so the inner
    // condition still sees its own previous state while evaluating.
    return Filter(m_inner->Evaluate(frame, values, interval), interval);
}

int DecoratedActionCondition::EvaluateInSet(ActionConditionSet& set, const CThermo* frame,
                                            ThermoProbeValueSource& values, double interval)
{
    if (!m_inner)
        return e_ActionConditionUndefined;
    return Filter(m_inner->EvaluateInSet(set, frame, values, interval), interval);
}

CString DecoratedActionCondition::GetDescription(const ThermoProbeNameConverter* converter) const
{
    return m_inner ? m_inner->GetDescription(converter) : CString();
}

int DecoratedActionCondition::EditUI(CWnd* parent, ThermoProbeSourceCatalog* image, const ActionConstIO& io,
                                     bool selfSet)
{
    if (!m_inner)
        return 0;
    // The wrapped condition checks a new name against the surrounding; its own old name is the
    // wrapper's, which the surrounding knows as taken by this condition.
    m_inner->SetName(GetName());
    const int result = m_inner->EditUI(parent, image, io, selfSet);
    // On a zero result the wrapper keeps its name, whatever the inner condition holds.
    if (result)
        SetName(m_inner->GetName());
    return result;
}

void DecoratedActionCondition::SaveParams(IOStream& stream) const
{
    // The three keys are matched literally in LoadParam, so both places must change together.
    stream.BeginRecordOut("on_delay");
    stream.WriteDbl(m_onDelay);
    stream.BeginRecordOut("off_delay");
    stream.WriteDbl(m_offDelay);
    stream.BeginRecordOut("invert");
    stream.WriteBool(m_invert ? 1 : 0);
}

bool DecoratedActionCondition::LoadParam(IIStream& stream, const CString& key)
{
    // Loaded delays pass through the setters and get the same range check as edited ones. False
    // tells the caller that the key is not one of the filter's and that nothing was read from the
    // stream.
    if (key == "on_delay")
        SetOnDelay(stream.ReadDbl());
    else if (key == "off_delay")
        SetOffDelay(stream.ReadDbl());
    else if (key == "invert")
        m_invert = stream.ReadBool() != 0;
    else
        return false;
    return true;
}
} // namespace quarnet
