#pragma once
// Writes what a trend collector delivers into trend files of a recording location: the first file
// begins when recording starts, later ones when the current file is full or, in append mode, when
// the frame tag or the hour in a time-based name changes. A failure while writing ends the
// recording (logged as an error, observers told with reason 1); a failure on the first file is
// thrown to whoever started the recording.

#include "basalt/EventSource.h"
#include "basalt/PlainPersist.h"
#include "basalt/RefCount.h"
#include "korvalis/probes/ThermoProbeTrendCollectorImpl.h"

#include <exception>
#include <memory>

class CException;

namespace quarnet
{
class CThermo;
class RecordingLocation;
class ThermoProbeTrendRecorder;
class TrendFileState;

class ThermoProbeTrendRecorderParameters : public PlainPersist
{
public:
    ThermoProbeTrendRecorderParameters();
    ThermoProbeTrendRecorderParameters(const ThermoProbeTrendRecorderParameters& other);
    ThermoProbeTrendRecorderParameters& operator=(const ThermoProbeTrendRecorderParameters& other);
    ~ThermoProbeTrendRecorderParameters() override;

    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
    // Starts from the defaults (no location), then reads the records.
    void Load(IIStream* stream) override;

    int fileFormat = 0; // 0 binary, 1 CSV
    CRefcountPtr<RecordingLocation> location;
    int append = 0;
    double aggregateTimeS = 1;
};

class ThermoProbeTrendRecorderEventSink
{
public:
    virtual ~ThermoProbeTrendRecorderEventSink() = default;
    // A new trend file was begun at the path.
    virtual void OnFileStarted(ThermoProbeTrendRecorder*, const CString& /*path*/) {}
    // Recording ended: reason 0 on a requested stop, 1 after a write error.
    virtual void OnStopped(ThermoProbeTrendRecorder*, int /*reason*/) {}
    // Every presented frame, with whether it was sampled.
    virtual void OnFrame(ThermoProbeTrendRecorder*, const CRefcountPtr<CThermo>& /*frame*/, int /*sampled*/) {}
};

class ThermoProbeTrendRecorder : public EventSourceT<ThermoProbeTrendRecorderEventSink>,
                                 public ThermoProbeTrendCollectorDestination
{
public:
    // Samples the document's frames (through the given probed data, else the document's).
    ThermoProbeTrendRecorder(ThermoDoc* document, const ThermoProbeTrendRecorderParameters& parameters,
                             ThermoDocProbedData* data = nullptr);
    // Stops a recording (reason 0).
    ~ThermoProbeTrendRecorder() override;
    ThermoProbeTrendRecorder(const ThermoProbeTrendRecorder&) = delete;
    ThermoProbeTrendRecorder& operator=(const ThermoProbeTrendRecorder&) = delete;

    // Takes effect at the next start.
    void SetParameters(const ThermoProbeTrendRecorderParameters& parameters);
    const ThermoProbeTrendRecorderParameters& GetParameters() const { return m_parameters; }
    bool IsRecording() const;
    // Begins recording the set into a first file. Throws CInvalidArgException* without a location
    // and what the first file's writer throws.
    void Start(ActionMeasurementSet* set);
    void Stop(int reason);
    // The path of the file written now; empty when not recording.
    CString GetFilePath() const;
    ThermoProbeTrendCollectorImpl& GetCollector() { return m_collector; }

    void SetFormat(const std::vector<KaloMeasurementValue>& format) override;
    void AddRecords(const CString& sourceName, const ThermoProbeTrendDataBuffer& buffer, size_t first,
                    size_t count) override;
    void OnFrame(const PresentedFrameInfo& frame, int sampled) override;

    // The recorder delivers every 5 s, whatever pace a trend window keeps.
    static constexpr double kDeliveryIntervalS = 5;

private:
    CString CurrentFrameTag() const;

    ThermoDoc* m_document;
    ThermoProbeTrendCollectorImpl m_collector;
    ThermoProbeTrendRecorderParameters m_parameters;
    std::unique_ptr<TrendFileState> m_state;
    int m_starting = 0;
    CException* m_pending = nullptr;
    std::exception_ptr m_pendingThrow;
};
} // namespace quarnet
