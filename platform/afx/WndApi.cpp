// The Win32 window functions: messages, queues, timers, focus and capture, geometry, painting.
#include "afx/Wnd.h"

#include "afx/WndCore.h"

#include "afx/Dde.h"
#include "afx/Menu.h"
#include "afx/Monitor.h"
#include "afx/OutermostLoop.h"
#include "afx/SysParams.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

#include "win/Sync.h"
#include "win/Time.h"

using namespace quarnet::afx::detail;

// On the window's own thread the procedure is called directly. For another thread's window the
// message is queued with a promise and the caller blocks until that thread has answered. An
// unknown handle gives 0, which a caller cannot tell from a handler's 0.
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
        // The future has to be taken before m is moved into the other queue, since m.reply is gone
        // from here afterwards. The wait that follows has no time limit, so it ends when the
        // owning thread answers.
        auto fut = m.reply->get_future();
        Post(rec->thread, std::move(m));
        return fut.get();
    }
    CWnd* w = WndOf(rec);
    // Default() of a handler repeats the message being handled, so the current one is kept per thread.
    MSG& current = MyQueue().current;
    // A handler may send further messages, and each nested call overwrites the current message.
    // The copy is put back once WindowProc returns, so the outer handler's Default() still repeats
    // its own message.
    const MSG saved = current;
    current = MSG{hWnd, Msg, wParam, lParam, static_cast<DWORD>(Ticks()), MyQueue().lastMousePt};
    LRESULT r = w->WindowProc(Msg, wParam, lParam);
    MyQueue().current = saved;
    return r;
}

// Queues the message for the window's thread and returns without waiting. A null window makes it a
// message to the calling thread, and a handle that is not in the window table is offered to the
// DDE clients before the call fails.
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
        // The thread id is copied while the table is locked, because the record must not be
        // touched after the lock ends. The post itself then needs nothing but the id.
        thread = rec->thread;
    }
    QueuedMessage m;
    m.msg = MSG{hWnd, Msg, wParam, lParam, static_cast<DWORD>(Ticks()), {}};
    return Post(thread, std::move(m)) ? TRUE : FALSE;
}

// The message is stored with a null hwnd, which is how DispatchMessage later recognises it as work
// for RunOutermostWork instead of a window.
BOOL PostThreadMessage(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (!QueueOf(idThread, idThread == ThisThread()))
        return FALSE; // a thread that never looked at its queue has none, as on Windows
    QueuedMessage m;
    m.msg = MSG{nullptr, Msg, wParam, lParam, static_cast<DWORD>(Ticks()), {}};
    return Post(idThread, std::move(m)) ? TRUE : FALSE;
}

// Quitting is a flag on the queue and not a queued message. GetMessage therefore tests quit beside
// messages.empty() in both of its waits, and the wake-up here makes a sleeping thread look again.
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

// Alternates between a look at the queue and a sleep until something may have changed. Waking too
// early does no harm, as the loop peeks again. The result is FALSE for WM_QUIT alone, which is
// what ends a message loop.
BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    ThreadQueue& q = MyQueue();
    for (;;)
    {
        if (PeekImpl(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE))
            return lpMsg->message == WM_QUIT ? FALSE : TRUE;
        // The largest value, ~0ULL, stands for no timer to wait for, and in that case both waits
        // below go without a time limit.
        const ULONGLONG delay = NextTimerDelay(q);
        if (IsGuiThread())
        {
            // Wait for Qt or for a wake-up from PostMessage; a timer that falls due wakes us as well.
            std::unique_ptr<QTimer> wake;
            if (delay != ~0ULL)
            {
                wake = std::make_unique<QTimer>();
                wake->setSingleShot(true);
                // One millisecond is added so that the timer is due by the time we wake, and the
                // wait is capped at a minute. A timer 250 ms away gives 251, one an hour away
                // gives 60000 and another turn of the loop.
                wake->start(static_cast<int>(std::min<ULONGLONG>(delay + 1, 60000)));
            }
            bool pending;
            {
                // Something may have been posted since PeekImpl looked, and it must not be slept
                // over. The lock ends before processEvents, whose handlers may call
                // PostQuitMessage and so need the same mutex.
                std::lock_guard lock(q.mutex);
                pending = !q.messages.empty() || q.quit;
            }
            if (!pending)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        else
        {
            std::unique_lock lock(q.mutex);
            // The predicate covers spurious wake-ups and a message that arrived before the wait
            // began. A due timer does not make it true; wait_for then simply times out and
            // PeekImpl gets its chance.
            auto ready = [&] { return !q.messages.empty() || q.quit; };
            if (delay == ~0ULL)
                q.cv.wait(lock, ready);
            else
                q.cv.wait_for(lock, std::chrono::milliseconds(std::min<ULONGLONG>(delay + 1, 60000)), ready);
        }
    }
}

// Turns a key press into character messages, using the text already collected in pendingChars.
// Swapping it out empties it, so a second call for the same key yields nothing. Other messages,
// and keys without text, return FALSE.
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
    // Characters go to the front of the queue, ahead of what is already waiting, so they are
    // pushed last to first. For "ab" the b goes in first and then the a before it, which leaves a,
    // b. A character outside the basic plane is two UTF-16 units and makes two messages.
    for (auto it = chars.rbegin(); it != chars.rend(); ++it)
    {
        QueuedMessage m;
        m.msg = MSG{lpMsg->hwnd, charMsg, static_cast<WPARAM>(*it), lpMsg->lParam, lpMsg->time, lpMsg->pt};
        q.messages.push_front(std::move(m));
    }
    return TRUE;
}

