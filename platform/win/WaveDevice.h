#pragma once
// Multimedia wave input and output: the waveIn/waveOut functions with their handles, buffer
// headers, result codes and notifications, over a replaceable backend.
//
// Without a backend there is no sound device, as on a Windows machine without one:
// waveInGetNumDevs/waveOutGetNumDevs answer 0 and every open fails with MMSYSERR_NODRIVER.
// Tests install FileWaveBackend, whose input device plays back the bytes of a file and whose
// output device appends what it plays to a file. AlsaWaveBackend (win/AlsaWave.h) drives the
// machine's sound devices.
//
// Buffers move when ProcessWaveDevices() runs: a device thread of a real backend calls it, and
// tests call it to stand for time passing. Finished buffers are handed back as Windows does:
// marked WHDR_DONE and announced to the callback given to the open (CALLBACK_WINDOW: the message
// is posted to the window through the poster the window layer installs; CALLBACK_FUNCTION: the
// function is called), outside the layer's lock. All functions are safe to call from any thread.

#include "win/Types.h"

#include <cstddef>
#include <memory>
#include <string>

typedef UINT MMRESULT;
struct HWAVEIN__;
typedef HWAVEIN__* HWAVEIN;
typedef HWAVEIN* LPHWAVEIN;
struct HWAVEOUT__;
typedef HWAVEOUT__* HWAVEOUT;
typedef HWAVEOUT* LPHWAVEOUT;

#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_NOTENABLED 3
#define MMSYSERR_ALLOCATED 4
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NODRIVER 6
#define MMSYSERR_NOMEM 7
#define MMSYSERR_NOTSUPPORTED 8
#define MMSYSERR_INVALFLAG 10
#define MMSYSERR_INVALPARAM 11
#define WAVERR_BADFORMAT 32
#define WAVERR_STILLPLAYING 33
#define WAVERR_UNPREPARED 34

// Result codes of multimedia file I/O (RIFF files).
#define MMIOERR_BASE 256
#define MMIOERR_FILENOTFOUND (MMIOERR_BASE + 1)
#define MMIOERR_OUTOFMEMORY (MMIOERR_BASE + 2)
#define MMIOERR_CANNOTOPEN (MMIOERR_BASE + 3)
#define MMIOERR_CANNOTCLOSE (MMIOERR_BASE + 4)
#define MMIOERR_CANNOTREAD (MMIOERR_BASE + 5)
#define MMIOERR_CANNOTWRITE (MMIOERR_BASE + 6)
#define MMIOERR_CANNOTSEEK (MMIOERR_BASE + 7)
#define MMIOERR_CANNOTEXPAND (MMIOERR_BASE + 8)
#define MMIOERR_CHUNKNOTFOUND (MMIOERR_BASE + 9)

#define WAVE_MAPPER ((UINT)-1)
#define WAVE_FORMAT_QUERY 0x0001
#define WAVE_FORMAT_PCM 1

#define CALLBACK_TYPEMASK 0x00070000
#define CALLBACK_NULL 0x00000000
#define CALLBACK_WINDOW 0x00010000
#define CALLBACK_FUNCTION 0x00030000

#define MM_WOM_OPEN 0x3BB
#define MM_WOM_CLOSE 0x3BC
#define MM_WOM_DONE 0x3BD
#define MM_WIM_OPEN 0x3BE
#define MM_WIM_CLOSE 0x3BF
#define MM_WIM_DATA 0x3C0
#define WOM_OPEN MM_WOM_OPEN
#define WOM_CLOSE MM_WOM_CLOSE
#define WOM_DONE MM_WOM_DONE
#define WIM_OPEN MM_WIM_OPEN
#define WIM_CLOSE MM_WIM_CLOSE
#define WIM_DATA MM_WIM_DATA

#define WHDR_DONE 0x00000001
#define WHDR_PREPARED 0x00000002
#define WHDR_BEGINLOOP 0x00000004
#define WHDR_ENDLOOP 0x00000008
#define WHDR_INQUEUE 0x00000010

