// The "Record Sound" dialog over file-backed wave devices: the devices and formats it offers, the
// level meter's needles, recording, playing back and handing the recording over.

#include "korvalis/shell/SoundRecordDialog.h"

#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "korvalis/shell/WindowLayer.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "win/WaveDevice.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{
// RecorderFixture calls InitInstance itself from SetUp, so the window layer is set up before a
// test body opens a dialog.
class ProgramApp : public CWinApp
{
public:
    ProgramApp() : CWinApp("korvalisrecorder") {}
    BOOL InitInstance() override
    {
        InstallKorvalisIntoWindowLayer();
        return TRUE;
    }
};

// A file-backed input device that takes only the formats of the given capability bits.
class LimitedBackend : public win::FileWaveBackend
{
public:
    // The formats argument is a mask of the bits in CSoundRecordDialog::kFormats, so 1024 | 1
    // stands for two input formats.
    LimitedBackend(std::string input, std::string output, DWORD formats)
        : FileWaveBackend(std::move(input), std::move(output)), m_formats(formats)
    {
    }
    // A refusal by the base class stands, and the mask can only narrow what it accepts. Output is
    // not narrowed, so playing back does not depend on the mask. An input format passes when an
    // entry whose bit is in the mask agrees in rate, sample width and channels; a mask of 0
    // therefore refuses every input format.
    bool SupportsFormat(bool input, UINT device, const WAVEFORMATEX& format) const override
    {
        if (!FileWaveBackend::SupportsFormat(input, device, format))
            return false;
        if (!input)
            return true;
        for (const auto& entry : CSoundRecordDialog::kFormats)
            if ((m_formats & entry.bit) && entry.samplesPerSec == format.nSamplesPerSec &&
                entry.bits == format.wBitsPerSample && entry.channels == format.nChannels)
                return true;
        return false;
    }

private:
    DWORD m_formats;
};

// Runs until the queue is empty, including messages that handlers post meanwhile. The count lets
// RunDevices tell whether anything happened.
int PumpMessages()
{
    MSG msg;
    int delivered = 0;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        ::DispatchMessage(&msg);
        ++delivered;
    }
    return delivered;
}

// Ends only when a pass finds the devices and the queue both without work. Because of the short
// circuit, messages are pumped only once ProcessWaveDevices returns 0, and a delivered message
// leads to another device pass, so work that a handler gives the devices is still done.
void RunDevices()
{
    while (win::ProcessWaveDevices() > 0 || PumpMessages() > 0)
    {
    }
}

// 16-bit little-endian samples.
std::string Samples16(const std::vector<int16_t>& samples)
{
    // Two bytes for each sample: the 512 samples of the needle test make 1024 bytes.
    std::string bytes(samples.size() * 2, '\0');
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// A missing or disabled button fails the test instead of letting the click pass unnoticed. The
// assertions leave only this function, so the caller carries on after a failure. Pending messages
// are pumped last, which lets callers check the dialog's state right after the call.
void Click(CWnd& dialog, int id)
{
    CWnd* button = dialog.GetDlgItem(id);
    ASSERT_NE(nullptr, button);
    ASSERT_TRUE(button->IsWindowEnabled()) << "button " << id;
    QTest::mouseClick(afx::detail::WidgetOf(button->m_hWnd), Qt::LeftButton);
    afx::PumpPending();
}

// Reads the capability bit stored with each row, not its text. The bits come back in list order,
// so a comparison checks the order of the rows too. The control must be a combo box, since the
// cast is unchecked.
std::vector<DWORD> Formats(CWnd& dialog)
{
    auto* list = static_cast<CComboBox*>(dialog.GetDlgItem(CSoundRecordDialog::kFormat));
    std::vector<DWORD> bits;
    for (int i = 0; i < list->GetCount(); ++i)
        bits.push_back(static_cast<DWORD>(list->GetItemData(i)));
    return bits;
}

bool SaveGallery(CWnd& window, const char* name)
{
    return test::SaveGalleryWindow(window, name);
}

struct RecorderFixture : ::testing::Test
{
    ProgramApp app;
    // Declared above the two paths, whose initialisers need the directory to exist already.
    test::TempDir dir;
    std::string input = dir.File("microphone.raw");
    std::string output = dir.File("speaker.raw");
    // Owns the backend; SetWaveBackend is given only the raw pointer. It has to stay alive as long
    // as it is installed.
    std::unique_ptr<win::WaveBackend> backend;

    void SetUp() override { ASSERT_TRUE(app.InitInstance()); }
    void TearDown() override
    {
        // Uninstalled here because the backend is destroyed with the fixture's members, after
        // TearDown. Pumping afterwards keeps leftover messages out of the next test.
        win::SetWaveBackend(nullptr);
        PumpMessages();
    }
    void Install(DWORD formats, const std::string& sound)
    {
        // The temporary stream closes at the end of the statement, so the sound is completely on
        // disk before a device can read it. An empty string still creates the file.
        std::ofstream(input, std::ios::binary) << sound;
        backend = std::make_unique<LimitedBackend>(input, output, formats);
        win::SetWaveBackend(backend.get());
    }
};
} // namespace