// Chooses between three routes: a timer callback, work without a window, and a window's procedure.
// The first two return before Handling is constructed, so they do not count as a window handling a
// message.
LRESULT DispatchMessage(const MSG* lpMsg)
{
    if (!lpMsg)
        return 0;
    // A timer that was set with a callback carries its address in lParam. It is called directly
    // and the window procedure does not see the message; with a null lParam WM_TIMER goes the
    // ordinary way below.
    if (lpMsg->message == WM_TIMER && lpMsg->lParam)
    {
        auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
        proc(lpMsg->hwnd, WM_TIMER, static_cast<UINT_PTR>(lpMsg->wParam), lpMsg->time);
        return 0;
    }
    if (!lpMsg->hwnd)
    {
        quarnet::afx::detail::RunOutermostWork(*lpMsg);
        return 0;
    }
    // Work waiting for the outermost loop waits while a window handles a message.
    struct Handling
    {
        // Tying the pair to an object keeps the two calls balanced on every way out, also when a
        // handler throws.
        Handling() { quarnet::afx::detail::EnterDispatch(); }
        ~Handling() { quarnet::afx::detail::LeaveDispatch(); }
    } handling;
    return SendMessage(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

DWORD GetMessageTime()
{
    return MyQueue().lastMsg.time;
}

// The position of the last message, x in the low word and y in the high word. Both are cut to 16
// bits, so they must be read back as signed: x = -5 is stored as 0xFFFB.
DWORD GetMessagePos()
{
    const POINT& p = MyQueue().lastMsg.pt;
    return static_cast<DWORD>(MAKELONG(p.x, p.y));
}

namespace
{
// The id is registered on first use and kept. ActOnOwnWindow posts it and DefWindowProc compares
// against it, so both must take it from here.
UINT WindowActionMessage()
{
    static const UINT message = RegisterWindowMessage("QuarnetWindowAction");
    return message;
}
} // namespace

// IsIconic is answered on the spot from the style bits. The other two actions are only posted, so
// S_OK for them means the request was queued, not that it was carried out. The answer is zeroed
// first, so that a failure leaves a defined value.
HRESULT quarnet::afx::detail::ActOnOwnWindow(HWND hwnd, quarnet::com::WindowAction action, int argument, LONG* answer)
{
    if (answer)
        *answer = 0;
    {
        // The style is read under the lock because the window may belong to another thread. A
        // window already being destroyed counts as gone. The block ends before PostMessage, which
        // takes the lock itself.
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

// Hands out one id per name, the same for names that UpperName makes equal. Ids count up from
// 0xC000 with the size of the table: the first name gets 0xC000, the second 0xC001. Entries must
// therefore not be erased, or an id would be given out twice.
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
    // The range ends at 0xFFFF, which leaves room for 16384 names. A further new name gets 0,
    // while names already registered are still found above.
    if (id > 0xFFFF)
        return 0;
    g_registered[key] = id;
    return id;
}

// Without a previous procedure the message falls through to the default handling, so a subclassed
// window can pass on whatever it was given.
LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : DefWindowProc(hWnd, Msg, wParam, lParam);
}

// What a message does when the window itself did not handle it. Mouse and key input on the frame
// is not acted on directly but sent on as WM_SYSCOMMAND, so a window can intercept a move, size or
// close in one place. A send may destroy the window, so rec must not be used after one without a
// new Lookup.
LRESULT DefWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec)
        return 0;
    // This id is known at run time only and cannot be a case label, so it is compared before the
    // switch.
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
        // An inset deeper at the top than at the side means there is something above the client
        // area, such as a caption that shows the text, so the window is redrawn.
        if (rec->widget && (rec->inset.top > rec->inset.left))
            rec->widget->update();
        return TRUE;
    case WM_GETTEXT:
    {
        if (wParam == 0 || !lParam)
            return 0;
        // wParam counts the terminating zero. With a buffer of 6 and a text of 10 bytes, 5 bytes
        // and the zero are written and 5 is returned.
        const size_t n = std::min<size_t>(rec->text.GetLength(), wParam - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), rec->text.GetString(), n);
        reinterpret_cast<char*>(lParam)[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return rec->text.GetLength();
    // The handle itself is stored, and WM_GETFONT returns the same one. The font is not deleted
    // here, so it has to outlive its use by the window. The low word of lParam asks for a redraw.
    case WM_SETFONT:
        rec->font = reinterpret_cast<HFONT>(wParam);
        ApplyFont(rec->widget, rec->font);
        if (LOWORD(lParam) && rec->widget)
            rec->widget->update();
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(rec->font);
    // Shrinks the rectangle in place from the window's outer bounds to its client area: the
    // frame's insets first, then the menu strip.
    case WM_NCCALCSIZE:
    {
        RECT* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return 0;
        RECT in = DefaultInsets(*rec);
        // A top-level window's menu shows as a strip above the client area, unless the window
        // shows it itself.
        const bool menuBar = WantsMenuBar(hWnd);
        // The window may be gone after WantsMenuBar, so the record is looked up again before it is
        // written to.
        rec = Lookup(hWnd);
        if (!rec)
            return 0;
        // Kept in the record because hit testing and SC_KEYMENU later ask whether the strip is
        // there.
        rec->menuBar = menuBar;
        if (menuBar)
            in.top += kMenuBarHeight;
        r->left += in.left;
        r->top += in.top;
        r->right -= in.right;
        r->bottom -= in.bottom;
        // Keeps a tiny window from getting a negative client size. With a width of 5 and side
        // insets of 4, left becomes 4 and right 1; right is then lifted to 4, a width of zero.
        if (r->right < r->left)
            r->right = r->left;
        if (r->bottom < r->top)
            r->bottom = r->top;
        return 0;
    }
    // Names the part of the window under a screen point. The tests run from the specific to the
    // general and their order matters: client area before edges, corners before sides, menu strip
    // before caption. What is left over is plain border.
    case WM_NCHITTEST:
    {
        RECT wr;
        GetWindowRect(hWnd, &wr);
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (!PtIn(wr, p))
            return HTNOWHERE;
        // A minimised window is its caption: moved by it, never sized.
        if (rec->style & WS_MINIMIZE)
            return HTCAPTION;
        RECT cr{wr.left + rec->inset.left, wr.top + rec->inset.top, wr.right - rec->inset.right,
                wr.bottom - rec->inset.bottom};
        if (PtIn(cr, p))
            return HTCLIENT;
        if (rec->style & WS_THICKFRAME)
        {
            // The grip is at least 4 pixels wide, so a window with a thinner frame can still be
            // caught by its edge. With wr.left = 100 and b = 4, x from 100 to 103 counts as the
            // left edge.
            const int b = std::max<int>(rec->inset.left, 4);
            const bool l = p.x < wr.left + b, r = p.x >= wr.right - b, t = p.y < wr.top + b, btm = p.y >= wr.bottom - b;
            // A corner lies on two edges at once, so the four corners must be tested before the
            // single sides.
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
        if (rec->menuBar)
        {
            // The strip is given relative to the window's own corner, hence the point is shifted
            // by wr before the test.
            const RECT strip = MenuBarStrip(*rec);
            if (PtIn(strip, POINT{p.x - wr.left, p.y - wr.top}))
                return HTMENU;
        }
        // WS_CAPTION consists of two bits, one of which is WS_BORDER. Comparing with the full
        // value keeps a window with just a border from being taken for one with a caption.
        if ((rec->style & WS_CAPTION) == WS_CAPTION && p.y < cr.top)
            return HTCAPTION;
        return HTBORDER;
    }
    case WM_NCPAINT:
        if (rec->surface && !rec->surface->IsEmpty())
        {
            // The QImage wraps the surface's own memory without copying, so the painter writes
            // straight into the surface. The painter is declared after the image and is therefore
            // destroyed before it.
            QImage image(reinterpret_cast<uchar*>(rec->surface->Bits()), rec->surface->Width(), rec->surface->Height(),
                         rec->surface->Stride(), QImage::Format_RGB32);
            QPainter painter(&image);
            PaintDefaultNonClient(*rec, painter);
        }
        return 0;
    case WM_NCLBUTTONDOWN:
    {
        // Menu, caption and edges react to the press. The edge codes run in the same order as the
        // WMSZ values, so one is shifted onto the other: HTBOTTOMRIGHT is 17, 17 - 10 + 1 = 8,
        // which is WMSZ_BOTTOMRIGHT. The caption buttons wait for WM_NCLBUTTONUP.
        const int hit = static_cast<int>(wParam);
        if (hit == HTMENU)
        {
            RECT wr;
            GetWindowRect(hWnd, &wr);
            // lParam is in screen coordinates, while the item rectangles start at the window's
            // corner.
            const POINT p{GET_X_LPARAM(lParam) - wr.left, GET_Y_LPARAM(lParam) - wr.top};
            const std::vector<RECT> items = MenuBarItems(*rec);
            for (size_t i = 0; i < items.size(); ++i)
                if (PtIn(items[i], p))
                {
                    OpenMenuBarItem(hWnd, static_cast<int>(i));
                    break;
                }
        }
        else if (hit == HTCAPTION)
            SendMessage(hWnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
        else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT)
            SendMessage(hWnd, WM_SYSCOMMAND, SC_SIZE | (hit - HTLEFT + WMSZ_LEFT), lParam);
        return 0;
    }
    // The buttons act on release. Minimise and maximise turn into restore when the window is
    // already in that state.
    case WM_NCLBUTTONUP:
        if (wParam == HTCLOSE)
            SendMessage(hWnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
        else if (wParam == HTMINBUTTON)
            SendMessage(hWnd, WM_SYSCOMMAND, (rec->style & WS_MINIMIZE) ? SC_RESTORE : SC_MINIMIZE, lParam);
        else if (wParam == HTMAXBUTTON)
            SendMessage(hWnd, WM_SYSCOMMAND, (rec->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        return 0;
    // A double click on the caption switches between maximised and restored, provided the window
    // has a maximise box.
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCAPTION && (rec->style & WS_MAXIMIZEBOX) && (rec->style & WS_CAPTION) == WS_CAPTION)
            SendMessage(hWnd, WM_SYSCOMMAND, (rec->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        return 0;
    case WM_SYSKEYDOWN:
    case WM_KEYDOWN:
    {
        // Keyboard access to the menu: Alt pressed and released alone, or F10, asks the top-level
        // window for its menu (SC_KEYMENU); any other key in between cancels the Alt.
        ThreadQueue& q = MyQueue();
        if (wParam == VK_MENU)
        {
            // Bit 30 tells that the key was already down. Ignoring those repeats keeps a held Alt
            // from being armed again after another key has cancelled it.
            if (!(lParam & (1 << 30)))
                q.altAlone = true;
        }
        else
            q.altAlone = false;
        if (Msg == WM_SYSKEYDOWN && wParam == VK_F10)
            if (HWND top = TopLevelOf(hWnd))
                SendMessage(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    }
    case WM_SYSKEYUP:
        // The flag is still set only if no other key came since Alt went down. An lParam of 0 asks
        // SC_KEYMENU for the first menu, where WM_SYSCHAR passes a letter.
        if (wParam == VK_MENU && MyQueue().altAlone)
        {
            MyQueue().altAlone = false;
            if (HWND top = TopLevelOf(hWnd))
                SendMessage(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
        }
        return 0;
    case WM_SYSCHAR:
        // Alt and a letter: the menu item with that mnemonic.
        MyQueue().altAlone = false;
        // Alt and space is not treated as a mnemonic and ends here.
        if (wParam != ' ')
            if (HWND top = TopLevelOf(hWnd))
                SendMessage(top, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
        return 0;
    case WM_SYSCOMMAND:
    {
        // The low four bits of a system command carry details such as the edge, so they are masked
        // off before comparing: SC_SIZE | 8 is 0xF008 and compares as 0xF000.
        const UINT cmd = static_cast<UINT>(wParam) & 0xFFF0;
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (cmd == SC_MOVE)
            StartSizeMove(hWnd, HTCAPTION, at);
        else if (cmd == SC_SIZE && !(rec->style & WS_MINIMIZE))
        {
            // Undoes the shift made in WM_NCLBUTTONDOWN: 8 - 1 + 10 = 17, HTBOTTOMRIGHT again. A
            // size command without an edge starts nothing.
            const int edge = static_cast<int>(wParam & 0xF);
            if (edge >= WMSZ_LEFT && edge <= WMSZ_BOTTOMRIGHT)
                StartSizeMove(hWnd, edge - WMSZ_LEFT + HTLEFT, at);
        }
        else if (cmd == SC_KEYMENU && rec->menuBar)
        {
            // Alt or F10 opens the first popup of the menu bar; Alt and a letter the one with that mnemonic.
            int index = lParam == 0 ? 0 : -1;
            // With lParam 0 the index is already 0 and the loop below does not run. Otherwise it
            // starts at -1, and the first item with a matching mnemonic ends the search.
            const int n = GetMenuItemCount(rec->menu);
            for (int i = 0; i < n && index < 0; ++i)
            {
                char text[256] = {};
                GetMenuString(rec->menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
                // Looks for the first single ampersand; the letter after it is the mnemonic,
                // compared without regard to case. In "Cut && P&aste" the doubled one is stepped
                // over and 'a' is found. Testing c[1] keeps a trailing ampersand from being read
                // as a mnemonic.
                for (const char* c = text; *c && c[1]; ++c)
                {
                    if (*c != '&')
                        continue;
                    if (c[1] == '&')
                    {
                        ++c; // an ampersand shown as itself
                        continue;
                    }
                    if (std::tolower(static_cast<unsigned char>(c[1])) == std::tolower(static_cast<int>(lParam & 0xFF)))
                        index = i;
                    // The first mnemonic settles the matter for this item, whether it matched or
                    // not.
                    break;
                }
            }
            if (index >= 0)
                OpenMenuBarItem(hWnd, index);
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
        // Hit codes can be negative, so the low word is read as a signed short.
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
        // FALSE although a cursor was set: a child that asked this window first then goes on to
        // choose its own.
        return FALSE;
    }
    case WM_RBUTTONUP:
    {
        // A right click that nobody answered asks for the window's context menu at the mouse, in
        // screen coordinates.
        POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // The button message has client coordinates, while WM_CONTEXTMENU is defined in screen
        // coordinates. The message goes to this window first and climbs to its parents from the
        // case below if it is not answered.
        ClientToScreen(hWnd, &pt);
        return SendMessage(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), MAKELPARAM(pt.x, pt.y));
    }
    // Climbs from child to parent until a window handles it or a top-level window is reached.
    // wParam is passed unchanged, so for WM_CONTEXTMENU the parent can see which window was
    // clicked.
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
        // Filling the clip box restricts the erase to the part that is being painted. FALSE tells
        // the sender that the background was not erased.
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
        // The frame is not painted here; it is marked as stale and the widget is asked for an
        // update. TRUE lets the change of activation go ahead.
        rec->ncDirty = true;
        if (rec->widget)
            rec->widget->update();
        return TRUE;
    case WM_SHOWWINDOW:
    default:
        return 0;
    }
}

// Looks across the windows of all threads, so it may be asked about a window that belongs to
// another one.
BOOL IsWindow(HWND hWnd)
{
    std::lock_guard lock(g_tableMutex);
    WindowRecord* rec = LookupAnyThread(hWnd);
    return rec != nullptr;
}

// A child answers with its parent, a top-level window with its owner, which may be null.
HWND GetParent(HWND hWnd)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec)
        return nullptr;
    return (rec->style & WS_CHILD) ? rec->parent : rec->owner;
}

// Searches direct children only. If several share an id, the one highest in the stacking order is
// found, since children is kept front to back.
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

// Walks the parent's children list, whose front is the topmost window. GW_CHILD thus gives the
// topmost child and GW_HWNDNEXT the one below the given window. Top-level windows have no sibling
// list here and get null for the sibling commands.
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

// Climbs the parent chain, so grandchildren count as well. It stops at the first window without
// WS_CHILD: ownership does not make a child, and a window is not its own child.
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

// The value is narrowed to LONG, so anything wider, such as a pointer in the user data, must go
// through GetWindowLongPtr.
LONG GetWindowLong(HWND hWnd, int nIndex)
{
    return static_cast<LONG>(GetWindowLongPtr(hWnd, nIndex));
}

LONG SetWindowLong(HWND hWnd, int nIndex, LONG dwNewLong)
{
    return static_cast<LONG>(SetWindowLongPtr(hWnd, nIndex, dwNewLong));
}

// A result of 0 may mean an unknown window, an unsupported index or a stored zero; the caller
// cannot tell them apart.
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

// Returns the previous value. A style change reaches the widget's enabled and visible state
// directly, without WM_ENABLE or WM_SHOWWINDOW. Insets are not recomputed here; for a new frame
// SetWindowPos with SWP_FRAMECHANGED does that.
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
        // Read before the style is replaced, so that setVisible is called just when visibility
        // really changes.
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

namespace
{
// A top-level window maximises to the work area of its screen (the taskbar and panels stay in
// view), as the desktop does; the primary screen's work area as the system parameters tell it.
void MaximizedArea(HWND hWnd, RECT& area)
{
    const HMONITOR monitor = MonitorFromWindow(hWnd, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // On failure area keeps what the caller put in, which is why ShowWindow fills it with the
    // screen size beforehand. An empty work area is refused in the same way further down.
    if (!monitor || !GetMonitorInfo(monitor, &info))
        return;
    RECT work = info.rcWork;
    if ((info.dwFlags & MONITORINFOF_PRIMARY) && !SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0))
        work = info.rcWork;
    if (work.right > work.left && work.bottom > work.top)
        area = work;
}
} // namespace

// Places minimised children in rows from the bottom left upwards, in the parent's client
// coordinates. In a client area of 500 by 400 with icons of 160 by 28, three fit in a row; slot 4
// is column 1 of row 1, so left is 160 and top 400 - 2 * 28 = 344.
RECT quarnet::afx::detail::IconSlot(HWND parent, int slot)
{
    RECT area{};
    GetClientRect(parent, &area);
    const int cx = GetSystemMetrics(SM_CXMINIMIZED), cy = GetSystemMetrics(SM_CYMINIMIZED);
    // At least one per row, also in a parent narrower than an icon; this keeps the divisor below
    // from being zero.
    const int perRow = std::max(1, Width(area) / cx);
    const int column = std::max(slot, 0) % perRow, row = std::max(slot, 0) / perRow;
    const int left = area.left + column * cx, top = area.bottom - (row + 1) * cy;
    return RECT{left, top, left + cx, top + cy};
}

// Finds the lowest slot that no other minimised sibling holds. With 0 and 2 taken it returns 1, so
// a gap left by a restored window is filled first. The child itself is left out, as it may still
// carry a slot.
int quarnet::afx::detail::FreeIconSlot(HWND parent, HWND child)
{
    std::vector<int> taken;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (c != child)
            if (const WindowRecord* other = Lookup(c); other && (other->style & WS_MINIMIZE) && other->iconSlot >= 0)
                taken.push_back(other->iconSlot);
    int slot = 0;
    while (std::find(taken.begin(), taken.end(), slot) != taken.end())
        ++slot;
    return slot;
}

namespace
{
// Without a window manager nothing keeps a window with WS_EX_TOPMOST above the others: once
// another top-level window came up or was raised, the visible topmost windows of this thread go
// above it again, in the order they were made.
void RaiseTopmostWindowsAbove(HWND raised)
{
    const WindowRecord* rec = Lookup(raised);
    // Nothing to do for a child, or when the raised window is topmost itself and may stay in
    // front.
    if (!rec || (rec->style & WS_CHILD) || (rec->exStyle & WS_EX_TOPMOST))
        return;
    std::vector<std::pair<uintptr_t, QWidget*>> topmost;
    {
        // The widgets are gathered under the lock and raised after it is released, so that no Qt
        // call runs while the table is locked.
        std::lock_guard lock(g_tableMutex);
        for (const auto& [handle, other] : g_windows)
            if (other->thread == rec->thread && other->widget && !(other->style & WS_CHILD) &&
                (other->style & WS_VISIBLE) && (other->exStyle & WS_EX_TOPMOST))
                topmost.emplace_back(handle, other->widget);
    }
    // Sorting by handle fixes the order of the raises, and the one raised last ends up in front.
    std::sort(topmost.begin(), topmost.end());
    for (const auto& entry : topmost)
        entry.second->raise();
}
} // namespace

// Returns whether the window was visible before, not whether the call succeeded. The order is:
// WM_SHOWWINDOW, style bits, size for the minimised, maximised or restored state, widget,
// activation. The sends and SetWindowPos may run handlers that destroy the window, hence the
// repeated Lookup.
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
    // A child that disappears uncovers what lies under it, so its old area is handed on for
    // repainting.
    if (wasVisible && !show)
        ExposeUnderChild(*rec, rec->rect);
    if (nCmdShow == SW_MAXIMIZE || nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED || nCmdShow == SW_RESTORE ||
        nCmdShow == SW_SHOWMINNOACTIVE)
    {
        // The old state must be read here, because both bits are cleared a few lines below before
        // the new one is set.
        const bool wasMinimized = rec->style & WS_MINIMIZE;
        const bool wasMaximized = rec->style & WS_MAXIMIZE;
        const bool minimize = nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED || nCmdShow == SW_SHOWMINNOACTIVE;
        // A window minimised from maximised comes back maximised.
        const bool maximize =
            nCmdShow == SW_MAXIMIZE || (nCmdShow == SW_RESTORE && wasMinimized && rec->restoreMaximized);
        const bool child = (rec->style & WS_CHILD) && rec->parent;
        // The normal rectangle is saved only when leaving the plain state. Going from minimised to
        // maximised would otherwise store the icon's rectangle as the place to restore to.
        if (!(rec->style & (WS_MAXIMIZE | WS_MINIMIZE)))
            rec->normal = rec->rect;
        // Remembered for the later SW_RESTORE: maximise then minimise sets it, and restoring then
        // takes the maximise branch. A second minimise leaves it as it is.
        if (minimize && !wasMinimized)
            rec->restoreMaximized = wasMaximized;
        rec->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
        if (!minimize)
            rec->iconSlot = -1;
        if (maximize)
        {
            rec->style |= WS_MAXIMIZE;
            RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
            if ((rec->style & WS_CHILD) && rec->parent)
                GetClientRect(rec->parent, &area);
            else
                MaximizedArea(hWnd, area);
            SetWindowPos(hWnd, nullptr, area.left, area.top, Width(area), Height(area), SWP_NOZORDER | SWP_NOACTIVATE);
            // SetWindowPos sends WM_SIZE when the size changes and not otherwise, so the new state
            // is announced here in either case.
            SendMessage(hWnd, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(Width(area), Height(area)));
        }
        else if (minimize)
        {
            // Set before SetWindowPos, which picks the kind of its WM_SIZE from this bit and so
            // reports SIZE_MINIMIZED for the icon's size.
            rec->style |= WS_MINIMIZE;
            // A child shrinks to its caption at its icon place along the bottom of its parent, where a
            // click brings it back; the window that owns the screen has the desktop's minimising.
            if (child && !wasMinimized)
            {
                const HWND parent = rec->parent;
                const int slot = quarnet::afx::detail::FreeIconSlot(parent, hWnd);
                const RECT icon = quarnet::afx::detail::IconSlot(parent, slot);
                SetWindowPos(hWnd, nullptr, icon.left, icon.top, Width(icon), Height(icon),
                             SWP_NOZORDER | SWP_NOACTIVATE);
                if ((rec = Lookup(hWnd)) == nullptr)
                    return wasVisible;
                rec->iconSlot = slot;
            }
            SendMessage(hWnd, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        else
        {
            // A copy, because the record may be gone once SetWindowPos has run the window's
            // handlers. A rectangle without any extent is not applied.
            const RECT n = rec->normal;
            if (Width(n) > 0 || Height(n) > 0)
                SetWindowPos(hWnd, nullptr, n.left, n.top, Width(n), Height(n), SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // A child restored from its icon comes to the front, where it was before it went.
        if (child && wasMinimized && !minimize && IsWindow(hWnd))
            SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        rec = Lookup(hWnd);
        if (!rec)
            return wasVisible;
    }
    if (rec->widget)
    {
        // A top-level window is minimised through Qt. A minimised child has already been shrunk to
        // its icon and merely needs to be visible.
        if (!(rec->style & WS_CHILD) && (rec->style & WS_MINIMIZE))
            rec->widget->showMinimized();
        else
            rec->widget->setVisible(show);
        if (show && !wasVisible)
            RaiseTopmostWindowsAbove(hWnd);
    }
    // The three commands named here show a window without taking the activation; children are not
    // activated in any case.
    if (show && !(rec->style & WS_CHILD) && nCmdShow != SW_SHOWNOACTIVATE && nCmdShow != SW_SHOWNA &&
        nCmdShow != SW_SHOWMINNOACTIVE)
        SetActiveWindow(hWnd);
    return wasVisible;
}

// A window counts as visible when it and all its parents up to the top-level window have
// WS_VISIBLE. If a parent cannot be found the answer is FALSE.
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

// Returns whether the window was disabled before. The style is changed first, then the widget,
// then focus and capture are given up, and WM_ENABLE comes last, so its handler sees the finished
// state.
BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec)
        return FALSE;
    const BOOL wasDisabled = (rec->style & WS_DISABLED) ? TRUE : FALSE;
    // Nothing changes when the request matches the present state, and then no WM_ENABLE is sent.
    // Enabling an enabled window compares true with true and returns FALSE here.
    if (bool(bEnable) == !wasDisabled)
        return wasDisabled;
    if (bEnable)
        rec->style &= ~WS_DISABLED;
    else
        rec->style |= WS_DISABLED;
    if (rec->widget)
    {
        rec->widget->setEnabled(bEnable);
        // Qt disables a widget's child windows with it; a disabled owner leaves the windows it
        // owns (a modal dialog over it among them) as they were.
        if (!bEnable)
            for (QObject* child : rec->widget->children())
            {
                auto* owned = qobject_cast<QWidget*>(child);
                // The owned window's own record decides: one that was disabled on its own account
                // stays disabled.
                WindowRecord* ownedRecord = owned && owned->isWindow() ? Lookup(HandleOfWidget(owned)) : nullptr;
                if (ownedRecord && !(ownedRecord->style & WS_DISABLED))
                    owned->setEnabled(true);
            }
    }
    if (!bEnable)
    {
        ThreadQueue& q = MyQueue();
        // A disabled window must not keep the keyboard, and neither must a descendant of it that
        // has the focus.
        if (q.focus == hWnd || IsChild(hWnd, q.focus))
            SetFocus(nullptr);
        if (q.capture == hWnd)
            ReleaseCapture();
    }
    SendMessage(hWnd, WM_ENABLE, bEnable, 0);
    return wasDisabled;
}

// Looks at the window's own style; a disabled parent does not make its children answer FALSE.
BOOL IsWindowEnabled(HWND hWnd)
{
    WindowRecord* rec = Lookup(hWnd);
    return rec && !(rec->style & WS_DISABLED);
}

// The text travels as WM_SETTEXT, so a window that handles that message itself can store or show
// it in its own way. A null text becomes an empty one.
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
    // The buffer holds a valid empty string from the start, which is what the caller finds if the
    // window is unknown or does not answer WM_GETTEXT.
    lpString[0] = 0;
    return static_cast<int>(
        SendMessage(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLength(HWND hWnd)
{
    return static_cast<int>(SendMessage(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

// Record rectangles of children are relative to the parent's client area, so its screen origin is
// added. A child at 10,20 in a parent whose client area starts at 104,124 gives 114,144. Top-level
// rectangles are in screen coordinates already.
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

// The client area starts at 0,0, so right and bottom are its size. A window of 200 by 100 with
// insets 4 left, 24 top, 4 right and 4 bottom gives 192 by 72; insets larger than the window give
// zero.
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

// The central place where a window's geometry changes. WM_WINDOWPOSCHANGING may alter the request;
// then come the rectangle, insets, stacking order, widget and visibility; WM_WINDOWPOSCHANGED,
// WM_MOVE and WM_SIZE follow once everything is in place. Coordinates are in the parent's client
// area for a child, on the screen otherwise.
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec)
        return FALSE;
    WINDOWPOS wp{hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags};
    // With SWP_NOMOVE or SWP_NOSIZE the arguments mean nothing, so the present values are filled
    // in. Handlers then see real numbers, and the comparison below finds no change.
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
    // The handler gets the address of wp and may write another position or size into it, which is
    // then used. Negative sizes are raised to zero afterwards.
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
    // Old area minus new area is what the window no longer covers. A window 100 wide moved 20 to
    // the right leaves a strip 20 wide at its old left edge to be repainted.
    if ((moved || sized) && (rec->style & WS_VISIBLE))
        for (const RECT& left :
             quarnet::gdi::Region::Combine(quarnet::gdi::Region::FromRect(old),
                                           quarnet::gdi::Region::FromRect(rec->rect), quarnet::gdi::Region::Op::Diff)
                 .Rects())
            ExposeUnderChild(*rec, left);
    // The insets have to be right before SyncGeometry places this widget and those of the
    // children, whose position depends on them.
    if (sized || (uFlags & SWP_FRAMECHANGED))
        RecalcInsets(*rec);
    // For a child the parent's list is reordered, front being on top. The window is taken out
    // first so that it does not appear twice. In A, B, C, putting C after A gives A, C, B; an
    // unknown sibling sends it to the end.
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
    else if (!(uFlags & SWP_NOZORDER) && rec->widget &&
             (hWndInsertAfter == HWND_TOP || hWndInsertAfter == HWND_TOPMOST))
    {
        rec->widget->raise(); // a top-level window goes above the others, without taking the activation
        RaiseTopmostWindowsAbove(hWnd);
    }
    SyncGeometry(*rec);
    // SW_SHOWNA shows the window without activating it, so SetWindowPos does not move the
    // activation.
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
        // WM_MOVE reports where the client area begins, not the window's corner: on the screen for
        // a top-level window, relative to the parent's client area for a child.
        POINT o = ClientOrigin(hWnd);
        POINT po{0, 0};
        if (WindowRecord* r2 = Lookup(hWnd); r2 && (r2->style & WS_CHILD) && r2->parent)
            po = ClientOrigin(r2->parent);
        SendMessage(hWnd, WM_MOVE, 0, MAKELPARAM(o.x - po.x, o.y - po.y));
    }
    if (sized && IsWindow(hWnd))
    {
        // WM_SIZE carries the client size, which is smaller than wp.cx and wp.cy by the insets.
        RECT c;
        GetClientRect(hWnd, &c);
        WindowRecord* r2 = Lookup(hWnd);
        // A minimised window hears of its icon's size as SIZE_MINIMIZED, so that its layout stays as it was.
        const WPARAM kind = (r2->style & WS_MAXIMIZE)   ? SIZE_MAXIMIZED
                            : (r2->style & WS_MINIMIZE) ? SIZE_MINIMIZED
                                                        : SIZE_RESTORED;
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

// A null window stands for the screen. With client origins at 100,50 and 30,20 the points are
// shifted by 70,30, and the same shift is returned packed in two 16-bit halves.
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
    // While the window is minimised or maximised its current rectangle is not the normal one, so
    // the saved one is reported instead.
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
    // A minimised or maximised window is not moved now; the rectangle is stored for ShowWindow to
    // apply on the next restore.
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
    // Brings the active window to the front and gives no order among the others. The first window
    // that contains the point decides, even if another lies there too.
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

// Returns the window that had the focus before. Null can mean either that there was none or that
// the given handle does not exist.
HWND SetFocus(HWND hWnd)
{
    ThreadQueue& q = MyQueue();
    HWND old = q.focus;
    if (hWnd && !IsWindow(hWnd))
        return nullptr;
    if (old == hWnd)
        return old;
    // Changed before WM_KILLFOCUS is sent, so a handler that calls GetFocus already sees the new
    // window.
    q.focus = hWnd;
    if (old && IsWindow(old))
        SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    // The handler of WM_KILLFOCUS may have moved the focus elsewhere or destroyed the window; then
    // this change is out of date and WM_SETFOCUS is not sent.
    if (hWnd && IsWindow(hWnd) && q.focus == hWnd)
    {
        if (QWidget* w = WidgetOf(hWnd); w && !w->hasFocus())
            w->setFocus(Qt::OtherFocusReason);
        SendMessage(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

// The queue may still name a window that has been destroyed, which is reported as no focus.
// GetCapture and GetActiveWindow do the same.
HWND GetFocus()
{
    HWND f = MyQueue().focus;
    return IsWindow(f) ? f : nullptr;
}

// An unknown window leaves the capture as it was. Otherwise the previous holder is told through
// WM_CAPTURECHANGED, unless it is the same window.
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
    // Cleared before the message is sent, so a handler that calls ReleaseCapture again finds
    // nothing held and the message is not repeated.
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

// Activation belongs to top-level windows, so a child stands for the one it sits in. The old
// window is told first, frame before WM_ACTIVATE, then the new one in the same order.
HWND SetActiveWindow(HWND hWnd)
{
    ThreadQueue& q = MyQueue();
    HWND old = GetActiveWindow();
    hWnd = TopLevelOf(hWnd);
    if (!hWnd || old == hWnd)
        return old;
    // Set before the messages go out: a handler that activates the same window again then returns
    // at once instead of starting over.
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

// Foreground and active window are the same thing here, taken from the calling thread's queue.
HWND GetForegroundWindow()
{
    return GetActiveWindow();
}

BOOL SetForegroundWindow(HWND hWnd)
{
    SetActiveWindow(hWnd);
    return IsWindow(hWnd);
}

// There is no desktop window record; null is also what MapWindowPoints takes for the screen.
HWND GetDesktopWindow()
{
    return nullptr;
}

// Starts a timer on the calling thread's queue, or restarts the one with the same window and id
// with a new interval and callback. Nothing runs by itself: the message loop has to find the timer
// due.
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
        // An unknown id for a thread timer is replaced by a fresh one, so the caller must keep the
        // returned value for KillTimer.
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
    // Zero means failure, so a window timer with id 0 reports 1. It is still stored under 0, and
    // KillTimer has to be given 0 to find it.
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

// Sets or clears the request for one leave message, separately for the client area and the frame.
// TME_QUERY changes nothing and writes the current state back into dwFlags.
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
    // lastMouseClient == nc means the mouse is in the other part: true and true, for example, is a
    // mouse in the client area while the frame was asked about. The request is then used up at
    // once and the leave message posted.
    if (on && (q.lastMouseWnd != rec->hwnd || q.lastMouseClient == nc))
    {
        (nc ? rec->trackNcLeave : rec->trackLeave) = false;
        PostMessage(rec->hwnd, nc ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
    }
    return TRUE;
}

// The top bit of the stored byte means down and the lowest one toggled. A stored 0x81 becomes
// 0x8001, which is negative as a SHORT, so testing for a value below zero finds a pressed key.
SHORT GetKeyState(int nVirtKey)
{
    if (nVirtKey < 0 || nVirtKey > 255)
        return 0;
    const BYTE s = MyQueue().keys[nVirtKey];
    return static_cast<SHORT>(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

// Takes the same per-thread key table as GetKeyState and drops the toggle bit.
SHORT GetAsyncKeyState(int vKey)
{
    return static_cast<SHORT>(GetKeyState(vKey) & 0x8000);
}

BOOL MessageBeep(UINT)
{
    // The Qt call is made on the GUI thread alone; elsewhere the function stays silent and still
    // reports success.
    if (IsGuiThread())
        QApplication::beep();
    return TRUE;
}

// Fixed values, not measured from the desktop, with 0 for an index not listed. IconSlot divides by
// SM_CXMINIMIZED, so that value must not become 0.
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
    case SM_CYSMCAPTION:
        return 16;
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
    case SM_CXMINIMIZED:
        return 160;
    case SM_CYMINIMIZED:
        return 28; // a caption and the frame above and below it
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
