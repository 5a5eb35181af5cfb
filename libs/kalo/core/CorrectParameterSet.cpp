/*
 * Presents a thermogram's correction fields as a set of editable properties and writes them back.
 * A fixed list of prototypes decides, through CreateFor, which parameters a given thermogram
 * takes; the constructor and Recreate collect the resulting children, which the set owns.
 * AssignSync and Recreate carry values from one set to another by tag, and UpdateTPO lets each
 * child write its field, recording old values in a restore point. A change of the correction mode
 * is announced later, through a timer. Restore points hold snapshots that are themselves
 * correction sets, and are replayed by the same Recreate and UpdateTPO steps.
 */
#include "kalo/core/CorrectParameterSet.h"

#include "basalt/TranslatorCSV.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/ThreadTimer.h"

#include <climits>
#include <cmath>
#include <memory>

namespace quarnet
{

// Tags are the identity of a parameter: GetParameter searches by them, and copying between sets
// and IsCompatible match on them. Two parameters of one set must therefore not share a tag.
const char* const CCorrectParameterSet::tag_correction_mode = "correction_mode";
const char* const CCorrectParameterSet::tag_emissivity = "emissivity";
const char* const CCorrectParameterSet::tag_ambient = "ambient";
const char* const CCorrectParameterSet::tag_transmission = "transmission";
const char* const CCorrectParameterSet::tag_distance = "distance";
const char* const CCorrectParameterSet::tag_rel_humidity = "humidity";
const char* const CCorrectParameterSet::tag_atmosphere_temp = "atmosphere_temp";
const char* const CCorrectParameterSet::tag_extopt_temperature = "extopt_temperature";
const char* const CCorrectParameterSet::tag_extopt_transmission = "extopt_transmission";
const char* const CCorrectParameterSet::tag_dew_point = "dew_point";

namespace
{
constexpr double kChangeTolerance = 1e-5;

bool Has(const CThermo* thermo, uint32_t presenceBit)
{
    return (thermo->m_presence & presenceBit) != 0;
}

bool UniversalParameters(const CThermo* thermo)
{
    return (thermo->m_valueFlags & CThermo::vfUniversalParameters) != 0;
}

// Present unless the thermogram lacks the bit and its parameters are fixed (value-flag bit 4).
bool ExtraAllowed(const CThermo* thermo, uint32_t presenceBit)
{
    // Lets atmosphere temperature, humidity and dew point be offered for a thermogram that has no
    // value of its own for them, as long as its parameters are not fixed.
    return Has(thermo, presenceBit) || !UniversalParameters(thermo);
}

// A NaN on either side counts as a change.
bool Differs(double a, double b)
{
    // The negated comparison is what makes NaN count, because a comparison with NaN is false. Two
    // equal infinities count as well, since their difference is NaN.
    return !(std::fabs(a - b) <= kChangeTolerance);
}

// Writes the value into a double field; 1 when it changed, recording the old value first.
int ApplyDouble(double* field, double value, ThermoRestorePoint* restore)
{
    const bool changed = Differs(*field, value);
    // The restore point has to see the field before the assignment below. A value within the
    // tolerance is still assigned, but is neither recorded nor counted.
    if (changed && restore)
        restore->AddDouble(field);
    *field = value;
    return changed ? 1 : 0;
}
} // namespace

// ---- emissivity

bool CCorrectEmissivity::IsCarried(const CThermo* thermo) const
{
    return Has(thermo, CThermo::pfEmissivity);
}

double* CCorrectEmissivity::Field(CThermo* thermo) const
{
    return &thermo->m_emissivity;
}

CCorrectDoubleBase<CPropEmissivity>* CCorrectEmissivity::NewParameter(IPropComposite* parent) const
{
    return new CCorrectEmissivity(Tag(), parent);
}

void CCorrectEmissivity::Fill(const CThermo* thermo)
{
    // With the flag clear the upper limit is 0 | 1 = 1. With it set, the numeric value of the flag
    // bit becomes part of the limit, so moving that bit to another position would change the limit
    // too.
    FillLimited(thermo, 0.01, static_cast<double>((thermo->m_valueFlags & CThermo::vfEmissivityAbove1) | 1));
}

// ---- ambient

CCorrectAmbient::CCorrectAmbient(const CString& tag, IPropComposite* parent)
    : CCorrectDoubleBase<CPropAmbientTemp>(tag, parent)
{
    SetKelvinPersistence(1);
}

bool CCorrectAmbient::IsCarried(const CThermo* thermo) const
{
    return Has(thermo, CThermo::pfAmbient);
}

double* CCorrectAmbient::Field(CThermo* thermo) const
{
    return &thermo->m_ambient;
}

CCorrectDoubleBase<CPropAmbientTemp>* CCorrectAmbient::NewParameter(IPropComposite* parent) const
{
    return new CCorrectAmbient(Tag(), parent);
}

// ---- transmission and distance

bool CCorrectTransmission::IsCarried(const CThermo* thermo) const
{
    return Has(thermo, CThermo::pfTransmission);
}

double* CCorrectTransmission::Field(CThermo* thermo) const
{
    return &thermo->m_transmission;
}

CCorrectDoubleBase<CPropTransmission>* CCorrectTransmission::NewParameter(IPropComposite* parent) const
{
    return new CCorrectTransmission(Tag(), parent);
}

bool CCorrectDistance::IsCarried(const CThermo* thermo) const
{
    return Has(thermo, CThermo::pfDistance);
}

double* CCorrectDistance::Field(CThermo* thermo) const
{
    return &thermo->m_distance;
}

CCorrectDoubleBase<CPropDistance>* CCorrectDistance::NewParameter(IPropComposite* parent) const
{
    return new CCorrectDistance(Tag(), parent);
}

// ---- atmosphere temperature

CCorrectAtmosphereTemp::CCorrectAtmosphereTemp(const CString& tag, IPropComposite* parent)
    : CCorrectDoubleBase<CPropAtmAmbTemp>(tag, parent)
{
    SetKelvinPersistence(1);
}

int CCorrectAtmosphereTemp::IsExtra(const CThermo* thermo) const
{
    // Extra means offered although the thermogram has no such value; without a thermogram nothing
    // is extra.
    return thermo != nullptr && !Has(thermo, CThermo::pfAtmosphere) ? 1 : 0;
}

bool CCorrectAtmosphereTemp::IsCarried(const CThermo* thermo) const
{
    return ExtraAllowed(thermo, CThermo::pfAtmosphere);
}

double* CCorrectAtmosphereTemp::Field(CThermo* thermo) const
{
    return &thermo->m_atmosphere;
}

CCorrectDoubleBase<CPropAtmAmbTemp>* CCorrectAtmosphereTemp::NewParameter(IPropComposite* parent) const
{
    return new CCorrectAtmosphereTemp(Tag(), parent);
}

void CCorrectAtmosphereTemp::Fill(const CThermo* thermo)
{
    // Without an atmosphere temperature of its own, the thermogram's ambient temperature is the
    // starting value.
    SetDouble(Has(thermo, CThermo::pfAtmosphere) ? thermo->m_atmosphere : thermo->m_ambient, nullptr);
    // The same field can hold the background temperature instead. Just the name and description
    // follow the flag; tag and field stay the same, so copying and writing back need no
    // distinction.
    if (thermo->m_valueFlags & CThermo::vfAtmosphereIsBackground)
    {
        m_displayName = AmbientPropName(thermo, FALSE);
        m_description = TranslateText("IR027", "Temperature of the background.");
    }
    else
    {
        m_displayName = TranslateText("IR034", "Atmosphere temp.");
        m_description = TranslateText("IR035", "Temperature of the atmosphere.");
    }
}

// ---- optics

CCorrectLensTemperature::CCorrectLensTemperature(const CString& tag, IPropComposite* parent)
    : CCorrectDoubleBase<CPropLensTemperature>(tag, parent)
{
    SetKelvinPersistence(1);
}

bool CCorrectLensTemperature::IsCarried(const CThermo* thermo) const
{
    return Has(thermo, CThermo::pfExtOptTemperature);
}

double* CCorrectLensTemperature::Field(CThermo* thermo) const
{
    return &thermo->m_extOptTemperature;
}

CCorrectDoubleBase<CPropLensTemperature>* CCorrectLensTemperature::NewParameter(IPropComposite* parent) const
{
    return new CCorrectLensTemperature(Tag(), parent);
}

bool CCorrectLensTransmission::IsCarried(const CThermo* thermo) const
{
    return Has(thermo, CThermo::pfExtOptTransmission);
}

double* CCorrectLensTransmission::Field(CThermo* thermo) const
{
    return &thermo->m_extOptTransmission;
}

CCorrectDoubleBase<CPropLensTransmission>* CCorrectLensTransmission::NewParameter(IPropComposite* parent) const
{
    return new CCorrectLensTransmission(Tag(), parent);
}

// ---- humidity

int CCorrectRelHumidity::PercentOf(double fraction)
{
    const double percent = fraction * 100.0;
    // Converting NaN or a double beyond the range of int is undefined, so such fractions get a
    // marker that no ordinary percentage equals.
    if (!std::isfinite(percent) || percent > 1e9 || percent < -1e9)
        return INT_MIN;
    // A hair above the product keeps fractions like 0.29, whose double times 100 lies just
    // below 29, at their whole percent; 0.456 still gives 45.
    return static_cast<int>(std::trunc(percent + 1e-9 * (percent < 0 ? -1 : 1)));
}

ICorrectParameter* CCorrectRelHumidity::CreateFor(const CThermo* thermo, IPropComposite* parent) const
{
    if (thermo == nullptr || !ExtraAllowed(thermo, CThermo::pfHumidity))
        return nullptr;
    auto* created = new CCorrectRelHumidity(Tag(), parent);
    // A thermogram that may take a humidity but has none starts at 50 percent.
    created->SetInteger(Has(thermo, CThermo::pfHumidity) ? PercentOf(thermo->m_humidity) : 50, nullptr);
    return created;
}

ICorrectParameter* CCorrectRelHumidity::CloneFor(const CThermo* thermo, IPropComposite* parent) const
{
    ICorrectParameter* created = CreateFor(thermo, parent);
    // CreateFor decides whether the thermogram takes a humidity at all and fills in the
    // thermogram's value, which this parameter's value then replaces. A null result is passed on.
    if (created)
        static_cast<CCorrectRelHumidity*>(created)->SetInteger(GetInteger(), nullptr);
    return created;
}

int CCorrectRelHumidity::ApplyTo(CThermo* thermo, ThermoRestorePoint* restore)
{
    if (thermo == nullptr)
        return 0;
    // Compared in whole percent, the precision of the parameter, so a finer stored value survives
    // an unedited round trip: 0.456 reads as 45, and applying 45 leaves 0.456 in place instead of
    // writing 0.45. Applying 46 writes 0.46.
    if (GetInteger() == PercentOf(thermo->m_humidity))
        return 0;
    if (restore)
        restore->AddDouble(&thermo->m_humidity);
    thermo->m_humidity = GetInteger() / 100.0;
    return 1;
}

int CCorrectRelHumidity::IsExtra(const CThermo* thermo) const
{
    return thermo != nullptr && !Has(thermo, CThermo::pfHumidity) ? 1 : 0;
}

// ---- correction mode

ICorrectParameter* CCorrectCorrectionMode::CreateFor(const CThermo* thermo, IPropComposite* parent) const
{
    // Unlike humidity, the mode has no default to offer: without the presence bit the parameter
    // does not exist.
    if (thermo == nullptr || !Has(thermo, CThermo::pfCorrectionMode))
        return nullptr;
    auto* created = new CCorrectCorrectionMode(Tag(), parent);
    created->SelectIndex(thermo->m_correctionMode, nullptr);
    // A thermogram with fixed parameters still shows its mode but does not offer it for editing.
    created->SetReadOnly(UniversalParameters(thermo) ? 1 : 0, nullptr);
    return created;
}

ICorrectParameter* CCorrectCorrectionMode::CloneFor(const CThermo* thermo, IPropComposite* parent) const
{
    ICorrectParameter* created = CreateFor(thermo, parent);
    if (created)
        static_cast<CCorrectCorrectionMode*>(created)->SelectIndex(GetSelectedIndex(), nullptr);
    return created;
}

void CCorrectCorrectionMode::AssignFrom(const ICorrectParameter* other, void* /*sender*/)
{
    // A parameter of another kind, or null, leaves the mode as it is.
    if (const auto* mode = dynamic_cast<const CCorrectCorrectionMode*>(other))
        SelectIndex(mode->GetSelectedIndex(), nullptr);
}

int CCorrectCorrectionMode::ApplyTo(CThermo* thermo, ThermoRestorePoint* restore)
{
    if (thermo == nullptr)
        return 0;
    const int32_t mode = static_cast<int32_t>(GetSelectedIndex());
    const bool changed = thermo->m_correctionMode != mode;
    // The old mode is recorded just when it differs, and before it is overwritten.
    if (changed && restore)
        restore->AddInteger(&thermo->m_correctionMode);
    thermo->m_correctionMode = mode;
    return changed ? 1 : 0;
}

// ---- dew point

CCorrectDewPoint::CCorrectDewPoint(const CString& tag, IPropComposite* parent)
    : CPropDewPoint(tag, parent, CCorrectParameterSet::tag_atmosphere_temp, CCorrectParameterSet::tag_rel_humidity)
{
}

ICorrectParameter* CCorrectDewPoint::CreateFor(const CThermo* thermo, IPropComposite* parent) const
{
    if (thermo == nullptr || !ExtraAllowed(thermo, CThermo::pfDewPoint))
        return nullptr;
    // The parameter is created even when the thermogram has no dew point, as long as its
    // parameters are not fixed; the first argument of SetValue tells the two cases apart.
    auto* created = new CCorrectDewPoint(Tag(), parent);
    created->SetValue(Has(thermo, CThermo::pfDewPoint) ? 1 : 0, thermo->m_dewPoint, nullptr);
    return created;
}

ICorrectParameter* CCorrectDewPoint::CloneFor(const CThermo* thermo, IPropComposite* parent) const
{
    ICorrectParameter* created = CreateFor(thermo, parent);
    if (created)
        created->AssignFrom(this, nullptr);
    return created;
}

void CCorrectDewPoint::AssignFrom(const ICorrectParameter* other, void* sender)
{
    if (const auto* dewPoint = dynamic_cast<const CCorrectDewPoint*>(other))
        CopyFrom(dewPoint, sender);
}

int CCorrectDewPoint::ApplyTo(CThermo* thermo, ThermoRestorePoint* restore)
{
    // "Not available" is no temperature: writing it would put -274.15 °C into the thermogram.
    if (thermo == nullptr || !IsAvailable())
        return 0;
    return ApplyDouble(&thermo->m_dewPoint, GetValue(), restore);
}

// ---- the set

namespace
{
// One prototype of each parameter, in the order of a set's children; built on first use.
const std::vector<std::unique_ptr<ICorrectParameter>>& Prototypes()
{
    // A function-local static is initialised once, even when several threads arrive together, and
    // the prototypes then live until the program ends. They have no parent, so they belong to no
    // set.
    static const std::vector<std::unique_ptr<ICorrectParameter>> prototypes = []
    {
        std::vector<std::unique_ptr<ICorrectParameter>> list;
        // This order becomes the order of the children in each set. IsCompatible compares by
        // position, so sets and probes must both be built by walking this list.
        list.emplace_back(new CCorrectCorrectionMode(CCorrectParameterSet::tag_correction_mode, nullptr));
        list.emplace_back(new CCorrectEmissivity(CCorrectParameterSet::tag_emissivity, nullptr));
        list.emplace_back(new CCorrectAmbient(CCorrectParameterSet::tag_ambient, nullptr));
        list.emplace_back(new CCorrectTransmission(CCorrectParameterSet::tag_transmission, nullptr));
        list.emplace_back(new CCorrectDistance(CCorrectParameterSet::tag_distance, nullptr));
        list.emplace_back(new CCorrectRelHumidity(CCorrectParameterSet::tag_rel_humidity, nullptr));
        list.emplace_back(new CCorrectAtmosphereTemp(CCorrectParameterSet::tag_atmosphere_temp, nullptr));
        list.emplace_back(new CCorrectLensTemperature(CCorrectParameterSet::tag_extopt_temperature, nullptr));
        list.emplace_back(new CCorrectLensTransmission(CCorrectParameterSet::tag_extopt_transmission, nullptr));
        list.emplace_back(new CCorrectDewPoint(CCorrectParameterSet::tag_dew_point, nullptr));
        return list;
    }();
    return prototypes;
}
} // namespace

CCorrectParameterSet::CCorrectParameterSet(const CThermo* thermo, const CString& displayName)
    : CPropCompositeImpl<IPropComposite>("correction_parameters", nullptr, displayName, CString())
{
    const auto& prototypes = Prototypes();
    // Without a thermogram the set stays empty; Recreate can fill it later, as the restore code
    // below does.
    if (thermo == nullptr)
        return;
    // A parameter joins the list after CreateFor has filled it, which is how OnSubPropEvent can
    // tell filling from a real change.
    for (const auto& prototype : prototypes)
        if (ICorrectParameter* parameter = prototype->CreateFor(thermo, this))
            m_parameters.push_back(parameter);
}

CCorrectParameterSet::~CCorrectParameterSet()
{
    // The timer's callback holds a plain pointer to this set, so it must not fire once destruction
    // has begun.
    CancelDeferredNotification();
    for (ICorrectParameter* parameter : m_parameters)
        delete parameter;
    m_parameters.clear();
}

int CCorrectParameterSet::GetSubPropCount() const
{
    return static_cast<int>(m_parameters.size());
}

IProp* CCorrectParameterSet::GetSubProp(int index) const
{
    // An index outside the list, negative ones included, yields null.
    if (index < 0 || index >= GetSubPropCount())
        return nullptr;
    return m_parameters[static_cast<size_t>(index)]->GetProp();
}

void CCorrectParameterSet::OnSubPropEvent(const IProp* child, CPropEventData* childEvent)
{
    CPropCompositeImpl<IPropComposite>::OnSubPropEvent(child, childEvent);
    // Only a mode that is already a child counts: a parameter being filled before it joins the
    // set changes nothing that listeners could see.
    if (child != nullptr && child->Tag() == tag_correction_mode)
    {
        const int index = FindSubProp(this, tag_correction_mode);
        // Finding the tag is not enough: while Recreate fills a new mode, the old one with the
        // same tag is still in the list. Comparing the pointers tells them apart.
        if (index >= 0 && GetSubProp(index) == child)
            StartDeferredNotification();
    }
}

ICorrectParameter* CCorrectParameterSet::GetParameter(const CString& tag) const
{
    // The pointer returned still belongs to the set and is valid until Recreate or the destructor
    // deletes the parameter.
    for (ICorrectParameter* parameter : m_parameters)
        if (const IProp* prop = parameter->GetProp(); prop && prop->Tag() == tag)
            return parameter;
    return nullptr;
}

void CCorrectParameterSet::Recreate(const CThermo* thermo, const CCorrectParameterSet& source, int /*flag*/)
{
    // The new children are collected aside while the old ones stay alive, so source can be read
    // throughout, even if it is this very set. A null thermogram leaves the list empty, and the
    // set ends up with no children.
    std::vector<ICorrectParameter*> made;
    if (thermo)
        for (const auto& prototype : Prototypes())
            if (ICorrectParameter* parameter = prototype->CreateFor(thermo, this))
            {
                // A parameter that source lacks keeps the value CreateFor gave it; one that source
                // has but this thermogram does not take is dropped.
                if (const ICorrectParameter* given = source.GetParameter(parameter->GetProp()->Tag()))
                    parameter->AssignFrom(given, nullptr);
                made.push_back(parameter);
            }
    // A pending announcement would concern the children deleted next.
    CancelDeferredNotification();
    for (ICorrectParameter* parameter : m_parameters)
        delete parameter;
    m_parameters = std::move(made);
}

void CCorrectParameterSet::AssignSync(const CThermo* thermo, const CCorrectParameterSet& source, int flag, void* sender)
{
    if (&source == this)
        return;
    // Just an empty set is built anew. Otherwise the existing children are kept and receive
    // values, so pointers to them stay valid and no parameter is added or removed, whatever the
    // thermogram takes.
    if (m_parameters.empty() && thermo)
    {
        Recreate(thermo, source, flag);
        return;
    }
    for (ICorrectParameter* own : m_parameters)
        if (const ICorrectParameter* given = source.GetParameter(own->GetProp()->Tag()))
            own->AssignFrom(given, sender);
}

int CCorrectParameterSet::UpdateTPO(CThermo* thermo, ThermoRestorePoint* restore) const
{
    if (!thermo)
        return 0;
    int changed = 0;
    // Every child is applied, and the sum tells how many reported a change: a new emissivity
    // together with a new mode gives 2.
    for (ICorrectParameter* parameter : m_parameters)
        changed += parameter->ApplyTo(thermo, restore);
    return changed;
}

namespace
{
const CPropDoubleImpl<IPropString>* DoubleOf(const ICorrectParameter* parameter)
{
    // Null for a missing parameter and for one whose property is not of this double type, which
    // lets callers test once for both.
    return parameter ? dynamic_cast<const CPropDoubleImpl<IPropString>*>(parameter->GetProp()) : nullptr;
}
} // namespace

double CCorrectParameterSet::GetEmissivity(const CThermo* thermo) const
{
    // The set's own value wins, then the thermogram's, then 1.0 when there is neither.
    if (const auto* value = DoubleOf(GetParameter(tag_emissivity)))
        return value->GetDouble();
    return thermo ? thermo->m_emissivity : 1.0;
}

double CCorrectParameterSet::GetAmbient(const CThermo* thermo) const
{
    // Same order as for the emissivity, with 0.0 as the last resort.
    if (const auto* value = DoubleOf(GetParameter(tag_ambient)))
        return value->GetDouble();
    return thermo ? thermo->m_ambient : 0.0;
}

bool CCorrectParameterSet::SetEmissivity(double value, const CThermo* /*thermo*/, void* sender)
{
    // DoubleOf returns a pointer to const for the getters' sake; the property itself is a
    // modifiable child of this set. The result is false both when the set has no emissivity and
    // when SetDouble returns 0.
    auto* prop = const_cast<CPropDoubleImpl<IPropString>*>(DoubleOf(GetParameter(tag_emissivity)));
    if (!prop)
        return false;
    return prop->SetDouble(value, sender) != 0;
}

bool CCorrectParameterSet::SetAmbient(double value, void* sender)
{
    auto* prop = const_cast<CPropDoubleImpl<IPropString>*>(DoubleOf(GetParameter(tag_ambient)));
    if (!prop)
        return false;
    return prop->SetDouble(value, sender) != 0;
}

bool CCorrectParameterSet::IsCompatible(const CThermo* thermo) const
{
    // Compares which parameters exist, not their values. If the set starts with the correction
    // mode and the thermogram yields emissivity first, the tags at index 0 differ and the answer
    // is false.
    size_t index = 0;
    for (const auto& prototype : Prototypes())
    {
        // The probe gets no parent, so creating it sends no events to this set, and it is deleted
        // at the end of each pass.
        std::unique_ptr<ICorrectParameter> probe(thermo ? prototype->CreateFor(thermo, nullptr) : nullptr);
        if (!probe)
            continue;
        if (index >= m_parameters.size() || m_parameters[index]->GetProp()->Tag() != probe->GetProp()->Tag())
            return false;
        ++index;
    }
    // Catches children left over after the last probe. Without a thermogram there are no probes,
    // so an empty set alone is compatible.
    return index == m_parameters.size();
}

void CCorrectParameterSet::StartDeferredNotification()
{
    // Restarting the delay merges a quick series of mode changes into one event, sent once no
    // further change has come for kNotificationDelay.
    CancelDeferredNotification();
    m_timer = StartThreadTimer(kNotificationDelay,
                               [this]
                               {
                                   // Cleared before signalling, because a listener may change the
                                   // mode again: that starts a new timer, whose id must neither be
                                   // overwritten here nor confused with the one that has just
                                   // fired.
                                   m_timer = 0;
                                   Signal(new CPropEventData(kEventParametersChanged, nullptr, 1));
                               });
}

void CCorrectParameterSet::CancelDeferredNotification()
{
    // Zero stands for no pending timer, so cancelling twice does no harm.
    if (m_timer != 0)
    {
        CancelThreadTimer(m_timer);
        m_timer = 0;
    }
}

namespace
{
// Writes a snapshot of a correction set into whatever thermogram it restores.
class CorrectionValuesPoint : public ThermoMemberPointBase
{
public:
    // The snapshot is shared as const. Clone can hand out the same set without copying it, because
    // no point alters it after it is made.
    explicit CorrectionValuesPoint(std::shared_ptr<const CCorrectParameterSet> values) : m_values(std::move(values)) {}