TEST(SoundFormats, TheTwelveStandardFormatsAndTheirLabels)
{
    struct Case
    {
        DWORD bit;
        const char* label;
        // Rate times channels times bytes per sample, for example 11025 * 2 * 2 = 44100 for bit 8.
        DWORD bytesPerSecond;
    };
    const Case cases[] = {
        {1, "11.025 kHz, 8 bit, mono", 11025},      {8, "11.025 kHz, 16 bit, stereo", 44100},
        {64, "22.05 kHz, 16 bit, mono", 44100},     {512, "44.1 kHz, 8 bit, stereo", 88200},
        {2048, "44.1 kHz, 16 bit, stereo", 176400},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(c.label, CSoundRecordDialog::FormatLabel(c.bit));
        WAVEFORMATEX format{};
        ASSERT_TRUE(CSoundRecordDialog::MakeFormat(c.bit, format));
        EXPECT_EQ(WAVE_FORMAT_PCM, format.wFormatTag);
        EXPECT_EQ(c.bytesPerSecond, format.nAvgBytesPerSec) << c.label;
        CWave wave;
        EXPECT_TRUE(wave.SetFormat(format)) << "every offered format is one a wave takes";
    }
    WAVEFORMATEX format{};
    // 3 has two bits set and so names no single format, and 4096 lies one bit above 2048, the
    // highest format tested here. The label falls back to a text, while MakeFormat reports
    // failure.
    EXPECT_STREQ("Unknown", CSoundRecordDialog::FormatLabel(3));
    EXPECT_FALSE(CSoundRecordDialog::MakeFormat(4096, format));
}

TEST(SoundLevel, IsTheLargestMagnitudeOfTheBlock)
{
    WAVEFORMATEX pcm16{}, pcm8{};
    CSoundRecordDialog::MakeFormat(1024, pcm16);
    CSoundRecordDialog::MakeFormat(1, pcm8);
    struct Case
    {
        const WAVEFORMATEX* format;
        // Strings with zero bytes, such as "\x90\x00", are built with an explicit length, as they
        // would otherwise end at the zero.
        std::string bytes;
        // Both sample widths share one scale from 0 to 32767, which lets the meter ignore the
        // format.
        int level;
    };
    // A 16-bit level is the absolute value, with 32768 capped to 32767. An 8-bit sample is
    // unsigned around 0x80, and its distance from there is multiplied by 256: 0x40 is 64 away and
    // gives 16384, 0xff is 127 away and gives 32512, and 0x00 is 128 away, whose 32768 is capped
    // as well.
    const Case cases[] = {
        {&pcm16, Samples16({100, -30000, 2000}), 30000}, // negative half-waves count
        {&pcm16, Samples16({-5, -7, -3}), 7},
        {&pcm16, Samples16({-32768, 0}), 32767},
        {&pcm16, Samples16({1200}) + std::string(1, '\x7f'), 1200}, // a trailing odd byte is no sample
        {&pcm16, std::string(1, '\x7f'), 0},
        {&pcm8, std::string("\x80\x80", 2), 0},
        {&pcm8, std::string("\x80\x40", 2), 64 * 256},
        {&pcm8, std::string("\x90\x00", 2), 32767},
        {&pcm8, std::string("\xff", 1), 127 * 256},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.level,
                  CSoundRecordDialog::BlockLevel(*c.format, c.bytes.data(), static_cast<DWORD>(c.bytes.size())))
            << c.bytes.size() << " bytes";
}

