// Playing voice comments: WAVE files and the comments FLIR and NEC files carry, through a wave
// output device that writes what it plays to a file.
#include "kalo/core/KaloSoundManager.h"

#include "kalo/tests/support/FlirFixtures.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/tests/support/NecFixtures.h"
#include "kalo/tests/vendor/VendorTypes.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/WaveDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

namespace quarnet::test
{
namespace
{
// A file that cannot be opened gives an empty vector rather than a failure, so a check for
// "nothing was played" holds whether the file was never created or has no bytes.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// An even number of bytes, three whole 16-bit mono blocks, so the data chunk needs no pad byte;
// BuildWave adds none.
constexpr uint8_t kWaveSamples[] = {1, 2, 3, 4, 5, 6};

// The defaults agree with each other: one channel of 16 bits makes a block of 2 bytes, and 11025
// blocks a second make 22050 bytes. BuildWave derives none of these, so a test that changes one
// field must also set those that depend on it, unless the mismatch is what it tests.
struct WaveSpec
{
    uint16_t tag = 1, channels = 1, bits = 16, blockAlign = 2;
    uint32_t rate = 11025, byteRate = 22050;
    std::vector<uint8_t> samples = std::vector<uint8_t>(std::begin(kWaveSamples), std::end(kWaveSamples));
    int64_t riffSizeDelta = 0; // added to the true RIFF size
    int64_t dataSizeDelta = 0; // added to the true data size
    // Both the size the chunk declares and the number of bytes written for it. With 12, the block
    // size and the bit count, the last two fields, are cut off.
    uint32_t formatSize = 16;
    bool factChunk = true;
};

// The RIFF size is written as 0 and patched at the end, once the length is known. The defaults
// give 12 bytes of header, 24 of format, 10 of fact and 14 of data, 60 in all, so the RIFF size
// becomes 52.
std::vector<uint8_t> BuildWave(const WaveSpec& s)
{
    ByteBuilder b;
    b.Chars("RIFF").U32LE(0).Chars("WAVE");
    ByteBuilder format;
    format.U16LE(s.tag).U16LE(s.channels).U32LE(s.rate).U32LE(s.byteRate).U16LE(s.blockAlign).U16LE(s.bits);
    std::vector<uint8_t> formatBytes = format.Bytes();
    formatBytes.resize(s.formatSize);
    b.Chars("fmt ").U32LE(s.formatSize).Raw(formatBytes);
    if (s.factChunk)
        b.Chars("fact").U32LE(1).U8(7).U8(0); // an odd chunk and its pad byte
    // The delta changes only the declared size, never the bytes that follow: with 1000 the chunk
    // claims 1006 bytes and 6 are there.
    b.Chars("data").U32LE(static_cast<uint32_t>(s.samples.size() + s.dataSizeDelta)).Raw(s.samples);
    std::vector<uint8_t> bytes = b.Bytes();
    // The RIFF size leaves out the "RIFF" tag and the size field itself, hence the 8. It is stored
    // low byte first, at offsets 4 to 7.
    const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8 + s.riffSizeDelta);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    return bytes;
}

// The output device appends what it plays to a file; ProcessWaveDevices stands for time passing.
class SoundPlayback : public testing::Test
{
protected:
    void SetUp() override
    {
        played = dir.File("played.raw");
        backend = std::make_unique<win::FileWaveBackend>(std::string(), played);
        win::SetWaveBackend(backend.get());
    }
    void TearDown() override
    {
        // Stop first, while the backend is still set; the fixture destroys the backend object only
        // after this method.
        KaloSoundManager::StopAll();
        win::SetWaveBackend(nullptr);
    }
    CString Write(const char* name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = dir.File(name);
        WriteBytes(path, bytes);
        return CString(path.c_str());
    }

    // Declared before the backend and so destroyed after it, since the backend's output file lies
    // in this directory.
    TempDir dir;
    std::string played;
    std::unique_ptr<win::FileWaveBackend> backend;
};
} // namespace

