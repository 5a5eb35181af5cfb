// Creating and destroying windows, and the layer's own helpers over the handle table.
#include "afx/Wnd.h"

#include "afx/WndCore.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QWidget>

#include <algorithm>

using namespace quarnet::afx::detail;

namespace quarnet::afx::detail
{
// Creation puts a record in the handle table, gives it a Qt widget and then lets the window's own
// handlers run; destruction undoes this, with messages going down the window tree and the teardown
// coming back up it. Handlers run in the middle of both paths and may destroy windows themselves,
// so handles are looked up again after messages instead of trusting a record pointer. The table is
// changed under g_tableMutex, while focus, capture and timers belong to the calling thread's
// queue. The functions at the end report on the table and pump messages or paints.
HWND CreateWindowRecord(CWnd* wnd, DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y,
                        int cx, int cy, HWND parent, UINT id, LPVOID param)
{
    EnsureApplication();
    if (!IsGuiThread())
        return nullptr; // widgets live on the thread of the Qt application
    if ((style & WS_CHILD) && !IsWindow(parent))
        return nullptr;
    auto rec = std::make_unique<WindowRecord>();
    HWND h;
    {
        std::lock_guard lock(g_tableMutex);
        h = NewHandle();
        rec->hwnd = h;
        rec->thread = ThisThread();
        rec->wnd = wnd;
        // The record starts without WS_VISIBLE because the window stays hidden until ShowWindow at
        // the end, after the creation messages. The handler of WM_CREATE still sees the flag in
        // the CREATESTRUCT.
        rec->style = style & ~WS_VISIBLE;
        rec->exStyle = exStyle;
        rec->id = (style & WS_CHILD) ? id : 0;
        rec->text = windowName ? windowName : "";
        rec->className = className ? className : "";
        rec->cls = FindWindowClass(rec->className);
        if (style & WS_CHILD)
            rec->parent = parent;
        else
            rec->owner = parent ? TopLevelOf(parent) : nullptr;
        // A negative size becomes an empty rectangle: x = 10 with cx = -5 gives left 10 and right
        // 10. The CREATESTRUCT keeps the -5.
        rec->rect = {x, y, x + std::max(0, cx), y + std::max(0, cy)};
        g_windows[reinterpret_cast<uintptr_t>(h)] = std::move(rec);
    }
    // The table holds records through unique_ptr, so r stays valid when other windows are added,
    // but not once this window is destroyed.
    WindowRecord* r = Lookup(h);
    if (wnd)
        wnd->m_hWnd = h;
    // The list runs from the top of the z order, so a new child starts at the bottom.
    if (r->parent)
        Lookup(r->parent)->children.push_back(h);

    QWidget* parentWidget = nullptr;
    if (r->parent)
        parentWidget = WidgetOf(r->parent);
    else if (r->owner)
        parentWidget = WidgetOf(r->owner);
    QWidget* widget = r->cls && r->cls->createWidget
                          ? r->cls->createWidget(*r, (style & WS_CHILD) ? parentWidget : nullptr)
                          : nullptr;
    // Reached when the class is unknown, has no createWidget, or its createWidget answers null.
    if (!widget)
        widget = NewGenericWidget(h, (style & WS_CHILD) ? parentWidget : nullptr);
    r->widget = widget;
    if (!(style & WS_CHILD))
    {
        if (r->owner && parentWidget)
        {
            // Owned windows stay above their owner, as Qt does for a top-level with a parent.
            widget->setParent(parentWidget, Qt::Window);
        }
        Qt::WindowFlags f = widget->windowFlags() | Qt::Window;
        if (!(style & WS_CAPTION) || (style & WS_POPUP))
            f |= Qt::FramelessWindowHint;
        if (exStyle & WS_EX_TOOLWINDOW)
            f |= Qt::Tool;
        if (exStyle & WS_EX_TOPMOST)
            f |= Qt::WindowStaysOnTopHint;
        widget->setWindowFlags(f);
        widget->setWindowTitle(QString::fromUtf8(r->text.GetString()));
    }
    widget->setEnabled(!(style & WS_DISABLED));
    // An explicit hide keeps Qt from showing a child widget along with its parent.
    widget->hide();

    CREATESTRUCT cs{};
    cs.lpCreateParams = param;
    cs.hwndParent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = cx;
    cs.cy = cy;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    // Insets and widget geometry are set before WM_CREATE, so that its handler can already measure
    // the client area.
    RecalcInsets(*r);
    SyncGeometry(*r);
    if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1)
    {
        DestroyWindow(h);
        return nullptr;
    }
    // A handler may have destroyed the window without answering -1; r would then dangle, so only
    // the handle is used from here.
    if (!IsWindow(h))
        return nullptr;
    RECT c;
    GetClientRect(h, &c);
    // Width goes in the low word and height in the high word: a 300 by 200 client area gives
    // 0x00C8012C.
    SendMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
    SendMessage(h, WM_MOVE, 0, MAKELPARAM(x, y));
    if (style & WS_VISIBLE)
        ShowWindow(h, SW_SHOW);
    return h;
}
} // namespace quarnet::afx::detail

