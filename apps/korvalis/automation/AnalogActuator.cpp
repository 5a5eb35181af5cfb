/*
 * Holds the settings of outputs that put a measurement on an analog port, and the arithmetic that
 * turns a measured value into a port signal. An AnalogActuator is filled from a settings stream or
 * a property object, CreateMeasurement makes its session measurement, and GetValue followed by
 * MapValue yields the signal. SetPort has to supply the signal range before MapValue can scale.
 * AnalogActuatorSet runs these steps over its outputs, LoadAnalogActuators fills a set from the
 * project, and the format functions turn stored results into text.
 */
#include "korvalis/automation/AnalogActuator.h"

#include "basalt/CSV.h"
#include "basalt/PropImpl.h"
#include "basalt/SettingsProfile.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionFunction.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/ActionMeasurementThermoProbe.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/ThermoProbeNames.h"
#include "feedcore/ThermoProbeValueSource.h"
#include "kalo/core/MeasurementUnit.h"
#include "korvalis/automation/ActuatorProps.h"
#include "korvalis/automation/AnalogActuatorProps.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/probes/ProbedByThermoDocNameConverter.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <cmath>
#include <cstring>

namespace quarnet
{
namespace
{
constexpr const char* kAnalogNameKey = "name";
constexpr const char* kAnalogMeasurementKey = "measurement";
constexpr const char* kAnalogUnitKey = "measurement_unit";
constexpr const char* kAnalogTimeKey = "measurement_time";
constexpr const char* kAnalogRangeMinKey = "range_min";
constexpr const char* kAnalogRangeMaxKey = "range_max";
constexpr const char* kAnalogDefaultKey = "default_val";
constexpr const char* kAnalogPortKey = "output_port";
constexpr const char* kAnalogConditionKey = "update_condition";
constexpr const char* kAnalogPanelKey = "panel_index";
// Ranges and signal spans closer than this count as equal.
constexpr double kAnalogRangeTolerance = 1e-5;

// Analog outputs load from any set that holds their records (also the alarm outputs' list).
struct AnalogActuatorTypeRegistrar
{
    AnalogActuatorTypeRegistrar()
    {
        RegisterActuatorType("AnalogActuator", [] { return CRefcountPtr<Actuator>(new AnalogActuator); });
    }
} g_analogActuatorTypeRegistrar;

// The bits are copied out because reading the double through an integer pointer would break the
// aliasing rules. An ordinary 0 has bit pattern 0, so the bit test does not take it for a missing
// value.
bool IsAnalogUndefinedValue(double value, int unit)
{
    // The engine's "no value" is the double whose bit pattern is 1; a unit may have its own.
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits == 1 || value == ValueUndef(static_cast<e_MeasurementUnit>(unit));
}

FILETIME AnalogActuatorUtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}
} // namespace

// ---- AnalogActuator

AnalogActuator::~AnalogActuator() = default;

void AnalogActuator::Reset()
{
    Actuator::Reset();
    m_measurement.Empty();
    m_unit = 0;
    m_measurementTime = 0;
    m_rangeMin = 0;
    m_rangeMax = 0;
    m_defaultValue = 0;
    m_port = nullptr;
    m_outputMin = 0;
    m_outputMax = 0;
    m_unitText.Empty();
}

CString AnalogActuator::GetKindName() const
{
    return TranslateText("QV001260", "Measurement Output");
}

CString AnalogActuator::GetColumnText(int column, const ActuatorPortUseMap& ports) const
{
    switch (column)
    {
    case 0:
        return m_name;
    case 1:
    {
        ThermoProbeMeasurementId id;
        if (!ParseThermoProbeMeasurementSource(m_measurement, id))
            return m_measurement;
        CString source;
        ProbedByThermoDocNameConverter().ToDisplayName(source, id.source);
        CString text = ThermoProbeMeasurementDisplayName(source, id.measurement);
        // A shift of 2.5 is appended as " -2.5s"; a zero or negative shift adds nothing.
        if (m_measurementTime > 0)
        {
            CString shift;
            shift.Format(" -%gs", m_measurementTime);
            text += shift;
        }
        return text;
    }
    case 2:
        return MarkPortInUse(GetOutputPort(), ports);
    default:
        return CString();
    }
}

