#include "korvalis/shell/WaveOutDevice.h"

#include "korvalis/shell/Wave.h"

#include <algorithm>

namespace quarnet
{
CWaveOutDevice::~CWaveOutDevice()
{
    Close();
}

BOOL CWaveOutDevice::Play(CWave* wave)
{
    if (!wave || !CreateWaveWindow())
        return FALSE;
    if (m_queued > 0)
        return FALSE;
    const WAVEFORMATEX& format = wave->GetFormat();
    MMRESULT opened;
    if (!m_hWaveOut)
        opened = waveOutOpen(&m_hWaveOut, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(GetSafeHwnd()), 0,
                             CALLBACK_WINDOW);
    else
        opened = waveOutOpen(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY);
    if (opened != MMSYSERR_NOERROR || wave->GetBlocks().IsEmpty())
        return FALSE;

    // The wave knows its device, so that deleting it while it plays stops the playback.
    wave->SetOutDevice(this);
    if (wave->GetAutoDelete())
        ++wave->m_autoDeleteRefs;
    // Headers of a playback that ended are freed here; the device has none queued.
    for (WAVEHDR* h : m_headers)
        delete h;
    m_headers.clear();
    m_headers.reserve(static_cast<size_t>(wave->GetBlocks().GetCount()));
    for (const auto& block : wave->GetBlocks())
    {
        auto* header = new WAVEHDR{};
        header->lpData = const_cast<char*>(block->GetSamples());
        header->dwBufferLength = block->GetNumBytes();
        header->dwUser = reinterpret_cast<DWORD_PTR>(wave);
        m_headers.push_back(header);
        if (waveOutPrepareHeader(m_hWaveOut, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
            break;
        ++wave->m_playing;
        if (waveOutWrite(m_hWaveOut, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
        {
            waveOutUnprepareHeader(m_hWaveOut, header, sizeof(WAVEHDR));
            --wave->m_playing;
            break;
        }
        ++m_queued;
    }
    if (m_queued == wave->GetBlocks().GetCount())
        return TRUE;
    // Nothing of the wave plays: the playback never ends, so it holds no reference.
    if (wave->m_playing == 0 && wave->GetAutoDelete() && wave->m_autoDeleteRefs > 0)
        --wave->m_autoDeleteRefs;
    return FALSE;
}

void CWaveOutDevice::Close()
{
    if (m_hWaveOut)
    {
        waveOutReset(m_hWaveOut);
        for (WAVEHDR* h : m_headers)
        {
            waveOutUnprepareHeader(m_hWaveOut, h, sizeof(WAVEHDR));
            delete h;
        }
        m_headers.clear();
        waveOutClose(m_hWaveOut);
        m_hWaveOut = nullptr;
    }
    m_queued = 0;
    DestroyWindow();
}

void CWaveOutDevice::OnWaveMessage(UINT message, WPARAM, LPARAM lParam)
{
    if (message == MM_WOM_DONE)
        OnWomDone(reinterpret_cast<WAVEHDR*>(lParam));
}

void CWaveOutDevice::OnWomDone(WAVEHDR* header)
{
    // Only while buffers are queued, and only for a header of the current playback.
    if (m_queued <= 0 || std::find(m_headers.begin(), m_headers.end(), header) == m_headers.end() ||
        !(header->dwFlags & WHDR_DONE))
        return;
    // Read before Close frees the header.
    auto* wave = reinterpret_cast<CWave*>(header->dwUser);
    waveOutUnprepareHeader(m_hWaveOut, header, sizeof(WAVEHDR));
    if (--m_queued == 0)
        Close();
    if (--wave->m_playing > 0)
        return;
    wave->m_playing = 0;
    if (wave->m_notify)
        wave->m_notify->EndPlayback(wave);
    if (wave->GetAutoDelete() && --wave->m_autoDeleteRefs <= 0)
        delete wave;
}

CWaveOutDevice& ProgramWaveOutDevice()
{
    static CWaveOutDevice device;
    return device;
}
} // namespace quarnet
