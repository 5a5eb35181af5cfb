#pragma once
// The radiometric correction parameters of one thermogram as an editable, persistent group of
// properties: one child per parameter the thermogram carries (emissivity, background and
// atmosphere temperature, transmission, distance, humidity, the external optics, the correction
// mode and the dew point). Applying the parameters writes the edited values back into a
// thermogram, optionally recording the overwritten fields in a restore point.

#include "basalt/PropImpl.h"
#include "basalt/RefCount.h"
#include "kalo/core/DewPoint.h"
#include "kalo/core/EnvironmentProps.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ThermoRestorePoint.h"
#include "win/Types.h"

#include <cmath>
#include <vector>

namespace quarnet
{
class PalScale;

// A property joined with the thermogram field behind it.
class ICorrectParameter : public IDestroyable
{
public:
    // A new parameter of the same class and tag filled from the thermogram, or null when the
    // thermogram does not carry it. The caller owns the result.
    virtual ICorrectParameter* CreateFor(const CThermo* thermo, IPropComposite* parent) const = 0;
    // CreateFor, then this parameter's value copied into the new one.
    virtual ICorrectParameter* CloneFor(const CThermo* thermo, IPropComposite* parent) const = 0;
    // Copies the value of a parameter of the same kind; nothing for another kind.
    virtual void AssignFrom(const ICorrectParameter* other, void* sender) = 0;
    // Writes the value into the thermogram field; 1 when the field changed. Flags are not touched.
    virtual int ApplyTo(CThermo* thermo, ThermoRestorePoint* restore) = 0;
    // 1 for a parameter the thermogram did not provide itself.
    virtual int IsExtra(const CThermo* /*thermo*/) const { return 0; }
    // The parameter as its property.
    virtual IProp* GetProp() = 0;
    virtual const IProp* GetProp() const = 0;
};

// A floating-point parameter over the number property T.
template <class T> class CCorrectDoubleBase : public ICorrectParameter, public T
{
public:
    CCorrectDoubleBase(const CString& tag, IPropComposite* parent) : T(tag, parent) {}

    ICorrectParameter* CreateFor(const CThermo* thermo, IPropComposite* parent) const override
    {
        if (thermo == nullptr || !IsCarried(thermo))
            return nullptr;
        CCorrectDoubleBase* created = NewParameter(parent);
        created->Fill(thermo);
        if (UsesReadOnlyFlag())
            created->SetReadOnly(ReadOnlyFlag(thermo), nullptr);
        return created;
    }
    ICorrectParameter* CloneFor(const CThermo* thermo, IPropComposite* parent) const override
    {
        ICorrectParameter* created = CreateFor(thermo, parent);
        if (created)
            static_cast<CCorrectDoubleBase*>(created)->SetDouble(this->GetDouble(), nullptr);
        return created;
    }
    void AssignFrom(const ICorrectParameter* other, void* sender) override
    {
        if (const auto* same = dynamic_cast<const CCorrectDoubleBase<T>*>(other))
            this->SetDouble(same->GetDouble(), sender);
    }
    // Changed when the field and the value differ by more than 1e-5 (or either is NaN); the
    // field takes the value in any case.
    int ApplyTo(CThermo* thermo, ThermoRestorePoint* restore) override
    {
        if (thermo == nullptr)
            return 0;
        double* field = Field(thermo);
        const double value = this->GetDouble();
        const bool changed = !(std::fabs(*field - value) <= 1e-5);
        if (changed && restore)
            restore->AddDouble(field);
        *field = value;
        return changed ? 1 : 0;
    }
    IProp* GetProp() override { return static_cast<T*>(this); }
    const IProp* GetProp() const override { return static_cast<const T*>(this); }

protected:
    // Whether the thermogram has this parameter.
    virtual bool IsCarried(const CThermo* thermo) const = 0;
    // The thermogram field behind the parameter.
    virtual double* Field(CThermo* thermo) const = 0;
    virtual CCorrectDoubleBase* NewParameter(IPropComposite* parent) const = 0;
    // Takes the value (and limits, texts) from the thermogram.
    virtual void Fill(const CThermo* thermo) { this->SetDouble(*Field(const_cast<CThermo*>(thermo)), nullptr); }
    // Whether value-flag bit 4 makes the parameter read-only.
    virtual bool UsesReadOnlyFlag() const { return false; }
    // Limits first (pulling the start value into them), then the thermogram's value, which is
    // refused when it lies outside.
    void FillLimited(const CThermo* thermo, double minimum, double maximum)
    {
        this->SetMinMax(minimum, maximum);
        this->SetDouble(*Field(const_cast<CThermo*>(thermo)), nullptr);
        this->SetPrecision(2);
    }
    static int ReadOnlyFlag(const CThermo* thermo)
    {
        return (thermo->m_valueFlags & CThermo::vfUniversalParameters) != 0 ? 1 : 0;
    }
};

// A whole-number parameter over the integer property T.
template <class T> class CCorrectIntegerBase : public ICorrectParameter, public T
{
public:
    CCorrectIntegerBase(const CString& tag, IPropComposite* parent) : T(tag, parent) {}

    void AssignFrom(const ICorrectParameter* other, void* sender) override
    {
        if (const auto* same = dynamic_cast<const CCorrectIntegerBase<T>*>(other))
            this->SetInteger(same->GetInteger(), sender);
    }
    IProp* GetProp() override { return static_cast<T*>(this); }
    const IProp* GetProp() const override { return static_cast<const T*>(this); }
};

class CCorrectEmissivity : public CCorrectDoubleBase<CPropEmissivity>
{
public:
    using CCorrectDoubleBase<CPropEmissivity>::CCorrectDoubleBase;

protected:
    bool IsCarried(const CThermo* thermo) const override;
    double* Field(CThermo* thermo) const override;
    CCorrectDoubleBase* NewParameter(IPropComposite* parent) const override;
    // Limits 0.01 .. 1, or 0.01 .. 3 for a thermogram whose emissivity may exceed 1.
    void Fill(const CThermo* thermo) override;
    bool UsesReadOnlyFlag() const override { return true; }
};

// The background temperature, stored in Kelvin.
class CCorrectAmbient : public CCorrectDoubleBase<CPropAmbientTemp>
{
public:
    CCorrectAmbient(const CString& tag, IPropComposite* parent);

protected:
    bool IsCarried(const CThermo* thermo) const override;
    double* Field(CThermo* thermo) const override;
    CCorrectDoubleBase* NewParameter(IPropComposite* parent) const override;
    bool UsesReadOnlyFlag() const override { return true; }
};

class CCorrectTransmission : public CCorrectDoubleBase<CPropTransmission>
{
public:
    using CCorrectDoubleBase<CPropTransmission>::CCorrectDoubleBase;

protected:
    bool IsCarried(const CThermo* thermo) const override;
    double* Field(CThermo* thermo) const override;
    CCorrectDoubleBase* NewParameter(IPropComposite* parent) const override;
    void Fill(const CThermo* thermo) override { FillLimited(thermo, 0.01, 1.0); }
};

class CCorrectDistance : public CCorrectDoubleBase<CPropDistance>
{
public:
    using CCorrectDoubleBase<CPropDistance>::CCorrectDoubleBase;

protected:
    bool IsCarried(const CThermo* thermo) const override;
    double* Field(CThermo* thermo) const override;
    CCorrectDoubleBase* NewParameter(IPropComposite* parent) const override;
    void Fill(const CThermo* thermo) override { FillLimited(thermo, 0.0, 1000000.0); }
};

// The atmosphere temperature, stored in Kelvin; the ambient temperature stands in for it when the
// thermogram has none.
class CCorrectAtmosphereTemp : public CCorrectDoubleBase<CPropAtmAmbTemp>
{
public:
    CCorrectAtmosphereTemp(const CString& tag, IPropComposite* parent);
    int IsExtra(const CThermo* thermo) const override;

protected:
    bool IsCarried(const CThermo* thermo) const override;
    double* Field(CThermo* thermo) const override;
    CCorrectDoubleBase* NewParameter(IPropComposite* parent) const override;
    // The value and the texts: the background's when the thermogram says the atmosphere
    // temperature is the background, else the atmosphere's.
    void Fill(const CThermo* thermo) override;
    bool UsesReadOnlyFlag() const override { return true; }
};

// The temperature of the external optics, stored in Kelvin.
class CCorrectLensTemperature : public CCorrectDoubleBase<CPropLensTemperature>
{
public:
    CCorrectLensTemperature(const CString& tag, IPropComposite* parent);

protected:
    bool IsCarried(const CThermo* thermo) const override;
    double* Field(CThermo* thermo) const override;
    CCorrectDoubleBase* NewParameter(IPropComposite* parent) const override;
    bool UsesReadOnlyFlag() const override { return true; }
};

class CCorrectLensTransmission : public CCorrectDoubleBase<CPropLensTransmission>
{
public:
    using CCorrectDoubleBase<CPropLensTransmission>::CCorrectDoubleBase;

protected:
    bool IsCarried(const CThermo* thermo) const override;
    double* Field(CThermo* thermo) const override;
    CCorrectDoubleBase* NewParameter(IPropComposite* parent) const override;
    void Fill(const CThermo* thermo) override { FillLimited(thermo, 0.01, 1.0); }
};

// The relative humidity in whole percent; 50 % when the thermogram has none.
class CCorrectRelHumidity : public CCorrectIntegerBase<CPropRelHumidity>
{
public:
    using CCorrectIntegerBase<CPropRelHumidity>::CCorrectIntegerBase;

