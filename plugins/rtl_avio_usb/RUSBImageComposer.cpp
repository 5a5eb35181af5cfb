/*
 * Packets enter through OnInfraredData and OnVisualData, which ask the device model for the header
 * length and then take a whole frame from one packet or collect it piece by piece in Append. A
 * finished infrared frame goes to DeliverInfrared to be split, timed, thinned and decoded, a
 * finished visual one to ConvertVisual. Both paths need the size from the information block, so
 * LoadCalibration must have succeeded before anything is composed. m_lock covers the shared state
 * during a batch and is released before the sinks are called.
 */
#include "rtl_avio_usb/RUSBImageComposer.h"

#include "basalt/DIBWrapper.h"
#include "kalo/core/KaloSolidDib.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/NecCalibration.h"
#include "kalop/LoadNecFromMemory.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace quarnet
{
namespace
{
// Larger frames than this are no camera's: packets of such a stream are dropped.
constexpr int kMaxSide = 4096;
constexpr uint64_t kTicksPerSecond = 10000000; // 100 ns units
constexpr int kReferenceSpan = 65000;

unsigned U16LE(const uint8_t* p)
{
    return p[0] | (p[1] << 8);
}

// Big-endian, unlike the information block's fields read with U16LE: the bytes 01 02 give 258.
uint16_t FrameNumberOf(const uint8_t* packet)
{
    return static_cast<uint16_t>((packet[0] << 8) | packet[1]);
}

uint64_t NowUtc()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return win::FileTimeToU64(now);
}

// An OLE date to the 100 ns step: the frames of the fast modes lie less than 10 ms apart.
double OleDateOf(uint64_t utc, bool local)
{
    constexpr uint64_t kOleEpoch = 94353120000000000ull; // 1899-12-30 in 100 ns units since 1601
    constexpr double kTicksPerDay = 864000000000.0;
    uint64_t time = utc;
    if (local)
    {
        const FILETIME in = win::U64ToFileTime(utc);
        FILETIME converted{};
        if (FileTimeToLocalFileTime(&in, &converted))
            time = win::FileTimeToU64(converted);
    }
    // Whole days and a fraction for the time of day: noon on 1899-12-31 comes out as 1.5.
    return (static_cast<double>(time) - static_cast<double>(kOleEpoch)) / kTicksPerDay;
}

// The value is bounded before the cast because converting a double beyond a byte's range is
// undefined; 254.9 gives 254 and 260 gives 255.
uint8_t Clamp(double value)
{
    const double whole = std::trunc(value);
    return static_cast<uint8_t>(whole < 0 ? 0 : whole > 255 ? 255 : whole);
}
} // namespace

RUSBImageComposer::RUSBImageComposer(const RUSBDeviceModel& model) : m_model(model) {}

RUSBImageComposer::~RUSBImageComposer() = default;

bool RUSBImageComposer::LoadCalibration(const std::vector<uint8_t>& info, const std::vector<uint8_t>& calibration)
{
    if (info.size() < kInfoSize || calibration.size() < kCalibrationSize)
        return false;
    auto* table = new CNECCalibrationTable(calibration.data());
    // The table is registered before the lock is taken; the blocks and the index then change
    // together, so no batch pairs one calibration's size with another's index.
    const int64_t index = static_cast<int64_t>(InvolveCalibration(table));
    std::lock_guard guard(m_lock);
    m_info.assign(info.begin(), info.begin() + kInfoSize);
    m_calibration.assign(calibration.begin(), calibration.begin() + kCalibrationSize);
    m_calibrationIndex = index;
    return true;
}

int64_t RUSBImageComposer::GetCalibrationIndex() const
{
    std::lock_guard guard(m_lock);
    return m_calibrationIndex;
}

void RUSBImageComposer::Start(const RUSBFrameMode& mode, double framesPerSecond)
{
    std::lock_guard guard(m_lock);
    m_infraredPacketCounter = m_visualPacketCounter = 0;
    m_referenceTime = 0;
    m_mode = mode;
    if (framesPerSecond > 0)
        m_sieve.SetSpeed(framesPerSecond);
    m_sieve.OnStart();
    // Set last and under the lock, so a batch that sees the flag waits until the mode and the
    // counters are in place.
    m_running = 1;
}

void RUSBImageComposer::Stop()
{
    m_running = 0;
    std::lock_guard guard(m_lock);
    m_infraredPacketCounter = m_visualPacketCounter = 0;
}

size_t RUSBImageComposer::FrameBytes() const
{
    if (m_info.size() < kInfoSize)
        return 0;
    const int width = static_cast<int>(U16LE(&m_info[128]));
    const int height = static_cast<int>(U16LE(&m_info[130]));
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return 0;
    return static_cast<size_t>(width) * height * 2;
}