TEST_F(RecorderFixture, WithoutInputDevicesItSaysSoAndCancels)
{
    win::SetWaveBackend(nullptr);
    test::ModalScript script;
    // The answer is queued beforehand because the dialog call is modal and returns only after the
    // box has been closed.
    script.MessageBox(IDOK);
    std::unique_ptr<CWave> recording;
    EXPECT_EQ(IDCANCEL, RunSoundRecordDialog(nullptr, "voice.wav", recording));
    EXPECT_EQ(nullptr, recording);
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_EQ(CString("There are no suitable input devices."), script.Requests()[0].text);
    // The mask picks out the icon, so the choice of buttons does not matter to the check.
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), script.Requests()[0].type & MB_ICONMASK);
}

TEST_F(RecorderFixture, OffersTheDeviceFormatsAndShowsThemOnRequest)
{
    Install(1024 | 1, std::string());
    test::ModalScript script;
    bool galleryDone = false;
    // The callback works on the live dialog; afterwards the dialog ends with the given code, which
    // RunSoundRecordDialog returns below.
    script.Dialog(IDCANCEL,
                  [&](CWnd& dialog)
                  {
                      auto& recorder = static_cast<CSoundRecordDialog&>(dialog);
                      EXPECT_EQ(CSoundRecordDialog::Monitoring, recorder.GetState());
                      // The combo box holds exactly the two formats the device takes, in ascending
                      // order of their bits.
                      EXPECT_EQ((std::vector<DWORD>{1, 1024}), Formats(dialog));
                      // Collapsed at first: the lists are hidden and the window ends above them.
                      CWnd* source = dialog.GetDlgItem(CSoundRecordDialog::kSource);
                      EXPECT_FALSE(source->IsWindowVisible());
                      EXPECT_FALSE(dialog.GetDlgItem(CSoundRecordDialog::kLess)->IsWindowVisible());
                      CRect collapsed, list;
                      dialog.GetClientRect(&collapsed);
                      // GetWindowRect gives screen coordinates. They are converted to the dialog's
                      // client area so that the list's top can be compared with the client
                      // rectangle's bottom.
                      source->GetWindowRect(&list);
                      dialog.ScreenToClient(&list);
                      EXPECT_EQ(list.top, collapsed.bottom);

                      Click(dialog, CSoundRecordDialog::kDetails);
                      EXPECT_TRUE(source->IsWindowVisible());
                      EXPECT_TRUE(dialog.GetDlgItem(CSoundRecordDialog::kFormat)->IsWindowVisible());
                      EXPECT_FALSE(dialog.GetDlgItem(CSoundRecordDialog::kDetails)->IsWindowVisible());
                      CRect full;
                      dialog.GetClientRect(&full);
                      // The list's rectangle was measured while the dialog was collapsed and is
                      // still valid here, as expanding grows the window around controls that stay
                      // in place.
                      EXPECT_GT(full.bottom, list.bottom);
                      // Stop and Play have nothing to do before a recording.
                      EXPECT_FALSE(dialog.GetDlgItem(CSoundRecordDialog::kStop)->IsWindowEnabled());
                      EXPECT_FALSE(dialog.GetDlgItem(CSoundRecordDialog::kPlay)->IsWindowEnabled());
                      galleryDone = SaveGallery(dialog, "korvalis-record-sound.png");
                      Click(dialog, CSoundRecordDialog::kLess);
                      EXPECT_FALSE(source->IsWindowVisible());
                  });
    std::unique_ptr<CWave> recording;
    EXPECT_EQ(IDCANCEL, RunSoundRecordDialog(nullptr, "voice.wav", recording));
    // Still false if the callback never ran or left early, so this also proves that the dialog was
    // really shown.
    EXPECT_TRUE(galleryDone);
}

