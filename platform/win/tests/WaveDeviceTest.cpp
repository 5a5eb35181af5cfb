/*
 * Runs the wave input and output functions against a backend that records from one file and plays
 * into another. Nothing moves by itself: buffers are prepared and queued, and ProcessWaveDevices
 * then transfers the data and returns how many buffers it finished. Notifications arrive through a
 * callback function or a window poster, and both append to one global list that the tests compare
 * with the expected sequence. The fixture clears that list before each test and removes backend
 * and poster after it.
 */
#include "win/WaveDevice.h"

#include "testsupport/FifoWatchdog.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using quarnet::win::FileWaveBackend;

namespace
{
// Derives the dependent fields so that they agree: 2 channels of 16 bits give 4 bytes per frame
// and, at 44100 frames, 176400 bytes per second.
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits)
{
    const WORD align = static_cast<WORD>(channels * bits / 8);
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// One notification, from either route. For the window route the device field holds the window.
struct Seen
{
    HANDLE device;
    UINT message;
    WAVEHDR* header;
};
// Global because the callback and the poster are plain functions with no access to the fixture.
std::vector<Seen> g_seen;

void Callback(HANDLE device, UINT message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR)
{
    // For a finished buffer the first parameter is the address of its header.
    g_seen.push_back({device, message, reinterpret_cast<WAVEHDR*>(param1)});
}

BOOL Poster(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The header travels in lParam here, where the callback function gets it as its first
    // parameter.
    g_seen.push_back({window, message, reinterpret_cast<WAVEHDR*>(lParam)});
    (void)wParam;
    return TRUE;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class WaveDevice : public testing::Test
{
protected:
    void SetUp() override { g_seen.clear(); }
    void TearDown() override
    {
        // The backends are local to the test bodies and already gone by now, so the pointer must
        // not stay registered. The test without a backend also relies on finding none.
        quarnet::win::SetWaveBackend(nullptr);
        quarnet::win::SetWaveWindowPoster(nullptr);
    }
    std::vector<UINT> Messages() const
    {
        std::vector<UINT> m;
        for (const auto& s : g_seen)
            m.push_back(s.message);
        return m;
    }
    quarnet::test::TempDir dir;
};

TEST_F(WaveDevice, WithoutBackendThereIsNoDevice)
{
    const WAVEFORMATEX f = Pcm(1, 11025, 8);
    HWAVEIN in = nullptr;
    HWAVEOUT out = nullptr;
    EXPECT_EQ(waveInGetNumDevs(), 0u);
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NODRIVER);
    EXPECT_EQ(waveOutOpen(&out, 0, &f, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NODRIVER);
    // A query opens nothing, so it needs no place for a handle.
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY), (MMRESULT)MMSYSERR_NODRIVER);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(out, nullptr);
}

