#pragma once
// The "Trend Recorder" pane of the automation panel: "Waiting", "Recording" or "Error" in colour and
// the file being written. It follows the unattended trend recorder of automation mode and shows its
// pane while a trend recorder is attached to a supply.

#include "korvalis/automation/RecorderStatusPane.h"
#include "korvalis/probes/UnattendedTrendRecorder.h"

namespace quarnet
{
class UnattendedTrendRecorderStatusDialog : public RecorderStatusPane, public UnattendedTrendRecorderEventSink
{
public:
    static constexpr UINT IDD = 422;
    enum : UINT
    {
        kStatus = 443,
        kLocation = 417,
    };
    // The automation panel's pane that holds the window.
    static constexpr int kPaneId = 7;
    enum State : int
    {
        stateWaiting = 0,
        stateRecording = 1,
        stateError = 2,
    };

    UnattendedTrendRecorderStatusDialog();
    ~UnattendedTrendRecorderStatusDialog() override;

    // Modeless, as a child of the parent.
    BOOL Create(CWnd* parent);

    void SetState(int state);
    int GetState() const { return m_state; }

    // UnattendedTrendRecorderEventSink
    void OnRecorderCreated(UnattendedTrendRecorder& recorder) override;
    void OnRecorderDestroyed(UnattendedTrendRecorder& recorder) override;
    void OnRecordingStarted(UnattendedTrendRecorder& recorder) override;
    void OnRecordingStopped(UnattendedTrendRecorder& recorder, int reason) override;
    void OnFileStarted(UnattendedTrendRecorder& recorder, const CString& path) override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Unsubscribe();

    int m_state = stateWaiting;
    bool m_subscribed = false;
};
} // namespace quarnet
