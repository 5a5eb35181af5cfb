#pragma once
// The common part of the two camera link dialogs (the connection setup and the acquisition
// parameters of a running supply): the acquisition and processing rates with their units, the
// averaging, the history length and its duration, and the "More" area that holds the processing
// rate and the averaging. Both dialog templates use the control numbers below.

#include "afx/Dialog.h"
#include "basalt/DialogItemSpinHost.h"
#include "basalt/DoubleSpinButtonCtrl.h"
#include "basalt_desk/WindowCollapser.h"

struct NMHDR;

namespace quarnet
{
class CameraLinkSettings;

class CameraLinkDialogCommonBase : public CDialog
{
public:
    enum
    {
        IDC_FRAME_RATE = 371,
        IDC_FRAME_RATE_SPIN = 654,
        IDC_FRAME_RATE_UNIT = 651,
        IDC_MORE = 814,
        IDC_PROCESSING_RATE = 372,
        IDC_PROCESSING_RATE_SPIN = 655,
        IDC_PROCESSING_RATE_UNIT = 653,
        IDC_AVERAGING_LABEL = 661,
        IDC_AVERAGING = 199,
        IDC_AVERAGING_FRAMES = 431,
        IDC_BUFFER_LENGTH = 658,
        IDC_BUFFER_LENGTH_SPIN = 656,
        IDC_BUFFER_DURATION = 430
    };
    // Row 0 is the acquisition frame rate, row 1 the processing rate.
    enum
    {
        kAcquisitionRow = 0,
        kProcessingRow = 1
    };

    CameraLinkDialogCommonBase(UINT templateId, CWnd* parent);
    ~CameraLinkDialogCommonBase() override;

    // The settings the controls show (DriverId untouched); false while the controls do not exist.
    bool ReadSettings(CameraLinkSettings& settings);
    // The limits of a row's rate in the unit: the processing rate is never faster than the
    // acquisition rate the dialog shows.
    void ComputeRateRange(int row, int unit, double& lower, double& upper);
    // The row's selected unit and its value.
    void ReadRate(int row, double& value, int& unit);

protected:
    // Translates the texts, binds the spins and registers the "More" area, collapsed. A derived
    // dialog then fills the controls: SetupRateRow for both rows, FillAveragingList,
    // SetupBufferSpin, SyncMoreArea and ShowBufferDuration.
    BOOL OnInitDialog() override;

    void SetupRateRow(int row, double value, int unit);
    void UpdateRateRange(int row);
    void FillAveragingList(int framesToAverage);
    void SetupBufferSpin(int frames);
    // Shows "More" (and ticks "+") when the processing differs from the acquisition.
    void SyncMoreArea();
    void ShowBufferDuration(int frames, double processingRate, int processingUnit);

    afx_msg void OnFrameRateChanged();
    afx_msg void OnFrameRateUnitChanged();
    afx_msg void OnProcessingRateChanged();
    afx_msg void OnProcessingRateUnitChanged();
    afx_msg void OnBufferLengthChanged();
    afx_msg void OnMoreClicked();
    afx_msg void OnFrameRateDeltaPos(NMHDR* header, LRESULT* result);
    afx_msg void OnProcessingRateDeltaPos(NMHDR* header, LRESULT* result);

    // Set while the dialog fills its own controls: the change handlers then do nothing.
    bool m_updating = false;
    // The collapsible areas; a derived dialog adds its own after OnInitDialog of this base.
    WindowCollapser& GetCollapser() { return m_collapser; }

    DECLARE_MESSAGE_MAP()

private:
    void ShowMore(bool show);
    void RefreshBufferDuration();
    UINT UnitListOf(int row) const { return row == kAcquisitionRow ? IDC_FRAME_RATE_UNIT : IDC_PROCESSING_RATE_UNIT; }

    CDialogItemSpinHost m_rateHosts[2];
    CDoubleSpinButtonCtrl m_rateSpins[2];
    WindowCollapser m_collapser;
    double m_processingValue = 0;
};
} // namespace quarnet