TEST_F(SoundPlayback, WaveFilesPlayTheirSamplesInEveryPcmLayout)
{
    struct Case
    {
        uint16_t channels, bits;
        uint32_t rate;
    };
    const Case cases[] = {{1, 8, 11025}, {2, 8, 22050}, {1, 16, 44100}, {2, 16, 8000}};
    for (const Case& c : cases)
    {
        WaveSpec spec;
        spec.channels = c.channels;
        spec.bits = c.bits;
        spec.rate = c.rate;
        // For two channels of 16 bits this gives 4 bytes a block, and at 8000 blocks a second
        // 32000 bytes.
        spec.blockAlign = static_cast<uint16_t>(c.channels * c.bits / 8);
        spec.byteRate = c.rate * spec.blockAlign;
        // Eight bytes are a whole number of blocks in each layout of the table, whose block sizes
        // are 1, 2, 2 and 4.
        spec.samples = {10, 20, 30, 40, 50, 60, 70, 80};
        // The device appends, so the output of the case before would otherwise stand in front of
        // this one's.
        std::remove(played.c_str());
        CString error;
        ASSERT_TRUE(KaloSoundManager::PlayAsync(Write("voice.wav", BuildWave(spec)), &error)) << error.GetString();
        EXPECT_TRUE(KaloSoundManager::IsPlaying());
        win::ProcessWaveDevices();
        EXPECT_EQ(ReadAll(played), spec.samples) << c.channels << " x " << c.bits;
        EXPECT_FALSE(KaloSoundManager::IsPlaying()) << "the device is closed when the sound has played";
    }
}

TEST_F(SoundPlayback, BadWaveFilesAreRefusedWithAClearReason)
{
    struct Case
    {
        const char* what;
        WaveSpec spec;
        const char* message;
    };
    // Each case starts from a spec that would play and spoils one thing, so the message can be
    // tied to that cause.
    std::vector<Case> cases(7);
    cases[0] = {"RIFF size beyond the file", {}, "beyond the end of the file"};
    cases[0].spec.riffSizeDelta = 100;
    cases[1] = {"data size beyond the file", {}, "beyond the end of the file"};
    cases[1].spec.dataSizeDelta = 1000;
    cases[2] = {"block size that does not fit", {}, "block size"};
    // One channel of 16 bits needs a block of 2 bytes, not 4.
    cases[2].spec.blockAlign = 4;
    cases[3] = {"compressed format", {}, "cannot be played"};
    cases[3].spec.tag = 2;
    cases[4] = {"24 bits", {}, "cannot be played"};
    cases[4].spec.bits = 24;
    // Three bytes are the right block for 24-bit mono, so the refusal comes from the bit count and
    // not from the block size.
    cases[4].spec.blockAlign = 3;
    cases[5] = {"short format chunk", {}, "too short"};
    cases[5].spec.formatSize = 12;
    cases[6] = {"no samples", {}, "no sound"};
    cases[6].spec.samples.clear();
    for (const Case& c : cases)
    {
        CString error;
        EXPECT_FALSE(KaloSoundManager::PlayAsync(Write("bad.wav", BuildWave(c.spec)), &error)) << c.what;
        EXPECT_NE(-1, error.Find(c.message)) << c.what << ": " << error.GetString();
        EXPECT_FALSE(KaloSoundManager::IsPlaying());
    }
    CString error;
    EXPECT_FALSE(KaloSoundManager::PlayAsync(Write("text.wav", {'h', 'e', 'l', 'l', 'o'}), &error));
    EXPECT_NE(-1, error.Find("neither a WAVE sound file nor an image")) << error.GetString();
    EXPECT_FALSE(KaloSoundManager::PlayAsync(CString(dir.File("missing.wav").c_str()), &error));
    EXPECT_NE(-1, error.Find("cannot be read")) << error.GetString();
    // One check for all the refusals above: none of them may have sent a byte to the device.
    EXPECT_TRUE(ReadAll(played).empty());
}

