/*
 * Turns a measurement output into editable properties and back. The constructor fills the
 * properties from the output, and later choices come in through OnSubPropEvent: an analysis object
 * refills the measurements, a measurement sets the unit of the three value properties, and a port
 * decides whether the two range rows exist. ToActuator checks the choices and writes them to an
 * output. The value properties hold display units, so reading and writing an output goes through
 * their storage conversions, and a unit must be set before a storage value.
 */
#include "korvalis/automation/AnalogActuatorProps.h"

#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionFunction.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/ThermoProbe.h"
#include "feedcore/ThermoProbeNames.h"
#include "kalo/core/MeasurementUnit.h"
#include "kalo/core/Thermo.h"
#include "korvalis/automation/AnalogActuator.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/probes/ProbedThermoDoc.h"
#include "korvalis/probes/ThermoDocProbedData.h"
#include "win/Exception.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace quarnet
{
namespace
{
// Compared with the difference of the two range ends in storage units: 20 and 20.000005 count as
// equal and are refused.
constexpr double kAnalogPropsRangeTolerance = 1e-5;
// The unit of the values of an output that has no measurement yet: none of the units, so that the
// first measurement chosen, whatever its unit, seeds them.
constexpr int kNoUnit = -1;

// Decimals of a value of the unit as the property shows it.
int AnalogUnitDecimals(int unit)
{
    switch (unit)
    {
    case e_MeasurementUnitNumber:
    case e_MeasurementUnitRaw:
    case e_MeasurementUnitRawDelta:
        return 0;
    case e_MeasurementUnitPercent:
        return 3;
    default:
        return 2;
    }
}
} // namespace

// ---- the value properties

AnalogUnitDoubleProp::AnalogUnitDoubleProp(const CString& tag, IPropComposite* parent, const CString& name,
                                           const CString& description, const CString& unit)
    : CPropDoubleImpl<IPropString>(tag, parent, name, description), m_unit(unit)
{
}

void AnalogUnitDoubleProp::SetLimits(double minimum, double maximum)
{
    // Only the limits are stored here; a number already held is not checked against them.
    m_minimum = minimum;
    m_maximum = maximum;
}

CString AnalogUnitDoubleProp::GetDisplayValue() const
{
    // The unit is added to the shown text only, so the edit text stays a bare number.
    return GetEditValue() + " " + m_unit;
}

CString AnalogMeasurementProp::GetDisplayValue() const
{
    // The unit may be kNoUnit (-1), which is no enumerator; the check keeps it from being looked
    // up, and the number is then shown without a unit.
    const CString unit =
        m_unit >= 0 && m_unit < e_MeasurementUnitCount ? DisplayUnitText(static_cast<e_MeasurementUnit>(m_unit)) : "";
    return unit.IsEmpty() ? GetEditValue() : GetEditValue() + " " + unit;
}

// The held number is not converted: 20 stays 20 under the new unit. A caller that wants the same
// quantity, or a fresh one, sets the value afterwards. Nothing is signalled when unit and decimals
// both stay the same.
void AnalogMeasurementProp::SetUnit(int unit)
{
    const int decimals = AnalogUnitDecimals(unit);
    if (unit == m_unit && decimals == m_precision)
        return;
    m_unit = unit;
    m_precision = decimals;
    SignalValueChanged(nullptr);
}

double AnalogMeasurementProp::GetStorageValue() const
{
    // The property holds the display number, so conversion happens only here and in
    // SetStorageValue, both with the current unit.
    return DisplayToStorage(GetDouble(), static_cast<e_MeasurementUnit>(m_unit));
}

void AnalogMeasurementProp::SetStorageValue(double value, void* param)
{
    SetDouble(StorageToDisplay(value, static_cast<e_MeasurementUnit>(m_unit)), param);
}

// ---- AnalogActuatorProps

AnalogActuatorProps::AnalogActuatorProps(ThermoDoc* document, ActionConditionSet* conditions, DAQDevicePool* device,
                                         const ActuatorPortUseMap& ports, const AnalogActuator& output)
    : ActuatorProps("AnalogActuator", output.GetKindName()),
      m_name("Name", this, TranslateText("V0005", "Name"), TranslateText("QV001836", "Identification name.")),
      m_object("AnalysisObject", this, TranslateText("QV001837", "Analysis object"),
               TranslateText("QV001838", "Analysis object used as the source of measurement data.")),
      m_measurement("Measurement", this, TranslateText("QV001691", "Measurement"),
                    TranslateText("QV001839", "Analysis object's parameter used as the measurement value.")),
      m_timeShift("TimeShift", this, TranslateText("QV002394", "Time shift"),
                  TranslateText("QV002395", "Shift in time in seconds to use measurement from the past."),
                  TranslateText("QV000780", "s")),
      m_rangeMax(
          "RangeMax", this, TranslateText("QV001842", "Range max."),
          TranslateText("QV001843", "Measurement value corresponding to the maximum value of the output signal.")),
      m_rangeMin(
          "RangeMin", this, TranslateText("QV001840", "Range min."),
          TranslateText("QV001841", "Measurement value corresponding to the minimum value of the output signal.")),
      m_default("DefaultValue", this, TranslateText("QV001844", "Default value"),
                TranslateText("QV001845", "Default measurement value used when measurement is not available.")),
      m_document(document), m_device(device), m_measurementText(output.GetMeasurement())
{
    // While this is set OnSubPropEvent ignores value changes, so that half-filled properties do
    // not change units or range rows. It is cleared before the two updates at the end, which bring
    // the rows and the unit in line with the filled choices.
    m_filling = true;
    m_probedData = new ThermoDocProbedDataCopy(document);
    m_probed = ProbedThermoDoc::Create(m_probedData, document ? document->GetThermo() : nullptr, nullptr, 0);

    m_name.SetEditValue(output.GetName(), this);
    FillOutputPort(device, e_DAQPortAnalog, output.GetOutputPort(), ports);
    FillAnalysisObjects(output.GetMeasurement());
    FillConditionList(m_updateCondition, conditions, output.GetUpdateCondition(), true);
    FillImagePanel(document, output.GetPanelIndex());
    m_timeShift.SetLimits(0, DBL_MAX);
    m_timeShift.SetDecimals(0);
    m_timeShift.SetDouble(output.GetMeasurementTime(), this);
    // The units go in before the stored values because SetStorageValue converts with the current
    // unit. With a stored measurement of the same unit, UpdateUnit later finds nothing to change
    // and the output's own range survives.
    const int unit = output.GetMeasurement().IsEmpty() ? kNoUnit : output.GetMeasurementUnit();
    for (AnalogMeasurementProp* prop : {&m_rangeMin, &m_rangeMax, &m_default})
        prop->SetUnit(unit);
    m_rangeMin.SetStorageValue(output.GetRangeMin(), this);
    m_rangeMax.SetStorageValue(output.GetRangeMax(), this);
    m_default.SetStorageValue(output.GetDefaultValue(), this);
    m_filling = false;
    UpdateRangeProps();
    UpdateUnit();
}

AnalogActuatorProps::~AnalogActuatorProps() = default;

std::vector<IProp*> AnalogActuatorProps::CurrentProps() const
{
    // The cast is needed because this const method hands out pointers to modifiable members. They
    // belong to this object and must not be deleted by the caller.
    auto* self = const_cast<AnalogActuatorProps*>(this);
    std::vector<IProp*> props{&self->m_name, &self->m_object, &self->m_measurement, &self->m_timeShift,
                              &self->m_outputPort};
    // The range rows take indices 5 and 6 and push Default value from 5 to 7. UpdateRangeProps
    // signals these same two indices, so a change of order here must be made there too.
    if (m_hasRange)
    {
        props.push_back(&self->m_rangeMax);
        props.push_back(&self->m_rangeMin);
    }
    props.push_back(&self->m_default);
    props.push_back(&self->m_imagePanel);
    props.push_back(&self->m_updateCondition);
    return props;
}

int AnalogActuatorProps::GetSubPropCount() const
{
    // Must equal the number of entries CurrentProps builds with and without the range rows.
    return m_hasRange ? 10 : 8;
}

IProp* AnalogActuatorProps::GetSubProp(int index) const
{
    const std::vector<IProp*> props = CurrentProps();
    return index >= 0 && static_cast<size_t>(index) < props.size() ? props[static_cast<size_t>(index)] : nullptr;
}

CString AnalogActuatorProps::SelectedSource() const
{
    // The list holds display names, while the measurement lookup and the stored measurement text
    // use internal ones, so the choice is converted back. Without an image model the display text
    // is returned as it is.
    const CString display = m_object.GetSelectedText();
    if (display.IsEmpty() || !m_probed)
        return display;
    CString internal;
    m_probed->GetNameConverter().ToInternalName(internal, display);
    return internal;
}

int AnalogActuatorProps::SelectedKind() const
{
    // The measurement list has no kinds of its own; its index is looked up in m_kinds, which
    // FillMeasurements fills in the same order.
    const int64_t selected = m_measurement.GetSelectedIndex();
    return selected >= 0 && static_cast<size_t>(selected) < m_kinds.size() ? m_kinds[static_cast<size_t>(selected)]
                                                                           : -1;
}

void AnalogActuatorProps::FillAnalysisObjects(const CString& measurementText)
{
    ThermoProbeMeasurementId id;
    int kind = -1;
    // If the text does not parse, kind stays -1 and no measurement is preselected.
    if (ParseThermoProbeMeasurementSource(measurementText, id))
        kind = id.measurement;
    std::vector<CString> items;
    int64_t selected = -1;
    if (m_probed)
    {
        const ThermoProbeNameConverter& converter = m_probed->GetNameConverter();
        for (int type = 0; type < e_ThermoProbeTypeCount; ++type)
        {
            const int count = m_probed->GetProbeCount(type);
            for (int position = 0; position < count; ++position)
            {
                ThermoProbe* probe = m_probed->GetProbeAt(type, position);
                if (!probe)
                    continue;
                // Builds the name in the form of the parsed source, the type's internal name and,
                // for a named object, a space and its name, so that the two can be compared below.
                CString source = InternalName(static_cast<e_ThermoProbeType>(type));
                if (!probe->GetObjectName().IsEmpty())
                    source += " " + probe->GetObjectName();
                CString display;
                converter.ToDisplayName(display, source);
                // Taken before the push, so the current size is the index this object is about to
                // get. The first match wins.
                if (selected < 0 && !id.source.IsEmpty() && source == id.source)
                    selected = static_cast<int64_t>(items.size());
                items.push_back(display);
            }
        }
        if (selected < 0 && !id.source.IsEmpty())
        {
            // An object the image no longer has stays the choice, first in the list.
            CString display;
            converter.ToDisplayName(display, id.source);
            if (!display.IsEmpty())
            {
                // Inserting in front shifts the other objects by one, which is harmless because
                // none of them is selected here.
                items.insert(items.begin(), display);
                selected = 0;
            }
        }
    }
    m_object.SetItemList(std::move(items));
    if (selected >= 0)
        m_object.SelectIndex(selected, this);
    else
        m_object.ClearSelection();
    // Comes last because FillMeasurements reads the object selected just above.
    FillMeasurements(kind);
}

void AnalogActuatorProps::FillMeasurements(int kindToSelect)
{
    // Emptied first, so with no object chosen both the kinds and the list stay empty.
    m_kinds.clear();
    std::vector<CString> items;
    const CString source = SelectedSource();
    if (m_probed && !source.IsEmpty())
        m_probed->GetMeasurements(source, m_kinds);
    int64_t selected = -1;
    for (size_t i = 0; i < m_kinds.size(); ++i)
    {
        if (m_kinds[i] == kindToSelect)
            selected = static_cast<int64_t>(i);
        items.push_back(DisplayName(static_cast<e_ThermoProbeMeasurement>(m_kinds[i]), 0));
    }
    m_measurement.SetItemList(std::move(items));
    // A kind the object does not offer leaves nothing chosen, and ToActuator then asks for a
    // measurement.
    if (selected >= 0)
        m_measurement.SelectIndex(selected, this);
    else
        m_measurement.ClearSelection();
}

void AnalogActuatorProps::UpdateUnit()
{
    const int kind = SelectedKind();
    if (kind < 0)
        return;
    const int unit = MeasurementUnit(static_cast<e_ThermoProbeMeasurement>(kind));
    // Another measurement with the same unit keeps the range and default the user has entered. The
    // three value properties get their units together, so looking at one is enough.
    if (unit == m_rangeMin.GetUnit())
        return;
    for (AnalogMeasurementProp* prop : {&m_rangeMin, &m_rangeMax, &m_default})
        prop->SetUnit(unit);
    CThermo* thermo = m_document ? m_document->GetThermo() : nullptr;
    if (unit == e_MeasurementUnitTemperature)
    {
        double minimum = 0;
        double maximum = 0;
        // Without a temperature image that yields its extremes, the numbers stay as they were and
        // only their unit has changed.
        if (thermo && IsTemperatureSelected(thermo) && thermo->CalculateMinMax(minimum, maximum, 1))
        {
            // The image's temperatures are in display units already, and the default is 0 in the
            // unit the user reads (0 °C, not 0 K).
            m_rangeMin.SetDouble(minimum, this);
            m_rangeMax.SetDouble(maximum, this);
            m_default.SetDouble(0, this);
        }
    }
    else if (unit == e_MeasurementUnitPercent)
    {
        // These are storage values, which SetStorageValue converts for display with the percent
        // unit set above.
        m_rangeMin.SetStorageValue(0, this);
        m_rangeMax.SetStorageValue(1, this);
        m_default.SetStorageValue(0, this);
    }
}

void AnalogActuatorProps::UpdateRangeProps()
{
    // A maximum below the minimum stands for no signal range. A port from 0 to 10 passes the test
    // 10 >= 0 below, while no device, no port or a failed opening leaves -1 >= 0, which is false.
    double minimum = 0;
    double maximum = -1;
    const CString port = ReadOutputPort();
    if (m_device && !port.IsEmpty())
    {
        try
        {
            // The port is opened only to read its limits; the reference is released when the try
            // block ends.
            CRefcountPtr<DAQOutputPort> opened = m_device->OpenOutput(port);
            minimum = opened->GetOutputMin();
            maximum = opened->GetOutputMax();
        }
        catch (CException* e)
        {
            e->Delete();
            // Both limits are reset because the minimum may already have been read when the
            // exception came.
            minimum = 0;
            maximum = -1;
        }
    }
    const bool wanted = maximum >= minimum;
    if (wanted == m_hasRange)
        return;
    if (wanted)
    {
        // The flag changes before the events, so a listener that asks for index 5 or 6 already
        // finds the new rows.
        m_hasRange = true;
        // Range max. and Range min. stand before Default value.
        for (int index : {5, 6})
            Signal(new CPropEventData(CPropEventData::kindChildEvent, this, 1, index, nullptr));
    }
    else
    {
        // Removal runs the other way round: the rows can still be read while they are announced,
        // and the higher index goes first so that 5 still means Range max. afterwards.
        for (int index : {6, 5})
            Signal(new CPropEventData(CPropEventData::kindChildRemoving, this, 1, index, nullptr));
        m_hasRange = false;
    }
}

void AnalogActuatorProps::OnSubPropEvent(const IProp* child, CPropEventData* childEvent)
{
    ActuatorProps::OnSubPropEvent(child, childEvent);
    if (m_filling || !childEvent || childEvent->m_kind != CPropEventData::kindValueChanged)
        return;
    // Selections made by this object pass itself as the parameter, and the code that makes them
    // fills the measurements too, so only a choice from elsewhere is handled here.
    if (child == &m_object && childEvent->m_param != this)
    {
        // With -1 no measurement stays chosen, so the unit and range values remain until the user
        // picks one.
        FillMeasurements(-1);
        UpdateUnit();
    }
    else if (child == &m_measurement)
        UpdateUnit();
    else if (child == &m_outputPort)
        UpdateRangeProps();
}

// Name, object and measurement are checked before the output is touched. A failure of the range or
// the image panel comes after part of it has been written, so a caller must not use the output
// after false.
bool AnalogActuatorProps::ToActuator(AnalogActuator& output, int* failingProp, CString& error) const
{
    error.Empty();
    const auto fail = [&](const IProp* prop)
    {
        // The index follows the order of the moment, so Default value and the rows after it count
        // differently with and without the range.
        if (failingProp)
            *failingProp = IndexOfSubProp(prop);
        return false;
    };
    CString name = m_name.GetEditValue();
    name.Trim();
    if (!CheckFunctionNameSyntax(name, &error))
        return fail(&m_name);
    const CString source = SelectedSource();
    if (source.IsEmpty())
    {
        error = TranslateText("Select an analysis object.");
        return fail(&m_object);
    }
    const int kind = SelectedKind();
    if (kind < 0)
    {
        error = TranslateText("Select a measurement.");
        return fail(&m_measurement);
    }
    output.SetName(name);
    ThermoProbeMeasurementId id;
    id.source = source;
    id.measurement = static_cast<e_ThermoProbeMeasurement>(kind);
    output.SetMeasurement(MakeThermoProbeMeasurementSource(id));
    output.SetMeasurementUnit(MeasurementUnit(id.measurement));
    output.SetMeasurementTime(m_timeShift.GetDouble());
    output.SetDefaultValue(m_default.GetStorageValue());
    output.SetOutputPort(ReadOutputPort());
    if (m_hasRange)
    {
        const double minimum = m_rangeMin.GetStorageValue();
        const double maximum = m_rangeMax.GetStorageValue();
        // Only the distance is tested, so a reversed range such as 100 to 20 is accepted and
        // stored in that order.
        if (std::fabs(maximum - minimum) < kAnalogPropsRangeTolerance)
        {
            error = TranslateText("Range min. and Range max. must differ.");
            return fail(&m_rangeMin);
        }
        output.SetRange(minimum, maximum);
    }
    else
        output.SetRange(0, -1);
    output.SetUpdateCondition(ReadCondition(m_updateCondition));
    int64_t panel = -1;
    // The panel is read last, and only a successful read reaches SetPanelIndex.
    if (!ReadImagePanel(panel))
    {
        error = TranslateText("The selected image panel does not exist.");
        return fail(&m_imagePanel);
    }
    output.SetPanelIndex(panel);
    return true;
}
} // namespace quarnet
