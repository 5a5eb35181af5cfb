/*
 * Evaluates conditions against the current frame, devices or other conditions, and answers 1, 0 or
 * -1 for undefined. Device conditions take their device in Activate and drop it in Deactivate, so
 * between those calls they can answer and outside them they are undefined. The measurement
 * condition and the combination also read states already held by GetState, which makes their
 * answers depend on earlier evaluations. Settings travel through SaveParams and LoadParam as keyed
 * records; a LoadParam that does not know a key returns false without reading its value. Factory
 * type objects tie each class id to its constructor.
 */
#include "feedcore/ActionConditionTypes.h"

#include "basalt/CustomException.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionConditionFactory.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionFunctionSurrounding.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/ActionMeasurementThermoProbe.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/ThermoProbe.h"
#include "feedcore/ThermoProbeValueSource.h"
#include "kalo/core/MeasurementUnit.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
// A number as shown in descriptions: up to six significant digits, no trailing zeros.
CString FormatConditionNumber(double value)
{
    // For example 0.50 becomes "0.5", while 1234567 becomes "1.23457e+06".
    CString text;
    text.Format("%g", value);
    return text;
}

// Replaces NaN and both infinities, so that one bad number from a file or caller does not end up
// in later comparisons and sums.
double FiniteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// The framework's own types, registered with its factory.
template <class T> class BuiltInConditionType : public ActionConditionType
{
public:
    // The id comes from the condition class itself, so the factory's key and the class id of the
    // conditions it makes cannot drift apart.
    CString GetTypeId() const override { return T::StaticClassId(); }
    CString GetTypeName() const override { return ActionConditionTypeDisplayName(T::StaticClassId()); }
    CRefcountPtr<ActionCondition> Create(const CString& name) const override
    {
        return CRefcountPtr<ActionCondition>(new T(name));
    }
};
} // namespace

CString ActionConditionTypeDisplayName(const CString& type)
{
    if (type == "temperature")
        return TranslateText("QV001691", "Measurement");
    if (type == "daq")
        return TranslateText("QV001802", "DAQ");
    if (type == "ptz")
        return TranslateText("QV002382", "P&T");
    if (type == "python")
        return "Python";
    if (type == "time_pulse")
        return TranslateText("QV002195", "Timer");
    if (type == "combo")
        return TranslateText("RT024", "Combination");
    if (type == "image_header")
        return TranslateText("QV001393", "Img Marker");
    // Unknown types, for instance ones registered by the program, show their identifier instead of
    // an empty text.
    return type;
}

void ActionConditionFactory::RegisterBuiltInTypes()
{
    // The factory keeps bare pointers, so the type objects are static and outlive this call. They
    // hold no data, which lets several factories share them. The list below sets the order of
    // registration.
    static BuiltInConditionType<ActionConditionTemperature> temperature;
    static BuiltInConditionType<ActionConditionDAQ> daq;
    static BuiltInConditionType<ActionConditionPTZ> ptz;
    static BuiltInConditionType<ActionConditionTimePulse> timePulse;
    static BuiltInConditionType<ActionConditionCombo> combo;
    static BuiltInConditionType<ActionConditionImageHeader> imageHeader;
    for (ActionConditionType* type : std::initializer_list<ActionConditionType*>{
             &temperature, &daq, &ptz, &timePulse, &combo, &imageHeader})
        RegisterType(type);
}

// Measurement ------------------------------------------------------------------------------------

ActionConditionTemperature::ActionConditionTemperature(const CString& name) : ActionCondition(name) {}

void ActionConditionTemperature::SetTimeShift(double seconds)
{
    // Negative shifts become 0, the current value. The clamp alone would let infinity through,
    // which no history could cover.
    m_timeShift = std::max(0.0, FiniteOr(seconds, 0));
}

void ActionConditionTemperature::SetHysteresis(double hysteresis)
{
    // A negative hysteresis would make a true state end before the threshold is reached, so it is
    // raised to 0.
    m_hysteresis = std::max(0.0, FiniteOr(hysteresis, 0));
}

int ActionConditionTemperature::GetTraits() const
{
    // Only analysis objects need the probed image; metadata and condition states come with the
    // frame.
    CString word = m_source.source;
    // The kind is the first word of the source name: everything from the first blank on is cut off
    // before the lookup.
    const int blank = word.Find(' ');
    if (blank >= 0)
        word = word.Left(blank);
    e_ThermoProbeType kind = e_ThermoProbeTypeCount;
    if (!FromInternalName(word, kind))
        return 0;
    // Relies on the order of the enumeration: kinds up to and including the group count as
    // analysis objects. A new kind has to be placed on the proper side of it.
    return kind <= e_ThermoProbeTypeGroup ? e_ActionTraitAnalysisObjects : 0;
}

