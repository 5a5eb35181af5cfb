/*
 * Fills a CWave from a wave input device through two buffers that take turns. Record opens the
 * device, queues both buffers and starts it; a finished buffer comes back as a window message to
 * OnWimData, which queues a replacement, passes the recorded bytes to the wave as a new block and
 * tells its listener. m_headers holds the headers not yet handled, and their dwUser carries the
 * wave, so the wave must outlive them.
 */
#include "korvalis/shell/WaveInDevice.h"

#include "korvalis/shell/Wave.h"

#include <memory>

namespace quarnet
{
CWaveInDevice::~CWaveInDevice()
{
    // Done here and not left to the base destructor: a message arriving while the window goes
    // still finds this class's OnWaveMessage.
    Close();
}

BOOL CWaveInDevice::Open(UINT deviceId, const WAVEFORMATEX& format)
{
    if (!CreateWaveWindow())
        return FALSE;
    if (!m_hWaveIn)
        return waveInOpen(&m_hWaveIn, deviceId, &format, reinterpret_cast<DWORD_PTR>(GetSafeHwnd()), 0,
                          CALLBACK_WINDOW) == MMSYSERR_NOERROR;
    return waveInOpen(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY) == MMSYSERR_NOERROR;
}

WAVEHDR* CWaveInDevice::NewBuffer(DWORD_PTR wave) const
{
    auto* header = new WAVEHDR{};
    header->lpData = new char[m_bufferSize]();
    header->dwBufferLength = m_bufferSize;
    header->dwUser = wave;
    return header;
}

bool CWaveInDevice::Queue(WAVEHDR* header)
{
    if (waveInPrepareHeader(m_hWaveIn, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
        return false;
    if (waveInAddBuffer(m_hWaveIn, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
    {
        waveInUnprepareHeader(m_hWaveIn, header, sizeof(WAVEHDR));
        return false;
    }
    return true;
}

void CWaveInDevice::FreeBuffer(WAVEHDR* header)
{
    if (!header)
        return;
    if (m_hWaveIn)
        waveInUnprepareHeader(m_hWaveIn, header, sizeof(WAVEHDR));
    delete[] header->lpData;
    delete header;
}

BOOL CWaveInDevice::Record(CWave* wave, DWORD bufferSize)
{
    if (!wave || bufferSize == 0)
        return FALSE;
    // Checked before Stop, so a format refused by the query leaves a running recording
    // undisturbed.
    if (!Open(WAVE_MAPPER, wave->GetFormat()))
        return FALSE;
    Stop(); // a recording already running gives its buffers back first
    wave->SetInDevice(this);
    m_bufferSize = bufferSize;
    bool ok = true;
    for (auto& slot : m_headers)
    {
        // The slot is filled before queuing, so that Stop also frees a header whose Queue failed.
        slot = NewBuffer(reinterpret_cast<DWORD_PTR>(wave));
        if (!Queue(slot))
        {
            ok = false;
            break;
        }
    }
    if (ok && waveInStart(m_hWaveIn) == MMSYSERR_NOERROR)
    {
        wave->m_beingRecorded = true;
        return TRUE;
    }
    // Take back what was queued before freeing it.
    Stop();
    return FALSE;
}

void CWaveInDevice::Stop()
{
    if (!m_hWaveIn)
        return;
    // Reset makes the device give up the queued buffers; until then unpreparing them fails, and
    // freeing them would pull memory from under it.
    waveInReset(m_hWaveIn);
    for (auto& slot : m_headers)
    {
        if (slot)
            reinterpret_cast<CWave*>(slot->dwUser)->m_beingRecorded = false;
        FreeBuffer(slot);
        slot = nullptr;
    }
}

void CWaveInDevice::Close()
{
    Stop();
    if (m_hWaveIn)
    {
        waveInClose(m_hWaveIn);
        m_hWaveIn = nullptr;
    }
    DestroyWindow();
}

void CWaveInDevice::OnWaveMessage(UINT message, WPARAM, LPARAM lParam)
{
    if (message == MM_WIM_DATA)
        OnWimData(reinterpret_cast<WAVEHDR*>(lParam));
}

void CWaveInDevice::OnWimData(WAVEHDR* header)
{
    // Only a buffer this device still holds: buffers handed back by a reset were freed by Stop.
    int slot = -1;
    for (int i = 0; i < 2; ++i)
        if (header && m_headers[i] == header)
            slot = i;
    if (slot < 0 || !(header->dwFlags & WHDR_DONE))
        return;
    auto* wave = reinterpret_cast<CWave*>(header->dwUser);

    // Keep two buffers queued.
    WAVEHDR* next = NewBuffer(header->dwUser);
    if (!Queue(next))
    {
        delete[] next->lpData;
        delete next;
        next = nullptr;
    }

    waveInUnprepareHeader(m_hWaveIn, header, sizeof(WAVEHDR));
    // The slot changes before NewData is called, so a Stop made from there cannot free this header
    // a second time.
    m_headers[slot] = next;
    // One failed Queue leaves the recording running on the other buffer; it ends when both slots
    // are empty.
    if (!m_headers[0] && !m_headers[1])
        wave->m_beingRecorded = false;
    if (header->dwBytesRecorded > 0)
    {
        // The block holds only what was recorded, so its bytes and its sample count agree.
        const DWORD bytes = header->dwBytesRecorded;
        // The block takes over lpData, so only the header is deleted below. 1000 bytes at 2 bytes
        // per sample make 500 samples.
        auto block = std::make_unique<CWaveBlock>(std::unique_ptr<char[]>(header->lpData), bytes,
                                                  bytes / wave->BytesPerSample());
        CWaveBlock* added = block.get();
        wave->m_blocks.AddTail(std::move(block));
        if (wave->m_notify)
            wave->m_notify->NewData(wave, added);
    }
    else
        delete[] header->lpData;
    delete header;
}
} // namespace quarnet
