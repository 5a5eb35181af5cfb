#pragma once
// Wave devices over ALSA. The few PCM calls the backend makes sit behind AlsaApi, so tests can
// stand an ALSA-shaped device in for the machine's sound card.

#include "win/WaveDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace quarnet::win
{
// One opened PCM stream, non-blocking, interleaved frames.
class AlsaPcm
{
public:
    virtual ~AlsaPcm() = default;
    // As snd_pcm_readi/snd_pcm_writei: frames moved, or a negative errno (-EAGAIN: nothing now;
    // -EPIPE: overrun or underrun; -ENODEV, -EBADFD, -EIO: the device is gone).
    virtual long ReadFrames(void* data, unsigned long frames) = 0;
    virtual long WriteFrames(const void* data, unsigned long frames) = 0;
    // As snd_pcm_recover: 0 when the stream runs again after `error`, else a negative errno.
    virtual int Recover(int error) = 0;
};

class AlsaApi
{
public:
    virtual ~AlsaApi() = default;
    // The PCM names to open for capture or playback, in device-id order; empty without a device.
    virtual std::vector<std::string> Devices(bool capture) = 0;
    // Opens the PCM with interleaved samples of 8 (unsigned) or 16 (signed little-endian) bits;
    // null when it cannot be opened with that format.
    virtual std::unique_ptr<AlsaPcm> Open(const std::string& name, bool capture, unsigned bits, unsigned channels,
                                          unsigned rate) = 0;
};

// The machine's ALSA library.
AlsaApi& SystemAlsa();

// Wave devices over the PCMs the API lists (device id = index in that list, the wave mapper
// takes the first that accepts the format). The device lists are read once, at construction.
// A PCM that fails beyond recovery ends its device: the buffers queued are handed back with what
// they hold and later buffers are refused. With `ownThread` a thread of the backend moves the
// buffers (ProcessWaveDevices) while any of its devices is open; without it the caller does.
class AlsaWaveBackend : public WaveBackend
{
public:
    explicit AlsaWaveBackend(AlsaApi& api, bool ownThread = false);
    ~AlsaWaveBackend() override;
    UINT DeviceCount(bool input) const override;
    bool SupportsFormat(bool input, UINT device, const WAVEFORMATEX& format) const override;
    // The PCM's name.
    std::string DeviceName(bool input, UINT device) const override;
    std::unique_ptr<WaveStream> Open(bool input, UINT device, const WAVEFORMATEX& format) override;

private:
    class Pump;
    AlsaApi& m_api;
    std::unique_ptr<Pump> m_pump;
    std::vector<std::string> m_capture;
    std::vector<std::string> m_playback;
};

// Installs an ALSA backend over the machine's sound devices when it has any; without one the
// layer keeps its backend (none: no sound device). Returns whether it installed one.
bool InstallSystemWaveBackend();
} // namespace quarnet::win
