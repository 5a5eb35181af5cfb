// The window layer's core: window classes, the handle table, per-thread message queues, the generic
// window widget and the resolution of raw input into window messages.
#include "afx/Wnd.h"

#include "afx/WndCore.h"

#include "afx/Controls.h"
#include "afx/MDIFrameWnd.h"
#include "afx/Menu.h"
#include "com/MainLoop.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>

#include <algorithm>
#include <cstring>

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

bool Post(DWORD thread, QueuedMessage m, bool front)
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

bool WantsMenuBar(HWND hWnd)
{
    const WindowRecord* rec = Lookup(hWnd);
    if (!rec || !rec->menu || (rec->style & WS_CHILD) || !::IsMenu(rec->menu))
        return false;
    return ::SendMessage(hWnd, WM_OWNSMENUBAR, 0, 0) == 0;
}

RECT MenuBarStrip(const WindowRecord& rec)
{
    if (!rec.menuBar)
        return {};
    const RECT& in = rec.inset;
    return {in.left, in.top - kMenuBarHeight, std::max<LONG>(Width(rec.rect) - in.right, in.left), in.top};
}

namespace
{
QString MenuBarText(HMENU menu, int index)
{
    char buf[256] = {};
    ::GetMenuString(menu, static_cast<UINT>(index), buf, sizeof buf, MF_BYPOSITION);
    return QString::fromUtf8(buf);
}
} // namespace

std::vector<RECT> MenuBarItems(const WindowRecord& rec)
{
    std::vector<RECT> items;
    if (!rec.menuBar || !::IsMenu(rec.menu))
        return items;
    const RECT strip = MenuBarStrip(rec);
    const QFontMetrics fm(QApplication::font());
    LONG x = strip.left + 2;
    const int n = ::GetMenuItemCount(rec.menu);
    for (int i = 0; i < n; ++i)
    {
        const int w = fm.size(Qt::TextShowMnemonic, MenuBarText(rec.menu, i)).width() + 14;
        items.push_back({x, strip.top, x + w, strip.bottom});
        x += w;
    }
    return items;
}

void OpenMenuBarItem(HWND hWnd, int index)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec || !rec->menuBar)
        return;
    const std::vector<RECT> items = MenuBarItems(*rec);
    if (index < 0 || index >= static_cast<int>(items.size()))
        return;
    HMENU popup = ::GetSubMenu(rec->menu, index);
    if (!popup)
    {
        // A command on the bar itself is chosen by the click.
        const UINT id = ::GetMenuItemID(rec->menu, index);
        if (id != 0 && id != static_cast<UINT>(-1) &&
            !(::GetMenuState(rec->menu, index, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED)))
            ::PostMessage(hWnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
        return;
    }
    RECT wr;
    ::GetWindowRect(hWnd, &wr);
    const RECT& item = items[static_cast<size_t>(index)];
    ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_TOPALIGN, wr.left + item.left, wr.top + item.bottom, 0, hWnd, nullptr);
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
        rec.update = quarnet::gdi::Region::FromRect(0, 0, std::max<LONG>(c.right - c.left, 0),
                                                    std::max<LONG>(c.bottom - c.top, 0));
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

