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

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iterator>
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
// The signals that end the program as the desktop's request does: a kill or a shutdown, a hang-up
// (the terminal closed, the remote session dropped) and an interrupt (Ctrl+C). A hang-up or an
// interrupt the program was started to ignore (nohup, a background job) stays ignored.
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction g_previousActions[std::size(kEndSignals)]{};
bool g_endSignalInstalled[std::size(kEndSignals)]{};
bool g_endSignalsInstalled = false;
// Ending after a hang-up, standard error may be a pipe nobody reads any more: writing what could not
// be saved there must not end the program before the rest is saved.
struct sigaction g_previousPipe
{
};
bool g_pipeIgnored = false;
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
        for (size_t i = 0; i < std::size(kEndSignals); ++i)
            if (g_endSignalInstalled[i])
                ::sigaction(kEndSignals[i], &g_previousActions[i], nullptr);
        std::fill(std::begin(g_endSignalInstalled), std::end(g_endSignalInstalled), false);
        g_endSignalsInstalled = false;
        if (g_pipeIgnored)
            ::sigaction(SIGPIPE, &g_previousPipe, nullptr);
        g_pipeIgnored = false;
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
    if (!g_endSignalsInstalled && g_signalNotifier && g_signalNotifier->IsActive())
    {
        struct sigaction action
        {
        };
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        g_endSignalsInstalled = true;
        for (size_t i = 0; i < std::size(kEndSignals); ++i)
        {
            struct sigaction now
            {
            };
            if (kEndSignals[i] != SIGTERM &&
                (::sigaction(kEndSignals[i], nullptr, &now) != 0 || now.sa_handler == SIG_IGN))
                continue;
            g_endSignalInstalled[i] = ::sigaction(kEndSignals[i], &action, &g_previousActions[i]) == 0;
        }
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
    if (!g_pipeIgnored)
    {
        struct sigaction ignore
        {
        };
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        g_pipeIgnored = ::sigaction(SIGPIPE, &ignore, &g_previousPipe) == 0;
    }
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
