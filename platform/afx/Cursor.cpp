#include "afx/Cursor.h"

#include "afx/Resource.h"
#include "afx/WndCore.h"
#include "afx/WndImpl.h"
#include "win/Time.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

using namespace quarnet::afx::detail;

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

// Eats presses of buttons and keys and wheel turns (releases pass, so that nothing thinks a button
// or key is still held).
class InputEater : public QObject
{
protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type())
        {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }
};

// The input made while the window thread was busy: what Qt read meanwhile is handed over and
// eaten, and what the thread's queue holds unread is dropped.
void DropInputMadeMeanwhile()
{
    if (!IsGuiThread())
        return;
    {
        InputEater eater;
        QCoreApplication::instance()->installEventFilter(&eater);
        ProcessQtEvents();
        QCoreApplication::instance()->removeEventFilter(&eater);
    }
    ThreadQueue& q = MyQueue();
    std::lock_guard lock(q.mutex);
    for (auto it = q.messages.begin(); it != q.messages.end();)
    {
        const UINT m = it->msg.message;
        const bool input =
            it->kind == QueuedMessage::Mouse || (it->kind == QueuedMessage::Key && it->keyDown) ||
            (it->kind == QueuedMessage::Posted &&
             (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDOWN || m == WM_RBUTTONDBLCLK ||
              m == WM_MBUTTONDOWN || m == WM_MBUTTONDBLCLK || m == WM_MOUSEWHEEL || m == WM_KEYDOWN ||
              m == WM_SYSKEYDOWN || m == WM_CHAR || m == WM_SYSCHAR || m == WM_NCLBUTTONDOWN || m == WM_NCRBUTTONDOWN));
        // A button's release passes as Qt's does.
        const bool release = it->kind == QueuedMessage::Mouse && it->mouse == MouseKind::Up;
        it = input && !release ? q.messages.erase(it) : std::next(it);
    }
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
        Apply(LoadCursor(nullptr, IDC_WAIT));
    }
}

void PopWaitCursor()
{
    if (g_waitDepth > 0 && --g_waitDepth == 0)
    {
        if (GetTickCount64() - g_waitSince >= kLongWaitMs)
            DropInputMadeMeanwhile();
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
