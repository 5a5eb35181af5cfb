#pragma once
// Passes the palette-scale events of the document's picture on show to the listeners of the view,
// following the picture as the document replaces it.

#include "basalt/EventSource.h"
#include "basalt/RefCount.h"
#include "kalo/core/PalScale.h"
#include "korvalis/shell/AppMessageSubscriber.h"

namespace quarnet
{
class ThermoDoc;
class ThermoPicture;

class ThermoDocPicturePalScaleEventRelay : public EventSourceT<PalScaleEventSink>,
                                           public AppMessageSubscriber,
                                           public PalScaleEventSink
{
public:
    ThermoDocPicturePalScaleEventRelay();
    ~ThermoDocPicturePalScaleEventRelay() override;
    ThermoDocPicturePalScaleEventRelay(const ThermoDocPicturePalScaleEventRelay&) = delete;
    ThermoDocPicturePalScaleEventRelay& operator=(const ThermoDocPicturePalScaleEventRelay&) = delete;

    // The document whose pictures are followed (null: none); its picture on show is followed now.
    void SetDocument(ThermoDoc* document);
    // Follows a palette scale directly (one that stands for the picture's); null leaves it.
    void FollowScale(PalScale* scale);
    PalScale* GetFollowedScale() const { return m_scale; }

    void OnAppMessage(const AppMessage& message) override;
    void OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data) override;
    void OnPalScaleEnabledChanged(PalScale& scale) override;

    // The palette scale of a picture (null for none).
    static PalScale* PictureScale(ThermoPicture* picture);

private:
    void Follow(ThermoPicture* picture);
    void Leave();

    ThermoDoc* m_document = nullptr;
    CRefcountPtr<ThermoPicture> m_picture;
    PalScale* m_scale = nullptr;
};
} // namespace quarnet
