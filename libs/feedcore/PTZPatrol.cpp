/*
 * Runs a patrol as a loop on one thread that drives the device, while the public methods only
 * change flags and values under the lock. Each round serves a requested move first, then a tour
 * step if the hold is over, then waits briefly. The lock is released around device calls, so
 * callers are not held up by a slow device, and state read before such a call must be checked
 * again after it.
 */
#include "feedcore/PTZDevice.h"

#include "basalt/CustomException.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace quarnet
{
namespace
{
// How often the patrol's thread looks at the clock while it holds a preset: the tick count may be
// a test's clock, which wakes nobody.
constexpr auto kPatrolPollInterval = std::chrono::milliseconds(20);

CString PatrolErrorText(CException* e)
{
    char text[1024] = {};
    e->GetErrorMessage(text, sizeof text);
    return text;
}
} // namespace

struct PTZPatrol::Impl
{
    CRefcountPtr<PTZDevice> device;
    PTZPatrolParameters parameters;

    std::mutex lock;
    std::condition_variable wake;
    bool quit = false;
    bool running = false;
    // The preset of the tour the patrol stands at (its index in the device's list), -1 before the
    // first move.
    int index = -1;
    // Set before the move is tried, so it also names a preset the device then refuses.
    CString current;
    // Dwelling: the patrol has reached its preset and holds it.
    bool dwelling = false;
    // Negative means the hold has no end of its own.
    double dwellSeconds = 0;
    ULONGLONG dwellStart = 0;
    bool breakDwelling = false;
    // A single slot: a second request made before the thread takes the first replaces it.
    CString requestedPreset;
    bool moveRequested = false;
    CString lastError;
    int moves = 0;
    std::thread thread;

    void Run();
    // Moves the device with the lock released; false when the device refused.
    bool Move(std::unique_lock<std::mutex>& guard, const CString& preset);
    // Call with the lock held. It restores the configured time, which limits SetDwellTime to one
    // hold, and clears the break request.
    void BeginDwelling()
    {
        dwelling = true;
        dwellSeconds = parameters.presetDwellTime;
        dwellStart = GetTickCount64();
        breakDwelling = false;
    }
};

// Enter with the guard locked; it is locked again on return. Exceptions end here, since one
// leaving the thread's function would terminate the program.
bool PTZPatrol::Impl::Move(std::unique_lock<std::mutex>& guard, const CString& preset)
{
    current = preset;
    guard.unlock();
    CString error;
    try
    {
        device->MoveToPreset(preset);
    }
    catch (CException* e)
    {
        // The text must be taken before Delete destroys the exception.
        error = PatrolErrorText(e);
        e->Delete();
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    guard.lock();
    ++moves;
    // A successful move keeps the earlier error until it is acknowledged.
    if (!error.IsEmpty())
        lastError = error;
    return error.IsEmpty();
}

void PTZPatrol::Impl::Run()
{
    std::unique_lock guard(lock);
    while (!quit)
    {
        if (moveRequested)
        {
            // Cleared before the lock is released, so a request arriving meanwhile sets it again
            // and is served next round.
            moveRequested = false;
            const CString preset = requestedPreset;
            guard.unlock();
            const std::vector<CString> presets = device->Presets();
            guard.lock();
            const auto found = std::find(presets.begin(), presets.end(), preset);
            // With presets A, B, C, a request for C sets index 2 and the tour goes on with A. An
            // unknown name leaves the index alone, but is still sent to the device, whose refusal
            // becomes the error text.
            if (found != presets.end())
                index = static_cast<int>(found - presets.begin());
            Move(guard, preset);
            BeginDwelling();
            continue;
        }
        if (running && (!dwelling || breakDwelling ||
                        (dwellSeconds >= 0 && double(GetTickCount64() - dwellStart) >= dwellSeconds * 1000.0)))
        {
            guard.unlock();
            const std::vector<CString> presets = device->Presets();
            guard.lock();
            // Suspend, a new request or the destructor may have come in while the lock was free;
            // each takes precedence over this step.
            if (!running || moveRequested || quit)
                continue;
            if (!presets.empty())
            {
                // From -1 this gives 0, and from the last of three, (2 + 1) % 3 wraps to 0. The
                // modulo also keeps the index in range if the list has become shorter.
                index = (index + 1) % static_cast<int>(presets.size());
                Move(guard, presets[size_t(index)]);
                BeginDwelling();
                // A hold time of 0 still waits one round: the device is never driven in a loop.
            }
        }
        wake.wait_for(guard, kPatrolPollInterval);
    }
}

PTZPatrol::PTZPatrol(PTZDevice* device, const PTZPatrolParameters& parameters) : m(std::make_unique<Impl>())
{
    m->device = device;
    m->parameters = parameters;
    // Checked before the thread starts, so a throw here leaves no thread behind.
    if (!m->device)
        throw new CCustomException("The P&T patrol has no device.");
    m->thread = std::thread([impl = m.get()] { impl->Run(); });
}

// Waits for the thread, including a move under way, because the thread uses Impl through a plain
// pointer.
PTZPatrol::~PTZPatrol()
{
    {
        std::lock_guard guard(m->lock);
        m->quit = true;
    }
    m->wake.notify_all();
    if (m->thread.joinable())
        m->thread.join();
}

void PTZPatrol::Start(int)
{
    {
        std::lock_guard guard(m->lock);
        if (m->running)
            return;
        m->running = true;
        // A preset reached before the suspension is held anew.
        if (m->dwelling)
        {
            m->dwellStart = GetTickCount64();
            m->dwellSeconds = m->parameters.presetDwellTime;
        }
    }
    m->wake.notify_all();
}

// A move under way is completed. The dwelling flag stays set, which lets Start renew the hold
// instead of moving on.
void PTZPatrol::Suspend()
{
    std::lock_guard guard(m->lock);
    m->running = false;
}

void PTZPatrol::MoveToPreset(const CString& preset)
{
    {
        std::lock_guard guard(m->lock);
        m->requestedPreset = preset;
        m->moveRequested = true;
    }
    m->wake.notify_all();
}

// The start of the hold is unchanged: setting 5 after 7 seconds ends it at the next check. No wake
// is needed, as the thread polls.
void PTZPatrol::SetDwellTime(double seconds)
{
    std::lock_guard guard(m->lock);
    m->dwellSeconds = seconds < 0 ? -1.0 : seconds;
}

// While suspended the request is kept, and the tour moves on once started.
void PTZPatrol::BreakDwelling()
{
    {
        std::lock_guard guard(m->lock);
        m->breakDwelling = true;
    }
    m->wake.notify_all();
}

bool PTZPatrol::IsRunning()
{
    std::lock_guard guard(m->lock);
    return m->running;
}

CString PTZPatrol::AcknowledgeLastError()
{
    std::lock_guard guard(m->lock);
    return std::exchange(m->lastError, CString());
}

CString PTZPatrol::GetCurrentPreset()
{
    std::lock_guard guard(m->lock);
    return m->current;
}

double PTZPatrol::GetRemainingDwellTime()
{
    std::lock_guard guard(m->lock);
    if (!m->running || !m->dwelling || m->dwellSeconds < 0)
        return -1;
    const double elapsed = double(GetTickCount64() - m->dwellStart) / 1000.0;
    // A 10 second hold after 2.5 seconds gives 7.5; an overdue one gives 0, as negative values
    // mean no dwelling.
    return std::max(0.0, m->dwellSeconds - elapsed);
}

int PTZPatrol::GetMoveCount()
{
    std::lock_guard guard(m->lock);
    return m->moves;
}
} // namespace quarnet