TEST_F(RecorderFixture, TheNeedlesFollowTheLevelOfEachBlock)
{
    // One monitoring buffer (1024 bytes, 44.1 kHz 16-bit mono) peaking at -30000.
    std::vector<int16_t> loud(512, 1000);
    // The loudest sample is negative and stands among samples of 1000, so neither a signed maximum
    // nor an average would give 30000.
    loud[100] = -30000;
    Install(1024, Samples16(loud));
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& dialog)
                  {
                      auto& recorder = static_cast<CSoundRecordDialog&>(dialog);
                      CVUMeter& meter = recorder.GetMeter();
                      ASSERT_NE(nullptr, meter.m_hWnd);
                      // The test gives the ticks itself.
                      EXPECT_TRUE(meter.KillTimer(CVUMeter::kTimerId)) << "the meter ticks while it lives";
                      // Delivers the monitoring buffer, and with it the new level, before the
                      // first tick.
                      RunDevices();
                      meter.SendMessage(WM_TIMER, CVUMeter::kTimerId);
                      EXPECT_EQ(10000, meter.GetNeedleValue(0)) << "a third of the way to 30000";
                      EXPECT_EQ(30000, meter.GetNeedleValue(1)) << "the peak jumps";

                      // A silent block: the peak falls by a tenth of the distance.
                      CWave wave;
                      WAVEFORMATEX format{};
                      CSoundRecordDialog::MakeFormat(1024, format);
                      wave.SetFormat(format);
                      // make_unique zeroes the array, so this is silence: 64 bytes are 32 samples
                      // of 16 bits.
                      wave.GetBlocks().AddTail(std::make_unique<CWaveBlock>(std::make_unique<char[]>(64), 64, 32));
                      // Given to the dialog directly, since the input file's only buffer has
                      // already been used. In monitoring, NewData takes the block out of the
                      // wave's list once its level is known.
                      recorder.NewData(&wave, wave.GetBlocks().GetAt(0));
                      EXPECT_TRUE(wave.GetBlocks().IsEmpty()) << "monitoring keeps no sound";
                      meter.SendMessage(WM_TIMER, CVUMeter::kTimerId);
                      // A tenth of 30000 is 3000, which leaves 27000. The other needle falls by a
                      // third of 10000, rounded to 3333, which leaves 6667.
                      EXPECT_EQ(27000, meter.GetNeedleValue(1));
                      EXPECT_EQ(6667, meter.GetNeedleValue(0));
                      // Close to the target each needle still moves by one a tick.
                      for (int i = 0; i < 200; ++i)
                          meter.SendMessage(WM_TIMER, CVUMeter::kTimerId);
                      // The peak has the longest way, from 27000 in steps of a tenth and then of
                      // one. That takes roughly a hundred ticks, so 200 leave room.
                      EXPECT_EQ(0, meter.GetNeedleValue(0));
                      EXPECT_EQ(0, meter.GetNeedleValue(1));
                  });
    std::unique_ptr<CWave> recording;
    EXPECT_EQ(IDOK, RunSoundRecordDialog(nullptr, "voice.wav", recording));
    EXPECT_EQ(nullptr, recording) << "nothing was recorded";
}

