#pragma once
// An ALSA-shaped sound card for tests: one capture and one playback PCM, "default". Capture
// hands out the bytes it is given a few frames per call, with "nothing now" (-EAGAIN) between
// calls as a non-blocking device does; it can overrun once (-EPIPE, recoverable) and vanish
// (-ENODEV) after a number of bytes, as an unplugged USB microphone does. Playback keeps what it
// is given.

#include "win/AlsaWave.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace quarnet::test
{
class FakeAlsa : public win::AlsaApi
{
public:
    std::string capture;              // what the microphone hears
    size_t delivered = 0;             // bytes of `capture` handed out so far
    size_t vanishAfter = SIZE_MAX;    // the device is gone once this many bytes were handed out
    size_t overrunAt = SIZE_MAX;      // one overrun once this many bytes were handed out
    std::string played;               // what the speaker was given
    std::vector<std::string> opened;  // "capture|playback bits channels rate" per open
    unsigned long framesPerCall = 97; // at most this many frames move per call

    std::vector<std::string> Devices(bool) override { return {"default"}; }

    std::unique_ptr<win::AlsaPcm> Open(const std::string& name, bool captureStream, unsigned bits, unsigned channels,
                                       unsigned rate) override
    {
        if (name != "default")
            return nullptr;
        opened.push_back(std::string(captureStream ? "capture " : "playback ") + std::to_string(bits) + " " +
                         std::to_string(channels) + " " + std::to_string(rate));
        return std::make_unique<Pcm>(*this, bits / 8 * channels);
    }

private:
    class Pcm : public win::AlsaPcm
    {
    public:
        Pcm(FakeAlsa& card, size_t frameBytes) : m_card(card), m_frameBytes(frameBytes) {}
        long ReadFrames(void* data, unsigned long frames) override
        {
            if (m_card.delivered >= m_card.vanishAfter)
                return -ENODEV;
            if (++m_calls % 2 == 0)
                return -EAGAIN;
            if (!m_overran && m_card.delivered >= m_card.overrunAt)
            {
                m_overran = true;
                return -EPIPE;
            }
            const size_t limit = std::min(m_card.capture.size(), m_card.vanishAfter);
            const size_t n =
                std::min<size_t>({frames, m_card.framesPerCall, (limit - m_card.delivered) / m_frameBytes});
            if (n == 0)
                return -EAGAIN;
            std::memcpy(data, m_card.capture.data() + m_card.delivered, n * m_frameBytes);
            m_card.delivered += n * m_frameBytes;
            return static_cast<long>(n);
        }
        long WriteFrames(const void* data, unsigned long frames) override
        {
            const size_t n = std::min(frames, m_card.framesPerCall);
            m_card.played.append(static_cast<const char*>(data), n * m_frameBytes);
            return static_cast<long>(n);
        }
        int Recover(int error) override { return error == -EPIPE ? 0 : error; }

    private:
        FakeAlsa& m_card;
        size_t m_frameBytes;
        unsigned m_calls = 0;
        bool m_overran = false;
    };
};
} // namespace quarnet::test
