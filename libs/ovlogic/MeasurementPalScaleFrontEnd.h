#pragma once
// The palette-scale front end of a measurement list: what a temperature-scale pane shows and
// edits for the folder. It stands for the image that the list's views show now (the list's
// OnMeasurementShown, a preview included): its scale takes that image's palette and range over
// the image's thermogram, and every change the user makes through it goes to the image at once
// (the image is then modified, and its views redraw), to be saved with the image's analysis. An
// image that is not loaded for analysis is not loaded for this either: the front end reads the
// thermogram for itself and lets it go when another image is shown. Without a shown image, or
// while the shown image cannot be read, the scale shows nothing editable.

#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleFrontEnd.h"
#include "kalo/core/Thermo.h"
#include "ovlogic/Measurement.h"

namespace quarnet
{
class MeasurementListPalScaleFrontEnd : public PalScaleFrontEndSingleThermo,
                                        public MeasurementListEventSink,
                                        public PersistMeasurementEventSink,
                                        private PalScaleEventSink
{
public:
    explicit MeasurementListPalScaleFrontEnd(MeasurementList* list);
    ~MeasurementListPalScaleFrontEnd() override;

    // The list is going: the front end shows nothing from now on.
    void Detach();
    // The image shown (null: none).
    CMeasurement* GetShown() const { return m_shown.get(); }
    // Shows the image's scale (null: none).
    void Show(const CMeasurementPtr& measurement);
    // Takes the shown image's scale again (the default palette changed).
    void Refresh();

    // PalScaleFrontEnd
    CString GetTooltipText() override;
    int IsEditable() override;
    void EndUserChange(int aspects, int cancelled) override;

    // MeasurementListEventSink
    int OnListChanged(MeasurementList* list) override;
    int OnMeasurementShown(MeasurementList* list, PersistMeasurement* image, CMeasurement* measurement,
                           int flag) override;
    int OnObjectsEvent(MeasurementList* list, int kind, const std::vector<PersistMeasurement*>& objects) override;

    // PersistMeasurementEventSink
    int OnMeasurementEvent(CMeasurement* source, int kind) override;
    int OnShapeEvent(CMeasurement*, const MeasurementShapeEvent&) override { return 1; }
    int OnPaletteEvent(CMeasurement* source, int kind) override;

private:
    void OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data) override;
    void OnPalScaleEnabledChanged(PalScale&) override {}
    // Copies the shown image's scale into the front end's.
    void TakeFromShown();

    MeasurementList* m_list;
    CMeasurementPtr m_shown;
    // The shown image's thermogram when the image itself is not loaded.
    CRefcountPtr<CThermo> m_own;
    CString m_ownPath;
    // Set while the front end copies in one direction, so the copy does not come back.
    bool m_copying = false;
};

// Every living front end takes its shown image's scale again (the default palette changed).
void RefreshMeasurementPalScaleFrontEnds();
} // namespace quarnet