bool ShowsBackingImage(const QWidget* widget)
{
    return dynamic_cast<const AfxWidget*>(widget) != nullptr;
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
    const QRect whole(0, 0, surface.Width(), surface.Height());
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Only the exposed parts are prepared and handed to Qt, one rectangle at a time: an image over
    // the whole surface would have Qt go over all of it, and a part clipped to a region of several
    // rectangles (a frame around its children) is blended span by span on Qt's worker threads,
    // where a single rectangle is copied row by row.
    const QRegion region = e->region();
    const bool several = region.rectCount() > 1;
    for (const QRect& exposed : region)
    {
        const QRect part = exposed.intersected(whole);
        if (part.isEmpty())
            continue;
        const uint32_t* bits = surface.PresentBits(RECT{part.left(), part.top(), part.right() + 1, part.bottom() + 1});
        const QImage image(
            reinterpret_cast<const uchar*>(bits + static_cast<size_t>(part.top()) * surface.Width() + part.left()),
            part.width(), part.height(), surface.Stride(), QImage::Format_RGB32);
        if (several)
            painter.setClipRect(part);
        painter.drawImage(part.topLeft(), image);
    }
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
    if (in.left > 0)
        p.drawRect(0, 0, w - 1, h - 1);
    if (rec.menuBar && ::IsMenu(rec.menu))
    {
        // The menu bar: each top-level title, its mnemonic underlined; grey when disabled.
        const std::vector<RECT> items = MenuBarItems(rec);
        p.setFont(QApplication::font());
        for (size_t i = 0; i < items.size(); ++i)
        {
            const RECT& r = items[i];
            const UINT state = ::GetMenuState(rec.menu, static_cast<UINT>(i), MF_BYPOSITION);
            p.setPen((state & (MF_GRAYED | MF_DISABLED)) ? QColor(160, 160, 160) : QColor(0, 0, 0));
            p.drawText(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), Qt::AlignCenter | Qt::TextShowMnemonic,
                       MenuBarText(rec.menu, static_cast<int>(i)));
        }
    }
    // Overlapped top-level windows get their caption from the desktop; only the menu bar is ours there.
    const bool ownCaption = (rec.style & WS_CHILD) || (rec.style & WS_POPUP);
    if (ownCaption && (rec.style & WS_CAPTION) == WS_CAPTION)
    {
        const bool active = MyQueue().active == rec.hwnd || MyQueue().focus == rec.hwnd;
        QRect cap(in.left, 1, w - in.left - in.right, in.top - in.left - 1 - (rec.menuBar ? kMenuBarHeight : 0));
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
        // A group box is only a frame: the mouse goes to what lies inside it, as on Windows.
        const bool groupBox = cr && cr->className.CompareNoCase("Button") == 0 && (cr->style & 0x0F) == BS_GROUPBOX;
        if (cr && !groupBox && (cr->style & WS_VISIBLE) && PtIn(cr->rect, local))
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

// A button pressed anywhere on an MDI child (its caption, its frame or any window inside it)
// activates that child and brings it to the front before the click is delivered, as Windows does;
// commands and menus then go to the child the user is working with. A child that is active
// already may lie under another one (a window shown without activation): it comes to the front
// too. A press on a child's own close or minimise button acts on that child as it stands:
// activating it first would hand it the maximised state of the active child and move the button
// from under the mouse.
static void ActivateMdiChildUnder(HWND target, LRESULT hit)
{
    for (HWND h = target; h && IsWindow(h); h = GetParent(h))
    {
        if (!(GetWindowLong(h, GWL_EXSTYLE) & WS_EX_MDICHILD))
            continue;
        HWND client = GetParent(h);
        if (!client)
            return;
        const bool ownButton = h == target && (hit == HTCLOSE || hit == HTMINBUTTON);
        // A minimised child is brought back by the click itself (see EndSizeMove), as it was: made the
        // active child first, it would take a maximised child's place.
        const bool icon = (GetWindowLong(h, GWL_STYLE) & WS_MINIMIZE) != 0;
        if (!ownButton && !icon && reinterpret_cast<HWND>(::SendMessage(client, WM_MDIGETACTIVE, 0, 0)) != h)
            ::SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(h), 0);
        else if (::GetWindow(client, GW_CHILD) != h)
            ::SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return;
    }
}

// Turns one raw input into the messages it means now (capture, focus and hit tests as they are at this moment).
void ResolveInput(ThreadQueue& q, QueuedMessage& in, std::vector<MSG>& out)
{
    const DWORD time = static_cast<DWORD>(Ticks());
    if (in.kind == QueuedMessage::Key)
    {
        const UINT vk = static_cast<UINT>(in.msg.wParam);
        // Alt itself and F10 are system keys, as the menu bar's keyboard access expects.
        const bool alt = (in.msg.lParam & 0x10000) != 0 || vk == VK_MENU || vk == VK_F10;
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
        if (in.mouse == MouseKind::Down)
        {
            ActivateMdiChildUnder(target, hit);
            if (!IsWindow(target))
                return;
        }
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

namespace
{
// Views whose rows changed since the pump last looked, each once.
// Held as objects: the model also tells of its rows while a view is being destroyed, when it is a
// view no longer.
thread_local std::vector<QPointer<QObject>> t_rowsChanged;

void NoteRowsChanged(const QPointer<QObject>& view)
{
    for (const QPointer<QObject>& v : t_rowsChanged)
        if (v == view)
            return;
    t_rowsChanged.push_back(view);
}

// Reaches the view's own "lay out now if a layout is pending" (a no-op when none is).
struct PendingRowLayout : QAbstractItemView
{
    static void Run(QAbstractItemView* view) { (view->*(&PendingRowLayout::executeDelayedItemsLayout))(); }
};
// Reaches the header's own fitting of its stretched sections, which it otherwise does inside its
// paint, asking for another paint.
struct PendingSectionFit : QHeaderView
{
    static void Run(QHeaderView* header)
    {
        const auto fit = static_cast<void (QHeaderView::*)()>(&PendingSectionFit::resizeSections);
        (header->*fit)();
    }
};
} // namespace

void LayOutRowsBeforePaint(QAbstractItemView* view)
{
    QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model)
        return;
    const auto note = [guard = QPointer<QObject>(view)] { NoteRowsChanged(guard); };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, note);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, note);
    QObject::connect(model, &QAbstractItemModel::modelReset, view, note);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, view, note);
    QObject::connect(model, &QAbstractItemModel::columnsInserted, view, note);
    QObject::connect(model, &QAbstractItemModel::columnsRemoved, view, note);
}

