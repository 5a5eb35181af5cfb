/*
 * Bridges Qt drag and drop to COleDropTarget's virtual methods. Register puts an event filter on
 * the window's widget, and on the viewport of a scrolling control; the filter turns drag events
 * into calls on the owner, with a COleDataObject over the event's mime data, and turns the answers
 * into accept or ignore. A drag over the window ends in OnDragLeave, or in one more OnDragOver
 * followed by OnDrop if an effect is still left. Revoke undoes Register and also runs from the
 * destructor.
 */
#include "afx/DropTarget.h"

#include "afx/Clipboard.h"
#include "afx/Messages.h"
#include "afx/WndImpl.h"
#include "com/HGlobal.h"

#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QWidget>

#include <cstring>

namespace quarnet::afx::detail
{
QString ClipboardMimeOf(UINT format);
}

namespace
{
QString MimeFor(UINT format)
{
    return quarnet::afx::detail::ClipboardMimeOf(format);
}

// Other actions, such as links, fall away: a drag offering copy and move gives 1 | 2 = 3, a
// link-only drag gives 0 and is refused by the filter.
DROPEFFECT EffectsOf(Qt::DropActions actions)
{
    return ((actions & Qt::CopyAction) ? DROPEFFECT_COPY : 0u) | ((actions & Qt::MoveAction) ? DROPEFFECT_MOVE : 0u);
}

// Carries the left button, Shift and Control only; handlers do not learn of other buttons or of
// Alt.
DWORD KeyStateOf(const QDropEvent& event)
{
    DWORD keys = 0;
    if (event.buttons() & Qt::LeftButton)
        keys |= MK_LBUTTON;
    if (event.modifiers() & Qt::ShiftModifier)
        keys |= MK_SHIFT;
    if (event.modifiers() & Qt::ControlModifier)
        keys |= MK_CONTROL;
    return keys;
}

// Move wins when both bits are set, so 3 gives MoveAction. Zero would give CopyAction, which is
// why the filter calls this only with an effect left.
Qt::DropAction ActionOf(DROPEFFECT effect)
{
    return (effect & DROPEFFECT_MOVE) ? Qt::MoveAction : Qt::CopyAction;
}
} // namespace

BOOL COleDataObject::IsDataAvailable(UINT cfFormat) const
{
    const auto* mime = static_cast<const QMimeData*>(m_data);
    const QString name = MimeFor(cfFormat);
    return mime && !name.isEmpty() && mime->hasFormat(name) ? TRUE : FALSE;
}

HGLOBAL COleDataObject::GetGlobalData(UINT cfFormat) const
{
    // Also rules out a null m_data, which the cast below dereferences.
    if (!IsDataAvailable(cfFormat))
        return nullptr;
    const QByteArray bytes = static_cast<const QMimeData*>(m_data)->data(MimeFor(cfFormat));
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes.size()));
    if (!h)
        return nullptr;
    if (void* p = GlobalLock(h))
    {
        // An empty format still yields a block, of size zero, with nothing copied into it.
        if (!bytes.isEmpty())
            std::memcpy(p, bytes.constData(), static_cast<size_t>(bytes.size()));
        GlobalUnlock(h);
    }
    return h;
}

// Hears the drag events of the registered window's widget before the widget does.
struct COleDropTarget::Impl : QObject
{
    COleDropTarget* owner = nullptr;
    HWND hwnd = nullptr;
    // QPointer turns null when Qt destroys the widget, so the filter and Revoke skip a widget that
    // has gone before its target.
    QPointer<QWidget> widget;
    // A scrolling control takes drags on its viewport: both are watched, points are the control's.
    QPointer<QWidget> viewport;
    // The acceptDrops settings found by Register, put back by Revoke.
    bool acceptedBefore = false;
    bool viewportAcceptedBefore = false;

    // A viewport placed at (2, 2) in its control turns an event at (10, 5) into (12, 7).
    QPoint ToWindow(QObject* watched, QPointF at) const
    {
        return watched == viewport ? viewport->mapTo(widget, at.toPoint()) : at.toPoint();
    }