int ActionConditionTemperature::Evaluate(const CThermo*, ThermoProbeValueSource& values, double)
{
    // Returns 1, 0 or undefined. Without a source there is nothing to ask for, and a missing,
    // undefined or non-finite value must not pass for false. The value is requested in the
    // measurement's own unit, which is also the unit of the threshold.
    if (m_source.source.IsEmpty())
        return e_ActionConditionUndefined;
    double value = 0;
    double time = 0;
    if (!values.GetValue(MakeThermoProbeMeasurementSource(m_source), MeasurementUnit(m_source.measurement),
                         m_timeShift, value, time) ||
        IsValueUndef(value) || !std::isfinite(value))
        return e_ActionConditionUndefined;
    // A true state holds until the value is back beyond the threshold by the hysteresis.
    const bool wasTrue = GetState() == e_ActionConditionTrue;
    // With threshold 300 and hysteresis 2, "below" turns true under 300 and stays true until the
    // value reaches 302. "Above" turns true over 300 and stays true until the value falls to 298.
    // A value exactly at the threshold does not turn either one true.
    if (m_compare == e_Below)
        return value < m_threshold + (wasTrue ? m_hysteresis : 0) ? 1 : 0;
    return value > m_threshold - (wasTrue ? m_hysteresis : 0) ? 1 : 0;
}

void ActionConditionTemperature::CreateMeasurements(ActionMeasurementSet& measurements)
{
    if (m_source.source.IsEmpty())
        return;
    // The current value is sampled on every frame; a time-shifted comparison reads it back from the
    // history, which must then reach that far.
    const CString name = "_" + GetName() + ":" + MakeThermoProbeMeasurementSource(m_source);
    // The name contains both the condition's name and its source, so calling this again adds no
    // duplicate, and two conditions on one source get a measurement each.
    if (measurements.Find(name))
        return;
    CRefcountPtr<ActionMeasurementThermoProbe> measurement(new ActionMeasurementThermoProbe(name, m_source, 0));
    measurement->IncreaseMaxPastMeasurementTime(m_timeShift);
    measurements.Add(measurement);
}

CString ActionConditionTemperature::GetDescription(const ThermoProbeNameConverter* converter) const
{
    if (m_source.source.IsEmpty())
        return TranslateText("FC200", "(no measurement)");
    CString source = m_source.source;
    // The names start out as the internal source and the standard measurement name; a converter,
    // if given, is then asked for better ones.
    CString measurementName = DisplayName(m_source.measurement, 0);
    if (converter)
    {
        converter->ToDisplayName(source, m_source.source);
        converter->MeasurementDisplayName(measurementName, m_source.measurement);
    }
    const e_MeasurementUnit unit = MeasurementUnit(m_source.measurement);
    const double shown = StorageToDisplay(m_threshold, unit);
    CString text = ThermoProbeMeasurementDisplayName(source, m_source.measurement);
    if (converter)
        text = source + " (" + measurementName + ")";
    // A shift of 0 is the normal case and is left out of the text, as is a hysteresis of 0 below.
    if (m_timeShift > 0)
    {
        CString shift;
        shift.Format(TranslateText("FC201", "%s s ago").GetString(), FormatConditionNumber(m_timeShift).GetString());
        text += " " + shift;
    }
    text += m_compare == e_Below ? " < " : " > ";
    text += FormatConditionNumber(shown);
    // The hysteresis is a difference and needs the delta unit. Shown in Celsius, a threshold of
    // 300.15 K reads 27 and a hysteresis of 2 K reads 2; converted like an absolute temperature it
    // would read -271.15.
    if (m_hysteresis > 0)
        text += " (" + TranslateText("FC202", "hysteresis") + " " +
                FormatConditionNumber(StorageToDisplay(m_hysteresis, DeltaUnit(unit))) + ")";
    return text;
}

