#pragma once
// Keeps one observer attached to whichever realtime supply the document currently has, following
// the document's application messages, so that a long-lived observer of live frames never has to
// know when supplies come and go.

#include "korvalis/shell/AppMessageSubscriber.h"

namespace quarnet
{
class RealtimeSupply;
class ThermoDoc;
class ThermoDocRealtimeSupplyEventSink;

class ThermoDocRealtimeSupply : public AppMessageSubscriber
{
public:
    // Disabled, nothing attached; the sink is not owned.
    explicit ThermoDocRealtimeSupply(ThermoDocRealtimeSupplyEventSink* sink);
    ~ThermoDocRealtimeSupply() override;

    // Follows documents from now on; with a document, attaches to its supply at once.
    void Enable(ThermoDoc* document);
    void Disable();
    bool IsAttached() const { return m_supply != nullptr; }
    // Attaches the sink to the document's supply, when enabled, not yet attached and the document
    // has one.
    void Attach(ThermoDoc* document);
    void Detach();

    void OnAppMessage(const AppMessage& message) override;

    RealtimeSupply* GetSupply() const { return m_supply; }
    ThermoDoc* GetDocument() const { return m_document; }

private:
    ThermoDocRealtimeSupplyEventSink* m_sink;
    int m_enabled = 0;
    ThermoDoc* m_document = nullptr;
    RealtimeSupply* m_supply = nullptr;
};
} // namespace quarnet
