/*
 * Tests recording, playback and WAV saving without sound hardware. The WaveAudio fixture starts
 * the application object, and Install puts a file-backed backend behind the wave devices. A test
 * then starts a CWaveInDevice or CWaveOutDevice and lets ProcessWaveDevices move the sound, while
 * the message queue carries the finished buffers back to the wave and its Notes observer. The
 * saving tests parse the written file as RIFF, and the last two tests record through an ALSA
 * backend over a fake card. The installed backend is one shared setting, so it must be taken out
 * before its object goes away.
 */
#include "korvalis/shell/Wave.h"
#include "korvalis/shell/WaveInDevice.h"
#include "korvalis/shell/WaveOutDevice.h"
#include "korvalis/shell/WindowLayer.h"

#include "afx/WinApp.h"

#include "testsupport/FakeAlsa.h"
#include "testsupport/TempRoot.h"
#include "win/AlsaWave.h"
#include "win/FileFind.h"
#include "win/FileSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace quarnet;

namespace
{
// nAvgBytesPerSec stays 0 here, so a byte rate that a test finds later in a wave or a saved file
// was worked out by the code under test.
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits)
{
    const WORD align = static_cast<WORD>(channels * bits / 8);
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, 0, align, bits, 0};
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The analysis program's start: its application makes the window layer's start-up call.
class ProgramApp : public CWinApp
{
public:
    ProgramApp() : CWinApp("korvaliswave") {}
    BOOL InitInstance() override
    {
        InstallKorvalisIntoWindowLayer();
        return TRUE;
    }
};

// Delivers what is waiting in this thread's message queue, as the message loop does.
int PumpMessages()
{
    MSG msg;
    int delivered = 0;
    // Takes what is there and returns instead of waiting for more, which lets RunDevices call it
    // in turn with the devices. The loop has no test for WM_QUIT, so a quit message does not stop
    // it early.
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        ::DispatchMessage(&msg);
        ++delivered;
    }
    return delivered;
}

// Lets the devices work and the notifications arrive until nothing moves any more.
void RunDevices()
{
    // The || pumps messages only in a pass where the devices had nothing to do. A delivered
    // message can give the devices new work, so the loop goes back to them and ends only after one
    // pass in which both calls return 0.
    while (quarnet::win::ProcessWaveDevices() > 0 || PumpMessages() > 0)
    {
    }
}

struct Notes : CWaveNotifyObj
{
    // Stores the size and not the block pointer, so the list can still be read after the wave and
    // its blocks are gone.
    void NewData(CWave*, CWaveBlock* block) override { blockSizes.push_back(block->GetNumBytes()); }
    void EndPlayback(CWave* wave) override { ended.push_back(wave); }
    std::vector<DWORD> blockSizes;
    std::vector<CWave*> ended;
};

class TrackedWave : public CWave
{
public:
    explicit TrackedWave(bool& deleted) : m_deleted(deleted) {}
    ~TrackedWave() override { m_deleted = true; }

private:
    bool& m_deleted;
};

// A wave of `count` blocks of `size` bytes, each filled with its index.
void AddBlocks(CWave& wave, int count, DWORD size)
{
    for (int i = 0; i < count; ++i)
    {
        std::unique_ptr<char[]> bytes(new char[size]);
        std::memset(bytes.get(), 'a' + i, size);
        // The size also serves as the sample count, which is right for the default 8-bit mono
        // format, where a sample is one byte. The bytes move into the block and the block into the
        // wave's list.
        wave.GetBlocks().AddTail(std::make_unique<CWaveBlock>(std::move(bytes), size, size));
    }
}

