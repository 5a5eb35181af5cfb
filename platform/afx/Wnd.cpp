#include "afx/Wnd.h"

#include "afx/WndImpl.h"

#include "afx/Dde.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QThread>
#include <QtGui/QPaintEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QComboBox>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "win/Sync.h"
#include "win/Time.h"

using namespace quarnet::afx::detail;

namespace quarnet::afx::detail
{
ULONGLONG Ticks()
{
    // Through the settable clock, so tests drive timers without waiting.
    return ::GetTickCount64();
}
} // namespace quarnet::afx::detail

namespace
{
DWORD ThisThread()
{
    return ::GetCurrentThreadId();
}

// ---- window classes
std::map<std::string, WindowClass>& ClassTable()
{
    static std::map<std::string, WindowClass> table;
    return table;
}

std::string UpperName(const CString& s)
{
    std::string r = s.str();
    for (char& ch : r)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    return r;
}

// ---- the handle table
std::recursive_mutex g_tableMutex;
std::unordered_map<uintptr_t, std::unique_ptr<WindowRecord>> g_windows;
// The part of a handle this process numbers; the process id fills the upper half, so that another
// process of the user can tell whose window a handle names. Numbers are not reused until they wrap,
// and then only those no living window holds, so a stale handle does not reach a new window.
uint32_t g_nextLocalHandle = 0x10000;

HWND NewHandle() // with g_tableMutex held
{
    for (;;)
    {
        const uint32_t local = g_nextLocalHandle;
        g_nextLocalHandle = g_nextLocalHandle >= 0xFFFFFFF0u ? 0x10000u : g_nextLocalHandle + 4;
        const HWND h = quarnet::com::MakeProcessWindowHandle(local);
        if (!g_windows.count(reinterpret_cast<uintptr_t>(h)))
            return h;
    }
}

WindowRecord* LookupAnyThread(HWND h)
{
    std::lock_guard lock(g_tableMutex);
    auto it = g_windows.find(reinterpret_cast<uintptr_t>(h));
    return it == g_windows.end() ? nullptr : it->second.get();
}

// ---- message queues, one per thread
struct QueuedMessage
{
    MSG msg{};
    enum Kind
    {
        Posted,
        Mouse,
        Key,
        Sent
    } kind = Posted;
    MouseKind mouse = MouseKind::Move;
    int button = 0;
    int wheel = 0;
    bool keyDown = false;
    bool autoRepeat = false;
    std::u16string text;
    std::shared_ptr<std::promise<LRESULT>> reply; // cross-thread SendMessage
};

struct Timer
{
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    ULONGLONG due;
    TIMERPROC proc;
};

struct SizeMoveLoop
{
    bool active = false;
    HWND hwnd = nullptr;
    int hit = HTCAPTION;
    POINT start{};
    RECT startRect{}; // screen coordinates
};

struct ThreadQueue
{
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<QueuedMessage> messages;
    bool quit = false;
    int quitCode = 0;
    QAbstractEventDispatcher* dispatcher = nullptr;
    // Owned by the thread itself (no lock needed)
    std::vector<Timer> timers;
    UINT_PTR nextThreadTimer = 0x7FFF;
    HWND capture = nullptr;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND lastMouseWnd = nullptr;
    bool lastMouseClient = false;
    POINT lastMousePt{-100000, -100000};
    BYTE keys[256] = {};
    std::u16string pendingChars;
    MSG lastMsg{};
    MSG current{};
    SizeMoveLoop loop;
};

std::mutex g_queuesMutex;
std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> g_queues;

std::shared_ptr<ThreadQueue> QueueOf(DWORD thread, bool create)
{
    std::lock_guard lock(g_queuesMutex);
    auto it = g_queues.find(thread);
    if (it != g_queues.end())
        return it->second;
    if (!create)
        return nullptr;
    auto q = std::make_shared<ThreadQueue>();
    g_queues[thread] = q;
    return q;
}

ThreadQueue& MyQueue()
{
    static thread_local std::shared_ptr<ThreadQueue> q = QueueOf(ThisThread(), true);
    return *q;
}

void WakeQueue(ThreadQueue& q)
{
    q.cv.notify_all();
    if (q.dispatcher)
        q.dispatcher->wakeUp();
}

bool Post(DWORD thread, QueuedMessage m, bool front = false)
{
    auto q = QueueOf(thread, true);
    {
        std::lock_guard lock(q->mutex);
        if (front)
            q->messages.push_front(std::move(m));
        else
            q->messages.push_back(std::move(m));
    }
    WakeQueue(*q);
    return true;
}

// ---- rectangles
int Width(const RECT& r)
{
    return r.right - r.left;
}
int Height(const RECT& r)
{
    return r.bottom - r.top;
}
bool PtIn(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The default thickness of the non-client area for a window's styles.
RECT DefaultInsets(const WindowRecord& rec)
{
    RECT in{};
    const bool topLevel = !(rec.style & WS_CHILD);
    if (topLevel && !(rec.style & WS_POPUP))
        return in; // overlapped windows use the desktop's own frame around the widget
    int border = 0;
    if (rec.style & WS_THICKFRAME)
        border = 4;
    else if ((rec.style & WS_CAPTION) == WS_CAPTION || (rec.style & WS_DLGFRAME))
        border = 3;
    else if (rec.style & WS_BORDER)
        border = 1;
    if (rec.exStyle & WS_EX_CLIENTEDGE)
        border += 2;
    else if (rec.exStyle & WS_EX_STATICEDGE)
        border += 1;
    in = {border, border, border, border};
    if ((rec.style & WS_CAPTION) == WS_CAPTION)
        in.top += (rec.exStyle & WS_EX_TOOLWINDOW) ? 16 : 20;
    return in;
}

void RecalcInsets(WindowRecord& rec)
{
    NCCALCSIZE_PARAMS p{};
    p.rgrc[0] = {0, 0, Width(rec.rect), Height(rec.rect)};
    ::SendMessage(rec.hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&p.rgrc[0]));
    WindowRecord* again = Lookup(rec.hwnd);
    if (!again)
        return;
    const RECT& c = p.rgrc[0];
    const RECT inset{std::max<LONG>(c.left, 0), std::max<LONG>(c.top, 0), std::max<LONG>(Width(rec.rect) - c.right, 0),
                     std::max<LONG>(Height(rec.rect) - c.bottom, 0)};
    if (inset.left != rec.inset.left || inset.top != rec.inset.top || inset.right != rec.inset.right ||
        inset.bottom != rec.inset.bottom)
    {
        // A new frame moves the client area: both are painted again.
        rec.inset = inset;
        rec.ncDirty = true;
        rec.update = {0, 0, std::max<LONG>(c.right - c.left, 0), std::max<LONG>(c.bottom - c.top, 0)};
        rec.updateErase = true;
    }
}

// ---- the generic window widget: turns Qt's input, painting and geometry events into window messages
class AfxWidget : public QWidget
{
public:
    AfxWidget(HWND h, QWidget* parent) : QWidget(parent), m_hwnd(h)
    {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        // Every pixel comes from the window's backing image.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    HWND m_hwnd;

protected:
    static UINT MkFlags(Qt::MouseButtons b, Qt::KeyboardModifiers m)
    {
        UINT mk = 0;
        if (b & Qt::LeftButton)
            mk |= MK_LBUTTON;
        if (b & Qt::RightButton)
            mk |= MK_RBUTTON;
        if (b & Qt::MiddleButton)
            mk |= MK_MBUTTON;
        if (m & Qt::ShiftModifier)
            mk |= MK_SHIFT;
        if (m & Qt::ControlModifier)
            mk |= MK_CONTROL;
        return mk;
    }
    static int ButtonOf(Qt::MouseButton b)
    {
        return b == Qt::LeftButton ? 1 : b == Qt::RightButton ? 2 : b == Qt::MiddleButton ? 3 : 0;
    }
    POINT Screen(QPointF local) const
    {
        WindowRecord* rec = Lookup(m_hwnd);
        if (!rec)
            return {0, 0};
        POINT o = ClientOrigin(m_hwnd);
        return {o.x - rec->inset.left + static_cast<LONG>(local.x()),
                o.y - rec->inset.top + static_cast<LONG>(local.y())};
    }
    void Mouse(QMouseEvent* e, MouseKind kind)
    {
        QueueMouseInput(m_hwnd, kind, Screen(e->position()), ButtonOf(e->button()),
                        MkFlags(e->buttons(), e->modifiers()), 0);
        e->accept();
    }
    void mousePressEvent(QMouseEvent* e) override { Mouse(e, MouseKind::Down); }
    void mouseReleaseEvent(QMouseEvent* e) override { Mouse(e, MouseKind::Up); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { Mouse(e, MouseKind::DoubleClick); }
    void mouseMoveEvent(QMouseEvent* e) override { Mouse(e, MouseKind::Move); }
    void wheelEvent(QWheelEvent* e) override
    {
        int delta = e->angleDelta().y();
        QueueMouseInput(m_hwnd, MouseKind::Wheel, Screen(e->position()), 0, MkFlags(e->buttons(), e->modifiers()),
                        delta);
        e->accept();
    }
    void leaveEvent(QEvent*) override { QueueMouseInput(m_hwnd, MouseKind::Leave, {0, 0}, 0, 0, 0); }
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent*) override
    {
        if (MyQueue().focus != m_hwnd && IsWindow(m_hwnd))
            ::SetFocus(m_hwnd);
    }
    void closeEvent(QCloseEvent* e) override
    {
        // The desktop's close button: the window decides through WM_CLOSE, as with SC_CLOSE.
        e->ignore();
        if (IsWindow(m_hwnd))
            ::PostMessage(m_hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void paintEvent(QPaintEvent* e) override;
};

UINT VirtualKeyOf(const QKeyEvent* e)
{
    const int k = e->key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return static_cast<UINT>('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return (e->modifiers() & Qt::KeypadModifier) ? static_cast<UINT>(VK_NUMPAD0 + (k - Qt::Key_0))
                                                     : static_cast<UINT>('0' + (k - Qt::Key_0));
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return static_cast<UINT>(VK_F1 + (k - Qt::Key_F1));
    switch (k)
    {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Print:
        return VK_SNAPSHOT;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Help:
        return VK_HELP;
    case Qt::Key_Asterisk:
        return (e->modifiers() & Qt::KeypadModifier) ? VK_MULTIPLY : 0xBB;
    case Qt::Key_Plus:
        return (e->modifiers() & Qt::KeypadModifier) ? VK_ADD : 0xBB;
    case Qt::Key_Minus:
        return (e->modifiers() & Qt::KeypadModifier) ? VK_SUBTRACT : 0xBD;
    case Qt::Key_Slash:
        return (e->modifiers() & Qt::KeypadModifier) ? VK_DIVIDE : 0xBF;
    case Qt::Key_Period:
        return (e->modifiers() & Qt::KeypadModifier) ? VK_DECIMAL : 0xBE;
    case Qt::Key_Comma:
        return 0xBC;
    default:
        return 0;
    }
}

UINT MkOfModifiers(Qt::KeyboardModifiers m)
{
    UINT mk = 0;
    if (m & Qt::ShiftModifier)
        mk |= MK_SHIFT;
    if (m & Qt::ControlModifier)
        mk |= MK_CONTROL;
    return mk | ((m & Qt::AltModifier) ? 0x10000u : 0u);
}

void AfxWidget::keyPressEvent(QKeyEvent* e)
{
    const QString t = e->text();
    QueueKeyInput(m_hwnd, true, VirtualKeyOf(e), std::u16string(reinterpret_cast<const char16_t*>(t.utf16()), t.size()),
                  MkOfModifiers(e->modifiers()), e->isAutoRepeat());
    e->accept();
}

void AfxWidget::keyReleaseEvent(QKeyEvent* e)
{
    QueueKeyInput(m_hwnd, false, VirtualKeyOf(e), {}, MkOfModifiers(e->modifiers()), e->isAutoRepeat());
    e->accept();
}

thread_local bool t_syncingGeometry = false;

void AfxWidget::resizeEvent(QResizeEvent*)
{
    // Only a top-level window is resized from outside (by the desktop); children follow their records.
    WindowRecord* rec = Lookup(m_hwnd);
    if (!rec || t_syncingGeometry || (rec->style & WS_CHILD))
        return;
    const QRect g = geometry();
    if (g.width() == Width(rec->rect) && g.height() == Height(rec->rect))
        return;
    ::SetWindowPos(m_hwnd, nullptr, 0, 0, g.width(), g.height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void AfxWidget::moveEvent(QMoveEvent*)
{
    WindowRecord* rec = Lookup(m_hwnd);
    if (!rec || t_syncingGeometry || (rec->style & WS_CHILD))
        return;
    const QRect g = geometry();
    if (g.x() == rec->rect.left && g.y() == rec->rect.top)
        return;
    ::SetWindowPos(m_hwnd, nullptr, g.x(), g.y(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void AfxWidget::paintEvent(QPaintEvent* e)
{
    WindowRecord* rec = Lookup(m_hwnd);
    if (!rec || !rec->redraw || !PaintWindow(m_hwnd))
        return;
    rec = Lookup(m_hwnd);
    if (!rec || !rec->surface || rec->surface->IsEmpty())
        return;
    quarnet::gdi::ScreenSurface& surface = *rec->surface;
    const QImage image(reinterpret_cast<const uchar*>(surface.PresentBits()), surface.Width(), surface.Height(),
                       surface.Stride(), QImage::Format_RGB32);
    QPainter painter(this);
    painter.drawImage(e->rect(), image, e->rect());
}

// Draws the default caption and border of a child window that has them.
void PaintDefaultNonClient(WindowRecord& rec, QPainter& p)
{
    const int w = Width(rec.rect), h = Height(rec.rect);
    const RECT& in = rec.inset;
    p.save();
    QRegion nc(0, 0, w, h);
    nc -= QRegion(in.left, in.top, w - in.left - in.right, h - in.top - in.bottom);
    p.setClipRegion(nc);
    p.fillRect(0, 0, w, h, QColor(240, 240, 240));
    p.setPen(QColor(100, 100, 100));
    p.drawRect(0, 0, w - 1, h - 1);
    if ((rec.style & WS_CAPTION) == WS_CAPTION)
    {
        const bool active = MyQueue().active == rec.hwnd || MyQueue().focus == rec.hwnd;
        QRect cap(in.left, 1, w - in.left - in.right, in.top - in.left - 1);
        p.fillRect(cap, active ? QColor(153, 180, 209) : QColor(191, 205, 219));
        p.setPen(Qt::black);
        p.drawText(cap.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromUtf8(rec.text.GetString()));
    }
    p.restore();
}

// ---- leave tracking and input resolution

void NoteMousePosition(ThreadQueue& q, HWND target, bool client, std::vector<MSG>& out)
{
    if (q.lastMouseWnd && (q.lastMouseWnd != target || q.lastMouseClient != client))
    {
        if (WindowRecord* old = Lookup(q.lastMouseWnd))
        {
            if (q.lastMouseClient && old->trackLeave)
            {
                old->trackLeave = false;
                out.push_back(MSG{old->hwnd, WM_MOUSELEAVE, 0, 0, static_cast<DWORD>(Ticks()), q.lastMousePt});
            }
            else if (!q.lastMouseClient && old->trackNcLeave)
            {
                old->trackNcLeave = false;
                out.push_back(MSG{old->hwnd, WM_NCMOUSELEAVE, 0, 0, static_cast<DWORD>(Ticks()), q.lastMousePt});
            }
        }
    }
    q.lastMouseWnd = target;
    q.lastMouseClient = client;
}

HWND DeepestChildAt(HWND h, POINT screen)
{
    WindowRecord* rec = Lookup(h);
    if (!rec)
        return nullptr;
    POINT origin = ClientOrigin(h);
    POINT local{screen.x - origin.x, screen.y - origin.y};
    for (HWND c : rec->children)
    {
        WindowRecord* cr = Lookup(c);
        if (cr && (cr->style & WS_VISIBLE) && PtIn(cr->rect, local))
            return DeepestChildAt(c, screen);
    }
    return h;
}

HWND TopLevelOf(HWND h)
{
    WindowRecord* rec = Lookup(h);
    while (rec && (rec->style & WS_CHILD) && rec->parent)
    {
        WindowRecord* p = Lookup(rec->parent);
        if (!p)
            break;
        rec = p;
    }
    return rec ? rec->hwnd : nullptr;
}

void RunSizeMoveStep(ThreadQueue& q, POINT pt);
void EndSizeMove(ThreadQueue& q, bool cancel);

void UpdateMouseKeys(ThreadQueue& q, UINT mk)
{
    q.keys[VK_LBUTTON] = (mk & MK_LBUTTON) ? 0x80 : 0;
    q.keys[VK_RBUTTON] = (mk & MK_RBUTTON) ? 0x80 : 0;
    q.keys[VK_MBUTTON] = (mk & MK_MBUTTON) ? 0x80 : 0;
    q.keys[VK_SHIFT] = (mk & MK_SHIFT) ? 0x80 : 0;
    q.keys[VK_CONTROL] = (mk & MK_CONTROL) ? 0x80 : 0;
}

// Turns one raw input into the messages it means now (capture, focus and hit tests as they are at this moment).
void ResolveInput(ThreadQueue& q, QueuedMessage& in, std::vector<MSG>& out)
{
    const DWORD time = static_cast<DWORD>(Ticks());
    if (in.kind == QueuedMessage::Key)
    {
        const UINT vk = static_cast<UINT>(in.msg.wParam);
        const bool alt = (in.msg.lParam & 0x10000) != 0;
        if (vk < 256)
        {
            if (in.keyDown)
            {
                if (!(q.keys[vk] & 0x80))
                    q.keys[vk] ^= 0x01;
                q.keys[vk] |= 0x80;
            }
            else
                q.keys[vk] &= 0x01;
        }
        if (q.loop.active && in.keyDown && vk == VK_ESCAPE)
        {
            EndSizeMove(q, true);
            return;
        }
        HWND target = q.focus ? q.focus : q.active;
        if (!IsWindow(target))
            target = in.msg.hwnd;
        const UINT msg = alt ? (in.keyDown ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (in.keyDown ? WM_KEYDOWN : WM_KEYUP);
        LPARAM lp = 1 | (in.autoRepeat ? (1 << 30) : 0);
        if (!in.keyDown)
            lp |= (LPARAM)(3u << 30);
        if (alt)
            lp |= (1 << 29);
        if (in.keyDown)
            q.pendingChars = in.text;
        out.push_back(MSG{target, msg, vk, lp, time, q.lastMousePt});
        return;
    }

    // Mouse
    UpdateMouseKeys(q, in.msg.wParam);
    const POINT pt = in.msg.pt;
    const UINT mk = static_cast<UINT>(in.msg.wParam);
    if (in.mouse == MouseKind::Leave)
    {
        if (!q.capture)
            NoteMousePosition(q, nullptr, false, out);
        return;
    }
    q.lastMousePt = pt;
    if (q.loop.active)
    {
        if (in.mouse == MouseKind::Move)
            RunSizeMoveStep(q, pt);
        else if (in.mouse == MouseKind::Up)
            EndSizeMove(q, false);
        return;
    }
    static const UINT client[4][3] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
                                      {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK},
                                      {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK},
                                      {0, 0, 0}};
    const int b = (in.button >= 1 && in.button <= 3) ? in.button - 1 : 3;
    const int which = in.mouse == MouseKind::Down ? 0 : in.mouse == MouseKind::Up ? 1 : 2;

    HWND target = nullptr;
    LRESULT hit = HTCLIENT;
    if (q.capture && IsWindow(q.capture))
        target = q.capture;
    else
    {
        HWND top = TopLevelOf(in.msg.hwnd);
        target = top ? DeepestChildAt(top, pt) : nullptr;
        if (!target)
            return;
        hit = ::SendMessage(target, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
        if (!IsWindow(target))
            return;
        UINT mouseMsg = in.mouse == MouseKind::Move || in.mouse == MouseKind::Wheel ? WM_MOUSEMOVE : client[b][which];
        ::SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, mouseMsg));
        if (!IsWindow(target))
            return;
    }
    if (in.mouse == MouseKind::Wheel)
    {
        out.push_back(MSG{target, WM_MOUSEWHEEL, MAKEWPARAM(mk, in.wheel), MAKELPARAM(pt.x, pt.y), time, pt});
        return;
    }
    if (hit == HTCLIENT)
    {
        NoteMousePosition(q, target, true, out);
        POINT o = ClientOrigin(target);
        const LPARAM lp = MAKELPARAM(pt.x - o.x, pt.y - o.y);
        if (in.mouse == MouseKind::Move)
            out.push_back(MSG{target, WM_MOUSEMOVE, mk, lp, time, pt});
        else if (client[b][which])
            out.push_back(MSG{target, client[b][which], mk, lp, time, pt});
    }
    else
    {
        NoteMousePosition(q, target, false, out);
        const LPARAM lp = MAKELPARAM(pt.x, pt.y);
        const UINT offset = static_cast<UINT>(WM_NCMOUSEMOVE - WM_MOUSEMOVE);
        if (in.mouse == MouseKind::Move)
            out.push_back(MSG{target, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), lp, time, pt});
        else if (client[b][which])
            out.push_back(MSG{target, client[b][which] + offset, static_cast<WPARAM>(hit), lp, time, pt});
    }
}

bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi)
{
    if (hwnd && m.hwnd != hwnd && !IsChild(hwnd, m.hwnd))
        return false;
    if (lo == 0 && hi == 0)
        return true;
    return m.message >= lo && m.message <= hi;
}

void ProcessQtEvents()
{
    if (!IsGuiThread())
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void DeliverSent(ThreadQueue& q)
{
    // Messages sent from other threads are delivered whenever this thread looks at its queue, as Windows does.
    for (;;)
    {
        QueuedMessage m;
        {
            std::lock_guard lock(q.mutex);
            auto it = std::find_if(q.messages.begin(), q.messages.end(),
                                   [](const QueuedMessage& x) { return x.kind == QueuedMessage::Sent; });
            if (it == q.messages.end())
                return;
            m = std::move(*it);
            q.messages.erase(it);
        }
        LRESULT r = ::SendMessage(m.msg.hwnd, m.msg.message, m.msg.wParam, m.msg.lParam);
        m.reply->set_value(r);
    }
}

bool PeekImpl(LPMSG out, HWND hwnd, UINT lo, UINT hi, UINT remove)
{
    ThreadQueue& q = MyQueue();
    ProcessQtEvents();
    DeliverSent(q);
    for (;;)
    {
        QueuedMessage m;
        bool found = false;
        {
            std::lock_guard lock(q.mutex);
            for (auto it = q.messages.begin(); it != q.messages.end(); ++it)
            {
                if (it->kind == QueuedMessage::Sent)
                    continue;
                if (it->kind == QueuedMessage::Posted)
                {
                    if (!Matches(it->msg, hwnd, lo, hi))
                        continue;
                    *out = it->msg;
                    if (remove & PM_REMOVE)
                        q.messages.erase(it);
                    q.lastMsg = *out;
                    return true;
                }
                // Raw input is resolved in arrival order, whatever the filter.
                m = std::move(*it);
                q.messages.erase(it);
                found = true;
                break;
            }
        }
        if (!found)
            break;
        std::vector<MSG> resolved;
        ResolveInput(q, m, resolved);
        std::lock_guard lock(q.mutex);
        for (auto r = resolved.rbegin(); r != resolved.rend(); ++r)
        {
            QueuedMessage pm;
            pm.msg = *r;
            q.messages.push_front(std::move(pm));
        }
    }
    {
        std::lock_guard lock(q.mutex);
        if (q.quit && (hwnd == nullptr) && ((lo == 0 && hi == 0) || (WM_QUIT >= lo && WM_QUIT <= hi)))
        {
            *out =
                MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, static_cast<DWORD>(Ticks()), q.lastMousePt};
            if (remove & PM_REMOVE)
                q.quit = false;
            q.lastMsg = *out;
            return true;
        }
    }
    // Timers come last, when nothing else waits, and at most one WM_TIMER per timer until it is taken.
    if ((lo == 0 && hi == 0) || (WM_TIMER >= lo && WM_TIMER <= hi))
    {
        const ULONGLONG now = Ticks();
        for (Timer& t : q.timers)
        {
            if (t.due > now || (hwnd && t.hwnd != hwnd))
                continue;
            *out =
                MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), static_cast<DWORD>(now), q.lastMousePt};
            if (remove & PM_REMOVE)
                t.due = now + t.elapse;
            q.lastMsg = *out;
            return true;
        }
    }
    return false;
}

ULONGLONG NextTimerDelay(ThreadQueue& q)
{
    ULONGLONG best = ~0ULL;
    const ULONGLONG now = Ticks();
    for (const Timer& t : q.timers)
        best = std::min<ULONGLONG>(best, t.due > now ? t.due - now : 0);
    return best;
}

std::recursive_mutex g_registeredMutex;
std::map<std::string, UINT> g_registered;
} // namespace

// ---------------------------------------------------------------------------------------------------------------
namespace quarnet::afx::detail
{
void RegisterWindowClass(const char* name, WindowClass cls)
{
    ClassTable()[UpperName(name)] = std::move(cls);
}

const WindowClass* FindWindowClass(const CString& name)
{
    auto& t = ClassTable();
    auto it = t.find(UpperName(name));
    return it == t.end() ? nullptr : &it->second;
}

WindowRecord* Lookup(HWND h)
{
    WindowRecord* rec = LookupAnyThread(h);
    return rec && !rec->destroying ? rec : (rec && rec->destroying ? rec : nullptr);
}

QWidget* WidgetOf(HWND h)
{
    WindowRecord* rec = Lookup(h);
    return rec ? rec->widget : nullptr;
}

HWND HandleOfWidget(const QWidget* w)
{
    std::lock_guard lock(g_tableMutex);
    for (auto& [k, rec] : g_windows)
        if (rec->widget == w)
            return rec->hwnd;
    return nullptr;
}

bool IsGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void EnsureApplication()
{
    if (QCoreApplication::instance())
    {
        if (IsGuiThread() && !MyQueue().dispatcher)
            MyQueue().dispatcher = QCoreApplication::instance()->thread()->eventDispatcher();
        return;
    }
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "quarnet";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives as long as the process, as the framework's application does
    QApplication::setQuitOnLastWindowClosed(false);
    MyQueue().dispatcher = QCoreApplication::instance()->thread()->eventDispatcher();
}

void QueueMouseInput(HWND source, MouseKind kind, POINT screen, int button, UINT mk, int wheel)
{
    QueuedMessage m;
    m.kind = QueuedMessage::Mouse;
    m.mouse = kind;
    m.button = button;
    m.wheel = wheel;
    m.msg = MSG{source, 0, mk, 0, static_cast<DWORD>(Ticks()), screen};
    Post(ThisThread(), std::move(m));
}

void QueueKeyInput(HWND source, bool down, UINT vk, const std::u16string& text, UINT mk, bool autoRepeat)
{
    QueuedMessage m;
    m.kind = QueuedMessage::Key;
    m.keyDown = down;
    m.autoRepeat = autoRepeat;
    m.text = text;
    m.msg = MSG{source, 0, vk, (mk & 0x10000u) ? 0x10000 : 0, static_cast<DWORD>(Ticks()), MyQueue().lastMousePt};
    Post(ThisThread(), std::move(m));
}

POINT ClientOrigin(HWND h)
{
    POINT p{0, 0};
    for (WindowRecord* rec = Lookup(h); rec;)
    {
        p.x += rec->rect.left + rec->inset.left;
        p.y += rec->rect.top + rec->inset.top;
        if (!(rec->style & WS_CHILD))
            break;
        rec = Lookup(rec->parent);
    }
    return p;
}

void SyncGeometry(WindowRecord& rec)
{
    if (!rec.widget)
        return;
    t_syncingGeometry = true;
    QRect g(rec.rect.left, rec.rect.top, Width(rec.rect), Height(rec.rect));
    if (rec.style & WS_CHILD)
    {
        if (WindowRecord* p = Lookup(rec.parent))
            g.translate(p->inset.left, p->inset.top);
    }
    // A drop-down combo box (not the simple style, 1) moved with the height of its open list stays one line high.
    if (auto* combo = qobject_cast<QComboBox*>(rec.widget); combo && (rec.style & 0x3) != 0x1)
        g.setHeight(std::min(g.height(), std::max(combo->sizeHint().height(), 1)));
    rec.widget->setGeometry(g);
    t_syncingGeometry = false;
}

void NotifyCommand(HWND control, UINT code)
{
    WindowRecord* rec = Lookup(control);
    if (!rec || !rec->parent)
        return;
    ::SendMessage(rec->parent, WM_COMMAND, MAKEWPARAM(rec->id, code), reinterpret_cast<LPARAM>(control));
}

LRESULT NotifyParent(HWND control, NMHDR& hdr)
{
    WindowRecord* rec = Lookup(control);
    if (!rec || !rec->parent)
        return 0;
    hdr.hwndFrom = control;
    hdr.idFrom = rec->id;
    return ::SendMessage(rec->parent, WM_NOTIFY, rec->id, reinterpret_cast<LPARAM>(&hdr));
}
} // namespace quarnet::afx::detail

namespace
{
void RunSizeMoveStep(ThreadQueue& q, POINT pt)
{
    WindowRecord* rec = Lookup(q.loop.hwnd);
    if (!rec)
    {
        q.loop.active = false;
        return;
    }
    const int dx = pt.x - q.loop.start.x, dy = pt.y - q.loop.start.y;
    RECT r = q.loop.startRect;
    if (q.loop.hit == HTCAPTION)
    {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
        ::SendMessage(rec->hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
    }
    else
    {
        const int h = q.loop.hit;
        if (h == HTLEFT || h == HTTOPLEFT || h == HTBOTTOMLEFT)
            r.left += dx;
        if (h == HTRIGHT || h == HTTOPRIGHT || h == HTBOTTOMRIGHT)
            r.right += dx;
        if (h == HTTOP || h == HTTOPLEFT || h == HTTOPRIGHT)
            r.top += dy;
        if (h == HTBOTTOM || h == HTBOTTOMLEFT || h == HTBOTTOMRIGHT)
            r.bottom += dy;
        MINMAXINFO mmi{};
        mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
        mmi.ptMaxTrackSize = {100000, 100000};
        ::SendMessage(rec->hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        auto clampEdge = [&](LONG& moving, LONG fixed, bool movingIsLow, int minSize, int maxSize)
        {
            int size = movingIsLow ? fixed - moving : moving - fixed;
            size = std::clamp(size, minSize, std::max(minSize, maxSize));
            moving = movingIsLow ? fixed - size : fixed + size;
        };
        if (r.left != q.loop.startRect.left)
            clampEdge(r.left, r.right, true, mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
        else
            clampEdge(r.right, r.left, false, mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
        if (r.top != q.loop.startRect.top)
            clampEdge(r.top, r.bottom, true, mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
        else
            clampEdge(r.bottom, r.top, false, mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
        static const int edges[] = {WMSZ_LEFT,     WMSZ_RIGHT,  WMSZ_TOP,        WMSZ_TOPLEFT,
                                    WMSZ_TOPRIGHT, WMSZ_BOTTOM, WMSZ_BOTTOMLEFT, WMSZ_BOTTOMRIGHT};
        ::SendMessage(rec->hwnd, WM_SIZING, edges[h - HTLEFT], reinterpret_cast<LPARAM>(&r));
    }
    rec = Lookup(q.loop.hwnd);
    if (!rec)
        return;
    // The proposed rectangle is in screen coordinates; a child window is placed in its parent's client area.
    POINT o{0, 0};
    if ((rec->style & WS_CHILD) && rec->parent)
        o = ClientOrigin(rec->parent);
    ::SetWindowPos(rec->hwnd, nullptr, r.left - o.x, r.top - o.y, Width(r), Height(r), SWP_NOZORDER | SWP_NOACTIVATE);
}

void EndSizeMove(ThreadQueue& q, bool cancel)
{
    if (!q.loop.active)
        return;
    q.loop.active = false;
    HWND h = q.loop.hwnd;
    if (cancel && IsWindow(h))
    {
        WindowRecord* rec = Lookup(h);
        POINT o{0, 0};
        if ((rec->style & WS_CHILD) && rec->parent)
            o = ClientOrigin(rec->parent);
        const RECT& r = q.loop.startRect;
        ::SetWindowPos(h, nullptr, r.left - o.x, r.top - o.y, Width(r), Height(r), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (q.capture == h)
        ::ReleaseCapture();
    if (IsWindow(h))
        ::SendMessage(h, WM_EXITSIZEMOVE, 0, 0);
}

void StartSizeMove(HWND h, int hit, POINT start)
{
    ThreadQueue& q = MyQueue();
    if (q.loop.active || !IsWindow(h))
        return;
    ::SendMessage(h, WM_ENTERSIZEMOVE, 0, 0);
    if (!IsWindow(h))
        return;
    q.loop.active = true;
    q.loop.hwnd = h;
    q.loop.hit = hit;
    q.loop.start = start;
    ::GetWindowRect(h, &q.loop.startRect);
    ::SetCapture(h);
}

CWnd* WndOf(WindowRecord* rec)
{
    if (!rec)
        return nullptr;
    if (!rec->wnd)
    {
        CWnd* w = rec->cls && rec->cls->makeTemporary ? rec->cls->makeTemporary() : new CWnd;
        w->m_hWnd = rec->hwnd;
        rec->wnd = w;
        rec->temporaryWnd = true;
    }
    return rec->wnd;
}

void CollectTree(HWND h, std::vector<HWND>& out)
{
    out.push_back(h);
    if (WindowRecord* rec = Lookup(h))
    {
        std::vector<HWND> kids = rec->children;
        for (HWND c : kids)
            CollectTree(c, out);
        // Owned pop-ups go with their owner, as on Windows.
        std::vector<HWND> owned;
        {
            std::lock_guard lock(g_tableMutex);
            for (auto& [k, r] : g_windows)
                if (r->owner == h && !(r->style & WS_CHILD) && !r->destroying)
                    owned.push_back(r->hwnd);
        }
        for (HWND o : owned)
            if (std::find(out.begin(), out.end(), o) == out.end())
                CollectTree(o, out);
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Win32 functions

LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* rec = LookupAnyThread(hWnd);
    if (!rec)
        return 0;
    if (rec->thread != ThisThread())
    {
        QueuedMessage m;
        m.kind = QueuedMessage::Sent;
        m.msg = MSG{hWnd, Msg, wParam, lParam, static_cast<DWORD>(Ticks()), {}};
        m.reply = std::make_shared<std::promise<LRESULT>>();
        auto fut = m.reply->get_future();
        Post(rec->thread, std::move(m));
        return fut.get();
    }
    CWnd* w = WndOf(rec);
    // Default() of a handler repeats the message being handled, so the current one is kept per thread.
    MSG& current = MyQueue().current;
    const MSG saved = current;
    current = MSG{hWnd, Msg, wParam, lParam, static_cast<DWORD>(Ticks()), MyQueue().lastMousePt};
    LRESULT r = w->WindowProc(Msg, wParam, lParam);
    MyQueue().current = saved;
    return r;
}

BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (!hWnd)
        return PostThreadMessage(ThisThread(), Msg, wParam, lParam);
    DWORD thread;
    {
        std::lock_guard lock(g_tableMutex);
        WindowRecord* rec = LookupAnyThread(hWnd);
        if (!rec)
            return quarnet::afx::detail::PostToDdeClient(hWnd, Msg, wParam, lParam) ? TRUE : FALSE;
        thread = rec->thread;
    }
    QueuedMessage m;
    m.msg = MSG{hWnd, Msg, wParam, lParam, static_cast<DWORD>(Ticks()), {}};
    return Post(thread, std::move(m)) ? TRUE : FALSE;
}

BOOL PostThreadMessage(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (!QueueOf(idThread, idThread == ThisThread()))
        return FALSE; // a thread that never looked at its queue has none, as on Windows
    QueuedMessage m;
    m.msg = MSG{nullptr, Msg, wParam, lParam, static_cast<DWORD>(Ticks()), {}};
    return Post(idThread, std::move(m)) ? TRUE : FALSE;
}

void PostQuitMessage(int nExitCode)
{
    ThreadQueue& q = MyQueue();
    {
        std::lock_guard lock(q.mutex);
        q.quit = true;
        q.quitCode = nExitCode;
    }
    WakeQueue(q);
}

BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (!lpMsg)
        return FALSE;
    return PeekImpl(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg) ? TRUE : FALSE;
}

BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    ThreadQueue& q = MyQueue();
    for (;;)
    {
        if (PeekImpl(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE))
            return lpMsg->message == WM_QUIT ? FALSE : TRUE;
        const ULONGLONG delay = NextTimerDelay(q);
        if (IsGuiThread())
        {
            // Wait for Qt or for a wake-up from PostMessage; a timer that falls due wakes us as well.
            std::unique_ptr<QTimer> wake;
            if (delay != ~0ULL)
            {
                wake = std::make_unique<QTimer>();
                wake->setSingleShot(true);
                wake->start(static_cast<int>(std::min<ULONGLONG>(delay + 1, 60000)));
            }
            bool pending;
            {
                std::lock_guard lock(q.mutex);
                pending = !q.messages.empty() || q.quit;
            }
            if (!pending)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        else
        {
            std::unique_lock lock(q.mutex);
            auto ready = [&] { return !q.messages.empty() || q.quit; };
            if (delay == ~0ULL)
                q.cv.wait(lock, ready);
            else
                q.cv.wait_for(lock, std::chrono::milliseconds(std::min<ULONGLONG>(delay + 1, 60000)), ready);
        }
    }
}

BOOL TranslateMessage(const MSG* lpMsg)
{
    if (!lpMsg || (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN))
        return FALSE;
    ThreadQueue& q = MyQueue();
    if (q.pendingChars.empty())
        return FALSE;
    const UINT charMsg = lpMsg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    std::u16string chars;
    chars.swap(q.pendingChars);
    std::lock_guard lock(q.mutex);
    for (auto it = chars.rbegin(); it != chars.rend(); ++it)
    {
        QueuedMessage m;
        m.msg = MSG{lpMsg->hwnd, charMsg, static_cast<WPARAM>(*it), lpMsg->lParam, lpMsg->time, lpMsg->pt};
        q.messages.push_front(std::move(m));
    }
    return TRUE;
}

LRESULT DispatchMessage(const MSG* lpMsg)
{
    if (!lpMsg)
        return 0;
    if (lpMsg->message == WM_TIMER && lpMsg->lParam)
    {
        auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
        proc(lpMsg->hwnd, WM_TIMER, static_cast<UINT_PTR>(lpMsg->wParam), lpMsg->time);
        return 0;
    }
    if (!lpMsg->hwnd)
        return 0;
    return SendMessage(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

DWORD GetMessageTime()
{
    return MyQueue().lastMsg.time;
}

DWORD GetMessagePos()
{
    const POINT& p = MyQueue().lastMsg.pt;
    return static_cast<DWORD>(MAKELONG(p.x, p.y));
}

namespace
{
UINT WindowActionMessage()
{
    static const UINT message = RegisterWindowMessage("QuarnetWindowAction");
    return message;
}
} // namespace

HRESULT quarnet::afx::detail::ActOnOwnWindow(HWND hwnd, quarnet::com::WindowAction action, int argument, LONG* answer)
{
    if (answer)
        *answer = 0;
    {
        std::lock_guard lock(g_tableMutex);
        const WindowRecord* rec = LookupAnyThread(hwnd);
        if (!rec || rec->destroying)
            return E_HANDLE;
        if (action == quarnet::com::WindowAction::IsIconic)
        {
            if (answer)
                *answer = (rec->style & WS_MINIMIZE) ? 1 : 0;
            return S_OK;
        }
    }
    // Requests come from other processes: only the known actions, and only show commands that exist.
    if (action == quarnet::com::WindowAction::ShowWindow && (argument < SW_HIDE || argument > SW_SHOWDEFAULT))
        return E_INVALIDARG;
    if (action != quarnet::com::WindowAction::ShowWindow && action != quarnet::com::WindowAction::SetForeground)
        return E_INVALIDARG;
    // Windows are changed on their own thread: the request travels as a posted message.
    return ::PostMessage(hwnd, WindowActionMessage(), static_cast<WPARAM>(action), argument) ? S_OK : E_HANDLE;
}

UINT RegisterWindowMessage(LPCTSTR lpString)
{
    if (!lpString || !*lpString)
        return 0;
    std::lock_guard lock(g_registeredMutex);
    std::string key = UpperName(lpString);
    auto it = g_registered.find(key);
    if (it != g_registered.end())
        return it->second;
    const UINT id = 0xC000 + static_cast<UINT>(g_registered.size());
    if (id > 0xFFFF)
        return 0;
    g_registered[key] = id;
    return id;
}

LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : DefWindowProc(hWnd, Msg, wParam, lParam);
}

LRESULT DefWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec)
        return 0;
    if (Msg == WindowActionMessage())
    {
        // What another process asked of this window (see ActOnOwnWindow).
        if (wParam == static_cast<WPARAM>(quarnet::com::WindowAction::ShowWindow))
            ShowWindow(hWnd, static_cast<int>(lParam));
        else if (wParam == static_cast<WPARAM>(quarnet::com::WindowAction::SetForeground))
            SetForegroundWindow(hWnd);
        return 0;
    }
    switch (Msg)
    {
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SETTEXT:
        rec->text = lParam ? reinterpret_cast<LPCTSTR>(lParam) : "";
        if (rec->widget && !(rec->style & WS_CHILD))
            rec->widget->setWindowTitle(QString::fromUtf8(rec->text.GetString()));
        if (rec->widget && (rec->inset.top > rec->inset.left))
            rec->widget->update();
        return TRUE;
    case WM_GETTEXT:
    {
        if (wParam == 0 || !lParam)
            return 0;
        const size_t n = std::min<size_t>(rec->text.GetLength(), wParam - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), rec->text.GetString(), n);
        reinterpret_cast<char*>(lParam)[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return rec->text.GetLength();
    case WM_SETFONT:
        rec->font = reinterpret_cast<HFONT>(wParam);
        ApplyFont(rec->widget, rec->font);
        if (LOWORD(lParam) && rec->widget)
            rec->widget->update();
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(rec->font);
    case WM_NCCALCSIZE:
    {
        RECT* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return 0;
        const RECT in = DefaultInsets(*rec);
        r->left += in.left;
        r->top += in.top;
        r->right -= in.right;
        r->bottom -= in.bottom;
        if (r->right < r->left)
            r->right = r->left;
        if (r->bottom < r->top)
            r->bottom = r->top;
        return 0;
    }
    case WM_NCHITTEST:
    {
        RECT wr;
        GetWindowRect(hWnd, &wr);
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (!PtIn(wr, p))
            return HTNOWHERE;
        RECT cr{wr.left + rec->inset.left, wr.top + rec->inset.top, wr.right - rec->inset.right,
                wr.bottom - rec->inset.bottom};
        if (PtIn(cr, p))
            return HTCLIENT;
        if (rec->style & WS_THICKFRAME)
        {
            const int b = std::max<int>(rec->inset.left, 4);
            const bool l = p.x < wr.left + b, r = p.x >= wr.right - b, t = p.y < wr.top + b, btm = p.y >= wr.bottom - b;
            if (t && l)
                return HTTOPLEFT;
            if (t && r)
                return HTTOPRIGHT;
            if (btm && l)
                return HTBOTTOMLEFT;
            if (btm && r)
                return HTBOTTOMRIGHT;
            if (l)
                return HTLEFT;
            if (r)
                return HTRIGHT;
            if (t)
                return HTTOP;
            if (btm)
                return HTBOTTOM;
        }
        if ((rec->style & WS_CAPTION) == WS_CAPTION && p.y < cr.top)
            return HTCAPTION;
        return HTBORDER;
    }
    case WM_NCPAINT:
        if (rec->surface && !rec->surface->IsEmpty())
        {
            QImage image(reinterpret_cast<uchar*>(rec->surface->Bits()), rec->surface->Width(), rec->surface->Height(),
                         rec->surface->Stride(), QImage::Format_RGB32);
            QPainter painter(&image);
            PaintDefaultNonClient(*rec, painter);
        }
        return 0;
    case WM_NCLBUTTONDOWN:
    {
        const int hit = static_cast<int>(wParam);
        if (hit == HTCAPTION)
            SendMessage(hWnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
        else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT)
            SendMessage(hWnd, WM_SYSCOMMAND, SC_SIZE | (hit - HTLEFT + WMSZ_LEFT), lParam);
        return 0;
    }
    case WM_NCLBUTTONUP:
        if (wParam == HTCLOSE)
            SendMessage(hWnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
        return 0;
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCAPTION && (rec->style & WS_MAXIMIZEBOX) && (rec->style & WS_CAPTION) == WS_CAPTION)
            SendMessage(hWnd, WM_SYSCOMMAND, (rec->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        return 0;
    case WM_SYSCOMMAND:
    {
        const UINT cmd = static_cast<UINT>(wParam) & 0xFFF0;
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (cmd == SC_MOVE)
            StartSizeMove(hWnd, HTCAPTION, at);
        else if (cmd == SC_SIZE)
        {
            const int edge = static_cast<int>(wParam & 0xF);
            if (edge >= WMSZ_LEFT && edge <= WMSZ_BOTTOMRIGHT)
                StartSizeMove(hWnd, edge - WMSZ_LEFT + HTLEFT, at);
        }
        else if (cmd == SC_CLOSE)
            SendMessage(hWnd, WM_CLOSE, 0, 0);
        else if (cmd == SC_MINIMIZE)
            ShowWindow(hWnd, SW_MINIMIZE);
        else if (cmd == SC_MAXIMIZE)
            ShowWindow(hWnd, SW_MAXIMIZE);
        else if (cmd == SC_RESTORE)
            ShowWindow(hWnd, SW_RESTORE);
        return 0;
    }
    case WM_SETCURSOR:
    {
        // A parent gets the first say, then the cursor follows the hit code.
        if ((rec->style & WS_CHILD) && rec->parent && SendMessage(rec->parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        const int hit = static_cast<short>(LOWORD(lParam));
        LPCTSTR shape = IDC_ARROW;
        switch (hit)
        {
        case HTLEFT:
        case HTRIGHT:
            shape = IDC_SIZEWE;
            break;
        case HTTOP:
        case HTBOTTOM:
            shape = IDC_SIZENS;
            break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
            shape = IDC_SIZENWSE;
            break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
            shape = IDC_SIZENESW;
            break;
        default:
            break;
        }
        SetCursor(LoadCursor(nullptr, shape));
        return FALSE;
    }
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
        if ((rec->style & WS_CHILD) && rec->parent)
            return SendMessage(rec->parent, Msg, wParam, lParam);
        return 0;
    case WM_GETMINMAXINFO:
        return 0;
    case WM_ERASEBKGND:
    {
        // The class background: the dialog face for dialogs, the window colour for the rest.
        const COLORREF colour = (rec->cls && rec->cls->dialogBackground) ? RGB(240, 240, 240) : RGB(255, 255, 255);
        const HDC dc = reinterpret_cast<HDC>(wParam);
        RECT box{};
        if (::GetClipBox(dc, &box) == ERROR)
            return FALSE;
        const HBRUSH brush = ::CreateSolidBrush(colour);
        ::FillRect(dc, &box, brush);
        ::DeleteObject(brush);
        return TRUE;
    }
    case WM_PAINT:
    {
        // Validates what nobody painted, so the window is not asked again.
        PAINTSTRUCT ps;
        if (::BeginPaint(hWnd, &ps))
            ::EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_NCACTIVATE:
        rec->ncDirty = true;
        if (rec->widget)
            rec->widget->update();
        return TRUE;
    case WM_SHOWWINDOW:
    default:
        return 0;
    }
}

BOOL IsWindow(HWND hWnd)
{
    std::lock_guard lock(g_tableMutex);
    WindowRecord* rec = LookupAnyThread(hWnd);
    return rec != nullptr;
}

HWND GetParent(HWND hWnd)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec)
        return nullptr;
    return (rec->style & WS_CHILD) ? rec->parent : rec->owner;
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem)
{
    WindowRecord* rec = Lookup(hDlg);
    if (!rec)
        return nullptr;
    for (HWND c : rec->children)
        if (WindowRecord* cr = Lookup(c); cr && cr->id == static_cast<UINT>(nIDDlgItem))
            return c;
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd)
{
    WindowRecord* rec = Lookup(hWnd);
    return rec ? static_cast<int>(rec->id) : 0;
}

HWND GetWindow(HWND hWnd, UINT uCmd)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec)
        return nullptr;
    if (uCmd == GW_CHILD)
        return rec->children.empty() ? nullptr : rec->children.front();
    if (uCmd == GW_OWNER)
        return rec->owner;
    WindowRecord* p = (rec->style & WS_CHILD) ? Lookup(rec->parent) : nullptr;
    if (!p)
        return nullptr;
    auto& sib = p->children;
    auto it = std::find(sib.begin(), sib.end(), hWnd);
    if (it == sib.end())
        return nullptr;
    switch (uCmd)
    {
    case GW_HWNDFIRST:
        return sib.front();
    case GW_HWNDLAST:
        return sib.back();
    case GW_HWNDNEXT:
        return (it + 1) == sib.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return it == sib.begin() ? nullptr : *(it - 1);
    default:
        return nullptr;
    }
}

BOOL IsChild(HWND hWndParent, HWND hWnd)
{
    for (WindowRecord* rec = Lookup(hWnd); rec && (rec->style & WS_CHILD);)
    {
        if (rec->parent == hWndParent)
            return TRUE;
        rec = Lookup(rec->parent);
    }
    return FALSE;
}

LONG GetWindowLong(HWND hWnd, int nIndex)
{
    return static_cast<LONG>(GetWindowLongPtr(hWnd, nIndex));
}

LONG SetWindowLong(HWND hWnd, int nIndex, LONG dwNewLong)
{
    return static_cast<LONG>(SetWindowLongPtr(hWnd, nIndex, dwNewLong));
}

LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec)
        return 0;
    switch (nIndex)
    {
    case GWL_STYLE:
        return static_cast<LONG>(rec->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(rec->exStyle);
    case GWL_ID:
        return static_cast<LONG>(rec->id);
    case GWLP_USERDATA:
        return rec->userData;
    default:
        return 0;
    }
}

LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec)
        return 0;
    LONG_PTR old = GetWindowLongPtr(hWnd, nIndex);
    switch (nIndex)
    {
    case GWL_STYLE:
    {
        const bool wasVisible = rec->style & WS_VISIBLE;
        rec->style = static_cast<DWORD>(dwNewLong);
        if (rec->widget)
        {
            rec->widget->setEnabled(!(rec->style & WS_DISABLED));
            if (wasVisible != bool(rec->style & WS_VISIBLE))
                rec->widget->setVisible(rec->style & WS_VISIBLE);
        }
        break;
    }
    case GWL_EXSTYLE:
        rec->exStyle = static_cast<DWORD>(dwNewLong);
        break;
    case GWL_ID:
        rec->id = static_cast<UINT>(dwNewLong);
        break;
    case GWLP_USERDATA:
        rec->userData = dwNewLong;
        break;
    default:
        return 0;
    }
    return old;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec)
        return FALSE;
    const BOOL wasVisible = (rec->style & WS_VISIBLE) ? TRUE : FALSE;
    const bool show = nCmdShow != SW_HIDE;
    if (show != bool(wasVisible))
    {
        SendMessage(hWnd, WM_SHOWWINDOW, show, 0);
        rec = Lookup(hWnd);
        if (!rec)
            return wasVisible;
    }
    if (show)
        rec->style |= WS_VISIBLE;
    else
        rec->style &= ~WS_VISIBLE;
    if (nCmdShow == SW_MAXIMIZE || nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED || nCmdShow == SW_RESTORE ||
        nCmdShow == SW_SHOWMINNOACTIVE)
    {
        const bool maximize = nCmdShow == SW_MAXIMIZE;
        const bool minimize = nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED || nCmdShow == SW_SHOWMINNOACTIVE;
        if (!(rec->style & (WS_MAXIMIZE | WS_MINIMIZE)))
            rec->normal = rec->rect;
        rec->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
        if (maximize)
        {
            rec->style |= WS_MAXIMIZE;
            RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
            if ((rec->style & WS_CHILD) && rec->parent)
                GetClientRect(rec->parent, &area);
            SetWindowPos(hWnd, nullptr, area.left, area.top, Width(area), Height(area), SWP_NOZORDER | SWP_NOACTIVATE);
            SendMessage(hWnd, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(Width(area), Height(area)));
        }
        else if (minimize)
        {
            rec->style |= WS_MINIMIZE;
            SendMessage(hWnd, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        else
        {
            const RECT n = rec->normal;
            if (Width(n) > 0 || Height(n) > 0)
                SetWindowPos(hWnd, nullptr, n.left, n.top, Width(n), Height(n), SWP_NOZORDER | SWP_NOACTIVATE);
        }
        rec = Lookup(hWnd);
        if (!rec)
            return wasVisible;
    }
    if (rec->widget)
    {
        if (!(rec->style & WS_CHILD) && (rec->style & WS_MINIMIZE))
            rec->widget->showMinimized();
        else
            rec->widget->setVisible(show);
    }
    if (show && !(rec->style & WS_CHILD) && nCmdShow != SW_SHOWNOACTIVATE && nCmdShow != SW_SHOWNA &&
        nCmdShow != SW_SHOWMINNOACTIVE)
        SetActiveWindow(hWnd);
    return wasVisible;
}

BOOL IsWindowVisible(HWND hWnd)
{
    for (WindowRecord* rec = Lookup(hWnd); rec;)
    {
        if (!(rec->style & WS_VISIBLE))
            return FALSE;
        if (!(rec->style & WS_CHILD))
            return TRUE;
        rec = Lookup(rec->parent);
    }
    return FALSE;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec)
        return FALSE;
    const BOOL wasDisabled = (rec->style & WS_DISABLED) ? TRUE : FALSE;
    if (bool(bEnable) == !wasDisabled)
        return wasDisabled;
    if (bEnable)
        rec->style &= ~WS_DISABLED;
    else
        rec->style |= WS_DISABLED;
    if (rec->widget)
        rec->widget->setEnabled(bEnable);
    if (!bEnable)
    {
        ThreadQueue& q = MyQueue();
        if (q.focus == hWnd || IsChild(hWnd, q.focus))
            SetFocus(nullptr);
        if (q.capture == hWnd)
            ReleaseCapture();
    }
    SendMessage(hWnd, WM_ENABLE, bEnable, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd)
{
    WindowRecord* rec = Lookup(hWnd);
    return rec && !(rec->style & WS_DISABLED);
}

BOOL SetWindowText(HWND hWnd, LPCTSTR lpString)
{
    if (!IsWindow(hWnd))
        return FALSE;
    return static_cast<BOOL>(SendMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : "")));
}

int GetWindowText(HWND hWnd, LPTSTR lpString, int nMaxCount)
{
    if (!lpString || nMaxCount <= 0)
        return 0;
    lpString[0] = 0;
    return static_cast<int>(
        SendMessage(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLength(HWND hWnd)
{
    return static_cast<int>(SendMessage(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec || !lpRect)
        return FALSE;
    POINT o{0, 0};
    if ((rec->style & WS_CHILD) && rec->parent)
        o = ClientOrigin(rec->parent);
    *lpRect = {rec->rect.left + o.x, rec->rect.top + o.y, rec->rect.right + o.x, rec->rect.bottom + o.y};
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec || !lpRect)
        return FALSE;
    *lpRect = {0, 0, std::max(0, Width(rec->rect) - rec->inset.left - rec->inset.right),
               std::max(0, Height(rec->rect) - rec->inset.top - rec->inset.bottom)};
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint)
{
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                        SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec)
        return FALSE;
    WINDOWPOS wp{hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags};
    if (uFlags & SWP_NOMOVE)
    {
        wp.x = rec->rect.left;
        wp.y = rec->rect.top;
    }
    if (uFlags & SWP_NOSIZE)
    {
        wp.cx = Width(rec->rect);
        wp.cy = Height(rec->rect);
    }
    SendMessage(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    rec = Lookup(hWnd);
    if (!rec)
        return FALSE;
    wp.cx = std::max(0, wp.cx);
    wp.cy = std::max(0, wp.cy);
    const RECT old = rec->rect;
    rec->rect = {wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    const bool moved = old.left != rec->rect.left || old.top != rec->rect.top;
    const bool sized = Width(old) != wp.cx || Height(old) != wp.cy;
    if (sized || (uFlags & SWP_FRAMECHANGED))
        RecalcInsets(*rec);
    if (!(uFlags & SWP_NOZORDER) && (rec->style & WS_CHILD))
    {
        if (WindowRecord* p = Lookup(rec->parent))
        {
            auto& sib = p->children;
            sib.erase(std::remove(sib.begin(), sib.end(), hWnd), sib.end());
            if (hWndInsertAfter == HWND_BOTTOM)
                sib.push_back(hWnd);
            else if (hWndInsertAfter == HWND_TOP || hWndInsertAfter == HWND_TOPMOST || !hWndInsertAfter)
                sib.insert(sib.begin(), hWnd);
            else
            {
                auto it = std::find(sib.begin(), sib.end(), hWndInsertAfter);
                sib.insert(it == sib.end() ? sib.end() : it + 1, hWnd);
            }
            if (rec->widget)
            {
                if (sib.front() == hWnd)
                    rec->widget->raise();
                else if (sib.back() == hWnd)
                    rec->widget->lower();
            }
        }
    }
    SyncGeometry(*rec);
    if (uFlags & SWP_SHOWWINDOW)
        ShowWindow(hWnd, SW_SHOWNA);
    else if (uFlags & SWP_HIDEWINDOW)
        ShowWindow(hWnd, SW_HIDE);
    rec = Lookup(hWnd);
    if (!rec)
        return TRUE;
    if (rec->widget && sized)
        rec->widget->update();
    // The children keep their client coordinates; their widgets move with the parent's non-client inset.
    for (HWND c : rec->children)
        if (WindowRecord* cr = Lookup(c))
            SyncGeometry(*cr);
    SendMessage(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    if (moved && IsWindow(hWnd))
    {
        POINT o = ClientOrigin(hWnd);
        POINT po{0, 0};
        if (WindowRecord* r2 = Lookup(hWnd); r2 && (r2->style & WS_CHILD) && r2->parent)
            po = ClientOrigin(r2->parent);
        SendMessage(hWnd, WM_MOVE, 0, MAKELPARAM(o.x - po.x, o.y - po.y));
    }
    if (sized && IsWindow(hWnd))
    {
        RECT c;
        GetClientRect(hWnd, &c);
        WindowRecord* r2 = Lookup(hWnd);
        const WPARAM kind = (r2->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        SendMessage(hWnd, WM_SIZE, kind, MAKELPARAM(c.right, c.bottom));
    }
    return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint)
{
    if (!IsWindow(hWnd) || !lpPoint)
        return FALSE;
    POINT o = ClientOrigin(hWnd);
    lpPoint->x += o.x;
    lpPoint->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint)
{
    if (!IsWindow(hWnd) || !lpPoint)
        return FALSE;
    POINT o = ClientOrigin(hWnd);
    lpPoint->x -= o.x;
    lpPoint->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints)
{
    POINT from = hWndFrom ? ClientOrigin(hWndFrom) : POINT{0, 0};
    POINT to = hWndTo ? ClientOrigin(hWndTo) : POINT{0, 0};
    const int dx = from.x - to.x, dy = from.y - to.y;
    for (UINT i = 0; lpPoints && i < cPoints; ++i)
    {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    return MAKELONG(dx, dy);
}

BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec || !lpwndpl)
        return FALSE;
    lpwndpl->length = sizeof(WINDOWPLACEMENT);
    lpwndpl->flags = 0;
    lpwndpl->ptMinPosition = {-1, -1};
    lpwndpl->ptMaxPosition = {-1, -1};
    const bool special = rec->style & (WS_MAXIMIZE | WS_MINIMIZE);
    lpwndpl->rcNormalPosition = special ? rec->normal : rec->rect;
    if (!(rec->style & WS_VISIBLE))
        lpwndpl->showCmd = SW_HIDE;
    else if (rec->style & WS_MAXIMIZE)
        lpwndpl->showCmd = SW_SHOWMAXIMIZED;
    else if (rec->style & WS_MINIMIZE)
        lpwndpl->showCmd = SW_SHOWMINIMIZED;
    else
        lpwndpl->showCmd = SW_SHOWNORMAL;
    return TRUE;
}

BOOL SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* lpwndpl)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec || !lpwndpl)
        return FALSE;
    const RECT& n = lpwndpl->rcNormalPosition;
    if (rec->style & (WS_MAXIMIZE | WS_MINIMIZE))
        rec->normal = n;
    else
        SetWindowPos(hWnd, nullptr, n.left, n.top, Width(n), Height(n), SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hWnd, static_cast<int>(lpwndpl->showCmd));
    return TRUE;
}

HWND WindowFromPoint(POINT Point)
{
    // Top-level windows of this thread, the active one first.
    ThreadQueue& q = MyQueue();
    std::vector<HWND> tops;
    {
        std::lock_guard lock(g_tableMutex);
        for (auto& [k, r] : g_windows)
            if (!(r->style & WS_CHILD) && (r->style & WS_VISIBLE) && r->thread == ThisThread() && !r->destroying)
                tops.push_back(r->hwnd);
    }
    std::sort(tops.begin(), tops.end(), [&](HWND a, HWND b) { return (a == q.active) > (b == q.active); });
    for (HWND t : tops)
    {
        RECT r;
        GetWindowRect(t, &r);
        if (PtIn(r, Point))
            return DeepestChildAt(t, Point);
    }
    return nullptr;
}

HWND SetFocus(HWND hWnd)
{
    ThreadQueue& q = MyQueue();
    HWND old = q.focus;
    if (hWnd && !IsWindow(hWnd))
        return nullptr;
    if (old == hWnd)
        return old;
    q.focus = hWnd;
    if (old && IsWindow(old))
        SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    if (hWnd && IsWindow(hWnd) && q.focus == hWnd)
    {
        if (QWidget* w = WidgetOf(hWnd); w && !w->hasFocus())
            w->setFocus(Qt::OtherFocusReason);
        SendMessage(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

HWND GetFocus()
{
    HWND f = MyQueue().focus;
    return IsWindow(f) ? f : nullptr;
}

HWND SetCapture(HWND hWnd)
{
    ThreadQueue& q = MyQueue();
    HWND old = q.capture;
    if (!IsWindow(hWnd))
        return old;
    q.capture = hWnd;
    if (old && old != hWnd && IsWindow(old))
        SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    return IsWindow(old) ? old : nullptr;
}

HWND GetCapture()
{
    HWND c = MyQueue().capture;
    return IsWindow(c) ? c : nullptr;
}

BOOL ReleaseCapture()
{
    ThreadQueue& q = MyQueue();
    HWND old = q.capture;
    q.capture = nullptr;
    if (old && IsWindow(old))
        SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetActiveWindow()
{
    HWND a = MyQueue().active;
    return IsWindow(a) ? a : nullptr;
}

HWND SetActiveWindow(HWND hWnd)
{
    ThreadQueue& q = MyQueue();
    HWND old = GetActiveWindow();
    hWnd = TopLevelOf(hWnd);
    if (!hWnd || old == hWnd)
        return old;
    q.active = hWnd;
    if (old)
    {
        SendMessage(old, WM_NCACTIVATE, FALSE, 0);
        SendMessage(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hWnd));
    }
    if (IsWindow(hWnd))
    {
        SendMessage(hWnd, WM_NCACTIVATE, TRUE, 0);
        SendMessage(hWnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
        if (QWidget* w = WidgetOf(hWnd))
            w->activateWindow();
    }
    return old;
}

HWND GetForegroundWindow()
{
    return GetActiveWindow();
}

BOOL SetForegroundWindow(HWND hWnd)
{
    SetActiveWindow(hWnd);
    return IsWindow(hWnd);
}

HWND GetDesktopWindow()
{
    return nullptr;
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    if (hWnd && !IsWindow(hWnd))
        return 0;
    ThreadQueue& q = MyQueue();
    uElapse = std::clamp<UINT>(uElapse, 10, 0x7FFFFFFF); // the shortest interval Windows allows
    if (!hWnd)
    {
        // A thread timer: a new id each time unless an existing one is named.
        auto it =
            std::find_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == nIDEvent; });
        if (it == q.timers.end())
            nIDEvent = ++q.nextThreadTimer;
    }
    for (Timer& t : q.timers)
        if (t.hwnd == hWnd && t.id == nIDEvent)
        {
            t.elapse = uElapse;
            t.due = Ticks() + uElapse;
            t.proc = lpTimerFunc;
            return hWnd ? (nIDEvent ? nIDEvent : 1) : nIDEvent;
        }
    q.timers.push_back(Timer{hWnd, nIDEvent, uElapse, Ticks() + uElapse, lpTimerFunc});
    return hWnd ? (nIDEvent ? nIDEvent : 1) : nIDEvent;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    ThreadQueue& q = MyQueue();
    auto it = std::find_if(q.timers.begin(), q.timers.end(),
                           [&](const Timer& t) { return t.hwnd == hWnd && t.id == uIDEvent; });
    if (it == q.timers.end())
        return FALSE;
    q.timers.erase(it);
    // A WM_TIMER already taken from the queue is not recalled, but none is generated any more.
    return TRUE;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack)
{
    if (!lpEventTrack || lpEventTrack->cbSize != sizeof(TRACKMOUSEEVENT))
        return FALSE;
    WindowRecord* rec = Lookup(lpEventTrack->hwndTrack);
    if (!rec)
        return FALSE;
    const bool nc = lpEventTrack->dwFlags & TME_NONCLIENT;
    if (lpEventTrack->dwFlags & TME_QUERY)
    {
        lpEventTrack->dwFlags =
            (rec->trackLeave ? TME_LEAVE : 0) | (rec->trackNcLeave ? (TME_LEAVE | TME_NONCLIENT) : 0);
        return TRUE;
    }
    if (!(lpEventTrack->dwFlags & TME_LEAVE))
        return TRUE;
    const bool on = !(lpEventTrack->dwFlags & TME_CANCEL);
    (nc ? rec->trackNcLeave : rec->trackLeave) = on;
    // Asked while the mouse is already elsewhere: the leave message comes at once, as on Windows.
    ThreadQueue& q = MyQueue();
    if (on && (q.lastMouseWnd != rec->hwnd || q.lastMouseClient == nc))
    {
        (nc ? rec->trackNcLeave : rec->trackLeave) = false;
        PostMessage(rec->hwnd, nc ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
    }
    return TRUE;
}

SHORT GetKeyState(int nVirtKey)
{
    if (nVirtKey < 0 || nVirtKey > 255)
        return 0;
    const BYTE s = MyQueue().keys[nVirtKey];
    return static_cast<SHORT>(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

SHORT GetAsyncKeyState(int vKey)
{
    return static_cast<SHORT>(GetKeyState(vKey) & 0x8000);
}

BOOL MessageBeep(UINT)
{
    if (IsGuiThread())
        QApplication::beep();
    return TRUE;
}

int GetSystemMetrics(int nIndex)
{
    switch (nIndex)
    {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN:
        return 1920;
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CYVIRTUALSCREEN:
        return 1080;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 17;
    case SM_CYCAPTION:
        return 20;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CYMENU:
        return 20;
    case SM_CXMIN:
        return 112;
    case SM_CYMIN:
        return 27;
    case SM_CXSIZE:
    case SM_CYSIZE:
        return 18;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
        return 4;
    case SM_CMONITORS:
        return 1;
    default:
        return 0;
    }
}

UINT GetDoubleClickTime()
{
    return 500;
}

// ---------------------------------------------------------------------------------------------------------------
// Creation and destruction

namespace
{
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
        rec->rect = {x, y, x + std::max(0, cx), y + std::max(0, cy)};
        g_windows[reinterpret_cast<uintptr_t>(h)] = std::move(rec);
    }
    WindowRecord* r = Lookup(h);
    if (wnd)
        wnd->m_hWnd = h;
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
    if (!widget)
        widget = new AfxWidget(h, (style & WS_CHILD) ? parentWidget : nullptr);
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
    RecalcInsets(*r);
    SyncGeometry(*r);
    if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1)
    {
        DestroyWindow(h);
        return nullptr;
    }
    if (!IsWindow(h))
        return nullptr;
    RECT c;
    GetClientRect(h, &c);
    SendMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
    SendMessage(h, WM_MOVE, 0, MAKELPARAM(x, y));
    if (style & WS_VISIBLE)
        ShowWindow(h, SW_SHOW);
    return h;
}
} // namespace

BOOL DestroyWindow(HWND hWnd)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec || rec->destroying)
        return FALSE;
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
            widget->deleteLater();
        }
        {
            std::lock_guard lock(g_tableMutex);
            g_windows.erase(reinterpret_cast<uintptr_t>(h));
        }
        {
            // Posted messages for the destroyed window are dropped.
            std::lock_guard lock(q.mutex);
            q.messages.erase(std::remove_if(q.messages.begin(), q.messages.end(),
                                            [&](const QueuedMessage& m)
                                            { return m.kind == QueuedMessage::Posted && m.msg.hwnd == h; }),
                             q.messages.end());
        }
        if (w)
        {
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

int PumpPending(int maxMessages)
{
    int n = 0;
    MSG msg;
    while (n < maxMessages && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        if (msg.message == WM_QUIT)
        {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        ++n;
    }
    return n;
}
} // namespace quarnet::afx

// ---------------------------------------------------------------------------------------------------------------
// CWnd

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    if (m_hWnd && IsWindow(m_hWnd))
    {
        if (WindowRecord* rec = Lookup(m_hWnd); rec && rec->wnd == this && !m_bTemporary)
        {
            // The object goes first: its window is destroyed without calling back into the object.
            rec->wnd = nullptr;
            HWND h = m_hWnd;
            m_hWnd = nullptr;
            ::DestroyWindow(h);
        }
    }
}

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{AfxEntryMessage, 0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const
{
    return GetThisMessageMap();
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&)
{
    return TRUE;
}

void CWnd::PostNcDestroy() {}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, CCreateContext* pContext)
{
    // The context reaches OnCreate as the creation parameter (views join their document there).
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam)
{
    if (m_hWnd)
        return FALSE;
    CREATESTRUCT cs{};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.lpCreateParams = lpParam;
    if (!PreCreateWindow(cs))
    {
        PostNcDestroy();
        return FALSE;
    }
    const UINT id = (cs.style & WS_CHILD) ? static_cast<UINT>(reinterpret_cast<UINT_PTR>(cs.hMenu)) : 0;
    HWND h = CreateWindowRecord(this, cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                cs.cx, cs.cy, cs.hwndParent, id, cs.lpCreateParams);
    if (!h)
    {
        m_hWnd = nullptr;
        return FALSE;
    }
    if (!(cs.style & WS_CHILD) && cs.hMenu)
        ::SetWindowLongPtr(h, GWLP_USERDATA, ::GetWindowLongPtr(h, GWLP_USERDATA)); // menus are attached by SetMenu
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::Attach(HWND hWndNew)
{
    WindowRecord* rec = Lookup(hWndNew);
    if (!rec || m_hWnd)
        return FALSE;
    if (rec->wnd && rec->temporaryWnd)
    {
        rec->wnd->m_hWnd = nullptr;
        delete rec->wnd;
    }
    else if (rec->wnd)
        return FALSE; // already attached to another object
    rec->wnd = this;
    rec->temporaryWnd = false;
    m_hWnd = hWndNew;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (WindowRecord* rec = Lookup(h); rec && rec->wnd == this)
        rec->wnd = nullptr;
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    return Attach(hWnd);
}

HWND CWnd::UnsubclassWindow()
{
    return Detach();
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    if (!pParent)
        return FALSE;
    HWND h = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
    return h ? SubclassWindow(h) : FALSE;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec || rec->destroying)
        return nullptr;
    return WndOf(rec);
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    WindowRecord* rec = Lookup(hWnd);
    return rec && !rec->temporaryWnd ? rec->wnd : nullptr;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return m_hWnd ? ::PostMessage(m_hWnd, message, wParam, lParam) : FALSE;
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm)
{
    WindowRecord* rec = Lookup(m_hWnd);
    if (!rec)
        return;
    std::vector<HWND> kids = rec->children;
    for (HWND c : kids)
    {
        if (!IsWindow(c))
            continue;
        if (!bOnlyPerm || FromHandlePermanent(c))
            ::SendMessage(c, message, wParam, lParam);
        if (bDeep)
            if (CWnd* w = FromHandle(c))
                w->SendMessageToDescendants(message, wParam, lParam, bDeep, bOnlyPerm);
    }
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT dummy = 0;
    if (!pResult)
        pResult = &dummy;
    if (message == WM_COMMAND)
    {
        if (OnCommand(wParam, lParam))
        {
            *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY)
    {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr && hdr->hwndFrom && OnNotify(wParam, lParam, pResult))
            return TRUE;
        return FALSE;
    }
    AFX_MSGCALL call;
    call.message = message;
    call.wParam = wParam;
    call.lParam = lParam;
    if (DispatchFromMap(call))
    {
        *pResult = call.result;
        return TRUE;
    }
    if (message == WM_DRAWITEM && lParam)
    {
        OnDrawItem(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *pResult = TRUE;
        return TRUE;
    }
    if (message == WM_MEASUREITEM && lParam)
    {
        OnMeasureItem(static_cast<int>(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        *pResult = TRUE;
        return TRUE;
    }
    return FALSE;
}

namespace
{
// A command UI that only records whether the command is enabled (used before executing a menu command).
class CTestCmdUI : public CCmdUI
{
public:
    void Enable(BOOL bOn) override
    {
        m_bEnabled = bOn;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(LPCTSTR) override {}
};
} // namespace

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nID = LOWORD(wParam);
    HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
    int nCode = HIWORD(wParam);
    if (!hWndCtrl)
    {
        if (nID == 0)
            return FALSE;
        // A menu item or accelerator whose command has become disabled since the menu was shown does nothing.
        CTestCmdUI state;
        state.m_nID = nID;
        OnCmdMsg(nID, (int)CN_UPDATE_COMMAND_UI, &state, nullptr);
        if (!state.m_bEnabled)
            return TRUE;
        nCode = CN_COMMAND;
    }
    else
    {
        if (CWnd* child = FromHandlePermanent(hWndCtrl))
        {
            LRESULT r = 0;
            if (child->OnChildNotify(WM_COMMAND, wParam, lParam, &r))
                return TRUE;
        }
        if (nID == 0)
            return FALSE;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr)
        return FALSE;
    if (CWnd* child = FromHandlePermanent(hdr->hwndFrom))
        if (child->OnChildNotify(WM_NOTIFY, 0, lParam, pResult))
            return TRUE;
    AFX_NOTIFY notify{pResult, hdr};
    return OnCmdMsg(static_cast<UINT>(hdr->idFrom), MAKELONG(hdr->code, WM_NOTIFY), &notify, nullptr);
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

// An owner-drawn control draws and measures its own items unless its parent answers for them.
void CWnd::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    CWnd* child = lpDrawItemStruct ? FromHandlePermanent(lpDrawItemStruct->hwndItem) : nullptr;
    LRESULT r = 0;
    if (child && child != this)
        child->OnChildNotify(WM_DRAWITEM, static_cast<WPARAM>(nIDCtl), reinterpret_cast<LPARAM>(lpDrawItemStruct), &r);
}

void CWnd::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    if (!lpMeasureItemStruct || lpMeasureItemStruct->CtlType == ODT_MENU)
        return;
    CWnd* child = FromHandlePermanent(::GetDlgItem(m_hWnd, nIDCtl));
    LRESULT r = 0;
    if (child && child != this)
        child->OnChildNotify(WM_MEASUREITEM, static_cast<WPARAM>(nIDCtl), reinterpret_cast<LPARAM>(lpMeasureItemStruct),
                             &r);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper)
        return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    if (WindowRecord* rec = Lookup(m_hWnd); rec && rec->cls && rec->cls->proc)
    {
        LRESULT r = 0;
        if (rec->cls->proc(*rec, message, wParam, lParam, &r))
            return r;
    }
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

const MSG* CWnd::GetCurrentMessage()
{
    return &MyQueue().current;
}

LRESULT CWnd::Default()
{
    const MSG m = MyQueue().current;
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    WindowRecord* rec = Lookup(m_hWnd);
    if (!rec || !pTarget)
        return;
    std::vector<HWND> kids = rec->children;
    for (HWND c : kids)
    {
        WindowRecord* cr = Lookup(c);
        if (!cr || cr->id == 0 || cr->id == static_cast<UINT>(IDC_STATIC) || cr->id >= 0xF000)
            continue;
        CCmdUI ui;
        ui.m_nID = cr->id;
        ui.m_pOther = FromHandle(c);
        ui.DoUpdate(pTarget, bDisableIfNoHndler);
        if (ui.m_bEnableChanged && IsWindow(c))
            ::EnableWindow(c, ui.m_bEnabled);
    }
}

CWnd* CWnd::GetParent() const
{
    return FromHandle(::GetParent(m_hWnd));
}

CWnd* CWnd::SetParent(CWnd* pWndNewParent)
{
    WindowRecord* rec = Lookup(m_hWnd);
    if (!rec)
        return nullptr;
    CWnd* old = GetParent();
    if (WindowRecord* p = Lookup(rec->parent))
        p->children.erase(std::remove(p->children.begin(), p->children.end(), m_hWnd), p->children.end());
    HWND np = pWndNewParent ? pWndNewParent->m_hWnd : nullptr;
    if ((rec->style & WS_CHILD) && np)
    {
        rec->parent = np;
        Lookup(np)->children.push_back(m_hWnd);
        if (rec->widget)
        {
            const bool vis = rec->widget->isVisible();
            rec->widget->setParent(WidgetOf(np));
            rec->widget->setVisible(vis);
        }
    }
    else
        rec->owner = np;
    SyncGeometry(*rec);
    return old;
}

CWnd* CWnd::GetOwner() const
{
    WindowRecord* rec = Lookup(m_hWnd);
    if (!rec)
        return nullptr;
    return FromHandle(rec->owner ? rec->owner : ((rec->style & WS_CHILD) ? rec->parent : nullptr));
}

void CWnd::SetOwner(CWnd* pOwnerWnd)
{
    if (WindowRecord* rec = Lookup(m_hWnd))
        rec->owner = pOwnerWnd ? pOwnerWnd->m_hWnd : nullptr;
}

CWnd* CWnd::GetTopLevelParent() const
{
    return FromHandle(TopLevelOf(m_hWnd));
}

CWnd* CWnd::GetParentOwner() const
{
    WindowRecord* rec = Lookup(m_hWnd);
    while (rec && (rec->style & WS_CHILD) && rec->parent)
        rec = Lookup(rec->parent);
    return rec ? FromHandle(rec->hwnd) : nullptr;
}

CWnd* CWnd::GetWindow(UINT nCmd) const
{
    return FromHandle(::GetWindow(m_hWnd, nCmd));
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}

void CWnd::GetDlgItem(int nID, HWND* phWnd) const
{
    if (phWnd)
        *phWnd = ::GetDlgItem(m_hWnd, nID);
}

int CWnd::GetDlgCtrlID() const
{
    return ::GetDlgCtrlID(m_hWnd);
}

int CWnd::SetDlgCtrlID(int nID)
{
    return static_cast<int>(::SetWindowLongPtr(m_hWnd, GWL_ID, nID));
}

BOOL CWnd::IsChild(const CWnd* pWnd) const
{
    return pWnd ? ::IsChild(m_hWnd, pWnd->m_hWnd) : FALSE;
}

CWnd* CWnd::GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious) const
{
    WindowRecord* rec = Lookup(m_hWnd);
    if (!rec || rec->children.empty())
        return nullptr;
    std::vector<HWND> tabs;
    for (HWND c : rec->children)
        if (WindowRecord* cr = Lookup(c);
            cr && (cr->style & WS_TABSTOP) && (cr->style & WS_VISIBLE) && !(cr->style & WS_DISABLED))
            tabs.push_back(c);
    if (tabs.empty())
        return nullptr;
    auto it = std::find(tabs.begin(), tabs.end(), pWndCtl ? pWndCtl->m_hWnd : nullptr);
    if (it == tabs.end())
        return FromHandle(bPrevious ? tabs.back() : tabs.front());
    if (bPrevious)
        return FromHandle(it == tabs.begin() ? tabs.back() : *(it - 1));
    return FromHandle((it + 1) == tabs.end() ? tabs.front() : *(it + 1));
}

CWnd* CWnd::GetNextDlgGroupItem(CWnd* pWndCtl, BOOL bPrevious) const
{
    WindowRecord* rec = Lookup(m_hWnd);
    if (!rec || !pWndCtl)
        return nullptr;
    auto& kids = rec->children;
    auto it = std::find(kids.begin(), kids.end(), pWndCtl->m_hWnd);
    if (it == kids.end())
        return nullptr;
    // The group runs from the control with WS_GROUP up to (not including) the next one with WS_GROUP.
    auto start = it;
    while (start != kids.begin() && !(Lookup(*start)->style & WS_GROUP))
        --start;
    auto end = it + 1;
    while (end != kids.end() && !(Lookup(*end)->style & WS_GROUP))
        ++end;
    if (bPrevious)
        return FromHandle(it == start ? *(end - 1) : *(it - 1));
    return FromHandle((it + 1) == end ? *start : *(it + 1));
}

DWORD CWnd::GetStyle() const
{
    return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE));
}

DWORD CWnd::GetExStyle() const
{
    return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_EXSTYLE));
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    const DWORD old = GetStyle();
    const DWORD now = (old & ~dwRemove) | dwAdd;
    if (now == old)
        return FALSE;
    ::SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG>(now));
    if (nFlags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    const DWORD old = GetExStyle();
    const DWORD now = (old & ~dwRemove) | dwAdd;
    if (now == old)
        return FALSE;
    ::SetWindowLongPtr(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(now));
    if (nFlags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    return ::ShowWindow(m_hWnd, nCmdShow);
}
BOOL CWnd::IsWindowVisible() const
{
    return ::IsWindowVisible(m_hWnd);
}
BOOL CWnd::EnableWindow(BOOL bEnable)
{
    return ::EnableWindow(m_hWnd, bEnable);
}
BOOL CWnd::IsWindowEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}
BOOL CWnd::IsIconic() const
{
    return (GetStyle() & WS_MINIMIZE) ? TRUE : FALSE;
}
BOOL CWnd::IsZoomed() const
{
    return (GetStyle() & WS_MAXIMIZE) ? TRUE : FALSE;
}
CWnd* CWnd::SetFocus()
{
    return FromHandle(::SetFocus(m_hWnd));
}
CWnd* CWnd::GetFocus()
{
    return FromHandle(::GetFocus());
}
CWnd* CWnd::SetCapture()
{
    return FromHandle(::SetCapture(m_hWnd));
}
CWnd* CWnd::GetCapture()
{
    return FromHandle(::GetCapture());
}
CWnd* CWnd::SetActiveWindow()
{
    return FromHandle(::SetActiveWindow(m_hWnd));
}
CWnd* CWnd::GetActiveWindow()
{
    return FromHandle(::GetActiveWindow());
}
BOOL CWnd::SetForegroundWindow()
{
    return ::SetForegroundWindow(m_hWnd);
}
CWnd* CWnd::GetForegroundWindow()
{
    return FromHandle(::GetForegroundWindow());
}
void CWnd::BringWindowToTop()
{
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (QWidget* w = WidgetOf(m_hWnd))
        w->raise();
}

void CWnd::SetWindowText(LPCTSTR lpszString)
{
    ::SetWindowText(m_hWnd, lpszString);
}
int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const
{
    return ::GetWindowText(m_hWnd, lpszStringBuf, nMaxCount);
}
void CWnd::GetWindowText(CString& rString) const
{
    const int n = GetWindowTextLength();
    std::string buf(static_cast<size_t>(n) + 1, '\0');
    const int got = ::GetWindowText(m_hWnd, buf.data(), n + 1);
    buf.resize(static_cast<size_t>(std::max(got, 0)));
    rString = buf;
}
int CWnd::GetWindowTextLength() const
{
    return ::GetWindowTextLength(m_hWnd);
}
void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString)
{
    ::SetWindowText(::GetDlgItem(m_hWnd, nID), lpszString);
}
int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    rString.Empty();
    if (CWnd* w = GetDlgItem(nID))
        w->GetWindowText(rString);
    return rString.GetLength();
}
int CWnd::GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const
{
    return ::GetWindowText(::GetDlgItem(m_hWnd, nID), lpStr, nMaxCount);
}
void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned)
{
    CString s;
    if (bSigned)
        s.Format("%d", static_cast<int>(nValue));
    else
        s.Format("%u", nValue);
    SetDlgItemText(nID, s);
}
UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const
{
    CString s;
    GetDlgItemText(nID, s);
    s.Trim();
    if (lpTrans)
        *lpTrans = FALSE;
    const char* p = s.GetString();
    bool neg = false;
    if (*p == '-' && bSigned)
    {
        neg = true;
        ++p;
    }
    if (!*p)
        return 0;
    unsigned long long v = 0;
    for (; *p; ++p)
    {
        if (*p < '0' || *p > '9')
            return 0;
        v = v * 10 + static_cast<unsigned>(*p - '0');
        if (v > (bSigned ? 0x80000000ULL : 0xFFFFFFFFULL))
            return 0; // out of range: not translated, as Windows answers
    }
    if (bSigned && !neg && v > 0x7FFFFFFFULL)
        return 0;
    if (lpTrans)
        *lpTrans = TRUE;
    return neg ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}
void CWnd::GetWindowRect(LPRECT lpRect) const
{
    ::GetWindowRect(m_hWnd, lpRect);
}
void CWnd::GetClientRect(LPRECT lpRect) const
{
    ::GetClientRect(m_hWnd, lpRect);
}
void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}
void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    if (lpRect)
        ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, Width(*lpRect), Height(*lpRect), bRepaint);
}
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    HWND after = pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr;
    // The special values (HWND_TOP ...) arrive as pseudo CWnd pointers, as in the framework.
    const uintptr_t raw = reinterpret_cast<uintptr_t>(pWndInsertAfter);
    if (raw <= 1 || raw >= static_cast<uintptr_t>(-2))
        after = reinterpret_cast<HWND>(raw);
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, nFlags);
}
void CWnd::ClientToScreen(LPPOINT lpPoint) const
{
    ::ClientToScreen(m_hWnd, lpPoint);
}
void CWnd::ClientToScreen(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}
void CWnd::ScreenToClient(LPPOINT lpPoint) const
{
    ::ScreenToClient(m_hWnd, lpPoint);
}
void CWnd::ScreenToClient(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}
void CWnd::MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const
{
    ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, reinterpret_cast<LPPOINT>(lpRect), 2);
}
void CWnd::MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const
{
    ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, lpPoint, nCount);
}
BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* lpwndpl) const
{
    return ::GetWindowPlacement(m_hWnd, lpwndpl);
}
BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT* lpwndpl)
{
    return ::SetWindowPlacement(m_hWnd, lpwndpl);
}
CWnd* CWnd::ChildWindowFromPoint(POINT point) const
{
    WindowRecord* rec = Lookup(m_hWnd);
    if (!rec)
        return nullptr;
    RECT c;
    GetClientRect(&c);
    if (!PtIn(c, point))
        return nullptr;
    for (HWND ch : rec->children)
        if (WindowRecord* cr = Lookup(ch); cr && PtIn(cr->rect, point))
            return FromHandle(ch);
    return const_cast<CWnd*>(this);
}
CWnd* CWnd::WindowFromPoint(POINT point)
{
    return FromHandle(::WindowFromPoint(point));
}
void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    RECT me, area;
    GetWindowRect(&me);
    CWnd* owner = pAlternateOwner ? pAlternateOwner : GetOwner();
    if (owner && owner->m_hWnd)
        owner->GetWindowRect(&area);
    else
        area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    int x = area.left + (Width(area) - Width(me)) / 2;
    int y = area.top + (Height(area) - Height(me)) / 2;
    if (WindowRecord* rec = Lookup(m_hWnd); rec && (rec->style & WS_CHILD) && rec->parent)
    {
        POINT o = ClientOrigin(rec->parent);
        x -= o.x;
        y -= o.y;
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
void CWnd::Invalidate(BOOL bErase)
{
    ::InvalidateRect(m_hWnd, nullptr, bErase);
}
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase)
{
    ::InvalidateRect(m_hWnd, lpRect, bErase);
}
void CWnd::ValidateRect(LPCRECT lpRect)
{
    ::ValidateRect(m_hWnd, lpRect);
}
void CWnd::UpdateWindow()
{
    ::UpdateWindow(m_hWnd);
}
BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, CRgn* prgnUpdate, UINT flags)
{
    return ::RedrawWindow(m_hWnd, lpRectUpdate, prgnUpdate ? prgnUpdate->m_hObject : nullptr, flags);
}
BOOL CWnd::GetUpdateRect(LPRECT lpRect, BOOL bErase)
{
    return ::GetUpdateRect(m_hWnd, lpRect, bErase);
}
BOOL CWnd::LockWindowUpdate()
{
    SetRedraw(FALSE);
    return TRUE;
}
void CWnd::UnlockWindowUpdate()
{
    SetRedraw(TRUE);
}
void CWnd::SetRedraw(BOOL bRedraw)
{
    if (WindowRecord* rec = Lookup(m_hWnd))
    {
        rec->redraw = bRedraw;
        if (rec->widget)
            rec->widget->setUpdatesEnabled(bRedraw);
    }
}
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}
BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    return ::KillTimer(m_hWnd, nIDEvent);
}
int CWnd::SetScrollPos(int nBar, int nPos, BOOL)
{
    WindowRecord* rec = Lookup(m_hWnd);
    if (!rec || nBar < 0 || nBar > 1)
        return 0;
    ScrollInfo& s = rec->scroll[nBar];
    const int old = s.pos;
    s.pos = std::clamp(nPos, std::min(s.min, s.max), std::max(s.min, s.max));
    return old;
}
int CWnd::GetScrollPos(int nBar) const
{
    WindowRecord* rec = Lookup(m_hWnd);
    return rec && nBar >= 0 && nBar <= 1 ? rec->scroll[nBar].pos : 0;
}
void CWnd::SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL)
{
    WindowRecord* rec = Lookup(m_hWnd);
    if (!rec || nBar < 0 || nBar > 1)
        return;
    rec->scroll[nBar].min = nMinPos;
    rec->scroll[nBar].max = nMaxPos;
    SetScrollPos(nBar, rec->scroll[nBar].pos, FALSE);
}
void CWnd::GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const
{
    WindowRecord* rec = Lookup(m_hWnd);
    const bool ok = rec && nBar >= 0 && nBar <= 1;
    if (lpMinPos)
        *lpMinPos = ok ? rec->scroll[nBar].min : 0;
    if (lpMaxPos)
        *lpMaxPos = ok ? rec->scroll[nBar].max : 0;
}
void CWnd::ShowScrollBar(UINT nBar, BOOL bShow)
{
    if (WindowRecord* rec = Lookup(m_hWnd))
        for (int i = 0; i < 2; ++i)
            if (nBar == SB_BOTH || static_cast<int>(nBar) == i)
                rec->scroll[i].shown = bShow;
}
void CWnd::DoDataExchange(CDataExchange*) {}

