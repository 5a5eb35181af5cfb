#pragma once
// The palette scale of the document's image set. It belongs to the set, not to one picture: it
// survives frame changes and is copied onto each new picture's own scale. Its automatic range
// follows the frames (gliding while a time sequence plays), and a custom range stays on the same
// raw values when the correction parameters change.

#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleFrontEnd.h"
#include "kalo/core/PalScaleHost.h"
#include "kalo/core/SmoothRange.h"

#include <cstdint>
#include <memory>

namespace quarnet
{
class CThermo;
class ThermoDoc;
class ThermoPicture;
class SequencePalScaleFrontEnd;

class SequencePalScaleHost : public PalScaleHost
{
public:
    // 0: the automatic range is up to date; 1: glide towards the next computed range; 2: take the
    // next computed range as it is.
    enum e_RangeMode
    {
        range_current = 0,
        range_smooth = 1,
        range_set = 2
    };

    SequencePalScaleHost(ThermoDoc* document, int reserved = 0);
    ~SequencePalScaleHost() override;
    SequencePalScaleHost(const SequencePalScaleHost&) = delete;
    SequencePalScaleHost& operator=(const SequencePalScaleHost&) = delete;

    int IsSingleSource() override { return 1; }
    int HasThermo() override { return 1; }
    // Temperatures are kept as they are (a custom range is carried over by OnRangeSourceChanged).
    int IsRawMode() override { return 0; }
    double ToHostValue(const double& value) override { return value; }
    double FromHostValue(const double& value) override { return value; }
    // The unit of the thermogram on show.
    CString GetUnitText() override;
    // 1 automatic (GetAutoRange); other types the thermogram's own range of that type, else the
    // automatic range narrowed by a tenth of its width on each side (0) or widened by a fifth
    // (2). Computed with the document's corrections applied.
    int GetRange(int type, double& min, double& max) override;
    int GetHistogram(CHistogram& histogram) override;
    int GetContrastTransform(const ContrastEnhancement& contrast, double low, double high,
                             HistogramTransform& out) override;
    // Stores the range with a snapshot of the document's corrections.
    void SetCustomRange(double min, double max) override { StoreCustomRange(min, max); }
    int GetCustomRange(double& min, double& max) override { return GetStoredCustomRange(min, max) ? 1 : 0; }

    // The answer of the picture on show (1 without a picture).
    int GetRangeState();
    bool GetAutoRange(double& min, double& max);
    void StoreCustomRange(double min, double max);
    bool GetStoredCustomRange(double& min, double& max) const;

    // After every full picture change; playing: the change came from playback.
    void OnNewPicture(int playing, SequencePalScaleFrontEnd* frontEnd);
    // The correction parameters changed (correctionsChanged set) or the range source otherwise.
    void OnRangeSourceChanged(int correctionsChanged, int unused = 0);
    void ResetSmoothing() { m_rangeMode = range_set; }
    void SetTimeSource(SmoothRangeTimeSource* source) { m_smoothed.SetTimeSource(source); }

    int GetRangeMode() const { return m_rangeMode; }

    // The radiometric correction fields of a thermogram (what the correction parameters write).
    struct CorrectionFields
    {
        double values[9] = {};
        int32_t mode = 0;
        void Read(const CThermo& thermo);
        void Write(CThermo& thermo) const;
    };

private:
    CThermo* GetShownThermo() const;
    void TakeSnapshot();

    ThermoDoc* m_document;
    double m_customMin = 0.0;
    double m_customMax = -1.0;
    // The corrections in force when the custom range was stored or last carried over.
    std::unique_ptr<CorrectionFields> m_snapshot;
    SmoothRange m_smoothed;
    int32_t m_rangeMode = range_set;
    int32_t m_playing = 0;
};

class SequencePalScaleFrontEnd : public PalScaleFrontEnd, public PalScaleEventSink
{
public:
    explicit SequencePalScaleFrontEnd(ThermoDoc* document);
    ~SequencePalScaleFrontEnd() override;
    SequencePalScaleFrontEnd(const SequencePalScaleFrontEnd&) = delete;
    SequencePalScaleFrontEnd& operator=(const SequencePalScaleFrontEnd&) = delete;

    PalScale* GetPalScale() override { return m_scale.get(); }
    int IsEditable() override { return 1; }
    int HasExtraTools() override { return 0; }
    void OnBound(int) override {}
    void BeginUserChange() override {}
    // Unless cancelled: the document is modified and the changed aspects become the defaults.
    void EndUserChange(int aspects, int cancelled) override;
    // Action 0 computes the range afresh.
    void OnBeforeUserAction(int action) override;

    SequencePalScaleHost& GetHost() { return *m_host; }
    // The sender the front end's own changes carry, so that it ignores them when they come back.
    const void* GetSenderId() const { return static_cast<const PalScaleFrontEnd*>(this); }

    // At the start of every picture change; events stay unheard until OnNewPicture.
    void SuspendEvents() { m_eventsSuspended = 1; }
    // At the end of every picture change.
    void OnNewPicture(ThermoPicture* picture, int playing, int full);
    void OnRangeSourceChanged(int correctionsChanged, int value) override;
    void SetSmoothingTimeSource(SmoothRangeTimeSource* source) { m_host->SetTimeSource(source); }
    // The picture's scale takes this scale's palette and/or range.
    void AssignToPicture(ThermoPicture* picture, int palette, int range);

    // PalScaleEventSink
    void OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data) override;
    void OnPalScaleEnabledChanged(PalScale&) override {}

private:
    ThermoDoc* m_document;
    CRefcountPtr<SequencePalScaleHost> m_host;
    std::unique_ptr<PalScale> m_scale;
    int32_t m_eventsSuspended = 0;
};

} // namespace quarnet