    void Capture(const CThermo& thermo) override
    {
        CCorrectParameterSet own(&thermo, CString());
        // Capture puts a new set in place instead of changing the old one, so clones made earlier
        // keep what they held.
        auto values = std::make_shared<CCorrectParameterSet>(nullptr, CString());
        values->Recreate(&thermo, own, 1);
        m_values = values;
    }
    void Restore(CThermo& thermo) const override
    {
        CCorrectParameterSet set(nullptr, CString());
        // Built for the thermogram being restored, which may take other parameters than the one
        // captured: values it does not take are left out. The null restore point below means that
        // the restoring itself is not recorded.
        set.Recreate(&thermo, *m_values, 1);
        set.UpdateTPO(&thermo, nullptr);
    }
    std::unique_ptr<ThermoMemberPointBase> Clone() const override
    {
        return std::make_unique<CorrectionValuesPoint>(m_values);
    }

private:
    std::shared_ptr<const CCorrectParameterSet> m_values;
};

// The shown palette range as the thermogram's current range, marked present so a save keeps it.
class CurrentRangePoint : public ThermoMemberPointBase
{
public:
    CurrentRangePoint(double min, double max) : m_min(min), m_max(max) {}

    void Capture(const CThermo& thermo) override
    {
        // Takes the range as it stands, whether or not the thermogram marks it as present.
        m_min = thermo.m_currentMin;
        m_max = thermo.m_currentMax;
    }
    void Restore(CThermo& thermo) const override
    {
        thermo.m_currentMin = m_min;
        thermo.m_currentMax = m_max;
        thermo.m_presence |= CThermo::pfCurrentRange;
    }
    std::unique_ptr<ThermoMemberPointBase> Clone() const override
    {
        return std::make_unique<CurrentRangePoint>(m_min, m_max);
    }

private:
    double m_min;
    double m_max;
};
} // namespace

void CCorrectParameterSet::CreateRestorePoint(const CThermo* thermo, ThermoRestorePoint& restore) const
{
    if (!thermo)
        return;
    auto values = std::make_shared<CCorrectParameterSet>(nullptr, CString());
    // The snapshot has the parameters this thermogram takes, with this set's values where it has
    // them, so restoring brings back what the set holds now and not what the thermogram holds.
    // Later edits to the set do not reach the snapshot.
    values->Recreate(thermo, *this, 1);
    restore.AddMember(std::make_unique<CorrectionValuesPoint>(std::move(values)));
}

void CCorrectParameterSet::AddRestoreValues(const PalScale& scale, ThermoRestorePoint& restore)
{
    double min = 0;
    double max = 0;
    // The limits are copied out as numbers, so the restore point does not depend on the scale
    // afterwards.
    scale.GetRangeMinMax(min, max);
    restore.AddMember(std::make_unique<CurrentRangePoint>(min, max));
}

} // namespace quarnet