std::shared_ptr<ActuatorProps> AnalogActuator::CreateProps(ThermoDoc* document, ActionConditionSet* conditions,
                                                           DAQDevicePool* device, const ActuatorPortUseMap& ports)
{
    return std::make_shared<AnalogActuatorProps>(document, conditions, device, ports, *this);
}

// Builds a new object and leaves this one as it was. Null means either props of another kind,
// where failingProp and error stay as passed in, or a failure of ToActuator, which is given both
// to report it.
CRefcountPtr<Actuator> AnalogActuator::CreateFromProps(ActuatorProps& props, KorvalisActionSurrounding*,
                                                       int& failingProp, CString& error)
{
    auto* own = dynamic_cast<AnalogActuatorProps*>(&props);
    if (!own)
        return nullptr;
    CRefcountPtr<AnalogActuator> made(new AnalogActuator);
    if (!own->ToActuator(*made, &failingProp, error))
        return nullptr;
    return CRefcountPtr<Actuator>(made);
}

bool AnalogActuator::UsesCondition(const CString& name) const
{
    return IsUpdateCondition(name);
}

void AnalogActuator::RenameCondition(const CString& oldName, const CString& newName)
{
    if (IsUpdateCondition(oldName))
        SetUpdateCondition(newName);
}

// LoadRecord compares against the same keys, so a field added here needs a branch there too, or
// its record goes to the base class on reading. The unit is written as text and turned back by
// FromString.
void AnalogActuator::SaveRecords(IOStream& stream) const
{
    stream.BeginRecordOut(kAnalogNameKey);
    stream.WriteStr(m_name);
    stream.BeginRecordOut(kAnalogMeasurementKey);
    stream.WriteStr(m_measurement);
    stream.BeginRecordOut(kAnalogUnitKey);
    stream.WriteStr(ToString(static_cast<e_MeasurementUnit>(m_unit)));
    stream.BeginRecordOut(kAnalogTimeKey);
    stream.WriteDbl(m_measurementTime, -1);
    stream.BeginRecordOut(kAnalogRangeMinKey);
    stream.WriteDbl(m_rangeMin, -1);
    stream.BeginRecordOut(kAnalogRangeMaxKey);
    stream.WriteDbl(m_rangeMax, -1);
    stream.BeginRecordOut(kAnalogDefaultKey);
    stream.WriteDbl(m_defaultValue, -1);
    stream.BeginRecordOut(kAnalogPortKey);
    stream.WriteStr(GetOutputPort());
    stream.BeginRecordOut(kAnalogConditionKey);
    stream.WriteStr(GetUpdateCondition());
    stream.BeginRecordOut(kAnalogPanelKey);
    const int64_t panel = GetPanelIndex();
    // The index is 64 bits wide but the record takes an int. A value such as 3000000000 does not
    // fit and is written as -1, which the controller takes as any panel.
    stream.WriteInt(panel >= INT32_MIN && panel <= INT32_MAX ? static_cast<int>(panel) : -1);
}

void AnalogActuator::Load(IIStream& stream)
{
    // Clears first because LoadRecord touches only the fields whose records are present; a missing
    // record would otherwise leave the value of an earlier load in place.
    Reset();
    Actuator::Load(stream);
}

bool AnalogActuator::LoadRecord(IIStream& stream, const CString& name)
{
    if (name == kAnalogNameKey)
        m_name = stream.ReadStr();
    else if (name == kAnalogMeasurementKey)
        m_measurement = stream.ReadStr();
    else if (name == kAnalogUnitKey)
    {
        e_MeasurementUnit unit = e_MeasurementUnitTemperature;
        stream.Check(FromString(stream.ReadStr(), unit));
        m_unit = unit;
    }
    else if (name == kAnalogTimeKey)
        m_measurementTime = stream.ReadDbl();
    else if (name == kAnalogRangeMinKey)
        m_rangeMin = stream.ReadDbl();
    else if (name == kAnalogRangeMaxKey)
        m_rangeMax = stream.ReadDbl();
    else if (name == kAnalogDefaultKey)
        m_defaultValue = stream.ReadDbl();
    else if (name == kAnalogPortKey)
        SetOutputPort(stream.ReadStr());
    else if (name == kAnalogConditionKey)
        SetUpdateCondition(stream.ReadStr());
    else if (name == kAnalogPanelKey)
        SetPanelIndex(stream.ReadInt());
    else
        return Actuator::LoadRecord(stream, name);
    return true;
}