// Returns true once a whole frame is present; the caller then clears the buffer. A starting piece
// with a new number discards an unfinished frame, while a piece with start false is simply added.
// Callers have checked that FrameBytes is not 0, which would make every piece complete.
bool RUSBImageComposer::Append(Assembly& assembly, const uint8_t* data, size_t length, uint16_t frameNumber, bool start)
{
    if (length == 0)
        return false;
    if (start && frameNumber != assembly.frameNumber)
    {
        assembly.frameNumber = frameNumber;
        assembly.bytes.clear();
    }
    // The buffer is emptied once it holds a frame, so it never grows beyond a frame and a packet.
    assembly.bytes.insert(assembly.bytes.end(), data, data + length);
    return assembly.bytes.size() >= FrameBytes();
}

// Counts from a reference frame at m_mode.id frames per second, so the stamps do not follow the
// uneven arrival of packets. At id 30, a frame 3 after the reference lies 1000000 units, or 100
// ms, later. An id below 1 falls back to the clock.
uint64_t RUSBImageComposer::FrameTime(uint16_t frameNumber)
{
    if (m_mode.id < 1)
        return NowUtc();
    if (m_referenceTime == 0)
    {
        m_referenceTime = NowUtc();
        m_referenceFrameNumber = frameNumber;
    }
    // The cast wraps the distance to 16 bits: reference 65530 and frame 4 give 10.
    const int d = static_cast<uint16_t>(frameNumber - m_referenceFrameNumber);
    const uint64_t time =
        m_referenceTime + static_cast<uint64_t>(std::llround(d * double(kTicksPerSecond) / m_mode.id));
    // The distance cannot exceed 65535 and would then start again at 0, taking the stamps back
    // with it; moving the reference near the end keeps them going forward.
    if (d > kReferenceSpan)
    {
        m_referenceTime = time;
        m_referenceFrameNumber = frameNumber;
    }
    return time;
}

void RUSBImageComposer::DeliverInfrared(uint16_t frameNumber, uint8_t* data, size_t length,
                                        std::vector<CRefcountPtr<CThermo>>& out)
{
    const int width = static_cast<int>(U16LE(&m_info[128]));
    const int height = static_cast<int>(U16LE(&m_info[130]));
    if (!m_model.SplitInfraredFrame(frameNumber, width, height, m_mode, length, data, m_parts))
        return;
    for (const RUSBFramePart& part : m_parts)
    {
        // Asked for before thinning, so that dropped parts also move the time reference on.
        const uint64_t time = FrameTime(part.frameNumber);
        int drop = 0;
        // The sieve works on UTC, which has no daylight saving jumps; only the finished frame is
        // stamped in local time.
        m_sieve.OnEvent(OleDateOf(time, false), drop);
        if (drop)
            continue;
        // Big-endian to little-endian pixels, in the composer's own memory.
        const size_t values = static_cast<size_t>(width) * part.height;
        for (size_t i = 0; i < values; ++i)
            std::swap(part.data[2 * i], part.data[2 * i + 1]);
        // The decoder gets its own copy of the block with the part's height.
        uint8_t info[kInfoSize];
        std::memcpy(info, m_info.data(), kInfoSize);
        // Little-endian, as U16LE reads it: a height of 300 becomes 2C 01.
        info[130] = static_cast<uint8_t>(part.height);
        info[131] = static_cast<uint8_t>(part.height >> 8);
        try
        {
            CRefcountPtr<CThermo> thermo = CThermo::Create();
            if (!LoadNecFromMemory(info, m_calibrationIndex, part.data, thermo))
                continue;
            thermo->m_dateTime = OleDateOf(time, true);
            thermo->m_presence |= CThermo::pfDateTime;
            out.push_back(thermo);
        }
        catch (CException* e)
        {
            e->Delete();
        }
        catch (const std::bad_alloc&)
        {
        }
    }
}

