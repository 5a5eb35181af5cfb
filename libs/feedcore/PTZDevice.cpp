/*
 * Passes device calls through a locking wrapper, plays a P&T device in memory, and builds devices
 * from settings. RealtimeFactoryPTZ reads the driver name, finds the factory registered under it
 * and hands it the section; the simulated factory checks that section and makes the device. Faults
 * leave as heap-allocated exceptions, so whoever catches one by pointer must call Delete on it.
 * The display helpers at the end turn a device's or patrol's state into text and accept null.
 */
#include "feedcore/PTZDevice.h"

#include "basalt/CustomException.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/RealtimeFactory.h"

#include <algorithm>

namespace quarnet
{
namespace
{
// The translated text serves as the format string, so a translation may hold one %s for the
// argument and no other conversion.
CString Formatted(const char* key, const char* text, const CString& argument)
{
    CString message;
    message.Format(TranslateText(key, text).GetString(), argument.GetString());
    return message;
}
} // namespace

// The wrapper holds a counted reference to the device. With a null device the calls still work: no
// presets, not ready, status 1, and moves and reconnects do nothing.
ThreadSafePTZDevice::ThreadSafePTZDevice(PTZDevice* device) : m_device(device) {}

std::vector<CString> ThreadSafePTZDevice::Presets()
{
    std::lock_guard guard(m_lock);
    return m_device ? m_device->Presets() : std::vector<CString>();
}

bool ThreadSafePTZDevice::IsReady()
{
    std::lock_guard guard(m_lock);
    return m_device && m_device->IsReady();
}

int ThreadSafePTZDevice::GetStatus()
{
    std::lock_guard guard(m_lock);
    return m_device ? m_device->GetStatus() : 1;
}

// The lock is held for the whole move, so a slow device keeps the other callers waiting. An
// exception from the device passes through, and the guard releases the lock on the way.
void ThreadSafePTZDevice::MoveToPreset(const CString& preset)
{
    std::lock_guard guard(m_lock);
    if (m_device)
        m_device->MoveToPreset(preset);
}

CString ThreadSafePTZDevice::GetCurrentPreset()
{
    std::lock_guard guard(m_lock);
    return m_device ? m_device->GetCurrentPreset() : CString();
}

void ThreadSafePTZDevice::Reconnect()
{
    std::lock_guard guard(m_lock);
    if (m_device)
        m_device->Reconnect();
}

SimulatedPTZDevice::SimulatedPTZDevice(std::vector<CString> presets, bool ready, int status)
    : m_presets(std::move(presets)), m_ready(ready), m_status(status)
{
}

std::vector<CString> SimulatedPTZDevice::Presets()
{
    std::lock_guard guard(m_lock);
    return m_presets;
}

// A failed status overrides the ready flag: SetReady(true) with status 1 still gives false.
bool SimulatedPTZDevice::IsReady()
{
    std::lock_guard guard(m_lock);
    return m_ready && m_status == 0;
}

int SimulatedPTZDevice::GetStatus()
{
    std::lock_guard guard(m_lock);
    return m_status;
}

// Readiness is checked before the name, and a refused move leaves m_current at the preset reached
// earlier.
void SimulatedPTZDevice::MoveToPreset(const CString& preset)
{
    std::lock_guard guard(m_lock);
    if (!m_ready || m_status != 0)
        throw new CCustomException(TranslateText("FC030", "P&T device is not ready."));
    if (std::find(m_presets.begin(), m_presets.end(), preset) == m_presets.end())
        throw new CCustomException(Formatted("FC031", "P&T preset '%s' does not exist.", preset));
    m_current = preset;
}

CString SimulatedPTZDevice::GetCurrentPreset()
{
    std::lock_guard guard(m_lock);
    return m_current;
}

void SimulatedPTZDevice::Reconnect()
{
    std::lock_guard guard(m_lock);
    // Counted before the failure check, so failed attempts show in GetReconnectCount too.
    ++m_reconnects;
    if (m_reconnectFails)
        throw new CCustomException(TranslateText("FC040", "P&T device cannot be reached."));
    m_ready = true;
    m_status = 0;
}

void SimulatedPTZDevice::SetReconnectFailure(bool fail)
{
    std::lock_guard guard(m_lock);
    m_reconnectFails = fail;
}

int SimulatedPTZDevice::GetReconnectCount()
{
    std::lock_guard guard(m_lock);
    return m_reconnects;
}

void SimulatedPTZDevice::SetReady(bool ready)
{
    std::lock_guard guard(m_lock);
    m_ready = ready;
}

void SimulatedPTZDevice::SetStatus(int status)
{
    std::lock_guard guard(m_lock);
    m_status = status;
}

CRefcountPtr<PTZDevice> SimulatedPTZDeviceFactory::CreateDevice(SettingsProfile& section)
{
    // Presence comes first: an absent device is reported as such even when the rest of the section
    // is damaged.
    if (!IsSimulatedDevicePresent(section))
        throw new CCustomException(TranslateText("FC042", "P&T device is not connected."));
    std::vector<CString> presets;
    const CString list = section.GetProfileString("Presets", "");
    int start = 0;
    // The bound includes the length itself, because a trailing ";" puts start there: for "A;" the
    // second round starts at 2, reads an empty name and ends. " A ;;B" gives "A" and "B", as names
    // are trimmed and empty ones dropped.
    while (start <= list.GetLength())
    {
        const int end = list.Find(';', start);
        CString preset = end < 0 ? list.Mid(start) : list.Mid(start, end - start);
        preset.Trim();
        if (!preset.IsEmpty())
        {
            // Moves find a preset by its name, so a name must stand for one entry only.
            if (std::find(presets.begin(), presets.end(), preset) != presets.end())
                throw new CCustomException(Formatted("FC032", "P&T preset '%s' is defined twice.", preset));
            presets.push_back(preset);
        }
        if (end < 0)
            break;
        start = end + 1;
    }
    const CString readyText = section.GetProfileString("Ready", "1").Trim();
    const CString statusText = section.GetProfileString("Status", "0").Trim();
    // Just "0" and "1" pass. Other text, such as "yes", is refused rather than read as one of the
    // two.
    if (readyText != "0" && readyText != "1")
        throw new CCustomException(Formatted("FC033", "P&T readiness '%s' is not valid.", readyText));
    if (statusText != "0" && statusText != "1")
        throw new CCustomException(Formatted("FC034", "P&T status '%s' is not valid.", statusText));
    return CRefcountPtr<PTZDevice>(new SimulatedPTZDevice(std::move(presets), readyText == "1", statusText == "1"));
}

RealtimeFactoryPTZ::RealtimeFactoryPTZ(SettingsProfile* section) : m_section(section) {}

// Returns a device or throws; the result is not null.
CRefcountPtr<PTZDevice> RealtimeFactoryPTZ::CreateDevice()
{
    if (!m_section)
        throw new CCustomException(TranslateText("FC035", "No P&T configuration."));
    CString driver = m_section->GetProfileString("Driver", "");
    driver.Trim();
    if (driver.IsEmpty())
        throw new CCustomException(TranslateText("FC036", "No P&T driver is configured."));
    PTZDeviceFactory* factory = RealtimeFactory::Instance().FindPTZDeviceFactory(driver);
    if (!factory)
        throw new CCustomException(Formatted("FC037", "P&T driver '%s' is not available.", driver));
    CRefcountPtr<PTZDevice> device = factory->CreateDevice(*m_section);
    // A factory that returns null is reported with the same text as a driver without a factory.
    if (!device)
        throw new CCustomException(Formatted("FC037", "P&T driver '%s' is not available.", driver));
    return device;
}

CString GetPresetDisplayString(PTZDevice* device)
{
    return device ? device->GetCurrentPreset() : CString();
}

CString GetPresetDisplayString(PTZPatrol* patrol)
{
    return patrol ? patrol->GetCurrentPreset() : CString();
}

CString GetPresetRemainingDisplayString(PTZPatrol* patrol)
{
    if (!patrol)
        return CString();
    const double remaining = patrol->GetRemainingDwellTime();
    // Not a number or negative: not dwelling.
    if (!(remaining >= 0))
        return CString();
    CString text;
    // Rounds to whole seconds, so 11.7 gives "12 s" and 0.3 gives "0 s". The cap keeps the text
    // short for huge hold times.
    text.Format("%.0f s", remaining < 1e9 ? remaining : 1e9);
    return text;
}
} // namespace quarnet