TEST_F(SoundPlayback, OneSoundAtATimeAndStopEndsIt)
{
    WaveSpec first;
    first.samples = {1, 1, 1, 1};
    WaveSpec second;
    second.samples = {2, 2};
    ASSERT_TRUE(KaloSoundManager::PlayAsync(Write("first.wav", BuildWave(first))));
    // No time passes between the two starts, so the first sound is still waiting when the second
    // replaces it.
    ASSERT_TRUE(KaloSoundManager::PlayAsync(Write("second.wav", BuildWave(second))));
    win::ProcessWaveDevices();
    EXPECT_EQ(ReadAll(played), second.samples) << "the first playback ended before it was heard";

    ASSERT_TRUE(KaloSoundManager::PlayAsync(Write("first.wav", BuildWave(first))));
    KaloSoundManager::StopAll();
    EXPECT_FALSE(KaloSoundManager::IsPlaying());
    win::ProcessWaveDevices();
    // The file was not removed in between, so it still holds the second sound; the stopped one
    // must have added nothing to it.
    EXPECT_EQ(ReadAll(played), second.samples);
}

TEST_F(SoundPlayback, WithoutASoundDeviceTheReasonIsGiven)
{
    win::SetWaveBackend(nullptr);
    CString error;
    // The default spec is a playable file, which leaves the absent device as the only reason to
    // refuse.
    EXPECT_FALSE(KaloSoundManager::PlayAsync(Write("voice.wav", BuildWave({})), &error));
    EXPECT_EQ(CString("No sound output device is available."), error);
}

TEST_F(SoundPlayback, VoiceCommentsOfCameraFilesPlay)
{
    // A FLIR camera keeps the WAVE file in its own record, after a short header of its own.
    WaveSpec wave;
    wave.samples = {9, 8, 7, 6};
    FffSpec fff;
    fff.audio = {0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> riff = BuildWave(wave);
    fff.audio.insert(fff.audio.end(), riff.begin(), riff.end());
    const std::vector<uint8_t> flirBytes = BuildFff(fff);
    SaveFuzzSeed("libs/kalo/fuzz/corpus/flir_fff", "voice_comment", flirBytes);
    const CString flir = Write("comment.fff", flirBytes);
    {
        CFile file(flir.GetString(), CFile::modeRead);
        // Bit 2 stands for the voice comment; it is masked out because other capability bits may
        // be set too.
        EXPECT_TRUE(FlirFFF().GetFileVisualCapabilities(file) & 2) << "the file tells that it carries a comment";
    }
    CString error;
    ASSERT_TRUE(KaloSoundManager::PlayAsync(flir, &error)) << error.GetString();
    win::ProcessWaveDevices();
    EXPECT_EQ(ReadAll(played), wave.samples);

    // An NEC SIT file keeps 13-bit samples, played as 16-bit mono.
    std::remove(played.c_str());
    SitSpec sit;
    const auto [rowLength, rows] = SitBlockSize(sit);
    // The picture block is filled with zeros at the size the spec calls for, as only the sound
    // matters here.
    sit.block.assign(static_cast<size_t>(rowLength) * rows, 0);
    sit.extras = {{1, NecVoiceData(8000, {0x1238, 0x0010})}};
    sit.extrasFlag = 1;
    SaveFuzzSeed("libs/kalo/fuzz/corpus/nec_sit", "voice_only", BuildSit(sit));
    ASSERT_TRUE(KaloSoundManager::PlayAsync(Write("comment.sit", BuildSit(sit)), &error)) << error.GetString();
    win::ProcessWaveDevices();
    // The low three bits of each stored word are dropped: 0x1238 >> 3 is 0x0247, played low byte
    // first as 0x47, 0x02, and 0x0010 >> 3 is 2, played as 0x02, 0x00.
    EXPECT_EQ(ReadAll(played), (std::vector<uint8_t>{0x1238 >> 3 & 0xFF, 0x1238 >> 11, 0x02, 0x00}));

    // Without a comment, or with a record that holds no WAVE file, the reason is given.
    const CString silent = Write("silent.fff", BuildFff({}));
    EXPECT_FALSE(KaloSoundManager::PlayAsync(silent, &error));
    EXPECT_NE(-1, error.Find("carries no voice comment")) << error.GetString();
    // Longer than the 8-byte header used above, so six bytes remain where the WAVE file would
    // begin, and they are not one.
    fff.audio = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    EXPECT_FALSE(KaloSoundManager::PlayAsync(Write("garbled.fff", BuildFff(fff)), &error));
    EXPECT_NE(-1, error.Find("not a WAVE sound file")) << error.GetString();
}
} // namespace quarnet::test