    ICorrectParameter* CreateFor(const CThermo* thermo, IPropComposite* parent) const override;
    ICorrectParameter* CloneFor(const CThermo* thermo, IPropComposite* parent) const override;
    // Writes percent / 100 when the whole percent differs from the thermogram's; an unchanged
    // percentage leaves the thermogram's finer value as it is.
    int ApplyTo(CThermo* thermo, ThermoRestorePoint* restore) override;
    int IsExtra(const CThermo* thermo) const override;

    // The thermogram's humidity fraction in whole percent, cut toward zero; INT_MIN for a value
    // that is no percentage at all (not finite or far out of range).
    static int PercentOf(double fraction);
};

class CCorrectCorrectionMode : public ICorrectParameter, public CPropCorrectionMode
{
public:
    using CPropCorrectionMode::CPropCorrectionMode;

    ICorrectParameter* CreateFor(const CThermo* thermo, IPropComposite* parent) const override;
    ICorrectParameter* CloneFor(const CThermo* thermo, IPropComposite* parent) const override;
    // The sender is not passed on: the mode's echo drives the siblings' visibility only.
    void AssignFrom(const ICorrectParameter* other, void* sender) override;
    int ApplyTo(CThermo* thermo, ThermoRestorePoint* restore) override;
    IProp* GetProp() override { return this; }
    const IProp* GetProp() const override { return this; }
};

// The dew point over the siblings "atmosphere_temp" and "humidity"; given by hand when the
// thermogram carries a dew point of its own.
class CCorrectDewPoint : public ICorrectParameter, public CPropDewPoint
{
public:
    CCorrectDewPoint(const CString& tag, IPropComposite* parent);