class WaveAudio : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(app.InitInstance()); }
    void Install(const std::string& inputBytes)
    {
        inputPath = dir.File("microphone.raw");
        std::ofstream(inputPath, std::ios::binary) << inputBytes;
        outputPath = dir.File("speaker.raw");
        backend = std::make_unique<quarnet::win::FileWaveBackend>(inputPath, outputPath);
        quarnet::win::SetWaveBackend(backend.get());
    }
    void TearDown() override
    {
        // Runs before the members are destroyed, so the installed pointer is gone before the
        // backend is. Emptying the queue afterwards keeps leftover notifications from turning up
        // in the next test, which runs on the same thread.
        quarnet::win::SetWaveBackend(nullptr);
        PumpMessages();
    }
    ProgramApp app;
    quarnet::test::TempDir dir;
    std::string inputPath, outputPath;
    std::unique_ptr<quarnet::win::FileWaveBackend> backend;
};

TEST(WaveFormat, AcceptsOnlyTheRecorderRatesAndDepths)
{
    struct Case
    {
        WAVEFORMATEX format;
        bool accepted;
    };
    // Each refused row breaks one rule: 48000 and 8000 come with an accepted depth, and 24 bits
    // with the accepted rate 44100.
    const Case cases[] = {
        {Pcm(1, 11025, 8), true},   {Pcm(2, 22050, 8), true}, {Pcm(2, 44100, 16), true},
        {Pcm(1, 48000, 16), false}, {Pcm(1, 8000, 8), false}, {Pcm(1, 44100, 24), false},
    };
    for (const auto& c : cases)
    {
        CWave wave;
        AddBlocks(wave, 2, 16);
        EXPECT_EQ(wave.SetFormat(c.format), c.accepted ? TRUE : FALSE) << c.format.nSamplesPerSec;
        // A refused format keeps the blocks; an accepted one starts over.
        EXPECT_EQ(wave.GetBlocks().GetCount(), c.accepted ? 0 : 2);
    }

    CWave wave;
    EXPECT_EQ(wave.GetFormat().nSamplesPerSec, 11025u); // the default: 8-bit mono
    WAVEFORMATEX stereo = Pcm(2, 44100, 16);
    // The tag and byte rate contradict the rest of the format. SetFormat still accepts it and
    // stores its own values: the PCM tag and 44100 * 4 = 176400 bytes per second.
    stereo.wFormatTag = 3;
    stereo.nAvgBytesPerSec = 1;
    ASSERT_TRUE(wave.SetFormat(stereo));
    EXPECT_EQ(wave.GetFormat().wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wave.GetFormat().nAvgBytesPerSec, 176400u);
    EXPECT_EQ(wave.GetFormat().nBlockAlign, 4);
}

TEST_F(WaveAudio, WithoutDeviceRecordAndPlayFail)
{
    quarnet::win::SetWaveBackend(nullptr);
    CWave wave;
    AddBlocks(wave, 1, 64);
    CWaveInDevice in;
    CWaveOutDevice out;
    EXPECT_FALSE(in.Record(&wave, 1024));
    EXPECT_FALSE(out.Play(&wave));
    EXPECT_EQ(in.GetHandle(), nullptr);
    EXPECT_EQ(out.GetQueuedCount(), 0);
}

TEST_F(WaveAudio, RecordsFullBlocksUntilStopped)
{
    std::string sound(3 * 4096 + 100, '\0');
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<char>(i * 7);
    Install(sound);

    CWave wave;
    Notes notes;
    ASSERT_TRUE(wave.SetFormat(Pcm(1, 22050, 16)));
    wave.SetNotifyObj(&notes);
    CWaveInDevice in;
    ASSERT_TRUE(in.Record(&wave, 4096));
    EXPECT_EQ(wave.GetInDevice(), &in);
    RunDevices();

    // The last 100 bytes never fill a buffer; stopping drops them with the buffer.
    in.Stop();
    in.Close();
    RunDevices();
    EXPECT_EQ(notes.blockSizes, (std::vector<DWORD>{4096, 4096, 4096}));
    EXPECT_EQ(wave.GetNumSamples(), 6144u);
    std::string recorded;
    for (const auto& block : wave.GetBlocks())
        recorded.append(block->GetSamples(), block->GetNumBytes());
    EXPECT_EQ(recorded, sound.substr(0, 3 * 4096));
}

