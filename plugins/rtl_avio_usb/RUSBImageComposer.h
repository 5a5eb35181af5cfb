#pragma once
// Turns the two packet streams of an R-series camera into frames: strips packet headers, collects
// packets until a whole frame is present, cuts stream frames into infrared frames, stamps them
// from the camera's frame numbers, thins them to the wanted rate, decodes them into thermograms
// and converts visual frames into colour pictures. Runs on the USB library's threads.

#include "basalt/EventSource.h"
#include "basalt/RefCount.h"
#include "basalt/SieveSpeedByExternalClock.h"
#include "rtl_avio_usb/RUSBConnection.h"
#include "rtl_avio_usb/RUSBDeviceModel.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace quarnet
{
class CThermo;
class KaloSolidDib;

class RUSBImageComposerEventSink
{
public:
    virtual ~RUSBImageComposerEventSink() = default;
    virtual void OnInfraredFrame(const CRefcountPtr<CThermo>& frame) = 0;
    virtual void OnVisualFrame(const CRefcountPtr<const KaloSolidDib>& image) = 0;
    virtual void OnStatus(int32_t code) = 0;
};

class RUSBImageComposer : public RUSBControlCallback, public EventSourceT<RUSBImageComposerEventSink>
{
public:
    static constexpr size_t kInfoSize = 1024;
    static constexpr size_t kCalibrationSize = 1040;

    explicit RUSBImageComposer(const RUSBDeviceModel& model);
    ~RUSBImageComposer() override;

    // Takes the information block and the converted calibration block (false, nothing taken,
    // when either is short) and registers the calibration table.
    bool LoadCalibration(const std::vector<uint8_t>& info, const std::vector<uint8_t>& calibration);
    // Starts composing in the mode; a rate above 0 becomes the rate frames are thinned to.
    void Start(const RUSBFrameMode& mode, double framesPerSecond);
    void Stop();
    bool IsRunning() const { return m_running != 0; }
    bool IsVisualEnabled() const { return m_visualEnabled != 0; }
    void SetVisualEnabled(bool enabled) { m_visualEnabled = enabled ? 1 : 0; }
    int64_t GetCalibrationIndex() const;

    void OnInfraredData(int count, const uint8_t* const* packets, const uint32_t* sizes) override;
    void OnVisualData(int count, const uint8_t* const* packets, const uint32_t* sizes) override;
    void OnStreamStatus(int, int32_t) override {}

    // The conversion of a visual frame (width x height, two bytes a pixel) into a picture.
    static CRefcountPtr<const KaloSolidDib> ConvertVisual(const uint8_t* data, int width, int height);

private:
    struct Assembly
    {
        uint16_t frameNumber = 0;
        std::vector<uint8_t> bytes;
    };

    // The frame size of the information block in bytes; 0 when there is no usable one.
    size_t FrameBytes() const;
    bool Append(Assembly& assembly, const uint8_t* data, size_t length, uint16_t frameNumber, bool start);
    // Decodes the infrared frames of a stream frame (in the composer's own memory) into out.
    void DeliverInfrared(uint16_t frameNumber, uint8_t* data, size_t length, std::vector<CRefcountPtr<CThermo>>& out);
    // The time of a frame number, in 100 ns units since 1601 (UTC).
    uint64_t FrameTime(uint16_t frameNumber);

    const RUSBDeviceModel& m_model;
    std::atomic<int32_t> m_running{0};
    std::atomic<int32_t> m_visualEnabled{0};
    // Guards everything below: packets are decoded while the calibration may be reloaded.
    mutable std::mutex m_lock;
    RUSBFrameMode m_mode;
    std::vector<uint8_t> m_info;
    std::vector<uint8_t> m_calibration;
    int64_t m_calibrationIndex = -1;
    uint16_t m_infraredPacketCounter = 0;
    uint16_t m_visualPacketCounter = 0;
    std::vector<RUSBFramePart> m_parts;
    uint16_t m_referenceFrameNumber = 0;
    uint64_t m_referenceTime = 0; // 0: none yet
    CSieveSpeedByExternalClock m_sieve;
    Assembly m_assembly[2];
    std::vector<uint8_t> m_whole; // a whole-frame packet, copied out of the library's memory
};
} // namespace quarnet
