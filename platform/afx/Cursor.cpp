#include "afx/Cursor.h"

#include "afx/OutermostLoop.h"
#include "afx/Resource.h"
#include "afx/WndCore.h"
#include "afx/WndImpl.h"
#include "win/Time.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

using namespace quarnet::afx::detail;

namespace quarnet::afx::detail
{
// One wait of the wait cursor: when it began and, once over, whether it was long.
struct WaitSpan
{
    ULONGLONG since = 0;
    bool ended = false;
    bool wasLong = false;
};

// What the screen showed at a moment of a wait: when it began, and again each time the windows were
// painted while it ran (a box with a Cancel button that came meanwhile is there to be clicked).
struct WaitLayout
{
    std::shared_ptr<WaitSpan> span;
    ULONGLONG taken = 0;
    // The windows shown, with their places on the screen.
    std::unordered_map<HWND, RECT> windows;
    // Where keys went then, and where a press delivered since put them.
    HWND focus = nullptr;
    HWND pressed = nullptr;
    // Qt's own popup and modal window then, and the modal loops of the window layer.
    QPointer<QWidget> popup;
    QPointer<QWidget> modal;
    int modalLoops = 0;

    // Whether the wait is long (so far, while it runs).
    bool IsLong() const
    {
        return span->ended ? span->wasLong : GetTickCount64() - span->since >= quarnet::afx::kLongWaitMs;
    }
};

struct HeldToolkitInput
{
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
};
} // namespace quarnet::afx::detail

namespace
{
// Cursors and icons share one record, as HCURSOR and HICON are one handle type.
struct CursorObject
{
    int standardId = 0;
    // A standard cursor's shape needs the application, which may not exist yet when the cursor
    // is loaded (a wait cursor before the first window): it is made on first use then.
    bool shaped = false;
    QCursor cursor;
    quarnet::afx::ImageResource image; // resource cursors and icons
};
// Resource cursors and icons, shared per module, kind and id.
std::map<std::tuple<HINSTANCE, int, UINT>, std::unique_ptr<CursorObject>> g_loaded;

CursorObject* LoadFromResource(HINSTANCE module, quarnet::afx::ImageKind kind, UINT id);

std::mutex g_mutex;
std::map<int, std::unique_ptr<CursorObject>> g_standard;
// Every record handed out, so a handle that is not ours (an icon of the drawing layer, a stale or
// made-up value) is refused rather than read as one.
std::set<const void*> g_known;

CursorObject* Known(const void* handle)
{
    std::lock_guard lock(g_mutex);
    return g_known.count(handle) ? const_cast<CursorObject*>(static_cast<const CursorObject*>(handle)) : nullptr;
}
HCURSOR g_current = nullptr;
int g_waitDepth = 0;
ULONGLONG g_waitSince = 0;

// Set while held input is handed to its control.
thread_local bool t_deliveringHeld = false;

// What the user does while a wait cursor is shown (the window thread busy) is aimed at what the
// screen showed when the wait began. Our own windows queue their input raw, marked with the wait;
// input for a control of Qt's own is held in the same queue, in its order. When its turn comes after
// a long wait, each press is delivered only where it lands on a window shown there then, and each key
// only while the focus is where it was (or where a press delivered since put it).
class InputHolder : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type())
        {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            break;
        default:
            return false;
        }
        // Qt's windows hand their input on to a widget; our own windows queue theirs themselves; held
        // input on its way to its control at last passes.
        if (t_deliveringHeld || !watched->isWidgetType() || ShowsBackingImage(static_cast<QWidget*>(watched)))
            return false;
        std::shared_ptr<WaitLayout> wait = InputWait();
        if (!wait)
            return false;
        QueuedMessage m;
        m.kind = QueuedMessage::Held;
        m.seen = std::move(wait);
        m.held = std::make_shared<HeldToolkitInput>();
        m.held->receiver = watched;
        m.held->event.reset(e->clone());
        m.msg.time = static_cast<DWORD>(GetTickCount64());
        Post(ThisThread(), std::move(m));
        return true;
    }
};

// The wait that runs now (GUI thread), and the filter that holds Qt's input meanwhile.
// The layout the input made now is aimed at, and the one the wait began with.
std::shared_ptr<WaitLayout> g_wait;
std::shared_ptr<WaitLayout> g_waitStart;
// How often the layout is looked at again while the windows paint during a wait: more often than
// anyone can see a window come and aim a click at it.
constexpr ULONGLONG kRelookMs = 40;
std::unique_ptr<InputHolder> g_holder;

std::vector<HWND> ThreadWindows(bool topLevelOnly)
{
    std::vector<HWND> windows;
    std::lock_guard lock(g_tableMutex);
    for (auto& [key, rec] : g_windows)
        if (rec->thread == ThisThread() && !rec->destroying && (!topLevelOnly || !(rec->style & WS_CHILD)))
            windows.push_back(rec->hwnd);
    return windows;
}