void ActionConditionTemperature::SaveParams(IOStream& stream) const
{
    // These keys are the stored format and must match those in LoadParam. Numbers are written in
    // stored units, independent of the display unit.
    stream.BeginRecordOut("source");
    stream.WriteStr(MakeThermoProbeMeasurementSource(m_source));
    stream.BeginRecordOut("time_shift");
    stream.WriteDbl(m_timeShift);
    stream.BeginRecordOut("compare");
    stream.WriteInt(m_compare);
    stream.BeginRecordOut("threshold");
    stream.WriteDbl(m_threshold);
    stream.BeginRecordOut("hysteresis");
    stream.WriteDbl(m_hysteresis);
}

bool ActionConditionTemperature::LoadParam(IIStream& stream, const CString& key)
{
    // Values pass through the setters or FiniteOr, so loaded settings obey the same limits as
    // edited ones. A source text that cannot be parsed replaces the earlier source with a default
    // one rather than leaving the old one in place.
    if (key == "source")
    {
        ThermoProbeMeasurementId id;
        if (ParseThermoProbeMeasurementSource(stream.ReadStr(), id))
            m_source = id;
        else
            m_source = ThermoProbeMeasurementId();
    }
    else if (key == "time_shift")
        SetTimeShift(stream.ReadDbl());
    else if (key == "compare")
        SetCompare(stream.ReadInt());
    else if (key == "threshold")
        m_threshold = FiniteOr(stream.ReadDbl(), 0);
    else if (key == "hysteresis")
        SetHysteresis(stream.ReadDbl());
    else
        return false;
    return true;
}

// DAQ input --------------------------------------------------------------------------------------

ActionConditionDAQ::ActionConditionDAQ(const CString& name) : ActionCondition(name) {}

void ActionConditionDAQ::Activate(const ActionIO& io)
{
    // Holds a reference to the device pool until Deactivate. It may be null, which Evaluate
    // answers with undefined.
    m_device = io.dataAcquisition;
}

void ActionConditionDAQ::Deactivate()
{
    m_device = nullptr;
}

int ActionConditionDAQ::Evaluate(const CThermo*, ThermoProbeValueSource&, double)
{
    double value = 0;
    // The order of the tests matters: the device is called only once it and the port are known to
    // exist.
    if (!m_device || m_port.IsEmpty() || !m_device->ReadInput(m_port, value) || !std::isfinite(value))
        return e_ActionConditionUndefined;
    // Inverting flips the comparison. With level 0.5, an input of 0 gives false normally and true
    // when inverted. A value equal to the level is true only when inverted, which is why the
    // description writes "<=" for that case.
    return (value > m_level) != m_invert ? 1 : 0;
}

CString ActionConditionDAQ::GetDescription(const ThermoProbeNameConverter*) const
{
    CString port = m_port.IsEmpty() ? TranslateText("FC203", "(no input)") : m_port;
    CString text = port + (m_invert ? " <= " : " > ") + FormatConditionNumber(m_level);
    return text;
}

void ActionConditionDAQ::SaveParams(IOStream& stream) const
{
    stream.BeginRecordOut("port");
    stream.WriteStr(m_port);
    stream.BeginRecordOut("level");
    stream.WriteDbl(m_level);
    stream.BeginRecordOut("invert");
    stream.WriteBool(m_invert ? 1 : 0);
}

bool ActionConditionDAQ::LoadParam(IIStream& stream, const CString& key)
{
    // A level that is not finite falls back to 0.5, the initial value of a new condition, halfway
    // between the digital readings 0 and 1.
    if (key == "port")
        m_port = stream.ReadStr();
    else if (key == "level")
        m_level = FiniteOr(stream.ReadDbl(), 0.5);
    else if (key == "invert")
        m_invert = stream.ReadBool() != 0;
    else
        return false;
    return true;
}

// P&T preset -------------------------------------------------------------------------------------

ActionConditionPTZ::ActionConditionPTZ(const CString& name) : ActionCondition(name) {}

void ActionConditionPTZ::Activate(const ActionIO& io)
{
    m_device = io.panTilt;
}

void ActionConditionPTZ::Deactivate()
{
    m_device = nullptr;
}

int ActionConditionPTZ::Evaluate(const CThermo*, ThermoProbeValueSource&, double)
{
    // A device that is not ready or reports a nonzero status gives undefined, not false: its
    // preset is compared only after these tests.
    if (!m_device || m_preset.IsEmpty() || !m_device->IsReady() || m_device->GetStatus() != 0)
        return e_ActionConditionUndefined;
    return m_device->GetCurrentPreset() == m_preset ? 1 : 0;
}

CString ActionConditionPTZ::GetDescription(const ThermoProbeNameConverter*) const
{
    CString text;
    text.Format(TranslateText("FC204", "At preset '%s'").GetString(), m_preset.GetString());
    return text;
}

