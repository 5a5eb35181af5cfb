#pragma once
// The "Image Recorder" pane of the automation panel: the unattended image recorder's state in its
// colours, the recording frame rate and the file being written. The pane shows while automation
// mode has a recorder.

#include "korvalis/acquisition/UnattendedImageRecorder.h"
#include "korvalis/automation/RecorderStatusPane.h"

namespace quarnet
{
class UnattendedRecorderStatusDialog : public RecorderStatusPane, public UnattendedImageRecorderEventSink
{
public:
    static constexpr UINT IDD = 388;
    enum : UINT
    {
        kStatus = 443,
        kRate = 666,
        kFile = 417,
    };
    // The automation panel's pane that holds the window.
    static constexpr int kPaneId = 6;

    UnattendedRecorderStatusDialog();
    ~UnattendedRecorderStatusDialog() override;

    // Modeless, as a child of the parent.
    BOOL Create(CWnd* parent);

    // One of the recorder states (e_ImageRecorderState).
    void SetState(int state);
    int GetState() const { return m_state; }

    // UnattendedImageRecorderEventSink
    void OnImageRecorderCreated(ImageRecorder* recorder) override;
    void OnImageRecorderDestroyed(ImageRecorder* recorder) override;
    void OnStarted(ImageRecorder* recorder) override;
    void OnStopped(ImageRecorder* recorder) override;
    void OnRecordingStarted(ImageRecorder* recorder) override;
    void OnRecordingStopped(ImageRecorder* recorder, int framesAfterPending) override;
    void OnRecordingAfterStopFinished(ImageRecorder* recorder) override;
    void OnFileChanged(ImageRecorder* recorder, const CString& path) override;
    void OnFrameRate(ImageRecorder* recorder, double fps) override;
    void OnError(ImageRecorder* recorder, const CString& message) override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Unsubscribe();

    int m_state = e_RecorderNone;
    bool m_subscribed = false;
};
} // namespace quarnet
