/*
 * Runs the waveIn/waveOut functions over the ALSA backend with a fake sound card in place of
 * hardware. The fixture installs the backend, the tests queue buffers, and finished headers arrive
 * through a callback that collects them in a global list. Two tests pump the devices themselves,
 * which makes the order of events repeatable; the last one leaves the pumping to the backend's own
 * thread and waits. The card must outlive the backend, and the backend must be uninstalled before
 * it is destroyed.
 */
#include "win/AlsaWave.h"

#include "testsupport/FakeAlsa.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using quarnet::test::FakeAlsa;
using quarnet::win::AlsaWaveBackend;

namespace
{
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits)
{
    // The layer checks these derived fields against each other: 2 channels of 16 bits give 4 bytes
    // a frame, and at 44100 Hz 176400 bytes a second.
    const WORD align = static_cast<WORD>(channels * bits / 8);
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// Headers in the order they were handed back. There is no lock, so this suits only tests that call
// ProcessWaveDevices on their own thread.
std::vector<WAVEHDR*> g_done;

void Callback(HANDLE, UINT message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR)
{
    // Open and close notifications carry no header and are left out, so the list's size is the
    // number of finished buffers.
    if (message == WIM_DATA || message == WOM_DONE)
        g_done.push_back(reinterpret_cast<WAVEHDR*>(param1));
}

std::string Sound(size_t size)
{
    std::string s(size, '\0');
    // i * 13 alone repeats every 256 bytes; adding i / 256 shifts each block by one, so byte 0 is
    // 0 and byte 256 is 1. Data displaced by a whole block is then noticed.
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(i * 13 + i / 256);
    return s;
}

// Lets the device run: the fake moves a few frames per call, with idle calls between.
void LetDeviceRun(int calls = 400)
{
    for (int i = 0; i < calls; ++i)
        quarnet::win::ProcessWaveDevices();
}

class AlsaWave : public testing::Test
{
protected:
    void SetUp() override
    {
        // The list is global and would otherwise carry headers over from the previous test.
        g_done.clear();
        backend = std::make_unique<AlsaWaveBackend>(card);
        quarnet::win::SetWaveBackend(backend.get());
    }
    // Runs before the members are destroyed, so the layer never keeps a pointer to a dead backend.
    void TearDown() override { quarnet::win::SetWaveBackend(nullptr); }
    // Opens the input device, queues one header per buffer and starts it. The headers point into
    // the strings, so neither array may move or be resized until the buffers are back; `headers`
    // needs at least as many entries as `buffers`.
    HWAVEIN StartRecording(WAVEHDR* headers, std::vector<std::string>& buffers, const WAVEFORMATEX& f)
    {
        HWAVEIN h = nullptr;
        EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&Callback), 0, CALLBACK_FUNCTION),
                  (MMRESULT)MMSYSERR_NOERROR);
        for (size_t i = 0; i < buffers.size(); ++i)
        {
            headers[i].lpData = buffers[i].data();
            headers[i].dwBufferLength = static_cast<DWORD>(buffers[i].size());
            EXPECT_EQ(waveInPrepareHeader(h, &headers[i], sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
            EXPECT_EQ(waveInAddBuffer(h, &headers[i], sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
        }
        EXPECT_EQ(waveInStart(h), (MMRESULT)MMSYSERR_NOERROR);
        return h;
    }
    FakeAlsa card;
    // Declared after the card, and so destroyed before it.
    std::unique_ptr<AlsaWaveBackend> backend;
};

TEST_F(AlsaWave, RecordsThroughOverrunsAndPlaysInFormat)
{
    EXPECT_EQ(waveInGetNumDevs(), 1u);
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    const WAVEFORMATEX deep = Pcm(1, 44100, 24);
    // A query only asks about the format, which is why it needs no handle. It also leaves no entry
    // in the list of opened devices compared at the end.
    EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &deep, 0, 0, WAVE_FORMAT_QUERY), (MMRESULT)WAVERR_BADFORMAT);

    // 3000 bytes fill the three buffers exactly, so a byte lost or doubled around the overrun
    // shows in the comparison.
    card.capture = Sound(3000);
    card.overrunAt = 1200;
    const WAVEFORMATEX f = Pcm(2, 44100, 16);
    WAVEHDR headers[3] = {};
    std::vector<std::string> buffers(3, std::string(1000, '\0'));
    HWAVEIN in = StartRecording(headers, buffers, f);
    LetDeviceRun();
    ASSERT_EQ(g_done.size(), 3u);
    EXPECT_EQ(buffers[0] + buffers[1] + buffers[2], card.capture) << "an overrun is recovered from, nothing lost";
    for (const WAVEHDR& h : headers)
        EXPECT_EQ(h.dwBytesRecorded, 1000u);
    EXPECT_EQ(waveInClose(in), (MMRESULT)MMSYSERR_NOERROR);

    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&Callback), 0, CALLBACK_FUNCTION),
              (MMRESULT)MMSYSERR_NOERROR);
    // A buffer ending in a part frame still comes back; the part frame cannot be played.
    std::string sound = Sound(2002);
    WAVEHDR play = {};
    play.lpData = sound.data();
    // Frames are 4 bytes here: 2002 bytes are 500 whole frames, 2000 bytes, and 2 bytes left over.
    play.dwBufferLength = 2002;
    ASSERT_EQ(waveOutPrepareHeader(out, &play, sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &play, sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
    LetDeviceRun();
    EXPECT_EQ(card.played, sound.substr(0, 2000));
    // Three recorded buffers from before and the played one.
    EXPECT_EQ(g_done.size(), 4u);
    EXPECT_EQ(waveOutClose(out), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(card.opened, (std::vector<std::string>{"capture 16 2 44100", "playback 16 2 44100"}));
}

TEST_F(AlsaWave, DeviceThatVanishesHandsBackWhatWasRecordedAndRefusesMore)
{
    card.capture = Sound(10000);
    // 1500 bytes fill the first buffer, half of the second and none of the third.
    card.vanishAfter = 1500;
    const WAVEFORMATEX f = Pcm(1, 22050, 16);
    WAVEHDR headers[3] = {};
    std::vector<std::string> buffers(3, std::string(1000, '\0'));
    HWAVEIN in = StartRecording(headers, buffers, f);
    LetDeviceRun();

    // Every queued buffer comes back, the full one, the half-filled one with its bytes, the empty one.
    ASSERT_EQ(g_done, (std::vector<WAVEHDR*>{&headers[0], &headers[1], &headers[2]}));
    EXPECT_EQ(headers[0].dwBytesRecorded, 1000u);
    EXPECT_EQ(headers[1].dwBytesRecorded, 500u);
    EXPECT_EQ(headers[2].dwBytesRecorded, 0u);
    // Both flags are looked at together: done must be set and in-queue must be cleared.
    for (const WAVEHDR& h : headers)
        EXPECT_EQ(h.dwFlags & (WHDR_DONE | WHDR_INQUEUE), (DWORD)WHDR_DONE);
    EXPECT_EQ(buffers[0] + buffers[1].substr(0, 500), card.capture.substr(0, 1500));

    // The program learns of the end when it queues its next buffer.
    EXPECT_EQ(waveInAddBuffer(in, &headers[0], sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NODRIVER);
    EXPECT_EQ(waveInStart(in), (MMRESULT)MMSYSERR_NODRIVER);
    // Cleaning up still has to work on a device that is gone: reset, unprepare and close all
    // succeed.
    EXPECT_EQ(waveInReset(in), (MMRESULT)MMSYSERR_NOERROR);
    for (WAVEHDR& h : headers)
        EXPECT_EQ(waveInUnprepareHeader(in, &h, sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(in), (MMRESULT)MMSYSERR_NOERROR);
}

TEST_F(AlsaWave, OwnThreadMovesTheBuffers)
{
    // The fixture's backend is uninstalled first, then destroyed; the reverse would leave the
    // layer with a dangling pointer.
    quarnet::win::SetWaveBackend(nullptr);
    backend.reset();
    AlsaWaveBackend pumped(card, true);
    quarnet::win::SetWaveBackend(&pumped);
    card.capture = Sound(4000);
    // Static because a lambda must capture nothing to become a plain function pointer, and atomic
    // because the callback runs on the backend's thread.
    static std::atomic<int> done{0};
    done = 0;
    const WAVEFORMATEX f = Pcm(1, 11025, 8);
    HWAVEIN h = nullptr;
    auto callback = [](HANDLE, UINT message, DWORD_PTR, DWORD_PTR, DWORD_PTR)
    {
        if (message == WIM_DATA)
            ++done;
    };
    ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(+callback), 0, CALLBACK_FUNCTION),
              (MMRESULT)MMSYSERR_NOERROR);
    std::string buffer(4000, '\0');
    WAVEHDR header = {};
    header.lpData = buffer.data();
    header.dwBufferLength = 4000;
    ASSERT_EQ(waveInPrepareHeader(h, &header, sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(h, &header, sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(h), (MMRESULT)MMSYSERR_NOERROR);
    // Waits at most 500 x 10 ms, five seconds, and stops as soon as the buffer is back.
    for (int i = 0; i < 500 && done == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(buffer, card.capture);
    EXPECT_EQ(waveInClose(h), (MMRESULT)MMSYSERR_NOERROR);
    // The backend is a local variable and dies before TearDown runs, so it has to be uninstalled
    // here.
    quarnet::win::SetWaveBackend(nullptr);
}
} // namespace
