#include "korvalis/shell/Wave.h"

#include "korvalis/shell/WaveInDevice.h"
#include "korvalis/shell/WaveOutDevice.h"

namespace quarnet
{
CWaveBlock::CWaveBlock(std::unique_ptr<char[]> samples, DWORD numBytes, DWORD numSamples)
    : m_samples(std::move(samples)), m_numBytes(numBytes), m_numSamples(numSamples)
{
}

CWave::CWave()
{
    // 11025 samples per second, 8-bit mono.
    m_format = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 11025, 11025, 1, 8, 0};
}

CWave::~CWave()
{
    m_notify = nullptr;
    // Buffers still queued carry this wave as their user data; the devices let go of them so
    // that their later notifications are dropped instead of reaching a deleted wave.
    if (m_playing > 0 && m_outDevice)
        m_outDevice->Close();
    if (m_beingRecorded && m_inDevice)
        m_inDevice->Stop();
}

BOOL CWave::SetFormat(const WAVEFORMATEX& format)
{
    const DWORD rate = format.nSamplesPerSec;
    if (rate != 11025 && rate != 22050 && rate != 44100)
        return FALSE;
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16)
        return FALSE;
    DeleteAllBlocks();
    m_format.wFormatTag = WAVE_FORMAT_PCM;
    m_format.nChannels = format.nChannels;
    m_format.nSamplesPerSec = rate;
    m_format.nBlockAlign = format.nBlockAlign;
    m_format.wBitsPerSample = format.wBitsPerSample;
    m_format.nAvgBytesPerSec = rate * format.nBlockAlign;
    m_format.cbSize = 0;
    return TRUE;
}

DWORD CWave::GetNumSamples() const
{
    DWORD total = 0;
    for (const auto& block : m_blocks)
        total += block->GetNumSamples();
    return total;
}

DWORD CWave::BytesPerSample() const
{
    const DWORD bytes = m_format.wBitsPerSample / 8u;
    return bytes ? bytes : 1;
}
} // namespace quarnet