// The window a widget belongs to (the inner parts of a control belong to the control's window).
HWND WindowOfObject(const QObject* object)
{
    for (const QObject* o = object; o; o = o->parent())
        if (o->isWidgetType())
            if (HWND h = HandleOfWidget(static_cast<const QWidget*>(o)))
                return h;
    return nullptr;
}

// Where keys go now: a control of Qt's own with the focus takes them itself.
HWND FocusNow()
{
    if (qApp)
        if (QWidget* w = QApplication::focusWidget())
            if (HWND h = WindowOfObject(w))
                return h;
    return GetFocus();
}

std::shared_ptr<WaitLayout> SeeLayout(std::shared_ptr<WaitSpan> span)
{
    auto seen = std::make_shared<WaitLayout>();
    seen->span = std::move(span);
    seen->taken = GetTickCount64();
    for (HWND h : ThreadWindows(false))
        if (RECT r; IsWindowVisible(h) && GetWindowRect(h, &r))
            seen->windows.emplace(h, r);
    seen->focus = FocusNow();
    seen->popup = QApplication::activePopupWidget();
    seen->modal = QApplication::activeModalWidget();
    seen->modalLoops = quarnet::afx::ModalLoopDepth();
    return seen;
}

// A popup, a dialog or a modal loop that came (or went) since the wait began: what the user does
// now is aimed at it.
bool SomethingCameSince(const WaitLayout& seen)
{
    return quarnet::afx::ModalLoopDepth() != seen.modalLoops || QApplication::activePopupWidget() != seen.popup ||
           QApplication::activeModalWidget() != seen.modal;
}

