#pragma once
// The live frame loop of the thermogram document: it owns a connected image source and the thread
// that reads its frames, takes the queued frames on the main thread, decides which are shown and
// measured, keeps the processing frames in the document's history and tells its observers.

#include "afx/Wnd.h"
#include "basalt/EventSource.h"
#include "basalt/RefCount.h"
#include "feedcore/FrameRateUnit.h"
#include "feedcore/RealtimeSource.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <memory>
#include <vector>

namespace quarnet
{
class CThermo;
class CPreloadImage;
class ThermoDoc;
class ThermoImageSource;
class RealtimeSupply;
class RealtimeSupplyThread;
class ImageRecomposer;
struct AcquisitionStatisticsData;
class AcquisitionStatistics;

// What the acquisition thread tells observers about a frame, three times per frame.
struct FrameAcquisitionInfo
{
    int phase = 0;               // 0, 1, then 2
    CRefcountPtr<CThermo> frame; // the output frame
    double delay = 0;            // the processing-rate meter's delay
};

// A frame the window presented.
struct PresentedFrameInfo
{
    CRefcountPtr<CThermo> frame;
    double frameRate = 0; // the window's current rate, frames per second
    CRefcountPtr<CPreloadImage> image;
    bool displayed = false;
    bool processing = false;
};

// Observers of a supply; every operation is empty by default. The slot order is fixed.
class RealtimeSupplyEventSink
{
public:
    virtual ~RealtimeSupplyEventSink() = default;
    virtual void OnAcquisitionStarted(RealtimeSupply*) {}
    virtual void OnAcquisitionStopped(RealtimeSupply*) {}
    virtual void OnLiveChanged(RealtimeSupply*, int /*live*/) {}
    // On the acquisition thread.
    virtual void OnFrameAcquisition(RealtimeSupply*, const FrameAcquisitionInfo&) {}
    // On the acquisition thread, after phase 2.
    virtual void OnFrameAcquisitionDone(RealtimeSupply*, const FrameAcquisitionInfo&) {}
    virtual void OnFrameReceived(RealtimeSupply*, CRefcountPtr<CThermo>& /*frame*/) {}
    virtual void OnFramePresented(RealtimeSupply*, const PresentedFrameInfo&) {}
    virtual void OnConnectionLost(RealtimeSupply*) {}
    // A sink sets vote nonzero to have the cameras reconnected.
    virtual void OnReconnecting(RealtimeSupply*, const std::vector<ThermoImageSourceId>& /*cameras*/, int& /*vote*/) {}
    virtual void OnConnectionRestored(RealtimeSupply*) {}
    virtual void OnStatistics(RealtimeSupply*, const AcquisitionStatisticsData&) {}
    virtual void OnImagerEvent(RealtimeSupply*, const ImagerEvent&) {}
};

// An observer bound to the document's supply; told when it is bound and unbound.
class ThermoDocRealtimeSupplyEventSink : public RealtimeSupplyEventSink
{
public:
    virtual void OnAttachSupply(RealtimeSupply*) {}
    virtual void OnDetachSupply(RealtimeSupply*) {}
};

// What a supply is created with: the connected source and the acquisition settings.
struct RealtimeSupplySettings
{
    // Not owned by the record; the supply takes it over only when it is created.
    ThermoImageSource* source = nullptr;
    double FrameRate = 60.0;
    e_FrameRateUnit FrameRateUnit = e_FrameRateUnit_FPS;
    double ProcessingFrameRate = 60.0;
    e_FrameRateUnit ProcessingFrameRateUnit = e_FrameRateUnit_FPS;
    int BufferLengthInFrames = 100;
    int FramesToAverage = 1;
};

// Creates the supply of the global document (which may be null), replacing the supply it has:
// acquisition starts, the first frame is awaited and the supply goes into the document. Throws a
// CCustomException (allocated; the catcher deletes it) when the source is missing or not
// connected, does not start or sends no frame; then the source still belongs to the caller. The
// document owns the new supply; without a document, the caller does.
RealtimeSupply* CreateRealtimeSupply(const RealtimeSupplySettings& settings);

class RealtimeSupply : public CWnd, public EventSourceT<RealtimeSupplyEventSink>, public AppMessageSubscriber
{
public:
    // Takes over the source; see CreateRealtimeSupply.
    RealtimeSupply(const RealtimeSupplySettings& settings, ThermoDoc* document);
    ~RealtimeSupply() override;
    RealtimeSupply(const RealtimeSupply&) = delete;
    RealtimeSupply& operator=(const RealtimeSupply&) = delete;

    virtual void StartAcquisition();
    virtual void StopAcquisition();
    virtual bool IsAcquiring() const;
    void SetLive(int live);
    virtual bool IsLive() const;
    virtual bool IsHealthy() const;

    // Stores the values when any differs and then restarts a running acquisition; true when
    // anything changed.
    bool SetFrameRates(double frameRate, e_FrameRateUnit frameRateUnit, double processingFrameRate,
                       e_FrameRateUnit processingFrameRateUnit, int framesToAverage);
    // Stores a positive length that differs from the current one; true when it stored.
    bool SetBufferLength(int frames);

    ThermoImageSource* GetImageSource() const;
    ImageRecomposer* GetRecomposer() const;
    ThermoDoc* GetDocument() const;
    const RealtimeSupplySettings& GetSettings() const;
    // Drops every frame queued for the window.
    void ClearQueuedFrames();

    void OnAppMessage(const AppMessage& message) override;

    // The acquisition thread (null for a stand-in) and the frames the window took so far.
    RealtimeSupplyThread* GetThread() const;
    unsigned GetHandledFrameCount() const;
    // The rates and counters of this supply's frames.
    AcquisitionStatistics& GetStatistics() const;

protected:
    // A supply without source or window that never acquires, for stand-ins of a running supply.
    RealtimeSupply();
    // A stand-in with the settings' source (taken over as by a running supply) and an acquisition
    // thread, but without window: it never acquires by itself.
    explicit RealtimeSupply(const RealtimeSupplySettings& settings);
    // For stand-ins: the recomposer that composes this supply's frames.
    void SetRecomposer(ImageRecomposer* recomposer);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void WaitForFirstFrame();
    void GrantDisplayCredit();
    void OnFrameMessage();
    void OnImagerEventMessage();
    // Names the frame, puts processing frames into the history and shows the frame as the flags
    // say; false when the frame could not be presented.
    bool PresentFrame(CThermo* frame, unsigned& flags, CRefcountPtr<CPreloadImage>& image);
    void TrimHistory();

    struct Impl;
    std::unique_ptr<Impl> m;
};
} // namespace quarnet