void LayOutChangedRows()
{
    if (t_rowsChanged.empty())
        return;
    std::vector<QPointer<QObject>> changed;
    changed.swap(t_rowsChanged);
    // A hidden view keeps its own deferred layout, which Qt runs when it is shown.
    for (const QPointer<QObject>& object : changed)
        if (auto* view = qobject_cast<QAbstractItemView*>(object.data()); view && view->isVisible())
        {
            PendingRowLayout::Run(view);
            if (auto* tree = qobject_cast<QTreeView*>(view); tree && tree->header()->isVisible())
                PendingSectionFit::Run(tree->header());
        }
}

void ProcessQtEvents()
{
    if (!IsGuiThread())
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    LayOutChangedRows();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    WindowsPaintedDuringWait();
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

namespace
{
DWORD g_comLoopThread = 0;

void WakeComLoop(void*)
{
    // The queue's own wait wakes up; a loop of Qt's own (a menu, a native dialog) runs the calls too.
    if (auto q = QueueOf(g_comLoopThread, false))
        WakeQueue(*q);
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { quarnet::com::ServeIncomingCalls(); }, Qt::QueuedConnection);
}

// A timer taken from the queue falls due again one period after it last fell due, so that the
// time the loop took to come round to it is not added to every period (a 33 ms timer keeps 30
// ticks a second); one that missed a whole period counts its next period from now.
void RescheduleTimer(Timer& t, ULONGLONG now)
{
    t.due += t.elapse;
    if (t.due <= now)
        t.due = now + t.elapse;
}

void DispatchDueTimers(ThreadQueue& q)
{
    const ULONGLONG now = Ticks();
    std::vector<MSG> due;
    for (Timer& t : q.timers)
        if (t.due <= now)
        {
            due.push_back(
                MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), static_cast<DWORD>(now), q.lastMousePt});
            RescheduleTimer(t, now);
        }
    for (const MSG& m : due)
    {
        q.lastMsg = m;
        ::DispatchMessage(&m);
    }
}

// While a call of the loop thread waits: paints and other non-input events, messages sent by
// other threads and timers that fall due; input stays queued.
void PumpForWaitingCall(void*)
{
    if (IsGuiThread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ThreadQueue& q = MyQueue();
    DeliverSent(q);
    DispatchDueTimers(q);
}

// Messages the user's mouse and keyboard make (also once made from the raw input).
bool IsInputMessage(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= 0x00A9) || message == WM_MOUSELEAVE || message == WM_NCMOUSELEAVE;
}
} // namespace

void InstallComLoop()
{
    g_comLoopThread = ThisThread();
    MyQueue();
    static const quarnet::com::MainLoopHooks hooks{&WakeComLoop, &PumpForWaitingCall, nullptr};
    quarnet::com::SetMainLoop(&hooks);
}

void RemoveComLoop()
{
    if (quarnet::com::IsMainLoopThread())
        quarnet::com::SetMainLoop(nullptr);
}

void PumpAllButInputNow()
{
    ThreadQueue& q = MyQueue();
    if (IsGuiThread())
    {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        WindowsPaintedDuringWait();
    }
    DeliverSent(q);
    quarnet::com::ServeIncomingCalls();
    // The messages posted until now, in their order (one a handler posts again waits for the next
    // turn); the input among them and behind them stays queued.
    size_t posted = 0;
    {
        std::lock_guard lock(q.mutex);
        posted =
            static_cast<size_t>(std::count_if(q.messages.begin(), q.messages.end(),
                                              [](const QueuedMessage& m) { return m.kind == QueuedMessage::Posted; }));
    }
    for (; posted > 0; --posted)
    {
        MSG m{};
        {
            std::lock_guard lock(q.mutex);
            const auto it = std::find_if(q.messages.begin(), q.messages.end(),
                                         [](const QueuedMessage& x)
                                         { return x.kind == QueuedMessage::Posted && !IsInputMessage(x.msg.message); });
            if (it == q.messages.end())
                break;
            m = it->msg;
            q.messages.erase(it);
        }
        q.lastMsg = m;
        ::DispatchMessage(&m);
    }
    DispatchDueTimers(q);
}

