#pragma once
// The dialogs of video exports: the file and frame rate of a new video, and the frame rate alone.
// Rates are kept within 1 to 100 frames per second; a rate the user types outside that range, or
// that is no number, is brought into it.

#include "afx/Dialog.h"
#include "win/String.h"

namespace quarnet
{
class CDialogFrameRate : public CDialog
{
public:
    enum : UINT
    {
        IDD = 9210,
        IDC_RATE = 7601,
        IDC_LABEL = 7602
    };
    static constexpr double kMinRate = 1;
    static constexpr double kMaxRate = 100;

    // wholeRates: the rate is a whole number of frames per second.
    CDialogFrameRate(double proposal, bool wholeRates, CWnd* parent = nullptr);

    double GetRate() const { return m_rate; }
    // The rate of a typed text, within the range (whole when asked); the proposal for no number.
    static double ParseRate(const CString& text, double proposal, bool wholeRates);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    double m_rate;
    bool m_whole;
};

// The frame rate of a video; true with the rate after OK.
bool GetFrameRateUI(CWnd* parent, double proposal, double& framesPerSecond);
// The file of a new video (the save dialog with the filter, ".avi" added when no extension was
// typed), then its frame rate in whole frames per second; false on cancel of either.
bool SaveAviFileDialog(CWnd* parent, const CString& filter, int proposal, CString& path, int& framesPerSecond);
} // namespace quarnet