    // Returning true keeps the event from the widget's own handlers; other event types pass
    // through untouched.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!widget || (watched != widget && watched != viewport))
            return false;
        CWnd* wnd = CWnd::FromHandle(hwnd);
        switch (event->type())
        {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Lives on the stack over the event's own mime data, so a handler must not keep the
            // pointer after it returns.
            COleDataObject data(drag->mimeData());
            const QPoint at = ToWindow(watched, drag->position());
            const DROPEFFECT wanted = event->type() == QEvent::DragEnter
                                          ? owner->OnDragEnter(wnd, &data, KeyStateOf(*drag), POINT{at.x(), at.y()})
                                          : owner->OnDragOver(wnd, &data, KeyStateOf(*drag), POINT{at.x(), at.y()});
            // An owner that wants a move (2) from a source offering only copy (1) ends with 2 & 1
            // = 0, a refusal.
            const DROPEFFECT effect = wanted & EffectsOf(drag->possibleActions());
            if (effect)
            {
                drag->setDropAction(ActionOf(effect));
                drag->accept();
            }
            else
                drag->ignore();
            return true;
        }
        case QEvent::DragLeave:
            owner->OnDragLeave(wnd);
            return true;
        case QEvent::Drop:
        {
            auto* drop = static_cast<QDropEvent*>(event);
            COleDataObject data(drop->mimeData());
            const QPoint at = ToWindow(watched, drop->position());
            // The effect is asked once more at the drop's own point and keys.
            const DROPEFFECT effect = owner->OnDragOver(wnd, &data, KeyStateOf(*drop), POINT{at.x(), at.y()}) &
                                      EffectsOf(drop->possibleActions());
            // OnDrop gets one single effect, move if both are left. It is not called at all when
            // no effect remains.
            if (effect && owner->OnDrop(wnd, &data, (effect & DROPEFFECT_MOVE) ? DROPEFFECT_MOVE : DROPEFFECT_COPY,
                                        POINT{at.x(), at.y()}))
            {
                drop->setDropAction(ActionOf(effect));
                drop->accept();
            }
            else
                drop->ignore();
            return true;
        }
        default:
            return false;
        }
    }
};

COleDropTarget::COleDropTarget() = default;

COleDropTarget::~COleDropTarget()
{
    Revoke();
}

BOOL COleDropTarget::Register(CWnd* pWnd)
{
    if (m_impl || !pWnd)
        return FALSE;
    QWidget* widget = quarnet::afx::detail::WidgetOf(pWnd->GetSafeHwnd());
    if (!widget)
        return FALSE;
    m_impl = std::make_unique<Impl>();
    m_impl->owner = this;
    m_impl->hwnd = pWnd->GetSafeHwnd();
    m_impl->widget = widget;
    m_impl->acceptedBefore = widget->acceptDrops();
    widget->setAcceptDrops(true);
    // Installed after owner, hwnd and widget are filled in, as the filter reads all three.
    widget->installEventFilter(m_impl.get());
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
    {
        m_impl->viewport = area->viewport();
        m_impl->viewportAcceptedBefore = area->viewport()->acceptDrops();
        area->viewport()->setAcceptDrops(true);
        area->viewport()->installEventFilter(m_impl.get());
    }
    return TRUE;
}

// Does nothing without a registration, so the destructor may follow an explicit call. Afterwards
// Register can be used again, on this or another window.
void COleDropTarget::Revoke()
{
    if (!m_impl)
        return;
    if (m_impl->widget)
    {
        m_impl->widget->removeEventFilter(m_impl.get());
        m_impl->widget->setAcceptDrops(m_impl->acceptedBefore);
    }
    if (m_impl->viewport)
    {
        m_impl->viewport->removeEventFilter(m_impl.get());
        m_impl->viewport->setAcceptDrops(m_impl->viewportAcceptedBefore);
    }
    m_impl.reset();
}

// Forwards to the virtual OnDragOver, so a subclass that overrides only that one answers the entry
// too.
DROPEFFECT COleDropTarget::OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, POINT point)
{
    return OnDragOver(pWnd, pDataObject, dwKeyState, point);
}

// Refuses by default. As the filter asks this before a drop, a subclass has to override it for
// OnDrop to be reached.
DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, POINT)
{
    return DROPEFFECT_NONE;
}

void COleDropTarget::OnDragLeave(CWnd*) {}

BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, POINT)
{
    return FALSE;
}