BOOL DestroyWindow(HWND hWnd)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec || rec->destroying)
        return FALSE;
    if (rec->style & WS_VISIBLE)
        ExposeUnderChild(*rec, rec->rect);
    // Handlers may change the children lists, so both passes walk a copy of the handles. For A
    // holding B holding C, WM_DESTROY goes A, B, C and the teardown runs C, B, A.
    std::vector<HWND> tree;
    CollectTree(hWnd, tree);
    ThreadQueue& q = MyQueue();
    for (HWND h : tree)
        if (WindowRecord* r = Lookup(h))
            r->destroying = false;
    // WM_DESTROY goes to the window before its children; WM_NCDESTROY after them.
    for (HWND h : tree)
    {
        if (q.loop.active && q.loop.hwnd == h)
            q.loop.active = false;
        if (q.capture == h)
            ReleaseCapture();
        if (IsWindow(h))
        {
            if (WindowRecord* r = Lookup(h); r && r->widget)
                r->widget->hide();
            SendMessage(h, WM_DESTROY, 0, 0);
        }
    }
    for (auto it = tree.rbegin(); it != tree.rend(); ++it)
    {
        HWND h = *it;
        WindowRecord* r = Lookup(h);
        if (!r)
            continue;
        SendMessage(h, WM_NCDESTROY, 0, 0);
        // The WM_NCDESTROY handler may have removed the record, so the earlier pointer can't be
        // reused.
        r = Lookup(h);
        if (!r)
            continue;
        r->destroying = true;
        if (q.focus == h)
            q.focus = nullptr;
        if (q.active == h)
            q.active = nullptr;
        if (q.lastMouseWnd == h)
            q.lastMouseWnd = nullptr;
        q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.hwnd == h; }),
                       q.timers.end());
        if (WindowRecord* p = Lookup(r->parent))
            p->children.erase(std::remove(p->children.begin(), p->children.end(), h), p->children.end());
        // These are copied out because erasing the table entry below frees the record.
        CWnd* w = r->wnd;
        const bool temp = r->temporaryWnd;
        QWidget* widget = r->widget;
        r->widget = nullptr;
        if (widget)
        {
            // Children's widgets are handed to Qt with their parent; each one leaves its parent first so that the
            // deletion order does not matter.
            widget->hide();
            widget->setParent(nullptr);
            // Deletion waits for the event loop, since this call may come from inside one of the
            // widget's own events.
            widget->deleteLater();
        }
        {
            std::lock_guard lock(g_tableMutex);
            g_windows.erase(reinterpret_cast<uintptr_t>(h));
        }
        {
            // Posted messages for the destroyed window are dropped.
            std::lock_guard lock(q.mutex);
            // Other kinds stay queued, among them Sent, whose reply another thread may be waiting
            // for.
            q.messages.erase(std::remove_if(q.messages.begin(), q.messages.end(),
                                            [&](const QueuedMessage& m)
                                            { return m.kind == QueuedMessage::Posted && m.msg.hwnd == h; }),
                             q.messages.end());
        }
        if (w)
        {
            // The handle is cleared first, so PostNcDestroy sees a detached object. That call may
            // delete the object, so w must not be used after it.
            w->m_hWnd = nullptr;
            if (temp)
                delete w;
            else
                w->PostNcDestroy();
        }
    }
    return TRUE;
}

namespace quarnet::afx
{
// Answers for windows of other threads too, and gives 0 for an unknown handle.
DWORD WindowThreadId(HWND hWnd)
{
    std::lock_guard lock(g_tableMutex);
    WindowRecord* rec = LookupAnyThread(hWnd);
    return rec ? rec->thread : 0;
}

size_t LiveWindowCount()
{
    std::lock_guard lock(g_tableMutex);
    return g_windows.size();
}

// The limit ends the loop even when handlers keep posting new messages. Returns the number
// dispatched: three messages followed by WM_QUIT give 3.
int PumpPending(int maxMessages)
{
    int n = 0;
    MSG msg;
    while (n < maxMessages && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        if (msg.message == WM_QUIT)
        {
            // The quit was taken off the queue, so it is posted again for the enclosing message
            // loop to end on.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        ++n;
    }
    return n;
}

void PumpAllButInput()
{
    detail::PumpAllButInputNow();
}

void PaintWhileBusy()
{
    if (detail::IsGuiThread())
    {
        // Qt keeps the excluded input and delivers it when events are next processed without this
        // flag.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Must follow the painting: input from now on is judged against what the windows have just
        // shown.
        detail::WindowsPaintedDuringWait();
    }
}
} // namespace quarnet::afx
