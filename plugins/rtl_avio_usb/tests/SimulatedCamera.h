#pragma once
// The simulated camera behind the USB library the plug-in loads, reset for each test, and sinks
// and buffers that collect what the camera's frames become.

#include "feedcore/ThermoImageSource.h"
#include "kalo/core/KaloSolidDib.h"
#include "kalo/core/Thermo.h"
#include "rtl_avio_usb/RUSBImageComposer.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"
#include "vendor/nec_avio_usb/NecAvioUsb.h"
#include "vendor/nec_avio_usb/NecAvioUsbSim.h"
#include "win/Module.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace quarnet::test
{
inline necavio::SimulatedCamera& Camera()
{
    static necavio::SimulatedCamera* camera = []
    {
        HMODULE module = LoadLibrary(necavio::kLibraryName);
        EXPECT_NE(module, nullptr);
        auto get =
            reinterpret_cast<necavio::SimulatedCameraFunction>(GetProcAddress(module, necavio::kSimulatedCameraName));
        EXPECT_NE(get, nullptr);
        return get ? get() : nullptr;
    }();
    return *camera;
}

// A camera of the family, not free-running, its log empty; the process clock is the test's.
class CameraTest : public testing::Test
{
protected:
    void SetUp() override { Use("R300", "R300-0042", "1.23", 32, 24); }
    void Use(const char* model, const char* serial, const char* version, int width, int height)
    {
        Camera().Reset(model, serial, version, width, height);
        Camera().SetFreeRunning(false);
    }
    // The commands since the last call, "cancel" included.
    std::vector<std::string> Sent()
    {
        std::vector<std::string> log = Camera().Log();
        Camera().ClearLog();
        return log;
    }

    ScopedQuarnetRoot m_root;
    SettableClock m_clock;
};

// Collects the composer's events.
class CollectingSink : public RUSBImageComposerEventSink
{
public:
    void OnInfraredFrame(const CRefcountPtr<CThermo>& frame) override
    {
        std::lock_guard guard(lock);
        frames.push_back(frame);
    }
    void OnVisualFrame(const CRefcountPtr<const KaloSolidDib>& image) override
    {
        std::lock_guard guard(lock);
        images.push_back(image);
    }
    void OnStatus(int32_t code) override
    {
        std::lock_guard guard(lock);
        statuses.push_back(code);
    }
    std::mutex lock;
    std::vector<CRefcountPtr<CThermo>> frames;
    std::vector<CRefcountPtr<const KaloSolidDib>> images;
    std::vector<int32_t> statuses;
};

// Takes every frame and event.
class CollectingBuffer : public ThermoWriteBuffer
{
public:
    double GetFrameRate() const override { return rate; }
    int AcceptFrame() override { return refuse ? 0 : 1; }
    void PushFrame(CThermo* frame, int flag) override
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(flag, 1);
        frames.emplace_back(frame);
    }
    void PushImagerEvent(const ImagerEvent& event) override
    {
        std::lock_guard guard(lock);
        events.push_back(event.code);
    }
    double rate = 0;
    bool refuse = false;
    std::mutex lock;
    std::vector<CRefcountPtr<CThermo>> frames;
    std::vector<int32_t> events;
};

inline WORD Pixel(const CThermo& t, int row, int column)
{
    return t.m_raw[static_cast<size_t>(row) * t.RawDataWidth() + column];
}

// Seconds between two frames' time stamps (as stored: the UTC view rounds to milliseconds).
inline double SecondsBetween(const CThermo& a, const CThermo& b)
{
    return (b.m_dateTime - a.m_dateTime) * 86400.0;
}
} // namespace quarnet::test