    ICorrectParameter* CreateFor(const CThermo* thermo, IPropComposite* parent) const override;
    ICorrectParameter* CloneFor(const CThermo* thermo, IPropComposite* parent) const override;
    void AssignFrom(const ICorrectParameter* other, void* sender) override;
    // A dew point that is not available leaves the thermogram's field alone and reports no change.
    int ApplyTo(CThermo* thermo, ThermoRestorePoint* restore) override;
    int IsExtra(const CThermo* /*thermo*/) const override { return 1; }
    IProp* GetProp() override { return this; }
    const IProp* GetProp() const override { return this; }
};

class CCorrectParameterSet : public CPropCompositeImpl<IPropComposite>
{
public:
    static const char* const tag_correction_mode;
    static const char* const tag_emissivity;
    static const char* const tag_ambient;
    static const char* const tag_transmission;
    static const char* const tag_distance;
    static const char* const tag_rel_humidity;
    static const char* const tag_atmosphere_temp;
    static const char* const tag_extopt_temperature;
    static const char* const tag_extopt_transmission;
    static const char* const tag_dew_point;

    // The event the set raises, 10 ms after the last change of the correction mode, to say that
    // the visible parameters may have changed.
    static constexpr unsigned kEventParametersChanged = 257;
    static constexpr UINT kNotificationDelay = 10;

