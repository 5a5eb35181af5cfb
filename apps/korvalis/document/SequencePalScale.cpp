/*
 * Keeps one palette scale for a whole image set and answers its questions about ranges, units,
 * histogram and contrast from the thermogram on show. The host caches the automatic range and,
 * through a mode flag, decides whether the next one is glided to, taken as computed, or not
 * computed again. A custom range is held in temperatures with a snapshot of the corrections it was
 * stored under, so it can be converted when they change. The front end owns the scale, passes
 * picture and correction changes to the host, and copies palette and range onto the picture's own
 * scale.
 */
#include "korvalis/document/SequencePalScale.h"

#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/Histogram.h"
#include "kalo/core/TemperatureUnit.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/shell/PaletteDefaults.h"

#include <cmath>

namespace quarnet
{
namespace
{
// The correction fields of a thermogram, put back when the scope ends: the host writes the
// document's (or a snapshot's) corrections into the thermogram on show only for one computation.
class CorrectionFieldsScope
{
public:
    explicit CorrectionFieldsScope(CThermo* thermo) : m_thermo(thermo)
    {
        if (m_thermo)
            m_saved.Read(*m_thermo);
    }
    // Runs on every way out of the scope, so early returns in the callers also leave the
    // thermogram with its own corrections.
    ~CorrectionFieldsScope()
    {
        if (m_thermo)
            m_saved.Write(*m_thermo);
    }
    // A copy would write the saved fields back a second time, when its own life ends.
    CorrectionFieldsScope(const CorrectionFieldsScope&) = delete;
    CorrectionFieldsScope& operator=(const CorrectionFieldsScope&) = delete;

private:
    CThermo* m_thermo;
    SequencePalScaleHost::CorrectionFields m_saved;
};

// Writes the document's current correction parameters into the thermogram: those of the image's
// correction filter (its parameter set, else its emissivity and ambient temperature).
void WriteDocumentCorrections(ThermoDoc* document, CThermo* thermo)
{
    if (!document || !thermo)
        return;
    if (CCorrectParameterSet* set = document->GetCorrectParameterSet())
    {
        for (int i = 0; i < set->GetParameterCount(); ++i)
            set->GetParameter(i)->ApplyTo(thermo, nullptr);
        // The parameter set takes precedence; the emissivity filter is consulted only when there
        // is none.
        return;
    }
    if (auto* filter = dynamic_cast<AnaFilterEmissivity*>(document->GetFilterList()->GetEmissivityFilter()))
        filter->GetCorrectParameters().UpdateTPO(thermo, nullptr);
}

} // namespace

namespace
{
// The template serves both directions: a const thermogram for Read, a mutable one for Write.
// Sharing the list keeps each field on the same index both ways. The indices must stay within
// CorrectionFields::values, which has nine slots, so a new field needs a larger array too.
template <class Thermo, class F> void ForEachCorrectionField(Thermo& t, F f)
{
    f(t.m_ambient, 0);
    f(t.m_emissivity, 1);
    f(t.m_transmission, 2);
    f(t.m_distance, 3);
    f(t.m_humidity, 4);
    f(t.m_atmosphere, 5);
    f(t.m_dewPoint, 6);
    f(t.m_extOptTemperature, 7);
    f(t.m_extOptTransmission, 8);
}
} // namespace

void SequencePalScaleHost::CorrectionFields::Read(const CThermo& thermo)
{
    ForEachCorrectionField(thermo, [this](const double& field, int i) { values[i] = field; });
    mode = thermo.m_correctionMode;
}

void SequencePalScaleHost::CorrectionFields::Write(CThermo& thermo) const
{
    ForEachCorrectionField(thermo, [this](double& field, int i) { field = values[i]; });
    thermo.m_correctionMode = mode;
}

SequencePalScaleHost::SequencePalScaleHost(ThermoDoc* document, int) : m_document(document) {}

SequencePalScaleHost::~SequencePalScaleHost() = default;

CThermo* SequencePalScaleHost::GetShownThermo() const
{
    return m_document ? m_document->GetThermo() : nullptr;
}

CString SequencePalScaleHost::GetUnitText()
{
    return ValueUnit(GetShownThermo());
}

int SequencePalScaleHost::GetRangeState()
{
    ThermoPicture* picture = m_document ? m_document->GetPicture() : nullptr;
    return picture ? picture->GetHostRangeState() : 1;
}

// Computes only while a change is pending and otherwise answers from m_smoothed. GetRange calls it
// with the document's corrections written in, so the cached range belongs to those. On failure min
// and max stay untouched.
bool SequencePalScaleHost::GetAutoRange(double& min, double& max)
{
    if (m_rangeMode != range_current)
    {
        CThermo* thermo = GetShownThermo();
        if (!thermo)
            return false;
        double low = 0;
        double high = -1;
        const CompositeThermo* composite = m_document->GetCompositeImage();
        const bool computed = (GetRangeState() != 0 && composite) ? composite->GetRange(low, high)
                                                                  : thermo->GetRange(predefined_range_auto, low, high);
        // The mode stays pending after a failed computation, so the next call tries again.
        if (!computed)
            return false;
        if (m_rangeMode == range_smooth)
            m_smoothed.SmoothenRange(low, high);
        else
            m_smoothed.SetRange(low, high);
        m_rangeMode = range_current;
    }
    if (!m_smoothed.IsValid())
        return false;
    min = m_smoothed.GetMin();
    max = m_smoothed.GetMax();
    return true;
}

int SequencePalScaleHost::GetRange(int type, double& min, double& max)
{
    CThermo* thermo = GetShownThermo();
    if (!thermo)
        return 0;
    // Must come before the corrections are written, since it saves the fields as they stand then.
    CorrectionFieldsScope scope(thermo);
    WriteDocumentCorrections(m_document, thermo);
    if (type == predefined_range_auto)
        return GetAutoRange(min, max) ? 1 : 0;
    double low = 0;
    double high = -1;
    if (thermo->GetRange(type, low, high))
    {
        min = low;
        max = high;
        return 1;
    }
    if (!GetAutoRange(low, high))
        return 0;
    // Without a range of its own, the preset range shows the middle of the automatic one and the
    // full range a wider span around it.
    const double share = type == predefined_range_preset ? -0.1 : type == predefined_range_full ? 0.2 : 0.0;
    // With an automatic range of 20 to 30 the width is 10: the preset margin is -1 and gives 21 to
    // 29, the full margin is 2 and gives 18 to 32. Any other type has no margin and gets 20 to 30.
    const double margin = (high - low) * share;
    min = low - margin;
    max = high + margin;
    return 1;
}

int SequencePalScaleHost::GetHistogram(CHistogram& histogram)
{
    CThermo* thermo = GetShownThermo();
    if (!thermo)
        return 0;
    CalculateHistogram(histogram, thermo);
    return 1;
}

int SequencePalScaleHost::GetContrastTransform(const ContrastEnhancement& contrast, double low, double high,
                                               HistogramTransform& out)
{
    CThermo* thermo = GetShownThermo();
    if (contrast.m_method == e_ContrastNone || !thermo)
        return 0;
    return quarnet::GetContrastTransform(*thermo, contrast, low, high, 0, out);
}

void SequencePalScaleHost::TakeSnapshot()
{
    CThermo* thermo = GetShownThermo();
    if (!thermo)
    {
        m_snapshot.reset();
        return;
    }
    // The document's corrections are written in just long enough to be read back as one set of
    // fields; the scope then undoes them.
    CorrectionFieldsScope scope(thermo);
    WriteDocumentCorrections(m_document, thermo);
    m_snapshot = std::make_unique<CorrectionFields>();
    m_snapshot->Read(*thermo);
}

void SequencePalScaleHost::StoreCustomRange(double min, double max)
{
    m_customMin = min;
    m_customMax = max;
    TakeSnapshot();
}

bool SequencePalScaleHost::GetStoredCustomRange(double& min, double& max) const
{
    // The initial 0 and -1 fail this test and so mean that no custom range is stored; an empty or
    // reversed range counts the same.
    if (!(m_customMin < m_customMax))
        return false;
    min = m_customMin;
    max = m_customMax;
    return true;
}

void SequencePalScaleHost::OnNewPicture(int playing, SequencePalScaleFrontEnd* frontEnd)
{
    // Gliding needs a time sequence and two pictures in a row from playback, so the first played
    // frame takes its range as computed.
    if (!m_document || !m_document->IsTimeSequence() || !playing || !m_playing)
        m_rangeMode = range_set;
    else if (m_rangeMode <= range_current)
        m_rangeMode = range_smooth;
    // Updated after the test above, which needs the state of the previous picture.
    m_playing = playing;
    if (m_owner)
        m_owner->OnHostChanged(frontEnd ? frontEnd->GetSenderId() : nullptr);
}

// Carries a custom range over in two steps: its temperatures become raw values under the
// snapshot's corrections, and these become temperatures under the document's present ones. Without
// a thermogram the range and snapshot stay, so a later correction change still converts from the
// old corrections.
void SequencePalScaleHost::OnRangeSourceChanged(int correctionsChanged, int)
{
    m_rangeMode = range_set;
    CThermo* thermo = GetShownThermo();
    if (correctionsChanged && m_customMin < m_customMax && thermo)
    {
        double rawMin = 0;
        double rawMax = 0;
        {
            CorrectionFieldsScope scope(thermo);
            // Without a snapshot the conversion uses the thermogram's own fields.
            if (m_snapshot)
                m_snapshot->Write(*thermo);
            rawMin = thermo->T2I(m_customMin);
            rawMax = thermo->T2I(m_customMax);
        }
        double min = 0;
        double max = 0;
        {
            // The first scope has ended, so a field that the document's corrections leave alone
            // has the thermogram's value here, not the snapshot's.
            CorrectionFieldsScope scope(thermo);
            WriteDocumentCorrections(m_document, thermo);
            min = thermo->I2T(rawMin);
            max = thermo->I2T(rawMax);
        }
        // Clamped before the order check: with a lower limit of -40, a range of -55 to 10 becomes
        // -40 to 10, while -55 to -45 would become reversed and is not stored.
        if ((thermo->m_presence & CThermo::pfFullRange) && min < thermo->LowerValidTemperature())
            min = thermo->LowerValidTemperature();
        // A conversion that fails keeps the range as it was rather than storing an unusable one.
        if (std::isfinite(min) && std::isfinite(max) && min < max)
        {
            m_customMin = min;
            m_customMax = max;
        }
        // Taken even when the old range was kept, so the next change converts from the corrections
        // now in force.
        TakeSnapshot();
    }
    if (m_owner)
        m_owner->OnHostChanged(nullptr);
}

SequencePalScaleFrontEnd::SequencePalScaleFrontEnd(ThermoDoc* document)
    : m_document(document), m_host(new SequencePalScaleHost(document, 0))
{
    m_scale = std::make_unique<PalScale>(*m_host);
    // The defaults are applied before the sink is added, so they cause no call to
    // OnPalScaleChanged during construction.
    GetPaletteDefaults().ApplyTo(*m_scale);
    m_scale->AddSink(*this);
}

SequencePalScaleFrontEnd::~SequencePalScaleFrontEnd()
{
    // The scale refers to the host and to this sink, so it is detached and destroyed while both
    // still exist.
    m_scale->RemoveSink(*this);
    m_scale.reset();
}

void SequencePalScaleFrontEnd::EndUserChange(int aspects, int cancelled)
{
    if (cancelled)
        return;
    if (m_document)
        m_document->SetModifiedFlag(TRUE);
    RememberLastPaletteSettings(*m_scale, (aspects & kAspectPalette) ? 1 : 0, (aspects & kAspectRange) ? 1 : 0);
}

void SequencePalScaleFrontEnd::OnBeforeUserAction(int action)
{
    // This only marks the range as pending; the next GetAutoRange computes it and takes it without
    // gliding.
    if (action == kActionRecomputeRange)
        m_host->ResetSmoothing();
}

void SequencePalScaleFrontEnd::OnNewPicture(ThermoPicture* picture, int playing, int full)
{
    m_eventsSuspended = 0;
    // The host comes first so that its new range mode and notification precede the copy onto the
    // picture. A change that is not full leaves the host's range state alone but still gets the
    // copy.
    if (full)
        m_host->OnNewPicture(playing, this);
    AssignToPicture(picture, 1, 1);
}

void SequencePalScaleFrontEnd::OnRangeSourceChanged(int correctionsChanged, int value)
{
    // Events during a picture change are dropped, not queued.
    if (!m_eventsSuspended)
        m_host->OnRangeSourceChanged(correctionsChanged, value);
}

void SequencePalScaleFrontEnd::AssignToPicture(ThermoPicture* picture, int palette, int range)
{
    if (!picture)
        return;
    PalScaleAssigner assigner(PalScaleAssigner::copy_range_values);
    assigner.Assign(picture->GetPalScale(), *m_scale, palette, range);
}

void SequencePalScaleFrontEnd::OnPalScaleChanged(PalScale&, const PalScaleEventData& data)
{
    // Changes sent under this front end's own id are not copied from here; OnNewPicture, which
    // causes such a notification, assigns to the picture itself.
    if (data.sender == GetSenderId())
        return;
    AssignToPicture(m_document ? m_document->GetPicture() : nullptr, (data.flags & PalScaleEventData::kPalette) ? 1 : 0,
                    (data.flags & PalScaleEventData::kRange) ? 1 : 0);
}

} // namespace quarnet
