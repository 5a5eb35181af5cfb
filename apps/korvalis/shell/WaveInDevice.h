#pragma once
// Records from a wave input device into a CWave with two buffers kept queued at the device.

#include "korvalis/shell/WaveWindow.h"
#include "win/WaveDevice.h"

namespace quarnet
{
class CWave;

class CWaveInDevice : public CWaveWindow
{
public:
    CWaveInDevice() = default;
    ~CWaveInDevice() override;

    // Creates the notification window if needed. When no device is open, opens the given
    // device with the format; when one is open, only asks whether the format is supported.
    BOOL Open(UINT deviceId, const WAVEFORMATEX& format);
    // Makes sure a device is open (the wave mapper with the wave's format when none is), then
    // queues two zeroed buffers of `bufferSize` bytes for the wave and starts recording. On any
    // failure nothing stays queued or allocated.
    BOOL Record(CWave* wave, DWORD bufferSize);
    // Resets the device and frees both buffers. The recording ends with the last full buffer.
    void Stop();
    // The owner's last step after Stop: closes the device and destroys the window, so that the
    // notifications of the buffers handed back by the reset are never handled.
    void Close();

    HWAVEIN GetHandle() const { return m_hWaveIn; }

protected:
    void OnWaveMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    WAVEHDR* NewBuffer(DWORD_PTR wave) const;
    bool Queue(WAVEHDR* header);
    void FreeBuffer(WAVEHDR* header);
    void OnWimData(WAVEHDR* header);

    HWAVEIN m_hWaveIn = nullptr;
    DWORD m_bufferSize = 0;
    WAVEHDR* m_headers[2] = {nullptr, nullptr};
};
} // namespace quarnet
