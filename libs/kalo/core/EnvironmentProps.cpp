/*
 * Implements the editable environment values of a measurement and the rule that shows or hides
 * them by correction mode. Temperatures live in the current display unit and pass through Kelvin
 * when saved or loaded, while text typed by the user is stripped of its unit before it is parsed.
 * The concrete properties mostly add texts, limits and precision to the shared number classes. The
 * correction mode works on its siblings through their common parent: it listens to that parent,
 * finds the siblings by tag and adjusts their visibility whenever its own value changes.
 */
#include "kalo/core/EnvironmentProps.h"

#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "kalo/core/DisplayRange.h"
#include "kalo/core/TemperatureUnit.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace quarnet
{

namespace
{
// Both limits are in Kelvin and have to be converted before they are compared with a property's
// value.
constexpr double kLowestKelvin = 0.0;
constexpr double kHighestKelvin = 100000.0;

// Replaces the first occurrence of a placeholder by "%s".
void ReplaceFirst(CString& text, const char* placeholder)
{
    // A text without the placeholder stays as it is.
    const int at = text.Find(placeholder);
    if (at >= 0)
        text = text.Left(at) + "%s" + text.Mid(at + static_cast<int>(std::strlen(placeholder)));
}
} // namespace

double DisplayTemperatureToCelsius(const double* value)
{
    return CurrentTemperatureUnit().ToKelvin(value) - 273.15;
}

CString PermissibleRangeText(double minimum, double maximum)
{
    // The numbers are formatted apart so that the user's decimal separator never reaches the
    // sentence's own full stop.
    CString format = TranslateText("IR025", "Permissible range: [%.2f; %.0f].");
    // Both placeholders become "%s" and are filled by position, so a translation has to keep
    // "%.2f" for the minimum ahead of "%.0f" for the maximum.
    ReplaceFirst(format, "%.2f");
    ReplaceFirst(format, "%.0f");
    CString text;
    text.Format(format.GetString(), CPropImplBase::FormatUserNumber(minimum, 2).GetString(),
                CPropImplBase::FormatUserNumber(maximum, 0).GetString());
    return text;
}

// ---- temperatures

template <class I>
CPropTemperatureImpl<I>::CPropTemperatureImpl(const CString& tag, IPropComposite* parent, const CString& displayName,
                                              const CString& description)
    : CPropDoubleRangeImpl<I>(tag, parent, displayName, description)
{
    // The value is set first so that SetMinMax can pull it into the range if 0 lies outside.
    // Limits and m_precision are worked out for the unit current at construction; the display
    // methods below ask for unit and precision afresh on each call.
    this->SetDouble(0.0, nullptr);
    this->SetMinMax(KelvinToCurrentUnit(kLowestKelvin), KelvinToCurrentUnit(kHighestKelvin));
    this->m_precision = TemperaturePrecision();
}

template <class I> CString CPropTemperatureImpl<I>::GetDisplayValue() const
{
    return CPropImplBase::FormatUserNumber(this->m_number, TemperaturePrecision()) +
           PrepareUnit(CurrentTemperatureUnit().GetSymbol(FALSE));
}

template <class I> CString CPropTemperatureImpl<I>::GetEditValue() const
{
    return CPropImplBase::FormatUserNumber(this->m_number, TemperaturePrecision());
}

// The text is trimmed, loses a trailing unit symbol and is trimmed again, because a blank may
// stand between number and symbol. With the symbol "C", " 25 C " becomes "25 C", then "25 ", then
// "25". The symbol has to match exactly; with another unit's symbol the text goes to the parser
// whole.
template <class I> int CPropTemperatureImpl<I>::SetEditValue(const CString& text, void* sender)
{
    CString number = text;
    number.Trim();
    const CString symbol = CurrentTemperatureUnit().GetSymbol(FALSE);
    if (!symbol.IsEmpty() && number.GetLength() >= symbol.GetLength() && number.Right(symbol.GetLength()) == symbol)
        number = number.Left(number.GetLength() - symbol.GetLength());
    number.Trim();
    double value = 0;
    if (!CPropImplBase::ParseNumber(number, &value))
        return 0;
    return this->SetDouble(value, sender);
}

// Goes from the display unit to Kelvin and, with the flag at 0, on to Celsius: 68 degrees
// Fahrenheit become 293.15 K and are stored as 20. The digits written follow m_precision, not the
// display precision of the moment.
template <class I> void CPropTemperatureImpl<I>::SaveImpl(IOStream* stream) const
{
    double stored = CurrentUnitToKelvin(this->m_number);
    if (m_kelvinPersistence == 0)
        stored -= 273.15;
    stream->WriteValue(IStream::e_Double, &stored, CPropImplBase::SignificantDigits(stored, this->m_precision), 0);
}

// Mirrors SaveImpl, so the persistence flag must be the same as when the value was saved and must
// be set before loading; otherwise the result is off by 273.15 K.
template <class I> int CPropTemperatureImpl<I>::LoadImpl(IIStream* stream, const CString& /*name*/)
{
    double kelvin = stream->ReadDbl();
    if (m_kelvinPersistence == 0)
        kelvin += 273.15;
    this->SetDouble(KelvinToCurrentUnit(kelvin), nullptr);
    return 1;
}

// ---- integers and percentages

template <class I> CString CPropPercentageImpl<I>::GetDisplayValue() const
{
    CString text;
    text.Format("%d %%", this->m_integer);
    return text;
}

template <class I> CString CPropPercentageImpl<I>::GetEditValue() const
{
    CString text;
    text.Format("%d", this->m_integer);
    return text;
}

// Accepts what GetDisplayValue produces: "50 %" loses its sign, then the blank before it, and
// parses as 50. Text that is not a whole number returns 0 and leaves the value alone.
template <class I> int CPropPercentageImpl<I>::SetEditValue(const CString& text, void* sender)
{
    CString number = text;
    number.Trim();
    // The empty test has to come first, since the index of the last character would be -1 for an
    // empty text.
    if (!number.IsEmpty() && number[number.GetLength() - 1] == '%')
    {
        number = number.Left(number.GetLength() - 1);
        number.Trim();
    }
    int value = 0;
    if (!CPropIntegerImpl<I>::ParseWholeInteger(number, &value))
        return 0;
    return this->SetInteger(value, sender);
}

// The member bodies are visible only in this source file and the header declares these
// instantiations extern, so a further interface type needs its own line here to link.
template class CPropTemperatureImpl<IPropString>;
template class CPropPercentageImpl<IPropString>;

// ---- the environment properties

CPropEmissivity::CPropEmissivity(const CString& tag, IPropComposite* parent)
    : CPropDoubleRangeImpl<IPropString>(
          tag, parent, TranslateText("ID011", "Emissivity"),
          TranslateText("IR024", "The fraction of the ideal blackbody spectrum energy a real body actually emits."))
{
    SetMinMax(0.01, 1.0);
    SetPrecision(2);
}

CString CPropEmissivity::GetDisplayName2() const
{
    return TranslateText("S0130", "E");
}

CString CPropEmissivity::GetDescription() const
{
    // Built on each call, so limits changed later by SetMinMax show up in the text.
    return m_description + " " + PermissibleRangeText(m_minimum, m_maximum);
}

CPropAmbientTemp::CPropAmbientTemp(const CString& tag, IPropComposite* parent)
    : CPropTemperatureImpl<IPropString>(tag, parent, TranslateText("IR026", "Ambient temp."),
                                        TranslateText("IR027", "Temperature of the background."))
{
}

CString CPropAmbientTemp::GetDisplayName2() const
{
    return TranslateText("S0120", "Ta");
}

CPropTransmission::CPropTransmission(const CString& tag, IPropComposite* parent)
    : CPropDoubleRangeImpl<IPropString>(tag, parent, TranslateText("IR028", "Transmission"),
                                        TranslateText("IR029", "Atmospheric transmissivity coefficient."))
{
    SetMinMax(0.01, 1.0);
    SetPrecision(2);
    // Unlike the emissivity's, this range text is added once. Whoever changes the limits
    // afterwards still gets the old range in the description, and the numbers here must agree with
    // the SetMinMax call above.
    m_description += "\n" + PermissibleRangeText(0.01, 1.0);
}

CString CPropTransmission::GetDisplayName2() const
{
    return TranslateText("IR036", "Tau");
}

CPropDistance::CPropDistance(const CString& tag, IPropComposite* parent)
    : CPropDoubleRangeImpl<IPropString>(tag, parent, TranslateText("IR030", "Distance"),
                                        TranslateText("IR031", "Distance to the object (meters)."))
{
    SetMinMax(0.0, 1000000.0);
    SetPrecision(2);
}

CString CPropDistance::GetDisplayName2() const
{
    return TranslateText("QV000090", "Dist.");
}

CPropRelHumidity::CPropRelHumidity(const CString& tag, IPropComposite* parent)
    : CPropPercentageImpl<IPropString>(tag, parent, TranslateText("IR032", "Rel. humidity"),
                                       TranslateText("IR033", "Relative humidity (%)."))
{
    SetIntegerRange(0, 100);
}

CString CPropRelHumidity::GetDisplayName2() const
{
    return TranslateText("IR037", "Hum.");
}

CPropLensTemperature::CPropLensTemperature(const CString& tag, IPropComposite* parent)
    : CPropTemperatureImpl<IPropString>(tag, parent, TranslateText("QV000124", "Lens temp."),
                                        TranslateText("QV000125", "Temperature of the optics."))
{
}

CPropLensTransmission::CPropLensTransmission(const CString& tag, IPropComposite* parent)
    : CPropDoubleRangeImpl<IPropString>(tag, parent, TranslateText("QV000126", "Lens transm."),
                                        TranslateText("QV000127", "Transmission factor of the optics."))
{
    SetMinMax(0.01, 1.0);
    SetPrecision(2);
    m_description += "\n" + PermissibleRangeText(0.01, 1.0);
}

CPropAtmAmbTemp::CPropAtmAmbTemp(const CString& tag, IPropComposite* parent)
    : CPropTemperatureImpl<IPropString>(tag, parent, CString(), CString())
{
}

// ---- the correction mode

CPropCorrectionMode::CPropCorrectionMode(const CString& tag, IPropComposite* parent)
    : CPropStringListImpl<IPropStringList>(tag, parent, TranslateText("IR039", "Correction mode"),
                                           TranslateText("IR040", "Environment correction mode."))
{
    // The position of an entry is the mode number used for storing and for visibility, so the
    // order must match the names in CorrectionModeToString. The third entry, shown as distance, is
    // stored as "humdist".
    SetItems(TranslateText("IR041", "Off") + ";" + TranslateText("IR042", "Transmission") + ";" +
             TranslateText("IR043", "Distance"));
    // Listening to the parent lets OnEvent apply the visibility rule to siblings that are
    // announced after this property was built.
    if (m_parent)
        m_parent->AddSink(this);
}

CPropCorrectionMode::~CPropCorrectionMode()
{
    // Undoes the registration made in the constructor, so that the parent keeps no pointer to a
    // destroyed sink. The parent must still be alive at this point.
    if (m_parent)
        m_parent->RemoveSink(this);
}

CString CPropCorrectionMode::GetDisplayName2() const
{
    return TranslateText("IR044", "Mode");
}

CString CPropCorrectionMode::ToStoredText(int64_t index) const
{
    // The range is checked before the cast, because narrowing could turn a large index into a
    // valid mode: 4294967297 would become 1.
    if (index < 0 || index > 2)
        return CString();
    return CorrectionModeToString(static_cast<int>(index));
}

int64_t CPropCorrectionMode::FromStoredText(const CString& stored) const
{
    int mode = 0;
    if (CorrectionModeFromString(stored, mode))
        return mode;
    return CPropStringListImpl<IPropStringList>::FromStoredText(stored);
}

void CPropCorrectionMode::UpdateCorrectionVisibility(IProp* sibling) const
{
    if (sibling == nullptr)
        return;
    // Mode 1 shows atmosphere_temp and transmission; mode 2 shows atmosphere_temp, distance and
    // humidity. Any other index, including 0, hides all four.
    const int64_t mode = GetSelectedIndex();
    const CString tag = sibling->Tag();
    int visible = 0;
    if (tag == "atmosphere_temp")
        visible = mode == 1 || mode == 2;
    else if (tag == "transmission")
        visible = mode == 1;
    else if (tag == "distance" || tag == "humidity")
        visible = mode == 2;
    else
        return;
    // Both sides are reduced to yes or no, since IsVisible returns an int, and SetVisible is
    // called only for a real difference.
    if ((sibling->IsVisible() != 0) != (visible != 0))
        sibling->SetVisible(visible, nullptr);
}

void CPropCorrectionMode::Signal(CPropEventData* data)
{
    // The parent hears first, then this hook, then the mode's own sinks, as for every property.
    if (m_parent)
        m_parent->OnSubPropEvent(this, data);
    // Only a changed value can alter the rule's outcome, so other events pass straight through.
    // The parent's handler above has already run and saw the siblings before this update.
    if (data != nullptr && data->m_kind == CPropEventData::kindValueChanged && m_parent)
    {
        for (int i = 0; i < m_parent->GetSubPropCount(); ++i)
            UpdateCorrectionVisibility(m_parent->GetSubProp(i));
    }
    m_events.Signal(data);
}

// Applies the current mode to the one child named by the event. Without this, a child announced
// after the last mode change would keep its own visibility until the next change. The index is
// checked against the parent's present count before it is used.
int CPropCorrectionMode::OnEvent(const IProp* source, CPropEventData* data)
{
    if (data != nullptr && m_parent && source == m_parent && data->m_kind == 6)
    {
        if (data->m_childIndex >= 0 && data->m_childIndex < m_parent->GetSubPropCount())
            UpdateCorrectionVisibility(m_parent->GetSubProp(static_cast<int>(data->m_childIndex)));
    }
    return 1;
}

} // namespace quarnet
