#pragma once
// The window layer's handle table, per-thread message queues and input state, shared by the files
// that implement windows (the core, the Win32 functions, creation and CWnd). Private to platform/afx.

#include "afx/WndImpl.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class QAbstractEventDispatcher;
class QPainter;

namespace quarnet::afx::detail
{
DWORD ThisThread();
std::string UpperName(const CString& s);

// ---- the handle table
extern std::recursive_mutex g_tableMutex;
extern std::unordered_map<uintptr_t, std::unique_ptr<WindowRecord>> g_windows;
HWND NewHandle(); // with g_tableMutex held
WindowRecord* LookupAnyThread(HWND h);

// ---- registered window messages
extern std::recursive_mutex g_registeredMutex;
extern std::map<std::string, UINT> g_registered;

// ---- message queues, one per thread

// What the screen showed when a long wait began, and input of a control of Qt's own held until its
// turn comes in the queue (Cursor.cpp).
struct WaitLayout;
struct HeldToolkitInput;

struct QueuedMessage
{
    MSG msg{};
    enum Kind
    {
        Posted,
        Mouse,
        Key,
        Sent,
        Held // input for a control of Qt's own, made while a wait cursor was shown
    } kind = Posted;
    MouseKind mouse = MouseKind::Move;
    int button = 0;
    int wheel = 0;
    bool keyDown = false;
    bool autoRepeat = false;
    std::u16string text;
    std::shared_ptr<std::promise<LRESULT>> reply; // cross-thread SendMessage
    // Input made while a wait cursor was shown: after a long wait it is delivered only where it
    // lands on what the screen showed when the wait began.
    std::shared_ptr<WaitLayout> seen;
    std::shared_ptr<HeldToolkitInput> held;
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
    // The mouse has moved since the press: only then has a move or size begun for the window
    // (WM_ENTERSIZEMOVE sent, WM_EXITSIZEMOVE due at the end).
    bool moved = false;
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
    bool altAlone = false; // Alt is down and no other key came since: its release opens the menu bar
};

std::shared_ptr<ThreadQueue> QueueOf(DWORD thread, bool create);
ThreadQueue& MyQueue();
void WakeQueue(ThreadQueue& q);
bool Post(DWORD thread, QueuedMessage m, bool front = false);
bool PeekImpl(LPMSG out, HWND hwnd, UINT lo, UINT hi, UINT remove);
// Hands what Qt holds for the window thread (input, paints, deferred deletes) to it.
void ProcessQtEvents();
// What waits for the thread except the user's input (afx::PumpAllButInput).
void PumpAllButInputNow();
// The wait the input made now belongs to (null when no wait cursor is shown, or a modal loop that
// came during the wait takes the input).
std::shared_ptr<WaitLayout> InputWait();
// Whether input made during a wait still lands where the user saw it when it is its turn (always
// after a short wait); a kept press tells the layout where the keys after it go.
bool LandsAsSeen(ThreadQueue& q, const QueuedMessage& input);
// Hands held input to its control when it lands as seen.
void DeliverHeld(ThreadQueue& q, const QueuedMessage& input);
ULONGLONG NextTimerDelay(ThreadQueue& q);
// The calling thread serves the calls of other processes through its queue (OLE set up on it);
// RemoveComLoop hands them back.
void InstallComLoop();
void RemoveComLoop();

// ---- rectangles and geometry
int Width(const RECT& r);
int Height(const RECT& r);
bool PtIn(const RECT& r, POINT p);
// The default thickness of the non-client area for a window's styles.
RECT DefaultInsets(const WindowRecord& rec);
void RecalcInsets(WindowRecord& rec);
// The menu bar drawn by the window layer for a top-level window with a menu and no command bars.
constexpr int kMenuBarHeight = 20;
bool WantsMenuBar(HWND hWnd);
// Its strip in window coordinates, and each top-level item's place on it (window coordinates).
RECT MenuBarStrip(const WindowRecord& rec);
std::vector<RECT> MenuBarItems(const WindowRecord& rec);
// Opens the popup of the menu bar's item at a position (as a click on its title does).
void OpenMenuBarItem(HWND hWnd, int index);
HWND DeepestChildAt(HWND h, POINT screen);
HWND TopLevelOf(HWND h);

// ---- widgets and painting
// The generic window widget: turns Qt's input, painting and geometry events into window messages.
QWidget* NewGenericWidget(HWND h, QWidget* parent);
// Draws the default caption and border of a child window that has them.
void PaintDefaultNonClient(WindowRecord& rec, QPainter& p);

// Makes the record and the widget of a new window and sends its creation messages.
HWND CreateWindowRecord(CWnd* wnd, DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y,
                        int cx, int cy, HWND parent, UINT id, LPVOID param);

// ---- the modal size and move loop
void StartSizeMove(HWND h, int hit, POINT start);

CWnd* WndOf(WindowRecord* rec);
void CollectTree(HWND h, std::vector<HWND>& out);
} // namespace quarnet::afx::detail
