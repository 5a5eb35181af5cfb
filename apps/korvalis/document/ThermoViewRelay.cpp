/*
 * Keeps one subscription to the palette scale of the picture on show and fires that scale's events
 * on to its own sinks. The document's messages drive it: a presented frame moves the subscription
 * to the current picture, a frame that is left drops it. The changes of subscription go through
 * FollowScale, so at most one scale is followed at a time.
 */
#include "korvalis/document/ThermoViewRelay.h"

#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoPicture.h"

namespace quarnet
{
ThermoDocPicturePalScaleEventRelay::ThermoDocPicturePalScaleEventRelay() : AppMessageSubscriber(1) {}

ThermoDocPicturePalScaleEventRelay::~ThermoDocPicturePalScaleEventRelay()
{
    Leave();
    EnableReceiving(0);
}

PalScale* ThermoDocPicturePalScaleEventRelay::PictureScale(ThermoPicture* picture)
{
    return picture ? &picture->GetPalScale() : nullptr;
}

void ThermoDocPicturePalScaleEventRelay::SetDocument(ThermoDoc* document)
{
    Leave();
    m_document = document;
    if (m_document)
        Follow(m_document->GetPicture());
}

void ThermoDocPicturePalScaleEventRelay::FollowScale(PalScale* scale)
{
    // Without this test, following the same scale again would remove and add the sink for nothing.
    if (scale == m_scale)
        return;
    if (m_scale)
        m_scale->RemoveSink(*this);
    m_scale = scale;
    if (m_scale)
        m_scale->AddSink(*this);
}

void ThermoDocPicturePalScaleEventRelay::Follow(ThermoPicture* picture)
{
    // Leaves the old picture while its reference is still held, then holds the new one for as long
    // as its scale is followed. A null picture leaves nothing followed.
    Leave();
    m_picture = picture;
    if (PalScale* scale = PictureScale(picture))
        FollowScale(scale);
}

void ThermoDocPicturePalScaleEventRelay::Leave()
{
    // The sink has to come off before the reference goes, because releasing the picture may
    // destroy the scale with it.
    FollowScale(nullptr);
    m_picture = nullptr;
}

void ThermoDocPicturePalScaleEventRelay::OnAppMessage(const AppMessage& message)
{
    if (!m_document || message.source != m_document)
        return;
    if (message.code == AppMsg::FramePresented)
        Follow(m_document->GetPicture());
    else if (message.code == AppMsg::FrameLeft)
        Leave();
}

void ThermoDocPicturePalScaleEventRelay::OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data)
{
    Fire([&](PalScaleEventSink* sink) { sink->OnPalScaleChanged(scale, data); });
}

void ThermoDocPicturePalScaleEventRelay::OnPalScaleEnabledChanged(PalScale& scale)
{
    Fire([&](PalScaleEventSink* sink) { sink->OnPalScaleEnabledChanged(scale); });
}
} // namespace quarnet