void ActionConditionPTZ::SaveParams(IOStream& stream) const
{
    stream.BeginRecordOut("preset");
    stream.WriteStr(m_preset);
}

bool ActionConditionPTZ::LoadParam(IIStream& stream, const CString& key)
{
    if (key != "preset")
        return false;
    m_preset = stream.ReadStr();
    return true;
}

// Timer ------------------------------------------------------------------------------------------

ActionConditionTimePulse::ActionConditionTimePulse(const CString& name) : ActionCondition(name) {}

void ActionConditionTimePulse::SetPeriod(double seconds)
{
    // The lower limit keeps the period above zero, which the fmod in Evaluate needs as its
    // divisor. Non-finite input gives the default of 60 seconds.
    m_period = std::max(0.001, FiniteOr(seconds, 60));
}

void ActionConditionTimePulse::Activate(const ActionIO&)
{
    // Time gathered in an earlier activation is dropped, so the first pulse comes a full period
    // after the start.
    m_elapsed = 0;
}

int ActionConditionTimePulse::Evaluate(const CThermo*, ThermoProbeValueSource&, double interval)
{
    // Zero, negative and non-finite intervals add nothing, so the elapsed time never runs
    // backwards or becomes NaN.
    if (interval > 0 && std::isfinite(interval))
        m_elapsed += interval;
    if (m_elapsed < m_period)
        return 0;
    // One pulse per frame at most: a long gap between frames does not fire a burst.
    m_elapsed = std::fmod(m_elapsed, m_period);
    return 1;
}

CString ActionConditionTimePulse::GetDescription(const ThermoProbeNameConverter*) const
{
    CString text;
    text.Format(TranslateText("FC205", "Every %s s").GetString(), FormatConditionNumber(m_period).GetString());
    return text;
}

void ActionConditionTimePulse::SaveParams(IOStream& stream) const
{
    stream.BeginRecordOut("period");
    stream.WriteDbl(m_period);
}

bool ActionConditionTimePulse::LoadParam(IIStream& stream, const CString& key)
{
    if (key != "period")
        return false;
    SetPeriod(stream.ReadDbl());
    return true;
}

// Combination ------------------------------------------------------------------------------------

ActionConditionCombo::ActionConditionCombo(const CString& name) : ActionCondition(name) {}

// Combines the operands in three-valued logic. It reads their current states and evaluates none of
// them, so they must be brought up to date beforehand.
int ActionConditionCombo::Combine(const ActionConditionSet* set) const
{
    // No operands means false for both operators; "all" of nothing is not taken as true.
    if (m_operands.empty())
        return 0;
    bool undefined = false;
    for (const Operand& operand : m_operands)
    {
        int state = e_ActionConditionUndefined;
        // An operand naming the combination itself takes its present state. "Any" of A and itself
        // therefore stays true after A ends, for as long as GetState holds 1.
        if (IsSameActionFunction(operand.name, GetName()))
            state = GetState();
        else if (set)
        {
            if (const ActionCondition* condition = set->FindCondition(operand.name))
                state = condition->GetState();
        }
        else if (ActionFunctionSurrounding* surrounding = GetSurrounding())
        {
            // A name that is not found, or that belongs to a function which is no condition,
            // leaves the state undefined.
            CRefcountPtr<ActionFunction> found;
            if (surrounding->FindFunction(operand.name, found))
                if (const auto* condition = dynamic_cast<const ActionCondition*>(static_cast<ActionFunction*>(found)))
                    state = condition->GetState();
        }
        if (state == e_ActionConditionUndefined)
        {
            // Negation is not applied to an undefined state: "not known" stays so either way. The
            // loop goes on because a later operand can still settle the result.
            undefined = true;
            continue;
        }
        const bool value = (state != 0) != operand.negate;
        if (m_operator == e_Any && value)
            return 1;
        if (m_operator == e_All && !value)
            return 0;
    }
    // Reached only if no operand decided the result. States -1 and 1 give 1 for "any" but -1 for
    // "all"; states -1 and 0 give -1 for "any" but 0 for "all".
    if (undefined)
        return e_ActionConditionUndefined;
    return m_operator == e_All ? 1 : 0;
}

int ActionConditionCombo::Evaluate(const CThermo*, ThermoProbeValueSource&, double)
{
    // Without a set the operands are looked up through the surrounding.
    return Combine(nullptr);
}

