#include "korvalis/acquisition/RealtimeSupply.h"

namespace quarnet
{
struct RealtimeSupply::Impl
{
    RealtimeSupplySettings settings;
    ThermoDoc* document = nullptr;
    int acquiring = 0;
    int live = 0;
};

RealtimeSupply* CreateRealtimeSupply(const RealtimeSupplySettings& settings)
{
    (void)settings;
    return nullptr;
}

RealtimeSupply::RealtimeSupply() : AppMessageSubscriber(1), m(std::make_unique<Impl>()) {}

RealtimeSupply::RealtimeSupply(const RealtimeSupplySettings& settings, ThermoDoc* document)
    : AppMessageSubscriber(1), m(std::make_unique<Impl>())
{
    m->settings = settings;
    m->document = document;
}

RealtimeSupply::~RealtimeSupply() = default;

void RealtimeSupply::StartAcquisition() {}
void RealtimeSupply::StopAcquisition() {}
bool RealtimeSupply::IsAcquiring() const
{
    return m->acquiring != 0;
}
void RealtimeSupply::SetLive(int live)
{
    m->live = live;
}
bool RealtimeSupply::IsLive() const
{
    return m->live != 0;
}
bool RealtimeSupply::IsHealthy() const
{
    return true;
}

bool RealtimeSupply::SetFrameRates(double, e_FrameRateUnit, double, e_FrameRateUnit, int)
{
    return false;
}
bool RealtimeSupply::SetBufferLength(int)
{
    return false;
}

ThermoImageSource* RealtimeSupply::GetImageSource() const
{
    return m->settings.source;
}
ImageRecomposer* RealtimeSupply::GetRecomposer() const
{
    return nullptr;
}
ThermoDoc* RealtimeSupply::GetDocument() const
{
    return m->document;
}
const RealtimeSupplySettings& RealtimeSupply::GetSettings() const
{
    return m->settings;
}
void RealtimeSupply::ClearQueuedFrames() {}
void RealtimeSupply::OnAppMessage(const AppMessage&) {}

LRESULT RealtimeSupply::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return CWnd::WindowProc(message, wParam, lParam);
}
} // namespace quarnet
