#pragma once
// The radiometric environment of a thermogram as editable, persistent properties: emissivity,
// background temperature, transmission, distance, humidity, atmosphere temperature, the external
// optics and the correction mode that decides which of them count. The correction parameters
// join these to the fields of a thermogram; these classes know nothing of thermograms.
//
// Temperatures are held in the current display unit; what is stored is Kelvin or degrees
// Celsius, converted on the way in and out.

#include "basalt/PropImpl.h"

#include <cstdint>

namespace quarnet
{

// A number property whose owner sets its limits and precision after construction.
template <class I = IPropString> class CPropDoubleRangeImpl : public CPropDoubleImpl<I>
{
public:
    using CPropDoubleImpl<I>::CPropDoubleImpl;

    // Stores the limits; when they form a range and the value lies outside, the value is pulled
    // to the nearer limit (signalled without a sender).
    void SetMinMax(double minimum, double maximum)
    {
        this->m_minimum = minimum;
        this->m_maximum = maximum;
        if (minimum < maximum)
        {
            if (this->m_number < minimum)
                this->SetDouble(minimum, nullptr);
            else if (this->m_number > maximum)
                this->SetDouble(maximum, nullptr);
        }
    }
    double GetMinimum() const { return this->m_minimum; }
    double GetMaximum() const { return this->m_maximum; }
    void SetPrecision(int precision) { this->m_precision = precision; }
    int GetPrecision() const { return this->m_precision; }
};

// A temperature in the current display unit, limited to 0 K .. 100000 K.
template <class I = IPropString> class CPropTemperatureImpl : public CPropDoubleRangeImpl<I>
{
public:
    CPropTemperatureImpl(const CString& tag, IPropComposite* parent, const CString& displayName,
                         const CString& description);

    // The value text with the unit symbol, in the user's number format.
    CString GetDisplayValue() const override;
    // The value with the display precision current now, in the user's number format, no unit.
    CString GetEditValue() const override;
    // Takes a number, optionally followed by the current unit's symbol; 0 when it is no number
    // or lies outside the limits.
    int SetEditValue(const CString& text, void* sender) override;

    // Kelvin, or degrees Celsius (the default) when the persistence flag is 0.
    void SaveImpl(IOStream* stream) const override;
    // A stored value outside the limits is ignored; always reports success.
    int LoadImpl(IIStream* stream, const CString& name) override;

    void SetKelvinPersistence(int kelvin) { m_kelvinPersistence = kelvin; }
    int GetKelvinPersistence() const { return m_kelvinPersistence; }

protected:
    int m_kelvinPersistence = 0;
};

// A percentage: shown as "50 %", edited as "50" or "50%".
template <class I = IPropString> class CPropPercentageImpl : public CPropIntegerImpl<I>
{
public:
    using CPropIntegerImpl<I>::CPropIntegerImpl;

    CString GetDisplayValue() const override;
    CString GetEditValue() const override;
    // The caller's sender goes with the change, so an editor can tell its own echo from a load.
    int SetEditValue(const CString& text, void* sender) override;
};

extern template class CPropTemperatureImpl<IPropString>;
extern template class CPropPercentageImpl<IPropString>;

// A temperature of the current display unit in degrees Celsius.
double DisplayTemperatureToCelsius(const double* value);

// The translated "Permissible range: [%.2f; %.0f]." with the limits in the user's number format.
CString PermissibleRangeText(double minimum, double maximum);

class CPropEmissivity : public CPropDoubleRangeImpl<IPropString>
{
public:
    CPropEmissivity(const CString& tag, IPropComposite* parent);
    CString GetDisplayName2() const override;
    // The description followed by the range of the limits in force now.
    CString GetDescription() const override;
};

class CPropAmbientTemp : public CPropTemperatureImpl<IPropString>
{
public:
    CPropAmbientTemp(const CString& tag, IPropComposite* parent);
    CString GetDisplayName2() const override;
};

class CPropTransmission : public CPropDoubleRangeImpl<IPropString>
{
public:
    CPropTransmission(const CString& tag, IPropComposite* parent);
    CString GetDisplayName2() const override;
};

class CPropDistance : public CPropDoubleRangeImpl<IPropString>
{
public:
    CPropDistance(const CString& tag, IPropComposite* parent);
    CString GetDisplayName2() const override;
};

class CPropRelHumidity : public CPropPercentageImpl<IPropString>
{
public:
    CPropRelHumidity(const CString& tag, IPropComposite* parent);
    CString GetDisplayName2() const override;
};

class CPropLensTemperature : public CPropTemperatureImpl<IPropString>
{
public:
    CPropLensTemperature(const CString& tag, IPropComposite* parent);
};

class CPropLensTransmission : public CPropDoubleRangeImpl<IPropString>
{
public:
    CPropLensTransmission(const CString& tag, IPropComposite* parent);
};

// The atmosphere temperature; its texts are given by whoever knows what it stands for.
class CPropAtmAmbTemp : public CPropTemperatureImpl<IPropString>
{
public:
    CPropAtmAmbTemp(const CString& tag, IPropComposite* parent);
};

// Off, transmission or distance (with humidity): shows the siblings that the selected mode uses
// and hides the others, as soon as the mode changes.
class CPropCorrectionMode : public CPropStringListImpl<IPropStringList>, public IPropSink
{
public:
    CPropCorrectionMode(const CString& tag, IPropComposite* parent);
    ~CPropCorrectionMode() override;

    CString GetDisplayName2() const override;

    // Stored as "off", "transmission" or "humdist".
    CString ToStoredText(int64_t index) const override;
    // One of the three names, else the list's own "<index> <text>" form.
    int64_t FromStoredText(const CString& stored) const override;

    // A change of the mode updates the siblings' visibility before the mode's sinks hear of it.
    void Signal(CPropEventData* data) override;
    // The parent's events; a child event of kind 6 brings that child under the visibility rule.
    int OnEvent(const IProp* source, CPropEventData* data) override;

    // Shows or hides the sibling by its tag for the mode selected now; siblings the mode does not
    // govern are left alone.
    void UpdateCorrectionVisibility(IProp* sibling) const;
};

} // namespace quarnet