// Whether the window, and each window it lies in, is shown where it was when the wait began.
bool ShownAsSeen(const WaitLayout& seen, HWND h)
{
    for (; h; h = (GetWindowLong(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr)
    {
        const auto it = seen.windows.find(h);
        RECT now;
        if (it == seen.windows.end() || !IsWindowVisible(h) || !GetWindowRect(h, &now) || !EqualRect(&now, &it->second))
            return false;
    }
    return true;
}

// A press at the screen point lands where the user saw it: on a window shown there when the wait
// began, under no window shown since. The keys after it go where it puts the focus.
bool PressAsSeen(WaitLayout& seen, HWND target, POINT pt)
{
    if (!target || SomethingCameSince(seen) || !ShownAsSeen(seen, target))
        return false;
    for (HWND top : ThreadWindows(true))
        if (RECT r; IsWindowVisible(top) && GetWindowRect(top, &r) && PtIn(r, pt) && !ShownAsSeen(seen, top))
            return false;
    seen.pressed = target;
    return true;
}

bool KeyAsSeen(const WaitLayout& seen)
{
    if (SomethingCameSince(seen))
        return false;
    const HWND focus = FocusNow();
    return focus && (focus == seen.focus || focus == seen.pressed);
}

POINT ScreenPoint(QPointF global)
{
    return POINT{static_cast<LONG>(std::floor(global.x())), static_cast<LONG>(std::floor(global.y()))};
}

bool HeldAsSeen(WaitLayout& seen, QObject* receiver, const QEvent& e)
{
    switch (e.type())
    {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    {
        const POINT pt = ScreenPoint(e.type() == QEvent::Wheel ? static_cast<const QWheelEvent&>(e).globalPosition()
                                                               : static_cast<const QMouseEvent&>(e).globalPosition());
        const HWND target = WindowOfObject(receiver);
        const HWND top = TopLevelOf(target);
        return top && DeepestChildAt(top, pt) == target && PressAsSeen(seen, target, pt);
    }
    case QEvent::KeyPress:
        return KeyAsSeen(seen) && WindowOfObject(receiver) == FocusNow();
    default:
        return true; // releases pass, so that nothing thinks a button or key is still held
    }
}

void BeginWait()
{
    if (!IsGuiThread())
        return;
    auto span = std::make_shared<WaitSpan>();
    span->since = GetTickCount64();
    g_waitStart = g_wait = SeeLayout(std::move(span));
    if (!g_holder)
        g_holder = std::make_unique<InputHolder>();
    QCoreApplication::instance()->installEventFilter(g_holder.get());
}

void EndWait(bool wasLong)
{
    if (!g_wait)
        return;
    // After a long wait, what Qt still holds of the user's input joins the queue behind the rest,
    // held or marked as made during the wait.
    if (wasLong)
        ProcessQtEvents();
    g_wait->span->ended = true;
    g_wait->span->wasLong = wasLong;
    g_wait.reset();
    g_waitStart.reset();
    if (g_holder)
        QCoreApplication::instance()->removeEventFilter(g_holder.get());
}

Qt::CursorShape ShapeOf(int id)
{
    switch (id)
    {
    case 32513:
        return Qt::IBeamCursor;
    case 32514:
        return Qt::WaitCursor;
    case 32515:
        return Qt::CrossCursor;
    case 32516:
        return Qt::UpArrowCursor;
    case 32642:
        return Qt::SizeFDiagCursor;
    case 32643:
        return Qt::SizeBDiagCursor;
    case 32644:
        return Qt::SizeHorCursor;
    case 32645:
        return Qt::SizeVerCursor;
    case 32646:
        return Qt::SizeAllCursor;
    case 32648:
        return Qt::ForbiddenCursor;
    case 32649:
        return Qt::PointingHandCursor;
    case 32650:
        return Qt::BusyCursor;
    case 32651:
        return Qt::WhatsThisCursor;
    default:
        return Qt::ArrowCursor;
    }
}

void Apply(HCURSOR c)
{
    if (!IsGuiThread())
        return;
    auto* obj = Known(c);
    if (obj && obj->standardId && QCoreApplication::instance())
    {
        std::lock_guard lock(g_mutex);
        if (!obj->shaped)
        {
            obj->cursor = QCursor(ShapeOf(obj->standardId));
            obj->shaped = true;
        }
    }
    HWND target = GetCapture();
    if (!target)
    {
        POINT p;
        GetCursorPos(&p);
        target = WindowFromPoint(p);
    }
    if (QWidget* w = WidgetOf(target))
    {
        if (obj)
            w->setCursor(obj->cursor);
        else
            w->setCursor(Qt::BlankCursor);
    }
}
} // namespace

HCURSOR LoadCursor(HINSTANCE hInstance, LPCTSTR lpCursorName)
{
    if (hInstance && !IS_INTRESOURCE(lpCursorName))
        return nullptr;
    const int id = static_cast<int>(reinterpret_cast<ULONG_PTR>(lpCursorName));
    if (hInstance)
        return reinterpret_cast<HCURSOR>(LoadFromResource(hInstance, quarnet::afx::ImageKind::Cursor, id));
    if (id < 32512 || id > 32651)
        return nullptr;
    std::lock_guard lock(g_mutex);
    auto& slot = g_standard[id];
    if (!slot)
    {
        slot = std::make_unique<CursorObject>();
        slot->standardId = id;
        g_known.insert(slot.get());
    }
    if (!slot->shaped && QCoreApplication::instance())
    {
        slot->cursor = QCursor(ShapeOf(id));
        slot->shaped = true;
    }
    return reinterpret_cast<HCURSOR>(slot.get());
}

namespace
{
CursorObject* LoadFromResource(HINSTANCE module, quarnet::afx::ImageKind kind, UINT id)
{
    std::lock_guard lock(g_mutex);
    auto& slot = g_loaded[{module, static_cast<int>(kind), id}];
    if (!slot)
    {
        quarnet::afx::ImageResource image;
        if (!quarnet::afx::FindImage(module, kind, id, image))
            return nullptr;
        slot = std::make_unique<CursorObject>();
        slot->image = std::move(image);
        g_known.insert(slot.get());
        if (kind == quarnet::afx::ImageKind::Cursor && qApp)
        {
            const auto& im = slot->image;
            QImage q(reinterpret_cast<const uchar*>(im.argb.data()), im.width, im.height, im.width * 4,
                     QImage::Format_ARGB32);
            slot->cursor = QCursor(QPixmap::fromImage(q.copy()), im.hotX, im.hotY);
        }
    }
    return slot.get();
}
} // namespace

HICON LoadIcon(HINSTANCE hInstance, LPCTSTR lpIconName)
{
    if (!IS_INTRESOURCE(lpIconName))
        return nullptr;
    const int id = static_cast<int>(reinterpret_cast<ULONG_PTR>(lpIconName));
    if (hInstance)
        return reinterpret_cast<HICON>(LoadFromResource(hInstance, quarnet::afx::ImageKind::Icon, id));
    if (id < 32512 || id > 32517)
        return nullptr;
    std::lock_guard lock(g_mutex);
    auto& slot = g_loaded[{nullptr, static_cast<int>(quarnet::afx::ImageKind::Icon), id}];
    if (!slot)
    {
        slot = std::make_unique<CursorObject>();
        slot->standardId = id;
        g_known.insert(slot.get());
    }
    return reinterpret_cast<HICON>(slot.get());
}

HCURSOR SetCursor(HCURSOR hCursor)
{
    HCURSOR old = g_current;
    g_current = hCursor;
    if (g_waitDepth == 0)
        Apply(hCursor);
    return old;
}

HCURSOR GetCursor()
{
    return g_waitDepth > 0 ? LoadCursor(nullptr, IDC_WAIT) : g_current;
}

BOOL DestroyCursor(HCURSOR)
{
    return TRUE; // standard cursors are shared and never destroyed
}

BOOL GetCursorPos(POINT* lpPoint)
{
    if (!lpPoint)
        return FALSE;
    // Where the mouse is now (the latest input, also while a message about an earlier position is
    // handled); the last message's position before any mouse input.
    const POINT latest = quarnet::afx::detail::MyQueue().lastMousePt;
    if (latest.x > -100000)
    {
        *lpPoint = latest;
        return TRUE;
    }
    const DWORD pos = GetMessagePos();
    lpPoint->x = static_cast<short>(LOWORD(pos));
    lpPoint->y = static_cast<short>(HIWORD(pos));
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    quarnet::afx::detail::MyQueue().lastMousePt = POINT{x, y};
    if (IsGuiThread())
        QCursor::setPos(x, y);
    return TRUE;
}

namespace quarnet::afx
{
void PushWaitCursor()
{
    if (g_waitDepth++ == 0)
    {
        g_waitSince = GetTickCount64();
        BeginWait();
        Apply(LoadCursor(nullptr, IDC_WAIT));
    }
}

void PopWaitCursor()
{
    if (g_waitDepth > 0 && --g_waitDepth == 0)
    {
        EndWait(GetTickCount64() - g_waitSince >= kLongWaitMs);
        Apply(g_current ? g_current : LoadCursor(nullptr, IDC_ARROW));
    }
}

void RestoreWaitCursor()
{
    if (g_waitDepth > 0)
        Apply(LoadCursor(nullptr, IDC_WAIT));
}

int WaitCursorDepth()
{
    return g_waitDepth;
}

HCURSOR LoadResourceCursor(HINSTANCE module, UINT id)
{
    return reinterpret_cast<HCURSOR>(LoadFromResource(module, ImageKind::Cursor, id));
}

HICON LoadResourceIcon(HINSTANCE module, UINT id)
{
    return reinterpret_cast<HICON>(LoadFromResource(module, ImageKind::Icon, id));
}

bool IconPixels(HICON hIcon, int& width, int& height, const uint32_t*& argb)
{
    auto* obj = Known(hIcon);
    if (!obj || obj->image.argb.empty())
        return false;
    width = obj->image.width;
    height = obj->image.height;
    argb = obj->image.argb.data();
    return true;
}

int StandardCursorId(HCURSOR hCursor)
{
    auto* obj = Known(hCursor);
    return obj ? obj->standardId : 0;
}
} // namespace quarnet::afx

namespace quarnet::afx::detail
{
std::shared_ptr<WaitLayout> InputWait()
{
    // A dialog or popup that came during the wait takes the user's input as usual.
    return g_wait && !SomethingCameSince(*g_waitStart) ? g_wait : nullptr;
}

void HoldInputMadeDuringWait()
{
    if (g_wait && !SomethingCameSince(*g_waitStart))
        ProcessQtEvents();
}

void WindowsPaintedDuringWait()
{
    if (g_wait && GetTickCount64() - g_wait->taken >= kRelookMs)
        g_wait = SeeLayout(g_wait->span);
}

bool LandsAsSeen(ThreadQueue& q, const QueuedMessage& input)
{
    WaitLayout& seen = *input.seen;
    if (!seen.IsLong())
        return true;
    if (input.kind == QueuedMessage::Key)
        return !input.keyDown || KeyAsSeen(seen);
    if (input.kind != QueuedMessage::Mouse ||
        (input.mouse != MouseKind::Down && input.mouse != MouseKind::DoubleClick && input.mouse != MouseKind::Wheel))
        return true;
    // The window the press goes to now (as ResolveInput finds it).
    HWND target = q.capture && IsWindow(q.capture) ? q.capture : nullptr;
    if (!target)
        if (HWND top = TopLevelOf(input.msg.hwnd))
            target = DeepestChildAt(top, input.msg.pt);
    return PressAsSeen(seen, target, input.msg.pt);
}

void DeliverHeld(ThreadQueue&, const QueuedMessage& input)
{
    if (!input.held || !input.held->event)
        return;
    QObject* receiver = input.held->receiver.data();
    QEvent& event = *input.held->event;
    // A key goes where keys go now (a click delivered before it may have moved the focus), as Qt
    // would have sent it had it been read only now.
    if (event.type() == QEvent::KeyPress || event.type() == QEvent::KeyRelease)
        if (QWidget* focus = QApplication::focusWidget())
            receiver = focus;
    if (!receiver || (input.seen && input.seen->IsLong() && !HeldAsSeen(*input.seen, receiver, event)))
        return;
    const bool outer = t_deliveringHeld;
    t_deliveringHeld = true;
    QCoreApplication::sendEvent(receiver, &event);
    t_deliveringHeld = outer;
}
} // namespace quarnet::afx::detail