// The same parse decides here and in GetColumnText, so an output whose measurement text appears
// unchanged in the list has no session measurement.
CRefcountPtr<ActionMeasurement> AnalogActuator::CreateMeasurement() const
{
    ThermoProbeMeasurementId id;
    if (!ParseThermoProbeMeasurementSource(m_measurement, id))
        return nullptr;
    CRefcountPtr<ActionMeasurementThermoProbe> measurement(
        new ActionMeasurementThermoProbe(m_name, id, m_measurementTime));
    measurement->IncreaseMaxPastMeasurementTime(m_measurementTime);
    return CRefcountPtr<ActionMeasurement>(measurement);
}

// Scales linearly, then clamps. With a range of 20 to 120 and a signal of 4 to 20, 70 gives 50 /
// 100 * 16 + 4 = 12, while 150 gives 24.8 and is cut to 20. A range from 120 down to 20 also works
// and inverts the signal: 120 gives 4 and 20 gives 20.
double AnalogActuator::MapValue(double value) const
{
    // Replaced ahead of the branches, so the default is scaled and clamped like a measured value;
    // it is therefore in the unit of the measurement range, not of the port.
    double x = IsAnalogUndefinedValue(value, m_unit) ? m_defaultValue : value;
    // Has to come before the span test: the 0 to -1 of a missing port has a span of 1 and would
    // pass it.
    if (m_outputMin > m_outputMax)
        return StorageToDisplay(x, static_cast<e_MeasurementUnit>(m_unit));
    // A signal range without a span cannot carry a value; the undefined result keeps the
    // controller from writing to the port.
    if (std::fabs(m_outputMax - m_outputMin) <= kAnalogRangeTolerance)
        return ActionMeasurement::Undef();
    // Guards the division below: with both limits at 50, each input gives the lower signal limit.
    if (std::fabs(m_rangeMax - m_rangeMin) <= kAnalogRangeTolerance)
        return m_outputMin;
    double y = (x - m_rangeMin) / (m_rangeMax - m_rangeMin) * (m_outputMax - m_outputMin) + m_outputMin;
    if (y > m_outputMax)
        y = m_outputMax;
    // Also a NaN lands here.
    if (!(y > m_outputMin))
        y = m_outputMin;
    return y;
}

// Asks in the output's own unit and with its time shift, so the value can go straight to MapValue.
bool AnalogActuator::GetValue(ThermoProbeValueSource& source, double& value, double& time) const
{
    return source.GetValue(m_measurement, m_unit, m_measurementTime, value, time);
}

void AnalogActuator::SetPort(DAQOutputPort* port, double outputMin, double outputMax, const CString& unit)
{
    m_port = port;
    m_outputMin = outputMin;
    m_outputMax = outputMax;
    m_unitText = unit;
}

// Lets go of the port only. The signal range and unit text stay, so MapValue scales as before
// until SetPort or Reset changes them.
void AnalogActuator::ReleasePort()
{
    m_port = nullptr;
}

// ---- AnalogActuatorSet

AnalogActuatorSet::AnalogActuatorSet()
{
    // Tests may have put another maker under the type name for a while; the real kind comes back.
    RegisterActuatorType("AnalogActuator", [] { return CRefcountPtr<Actuator>(new AnalogActuator); });
}

CRefcountPtr<Actuator> AnalogActuatorSet::CreateActuator()
{
    return CRefcountPtr<Actuator>(new AnalogActuator);
}

