#include "korvalis/shell/Wave.h"
#include "korvalis/shell/WaveInDevice.h"
#include "korvalis/shell/WaveOutDevice.h"

#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{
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

// Lets the devices work and the notifications arrive until nothing moves any more.
void RunDevices()
{
    while (quarnet::win::ProcessWaveDevices() > 0 || CWaveWindow::PumpMessages() > 0)
    {
    }
}

struct Notes : CWaveNotifyObj
{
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
        wave.GetBlocks().AddTail(std::make_unique<CWaveBlock>(std::move(bytes), size, size));
    }
}

class WaveAudio : public testing::Test
{
protected:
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
        quarnet::win::SetWaveBackend(nullptr);
        CWaveWindow::PumpMessages();
    }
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
