#pragma once
// Turns the presented live frames of a document into trend records: a measurement set is sampled
// on every processing frame, the samples are gathered into buckets of a fixed time length counted
// from midnight UTC of the first sampled day, and finished records go to a destination at a fixed
// pace, the newest one always held back so that an unfinished bucket is never delivered early.
// Runs wholly on the main thread.

#include "basalt/RefCount.h"
#include "feedcore/ThermoProbeTrendDataBuffer.h"
#include "kalo/core/AutomationState.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "win/String.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace quarnet
{
class ActionMeasurementSet;
class CThermo;
class ThermoDoc;
class ThermoDocProbedData;
class ThermoDocProbeTempBuffer;
class ThermoDocRealtimeSupply;

// Where a collector's records go.
class ThermoProbeTrendCollectorDestination
{
public:
    virtual ~ThermoProbeTrendCollectorDestination() = default;
    // The format of the records that follow: one value per measurement of the set, in set order.
    virtual void SetFormat(const std::vector<KaloMeasurementValue>& format) = 0;
    // The records [first, first + count) of the buffer are final; the source name is the frame tag
    // of the document's current thermogram.
    virtual void AddRecords(const CString& sourceName, const ThermoProbeTrendDataBuffer& buffer, size_t first,
                            size_t count) = 0;
    // Every presented frame, after sampling; sampled is 1 when the frame was sampled.
    virtual void OnFrame(const PresentedFrameInfo& frame, int sampled) = 0;
};

class ThermoProbeTrendCollectorImpl : public ThermoDocRealtimeSupplyEventSink
{
public:
    // Follows the document's realtime supply from now on. The probed data are the document's
    // (without automation state) unless given; the destination is not owned.
    ThermoProbeTrendCollectorImpl(ThermoDoc* document, ThermoProbeTrendCollectorDestination* destination,
                                  ThermoDocProbedData* data = nullptr);
    ~ThermoProbeTrendCollectorImpl() override;
    ThermoProbeTrendCollectorImpl(const ThermoProbeTrendCollectorImpl&) = delete;
    ThermoProbeTrendCollectorImpl& operator=(const ThermoProbeTrendCollectorImpl&) = delete;

    // Delivers what is pending, then samples the set from now on: records aggregate over
    // aggregateS seconds (not positive: none) and are delivered every deliveryS seconds (not
    // positive: at once). The destination learns the new format before any record of it.
    void SetMeasurementSet(ActionMeasurementSet* set, double aggregateS, double deliveryS);
    // Delivers what is pending, deactivates and drops the set.
    void ClearMeasurementSet();
    // Delivers every pending record, an unfinished bucket aggregated into one.
    void FlushAll();
    // Samples a presented frame when a set is held and the frame is a processing frame; tells the
    // destination in every case.
    void OnFrame(const PresentedFrameInfo& frame);

    ActionMeasurementSet* GetMeasurementSet() const { return m_set; }
    // Midnight UTC (OLE date) of the first sampled day; 0 before the first sample.
    double GetOrigin() const { return m_origin; }

    void OnAcquisitionStopped(RealtimeSupply*) override { FlushAll(); }
    void OnFramePresented(RealtimeSupply*, const PresentedFrameInfo& frame) override { OnFrame(frame); }
    void OnConnectionLost(RealtimeSupply*) override { FlushAll(); }
    void OnDetachSupply(RealtimeSupply*) override { FlushAll(); }

private:
    void AddFrameValues(const CThermo* frame, const std::vector<KaloMeasurementValue>& values);
    // Hands the first records of the delivery buffer over and drops them from it.
    void Deliver(size_t count);
    CString SourceName() const;

    ThermoDoc* m_document;
    ThermoProbeTrendCollectorDestination* m_destination;
    std::unique_ptr<ThermoDocRealtimeSupply> m_supply;
    CRefcountPtr<ActionMeasurementSet> m_set;
    double m_aggregateS = 0;
    double m_deliveryS = 0;
    CRefcountPtr<ThermoDocProbedData> m_data;
    CRefcountPtr<ThermoDocProbeTempBuffer> m_tempBuffer;
    double m_origin = 0;
    ThermoProbeTrendDataBuffer m_aggregation;
    ThermoProbeTrendDataBuffer m_delivery;
    // The records being handed over.
    ThermoProbeTrendDataBuffer m_outgoing;
    // The frame tag of the last sampled frame, for a collector without a document.
    CString m_lastTag;
};
} // namespace quarnet