// Default handlers: the window's default procedure with the current message.
int CWnd::OnCreate(LPCREATESTRUCT)
{
    return 0;
}
void CWnd::OnDestroy() {}
void CWnd::OnNcDestroy() {}
void CWnd::OnClose()
{
    Default();
}
void CWnd::OnTimer(UINT_PTR) {}
void CWnd::OnSetFocus(CWnd*) {}
void CWnd::OnKillFocus(CWnd*) {}
void CWnd::OnKeyDown(UINT, UINT, UINT) {}
void CWnd::OnKeyUp(UINT, UINT, UINT) {}
void CWnd::OnChar(UINT, UINT, UINT) {}
void CWnd::OnCaptureChanged(CWnd*) {}
void CWnd::OnMouseLeave() {}
void CWnd::OnNcMouseLeave() {}
void CWnd::OnPaint()
{
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*)
{
    return static_cast<BOOL>(Default());
}
void CWnd::OnSize(UINT, int, int) {}
void CWnd::OnMove(int, int) {}
void CWnd::OnShowWindow(BOOL, UINT) {}
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) {}
void CWnd::OnEnterSizeMove() {}
void CWnd::OnExitSizeMove() {}
void CWnd::OnSizing(UINT, LPRECT) {}
void CWnd::OnMoving(UINT, LPRECT) {}
void CWnd::OnWindowPosChanging(WINDOWPOS*) {}
void CWnd::OnWindowPosChanged(WINDOWPOS*) {}
void CWnd::OnSysCommand(UINT nID, LPARAM lParam)
{
    ::DefWindowProc(m_hWnd, WM_SYSCOMMAND, nID, lParam);
}
BOOL CWnd::OnNcActivate(BOOL bActive)
{
    return static_cast<BOOL>(::DefWindowProc(m_hWnd, WM_NCACTIVATE, bActive, 0));
}
void CWnd::OnNcPaint()
{
    ::DefWindowProc(m_hWnd, WM_NCPAINT, 1, 0);
}
void CWnd::OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp)
{
    ::DefWindowProc(m_hWnd, WM_NCCALCSIZE, bCalcValidRects, reinterpret_cast<LPARAM>(lpncsp));
}
LRESULT CWnd::OnNcHitTest(POINT point)
{
    return ::DefWindowProc(m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
}
BOOL CWnd::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    return static_cast<BOOL>(DefWindowProc(WM_SETCURSOR, reinterpret_cast<WPARAM>(pWnd ? pWnd->m_hWnd : nullptr),
                                           MAKELPARAM(nHitTest, message)));
}
void CWnd::OnMouseMove(UINT, POINT) {}
void CWnd::OnLButtonDown(UINT, POINT) {}
void CWnd::OnLButtonUp(UINT, POINT) {}
void CWnd::OnLButtonDblClk(UINT, POINT) {}
void CWnd::OnRButtonDown(UINT, POINT) {}
void CWnd::OnRButtonUp(UINT, POINT) {}
void CWnd::OnRButtonDblClk(UINT, POINT) {}
void CWnd::OnMButtonDown(UINT, POINT) {}
void CWnd::OnMButtonUp(UINT, POINT) {}
BOOL CWnd::OnMouseWheel(UINT nFlags, short zDelta, POINT pt)
{
    return static_cast<BOOL>(DefWindowProc(WM_MOUSEWHEEL, MAKEWPARAM(nFlags, zDelta), MAKELPARAM(pt.x, pt.y)));
}
void CWnd::OnNcMouseMove(UINT, POINT) {}
void CWnd::OnNcLButtonDown(UINT nHitTest, POINT point)
{
    DefWindowProc(WM_NCLBUTTONDOWN, nHitTest, MAKELPARAM(point.x, point.y));
}
void CWnd::OnNcLButtonUp(UINT nHitTest, POINT point)
{
    DefWindowProc(WM_NCLBUTTONUP, nHitTest, MAKELPARAM(point.x, point.y));
}
void CWnd::OnNcLButtonDblClk(UINT nHitTest, POINT point)
{
    DefWindowProc(WM_NCLBUTTONDBLCLK, nHitTest, MAKELPARAM(point.x, point.y));
}
void CWnd::OnContextMenu(CWnd* pWnd, POINT pos)
{
    DefWindowProc(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(pWnd ? pWnd->m_hWnd : nullptr), MAKELPARAM(pos.x, pos.y));
}