TEST_F(WaveDevice, OpenChecksDeviceFormatAndCallback)
{
    const std::string input = dir.File("in.raw");
    std::ofstream(input, std::ios::binary) << "abc";
    FileWaveBackend backend(input, "");
    quarnet::win::SetWaveBackend(&backend);

    WAVEFORMATEX badAlign = Pcm(2, 22050, 16);
    // Two channels of 16 bits need 4 bytes per frame, so 2 contradicts the other fields.
    badAlign.nBlockAlign = 2;
    struct Case
    {
        const char* what;
        UINT device;
        WAVEFORMATEX format;
        DWORD flags;
        MMRESULT want;
    };
    // The backend has one input file and so one input device, number 0. The window case fails
    // because no poster has been set in this test.
    const Case cases[] = {
        {"query", WAVE_MAPPER, Pcm(1, 44100, 16), WAVE_FORMAT_QUERY, MMSYSERR_NOERROR},
        {"24 bits", WAVE_MAPPER, Pcm(1, 44100, 24), WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
        {"inconsistent alignment", 0, badAlign, CALLBACK_NULL, WAVERR_BADFORMAT},
        {"no such device", 1, Pcm(1, 11025, 8), CALLBACK_NULL, MMSYSERR_BADDEVICEID},
        {"window without poster", 0, Pcm(1, 11025, 8), CALLBACK_WINDOW, MMSYSERR_INVALFLAG},
        {"unknown callback kind", 0, Pcm(1, 11025, 8), 0x00050000, MMSYSERR_INVALFLAG},
    };
    for (const auto& c : cases)
    {
        HWAVEIN h = nullptr;
        // Queries pass no handle pointer. For the other rows h has to stay null, as each of those
        // opens is refused.
        EXPECT_EQ(waveInOpen(c.flags & WAVE_FORMAT_QUERY ? nullptr : &h, c.device, &c.format, 0, 0, c.flags), c.want)
            << c.what;
        EXPECT_EQ(h, nullptr) << c.what;
    }
    EXPECT_EQ(waveOutGetNumDevs(), 0u); // no output path, no output device
    EXPECT_EQ(waveInOpen(nullptr, 0, nullptr, 0, 0, 0), (MMRESULT)MMSYSERR_INVALPARAM);

    FileWaveBackend missing(dir.File("none.raw"), "");
    quarnet::win::SetWaveBackend(&missing);
    HWAVEIN h = nullptr;
    const WAVEFORMATEX f = Pcm(1, 11025, 8);
    // A missing input file is noticed at the open, which reports the device as unavailable.
    EXPECT_EQ(waveInOpen(&h, 0, &f, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_ALLOCATED);

    // A FIFO under the input's name plays nothing back, and the open never waits for a writer.
    quarnet::test::FifoWatchdog fifo(dir.File("fifo.raw"));
    ASSERT_TRUE(fifo.Made());
    FileWaveBackend special(fifo.Path(), "");
    quarnet::win::SetWaveBackend(&special);
    EXPECT_EQ(waveInOpen(&h, 0, &f, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_ALLOCATED);
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(fifo.Fired()) << "the open waited for a writer";
}

TEST_F(WaveDevice, RecordsFullBuffersInOrderAndHandsBackTheRestOnStopAndReset)
{
    const std::string input = dir.File("in.raw");
    std::ofstream(input, std::ios::binary) << "0123456789";
    FileWaveBackend backend(input, "");
    quarnet::win::SetWaveBackend(&backend);

    // One byte per frame, so the ten input bytes fill two buffers of 4 and leave 2 for the third.
    const WAVEFORMATEX f = Pcm(1, 11025, 8);
    HWAVEIN h = nullptr;
    ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&Callback), 0, CALLBACK_FUNCTION),
              (MMRESULT)MMSYSERR_NOERROR);
    char buffers[3][4] = {};
    WAVEHDR headers[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        headers[i].lpData = buffers[i];
        headers[i].dwBufferLength = 4;
    }
    // Refused because the header has not been prepared yet. A refused buffer is not queued, and
    // the same header is accepted below.
    EXPECT_EQ(waveInAddBuffer(h, &headers[0], sizeof(WAVEHDR)), (MMRESULT)WAVERR_UNPREPARED);
    for (auto& hd : headers)
        ASSERT_EQ(waveInPrepareHeader(h, &hd, sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(h, &headers[0], sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(h, &headers[1], sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
    // A header that is still queued cannot be queued a second time.
    EXPECT_EQ(waveInAddBuffer(h, &headers[1], sizeof(WAVEHDR)), (MMRESULT)WAVERR_STILLPLAYING);

    EXPECT_EQ(quarnet::win::ProcessWaveDevices(), 0); // not started yet
    ASSERT_EQ(waveInStart(h), (MMRESULT)MMSYSERR_NOERROR);
    // Both queued buffers are filled in one call, in the order they were added. Two input bytes
    // remain.
    EXPECT_EQ(quarnet::win::ProcessWaveDevices(), 2);
    EXPECT_EQ(std::string(buffers[0], 4), "0123");
    EXPECT_EQ(std::string(buffers[1], 4), "4567");
    EXPECT_EQ(headers[1].dwBytesRecorded, 4u);
    EXPECT_TRUE(headers[1].dwFlags & WHDR_DONE);
    EXPECT_FALSE(headers[1].dwFlags & WHDR_INQUEUE);

    // The last two bytes sit in a buffer that is not full: it comes back on stop.
    ASSERT_EQ(waveInAddBuffer(h, &headers[2], sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
    // Counts finished buffers only: the third has 2 of its 4 bytes and remains queued, so it
    // cannot be unprepared yet either.
    EXPECT_EQ(quarnet::win::ProcessWaveDevices(), 0);
    EXPECT_EQ(waveInUnprepareHeader(h, &headers[2], sizeof(WAVEHDR)), (MMRESULT)WAVERR_STILLPLAYING);
    ASSERT_EQ(waveInStop(h), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(headers[2].dwBytesRecorded, 2u);

    // An empty buffer stays queued through a stop and keeps the device from closing; reset returns it.
    ASSERT_EQ(waveInAddBuffer(h, &headers[0], sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStop(h), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(h), (MMRESULT)WAVERR_STILLPLAYING);
    ASSERT_EQ(waveInReset(h), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(headers[0].dwBytesRecorded, 0u);
    // Possible only now that the reset has returned the last queued buffer; the close after it
    // needs an empty queue too.
    for (auto& hd : headers)
        EXPECT_EQ(waveInUnprepareHeader(h, &hd, sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_EQ(waveInClose(h), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(waveInStart(h), (MMRESULT)MMSYSERR_INVALHANDLE);

    // The four data messages are buffers 0 and 1 when full, buffer 2 on stop, and buffer 0 again,
    // empty, on reset. The stop that found only an empty buffer sent none.
    EXPECT_EQ(Messages(), (std::vector<UINT>{WIM_OPEN, WIM_DATA, WIM_DATA, WIM_DATA, WIM_DATA, WIM_CLOSE}));
    EXPECT_EQ(g_seen[1].header, &headers[0]);
    EXPECT_EQ(g_seen[3].header, &headers[2]);
    EXPECT_EQ(g_seen[4].header, &headers[0]);
}

TEST_F(WaveDevice, PlaysWrittenBuffersAndPostsToTheWindow)
{
    const std::string output = dir.File("out.raw");
    FileWaveBackend backend("", output);
    quarnet::win::SetWaveBackend(&backend);
    // Has to be set before the open, which refuses CALLBACK_WINDOW without a poster.
    quarnet::win::SetWaveWindowPoster(&Poster);

    const WAVEFORMATEX f = Pcm(2, 44100, 16);
    // An arbitrary value that is never used as a real window. It only has to come back unchanged
    // in each notification.
    HWND window = reinterpret_cast<HWND>(0x1234);
    HWAVEOUT h = nullptr;
    ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(window), 0, CALLBACK_WINDOW),
              (MMRESULT)MMSYSERR_NOERROR);
    char a[] = "abcd", b[] = "efgh", c[] = "ijkl";
    WAVEHDR headers[3] = {};
    char* data[3] = {a, b, c};
    for (int i = 0; i < 3; ++i)
    {
        headers[i].lpData = data[i];
        headers[i].dwBufferLength = 4;
        ASSERT_EQ(waveOutPrepareHeader(h, &headers[i], sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveOutWrite(h, &headers[0], sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &headers[1], sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
    // Both buffers are written out in one call, in the order they were queued.
    EXPECT_EQ(quarnet::win::ProcessWaveDevices(), 2);
    EXPECT_EQ(ReadAll(output), "abcdefgh");

    // A reset hands back what was not played.
    ASSERT_EQ(waveOutWrite(h, &headers[2], sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutReset(h), (MMRESULT)MMSYSERR_NOERROR);
    // The reset emptied the queue, so nothing is left to process and the output file keeps its
    // eight bytes.
    EXPECT_EQ(quarnet::win::ProcessWaveDevices(), 0);
    EXPECT_EQ(ReadAll(output), "abcdefgh");
    ASSERT_EQ(waveOutClose(h), (MMRESULT)MMSYSERR_NOERROR);

    // Three done messages for two played buffers: the third comes from the reset, which reports
    // its buffer as done although nothing of it was written. It is entry 3 of the list, checked
    // below.
    EXPECT_EQ(Messages(), (std::vector<UINT>{MM_WOM_OPEN, MM_WOM_DONE, MM_WOM_DONE, MM_WOM_DONE, MM_WOM_CLOSE}));
    for (const auto& s : g_seen)
        EXPECT_EQ(s.device, window);
    EXPECT_EQ(g_seen[3].header, &headers[2]);
}
} // namespace
