#pragma once
// The unattended image recorder of automation mode: one image recorder armed with the project's
// start and stop triggers, attached to the live document's realtime supply whenever one is there
// and detached when it goes (the next supply continues the same running location, so file numbers
// go on). Its setup is kept in the project's section "UnattendedImageRecorder".

#include "basalt/EventSource.h"
#include "feedcore/FrameRateUnit.h"
#include "korvalis/acquisition/ImageRecorder.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "win/String.h"

#include <memory>

namespace quarnet
{
class ProcessControlSession;
class SettingsProfile;

// Observers: the recorder's own notifications, then its creation and destruction (the destroyed
// recorder, or null when a failed start discarded it).
class UnattendedImageRecorderEventSink : public ImageRecorderEventSink
{
public:
    virtual void OnImageRecorderCreated(ImageRecorder*) {}
    virtual void OnImageRecorderDestroyed(ImageRecorder*) {}
};

// The stored setup of the project's section "UnattendedImageRecorder".
struct UnattendedImageRecorderParameters
{
    int recordingEnabled = 0;
    int storeFramesSeparately = 0;
    CString location; // a location's path pattern; empty: the default location
    int changeSpeed = 0;
    double frameRate = 25.0;
    int frameRateUnit = e_FrameRateUnit_FPS;
    CString startTriggerId;
    CString stopTriggerId;
    int cycle = 1;
    int cyclesTogether = 0;
    int framesBefore = 0;
    int framesAfter = 0;

    // Missing values keep their defaults; a frame rate that is no number reads as 25.
    void Load(SettingsProfile& section);
    void Save(SettingsProfile& section) const;
    // The recorder's parameters without triggers: a new running location, the recording rate
    // (every processing frame unless the speed is changed), cycle and the frames around a recording.
    void ToRecorderParameters(ImageRecorderParameters& out) const;
};

class UnattendedImageRecorder : public EventSourceT<UnattendedImageRecorderEventSink>,
                                public AppMessageSubscriber,
                                public ImageRecorderEventSink
{
public:
    UnattendedImageRecorder();
    ~UnattendedImageRecorder() override;
    UnattendedImageRecorder(const UnattendedImageRecorder&) = delete;
    UnattendedImageRecorder& operator=(const UnattendedImageRecorder&) = delete;

    // Makes the recorder and attaches it to the live supply when there is one. Throws
    // CCustomException "Image recorder is already running." while one exists, and the recorder's
    // error when attaching fails (the recorder is discarded then).
    void Start(const ImageRecorderParameters& parameters);
    // Detaches and deletes the recorder; logged once.
    void Stop();

    ImageRecorder* GetRecorder() const { return m_recorder.get(); }

    // A document's supply coming (24, 54) and going (25, 55).
    void OnAppMessage(const AppMessage& message) override;

    // ImageRecorderEventSink: passed on to the observers (the pause change is not).
    void OnStarted(ImageRecorder* recorder) override;
    void OnStopped(ImageRecorder* recorder) override;
    void OnRecordingStarted(ImageRecorder* recorder) override;
    void OnRecordingStopped(ImageRecorder* recorder, int framesAfterPending) override;
    void OnRecordingAfterStopFinished(ImageRecorder* recorder) override;
    void OnFileChanged(ImageRecorder* recorder, const CString& path) override;
    void OnFrameRate(ImageRecorder* recorder, double fps) override;
    // After the observers saw it the recording ends at once, without frames after the stop, and
    // with cycle the start trigger is armed again. The recorder looks at its target before each
    // start the trigger asks for (ImageRecorder::SetLookBeforeTriggeredStart): a full or read-only
    // target costs that look per signal and one repeated log entry, and the first signal once it
    // takes files again records.
    void OnError(ImageRecorder* recorder, const CString& message) override;

    // The id under which the recorder's errors fold into one repeated system-log entry.
    static constexpr int kLogId = 512;

private:
    std::unique_ptr<ImageRecorder> m_recorder;
};

// The automation start's step: starts the unattended recorder from the project's setup. True when
// recording is off or the recorder started; false after a logged failure (also an invalid
// location: an unattended start never waits for a click).
bool AutoStartUnattendedImageRecorder(ProcessControlSession& session);
} // namespace quarnet
