#pragma once
// The dew point of the air around a measured object: surfaces colder than it collect condensed
// water, which the analysis shows as an isoline. The dew-point property either follows two
// sibling properties (air temperature and relative humidity) or holds a value given by hand, and
// carries the show-isoline switch.
//
// The calculation works in Kelvin and pascal with the relative humidity as a fraction; the
// property holds Kelvin and shows and takes the current display unit.

#include "basalt/PropImpl.h"
#include "kalo/core/EnvironmentProps.h"
#include "win/Types.h"

class CWnd;

namespace quarnet
{

// Saturation vapour pressure over ice, Pa.
double SaturationPressureIce(double T);
// Saturation vapour pressure over water (the saturation-pressure equation of IAPWS-IF97), Pa.
double SaturationPressureWater(double T);
// Over ice below 273.15 K, over water from there to 678 K; 0 outside 173 .. 678 K.
double SaturationVapourPressure(double T);
// The temperature at which the saturation pressure is `pressure`, by secant steps from startT;
// 1 when twelve estimates suffice to converge.
int SaturationTemperature(double pressure, double startT, double* result);
// The dew point in Kelvin of air at airT Kelvin with the relative humidity as a fraction
// (0.01 .. 1); -1 when it cannot be calculated.
void CalculateDewPoint(double* result, double airT, double relHumidity);
// The value of 173 .. 678 K in the display unit (with its unit when asked), else "N/A".
CString FormatDewPoint(const double* valueK, CString& text, int withUnit);

// The value that marks a dew point as not available, Kelvin.
constexpr double kDewPointNotAvailable = -1.0;

class CDialogDewPointLogic;

// What CustomAction hands to the dew point's editor: the window to own the dialog and the cell
// it opens beside; receives Edit's answer.
class CDewPointEditParam : public IVarParam
{
public:
    CWnd* m_parent = nullptr;
    RECT m_cell = {0, 0, 0, 0};
    int m_result = 0;
};

class CPropDewPoint : public CPropCustomImpl<IPropCustom>, public IPropSink
{
public:
    // Calculated from the siblings with these tags (a temperature property and a relative
    // humidity) until a value is given by hand.
    CPropDewPoint(const CString& tag, IPropComposite* parent, const CString& airTemperatureTag,
                  const CString& humidityTag);
    ~CPropDewPoint() override;

    // Stored as a group of records.
    int IsComposite() const override { return 1; }

    // Opens the dew-point dialog over the two inputs; 1 when it was closed with OK, 0 when it was
    // cancelled or the inputs are missing.
    virtual int Edit(CWnd* parent, const RECT* cell);
    // override 0: calculated again from the siblings (value ignored); otherwise the value in the
    // display unit becomes the given dew point. Signals with the sender.
    virtual void SetValue(int overridden, double value, void* sender);
    virtual int IsOverridden() const { return m_override; }
    // The value in the display unit; the not-available value converts like any other.
    virtual double GetValue() const;
    virtual void GetValueText(CString& text, int withUnit) const;

    // Kelvin, kDewPointNotAvailable when there is none.
    double GetValueKelvin() const { return m_valueK; }
    bool IsAvailable() const { return m_valueK >= 0.0; }

    CString GetDisplayValue() const override;
    // Edit with the parameter's window and cell (a CDewPointEditParam), its answer put back.
    void CustomAction(IVarParam* param) override;

    // Signals with the sender, also when the flag does not change.
    void SetShowIsoline(int show, void* sender);
    int IsShowIsoline() const { return m_showIsoline; }
    void CopyFrom(const CPropDewPoint* other, void* sender);

    // The air temperature and humidity siblings, when both exist with the expected classes.
    bool FindInputs(CPropTemperatureImpl<IPropString>** airTemperature, CPropRelHumidity** humidity) const;
    // Calculates the value from the siblings and signals; nothing while the value is given by
    // hand or the siblings are missing.
    void Recalculate(void* sender);

    // "value_K", "override_dewpoint_calc", "show_isoline".
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    // A value change of the air temperature or humidity sibling recalculates.
    int OnEvent(const IProp* source, CPropEventData* data) override;

private:
    int m_override = 0;
    double m_valueK = kDewPointNotAvailable;
    int m_showIsoline = 0;
    CString m_airTemperatureTag;
    CString m_humidityTag;
};

} // namespace quarnet
