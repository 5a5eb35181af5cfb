#pragma once
// Plays CWave objects through the wave output device. One object serves the whole program
// (ProgramWaveOutDevice); a playback starts only while no buffers of another are queued.

#include "korvalis/shell/WaveWindow.h"
#include "win/WaveDevice.h"

#include <vector>

namespace quarnet
{
class CWave;

class CWaveOutDevice : public CWaveWindow
{
public:
    CWaveOutDevice() = default;
    ~CWaveOutDevice() override;

    // Opens the wave mapper with the wave's format (or, when open, asks whether it is
    // supported) and queues every block of the wave. Fails when the format is refused, the wave
    // has no blocks, or buffers of an earlier playback are still queued; returns FALSE at the
    // first buffer that cannot be queued (those queued before it still play).
    BOOL Play(CWave* wave);
    // Stops playback, frees every buffer header, closes the device and destroys the window.
    void Close();

    HWAVEOUT GetHandle() const { return m_hWaveOut; }
    int GetQueuedCount() const { return m_queued; }

protected:
    void OnWaveMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnWomDone(WAVEHDR* header);

    HWAVEOUT m_hWaveOut = nullptr;
    int m_queued = 0;
    std::vector<WAVEHDR*> m_headers; // of the current playback
};

// The output device of the program, built on first use and destroyed at exit.
CWaveOutDevice& ProgramWaveOutDevice();
} // namespace quarnet
