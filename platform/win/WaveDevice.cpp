/*
 * Implements the waveIn and waveOut calls on top of a replaceable backend, and a backend that
 * records from and plays to files. Programs open a device, prepare headers and queue them;
 * ProcessWaveDevices then moves the data between the queued buffers and the device's stream, so it
 * has to be called again and again. One mutex guards the backend pointer, the open devices and
 * their queues. Notifications are gathered as Notice values under that mutex and sent after it is
 * released, since a callback may call straight back into these functions.
 */
#include "win/WaveDevice.h"

#include "win/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

#include <unistd.h>

namespace
{
using quarnet::win::WaveBackend;
using quarnet::win::WaveStream;
using quarnet::win::WindowMessagePoster;

// One open device; its address is the handle the program holds. Open creates it and Close deletes
// it, together with its stream.
struct Device
{
    bool input = false;
    std::unique_ptr<WaveStream> stream;
    DWORD callbackType = CALLBACK_NULL;
    DWORD_PTR callback = 0;
    DWORD_PTR instance = 0;
    // Headers belong to the program and must stay in place while WHDR_INQUEUE is set. The front
    // one is being filled or played.
    std::deque<WAVEHDR*> queue;
    size_t playedOfFront = 0; // output: bytes of the front buffer already taken by the stream
    bool started = false;     // input only; output plays as soon as buffers are written
    bool failed = false;      // the backend's device went away; no buffer is taken any more
};

// A notification to send once the lock is released.
struct Notice
{
    // The device's values are copied, so a notice can still be delivered after Close has deleted
    // the device.
    DWORD callbackType;
    DWORD_PTR callback;
    DWORD_PTR instance;
    HANDLE device;
    UINT message;
    // Null for the open and close messages, which concern no buffer.
    WAVEHDR* header;
};

// The state shared by all devices. The mutex is not re-entrant, so nothing that holds it may call
// Send or a wave function.
struct Layer
{
    std::mutex mutex;
    WaveBackend* backend = nullptr;
    WindowMessagePoster poster = nullptr;
    // A handle is valid while its address is in here. The set owns the devices through plain
    // pointers.
    std::set<Device*> devices;
};

// Never destroyed, so devices that static objects close at exit still find it.
Layer& TheLayer()
{
    static Layer* layer = new Layer;
    return *layer;
}

// Delivers the notices in order and must be called without the lock, which it takes itself to copy
// the poster. Notices of CALLBACK_NULL devices are dropped here, as are window notices when there
// is no poster.
void Send(const std::vector<Notice>& notices)
{
    WindowMessagePoster poster;
    {
        std::lock_guard lock(TheLayer().mutex);
        poster = TheLayer().poster;
    }
    for (const Notice& n : notices)
    {
        if (n.callbackType == CALLBACK_WINDOW && poster)
            poster(reinterpret_cast<HWND>(n.callback), n.message, reinterpret_cast<WPARAM>(n.device),
                   reinterpret_cast<LPARAM>(n.header));
        else if (n.callbackType == CALLBACK_FUNCTION && n.callback)
            reinterpret_cast<WAVECALLBACK>(n.callback)(n.device, n.message, n.instance,
                                                       reinterpret_cast<DWORD_PTR>(n.header), 0);
    }
}

Notice MakeNotice(const Device& d, UINT message, WAVEHDR* header)
{
    return Notice{d.callbackType, d.callback, d.instance, const_cast<Device*>(&d), message, header};
}

// Looks the handle up by address and reads the device only once it is found, so a null or closed
// handle gives null without being followed. An input handle given to an output function is refused
// too. The caller holds the lock for as long as it uses the result.
Device* Find(Layer& layer, const void* handle, bool input)
{
    auto it = layer.devices.find(static_cast<Device*>(const_cast<void*>(handle)));
    if (it == layer.devices.end() || (*it)->input != input)
        return nullptr;
    return *it;
}

// Marks a buffer as done and records its notice, but leaves it in the queue: the caller removes
// it, and sends the notices after unlocking.
void Finish(Device& d, WAVEHDR* h, std::vector<Notice>& notices)
{
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    notices.push_back(MakeNotice(d, d.input ? WIM_DATA : WOM_DONE, h));
}

// Common to waveInOpen and waveOutOpen. A query stops after the format checks, so it needs neither
// a handle nor a window poster and creates nothing.
MMRESULT Open(bool input, void** handle, UINT id, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance,
              DWORD flags)
{
    if (!format)
        return MMSYSERR_INVALPARAM;
    const DWORD callbackType = flags & CALLBACK_TYPEMASK;
    if (callbackType != CALLBACK_NULL && callbackType != CALLBACK_WINDOW && callbackType != CALLBACK_FUNCTION)
        return MMSYSERR_INVALFLAG;
    const bool query = (flags & WAVE_FORMAT_QUERY) != 0;
    std::vector<Notice> notices;
    {
        Layer& layer = TheLayer();
        std::lock_guard lock(layer.mutex);
        const UINT count = layer.backend ? layer.backend->DeviceCount(input) : 0;
        if (count == 0)
            return MMSYSERR_NODRIVER;
        UINT device = id;
        if (id == WAVE_MAPPER)
        {
            // The mapper takes the first device that supports the format; reaching count means
            // that none does.
            device = 0;
            while (device < count && !layer.backend->SupportsFormat(input, device, *format))
                ++device;
            if (device == count)
                return WAVERR_BADFORMAT;
        }
        else if (id >= count)
            return MMSYSERR_BADDEVICEID;
        if (!layer.backend->SupportsFormat(input, device, *format))
            return WAVERR_BADFORMAT;
        if (query)
            return MMSYSERR_NOERROR;
        if (!handle)
            return MMSYSERR_INVALPARAM;
        // Without a poster the program would wait for window messages that cannot be sent, so the
        // open fails at once.
        if (callbackType == CALLBACK_WINDOW && !layer.poster)
            return MMSYSERR_INVALFLAG;
        auto stream = layer.backend->Open(input, device, *format);
        if (!stream)
            return MMSYSERR_ALLOCATED;
        auto d = std::make_unique<Device>();
        d->input = input;
        d->stream = std::move(stream);
        d->callbackType = callbackType;
        d->callback = callback;
        d->instance = instance;
        notices.push_back(MakeNotice(*d, input ? WIM_OPEN : WOM_OPEN, nullptr));
        *handle = d.get();
        // Ownership passes to the set here; until then the unique_ptr frees the device.
        layer.devices.insert(d.release());
    }
    Send(notices);
    return MMSYSERR_NOERROR;
}

MMRESULT Close(bool input, void* handle)
{
    std::vector<Notice> notices;
    {
        Layer& layer = TheLayer();
        std::lock_guard lock(layer.mutex);
        Device* d = Find(layer, handle, input);
        if (!d)
            return MMSYSERR_INVALHANDLE;
        // Buffers still queued belong to the program, which has to get them back first, by Reset
        // or by letting them finish.
        if (!d->queue.empty())
            return WAVERR_STILLPLAYING;
        // Made before the delete, because it reads the device. Afterwards the handle in the notice
        // is just a value to compare.
        notices.push_back(MakeNotice(*d, input ? WIM_CLOSE : WOM_CLOSE, nullptr));
        layer.devices.erase(d);
        delete d;
    }
    Send(notices);
    return MMSYSERR_NOERROR;
}

MMRESULT Prepare(bool input, void* handle, WAVEHDR* h, UINT size)
{
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    if (!Find(layer, handle, input))
        return MMSYSERR_INVALHANDLE;
    // Preparing only sets a flag, but it is here that a header without data is turned away; Queue
    // relies on the flag and does not look at lpData again.
    if (!h || size < sizeof(WAVEHDR) || !h->lpData)
        return MMSYSERR_INVALPARAM;
    h->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT Unprepare(bool input, void* handle, WAVEHDR* h, UINT size)
{
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    if (!Find(layer, handle, input))
        return MMSYSERR_INVALHANDLE;
    if (!h || size < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    // Clearing the flag of a queued header is refused; a header that was not prepared passes
    // without an error.
    if (h->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    h->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// Checks a header and appends it to the device's queue. No data moves until the next
// ProcessWaveDevices.
MMRESULT Queue(bool input, void* handle, WAVEHDR* h, UINT size)
{
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    Device* d = Find(layer, handle, input);
    if (!d)
        return MMSYSERR_INVALHANDLE;
    if (!h || size < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    if (!(h->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    // Keeps one header from standing in a queue twice, where it would be handed back twice.
    if (h->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    if (d->failed)
        return MMSYSERR_NODRIVER;
    h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    // Recording appends at lpData + dwBytesRecorded, so a reused buffer has to start from 0.
    if (input)
        h->dwBytesRecorded = 0;
    d->queue.push_back(h);
    return MMSYSERR_NOERROR;
}

// Hands back all queued buffers in their order, finished or not. Input stops until waveInStart;
// output goes on with the next buffer written. A partly filled input buffer keeps its
// dwBytesRecorded.
MMRESULT Reset(bool input, void* handle)
{
    std::vector<Notice> notices;
    {
        Layer& layer = TheLayer();
        std::lock_guard lock(layer.mutex);
        Device* d = Find(layer, handle, input);
        if (!d)
            return MMSYSERR_INVALHANDLE;
        d->started = false;
        // The count belongs to the front buffer, which is leaving; kept, it would skip the start
        // of the next one.
        d->playedOfFront = 0;
        for (WAVEHDR* h : d->queue)
            Finish(*d, h, notices);
        d->queue.clear();
    }
    Send(notices);
    return MMSYSERR_NOERROR;
}
} // namespace

UINT waveInGetNumDevs()
{
    std::lock_guard lock(TheLayer().mutex);
    return TheLayer().backend ? TheLayer().backend->DeviceCount(true) : 0;
}

MMRESULT waveInGetDevCaps(UINT_PTR uDeviceID, LPWAVEINCAPS pwic, UINT cbwic)
{
    if (!pwic || cbwic < sizeof(WAVEINCAPS))
        return MMSYSERR_INVALPARAM;
    std::lock_guard lock(TheLayer().mutex);
    quarnet::win::WaveBackend* backend = TheLayer().backend;
    if (!backend)
        return MMSYSERR_NODRIVER;
    if (uDeviceID >= backend->DeviceCount(true))
        return MMSYSERR_BADDEVICEID;
    const UINT device = static_cast<UINT>(uDeviceID);
    WAVEINCAPS caps{};
    const std::string name = backend->DeviceName(true, device);
    // caps starts zeroed and one byte is held back, so a longer name is cut and still ends in a
    // null.
    std::memcpy(caps.szPname, name.data(), std::min(name.size(), sizeof(caps.szPname) - 1));
    // The twelve standard formats in bit order: rates 11025, 22050, 44100; mono and stereo of 8,
    // then of 16 bits.
    for (int bit = 0; bit < 12; ++bit)
    {
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        // Bit 7, for example, gives 11025 << 1 = 22050 Hz, 16 bits and stereo, thus 4 bytes a
        // block and 88200 bytes a second.
        format.nSamplesPerSec = 11025u << (bit / 4);
        format.wBitsPerSample = (bit & 2) ? 16 : 8;
        format.nChannels = (bit & 1) ? 2 : 1;
        format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
        format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
        if (backend->SupportsFormat(true, device, format))
        {
            caps.dwFormats |= 1u << bit;
            caps.wChannels = std::max<WORD>(caps.wChannels, format.nChannels);
        }
    }
    *pwic = caps;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInOpen(LPHWAVEIN phwi, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                    DWORD fdwOpen)
{
    void* handle = nullptr;
    // Open sends WIM_OPEN before it returns, so a callback must use the handle passed to it: *phwi
    // is set afterwards. A null phwi is passed on as null for Open to refuse unless this is a
    // query.
    const MMRESULT r = Open(true, phwi ? &handle : nullptr, uDeviceID, pwfx, dwCallback, dwInstance, fdwOpen);
    if (r == MMSYSERR_NOERROR && phwi && !(fdwOpen & WAVE_FORMAT_QUERY))
        *phwi = static_cast<HWAVEIN>(handle);
    return r;
}

MMRESULT waveInClose(HWAVEIN hwi)
{
    return Close(true, hwi);
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh)
{
    return Prepare(true, hwi, pwh, cbwh);
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh)
{
    return Unprepare(true, hwi, pwh, cbwh);
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh)
{
    return Queue(true, hwi, pwh, cbwh);
}

MMRESULT waveInStart(HWAVEIN hwi)
{
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    Device* d = Find(layer, hwi, true);
    if (!d)
        return MMSYSERR_INVALHANDLE;
    if (d->failed)
        return MMSYSERR_NODRIVER;
    // Only allows recording; buffers may be queued before or after this call, and
    // ProcessWaveDevices fills them.
    d->started = true;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStop(HWAVEIN hwi)
{
    std::vector<Notice> notices;
    {
        Layer& layer = TheLayer();
        std::lock_guard lock(layer.mutex);
        Device* d = Find(layer, hwi, true);
        if (!d)
            return MMSYSERR_INVALHANDLE;
        d->started = false;
        // The buffer being filled is handed back with what it holds; empty ones stay queued.
        if (!d->queue.empty() && d->queue.front()->dwBytesRecorded > 0)
        {
            Finish(*d, d->queue.front(), notices);
            d->queue.pop_front();
        }
    }
    Send(notices);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN hwi)
{
    return Reset(true, hwi);
}

UINT waveOutGetNumDevs()
{
    std::lock_guard lock(TheLayer().mutex);
    return TheLayer().backend ? TheLayer().backend->DeviceCount(false) : 0;
}

MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                     DWORD fdwOpen)
{
    void* handle = nullptr;
    const MMRESULT r = Open(false, phwo ? &handle : nullptr, uDeviceID, pwfx, dwCallback, dwInstance, fdwOpen);
    if (r == MMSYSERR_NOERROR && phwo && !(fdwOpen & WAVE_FORMAT_QUERY))
        *phwo = static_cast<HWAVEOUT>(handle);
    return r;
}

MMRESULT waveOutClose(HWAVEOUT hwo)
{
    return Close(false, hwo);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh)
{
    return Prepare(false, hwo, pwh, cbwh);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh)
{
    return Unprepare(false, hwo, pwh, cbwh);
}

// Output needs no start call: a queued buffer plays at the next ProcessWaveDevices.
MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh)
{
    return Queue(false, hwo, pwh, cbwh);
}

MMRESULT waveOutReset(HWAVEOUT hwo)
{
    return Reset(false, hwo);
}

namespace quarnet::win
{
// The pointer is kept, not owned, so the backend must outlive its use here. Devices already open
// keep the streams they got from the backend before.
void SetWaveBackend(WaveBackend* backend)
{
    std::lock_guard lock(TheLayer().mutex);
    TheLayer().backend = backend;
}

std::string WaveBackend::DeviceName(bool input, UINT device) const
{
    // Device numbers start at 0 but names at 1: input device 0 is "Wave input 1".
    return std::string(input ? "Wave input " : "Wave output ") + std::to_string(device + 1);
}

WaveBackend* GetWaveBackend()
{
    std::lock_guard lock(TheLayer().mutex);
    return TheLayer().backend;
}

void SetWaveWindowPoster(WindowMessagePoster poster)
{
    std::lock_guard lock(TheLayer().mutex);
    TheLayer().poster = poster;
}

// Serves each open device until its stream gives or takes no more or its queue is empty, and
// returns the number of buffers handed back. That count includes buffers of CALLBACK_NULL devices,
// which get no message.
int ProcessWaveDevices()
{
    std::vector<Notice> notices;
    {
        Layer& layer = TheLayer();
        std::lock_guard lock(layer.mutex);
        for (Device* d : layer.devices)
        {
            while (!d->queue.empty() && (d->started || !d->input))
            {
                WAVEHDR* h = d->queue.front();
                if (d->input)
                {
                    // Fills up what is missing: with 1500 of 4000 bytes recorded it asks for 2500
                    // at offset 1500. If 1000 arrive, the count becomes 2500 and the buffer stays
                    // at the front for the next call.
                    const size_t got =
                        d->stream->Read(h->lpData + h->dwBytesRecorded, h->dwBufferLength - h->dwBytesRecorded);
                    h->dwBytesRecorded += static_cast<DWORD>(got);
                    if (h->dwBytesRecorded < h->dwBufferLength)
                        break; // a buffer goes back only when it is full
                }
                else
                {
                    const size_t left = h->dwBufferLength - d->playedOfFront;
                    // A buffer of 1000 bytes of which 600 are taken stays at the front with
                    // playedOfFront 600, and the next call offers the other 400. An empty buffer
                    // is finished without asking the stream.
                    const size_t took = left ? d->stream->Write(h->lpData + d->playedOfFront, left) : 0;
                    d->playedOfFront += took;
                    if (d->playedOfFront < h->dwBufferLength)
                        break;
                    d->playedOfFront = 0;
                }
                Finish(*d, h, notices);
                d->queue.pop_front();
            }
            // Asked after the transfer, so buffers completed in this round have already gone back
            // in the normal way.
            if (!d->failed && d->stream->Failed())
            {
                // The device is gone: what was recorded or not yet played goes back to the
                // program, which learns of the end when its next buffer is refused.
                d->failed = true;
                d->started = false;
                d->playedOfFront = 0;
                for (WAVEHDR* h : d->queue)
                    Finish(*d, h, notices);
                d->queue.clear();
            }
        }
    }
    Send(notices);
    int handedBack = 0;
    for (const Notice& n : notices)
        if (n.header)
            ++handedBack;
    return handedBack;
}

namespace
{
bool IsFilePcm(const WAVEFORMATEX& f)
{
    // The derived fields must agree with the others: 44100 Hz, stereo, 16 bits needs nBlockAlign 4
    // and nAvgBytesPerSec 176400.
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec > 0 &&
           f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 && f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

// Reads samples from a file descriptor that it owns and closes; copying is deleted because two
// copies would close it twice.
class FileInput : public WaveStream
{
public:
    explicit FileInput(int fd) : m_fd(fd) {}
    ~FileInput() override { ::close(m_fd); }
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;
    size_t Read(void* data, size_t size) override
    {
        // As much as is asked unless the file ends (or fails) first.
        size_t done = 0;
        while (done < size)
        {
            const ssize_t n = ::read(m_fd, static_cast<char*>(data) + done, size - done);
            // A signal arriving before any data is not the end of the file, so the read is tried
            // again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        return done;
    }
    size_t Write(const void*, size_t) override { return 0; }

private:
    int m_fd;
};

class FileOutput : public WaveStream
{
public:
    explicit FileOutput(std::ofstream out) : m_out(std::move(out)) {}
    size_t Read(void*, size_t) override { return 0; }
    size_t Write(const void* data, size_t size) override
    {
        m_out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        // Flushing makes a write error show up now, before the size is reported as taken. On an
        // error the whole block counts as not taken.
        m_out.flush();
        return m_out ? size : 0;
    }

private:
    std::ofstream m_out;
};
} // namespace

FileWaveBackend::FileWaveBackend(std::string inputPath, std::string outputPath)
    : m_inputPath(std::move(inputPath)), m_outputPath(std::move(outputPath))
{
}

std::string FileWaveBackend::DeviceName(bool input, UINT) const
{
    return input ? "File input" : "File output";
}

UINT FileWaveBackend::DeviceCount(bool input) const
{
    // An empty path means that there is no device in that direction; otherwise there is exactly
    // one.
    return (input ? m_inputPath : m_outputPath).empty() ? 0 : 1;
}

bool FileWaveBackend::SupportsFormat(bool input, UINT device, const WAVEFORMATEX& format) const
{
    return device < DeviceCount(input) && IsFilePcm(format);
}

std::unique_ptr<WaveStream> FileWaveBackend::Open(bool input, UINT device, const WAVEFORMATEX& format)
{
    // Checked again here because Open can be called directly, without the device layer's own
    // checks.
    if (!SupportsFormat(input, device, format))
        return nullptr;
    if (input)
    {
        // Only a regular file plays back, and the open never waits (a FIFO under the name).
        int error = 0;
        const int fd = OpenRegularFileForReading(CString(m_inputPath), error);
        if (fd < 0)
            return nullptr;
        return std::make_unique<FileInput>(fd);
    }
    // Appends bare samples: what the file held before is kept, and no header is written.
    std::ofstream out(m_outputPath, std::ios::binary | std::ios::app);
    if (!out)
        return nullptr;
    return std::make_unique<FileOutput>(std::move(out));
}
} // namespace quarnet::win