TEST_F(WaveAudio, RecordedBlocksArriveThroughTheProgramsMessageLoop)
{
    // A device thread hands the buffers back, as a sound server's would; the notifications reach
    // the device's window only through the application's message loop.
    Install(std::string(3 * 1024, 'r'));
    CWave wave;
    ASSERT_TRUE(wave.SetFormat(Pcm(1, 11025, 8)));
    struct QuitAfterThree : Notes
    {
        void NewData(CWave* w, CWaveBlock* block) override
        {
            Notes::NewData(w, block);
            // The && makes one call on a wrong thread stick: later calls on the right one cannot
            // turn the flag true again.
            onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
            if (blockSizes.size() == 3)
                ::PostQuitMessage(0);
        }
        std::thread::id mainThread = std::this_thread::get_id();
        bool onMainThread = true;
    } notes;
    wave.SetNotifyObj(&notes);
    CWaveInDevice in;
    ASSERT_TRUE(in.Record(&wave, 1024)) << "the program's start lets wave devices post to their window";
    EXPECT_NE(in.GetSafeHwnd(), nullptr);

    // Never wait for ever: give up after a while.
    static bool timedOut;
    // Static because the timer callback is a lambda without captures and can reach no ordinary
    // local; reset here because a static keeps its value when the test is repeated in the same
    // process.
    timedOut = false;
    const UINT_PTR watchdog = ::SetTimer(nullptr, 0, 10000,
                                         [](HWND, UINT, UINT_PTR, DWORD)
                                         {
                                             timedOut = true;
                                             ::PostQuitMessage(1);
                                         });
    std::atomic<bool> stop{false};
    std::thread device(
        [&]
        {
            while (!stop)
            {
                quarnet::win::ProcessWaveDevices();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    // Returns on the quit message, posted either by the third block or by the ten-second timer;
    // timedOut tells the two apart.
    app.Run();
    ::KillTimer(nullptr, watchdog);
    stop = true;
    // The thread is joined before Stop and Close, so that ProcessWaveDevices is not running on it
    // while the device is being closed.
    device.join();
    in.Stop();
    in.Close();
    EXPECT_FALSE(timedOut) << "the blocks did not arrive";
    EXPECT_EQ(notes.blockSizes, (std::vector<DWORD>{1024, 1024, 1024}));
    EXPECT_TRUE(notes.onMainThread);
}

TEST_F(WaveAudio, PlaysEveryBlockThenEndsAndClosesTheDevice)
{
    Install("");
    CWave wave;
    Notes notes;
    wave.SetNotifyObj(&notes);
    AddBlocks(wave, 3, 5);
    CWaveOutDevice out;
    ASSERT_TRUE(out.Play(&wave));
    EXPECT_EQ(out.GetQueuedCount(), 3);
    EXPECT_EQ(wave.GetPlayingCount(), 3);
    EXPECT_FALSE(out.Play(&wave)); // busy until the playback ends

    RunDevices();
    EXPECT_EQ(ReadAll(outputPath), "aaaaabbbbbccccc");
    // One entry for three blocks: the observer hears of the end of the playback, not of each
    // block. The device has closed itself too, as the test makes no Close call before the handle
    // is checked.
    EXPECT_EQ(notes.ended, (std::vector<CWave*>{&wave}));
    EXPECT_EQ(out.GetQueuedCount(), 0);
    EXPECT_EQ(out.GetHandle(), nullptr);
    EXPECT_EQ(wave.GetPlayingCount(), 0);

    CWave empty;
    EXPECT_FALSE(out.Play(&empty));
    EXPECT_EQ(out.GetQueuedCount(), 0);
}

TEST_F(WaveAudio, AutoDeleteWaveGoesAwayWhenItsPlaybackEnds)
{
    Install("");
    bool deleted = false;
    // Not deleted by the test: with auto-delete set, the wave is destroyed when its playback ends,
    // so after RunDevices the pointer is dead and only the flag may be read.
    auto* wave = new TrackedWave(deleted);
    wave->SetAutoDelete(1);
    AddBlocks(*wave, 2, 8);
    CWaveOutDevice out;
    ASSERT_TRUE(out.Play(wave));
    RunDevices();
    EXPECT_TRUE(deleted);
}

TEST_F(WaveAudio, DeletingAWaveInUseSilencesItsDevices)
{
    Install(std::string(8192, 'x'));
    Notes notes;
    {
        CWaveOutDevice out;
        CWaveInDevice in;
        {
            CWave playing, recording;
            playing.SetNotifyObj(&notes);
            recording.SetNotifyObj(&notes);
            AddBlocks(playing, 2, 8);
            ASSERT_TRUE(out.Play(&playing));
            ASSERT_TRUE(recording.SetFormat(Pcm(1, 11025, 8)));
            ASSERT_TRUE(in.Record(&recording, 1024));
            quarnet::win::ProcessWaveDevices(); // buffers done, notifications waiting
        }
        // The waves are gone: what the devices handed back must not reach them.
        RunDevices();
        EXPECT_EQ(out.GetQueuedCount(), 0);
    }
    EXPECT_TRUE(notes.blockSizes.empty());
    EXPECT_TRUE(notes.ended.empty());
}
} // namespace

namespace
{
struct Chunk
{
    std::string id;
    std::string body;
};

// The chunks inside the RIFF "WAVE" form, in file order; empty when the frame is wrong.
std::vector<Chunk> ParseWave(const std::string& file)
{
    // Copies the bytes because the offset need not be aligned for a uint32_t. It reads in the
    // machine's byte order, which has to be little-endian to match RIFF, and checks no bounds.
    auto u32 = [&](size_t at)
    {
        uint32_t v;
        std::memcpy(&v, file.data() + at, 4);
        return v;
    };
    std::vector<Chunk> chunks;
    // The length test comes first, so the later reads stay inside the file. The size at offset 4
    // counts what follows the first 8 bytes, so a 60-byte file must say 52; a file with leftover
    // bytes behind the form is refused.
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0 ||
        u32(4) != file.size() - 8)
        return chunks;
    for (size_t at = 12; at + 8 <= file.size();)
    {
        const uint32_t size = u32(at + 4);
        if (at + 8 + size > file.size())
            return {};
        chunks.push_back({file.substr(at, 4), file.substr(at + 8, size)});
        // Chunks start at even offsets: a 3-byte data chunk at offset 48 takes 8 + 3 + 1 bytes, so
        // the next would start at 60. The size in the header stays 3.
        at += 8 + size + (size & 1);
    }
    return chunks;
}

uint32_t U32At(const std::string& s, size_t at)
{
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
uint16_t U16At(const std::string& s, size_t at)
{
    uint16_t v;
    std::memcpy(&v, s.data() + at, 2);
    return v;
}

TEST(WaveSave, WritesFormatSampleCountAndData)
{
    struct Case
    {
        WAVEFORMATEX format;
        int blocks;
        DWORD blockBytes;
        // Counts the values of all channels: 16 bytes of 16-bit stereo are 8 samples, not 4 pairs.
        DWORD wantSamples;
        DWORD wantBytesPerSecond;
    };
    const Case cases[] = {
        {Pcm(1, 22050, 16), 3, 4096, 6144, 44100}, // three recorded blocks of 16-bit mono
        {Pcm(2, 44100, 16), 1, 16, 8, 176400},     // 16-bit stereo
        {Pcm(1, 11025, 8), 1, 3, 3, 11025},        // odd data length: padded chunk
        {Pcm(1, 11025, 8), 0, 0, 0, 11025},        // nothing recorded
    };
    quarnet::test::TempDir dir;
    for (const auto& c : cases)
    {
        CWave wave;
        ASSERT_TRUE(wave.SetFormat(c.format));
        std::string sound;
        for (int i = 0; i < c.blocks; ++i)
        {
            std::unique_ptr<char[]> bytes(new char[c.blockBytes]);
            for (DWORD k = 0; k < c.blockBytes; ++k)
                bytes[k] = static_cast<char>(i * 31 + k);
            sound.append(bytes.get(), c.blockBytes);
            const DWORD samples = c.blockBytes / (c.format.wBitsPerSample / 8);
            wave.GetBlocks().AddTail(std::make_unique<CWaveBlock>(std::move(bytes), c.blockBytes, samples));
        }
        const std::string path = dir.File("comment.wav");
        ASSERT_EQ(wave.Save(path.c_str()), 0);

        const auto chunks = ParseWave(ReadAll(path));
        ASSERT_EQ(chunks.size(), 3u) << c.wantBytesPerSecond;
        EXPECT_EQ(chunks[0].id, "fmt ");
        ASSERT_EQ(chunks[0].body.size(), 16u);
        EXPECT_EQ(U16At(chunks[0].body, 0), WAVE_FORMAT_PCM);
        EXPECT_EQ(U16At(chunks[0].body, 2), c.format.nChannels);
        EXPECT_EQ(U32At(chunks[0].body, 4), c.format.nSamplesPerSec);
        EXPECT_EQ(U32At(chunks[0].body, 8), c.wantBytesPerSecond);
        EXPECT_EQ(U16At(chunks[0].body, 12), c.format.nBlockAlign);
        EXPECT_EQ(U16At(chunks[0].body, 14), c.format.wBitsPerSample);
        EXPECT_EQ(chunks[1].id, "fact");
        ASSERT_EQ(chunks[1].body.size(), 4u);
        EXPECT_EQ(U32At(chunks[1].body, 0), c.wantSamples);
        EXPECT_EQ(chunks[2].id, "data");
        EXPECT_EQ(chunks[2].body, sound);
    }
}

TEST(WaveSave, FailedSaveLeavesNothingBehind)
{
    quarnet::test::TempDir dir;
    CWave wave;
    AddBlocks(wave, 2, 100);

    // No such folder.
    const std::string lost = dir.File("missing/comment.wav");
    EXPECT_EQ(wave.Save(lost.c_str()), CWave::SaveCannotCreate);

    // The target's name is taken by a folder: the complete file cannot take that name.
    const std::string folder = dir.File("taken.wav");
    ASSERT_TRUE(CreateDirectory(folder.c_str(), nullptr));
    EXPECT_EQ(wave.Save(folder.c_str()), CWave::SaveCannotCreate);
    EXPECT_EQ(GetFileAttributes(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, (DWORD)FILE_ATTRIBUTE_DIRECTORY);

    // Nothing but the folder is left in the directory.
    CFileFind find;
    int entries = 0;
    for (BOOL more = find.FindFile(dir.File("*").c_str()); more;)
    {
        // FindNextFile moves to the entry that is then looked at and returns whether more follow,
        // so the last entry is counted before the loop ends.
        more = find.FindNextFile();
        if (!find.IsDots())
            ++entries;
    }
    EXPECT_EQ(entries, 1);

    // A save that succeeds replaces an earlier file of that name whole.
    const std::string path = dir.File("comment.wav");
    std::ofstream(path, std::ios::binary) << std::string(100000, 'z');
    // The old file has 100000 bytes and the new one 12 + 24 + 12 + 8 + 200 = 256. Leftover old
    // bytes would contradict the RIFF size, and ParseWave would return no chunks.
    ASSERT_EQ(wave.Save(path.c_str()), 0);
    EXPECT_EQ(ParseWave(ReadAll(path)).size(), 3u);
}
// One second of 16-bit mono sound at 22050 samples per second.
std::string OneSecond()
{
    std::string sound(44100, '\0');
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<char>(i * 11 + i / 300);
    return sound;
}

// Lets an ALSA-shaped device hand out its sound, a few frames at a time.
void RunAlsa(const quarnet::test::FakeAlsa& card, size_t until)
{
    // The round limit is needed for a device that vanishes: its count never reaches the whole
    // sound, and the loop then ends after 5000 rounds.
    for (int i = 0; i < 5000 && card.delivered < until; ++i)
    {
        quarnet::win::ProcessWaveDevices();
        PumpMessages();
    }
    RunDevices();
}

TEST_F(WaveAudio, RecordingFromAnAlsaDeviceSavesTheSameWaveAsFromTheFileDevice)
{
    const std::string sound = OneSecond();
    // Tenth-of-a-second blocks, recorded until stopped, then saved.
    auto recordAndSave = [&](const std::string& path, const std::function<void()>& letDeviceRun)
    {
        CWave wave;
        Notes notes;
        ASSERT_TRUE(wave.SetFormat(Pcm(1, 22050, 16)));
        wave.SetNotifyObj(&notes);
        CWaveInDevice in;
        // 4410 bytes are 2205 samples of two bytes, a tenth of a second at 22050. The 44100 bytes
        // of sound give exactly ten blocks, so Stop has no part-filled buffer with sound to drop.
        ASSERT_TRUE(in.Record(&wave, 4410));
        letDeviceRun();
        in.Stop();
        in.Close();
        RunDevices();
        EXPECT_EQ(notes.blockSizes, std::vector<DWORD>(10, 4410)) << path;
        ASSERT_EQ(wave.Save(path.c_str()), 0);
    };

    Install(sound);
    const std::string fromFile = dir.File("file.wav");
    recordAndSave(fromFile, [] { RunDevices(); });

    quarnet::test::FakeAlsa card;
    card.capture = sound;
    // The simulated overrun must leave no trace: the saved file is still compared byte for byte
    // with the one from the file device.
    card.overrunAt = 20000;
    quarnet::win::AlsaWaveBackend alsa(card);
    quarnet::win::SetWaveBackend(&alsa);
    const std::string fromAlsa = dir.File("alsa.wav");
    recordAndSave(fromAlsa, [&] { RunAlsa(card, sound.size()); });
    // alsa and card are locals, destroyed before TearDown runs, so the pointer is taken out here.
    quarnet::win::SetWaveBackend(nullptr);

    EXPECT_EQ(card.opened, (std::vector<std::string>{"capture 16 1 22050"}));
    const std::string saved = ReadAll(fromFile);
    // RIFF header, fmt, fact and the data header are 56 bytes; with 44100 bytes of sound, 44156.
    EXPECT_EQ(saved.size(), 12u + 24u + 12u + 8u + sound.size());
    EXPECT_EQ(ReadAll(fromAlsa), saved);
}

TEST_F(WaveAudio, AlsaDeviceVanishingWhileRecordingEndsTheRecordingAndKeepsItsBlocks)
{
    const std::string sound = OneSecond();
    quarnet::test::FakeAlsa card;
    card.capture = sound;
    // 15230 bytes: three blocks of 4410 and 2000 bytes of the fourth.
    card.vanishAfter = 3 * 4410 + 2000;
    quarnet::win::AlsaWaveBackend alsa(card);
    quarnet::win::SetWaveBackend(&alsa);

    CWave wave;
    Notes notes;
    ASSERT_TRUE(wave.SetFormat(Pcm(1, 22050, 16)));
    wave.SetNotifyObj(&notes);
    CWaveInDevice in;
    ASSERT_TRUE(in.Record(&wave, 4410));
    RunAlsa(card, card.vanishAfter);
    RunAlsa(card, sound.size()); // nothing more comes from a device that is gone

    // The part-filled buffer is kept as a shorter block.
    EXPECT_EQ(notes.blockSizes, (std::vector<DWORD>{4410, 4410, 4410, 2000}));
    in.Stop();
    in.Close();
    RunDevices();
    EXPECT_EQ(wave.GetBlocks().GetCount(), 4);
    std::string recorded;
    for (const auto& block : wave.GetBlocks())
        recorded.append(block->GetSamples(), block->GetNumBytes());
    EXPECT_EQ(recorded, sound.substr(0, card.vanishAfter));
    EXPECT_EQ(wave.GetNumSamples(), card.vanishAfter / 2);
    const std::string path = dir.File("comment.wav");
    EXPECT_EQ(wave.Save(path.c_str()), 0);
    quarnet::win::SetWaveBackend(nullptr);
}
} // namespace
