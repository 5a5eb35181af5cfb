/*
 * Computes the dew point from air temperature and humidity and keeps it as a property that follows
 * its siblings or holds a value given by hand. CalculateDewPoint scales the saturation pressure at
 * the air temperature by the humidity, then SaturationTemperature searches for the temperature
 * with that saturation pressure. CPropDewPoint listens to its parent: a change of one of the two
 * inputs reaches OnEvent, which calls Recalculate, which signals the new value. The override flag
 * cuts this path, so it has to be cleared before a recalculation can take effect. The value is
 * stored in Kelvin, while SetValue and GetValue convert from and to the display unit.
 */
#include "kalo/core/DewPoint.h"

#include "basalt/TranslatorCSV.h"
#include "kalo/core/DialogDewPoint.h"
#include "kalo/core/TemperatureUnit.h"
#include "win/Geometry.h"

#include <cmath>

namespace quarnet
{

namespace
{
constexpr double kLowestAirT = 173.0;
constexpr double kHighestAirT = 678.0;
constexpr double kFreezingT = 273.15;
constexpr int kSecantEstimates = 12;

// Coefficients n1 .. n10 of the saturation-pressure equation (region 4) of the IAPWS Industrial
// Formulation 1997 for the Thermodynamic Properties of Water and Steam, as published in the
// revised release IAPWS R7-97(2012), Table 34; reference values T* = 1 K and p* = 1 MPa.
constexpr double n[11] = {
    0.0,
    0.11670521452767e4,  // n1
    -0.72421316703206e6, // n2
    -0.17073846940092e2, // n3
    0.12020824702470e5,  // n4
    -0.32325550322333e7, // n5
    0.14915108613530e2,  // n6
    -0.48232657361591e4, // n7
    0.40511340542057e6,  // n8
    -0.23855557567849,   // n9
    0.65017534844798e3,  // n10
};

} // namespace

double SaturationPressureIce(double T)
{
    return std::exp(0.67063522 * std::log(T) + 22.32870244 - 5866.6426 / T + 0.0139387003 * T - 3.4262402e-5 * T * T +
                    2.7040955e-8 * T * T * T);
}

double SaturationPressureWater(double T)
{
    // IAPWS-IF97 equation 30: theta from the temperature, then p/p* = [2C / (-B + sqrt(B^2 - 4AC))]^4.
    const double theta = T + n[9] / (T - n[10]);
    // The table begins with a filler 0.0, so that n[1] is the coefficient n1 and the subscripts
    // match the published equation.
    const double A = theta * theta + n[1] * theta + n[2];
    const double B = n[3] * theta * theta + n[4] * theta + n[5];
    const double C = n[6] * theta * theta + n[7] * theta + n[8];
    const double ratio = 2.0 * C / (-B + std::sqrt(B * B - 4.0 * A * C));
    const double squared = ratio * ratio;
    // Squaring the square gives the fourth power, and the factor 1000000 turns megapascal into
    // pascal.
    return squared * squared * 1000000.0;
}

// Both limits belong to the range, and exactly 273.15 K already uses the water equation. The 0
// returned outside is a marker that SaturationTemperature runs into as a flat step.
double SaturationVapourPressure(double T)
{
    if (T < kLowestAirT || T > kHighestAirT)
        return 0.0;
    if (T < kFreezingT)
        return SaturationPressureIce(T);
    return SaturationPressureWater(T);
}

// Each round takes the slope from two pressures a thousandth of T apart and follows that line to
// the wanted pressure. At 300 K the second point is 300.3 K. The result is written only on
// success, so the caller must supply its own value for a return of 0.
int SaturationTemperature(double pressure, double startT, double* result)
{
    double T = startT;
    for (int estimate = 0; estimate < kSecantEstimates; ++estimate)
    {
        const double h = T / 1000.0;
        const double p0 = SaturationVapourPressure(T);
        const double p1 = SaturationVapourPressure(T + h);
        const double next = T + (pressure - p0) * h / (p1 - p0);
        // A flat step (both ends outside the pressure's range) gives no estimate at all.
        if (!std::isfinite(next))
            return 0;
        // The limit is relative: near 300 K the search ends once a step is shorter than about 0.03
        // K.
        if (std::fabs((next - T) / next) < 0.0001)
        {
            *result = next;
            return 1;
        }
        T = next;
    }
    return 0;
}

void CalculateDewPoint(double* result, double airT, double relHumidity)
{
    // Written so that a NaN input is refused too.
    if (!(relHumidity >= 0.01 && relHumidity <= 1.0 && airT >= kLowestAirT && airT <= kHighestAirT))
    {
        *result = kDewPointNotAvailable;
        return;
    }
    // The search starts at the air temperature, since the dew point lies at or below it. At a
    // humidity of 1 the wanted pressure equals the starting one, so the first step has length zero
    // and the air temperature itself is returned.
    if (!SaturationTemperature(SaturationVapourPressure(airT) * relHumidity, airT, result))
        *result = kDewPointNotAvailable;
}

CString FormatDewPoint(const double* valueK, CString& text, int withUnit)
{
    // The test is made in Kelvin, before any conversion, so the marker -1 gives "N/A" in every
    // display unit. A NaN fails both comparisons and ends there too.
    if (*valueK >= kLowestAirT && *valueK <= kHighestAirT)
    {
        text = CPropImplBase::FormatUserNumber(KelvinToCurrentUnit(*valueK), TemperaturePrecision());
        if (withUnit)
            text += PrepareUnit(CurrentTemperatureUnit().GetSymbol(FALSE));
    }
    else
    {
        text = "N/A";
    }
    return text;
}

// ---- the property

CPropDewPoint::CPropDewPoint(const CString& tag, IPropComposite* parent, const CString& airTemperatureTag,
                             const CString& humidityTag)
    : CPropCustomImpl<IPropCustom>(tag, parent, TranslateText("QV000319", "Dew point"),
                                   TranslateText("QV000320", "Temperature at which water condense on a body "
                                                             "surface. Depends on the air humidity and temperature.")),
      m_airTemperatureTag(airTemperatureTag), m_humidityTag(humidityTag)
{
    // Finds the inputs only if both siblings are already in the parent. Otherwise the value stays
    // not available until a later change of an input arrives through the sink.
    Recalculate(nullptr);
    if (m_parent)
        m_parent->AddSink(this);
}

CPropDewPoint::~CPropDewPoint()
{
    // The parent holds this object as a sink, so it has to be released here, and the parent must
    // still exist at this point.
    if (m_parent)
        m_parent->RemoveSink(this);
}

double CPropDewPoint::GetValue() const
{
    return KelvinToCurrentUnit(m_valueK);
}

void CPropDewPoint::GetValueText(CString& text, int withUnit) const
{
    FormatDewPoint(&m_valueK, text, withUnit);
}

CString CPropDewPoint::GetDisplayValue() const
{
    CString text;
    GetValueText(text, TRUE);
    return text;
}

void CPropDewPoint::SetValue(int overridden, double value, void* sender)
{
    if (overridden == 0)
    {
        // Cleared first, because Recalculate returns at once while the flag is set. If the
        // siblings are missing, the previous value stays and no signal is sent.
        m_override = 0;
        Recalculate(sender);
        return;
    }
    m_override = 1;
    m_valueK = CurrentUnitToKelvin(value);
    SignalValueChanged(sender);
}

void CPropDewPoint::SetShowIsoline(int show, void* sender)
{
    m_showIsoline = show;
    SignalValueChanged(sender);
}

void CPropDewPoint::CopyFrom(const CPropDewPoint* other, void* sender)
{
    if (other == nullptr)
        return;
    // The value passes through the display unit and back to Kelvin. When the other property is not
    // overridden, its value is ignored and this one is calculated from its own siblings. The two
    // setters signal separately.
    SetValue(other->IsOverridden(), other->GetValue(), sender);
    SetShowIsoline(other->IsShowIsoline(), sender);
}

// Looks the siblings up by tag on each call, so no pointers to them are kept that could go stale.
// The outputs may be null, and they are written only when both siblings are found.
bool CPropDewPoint::FindInputs(CPropTemperatureImpl<IPropString>** airTemperature, CPropRelHumidity** humidity) const
{
    if (m_parent == nullptr)
        return false;
    const int airIndex = CPropCompositeImpl<IPropComposite>::FindSubProp(m_parent, m_airTemperatureTag);
    const int humidityIndex = CPropCompositeImpl<IPropComposite>::FindSubProp(m_parent, m_humidityTag);
    if (airIndex < 0 || humidityIndex < 0)
        return false;
    auto* air = dynamic_cast<CPropTemperatureImpl<IPropString>*>(m_parent->GetSubProp(airIndex));
    auto* hum = dynamic_cast<CPropRelHumidity*>(m_parent->GetSubProp(humidityIndex));
    if (air == nullptr || hum == nullptr)
        return false;
    if (airTemperature)
        *airTemperature = air;
    if (humidity)
        *humidity = hum;
    return true;
}

void CPropDewPoint::Recalculate(void* sender)
{
    CPropTemperatureImpl<IPropString>* air = nullptr;
    CPropRelHumidity* humidity = nullptr;
    if (m_override || !FindInputs(&air, &humidity))
        return;
    // The air temperature comes in the display unit and the humidity in whole percent, so 50
    // becomes 0.5. A humidity of 0 lies below the accepted 0.01 and gives the not-available
    // marker, which is signalled like any other result.
    CalculateDewPoint(&m_valueK, CurrentUnitToKelvin(air->GetDouble()), humidity->GetInteger() / 100.0);
    SignalValueChanged(sender);
}

int CPropDewPoint::Edit(CWnd* parent, const RECT* cell)
{
    CPropTemperatureImpl<IPropString>* air = nullptr;
    CPropRelHumidity* humidity = nullptr;
    if (!FindInputs(&air, &humidity))
        return 0;
    // The dialog changes this property and both inputs while it is open, and it restores them
    // itself on cancel, so nothing has to be undone here.
    CDialogDewPointLogic dialog(this, air, humidity);
    if (cell != nullptr && !::IsRectEmpty(cell))
        dialog.SetRequestedPosition(cell->right, cell->top);
    return RunDewPointDialog(dialog, parent) == CDialogDewPointLogic::kResultOK ? 1 : 0;
}

void CPropDewPoint::CustomAction(IVarParam* param)
{
    // A parameter of another type is ignored, and its sender gets no answer.
    if (auto* edit = dynamic_cast<CDewPointEditParam*>(param))
        edit->m_result = Edit(edit->m_parent, &edit->m_cell);
}

void CPropDewPoint::SaveImpl(IOStream* stream) const
{
    // The value goes before the override flag, because LoadImpl uses the value already read when
    // it meets the flag.
    stream->BeginRecordOut("value_K");
    stream->WriteDbl(m_valueK, -1);
    stream->BeginRecordOut("override_dewpoint_calc");
    stream->WriteBool(m_override);
    stream->BeginRecordOut("show_isoline");
    stream->WriteBool(m_showIsoline);
}

int CPropDewPoint::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "value_K")
    {
        m_valueK = stream->ReadDbl();
        return 1;
    }
    if (name == "override_dewpoint_calc")
    {
        const int overridden = stream->ReadBool();
        // With the flag set, the value just loaded becomes the given one. With the flag clear, it
        // is calculated again if the siblings are present, and the stored number remains only when
        // they are not.
        SetValue(overridden, KelvinToCurrentUnit(m_valueK), nullptr);
        return 1;
    }
    if (name == "show_isoline")
    {
        m_showIsoline = stream->ReadBool();
        return 1;
    }
    return 0;
}

int CPropDewPoint::OnEvent(const IProp* source, CPropEventData* data)
{
    if (data == nullptr || m_parent == nullptr || source != m_parent)
        return 1;
    // Changes of a sibling arrive wrapped: the parent reports a child event, and the nested event
    // tells what happened to the child. Other kinds of event are passed over.
    if (data->m_kind != CPropEventData::kindChildEvent || data->m_nested == nullptr ||
        data->m_nested->m_kind != CPropEventData::kindValueChanged)
        return 1;
    if (data->m_childIndex < 0 || data->m_childIndex >= m_parent->GetSubPropCount())
        return 1;
    const IProp* child = m_parent->GetSubProp(static_cast<int>(data->m_childIndex));
    // Comparing tags limits the work to the two inputs. It also keeps this property's own change
    // signal, whose tag is a different one, from starting another calculation.
    if (child != nullptr && (child->Tag() == m_airTemperatureTag || child->Tag() == m_humidityTag))
        Recalculate(nullptr);
    return 1;
}

} // namespace quarnet