int ActionConditionCombo::EvaluateInSet(ActionConditionSet& set, const CThermo*, ThermoProbeValueSource&, double)
{
    // Operands come from the given set alone; the surrounding is not asked, even for names the set
    // lacks.
    return Combine(&set);
}

CString ActionConditionCombo::GetDescription(const ThermoProbeNameConverter*) const
{
    if (m_operands.empty())
        return TranslateText("FC206", "(no conditions)");
    const CString join = m_operator == e_Any ? " " + TranslateText("FC207", "or") + " "
                                             : " " + TranslateText("FC208", "and") + " ";
    CString text;
    for (size_t i = 0; i < m_operands.size(); ++i)
    {
        if (i)
            text += join;
        if (m_operands[i].negate)
            text += TranslateText("FC209", "not") + " ";
        text += ActionFunctionDisplayName(m_operands[i].name);
    }
    return text;
}

void ActionConditionCombo::SaveParams(IOStream& stream) const
{
    stream.BeginRecordOut("operator");
    stream.WriteInt(m_operator);
    // Writes one "operand" record per operand, all under the same key and in list order.
    for (const Operand& operand : m_operands)
    {
        stream.BeginRecordOut("operand");
        stream.BeginCompositeOut();
        stream.BeginRecordOut("name");
        stream.WriteStr(operand.name);
        stream.BeginRecordOut("negate");
        stream.WriteBool(operand.negate ? 1 : 0);
        stream.EndCompositeOut();
    }
}

bool ActionConditionCombo::LoadParam(IIStream& stream, const CString& key)
{
    if (key == "operator")
    {
        SetOperator(stream.ReadInt());
        return true;
    }
    if (key != "operand")
        return false;
    // Called once for each "operand" record and appends to the list, so loading into a combination
    // that already has operands adds to them. Unknown inner records are skipped to keep the stream
    // in step, and an operand without a name is dropped.
    stream.BeginCompositeIn();
    Operand operand;
    CString record;
    while (stream.BeginRecordIn(record))
    {
        if (record == "name")
            operand.name = stream.ReadStr();
        else if (record == "negate")
            operand.negate = stream.ReadBool() != 0;
        else
            stream.SkipRecord();
    }
    if (!operand.name.IsEmpty())
        m_operands.push_back(operand);
    return true;
}

bool ActionConditionCombo::UsesName(const CString& name) const
{
    return std::any_of(m_operands.begin(), m_operands.end(),
                       [&name](const Operand& operand) { return IsSameActionFunction(operand.name, name); });
}

void ActionConditionCombo::OnNameDeleted(const CString& name)
{
    // Removes every operand of that name, negated or not. If none is left, the combination
    // evaluates to false.
    std::erase_if(m_operands, [&name](const Operand& operand) { return IsSameActionFunction(operand.name, name); });
}

void ActionConditionCombo::OnNameRenamed(const CString& oldName, const CString& newName)
{
    // Only the name changes; the negation and the position in the list stay.
    for (Operand& operand : m_operands)
        if (IsSameActionFunction(operand.name, oldName))
            operand.name = newName;
}

// Image marker -----------------------------------------------------------------------------------

ActionConditionImageHeader::ActionConditionImageHeader(const CString& name) : ActionCondition(name) {}

int ActionConditionImageHeader::Evaluate(const CThermo*, ThermoProbeValueSource& values, double)
{
    // The marker is available only from this kind of value source. With any other source the
    // condition is undefined, whichever marker state it waits for.
    const auto* frameValues = dynamic_cast<const KaloMeasurementWithCacheThermoProbeValueSource*>(&values);
    if (!frameValues)
        return e_ActionConditionUndefined;
    // Comparing with the setting covers both directions: a flag of 0 gives 1 when unmarked images
    // are wanted and 0 when marked ones are.
    return (frameValues->GetActualFlag() != 0) == m_marked ? 1 : 0;
}

CString ActionConditionImageHeader::GetDescription(const ThermoProbeNameConverter*) const
{
    return m_marked ? TranslateText("FC210", "Image marked") : TranslateText("FC211", "Image not marked");
}

void ActionConditionImageHeader::SaveParams(IOStream& stream) const
{
    stream.BeginRecordOut("marked");
    stream.WriteBool(m_marked ? 1 : 0);
}

bool ActionConditionImageHeader::LoadParam(IIStream& stream, const CString& key)
{
    if (key != "marked")
        return false;
    m_marked = stream.ReadBool() != 0;
    return true;
}
} // namespace quarnet
