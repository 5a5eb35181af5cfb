/*
 * Simulates a camera by sending rolled copies of one computed pattern to a buffer. A loaded image
 * supplies only its raw minimum and maximum; the pattern between them has the size asked for.
 * Opening a record builds the pattern, Start needs one and creates the worker, and the worker's
 * loop builds frames at the rate the buffer reports. One recursive lock guards the record,
 * pattern, buffer and running flag. The worker takes that lock too, so it must not be held while
 * waiting for the worker to end.
 */
#include "rtl_synthetic/RealtimePattern.h"

#include "basalt/Utils.h"
#include "com/Bstr.h"
#include "com/Variant.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ThermoRawData.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloSq.h"
#include "rtl_synthetic/ConnectDialog.h"
#include "rtl_synthetic/FramePacer.h"
#include "rtl_synthetic/SourceFactoryPattern.h"
#include "win/Exception.h"
#include "win/Handle.h"
#include "win/Sync.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace quarnet
{
namespace
{
// The worker's own waits last at most 1000 ms and end early on the stop event, so this limit
// leaves room for a frame being built.
constexpr DWORD kStopWaitMs = 5000;
constexpr double kPi = 3.1415926536;

// The raw minimum and maximum over the image rectangle, stored in the thermogram.
void ComputeRawMinMax(CThermo& thermo)
{
    // Rows are RawDataWidth apart, which can exceed the image width; reading only the rectangle
    // keeps padding out of the result.
    const CRect rect = thermo.GetImageRect();
    const int stride = thermo.RawDataWidth();
    WORD low = 65535, high = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
        {
            const WORD v = thermo.m_raw[static_cast<size_t>(y) * stride + x];
            low = v < low ? v : low;
            high = v > high ? v : high;
        }
    thermo.m_rawMin = low;
    thermo.m_rawMax = high;
}

// Tries the file as a single picture, then as a sequence, whose first frame is used. Unknown
// types, failed loads and exceptions all give false, so callers need no handler of their own.
bool LoadSource(const CString& path, CThermo* thermo)
{
    try
    {
        if (CKalo::IsThermoPicture(path, CKalo::dmLoad) != 0)
            return CKalo::Load(thermo, path, CKalo::lfPixels, nullptr, nullptr) != FALSE;
        if (CKaloSq::factory* factory = CKaloSqManager::IsSequence(path))
            return factory->LoadFirstFrame(path, thermo, CKalo::lfPixels) != FALSE;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
    }
    return false;
}

// Overwrites the answer without clearing it, so it must not own a string yet. The new string is
// the receiver's to free.
void SetBstr(VARIANT* answer, const CString& text)
{
    answer->vt = VT_BSTR;
    answer->bstrVal = com::BstrFromString(text.GetString());
}
} // namespace

// The event is manual-reset and starts unsignalled. Once set it stays set until Start resets it,
// so the worker sees a stop request at whichever check comes next.
CRealtimePattern::CRealtimePattern(CSourceFactoryPattern* factory)
    : m_factory(factory), m_stopEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr))
{
}

// The worker waits on the event, so it is stopped before the handle is closed.
CRealtimePattern::~CRealtimePattern()
{
    Disconnect();
    if (m_stopEvent)
        CloseHandle(m_stopEvent);
}

ThermoImageSourceFactory* CRealtimePattern::GetFactory() const
{
    return m_factory;
}

int CRealtimePattern::GetInfo(e_ThermoImageSourceProperty id, VARIANT* answer)
{
    if (!answer)
        return 0;
    switch (id)
    {
    case e_TISP_MaxFrameRate:
        answer->vt = VT_R8;
        answer->dblVal = 100000.0;
        return 1;
    case e_TISP_HasSetupDialog:
        answer->vt = VT_BOOL;
        answer->boolVal = VARIANT_TRUE;
        return 1;
    // Both names are the file name from the stored path, which Open records even when loading
    // fails.
    case e_TISP_ConnectedName:
    case e_TISP_LastAttemptName:
    {
        CString path;
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            path = m_path;
        }
        if (path.IsEmpty())
            return 0;
        CString name;
        SplitPath2(path, nullptr, &name, 0);
        SetBstr(answer, name);
        return 1;
    }
    default:
        return 0;
    }
}

CRealtimePattern::Record CRealtimePattern::CurrentRecord() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return Record{m_path, m_width, m_height};
}

// Path is required, while a missing Width or Height keeps the current value. Text that is no
// number becomes 0, which MakePattern refuses, so Width "abc" makes Connect return 0.
int CRealtimePattern::Connect(const ThermoSourceSettings& settings, int /*reserved*/)
{
    const auto path = settings.find("Path");
    if (path == settings.end())
        return 0;
    Record record = CurrentRecord();
    record.path = path->second;
    if (const auto width = settings.find("Width"); width != settings.end())
        record.width = std::atoi(width->second.GetString());
    if (const auto height = settings.find("Height"); height != settings.end())
        record.height = std::atoi(height->second.GetString());
    return Open(record);
}