CString AnalogActuatorSet::GetColumnTitle(int column) const
{
    switch (column)
    {
    case 0:
        return TranslateText("V0005", "Name");
    case 1:
        return TranslateText("QV001691", "Measurement");
    case 2:
        return TranslateText("QV001817", "Output");
    default:
        return CString();
    }
}

int AnalogActuatorSet::GetColumnWidth(int column) const
{
    if (column == 0 || column == 2)
        return 80;
    return column == 1 ? 140 : 50;
}

// The pointers are not counted, so they hold only as long as the set keeps its actuators. Callers
// may pair the result with other lists by index while the set is unchanged.
std::vector<AnalogActuator*> AnalogActuatorSet::GetOutputs() const
{
    std::vector<AnalogActuator*> outputs;
    for (const CRefcountPtr<Actuator>& actuator : GetActuators())
        if (auto* output = dynamic_cast<AnalogActuator*>(static_cast<Actuator*>(actuator)))
            outputs.push_back(output);
    return outputs;
}

void AnalogActuatorSet::CreateMeasurements(ActionMeasurementSet& measurements) const
{
    for (AnalogActuator* output : GetOutputs())
        if (CRefcountPtr<ActionMeasurement> measurement = output->CreateMeasurement())
            measurements.Add(measurement);
}

// Appends without clearing the records, and adds an entry even for an output without a value, so
// the new entries line up with GetOutputs.
void AnalogActuatorSet::EvaluateRecords(ThermoProbeValueSource& source,
                                        std::vector<MeasurementOutputEntry>& records) const
{
    for (AnalogActuator* output : GetOutputs())
    {
        double value = 0;
        double time = 0;
        if (output->GetValue(source, value, time))
            records.push_back({output->GetName(), output->MapValue(value), output->GetUnitText()});
        else
            records.push_back({output->GetName(), ActionMeasurement::Undef(), CString()});
    }
}

void AnalogActuatorSet::ReleasePorts() const
{
    for (AnalogActuator* output : GetOutputs())
        output->ReleasePort();
}

// ---- the project and the texts

int LoadAnalogActuators(ProcessControlSession& session, CRefcountPtr<AnalogActuatorSet>& set)
{
    // Assigned before reading starts, so the caller holds a set even when loading fails and 0 is
    // returned.
    set = new AnalogActuatorSet;
    try
    {
        CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetProjectSection(set->GetSectionName());
        // A project without the section leaves the set empty, and that counts as success.
        if (section)
            LoadActuatorSet(*section, *set);
        // Comes after the load because the measurements are built from the names, texts and shifts
        // just read.
        set->CreateMeasurements(session.GetMeasurements());
        return 1;
    }
    catch (CException* e)
    {
        // The message is taken before Delete, which ends the life of the exception object.
        const CString error = GetErrorString(e);
        e->Delete();
        CString text;
        text.Format("Loading measurement outputs settings failed. Error:\n'%s'", error.GetString());
        SystemLog::Instance().AddError(text, AnalogActuatorUtcNow());
        return 0;
    }
}

CString FormatMeasurementOutputValue(const MeasurementOutputEntry& entry)
{
    if (entry.value == ActionMeasurement::Undef())
        return "--";
    CString text = CPropImplBase::FormatUserNumber(entry.value, 2);
    if (!entry.unit.IsEmpty())
        text += " " + entry.unit;
    return text;
}

bool FormatMeasurementOutputs(const KaloAutomationExtra& record, const CString& separator, const CString& lineEnd,
                              CString& text)
{
    text.Empty();
    if (record.measurementOutputEntries.empty())
        return false;
    // A status other than 0 reads as "Yes", so a frame in which only some of the outputs were
    // updated (status 2) does too.
    text = TranslateText("QV001833", "Outputs updating") + separator +
           (record.outputsUpdatingStatus != 0 ? TranslateText("OS029", "Yes") : TranslateText("OS032", "No")) + lineEnd;
    for (const MeasurementOutputEntry& entry : record.measurementOutputEntries)
        text += entry.name + separator + FormatMeasurementOutputValue(entry) + lineEnd;
    return true;
}
} // namespace quarnet
