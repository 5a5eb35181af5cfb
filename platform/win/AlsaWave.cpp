#include "win/AlsaWave.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quarnet::win
{
namespace
{
bool IsAlsaPcm(const WAVEFORMATEX& f)
{
    return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels >= 1 && f.nChannels <= 2 &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= 4000 &&
           f.nSamplesPerSec <= 192000 && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
           f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

class SystemPcm : public AlsaPcm
{
public:
    explicit SystemPcm(snd_pcm_t* pcm) : m_pcm(pcm) {}
    ~SystemPcm() override
    {
        snd_pcm_drop(m_pcm);
        snd_pcm_close(m_pcm);
    }
    long ReadFrames(void* data, unsigned long frames) override { return snd_pcm_readi(m_pcm, data, frames); }
    long WriteFrames(const void* data, unsigned long frames) override { return snd_pcm_writei(m_pcm, data, frames); }
    int Recover(int error) override { return snd_pcm_recover(m_pcm, error, 1); }

private:
    snd_pcm_t* m_pcm;
};

class SystemApi : public AlsaApi
{
public:
    std::vector<std::string> Devices(bool capture) override
    {
        // Every card's PCM devices that can stream in the asked direction, behind "default"
        // (the sound server's or the first card's device), which the wave mapper then takes.
        std::vector<std::string> names;
        snd_pcm_info_t* info = nullptr;
        if (snd_pcm_info_malloc(&info) < 0)
            return names;
        int card = -1;
        while (snd_card_next(&card) == 0 && card >= 0)
        {
            snd_ctl_t* ctl = nullptr;
            if (snd_ctl_open(&ctl, ("hw:" + std::to_string(card)).c_str(), 0) < 0)
                continue;
            int device = -1;
            while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0)
            {
                snd_pcm_info_set_device(info, static_cast<unsigned>(device));
                snd_pcm_info_set_subdevice(info, 0);
                snd_pcm_info_set_stream(info, capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK);
                if (snd_ctl_pcm_info(ctl, info) >= 0)
                    names.push_back("plughw:" + std::to_string(card) + "," + std::to_string(device));
            }
            snd_ctl_close(ctl);
        }
        snd_pcm_info_free(info);
        if (!names.empty())
            names.insert(names.begin(), "default");
        return names;
    }

    std::unique_ptr<AlsaPcm> Open(const std::string& name, bool capture, unsigned bits, unsigned channels,
                                  unsigned rate) override
    {
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, name.c_str(), capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                         SND_PCM_NONBLOCK) < 0)
            return nullptr;
        const snd_pcm_format_t format = bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
        // Half a second of device buffer: the layer is pumped every few milliseconds.
        if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate, 1, 500000) < 0)
        {
            snd_pcm_close(pcm);
            return nullptr;
        }
        if (capture)
            snd_pcm_start(pcm);
        return std::make_unique<SystemPcm>(pcm);
    }
};

// One wave device over an opened PCM; counts itself so the backend's pump runs while it lives.
class AlsaStream : public WaveStream
{
public:
    AlsaStream(std::unique_ptr<AlsaPcm> pcm, size_t frameBytes, std::atomic<int>& open)
        : m_pcm(std::move(pcm)), m_frameBytes(frameBytes), m_open(open)
    {
        ++m_open;
    }
    ~AlsaStream() override { --m_open; }

