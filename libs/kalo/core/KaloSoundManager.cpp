#include "kalo/core/KaloSoundManager.h"

#include "basalt/CheckedReader.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"
#include "win/File.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace quarnet
{
namespace
{
constexpr UINT kMaxSampleRate = 384000;

CString Text(const char* format, const CString& path)
{
    CString text;
    text.Format(format, path.GetString());
    return text;
}

bool Fail(CString& error, const char* text)
{
    error = text;
    return false;
}

// The playback on the device: its handle, its one buffer and the samples the buffer points at.
struct Playback
{
    Playback() = default;
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;
    // The device lets go of the buffer before the samples go, also when the program ends while
    // a sound plays.
    ~Playback()
    {
        if (!out)
            return;
        waveOutReset(out);
        waveOutUnprepareHeader(out, &header, sizeof(WAVEHDR));
        waveOutClose(out);
    }

    HWAVEOUT out = nullptr;
    WAVEHDR header{};
    std::vector<BYTE> samples;
    DWORD_PTR serial = 0;
};

// Device notifications may come on the device's thread, and a reset hands the buffer back on the
// caller's thread inside the lock, so the lock may be taken again by the same thread.
std::recursive_mutex& Lock()
{
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return *lock;
}

std::unique_ptr<Playback>& Current()
{
    static std::unique_ptr<Playback> current;
    return current;
}

DWORD_PTR g_serial = 0;

// Ends the current playback; the lock is held. reset() lets go of the playback before it is
// destroyed, so the notification that its device's reset sends back finds nothing to end again.
void EndCurrent()
{
    Current().reset();
}

void OnWaveOut(HANDLE, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR)
{
    if (message != WOM_DONE)
        return;
    std::lock_guard lock(Lock());
    // A notification of an earlier playback (its device may be gone already) ends nothing.
    if (Current() && Current()->serial == instance)
        EndCurrent();
}

CString DescribeFormat(const WAVEFORMATEX& f)
{
    CString text;
    text.Format("%u Hz, %u bits, %s", unsigned(f.nSamplesPerSec), unsigned(f.wBitsPerSample),
                f.nChannels == 1 ? "mono" : "stereo");
    return text;
}
} // namespace

bool ParseWaveData(const BYTE* data, size_t size, KaloSound& sound, CString& error)
{
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return Fail(error, "The file is not a WAVE sound file.");
    const uint64_t riffSize = LoadU32(data + 4, false);
    if (riffSize < 4 || riffSize > size - 8)
        return Fail(error, "The sound file is damaged: its header gives sizes beyond the end of the file.");
    const uint64_t end = 8 + riffSize;
    const BYTE* format = nullptr;
    uint64_t formatSize = 0;
    const BYTE* samples = nullptr;
    uint64_t sampleBytes = 0;
    for (uint64_t at = 12; at + 8 <= end;)
    {
        const uint64_t length = LoadU32(data + at + 4, false);
        if (length > end - at - 8)
            return Fail(error, "The sound file is damaged: its header gives sizes beyond the end of the file.");
        const BYTE* body = data + at + 8;
        if (std::memcmp(data + at, "fmt ", 4) == 0 && !format)
        {
            format = body;
            formatSize = length;
        }
        else if (std::memcmp(data + at, "data", 4) == 0 && !samples)
        {
            samples = body;
            sampleBytes = length;
        }
        at += 8 + length + (length & 1); // chunks are padded to even sizes
    }
    if (!format || !samples)
        return Fail(error, "The sound file is damaged: it has no format or no sound data.");
    if (formatSize < 16)
        return Fail(error, "The sound file is damaged: its format description is too short.");
    WAVEFORMATEX f{};
    f.wFormatTag = LoadU16(format, false);
    f.nChannels = LoadU16(format + 2, false);
    f.nSamplesPerSec = LoadU32(format + 4, false);
    f.nAvgBytesPerSec = LoadU32(format + 8, false);
    f.nBlockAlign = LoadU16(format + 12, false);
    f.wBitsPerSample = LoadU16(format + 14, false);
    if (f.wFormatTag != WAVE_FORMAT_PCM || (f.nChannels != 1 && f.nChannels != 2) ||
        (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) || f.nSamplesPerSec == 0 || f.nSamplesPerSec > kMaxSampleRate)
    {
        CString text;
        text.Format("The sound format cannot be played (format %u, %u channels, %u bits, %u Hz): only PCM sound of 8 "
                    "or 16 bits, mono or stereo, is played.",
                    unsigned(f.wFormatTag), unsigned(f.nChannels), unsigned(f.wBitsPerSample),
                    unsigned(f.nSamplesPerSec));
        error = text;
        return false;
    }
    if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8)
        return Fail(error, "The sound file is damaged: its block size does not fit its format.");
    // The byte rate only informs; the device is given the one that follows from the format.
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    f.cbSize = 0;
    // A recording cut off in the middle of a block keeps its whole blocks.
    sampleBytes -= sampleBytes % f.nBlockAlign;
    if (sampleBytes == 0)
        return Fail(error, "The sound file holds no sound.");
    if (sampleBytes > kMaxSoundBytes)
        return Fail(error, "The sound is too long to be played.");
    sound.format = f;
    sound.samples.assign(samples, samples + sampleBytes);
    return true;
}