    // One parameter for each that the thermogram carries, in a fixed order; none for a null
    // thermogram.
    CCorrectParameterSet(const CThermo* thermo, const CString& displayName);
    ~CCorrectParameterSet() override;
    CCorrectParameterSet(const CCorrectParameterSet&) = delete;
    CCorrectParameterSet& operator=(const CCorrectParameterSet&) = delete;

    int GetSubPropCount() const override;
    IProp* GetSubProp(int index) const override;
    CString GetDisplayValue() const override { return CString(); }
    // The composite's child event; a change of the correction mode also (re)starts the deferred
    // notification.
    void OnSubPropEvent(const IProp* child, CPropEventData* childEvent) override;

    int GetParameterCount() const { return static_cast<int>(m_parameters.size()); }
    // The parameter at the index (below GetParameterCount), in the set's order.
    ICorrectParameter* GetParameter(int index) const { return m_parameters[static_cast<size_t>(index)]; }
    // The parameter with the tag, or null.
    ICorrectParameter* GetParameter(const CString& tag) const;

    // Becomes a copy of the source for the thermogram: one parameter for each that the
    // thermogram carries, holding the source's value where the source has the same parameter.
    // The source may be this set.
    void Recreate(const CThermo* thermo, const CCorrectParameterSet& source, int flag);
    // Copies the source's values into the parameters of the same tag, raising their events with
    // the sender; an empty set is first made for the thermogram.
    void AssignSync(const CThermo* thermo, const CCorrectParameterSet& source, int flag, void* sender);
    // Writes every parameter into the thermogram, recording the overwritten fields in the restore
    // point (null: none); the number of fields that changed.
    int UpdateTPO(CThermo* thermo, ThermoRestorePoint* restore) const;
    // Adds to the restore point the set's current values, as made for the thermogram: applied to
    // any thermogram, the point writes them into it (the shown corrections carried onto other
    // frames). Later changes of the set do not reach the point.
    void CreateRestorePoint(const CThermo* thermo, ThermoRestorePoint& restore) const;
    // Adds the palette scale's shown range: a thermogram the point is applied to keeps that range
    // as its current range.
    static void AddRestoreValues(const PalScale& scale, ThermoRestorePoint& restore);
    // The emissivity and the ambient (reflected) temperature, current unit: the set's value, else
    // the thermogram's own (1 and 0 without one).
    double GetEmissivity(const CThermo* thermo) const;
    double GetAmbient(const CThermo* thermo) const;
    // False when the set has no such parameter or the value is refused.
    bool SetEmissivity(double value, const CThermo* thermo, void* sender);
    bool SetAmbient(double value, void* sender);
    // Whether the set holds exactly the parameters a set made for the thermogram would hold.
    bool IsCompatible(const CThermo* thermo) const;
    // Every parameter as one record named by its tag; reading one record (false for a tag the set
    // does not hold).
    void SaveValues(IOStream* stream) const { SaveImpl(stream); }
    bool LoadValue(IIStream* stream, const CString& key) { return LoadImpl(stream, key) != 0; }

private:
    void StartDeferredNotification();
    void CancelDeferredNotification();

    std::vector<ICorrectParameter*> m_parameters;
    UINT_PTR m_timer = 0;
};

} // namespace quarnet
