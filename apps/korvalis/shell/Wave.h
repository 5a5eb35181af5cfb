#pragma once
// PCM sound held in memory as a list of recorded blocks, written as a RIFF WAVE file. The voice
// comments of images are recorded into a CWave and saved beside the image.

#include "win/String.h"
#include "win/WaveDevice.h"

#include <memory>
#include <vector>

namespace quarnet
{
class CWave;
class CWaveInDevice;
class CWaveOutDevice;

// One recorded buffer: the sample bytes and the number of samples of all channels they hold.
class CWaveBlock
{
public:
    CWaveBlock(std::unique_ptr<char[]> samples, DWORD numBytes, DWORD numSamples);

    const char* GetSamples() const { return m_samples.get(); }
    DWORD GetNumBytes() const { return m_numBytes; }
    DWORD GetNumSamples() const { return m_numSamples; }

private:
    std::unique_ptr<char[]> m_samples;
    DWORD m_numBytes;
    DWORD m_numSamples;
};

// The blocks of a wave in recording order; owns them.
class CWaveBlockList
{
public:
    int GetCount() const { return static_cast<int>(m_blocks.size()); }
    bool IsEmpty() const { return m_blocks.empty(); }
    CWaveBlock* GetAt(int index) const { return m_blocks[static_cast<size_t>(index)].get(); }
    void AddTail(std::unique_ptr<CWaveBlock> block) { m_blocks.push_back(std::move(block)); }
    // Deletes every block.
    void RemoveAll() { m_blocks.clear(); }

    auto begin() const { return m_blocks.begin(); }
    auto end() const { return m_blocks.end(); }

private:
    std::vector<std::unique_ptr<CWaveBlock>> m_blocks;
};

// Told about a wave's recording and playback; main thread.
class CWaveNotifyObj
{
public:
    virtual ~CWaveNotifyObj() = default;
    // A recorded block was appended to the wave.
    virtual void NewData(CWave* wave, CWaveBlock* block) = 0;
    // The last buffer of the wave finished playing.
    virtual void EndPlayback(CWave* wave) = 0;
};

class CWave
{
public:
    // Save's result when the file cannot be created or its header chunks cannot be written.
    static constexpr int SaveCannotCreate = 57604;

    CWave();
    // A wave that is still played or recorded into stops its devices first, so that no device
    // notification can reach it afterwards.
    virtual ~CWave();
    CWave(const CWave&) = delete;
    CWave& operator=(const CWave&) = delete;

    // Accepts 11025, 22050 or 44100 samples per second with 8 or 16 bits per sample (else FALSE
    // and nothing changes); deletes every block and stores a PCM format with the given channels,
    // rate, block alignment and bits, and bytes per second = rate x block alignment.
    BOOL SetFormat(const WAVEFORMATEX& format);
    const WAVEFORMATEX& GetFormat() const { return m_format; }

    // Writes the RIFF WAVE file ("fmt ", "fact" with the sample count, "data" with every block).
    // Returns 0 on success, SaveCannotCreate, or the multimedia file error of the failing step
    // (MMIOERR_*). The file is written under a temporary name beside the target and takes the
    // target's name only when complete, so a failed save leaves no partial file and an earlier
    // file of that name stays as it was.
    int Save(const CString& path) const;

    CWaveBlockList& GetBlocks() { return m_blocks; }
    const CWaveBlockList& GetBlocks() const { return m_blocks; }
    void DeleteAllBlocks() { m_blocks.RemoveAll(); }
    // The sum of the blocks' sample counts.
    DWORD GetNumSamples() const;

    // With auto-delete set, the wave deletes itself when the last playback holding it ends.
    void SetAutoDelete(int on) { m_autoDelete = on; }
    int GetAutoDelete() const { return m_autoDelete; }

    // The devices and the notification object the wave works with; none is owned.
    void SetInDevice(CWaveInDevice* device) { m_inDevice = device; }
    CWaveInDevice* GetInDevice() const { return m_inDevice; }
    void SetOutDevice(CWaveOutDevice* device) { m_outDevice = device; }
    CWaveOutDevice* GetOutDevice() const { return m_outDevice; }
    void SetNotifyObj(CWaveNotifyObj* notify) { m_notify = notify; }
    CWaveNotifyObj* GetNotifyObj() const { return m_notify; }

    // Buffers of this wave queued at the output device and not yet played.
    int GetPlayingCount() const { return m_playing; }
    // Forgets the buffers counted as playing, after their device was closed.
    void ResetPlayingCount() { m_playing = 0; }

private:
    friend class CWaveInDevice;
    friend class CWaveOutDevice;

    // Bytes per sample of one channel, at least 1.
    DWORD BytesPerSample() const;

    int m_autoDelete = 0;
    WAVEFORMATEX m_format;
    CWaveBlockList m_blocks;
    CWaveOutDevice* m_outDevice = nullptr;
    CWaveInDevice* m_inDevice = nullptr;
    int m_autoDeleteRefs = 0;
    int m_playing = 0;
    bool m_beingRecorded = false; // buffers of an input device are queued for this wave
    CWaveNotifyObj* m_notify = nullptr;
};
} // namespace quarnet