TEST_F(RecorderFixture, RecordingTwiceReplacesTheFirstAndPlaysBack)
{
    // Two recording buffers of 4096 bytes at 11.025 kHz 8-bit mono.
    Install(1, std::string(2 * 4096, 'a'));
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& dialog)
                  {
                      auto& recorder = static_cast<CSoundRecordDialog&>(dialog);
                      Click(dialog, CSoundRecordDialog::kRecord);
                      EXPECT_EQ(CSoundRecordDialog::Recording, recorder.GetState());
                      EXPECT_FALSE(dialog.GetDlgItem(CSoundRecordDialog::kRecord)->IsWindowEnabled());
                      // Both buffers must arrive before Stop is clicked, otherwise the block count
                      // below would depend on timing.
                      RunDevices();
                      Click(dialog, CSoundRecordDialog::kStop);
                      EXPECT_EQ(CSoundRecordDialog::Monitoring, recorder.GetState());
                      ASSERT_NE(nullptr, recorder.GetRecording());
                      EXPECT_EQ(2, recorder.GetRecording()->GetBlocks().GetCount());

                      // The microphone hears something else the second time.
                      std::ofstream(input, std::ios::binary | std::ios::trunc) << std::string(4096, 'b');
                      Click(dialog, CSoundRecordDialog::kRecord);
                      RunDevices();
                      Click(dialog, CSoundRecordDialog::kStop);
                      ASSERT_EQ(1, recorder.GetRecording()->GetBlocks().GetCount());
                      EXPECT_EQ('b', recorder.GetRecording()->GetBlocks().GetAt(0)->GetSamples()[0]);

                      // Playing back ends in monitoring again, the sound at the output.
                      Click(dialog, CSoundRecordDialog::kPlay);
                      // Checked before RunDevices, which plays the sound to its end and so brings
                      // the dialog back to monitoring.
                      EXPECT_EQ(CSoundRecordDialog::Playing, recorder.GetState());
                      EXPECT_TRUE(dialog.GetDlgItem(CSoundRecordDialog::kStop)->IsWindowEnabled());
                      RunDevices();
                      EXPECT_EQ(CSoundRecordDialog::Monitoring, recorder.GetState());
                  });
    std::unique_ptr<CWave> recording;
    EXPECT_EQ(IDOK, RunSoundRecordDialog(nullptr, "voice.wav", recording));
    ASSERT_NE(nullptr, recording);
    // At 8 bits mono a sample is one byte, so one buffer of 4096 bytes holds 4096 samples.
    EXPECT_EQ(4096u, recording->GetNumSamples());
    std::ifstream played(output, std::ios::binary);
    // The stream buffer iterators read the raw bytes without skipping white space. Equality means
    // that the speaker received the second recording once and nothing of the first.
    EXPECT_EQ(std::string(4096, 'b'), std::string(std::istreambuf_iterator<char>(played), {}));
}

TEST_F(RecorderFixture, ADeviceThatWillNotOpenLeavesTheDialogIdle)
{
    // The device is listed, but its sound file is gone when it is opened.
    backend = std::make_unique<win::FileWaveBackend>(dir.File("unplugged.raw"), output);
    win::SetWaveBackend(backend.get());
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& dialog)
                  {
                      auto& recorder = static_cast<CSoundRecordDialog&>(dialog);
                      // Monitoring would start as the dialog opens, so the failure already shows
                      // before any click.
                      EXPECT_EQ(CSoundRecordDialog::Idle, recorder.GetState());
                      // Click insists on an enabled button, so Record stays available for another
                      // try even though the device did not open.
                      Click(dialog, CSoundRecordDialog::kRecord);
                      EXPECT_EQ(CSoundRecordDialog::Idle, recorder.GetState());
                      RunDevices();
                      // No block ever reached the meter, so its needle has not left zero.
                      EXPECT_EQ(0, recorder.GetMeter().GetNeedleValue(0));
                  });
    std::unique_ptr<CWave> recording;
    EXPECT_EQ(IDOK, RunSoundRecordDialog(nullptr, "voice.wav", recording));
}
