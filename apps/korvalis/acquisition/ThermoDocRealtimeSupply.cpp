/*
 * Connects an event sink to a document's realtime supply and takes it off again, by direct call or
 * on application messages. A message that a supply has come leads to Attach, one that it is going
 * leads to Detach. A non-null m_supply is the attached state, so a repeated call of either method
 * changes nothing.
 */
#include "korvalis/acquisition/ThermoDocRealtimeSupply.h"

#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
ThermoDocRealtimeSupply::ThermoDocRealtimeSupply(ThermoDocRealtimeSupplyEventSink* sink)
    : AppMessageSubscriber(1), m_sink(sink)
{
}

ThermoDocRealtimeSupply::~ThermoDocRealtimeSupply()
{
    Detach();
}

void ThermoDocRealtimeSupply::Enable(ThermoDoc* document)
{
    m_enabled = 1;
    if (document)
        Attach(document);
}

void ThermoDocRealtimeSupply::Disable()
{
    m_enabled = 0;
    Detach();
}

void ThermoDocRealtimeSupply::Attach(ThermoDoc* document)
{
    if (!m_enabled || m_supply || !document)
        return;
    RealtimeSupply* supply = document->GetRealtimeSupply();
    if (!supply)
        return;
    // Both fields are set before the sink is told, so OnAttachSupply already finds IsAttached
    // true.
    m_document = document;
    m_supply = supply;
    if (m_sink)
    {
        m_supply->AddSink(*m_sink);
        m_sink->OnAttachSupply(m_supply);
    }
}

void ThermoDocRealtimeSupply::Detach()
{
    if (!m_supply)
        return;
    if (m_sink)
    {
        // Told first, the sink can still reach the supply and document through the getters.
        m_sink->OnDetachSupply(m_supply);
        m_supply->RemoveSink(*m_sink);
    }
    m_supply = nullptr;
    m_document = nullptr;
}

void ThermoDocRealtimeSupply::OnAppMessage(const AppMessage& message)
{
    if (!m_enabled)
        return;
    switch (message.code)
    {
    case AppMsg::FirstFramePresented:
    case AppMsg::LiveSupplyAttached:
        Attach(dynamic_cast<ThermoDoc*>(message.source));
        break;
    case AppMsg::ImageSetRestarted:
    case AppMsg::LiveSupplyDetaching:
        // A message from another document must not end this attachment.
        if (m_document && message.source == static_cast<AppMessageSender*>(m_document))
            Detach();
        break;
    default:
        break;
    }
}
} // namespace quarnet