struct WAVEFORMATEX
{
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
typedef WAVEFORMATEX* LPWAVEFORMATEX;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;

struct WAVEHDR
{
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};
typedef WAVEHDR* LPWAVEHDR;

// CALLBACK_FUNCTION: (handle, WIM_/WOM_ message, instance, header or 0, 0).
typedef void (*WAVECALLBACK)(HANDLE device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

// The standard formats a device's capabilities list (bits of dwFormats): rate 1 (11.025 kHz),
// 2 (22.05 kHz) or 4 (44.1 kHz); M mono, S stereo; 08 or 16 bits.
#define WAVE_FORMAT_1M08 0x00000001
#define WAVE_FORMAT_1S08 0x00000002
#define WAVE_FORMAT_1M16 0x00000004
#define WAVE_FORMAT_1S16 0x00000008
#define WAVE_FORMAT_2M08 0x00000010
#define WAVE_FORMAT_2S08 0x00000020
#define WAVE_FORMAT_2M16 0x00000040
#define WAVE_FORMAT_2S16 0x00000080
#define WAVE_FORMAT_4M08 0x00000100
#define WAVE_FORMAT_4S08 0x00000200
#define WAVE_FORMAT_4M16 0x00000400
#define WAVE_FORMAT_4S16 0x00000800
#define MAXPNAMELEN 32

struct WAVEINCAPS
{
    WORD wMid;
    WORD wPid;
    UINT vDriverVersion;
    CHAR szPname[MAXPNAMELEN]; // the product name, cut to fit and always terminated
    DWORD dwFormats;           // WAVE_FORMAT_ bits of the standard formats the device takes
    WORD wChannels;
    WORD wReserved1;
};
typedef WAVEINCAPS* LPWAVEINCAPS;

UINT waveInGetNumDevs();
// The input device's name and standard formats (MMSYSERR_BADDEVICEID for an id beyond the devices,
// MMSYSERR_INVALPARAM without room for the record).
MMRESULT waveInGetDevCaps(UINT_PTR uDeviceID, LPWAVEINCAPS pwic, UINT cbwic);
MMRESULT waveInOpen(LPHWAVEIN phwi, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                    DWORD fdwOpen);
MMRESULT waveInClose(HWAVEIN hwi);
MMRESULT waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveInStart(HWAVEIN hwi);
MMRESULT waveInStop(HWAVEIN hwi);
MMRESULT waveInReset(HWAVEIN hwi);

UINT waveOutGetNumDevs();
MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                     DWORD fdwOpen);
MMRESULT waveOutClose(HWAVEOUT hwo);
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveOutReset(HWAVEOUT hwo);

namespace quarnet::win
{
// One opened device of a backend; it only moves sample bytes. The layer keeps the handles,
// headers and queues.
class WaveStream
{
public:
    virtual ~WaveStream() = default;
    // Input: copies up to `size` recorded bytes, returns how many (0 when nothing is available now).
    virtual size_t Read(void* data, size_t size) = 0;
    // Output: plays the bytes, returns how many were taken.
    virtual size_t Write(const void* data, size_t size) = 0;
    // True once the device has gone away (unplugged, driver failure): nothing more moves. The
    // layer then hands back every queued buffer with what it holds and refuses further ones.
    virtual bool Failed() const { return false; }
};

class WaveBackend
{
public:
    virtual ~WaveBackend() = default;
    virtual UINT DeviceCount(bool input) const = 0;
    virtual bool SupportsFormat(bool input, UINT device, const WAVEFORMATEX& format) const = 0;
    // The device's product name, as its capabilities give it.
    virtual std::string DeviceName(bool input, UINT device) const;
    // Null when the device cannot be opened now.
    virtual std::unique_ptr<WaveStream> Open(bool input, UINT device, const WAVEFORMATEX& format) = 0;
};

// Installs the backend (not owned; null: no sound device). Devices opened through an earlier
// backend must be closed before it goes away.
void SetWaveBackend(WaveBackend* backend);
WaveBackend* GetWaveBackend();

// Moves the queued buffers of every started device through its backend stream and hands the
// finished ones back. Returns the number of buffers handed back.
int ProcessWaveDevices();

// How CALLBACK_WINDOW notifications reach a window; the window layer installs its PostMessage.
// Without a poster an open with CALLBACK_WINDOW fails with MMSYSERR_INVALFLAG.
using WindowMessagePoster = BOOL (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void SetWaveWindowPoster(WindowMessagePoster poster);

// Devices over files, for tests and for trying the program without sound hardware. With a
// non-empty `inputPath` there is one input device (id 0) that records the bytes of that file
// (raw samples, in order, as fast as ProcessWaveDevices asks; nothing more arrives after the end;
// opening fails when the file cannot be read). With a non-empty `outputPath` there is one output
// device (id 0) that appends every played byte to that file. Both accept PCM with 1 or 2
// channels of 8 or 16 bits whose block alignment and byte rate match.
class FileWaveBackend : public WaveBackend
{
public:
    FileWaveBackend(std::string inputPath, std::string outputPath);
    UINT DeviceCount(bool input) const override;
    bool SupportsFormat(bool input, UINT device, const WAVEFORMATEX& format) const override;
    std::string DeviceName(bool input, UINT device) const override;
    std::unique_ptr<WaveStream> Open(bool input, UINT device, const WAVEFORMATEX& format) override;

private:
    std::string m_inputPath;
    std::string m_outputPath;
};
} // namespace quarnet::win
