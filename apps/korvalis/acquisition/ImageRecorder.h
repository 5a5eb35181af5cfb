#pragma once
// Records the live frames of the document into files. The recorder attaches to the document's
// realtime supply, takes its processing frames and stores those between a start and a stop
// (thinned to a recording frame rate when one is set) into a recording location: all frames of a
// recording into one sequence file, or each frame into a file of its own inside a folder per
// recording. Frames from before the start come from the document's frame history; frames after
// the stop can be added. Writing runs on the saver's own thread, so the main thread never waits
// for the disk.
//
// ImageRecorder talks to the supply, the triggers and the observers on the main thread; an
// ImageCollector owns the output of one attachment (Start to Stop) and decides about each frame.

#include "afx/Wnd.h"
#include "basalt/ErrorInfo.h"
#include "basalt/EventSource.h"
#include "basalt/RefCount.h"
#include "basalt/SieveSpeedByExternalClock.h"
#include "feedcore/ActionTrigger.h"
#include "feedcore/FrameRateUnit.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/acquisition/RecordingLocation.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace quarnet
{
class CKaloSqWriter;
class CPreloadImage;
class ImageCollector;
class ImageRecorder;
class PreloadImageOverlappedSaver;
class ThermoDoc;

struct ImageRecorderParameters
{
    CRefcountPtr<RunningRecordingLocation> location;     // must not be null
    double frameRate = 0;                                // frames per second; 0 records every processing frame
    e_FrameRateUnit frameRateUnit = e_FrameRateUnit_FPS; // how observers show rates
    int cycle = 0;                                       // after a stop, arm the start trigger again
    CRefcountPtr<ActionTrigger> startTrigger;            // null: only StartRecording starts
    CRefcountPtr<ActionTrigger> stopTrigger;             // null: only StopRecording stops
    int framesBefore = 0;                                // 0..100
    int framesAfter = 0;                                 // 0..100
};

// Observers of a recorder; every operation is empty by default.
class ImageRecorderEventSink
{
public:
    virtual ~ImageRecorderEventSink() = default;
    virtual void OnStarted(ImageRecorder*) {}
    virtual void OnStopped(ImageRecorder*) {}
    virtual void OnRecordingStarted(ImageRecorder*) {}
    // framesAfterPending 1 while frames after the stop are still being stored.
    virtual void OnRecordingStopped(ImageRecorder*, int /*framesAfterPending*/) {}
    virtual void OnRecordingAfterStopFinished(ImageRecorder*) {}
    virtual void OnPausedChanged(ImageRecorder*, int /*paused*/) {}
    // A sequence file or frames folder was opened (its path) or closed (empty text).
    virtual void OnFileChanged(ImageRecorder*, const CString& /*path*/) {}
    virtual void OnFrameRate(ImageRecorder*, double /*fps*/) {}
    virtual void OnError(ImageRecorder*, const CString& /*message*/) {}
};

class ImageCollectorEventSink
{
public:
    virtual ~ImageCollectorEventSink() = default;
    virtual void OnFileChanged(ImageCollector*, const CString& path) = 0;
    virtual void OnFrameRateMeasured(ImageCollector*, double fps) = 0;
    virtual void OnRecordingAfterStopFinished(ImageCollector*) = 0;
    virtual void OnError(ImageCollector*, const CString& message) = 0;
};

// The output of one attachment. Throws a CException (allocated; the catcher deletes it) when the
// location is missing or invalid or its directory cannot be created.
class ImageCollector : public EventSourceT<ImageCollectorEventSink>
{
public:
    ImageCollector(ThermoDoc* document, const ImageRecorderParameters& parameters);
    ~ImageCollector() override;
    ImageCollector(const ImageCollector&) = delete;
    ImageCollector& operator=(const ImageCollector&) = delete;

    void StartRecording();
    void StopRecording(bool keepFramesAfter);
    void SetPaused(bool paused);
    bool IsRecording() const { return m_recording != 0; }
    bool IsRecordingAfterStop() const { return !m_recording && m_framesAfterLeft > 0; }
    bool IsPaused() const { return m_paused != 0; }
    // Whether the frame was handed to the saver.
    bool OnFrame(const CRefcountPtr<CPreloadImage>& image);
    // Ends the attachment's output: the recording stops, every pending write is done and an open
    // file is closed; what failed is then left for TakeErrors.
    void Finish();
    // Sends what failed since the last report (the collector's, the saver's and a file's close
    // errors) as one OnError; TakeErrors hands it out instead and forgets it.
    void ReportErrors();
    CString TakeErrors();
    // Whether the location's folder can take a recording now, looked at without writing anything:
    // a missing folder is made (as the first recording makes it), a new file must be allowed in
    // it, and a frame of frameBytes must fit (on the volume and under the process's file size
    // limit). Empty when it can; otherwise "Cannot record into '<folder>': <the system's reason>.",
    // the same text for as long as the folder fails the same way. Keeps no state.
    CString LookAtTarget(uint64_t frameBytes) const;

    // A file or folder as the system knows it, by device and inode.
    struct FileIdentity
    {
        uint64_t device = 0;
        uint64_t inode = 0;
        bool known = false;
    };

private:
    bool SaveFrame(const CRefcountPtr<CPreloadImage>& image, bool thin);
    void SaveFramesBefore();
    void CloseIfDone();
    // Waits for the pending writes, then closes the sequence file (its failure kept) or leaves
    // the frames folder. An output that kept no frame goes with the collection saved for it, and
    // its name is handed out again; one that was removed while it was recorded is told, and
    // nothing that stands at its path now is touched.
    void CloseOutput();
    // What became of the frames folder: e_FileDiscarded after removing the folder made for the
    // recording when nothing but its collection stands in it, e_FileLost when its path names
    // something else now.
    CKaloSqWriter::e_Fate CloseFolder();
    // Removes the collection saved for the output while its path still names the file saved.
    void RemoveCollection();
    void OpenSequence(const CRefcountPtr<CPreloadImage>& image);
    void PrepareFolder(const CRefcountPtr<CPreloadImage>& image);
    void SaveCollection(const CString& path);
    void ReportRate();
    bool HasFlag(int mask) const;

    ThermoDoc* m_document;
    ImageRecorderParameters m_parameters;
    int m_recording = 0;
    int m_restartRate = 1;
    int m_paused = 0;
    CRefcountPtr<CKaloSqWriter> m_writer;
    int m_folderReady = 0;
    std::unique_ptr<PreloadImageOverlappedSaver> m_saver;
    CSieveSpeedByExternalClock m_sieve;
    int m_framesAfterLeft = 0;
    IErrorInfo m_error;
    CString m_closeError;
    // The open output: the sequence file or frames folder, and the collection saved for it; why
    // the collection could not be saved, told once the output has kept a frame.
    CString m_outputPath;
    CString m_collectionPath;
    CString m_collectionError;
    // The frames folder and the collection as they were made, and the frames handed over for the
    // output.
    FileIdentity m_outputIdentity;
    FileIdentity m_collectionIdentity;
    size_t m_outputFrames = 0;
    // The last failure sent to the observers.
    CString m_reported;
};

// Recorder states shared by its users and the state texts.
enum e_ImageRecorderState
{
    e_RecorderNone = 0,
    e_RecorderNotStarted = 1,
    e_RecorderWaiting = 2,
    e_RecorderRecording = 3,
    e_RecorderAfterStop = 4,
    e_RecorderPaused = 5,
    e_RecorderError = 6
};
CString GetImageRecorderStateName(int state);
void GetImageRecorderStateColors(int state, COLORREF& text, COLORREF& background);

class ImageRecorder : public CWnd,
                      public IErrorInfo,
                      public EventSourceT<ImageRecorderEventSink>,
                      public RealtimeSupplyEventSink,
                      public ActionTriggerListener,
                      public ImageCollectorEventSink
{
public:
    // Brings trigger notifications from other threads to the main thread.
    static constexpr UINT kTriggerMessage = 1225;

    explicit ImageRecorder(const ImageRecorderParameters& parameters);
    ~ImageRecorder() override;
    ImageRecorder(const ImageRecorder&) = delete;
    ImageRecorder& operator=(const ImageRecorder&) = delete;

    // Attaches to the supply and arms the start trigger; false with the reason as last error.
    bool Start(ThermoDoc* document, RealtimeSupply* supply);
    void Stop();
    void StartRecording();
    void StopRecording(bool keepFramesAfter);
    void SetPaused(bool paused);

    bool IsStarted() const { return m_collector != nullptr; }
    bool IsRecording() const;
    bool IsRecordingAfterStop() const;
    bool IsPaused() const;
    int GetState() const;
    const ImageRecorderParameters& GetParameters() const { return m_parameters; }
    // For a user whom nobody watches (automation): before each start the start trigger asks for,
    // the target is looked at (ImageCollector::LookAtTarget). A target that cannot take the
    // recording is told as OnError, with the same text for as long as it fails the same way, and
    // the start trigger is armed again instead: no file is attempted, and the first signal once
    // the target takes files again starts the recording.
    void SetLookBeforeTriggeredStart(bool look) { m_lookBeforeStart = look; }

    CString GetLastError() const override { return IErrorInfo::GetLastError(); }

    // Supply.
    void OnFramePresented(RealtimeSupply* supply, const PresentedFrameInfo& info) override;
    void OnStatistics(RealtimeSupply* supply, const AcquisitionStatisticsData& data) override;
    // Triggers, from any thread.
    void OnTrigger(ActionTrigger* trigger, void* context) override;
    void OnTriggerError(ActionTrigger* trigger, void* context, const CString& message) override;
    // Collector.
    void OnFileChanged(ImageCollector*, const CString& path) override;
    void OnFrameRateMeasured(ImageCollector*, double fps) override;
    void OnRecordingAfterStopFinished(ImageCollector*) override;
    void OnError(ImageCollector*, const CString& message) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct TriggerNote
    {
        ActionTrigger* trigger = nullptr;
        bool error = false;
        CString message;
    };
    bool OnMainThread() const;
    // Around calls into the collector whose notifications may stop the recorder: a collector
    // detached meanwhile goes when the outermost call is done.
    void EnterCollector();
    void LeaveCollector();
    void HandleTrigger(ActionTrigger* trigger);
    void HandleTriggerError(const CString& message);

    ImageRecorderParameters m_parameters;
    ThermoDoc* m_document = nullptr;
    RealtimeSupply* m_supply = nullptr;
    std::unique_ptr<ImageCollector> m_collector;
    int m_saverMeasuredRate = 0;
    // A collector detached during a call into it goes when the call is done.
    int m_collectorCalls = 0;
    std::unique_ptr<ImageCollector> m_retired;
    DWORD m_mainThread = 0;
    bool m_lookBeforeStart = false;
    // The size of the last processing frame, for the look at the target.
    uint64_t m_frameBytes = 0;
    std::mutex m_notesLock;
    std::deque<TriggerNote> m_notes; // posted to the window, in order
};
} // namespace quarnet
