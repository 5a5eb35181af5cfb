#pragma once
// The source of an R-series camera: opens the camera, applies and reports the driver's settings,
// starts and stops its streams for the host and turns the composer's events into frames and
// imager events, attaching the latest visual image to every infrared frame.

#include "basalt/RefCount.h"
#include "feedcore/ThermoImageSource.h"
#include "rtl_avio_usb/RUSBImageComposer.h"

#include <atomic>
#include <mutex>

namespace quarnet
{
class CSourceFactoryNecAvioR;
class KaloSolidDib;
class RUSBDevice;
class RUSBDeviceDialog;

class CRealtimeNecAvioR : public ThermoImageSource, public RUSBImageComposerEventSink
{
public:
    explicit CRealtimeNecAvioR(CSourceFactoryNecAvioR* factory);
    ~CRealtimeNecAvioR() override;

    ThermoImageSourceFactory* GetFactory() const override;
    int GetInfo(e_ThermoImageSourceProperty id, VARIANT* answer) override;
    int Connect(const ThermoSourceSettings& settings, int reserved) override;
    int ConnectInteractive(HWND parent) override;
    int ShowSetupDialog(HWND) override { return 0; }
    int IsConnected() const override;
    int GetSettings(ThermoSourceSettings& settings) override;
    int Start(ThermoWriteBuffer* buffer) override;
    void Stop() override;
    HWND OpenControlWindow(HWND parent, int mode) override;
    void CloseControlWindow() override;
    void Disconnect() override;

    void OnInfraredFrame(const CRefcountPtr<CThermo>& frame) override;
    void OnVisualFrame(const CRefcountPtr<const KaloSolidDib>& image) override;
    void OnStatus(int32_t code) override;

    RUSBDevice* GetDevice() const { return m_device; }
    RUSBDeviceDialog* GetControlWindow() const { return m_controlWindow; }

private:
    // Opens the camera; throws RUSBException.
    void Open();
    void DropVisual();

    CSourceFactoryNecAvioR* m_factory;
    CRefcountPtr<RUSBDevice> m_device;
    RUSBDeviceDialog* m_controlWindow = nullptr;
    std::atomic<ThermoWriteBuffer*> m_buffer{nullptr};
    std::atomic<int32_t> m_frameCount{0};
    std::mutex m_lock; // guards m_latestVisual
    CRefcountPtr<const KaloSolidDib> m_latestVisual;
};
} // namespace quarnet
