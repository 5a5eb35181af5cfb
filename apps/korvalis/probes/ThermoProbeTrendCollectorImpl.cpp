#include "korvalis/probes/ThermoProbeTrendCollectorImpl.h"

#include "feedcore/ActionMeasurementSet.h"
#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/ThermoDocRealtimeSupply.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocProbedDataRef.h"
#include "korvalis/probes/ProbedThermoDoc.h"
#include "korvalis/probes/ThermoDocProbeTempBuffer.h"

#include <cmath>

namespace quarnet
{
namespace
{
// The sources of a probed image as the measurement set looks them up; none without an image.
class ProbedImageSources : public ThermoProbeSourceFinder
{
public:
    explicit ProbedImageSources(ProbedThermoImage* image) : m_image(image) {}
    ThermoProbe* FindProbe(const CString& name) override { return m_image ? m_image->FindProbe(name) : nullptr; }

private:
    ProbedThermoImage* m_image;
};

// The bucket of a time: whole bucket lengths since the origin, truncated toward zero.
long long Bucket(double time, double origin, double aggregateS)
{
    return static_cast<long long>(std::trunc((time - origin) * 86400.0 / aggregateS));
}
} // namespace

ThermoProbeTrendCollectorImpl::ThermoProbeTrendCollectorImpl(ThermoDoc* document,
                                                             ThermoProbeTrendCollectorDestination* destination,
                                                             ThermoDocProbedData* data)
    : m_document(document), m_destination(destination), m_supply(std::make_unique<ThermoDocRealtimeSupply>(this)),
      m_data(data), m_tempBuffer(new ThermoDocProbeTempBuffer)
{
    if (!m_data && document)
        m_data = ThermoDocProbedDataRef::Create(document, false);
    m_supply->Enable(document);
}

ThermoProbeTrendCollectorImpl::~ThermoProbeTrendCollectorImpl()
{
    // The destination is going away with this collector: nothing more is delivered.
    m_destination = nullptr;
    if (m_set)
        m_set->Deactivate();
    m_supply.reset();
}

void ThermoProbeTrendCollectorImpl::SetMeasurementSet(ActionMeasurementSet* set, double aggregateS, double deliveryS)
{
    FlushAll();
    m_aggregateS = std::isfinite(aggregateS) ? aggregateS : 0;
    m_deliveryS = std::isfinite(deliveryS) ? deliveryS : 0;
    if (m_set)
        m_set->Deactivate();
    m_set = set;
    std::vector<KaloMeasurementValue> format;
    if (m_set)
    {
        format = m_set->GetFormat();
        m_set->Activate(ActionIO());
    }
    m_origin = 0;
    if (m_destination)
        m_destination->SetFormat(format);
    m_aggregation.Recreate(format);
    m_delivery.Recreate(format);
    m_outgoing.Recreate(format);
}

void ThermoProbeTrendCollectorImpl::ClearMeasurementSet()
{
    FlushAll();
    if (m_set)
        m_set->Deactivate();
    m_set = nullptr;
}

void ThermoProbeTrendCollectorImpl::OnFrame(const PresentedFrameInfo& frame)
{
    int sampled = 0;
    KaloAutomationState* state = GetThermoAutomationState(frame.frame);
    // Held for the frame: a destination may drop the set while records are handed over.
    const CRefcountPtr<ActionMeasurementSet> set = m_set;
    if (set && state && state->IsProcessingFrame())
    {
        {
            CRefcountPtr<ProbedThermoDoc> image = ProbedThermoDoc::Create(m_data, frame.frame, m_tempBuffer, 0);
            ProbedImageSources sources(image);
            const double interval = frame.frameRate > 0 ? 1.0 / frame.frameRate : 0;
            set->UpdateTwoPasses(sources, interval, state->GetMeasurementValues());
        }
        m_lastTag = frame.frame->GetMessageText();
        AddFrameValues(frame.frame, set->GetValues());
        sampled = 1;
    }
    if (m_destination)
        m_destination->OnFrame(frame, sampled);
}

void ThermoProbeTrendCollectorImpl::AddFrameValues(const CThermo* frame,
                                                   const std::vector<KaloMeasurementValue>& values)
{
    const double time = frame->UTCDateTime();
    if (m_origin == 0)
        m_origin = std::floor(time);
    if (m_aggregateS > 0)
    {
        if (!m_aggregation.Empty() &&
            Bucket(m_aggregation.LastRecordTime(), m_origin, m_aggregateS) != Bucket(time, m_origin, m_aggregateS))
        {
            m_aggregation.Aggregate();
            m_delivery.AddRecords(m_aggregation, 0, 1);
            m_aggregation.Clear();
        }
        m_aggregation.AddRecord(time, values);
    }
    else
        m_delivery.AddRecord(time, values);

    if (m_delivery.Empty())
        return;
    if (m_deliveryS > 0)
    {
        // A little tolerance, so that a pace of whole seconds is not missed by a rounding.
        if (m_delivery.TimeSpan() - m_deliveryS > -0.001 && m_delivery.RecordCount() > 1)
            Deliver(m_delivery.RecordCount() - 1);
    }
    else
        Deliver(m_delivery.RecordCount());
}

void ThermoProbeTrendCollectorImpl::FlushAll()
{
    if (m_aggregation.RecordCount() > 1)
        m_aggregation.Aggregate();
    m_delivery.AddRecords(m_aggregation, 0, m_aggregation.RecordCount());
    m_aggregation.Clear();
    Deliver(m_delivery.RecordCount());
}

void ThermoProbeTrendCollectorImpl::Deliver(size_t count)
{
    // The records leave the buffer before the destination sees them: a destination that ends its
    // recording meanwhile flushes this collector again, which must not hand them over twice.
    m_outgoing.Clear();
    m_outgoing.AddRecords(m_delivery, 0, count);
    m_delivery.EraseRecords(0, count);
    if (m_destination)
        m_destination->AddRecords(SourceName(), m_outgoing, 0, m_outgoing.RecordCount());
}

CString ThermoProbeTrendCollectorImpl::SourceName() const
{
    const CThermo* current = m_document ? m_document->GetThermo() : nullptr;
    return current ? current->GetMessageText() : m_lastTag;
}
} // namespace quarnet
