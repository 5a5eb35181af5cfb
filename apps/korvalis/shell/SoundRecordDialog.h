#pragma once
// The "Record Sound" dialog: records a voice comment for the image on show. It lists the wave
// input devices with the standard formats each takes, shows the input level on a VU meter while it
// is open, records into a wave, plays the recording back and hands it to the caller on OK.

#include "afx/Dialog.h"
#include "korvalis/shell/Meter.h"
#include "korvalis/shell/Wave.h"
#include "korvalis/shell/WaveInDevice.h"
#include "win/WaveDevice.h"

#include <functional>
#include <memory>
#include <vector>

namespace quarnet
{
class CSoundRecordDialog : public CDialog, public CWaveNotifyObj
{
public:
    enum
    {
        IDD = 120,
        kSource = 102,
        kFormat = 105,
        kRecord = 106,
        kPlay = 107,
        kStop = 108,
        kMeterPlace = 109,
        kFormatLabel = 239,
        kSourceLabel = 240,
        kDetails = 241,
        kLess = 242
    };
    enum State
    {
        Idle = 0,
        Monitoring = 1,
        Playing = 2,
        Recording = 3
    };

    // One of the twelve standard formats: its capability bit, the PCM format and its label.
    struct FormatEntry
    {
        DWORD bit;
        DWORD samplesPerSec;
        WORD bits;
        WORD channels;
        const char* label;
    };
    static const FormatEntry kFormats[12];
    // The label of a format bit; "Unknown" for any other value.
    static const char* FormatLabel(DWORD bit);
    // The PCM format of a format bit (tag 1, bytes per second = rate x block alignment); false for
    // another value.
    static bool MakeFormat(DWORD bit, WAVEFORMATEX& format);
    // The block's level: its largest sample magnitude (16 bits |s|; 8 bits |b - 128| x 256), at
    // most 32767. A trailing byte that makes no whole 16-bit sample is left out.
    static int BlockLevel(const WAVEFORMATEX& format, const char* samples, DWORD bytes);

    explicit CSoundRecordDialog(CWnd* parent = nullptr);
    ~CSoundRecordDialog() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void NewData(CWave* wave, CWaveBlock* block) override;
    void EndPlayback(CWave* wave) override;

    void SetState(int state);
    int GetState() const { return m_state; }
    // After IDOK: the recording (null when nothing was recorded), now the caller's.
    std::unique_ptr<CWave> TakeRecording();
    CWave* GetRecording() const { return m_recorded.get(); }
    CVUMeter& GetMeter() { return m_meter; }

protected:
    afx_msg void OnRecord();
    afx_msg void OnStop();
    afx_msg void OnPlay();
    afx_msg void OnDetails();
    afx_msg void OnLess();
    afx_msg void OnSourceChange();
    afx_msg void OnFormatChange();
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT item);
    DECLARE_MESSAGE_MAP()

private:
    bool FillSourceList();
    void FillFormatList();
    void UpdateButtons();
    void ShowDetails(bool show);
    const WAVEINCAPS* SelectedSource() const;
    DWORD SelectedFormat() const;

    CVUMeter m_meter;
    CWaveInDevice m_inDevice;
    CWave m_monitor;
    std::unique_ptr<CWave> m_recorded;
    int m_state = Idle;
    std::vector<WAVEINCAPS> m_sources;
    CRect m_fullRect;
    CRect m_collapsedRect;
};

// The recorder for a sound to be saved at path: IDOK with the recording made (possibly none),
// else IDCANCEL. Tests stand in for the recorder's window through the runner.
using SoundRecordRunner = std::function<INT_PTR(CWnd* parent, const CString& path, std::unique_ptr<CWave>& recording)>;
INT_PTR RunSoundRecordDialog(CWnd* parent, const CString& path, std::unique_ptr<CWave>& recording);
// Installs the runner (null: the dialog above); answers the previous one.
SoundRecordRunner SetSoundRecordRunner(SoundRecordRunner runner);
} // namespace quarnet