bool KaloSoundManager::LoadSound(const CString& path, KaloSound& sound, CString& error)
{
    try
    {
        CFile file(path.GetString(), CFile::modeRead | CFile::shareDenyWrite);
        BYTE head[12] = {};
        const UINT got = file.Read(head, sizeof head);
        if (got >= 4 && std::memcmp(head, "RIFF", 4) == 0)
        {
            const ULONGLONG length = file.GetLength();
            if (length > kMaxSoundBytes)
                return Fail(error, "The sound is too long to be played.");
            std::vector<BYTE> bytes(static_cast<size_t>(length));
            file.SeekToBegin();
            bytes.resize(file.Read(bytes.data(), static_cast<UINT>(bytes.size())));
            return ParseWaveData(bytes.data(), bytes.size(), sound, error);
        }
        // Not a WAVE file: the voice comment an image file carries, read by its image type.
        file.Close();
        CKaloType* type = CKalo::GetType(CKalo::IsThermoPicture(path, CKalo::dmLoad));
        if (!type)
        {
            error = Text("%s is neither a WAVE sound file nor an image with a voice comment.", path);
            return false;
        }
        CFile image(path.GetString(), CFile::modeRead | CFile::shareDenyWrite);
        CString reason;
        if (type->ReadVoiceComment(image, &sound, &reason))
            return true;
        error = reason.IsEmpty() ? Text("The image %s carries no voice comment.", path) : reason;
        return false;
    }
    catch (CException* e)
    {
        char text[512] = {};
        e->GetErrorMessage(text, sizeof text);
        e->Delete();
        error = Text("The sound file %s cannot be read: ", path) + text;
        return false;
    }
    catch (const std::bad_alloc&)
    {
        return Fail(error, "Out of memory.");
    }
}

void KaloSoundManager::StopAll()
{
    std::lock_guard lock(Lock());
    EndCurrent();
}

bool KaloSoundManager::IsPlaying()
{
    std::lock_guard lock(Lock());
    return Current() != nullptr;
}

bool KaloSoundManager::PlayAsync(const CString& path, CString* error)
{
    StopAll();
    KaloSound sound;
    CString reason;
    if (!LoadSound(path, sound, reason))
    {
        if (error)
            *error = reason;
        return false;
    }
    return PlayAsync(sound, error);
}

bool KaloSoundManager::PlayAsync(const KaloSound& sound, CString* error)
{
    std::lock_guard lock(Lock());
    EndCurrent();
    auto refuse = [&](const CString& text)
    {
        if (error)
            *error = text;
        return false;
    };
    if (sound.samples.empty())
        return refuse("The sound holds no samples.");
    if (waveOutGetNumDevs() == 0)
        return refuse("No sound output device is available.");
    auto playback = std::make_unique<Playback>();
    playback->samples = sound.samples;
    playback->serial = ++g_serial;
    MMRESULT result = waveOutOpen(&playback->out, WAVE_MAPPER, &sound.format, reinterpret_cast<DWORD_PTR>(&OnWaveOut),
                                  playback->serial, CALLBACK_FUNCTION);
    if (result == WAVERR_BADFORMAT)
        return refuse("The sound output device cannot play this format (" + DescribeFormat(sound.format) + ").");
    if (result != MMSYSERR_NOERROR)
    {
        CString text;
        text.Format("The sound output device cannot be opened (error %u).", unsigned(result));
        return refuse(text);
    }
    playback->header.lpData = reinterpret_cast<LPSTR>(playback->samples.data());
    playback->header.dwBufferLength = static_cast<DWORD>(playback->samples.size());
    result = waveOutPrepareHeader(playback->out, &playback->header, sizeof(WAVEHDR));
    if (result == MMSYSERR_NOERROR)
    {
        // The playback is current before its buffer goes out: the device may finish it at once.
        Playback* started = playback.get();
        Current() = std::move(playback);
        result = waveOutWrite(started->out, &started->header, sizeof(WAVEHDR));
        if (result == MMSYSERR_NOERROR)
            return true;
        EndCurrent();
    }
    else
    {
        waveOutClose(playback->out);
        playback->out = nullptr;
    }
    CString text;
    text.Format("The sound cannot be played (error %u).", unsigned(result));
    return refuse(text);
}
} // namespace quarnet