bool PeekImpl(LPMSG out, HWND hwnd, UINT lo, UINT hi, UINT remove)
{
    ThreadQueue& q = MyQueue();
    ProcessQtEvents();
    DeliverSent(q);
    quarnet::com::ServeIncomingCalls();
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
        if (m.kind == QueuedMessage::Held)
        {
            DeliverHeld(q, m);
            continue;
        }
        if (m.seen && !LandsAsSeen(q, m))
            continue;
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
                RescheduleTimer(t, now);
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

QWidget* NewGenericWidget(HWND h, QWidget* parent)
{
    return new AfxWidget(h, parent);
}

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

namespace
{
// Native controls (lists, trees, edit fields) take their mouse and key input from the toolkit
// directly, so it never passes through a thread's queue; the pointer position and the state of
// Shift, Ctrl and Alt they see are recorded here, so that GetCursorPos and GetKeyState answer as
// they are now also while a control's notification is handled (a list's right click opens its menu
// at the pointer, not at the last click on one of our windows).
class PointerWatch : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type())
        {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (watched->isWidgetType() && IsGuiThread())
            {
                const Qt::KeyboardModifiers m = static_cast<QKeyEvent*>(e)->modifiers();
                BYTE* keys = MyQueue().keys;
                const auto set = [keys](int vk, bool down) { keys[vk] = (keys[vk] & 0x01) | (down ? 0x80 : 0); };
                set(VK_SHIFT, m & Qt::ShiftModifier);
                set(VK_CONTROL, m & Qt::ControlModifier);
                set(VK_MENU, m & Qt::AltModifier);
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            if (watched->isWidgetType() && IsGuiThread())
            {
                const QPointF at = static_cast<QMouseEvent*>(e)->globalPosition();
                MyQueue().lastMousePt = POINT{static_cast<LONG>(at.x()), static_cast<LONG>(at.y())};
            }
            break;
        default:
            break;
        }
        return false;
    }
};

void WatchPointer()
{
    static bool installed = false;
    if (installed || !IsGuiThread())
        return;
    installed = true;
    QCoreApplication::instance()->installEventFilter(new PointerWatch);
}
} // namespace

void EnsureApplication()
{
    if (QCoreApplication::instance())
    {
        if (IsGuiThread() && !MyQueue().dispatcher)
            MyQueue().dispatcher = QCoreApplication::instance()->thread()->eventDispatcher();
        WatchPointer();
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
    WatchPointer();
}

void QueueMouseInput(HWND source, MouseKind kind, POINT screen, int button, UINT mk, int wheel)
{
    QueuedMessage m;
    m.kind = QueuedMessage::Mouse;
    m.mouse = kind;
    m.button = button;
    m.wheel = wheel;
    m.msg = MSG{source, 0, mk, 0, static_cast<DWORD>(Ticks()), screen};
    m.seen = InputWait();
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
    m.seen = InputWait();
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

void RunSizeMoveStep(ThreadQueue& q, POINT pt)
{
    WindowRecord* rec = Lookup(q.loop.hwnd);
    if (!rec)
    {
        q.loop.active = false;
        return;
    }
    if (!q.loop.moved)
    {
        // A press that has not moved yet is no move: the window hears of one when the mouse leaves
        // the point of the press.
        if (pt.x == q.loop.start.x && pt.y == q.loop.start.y)
            return;
        q.loop.moved = true;
        ::SendMessage(q.loop.hwnd, WM_ENTERSIZEMOVE, 0, 0);
        rec = Lookup(q.loop.hwnd);
        if (!rec)
        {
            EndSizeMove(q, true);
            return;
        }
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
    if (cancel && q.loop.moved && IsWindow(h))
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
    // A press and release without a move in between ends no move (a click on a caption). A click on the
    // caption of a minimised child window, its icon, brings it back.
    if (q.loop.moved && IsWindow(h))
        ::SendMessage(h, WM_EXITSIZEMOVE, 0, 0);
    else if (!cancel && q.loop.hit == HTCAPTION && IsWindow(h) &&
             (GetWindowLong(h, GWL_STYLE) & (WS_CHILD | WS_MINIMIZE)) == (WS_CHILD | WS_MINIMIZE))
        ::SendMessage(h, WM_SYSCOMMAND, SC_RESTORE, 0);
}

void StartSizeMove(HWND h, int hit, POINT start)
{
    ThreadQueue& q = MyQueue();
    if (q.loop.active || !IsWindow(h))
        return;
    q.loop.active = true;
    q.loop.moved = false;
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
} // namespace quarnet::afx::detail