void RUSBImageComposer::OnInfraredData(int count, const uint8_t* const* packets, const uint32_t* sizes)
{
    if (!m_running || count <= 0 || !packets || !sizes)
        return;
    std::vector<CRefcountPtr<CThermo>> frames;
    {
        std::lock_guard guard(m_lock);
        const size_t frameBytes = FrameBytes();
        if (frameBytes == 0)
            return;
        const int width = static_cast<int>(U16LE(&m_info[128]));
        for (int i = 0; i < count; ++i)
        {
            const uint8_t* packet = packets[i];
            const size_t size = sizes[i];
            size_t h = 0;
            if (!packet || size < 2 ||
                !m_model.GetInfraredPacketHeader(width, m_mode, packet, size, m_infraredPacketCounter, h))
                continue;
            const uint16_t number = FrameNumberOf(packet);
            if (size >= h + frameBytes)
            {
                // With a header under two bytes, the number read above is partly or wholly
                // payload, so the frame could not be timed.
                if (h < 2)
                    continue;
                // DeliverInfrared swaps bytes in place, which the library's read-only packet does
                // not allow.
                m_whole.assign(packet + h, packet + size);
                DeliverInfrared(number, m_whole.data(), m_whole.size(), frames);
            }
            else if (size > h)
            {
                Assembly& assembly = m_assembly[0];
                // Only a header of two bytes or more holds a frame number; other packets continue
                // the current frame.
                if (Append(assembly, packet + h, size - h, number, h >= 2))
                {
                    DeliverInfrared(assembly.frameNumber, assembly.bytes.data(), assembly.bytes.size(), frames);
                    assembly.bytes.clear();
                }
            }
        }
    }
    // Sinks run without m_lock: one that calls GetCalibrationIndex or Stop would otherwise lock a
    // mutex its own thread already holds.
    for (const CRefcountPtr<CThermo>& frame : frames)
        Fire([](RUSBImageComposerEventSink* sink, const CRefcountPtr<CThermo>& f) { sink->OnInfraredFrame(f); }, frame);
}

void RUSBImageComposer::OnVisualData(int count, const uint8_t* const* packets, const uint32_t* sizes)
{
    if (!m_running || !m_visualEnabled || count <= 0 || !packets || !sizes)
        return;
    std::vector<CRefcountPtr<const KaloSolidDib>> images;
    {
        std::lock_guard guard(m_lock);
        const size_t frameBytes = FrameBytes();
        if (frameBytes == 0)
            return;
        const int width = static_cast<int>(U16LE(&m_info[128]));
        const int height = static_cast<int>(U16LE(&m_info[130]));
        for (int i = 0; i < count; ++i)
        {
            const uint8_t* packet = packets[i];
            const size_t size = sizes[i];
            size_t h = 0;
            if (!packet || size < 2 ||
                !m_model.GetVisualPacketHeader(width, m_mode, packet, size, m_visualPacketCounter, h))
                continue;
            if (size >= h + frameBytes)
            {
                if (CRefcountPtr<const KaloSolidDib> image = ConvertVisual(packet + h, width, height))
                    images.push_back(image);
            }
            else if (size > h)
            {
                Assembly& assembly = m_assembly[1];
                // Each visual packet counts as numbered, so one from another frame discards an
                // incomplete picture.
                if (Append(assembly, packet + h, size - h, FrameNumberOf(packet), true))
                {
                    if (CRefcountPtr<const KaloSolidDib> image = ConvertVisual(assembly.bytes.data(), width, height))
                        images.push_back(image);
                    assembly.bytes.clear();
                }
            }
        }
    }
    for (const CRefcountPtr<const KaloSolidDib>& image : images)
        Fire([](RUSBImageComposerEventSink* sink, const CRefcountPtr<const KaloSolidDib>& i)
             { sink->OnVisualFrame(i); },
             image);
}

// Expects width * height * 2 bytes, where four bytes hold two pixels as chroma, luma, chroma,
// luma. Returns null for an unusable size or when the bitmap cannot be made.
CRefcountPtr<const KaloSolidDib> RUSBImageComposer::ConvertVisual(const uint8_t* data, int width, int height)
{
    if (!data || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    try
    {
        CDIBWrapper dib(width, height, 24, &KaloSolidDib::Allocator());
        if (dib.IsEmpty())
            return nullptr;
        const size_t bytes = static_cast<size_t>(width) * height * 2;
        for (int i = 0; i < height; ++i)
        {
            // Rows are written bottom-up: in a picture 240 high, the first input row lands in row
            // 239.
            BYTE* row = dib.GetBits() + static_cast<size_t>(height - 1 - i) * dib.m_stride;
            for (int j = 0; j < width; ++j)
            {
                const size_t pixel = static_cast<size_t>(i) * width + j;
                // Pairs run on through the whole picture, not row by row. With a width of 3, the
                // second row begins with pixel 3, which shares bytes 4 to 7 with pixel 2 and takes
                // its luma from byte 7.
                const size_t at = (pixel / 2) * 4;
                const uint8_t* quad = data + at;
                const double y = (pixel % 2) ? quad[3] : quad[1];
                const double u = quad[0] - 128.0;
                // An odd pixel count leaves the last pair without its second chroma byte.
                const double v = at + 2 < bytes ? quad[2] - 128.0 : 0.0;
                row[3 * j] = Clamp(y + 1.370705 * u);
                row[3 * j + 1] = Clamp(y - 0.698001 * u - 0.337633 * v);
                row[3 * j + 2] = Clamp(y + 1.732446 * v);
            }
        }
        return KaloSolidDib::Create(&dib, KaloSolidDib::GenUid());
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
    }
    return nullptr;
}
} // namespace quarnet