int CRealtimePattern::ConnectInteractive(HWND parent)
{
    ConnectDialog dialog(CurrentRecord(), CWnd::FromHandle(parent));
    if (dialog.DoModal() == IDOK)
        Open(dialog.GetRecord());
    // Reports the state, not the dialog's result: cancelling while a pattern is loaded still
    // returns 1.
    return IsConnected();
}

int CRealtimePattern::ShowSetupDialog(HWND parent)
{
    ConnectDialog dialog(CurrentRecord(), CWnd::FromHandle(parent));
    if (dialog.DoModal() != IDOK)
        return 0;
    const Record record = dialog.GetRecord();
    // Built before taking the lock, so a slow load does not hold up the worker. On failure nothing
    // changes; on success a running worker uses the new pattern from its next frame, without a
    // restart.
    CRefcountPtr<CThermo> pattern = MakePattern(record);
    if (!pattern)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_path = record.path;
    m_width = record.width;
    m_height = record.height;
    m_pattern = pattern;
    return 1;
}

// Builds the pattern first and stops the worker only if that succeeded. After a failure the old
// pattern keeps streaming, but the new record is stored, so the dialogs open with the last
// attempt.
int CRealtimePattern::Open(const Record& record)
{
    CRefcountPtr<CThermo> pattern = MakePattern(record);
    if (pattern)
        StopWorker();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_path = record.path;
    m_width = record.width;
    m_height = record.height;
    if (!pattern)
        return 0;
    m_pattern = pattern;
    return 1;
}

int CRealtimePattern::IsConnected() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_pattern ? 1 : 0;
}

int CRealtimePattern::GetSettings(ThermoSourceSettings& settings)
{
    const Record record = CurrentRecord();
    settings["Path"] = record.path;
    settings["Width"] = IntToString(record.width);
    settings["Height"] = IntToString(record.height);
    return 1;
}

int CRealtimePattern::Start(ThermoWriteBuffer* buffer)
{
    if (!IsConnected())
        return 0;
    // The old worker must end before the buffer is replaced. This also sets the stop event, so the
    // reset below has to come after it and before the new thread, which would otherwise quit at
    // its first check.
    StopWorker();
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_running = 1;
        m_buffer = buffer;
    }
    ResetEvent(m_stopEvent);
    if (!CreateThread())
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_running = 0;
        m_buffer = nullptr;
        return 0;
    }
    return 1;
}

void CRealtimePattern::Stop()
{
    StopWorker();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Cleared only after the wait. The loop also returns on a null buffer, a second way for the
    // worker to end.
    m_buffer = nullptr;
    m_running = 0;
}

void CRealtimePattern::Disconnect()
{
    StopWorker();
}

// Call this without holding m_lock: a worker blocked on the lock could not reach its check of the
// event, and the wait would run to its limit.
void CRealtimePattern::StopWorker()
{
    SetEvent(m_stopEvent);
    WaitForThreadStop(kStopWaitMs);
}

void CRealtimePattern::SetFrameAllocator(IKaloAllocator* allocator)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_frameAllocator = allocator;
}

// Uses only the record, so it needs no lock. Returns null for a size of 0 or less, a failed load,
// an image without pixels or a failed allocation.
CRefcountPtr<CThermo> CRealtimePattern::MakePattern(const Record& record)
{
    const int W = record.width;
    const int H = record.height;
    if (H <= 0 || W <= 0)
        return nullptr;
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    if (!LoadSource(record.path, thermo) || !thermo->m_raw)
        return nullptr;
    if (!(thermo->m_presence & CThermo::pfRawMinMax))
        ComputeRawMinMax(*thermo);
    // Read before the loaded pixels are dropped and the size replaced; nothing else of the image
    // shapes the pattern.
    const unsigned low = thermo->m_rawMin;
    const unsigned high = thermo->m_rawMax;
    FreeRawData(*thermo);
    thermo->m_width = W;
    thermo->m_height = H;
    if (!thermo->AllocRawData())
        return nullptr;
    // Raw values 1000 to 3000 give mid 2000 and amp 1000. The sine and cosine factors stay within
    // -1 to 1, so the pattern stays within that range.
    const unsigned mid = (low + high) >> 1;
    const int amp = (static_cast<int>(high) - static_cast<int>(low)) / 2;
    const int stride = thermo->RawDataWidth();
    for (int i = 0; i < H; ++i)
    {
        // With those values and H = 240, row 30 gives sin(pi/8) * 1000 * sin(pi/2), about 382.7.
        // Column 0 then becomes 2383 and column W/4, where the cosine is -1, becomes 1617.
        const double rowFactor = std::sin(kPi * i / H) * amp * std::sin(4 * kPi * i / H);
        WORD* row = thermo->m_raw + static_cast<size_t>(i) * stride;
        for (int j = 0; j < W; ++j)
        {
            double value = rowFactor * std::cos(4 * kPi * j / W) + mid;
            // Adding or subtracting a half before truncating rounds to the nearest whole number;
            // the clamp keeps the conversion to WORD in range.
            value = value > 0 ? value + 0.5 : value - 0.5;
            const double whole = std::trunc(value);
            row[j] = static_cast<WORD>(whole < 0 ? 0 : whole > 65535 ? 65535 : whole);
        }
        // BuildFrame copies whole rows, padding included, so the padding gets a defined value.
        for (int j = W; j < stride; ++j)
            row[j] = 0;
    }
    thermo->ResetHistograms();
    return thermo;
}

