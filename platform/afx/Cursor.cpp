#include "afx/Cursor.h"

#include "afx/WndImpl.h"

#include <QtGui/QCursor>

#include <map>
#include <memory>
#include <mutex>

using namespace quarnet::afx::detail;

namespace
{
struct CursorObject
{
    int standardId = 0;
    QCursor cursor;
};

std::mutex g_mutex;
std::map<int, std::unique_ptr<CursorObject>> g_standard;
HCURSOR g_current = nullptr;
int g_waitDepth = 0;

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
    auto* obj = reinterpret_cast<CursorObject*>(c);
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
        return nullptr; // module cursors come from the resource tables (LoadResourceCursor)
    if (id < 32512 || id > 32651)
        return nullptr;
    std::lock_guard lock(g_mutex);
    auto& slot = g_standard[id];
    if (!slot)
    {
        slot = std::make_unique<CursorObject>();
        slot->standardId = id;
        slot->cursor = QCursor(ShapeOf(id));
    }
    return reinterpret_cast<HCURSOR>(slot.get());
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
    const DWORD pos = GetMessagePos();
    lpPoint->x = static_cast<short>(LOWORD(pos));
    lpPoint->y = static_cast<short>(HIWORD(pos));
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    if (IsGuiThread())
        QCursor::setPos(x, y);
    return TRUE;
}

namespace quarnet::afx
{
void PushWaitCursor()
{
    if (g_waitDepth++ == 0)
        Apply(LoadCursor(nullptr, IDC_WAIT));
}

void PopWaitCursor()
{
    if (g_waitDepth > 0 && --g_waitDepth == 0)
        Apply(g_current ? g_current : LoadCursor(nullptr, IDC_ARROW));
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

int StandardCursorId(HCURSOR hCursor)
{
    auto* obj = reinterpret_cast<CursorObject*>(hCursor);
    return obj ? obj->standardId : 0;
}
} // namespace quarnet::afx
