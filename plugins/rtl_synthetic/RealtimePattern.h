#pragma once
// The synthetic pattern source: it loads one thermogram (a single image or a sequence's first
// frame), replaces its pixels by a smooth sine pattern over the file's raw value range, and
// delivers copies of it at the buffer's rate from a worker thread, each scrolled down one more row.

#include "basalt/RefCount.h"
#include "basalt/Thread.h"
#include "feedcore/ThermoImageSource.h"

#include <mutex>

namespace quarnet
{
class CSourceFactoryPattern;
class IKaloAllocator;

class CRealtimePattern : public ThermoImageSource, private CThread
{
public:
    // The values a pattern is made from.
    struct Record
    {
        CString path;
        int width = 320;
        int height = 240;
    };

    explicit CRealtimePattern(CSourceFactoryPattern* factory);
    ~CRealtimePattern() override;

    ThermoImageSourceFactory* GetFactory() const override;
    int GetInfo(e_ThermoImageSourceProperty id, VARIANT* answer) override;
    int Connect(const ThermoSourceSettings& settings, int reserved) override;
    int ConnectInteractive(HWND parent) override;
    int ShowSetupDialog(HWND parent) override;
    int IsConnected() const override;
    int GetSettings(ThermoSourceSettings& settings) override;
    int Start(ThermoWriteBuffer* buffer) override;
    void Stop() override;
    HWND OpenControlWindow(HWND, int) override { return nullptr; }
    void CloseControlWindow() override {}
    void Disconnect() override;

    // The pattern of a record; null when the height is not positive, the file cannot be loaded
    // or has no raw pixels.
    static CRefcountPtr<CThermo> MakePattern(const Record& record);
    // Builds and pushes one frame now, as the worker does when a frame is due.
    void BuildFrame();
    // Where the pixels of new frames come from (null: each frame's own default); a frame whose
    // pixels cannot be had is skipped.
    void SetFrameAllocator(IKaloAllocator* allocator);

private:
    void ThreadLoop() override;
    int Open(const Record& record);
    void StopWorker();
    Record CurrentRecord() const;

    CSourceFactoryPattern* m_factory;
    ThermoWriteBuffer* m_buffer = nullptr;
    CString m_path;
    int m_width = 320;
    int m_height = 240;
    CRefcountPtr<CThermo> m_pattern;
    int m_running = 0;
    int m_frameCount = 0;
    HANDLE m_stopEvent = nullptr;
    mutable std::recursive_mutex m_lock;
    IKaloAllocator* m_frameAllocator = nullptr;
};
} // namespace quarnet