// Holds the lock through PushFrame, so neither pattern nor buffer can be swapped while a frame is
// being made. A refused frame returns before the counter moves, so it neither takes a number nor
// advances the roll.
void CRealtimePattern::BuildFrame()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_pattern || !m_running || !m_buffer)
        return;
    if (!m_buffer->AcceptFrame())
        return;
    try
    {
        CRefcountPtr<CThermo> frame = CThermo::Create();
        frame->Assign(m_pattern);
        // Set before AllocRawData so that the frame's pixels come from this allocator.
        if (m_frameAllocator)
            frame->m_allocator = m_frameAllocator;
        // A frame without pixels would reach the averager and the history; it is skipped and takes
        // no number.
        if (!frame->AllocRawData())
            return;
        const int H = m_pattern->m_height;
        const int stride = m_pattern->RawDataWidth();
        // The pattern moves down one row per frame and wraps. With H = 240 and 241 frames made, s
        // is 1: frame row 0 is pattern row 239 and frame row 1 is pattern row 0. MakePattern
        // guarantees that H is above 0.
        const int s = m_frameCount % H;
        const size_t rowBytes = static_cast<size_t>(stride) * sizeof(WORD);
        // Frame rows s..H-1 are pattern rows 0..H-1-s; frame rows 0..s-1 the pattern's last s rows.
        std::memcpy(frame->m_raw + static_cast<size_t>(s) * stride, m_pattern->m_raw, rowBytes * (H - s));
        if (s > 0)
            std::memcpy(frame->m_raw, m_pattern->m_raw + static_cast<size_t>(H - s) * stride, rowBytes * s);
        SetDateTimeToSystemTime(*frame);
        ++m_frameCount;
        CString name;
        // Counted up first, so titles start at i000001; numbers beyond six digits simply grow
        // longer.
        name.Format("i%.6d", m_frameCount);
        CopyTextField(name.GetString(), frame->m_fileTitle, CThermo::kFileTitleSize);
        frame->m_presence |= CThermo::pfFileTitle;
        m_buffer->PushFrame(frame, 1);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
    }
}

// The worker's body: sends one frame at once, then paces the rest until the stop event is set or
// the buffer is gone.
void CRealtimePattern::ThreadLoop()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point begin = Clock::now();
    const auto nowMs = [begin] { return std::chrono::duration<double, std::milli>(Clock::now() - begin).count(); };
    FramePacer pacer;
    pacer.Restart(nowMs());
    BuildFrame();
    for (;;)
    {
        double fps = 0;
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            if (!m_buffer)
                return;
            // Asked on every pass, so a changed rate takes effect without a restart; 25 frames per
            // second give a period of 40 ms.
            fps = m_buffer->GetFrameRate();
        }
        // A rate that is no positive number asks for no frames; it is looked at again each second.
        const bool usable = std::isfinite(fps) && fps > 0;
        const double period = usable ? 1000.0 / fps : 1000.0;
        if (usable && pacer.TakeDue(nowMs(), period))
        {
            BuildFrame();
            // When frames are due back to back the loop never reaches the wait below, so the stop
            // event is polled here with no delay.
            if (WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0)
                return;
            continue;
        }
        const double remaining = pacer.Remaining(nowMs(), period);
        // Rounding up, 12.3 ms to 13, avoids waking just before the frame is due and spinning on
        // waits of 0. The cap of one second lets a long period notice a new rate.
        const DWORD wait = remaining >= 1000.0 ? 1000 : static_cast<DWORD>(std::ceil(remaining));
        if (WaitForSingleObject(m_stopEvent, wait) == WAIT_OBJECT_0)
            return;
        // Moves the starting point along while no frames are wanted, so a returning rate begins
        // with a fresh period instead of a frame that is long overdue.
        if (!usable)
            pacer.Restart(nowMs());
    }
}
} // namespace quarnet