    size_t Read(void* data, size_t size) override
    {
        return Move(size, [&](unsigned long frames) { return m_pcm->ReadFrames(data, frames); });
    }
    size_t Write(const void* data, size_t size) override
    {
        // A buffer whose length is no whole number of frames ends in a part frame that cannot be
        // played; it is taken as played, so the buffer still comes back.
        if (size < m_frameBytes && !m_failed)
            return size;
        return Move(size, [&](unsigned long frames) { return m_pcm->WriteFrames(data, frames); });
    }
    bool Failed() const override { return m_failed; }

private:
    template <class Transfer> size_t Move(size_t size, Transfer transfer)
    {
        const unsigned long frames = static_cast<unsigned long>(size / m_frameBytes);
        if (m_failed || frames == 0)
            return 0;
        // An overrun, underrun or suspend is recovered from once per call; anything else (the
        // device was unplugged, the driver failed) ends the device.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            const long got = transfer(frames);
            if (got >= 0)
                return static_cast<size_t>(got) * m_frameBytes;
            if (got == -EAGAIN)
                return 0;
            if ((got != -EPIPE && got != -ESTRPIPE && got != -EINTR) || m_pcm->Recover(static_cast<int>(got)) < 0)
                break;
        }
        m_failed = true;
        return 0;
    }

    std::unique_ptr<AlsaPcm> m_pcm;
    size_t m_frameBytes;
    std::atomic<int>& m_open;
    bool m_failed = false;
};

std::atomic<int> g_unpumped{0}; // open streams of backends whose buffers the caller moves
} // namespace

// Moves the buffers of the machine's devices while any is open, as a driver's thread would.
class AlsaWaveBackend::Pump
{
public:
    Pump() : m_thread([this] { Run(); }) {}
    ~Pump()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    std::atomic<int>& Open() { return m_open; }
    void Wake() { m_wake.notify_all(); }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_quit)
        {
            if (m_open == 0)
            {
                m_wake.wait_for(lock, std::chrono::milliseconds(200));
                continue;
            }
            lock.unlock();
            ProcessWaveDevices();
            lock.lock();
            m_wake.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_quit; });
        }
    }

    std::atomic<int> m_open{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_quit = false;
    std::thread m_thread;
};

AlsaApi& SystemAlsa()
{
    static SystemApi api;
    return api;
}

AlsaWaveBackend::AlsaWaveBackend(AlsaApi& api, bool ownThread)
    : m_api(api), m_pump(ownThread ? std::make_unique<Pump>() : nullptr), m_capture(api.Devices(true)),
      m_playback(api.Devices(false))
{
}

AlsaWaveBackend::~AlsaWaveBackend() = default;

UINT AlsaWaveBackend::DeviceCount(bool input) const
{
    return static_cast<UINT>((input ? m_capture : m_playback).size());
}

std::string AlsaWaveBackend::DeviceName(bool input, UINT device) const
{
    const std::vector<std::string>& names = input ? m_capture : m_playback;
    return device < names.size() ? names[device] : std::string();
}

bool AlsaWaveBackend::SupportsFormat(bool input, UINT device, const WAVEFORMATEX& format) const
{
    // ALSA's plug layer converts rates and channel counts, so every device takes the PCM formats
    // the wave layer knows; whether the hardware can open now is the open's answer.
    return device < DeviceCount(input) && IsAlsaPcm(format);
}

std::unique_ptr<WaveStream> AlsaWaveBackend::Open(bool input, UINT device, const WAVEFORMATEX& format)
{
    if (!SupportsFormat(input, device, format))
        return nullptr;
    const std::string& name = (input ? m_capture : m_playback)[device];
    auto pcm = m_api.Open(name, input, format.wBitsPerSample, format.nChannels, format.nSamplesPerSec);
    if (!pcm)
        return nullptr;
    auto stream =
        std::make_unique<AlsaStream>(std::move(pcm), format.nBlockAlign, m_pump ? m_pump->Open() : g_unpumped);
    if (m_pump)
        m_pump->Wake();
    return stream;
}

bool InstallSystemWaveBackend()
{
    // Kept for the whole run (never destroyed), like the layer that points at it.
    static AlsaWaveBackend* backend = nullptr;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (!backend)
    {
        const bool any = !SystemAlsa().Devices(true).empty() || !SystemAlsa().Devices(false).empty();
        if (!any)
            return false;
        backend = new AlsaWaveBackend(SystemAlsa(), true);
    }
    SetWaveBackend(backend);
    return true;
}
} // namespace quarnet::win
