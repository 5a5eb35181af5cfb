#pragma once
// The unattended trend recorder of automation mode: it keeps a trend-file recorder on the live
// document's realtime supply and records between a start trigger and a stop trigger, over and over
// (start trigger, recording, stop trigger, waiting, start trigger ...). Its setup is kept in the
// project's section "UnattendedTrendRecorder".
//
// Everything runs on the main thread; triggers that fire on other threads (condition triggers fire
// on the acquisition thread) are handed to the main thread through the run-later queue.

#include "basalt/EventSource.h"
#include "basalt/RefCount.h"
#include "feedcore/ActionTrigger.h"
#include "feedcore/ThermoProbeNames.h"
#include "korvalis/probes/ThermoProbeTrendRecorder.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "win/String.h"

#include <memory>
#include <thread>
#include <vector>

namespace quarnet
{
class ActionFunctionSurrounding;
class ActionMeasurementSet;
class SettingsProfile;
class ThermoDoc;
class UnattendedTrendRecorder;

// The running parameters: the trend recorder's, the measurements and both triggers (not stored).
class UnattendedTrendRecorderParameters : public ThermoProbeTrendRecorderParameters
{
public:
    CRefcountPtr<ActionMeasurementSet> measurements;
    CRefcountPtr<ActionTrigger> startTrigger;
    CRefcountPtr<ActionTrigger> stopTrigger;
};

// Observers, in slot order; all on the main thread.
class UnattendedTrendRecorderEventSink
{
public:
    virtual ~UnattendedTrendRecorderEventSink() = default;
    // A trend recorder was attached to a supply.
    virtual void OnRecorderCreated(UnattendedTrendRecorder&) {}
    // It was removed.
    virtual void OnRecorderDestroyed(UnattendedTrendRecorder&) {}
    // The start trigger started recording.
    virtual void OnRecordingStarted(UnattendedTrendRecorder&) {}
    // Recording ended: reason 0 on a requested stop, 1 after a write error.
    virtual void OnRecordingStopped(UnattendedTrendRecorder&, int /*reason*/) {}
    virtual void OnFileStarted(UnattendedTrendRecorder&, const CString& /*path*/) {}
};

class UnattendedTrendRecorder : public AppMessageSubscriber,
                                public ThermoProbeTrendRecorderEventSink,
                                public ActionTriggerListener
{
public:
    UnattendedTrendRecorder();
    ~UnattendedTrendRecorder() override;
    UnattendedTrendRecorder(const UnattendedTrendRecorder&) = delete;
    UnattendedTrendRecorder& operator=(const UnattendedTrendRecorder&) = delete;

    const EventSourceT<UnattendedTrendRecorderEventSink>& Observers() const { return m_observers; }

    // Throws CCustomException "Trend recorder is already running." while a trend recorder exists,
    // and what starting a recording at once throws.
    void Start(const UnattendedTrendRecorderParameters& parameters);
    // Back to idle from every state; logged once.
    void Stop();

    bool IsActive() const { return m_active != 0; }
    // The trend recorder on the live supply; null while none.
    ThermoProbeTrendRecorder* GetRecorder() const { return m_recorder.get(); }
    bool IsRecording() const;
    const UnattendedTrendRecorderParameters& GetParameters() const { return m_parameters; }

    // AppMessageSubscriber: a document's supply coming (24, 54) and going (25, 55).
    void OnAppMessage(const AppMessage& message) override;
    // ThermoProbeTrendRecorderEventSink
    void OnFileStarted(ThermoProbeTrendRecorder* recorder, const CString& path) override;
    void OnStopped(ThermoProbeTrendRecorder* recorder, int reason) override;
    void OnFrame(ThermoProbeTrendRecorder* recorder, const CRefcountPtr<CThermo>& frame, int sampled) override;
    // ActionTriggerListener: on any thread.
    void OnTrigger(ActionTrigger* trigger, void* context) override;
    void OnTriggerError(ActionTrigger* trigger, void* context, const CString& message) override;

private:
    void CreateRecorder(ThermoDoc* document);
    void DestroyRecorder();
    void HandleTrigger(ActionTrigger* trigger);
    void StartRecording();
    void StopRecording();

    EventSourceT<UnattendedTrendRecorderEventSink> m_observers;
    int m_active = 0;
    int m_starting = 1;
    UnattendedTrendRecorderParameters m_parameters;
    std::unique_ptr<ThermoProbeTrendRecorder> m_recorder;
    std::thread::id m_mainThread;
    // Work posted to the main thread checks that the recorder still exists.
    std::shared_ptr<UnattendedTrendRecorder*> m_alive;
};

// The stored setup (project section "UnattendedTrendRecorder"), also the model of its setup page.
class UnattendedTrendRecorderSetup
{
public:
    UnattendedTrendRecorderSetup();

    void Save(SettingsProfile& section) const;
    // Missing or unreadable values keep their defaults; an unreadable "Measurements" reads as none.
    void Load(SettingsProfile& section);
    // The location (an empty one: the default with "<project> trend"), format, append and aggregate
    // time; with a surrounding also the measurement set of the ids.
    void ToParameters(ActionFunctionSurrounding* surrounding, UnattendedTrendRecorderParameters& out) const;

    int recordingEnabled = 0;
    CString location;
    int fileFormat = 0;
    int append = 1;
    std::vector<ThermoProbeMeasurementId> measurements;
    double aggregateTimeS;
    CString startTriggerId;
    CString stopTriggerId;
};
} // namespace quarnet
