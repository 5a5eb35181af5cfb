#pragma once
// The image recorder dialog: records images of the live document by hand, in one of three modes
// (continuous from Start to Stop with frames before and after, a single capture of the current
// image, or a number of frames). It is modeless, open at most once, and belongs to the document
// whose realtime supply runs. Each mode has a handler that owns its controls' behaviour; the
// recording itself is the image recorder's.

#include "basalt/RefCount.h"
#include "basalt_desk/WindowCollapser.h"
#include "korvalis/acquisition/RecordingLocationBaseDialog.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <memory>

namespace quarnet
{
class ImageRecorder;
class ImageRecorderDialogHandler;
class ContinuousImageRecorderDialogHandler;
class NFramesImageRecorderDialogHandler;
class SingleImageRecorderDialogHandler;
class RunningRecordingLocation;
class ThermoDoc;
struct ImageRecorderParameters;

class ImageRecorderDialog : public RecordingLocationBaseDialog, public AppMessageSubscriber
{
public:
    static constexpr UINT IDD = 386;
    enum : int
    {
        kStoreSeparately = 459,
        kModeContinuous = 737,
        kModeSingle = 738,
        kModeNFrames = 739,
        kChangeSpeed = 625,
        kFrameRate = 372,
        kFrameRateSpin = 654,
        kFrameRateUnit = 651,
        kFramesBefore = 676,
        kFramesBeforeSpin = 657,
        kFramesAfter = 678,
        kFramesAfterSpin = 659,
        kBeforeDuration = 744,
        kAfterDuration = 745,
        kStart = 681,
        kStop = 108,
        kStatus = 443,
        kRate = 666,
        kSavePreview = 800,
        kCapture = 682,
        kFrameCount = 691,
        kFrameCountSpin = 700,
        kCaptureFrames = 683,
        kFramesStatus = 445,
        kFramesRate = 667,
        kSavedPath = 746,
        kFrameRateGroup = 713,
        kContinuousGroup = 740,
        kSingleGroup = 741,
        kNFramesGroup = 742
    };

    ImageRecorderDialog(ThermoDoc* document, CWnd* parent);
    ~ImageRecorderDialog() override;

    // The open dialog (null: none).
    static ImageRecorderDialog* GetOpen();
    ThermoDoc* GetDocument() const { return m_document; }
    // The selected mode (0 continuous, 1 single, 2 N frames; -1 none).
    int GetMode() const;
    // The recorder of the active mode (null: none).
    ImageRecorder* GetRecorder() const;
    const CRefcountPtr<RunningRecordingLocation>& GetRunningLocation() const { return m_running; }

    void OnAppMessage(const AppMessage& message) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnLocationChanged(const CRefcountPtr<RecordingLocation>& location) override;
    // The sample is the name the next recording gets.
    void ShowLocation() override;

private:
    friend class ImageRecorderDialogHandler;
    friend class ContinuousImageRecorderDialogHandler;
    friend class NFramesImageRecorderDialogHandler;
    friend class SingleImageRecorderDialogHandler;

    void LoadSettings();
    void SaveSettings();
    void FillRateControls(double rate, int unit);
    void SelectMode(int mode);
    void EnableCommonControls(bool recording);
    // The parameters of a recording of the current settings; prepares the running location.
    void BuildParameters(ImageRecorderParameters& parameters);
    double GetRecordingRate(int* unit) const;
    // Frames per second of the durations: the recording rate, else the acquisition's.
    double GetDurationRate() const;
    void ShowSavedPath(const CString& path);
    // The running location of the current location, made anew when there is none or the location
    // changed; its next index is searched once.
    void PrepareRunningLocation();
    // A recording or capture made its file: the next one moves on to the next free index, and the
    // sample name shows it.
    void MoveOn();
    // Errors of a recording: logged, and shown in one box after the notification has returned;
    // what the stop adds to a failure (what the file kept) joins the box still waiting.
    void ShowError(const CString& message);
    void Close();
    void SetModified() { m_modified = 1; }

    ThermoDoc* m_document;
    CRefcountPtr<RunningRecordingLocation> m_running;
    struct PendingError;
    std::shared_ptr<PendingError> m_pendingError;
    int m_modified = 0;
    WindowCollapser m_collapser;
    struct Controls;
    std::unique_ptr<Controls> m_controls;
    ImageRecorderDialogHandler* m_active = nullptr;
    std::unique_ptr<ImageRecorderDialogHandler> m_handlers[3];
};

// Command 33542: opens the dialog for the document with a running supply, focuses it when it is
// open for the document, or tells that acquisition must run first.
void OnImageRecorderCommand(ThermoDoc* document);
} // namespace quarnet
