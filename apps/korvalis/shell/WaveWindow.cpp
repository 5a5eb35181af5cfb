#include "korvalis/shell/WaveWindow.h"

#include "win/WaveDevice.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

namespace quarnet
{
namespace
{
struct Posted
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct Windows
{
    std::mutex mutex;
    std::map<HWND, CWaveWindow*> live;
    std::deque<Posted> queue;
    uintptr_t lastHandle = 0x10000;
};

// Never destroyed, so windows of static objects can still be destroyed at exit.
Windows& TheWindows()
{
    static Windows* windows = new Windows;
    return *windows;
}

// May run on a device thread.
BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Windows& w = TheWindows();
    std::lock_guard lock(w.mutex);
    if (!w.live.count(window))
        return FALSE;
    w.queue.push_back({window, message, wParam, lParam});
    return TRUE;
}
} // namespace

CWaveWindow::~CWaveWindow()
{
    DestroyWindow();
}

BOOL CWaveWindow::CreateWaveWindow()
{
    if (m_hWnd)
        return TRUE;
    Windows& w = TheWindows();
    {
        std::lock_guard lock(w.mutex);
        // Handles are never reused, so a late message cannot reach a newer window.
        w.lastHandle += 4;
        m_hWnd = reinterpret_cast<HWND>(w.lastHandle);
        w.live[m_hWnd] = this;
    }
    quarnet::win::SetWaveWindowPoster(&Post);
    return TRUE;
}

void CWaveWindow::DestroyWindow()
{
    if (!m_hWnd)
        return;
    Windows& w = TheWindows();
    std::lock_guard lock(w.mutex);
    w.live.erase(m_hWnd);
    m_hWnd = nullptr;
}

int CWaveWindow::PumpMessages()
{
    Windows& w = TheWindows();
    int delivered = 0;
    for (;;)
    {
        Posted next;
        CWaveWindow* target = nullptr;
        {
            std::lock_guard lock(w.mutex);
            if (w.queue.empty())
                return delivered;
            next = w.queue.front();
            w.queue.pop_front();
            auto it = w.live.find(next.window);
            if (it != w.live.end())
                target = it->second;
        }
        if (target)
        {
            target->OnWaveMessage(next.message, next.wParam, next.lParam);
            ++delivered;
        }
    }
}
} // namespace quarnet
