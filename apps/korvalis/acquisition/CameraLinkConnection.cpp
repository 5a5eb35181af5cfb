#include "korvalis/acquisition/CameraLinkConnection.h"

#include "afx/Cursor.h"
#include "afx/WinApp.h"
#include "basalt/AppConfig.h"
#include "basalt/CSV.h"
#include "basalt/TickCounter.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/WaitBox.h"
#include "feedcore/RealtimeFactory.h"
#include "feedcore/RealtimeSource.h"
#include "korvalis/acquisition/CameraLinkSettings.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/document/ThermoDoc.h"
#include "win/Exception.h"

#include <algorithm>
#include <cstdint>

namespace quarnet
{
namespace
{
constexpr int kDefaultReconnectPeriodMs = 5000;
constexpr DWORD kPumpSliceMs = 100;

// One attempt: a connected source of the factory, or null (the failure logged).
ThermoImageSource* ConnectOnce(ThermoImageSourceFactory* factory, const ThermoSourceSettings& settings)
{
    ThermoImageSource* source = nullptr;
    {
        CWaitCursor wait;
        source = CreateSourceFromFactory(factory);
        if (source && !source->Connect(settings, 0))
            Destroy(source);
    }
    if (!source)
        LogAutoStartFailure(TranslateText("QV001883", "Could not connect to the camera."));
    return source;
}

// Hands the connected source to a new realtime supply of the document; when that fails the source
// is destroyed and the failure logged.
bool CreateSupplyFor(ThermoImageSource* source, const CameraLinkSettings& settings)
{
    RealtimeSupplySettings supply;
    FillSupplySettings(settings, source, supply);
    // The frames need a document that shows them and owns the supply. Where none is open (a start
    // without a picture, or a switch to a project of other equipment that closed the old one), an
    // empty one is opened as File New opens it.
    if (!ThermoDoc::GetLastCreated())
        if (CWinApp* app = AfxGetApp())
            app->OnFileNew();
    RealtimeSupply* created = nullptr;
    try
    {
        created = CreateRealtimeSupply(supply);
    }
    catch (CException* e)
    {
        const CString text = GetErrorString(e);
        e->Delete();
        Destroy(source);
        LogAutoStartFailure(text);
        return false;
    }
    // Without a document nothing shows the frames or owns the supply: it stops here (with its
    // source) instead of running on unseen.
    if (created && !created->GetDocument())
    {
        delete created;
        return false;
    }
    return created != nullptr;
}
} // namespace

void WaitBeforeReconnect(WaitBox& box)
{
    int period = AppConfig::GetInt("Health", "CameraReconnectPeriodMs", kDefaultReconnectPeriodMs);
    // A negative period would wait for weeks; it reads as the default.
    if (period < 0)
        period = kDefaultReconnectPeriodMs;
    const uint64_t periodMs = static_cast<uint64_t>(period);
    CTickCounter counter;
    // The waiting messages are dispatched at least once, so that the user can cancel even when
    // the period is 0 and the attempts follow each other at once.
    uint64_t elapsed = 0;
    do
    {
        const uint64_t left = elapsed < periodMs ? periodMs - elapsed : 0;
        box.PumpWaitingMessages(static_cast<DWORD>(std::min<uint64_t>(kPumpSliceMs, left)));
        elapsed = static_cast<uint64_t>(counter.GetElapsed());
    } while (!box.IsCancelled() && elapsed < periodMs);
}

bool ConnectCamera(bool retry)
{
    WaitBox box(TranslateText("QV001881", "Establishing connection with the camera ..."));
    CameraLinkSettings settings;
    settings.Load();
    ThermoSourceSettings map;
    ThermoImageSourceFactory* factory = nullptr;
    if (!settings.DriverId.IsEmpty() && LoadSourceSettings(settings.DriverId, map) && !map.empty())
        factory = RealtimeFactory::Instance().FindSourceFactory(settings.DriverId);
    if (!factory)
    {
        LogAutoStartFailure(TranslateText("QV002352", "Connection to a camera is not configured."));
        return false;
    }

    ThermoImageSource* source = nullptr;
    for (;;)
    {
        if (box.IsCancelled())
            return false;
        source = ConnectOnce(factory, map);
        if (source)
            break;
        if (!retry)
            return false;
        WaitBeforeReconnect(box);
    }
    return CreateSupplyFor(source, settings);
}

void ReloadCameraLinkSettings(RealtimeSupply& supply)
{
    CameraLinkSettings settings;
    settings.Load();
    supply.SetFrameRates(settings.FrameRate, settings.FrameRateUnit, settings.ProcessingFrameRate,
                         settings.ProcessingFrameRateUnit, settings.FramesToAverage);
    supply.SetBufferLength(settings.BufferLengthInFrames);
}

bool ApplyAndStoreSettings(RealtimeSupply& supply, const CameraLinkSettings& settings)
{
    const bool ratesChanged =
        supply.SetFrameRates(settings.FrameRate, settings.FrameRateUnit, settings.ProcessingFrameRate,
                             settings.ProcessingFrameRateUnit, settings.FramesToAverage);
    if (ratesChanged)
        settings.SaveRatesAndAveraging();
    const bool bufferChanged = supply.SetBufferLength(settings.BufferLengthInFrames);
    if (bufferChanged)
        settings.SaveBufferLength();
    return ratesChanged || bufferChanged;
}
} // namespace quarnet
