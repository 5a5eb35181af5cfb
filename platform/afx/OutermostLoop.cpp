#include "afx/OutermostLoop.h"

#include "afx/DescriptorNotifier.h"
#include "afx/Messages.h"
#include "afx/Wnd.h"
#include "win/Sync.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QSessionManager>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace quarnet::afx
{
namespace
{
struct LoopState
{
    int dispatching = 0; // messages being handled, and outermost work being run
    int modal = 0;       // modal loops running
    std::vector<std::function<void()>> waiting;
};
thread_local LoopState t_loop;

UINT OutermostWorkMessage()
{
    static const UINT message = RegisterWindowMessage("QuarnetOutermostWork");
    return message;
}

void PostWorkMessageIfOutermost()
{
    // One message more than needed costs nothing: it finds the work gone and does nothing.
    const LoopState& s = t_loop;
    if (s.dispatching == 0 && s.modal == 0 && !s.waiting.empty())
        ::PostThreadMessage(::GetCurrentThreadId(), OutermostWorkMessage(), 0, 0);
}

// ---- the end of the session

std::atomic<bool> g_ending{false};
std::function<void()> g_sessionEndHandler;
std::unique_ptr<CDescriptorNotifier> g_signalNotifier;
QMetaObject::Connection g_commitData;
struct sigaction g_previousTerm
{
};
bool g_termInstalled = false;
int g_wakePipe[2] = {-1, -1};

// All the handler does: one byte into the pipe, which wakes the GUI thread's loop.
extern "C" void OnTerminationSignal(int)
{
    const int saved = errno;
    if (g_wakePipe[1] >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(g_wakePipe[1], &byte, 1);
    }
    errno = saved;
}

bool MakeWakePipe()
{
    if (g_wakePipe[0] >= 0)
        return true;
    return ::pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) == 0;
}

void DrainWakePipe()
{
    char bytes[64];
    while (::read(g_wakePipe[0], bytes, sizeof bytes) > 0)
    {
    }
}

// Qt's own modal windows (message boxes, file and colour dialogs, popup menus) run loops of their
// own; they end as if cancelled.
void CloseQtModalWindows()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* widget : QApplication::topLevelWidgets())
    {
        if (!widget->isVisible())
            continue;
        if (auto* menu = qobject_cast<QMenu*>(widget))
            menu->close();
        else if (qobject_cast<QMessageBox*>(widget) || qobject_cast<QFileDialog*>(widget) ||
                 qobject_cast<QColorDialog*>(widget))
            static_cast<QDialog*>(widget)->done(QDialog::Rejected);
    }
}

void RunSessionEndHandler()
{
    if (std::function<void()> handler = g_sessionEndHandler)
        handler();
}
} // namespace

void PostToOutermostLoop(std::function<void()> work)
{
    if (!work)
        return;
    t_loop.waiting.push_back(std::move(work));
    PostWorkMessageIfOutermost();
}

bool IsHandlingMessages()
{
    return t_loop.dispatching > 0 || t_loop.modal > 0;
}

int ModalLoopDepth()
{
    return t_loop.modal;
}

ModalLoopScope::ModalLoopScope()
{
    ++t_loop.modal;
}

ModalLoopScope::~ModalLoopScope()
{
    --t_loop.modal;
    PostWorkMessageIfOutermost();
}

void SetSessionEndHandler(std::function<void()> handler)
{
    g_sessionEndHandler = std::move(handler);
    // Installed or removed, the program starts or has ended: nothing is ending any more (tests run
    // several programs in turn).
    g_ending = false;
    if (!g_sessionEndHandler)
    {
        g_signalNotifier.reset();
        if (g_termInstalled)
            ::sigaction(SIGTERM, &g_previousTerm, nullptr);
        g_termInstalled = false;
        QObject::disconnect(g_commitData);
        return;
    }
    if (!g_signalNotifier && MakeWakePipe())
        g_signalNotifier = std::make_unique<CDescriptorNotifier>(g_wakePipe[0],
                                                                 []
                                                                 {
                                                                     DrainWakePipe();
                                                                     RequestSessionEnd();
                                                                 });
    if (!g_termInstalled && g_signalNotifier && g_signalNotifier->IsActive())
    {
        struct sigaction action
        {
        };
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        g_termInstalled = ::sigaction(SIGTERM, &action, &g_previousTerm) == 0;
    }
    // The desktop's logout: the session manager asks the program to keep its data.
    if (!g_commitData)
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            g_commitData = QObject::connect(app, &QGuiApplication::commitDataRequest,
                                            [](QSessionManager&) { RequestSessionEnd(); });
}

void RequestSessionEnd()
{
    if (g_ending.exchange(true))
        return;
    CloseQtModalWindows();
    // The framework's own modal loops see the state at their next message; this one wakes them.
    ::PostThreadMessage(::GetCurrentThreadId(), WM_NULL, 0, 0);
    PostToOutermostLoop(RunSessionEndHandler);
}

bool IsSessionEnding()
{
    return g_ending.load();
}

namespace detail
{
bool RunOutermostWork(const MSG& msg)
{
    if (msg.hwnd || msg.message != OutermostWorkMessage())
        return false;
    LoopState& s = t_loop;
    // Taken out by a loop inside a handler: it waits for the handlers to return.
    if (s.dispatching > 0 || s.modal > 0)
        return true;
    std::vector<std::function<void()>> work;
    work.swap(s.waiting);
    // Work that another loop meets while this runs waits for this to end as well.
    struct Running
    {
        Running() { ++t_loop.dispatching; }
        ~Running()
        {
            --t_loop.dispatching;
            PostWorkMessageIfOutermost();
        }
    } running;
    for (std::function<void()>& w : work)
        w();
    return true;
}

void EnterDispatch()
{
    ++t_loop.dispatching;
}

void LeaveDispatch()
{
    --t_loop.dispatching;
    PostWorkMessageIfOutermost();
}
} // namespace detail
} // namespace quarnet::afx
