/*
 * Simulates a DAQ device in memory and serves it through the pool, output port and watchdog
 * classes, which hold references to one shared DAQSimulatedDevice. The pool's constructor parses a
 * settings section into a new device, then either puts it in a cache by name or takes the cached
 * device of equal configuration. From then on the device's changing state is read and written
 * under its lock. No timer thread runs: calls that depend on the watchdog first run
 * ServeWatchdogTimer, which expires an overdue watchdog and writes the outputs' defaults.
 */
#include "feedcore/DAQDevicePool.h"

#include "basalt/CustomException.h"
#include "basalt/OleDate.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "win/Time.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace quarnet
{
// The last entries of a history, in a fixed room: once full, each new entry takes the oldest one's
// place, so keeping it allocates nothing however long the device runs.
template <typename T> class DAQRecentRing
{
public:
    void Put(const T& entry)
    {
        // Until kRecentWrites entries are held the vector grows and m_oldest stays 0. After that
        // the size is fixed and m_oldest moves round: the 257th entry overwrites index 0 and
        // m_oldest becomes 1.
        if (m_entries.size() < DAQDevicePool::kRecentWrites)
            m_entries.push_back(entry);
        else
        {
            m_entries[m_oldest] = entry;
            m_oldest = (m_oldest + 1) % m_entries.size();
        }
    }
    bool Empty() const { return m_entries.empty(); }
    // Takes the slot just before the oldest, wrapping round: with 256 entries and m_oldest 3 it is
    // (3 + 256 - 1) % 256 = 2, with 5 entries and m_oldest 0 it is 4. The ring must not be empty,
    // since a remainder by size 0 is undefined; ask Empty first.
    const T& Last() const { return m_entries[(m_oldest + m_entries.size() - 1) % m_entries.size()]; }
    // Oldest first.
    std::vector<T> Ordered() const
    {
        // Joins the part from the oldest entry to the end with the part before it, which holds the
        // newer entries once the ring has wrapped. With m_oldest 0 the second part is empty.
        std::vector<T> ordered(m_entries.begin() + static_cast<std::ptrdiff_t>(m_oldest), m_entries.end());
        ordered.insert(ordered.end(), m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(m_oldest));
        return ordered;
    }

private:
    std::vector<T> m_entries;
    size_t m_oldest = 0;
};

// The simulated device: its ports, its status and what was written to its outputs.
class DAQSimulatedDevice : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    struct Port
    {
        CString name;
        int kind = e_DAQPortDigital;
        double min = 0;
        double max = 1;
        CString unit;
        double defaultValue = 0;
        CString label;
        // The recent writes (value, time); the last one is the port's value.
        DAQRecentRing<std::pair<double, double>> writes;

        void Put(double value, double time) { writes.Put({value, time}); }
    };

    CString name;
    CString configuration;
    std::vector<Port> outputs;
    std::vector<CString> inputs;
    // The values the simulated inputs read, by input index (unset: none yet).
    std::map<size_t, double> inputValues;
    // Not recursive: the helpers below expect the caller to hold it and do not take it themselves,
    // and a method holding it must not call another that locks.
    mutable std::mutex lock;
    int status = e_DAQStatusOk;
    bool watchdogSupported = false;
    int watchdogState = e_DAQWatchdogDisarmed;
    // When the armed watchdog was last served (tick count, ms).
    ULONGLONG watchdogServedAt = 0;
    DAQWatchdogRecord watchdog;
    std::map<int, bool> signals;
    DAQRecentRing<std::pair<int, bool>> signalHistory;
    // The answers of the state query, in turn; the last one stays.
    std::vector<int> states{1};
    size_t nextState = 0;
    int stateQueries = 0;
    int reconnects = 0;
    bool fault = false;
    bool reconnectFails = false;

    // Gives the index of the port with this name, or -1. An index stays valid for the device's
    // life, because ports are added only while the configuration is parsed, before the device is
    // shared.
    int FindOutput(const CString& port) const
    {
        for (size_t i = 0; i < outputs.size(); ++i)
            if (outputs[i].name == port)
                return static_cast<int>(i);
        return -1;
    }

    // Under the lock: a broken driver refuses every call.
    void ThrowIfFaulty() const
    {
        // Thrown as a pointer, so a handler has to catch CCustomException*. The caller's lock
        // guard releases the lock as the exception leaves.
        if (fault)
            throw new CCustomException(TranslateText("FC026", "The DAQ device does not answer."));
    }
    void ThrowIfNoWatchdog() const
    {
        // Checked first, so a faulty device reports its fault whether or not it has a watchdog.
        ThrowIfFaulty();
        if (!watchdogSupported)
            throw new CCustomException(TranslateText("FC027", "The DAQ device has no watchdog."));
    }
    // Under the lock: every output gets its default value.
    void ResetOutputs(double time)
    {
        for (Port& port : outputs)
            port.Put(port.kind == e_DAQPortDigital ? 0.0 : port.defaultValue, time);
    }
    // Under the lock: the watchdog expires as the hardware's would once the program has not served
    // it for longer than its timeout. The device then sets its outputs to their defaults (at the
    // moment the time ran out) and reports that it needs recovering; serving it late changes nothing.
    void ServeWatchdogTimer()
    {
        if (watchdogState != e_DAQWatchdogArmed)
            return;
        const ULONGLONG now = GetTickCount64();
        const double limitMs = watchdog.timeout * 1000.0;
        // Last served at tick 10000 with a timeout of 2 s, a call at tick 12500 gives 2500 - 2000
        // = 500 ms over. The expiry is then dated 500 ms before now, as a fraction of a day of
        // 86400000 ms. Exactly at the limit it has not expired yet.
        const double overMs = static_cast<double>(now - watchdogServedAt) - limitMs;
        if (overMs <= 0)
            return;
        FILETIME utc{};
        GetSystemTimeAsFileTime(&utc);
        double date = 0;
        FileTimeToOleDate(&date, utc);
        Expire(date - overMs / 86400000.0);
    }
    void Expire(double time)
    {
        watchdogState = e_DAQWatchdogExpired;
        ResetOutputs(time);
        // Only raises the status: OK or not ready becomes recovering, while a failed device stays
        // failed.
        if (status < e_DAQStatusRecovering)
            status = e_DAQStatusRecovering;
    }
};

namespace
{
// Devices by name, so that the pools of one configuration share their device.
std::mutex g_cacheLock;
// Built on first use. The caller must hold g_cacheLock for as long as it uses the returned map or
// a reference into it.
std::map<CString, CRefcountPtr<DAQSimulatedDevice>>& Cache()
{
    static std::map<CString, CRefcountPtr<DAQSimulatedDevice>> cache;
    return cache;
}

std::vector<CString> Split(const CString& text, char separator)
{
    // Parts are trimmed but empty ones are kept: "a; b;" gives "a", "b" and "", and an empty text
    // gives one empty part. Callers skip the empty entries themselves, while an empty field counts
    // towards the field total in ParseOutputs.
    std::vector<CString> parts;
    int start = 0;
    for (;;)
    {
        const int end = text.Find(separator, start);
        CString part = end < 0 ? text.Mid(start) : text.Mid(start, end - start);
        part.Trim();
        parts.push_back(part);
        if (end < 0)
            return parts;
        start = end + 1;
    }
}

bool ParseNumber(const CString& text, double& value)
{
    const std::string s(text.GetString());
    if (s.empty())
        return false;
    // The whole text must be one finite number: from_chars stops at the first character that does
    // not fit, so "5x" is refused by the check of end. It ignores the locale, hence the decimal
    // separator is always a point. value may have been changed even when the result is false.
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    return error == std::errc() && end == s.data() + s.size() && std::isfinite(value);
}

CString Formatted(const char* key, const char* text, const CString& argument)
{
    CString message;
    message.Format(TranslateText(key, text).GetString(), argument.GetString());
    return message;
}

void ParseOutputs(const CString& list, DAQSimulatedDevice& device, std::vector<CString>& errors)
{
    CString trimmed = list;
    if (trimmed.Trim().IsEmpty())
        return;
    for (const CString& entry : Split(list, ';'))
    {
        if (entry.IsEmpty())
            continue;
        const std::vector<CString> fields = Split(entry, ':');
        DAQSimulatedDevice::Port port;
        port.name = fields[0];
        const CString kind = fields.size() > 1 ? fields[1] : CString();
        bool valid = !port.name.IsEmpty();
        // A digital port takes exactly two fields and keeps the range 0 to 1 of a new Port;
        // "a:digital:0" is refused.
        if (valid && kind.CompareNoCase("digital") == 0 && fields.size() == 2)
            port.kind = e_DAQPortDigital;
        else if (valid && kind.CompareNoCase("analog") == 0 && fields.size() >= 4 && fields.size() <= 6)
        {
            port.kind = e_DAQPortAnalog;
            // The strict order of min and max matters beyond the check itself: std::clamp, here
            // and in DAQOutputPort::Write, is undefined when the lower bound exceeds the upper
            // one.
            valid = ParseNumber(fields[2], port.min) && ParseNumber(fields[3], port.max) && port.min < port.max;
            if (fields.size() >= 5)
                port.unit = fields[4];
            if (valid && fields.size() == 6)
                valid = ParseNumber(fields[5], port.defaultValue);
            // Also moves an omitted default into the range: "a:analog:4:20" starts from 0 and ends
            // with 4, and "a:analog:0:10:V:12" ends with 10.
            if (valid)
                port.defaultValue = std::clamp(port.defaultValue, port.min, port.max);
        }
        else
            valid = false;
        // A bad or repeated entry adds its error and the loop goes on, so one pass reports the
        // faults of the whole list. Any error makes the pool's constructor drop the device.
        if (!valid)
            errors.push_back(Formatted("FC020", "DAQ output '%s' is not valid.", entry));
        else if (device.FindOutput(port.name) >= 0)
            errors.push_back(Formatted("FC021", "DAQ port '%s' is defined twice.", port.name));
        else
            device.outputs.push_back(std::move(port));
    }
}
} // namespace

// The port keeps its own reference to the device, so it still works after its pool is gone or the
// cache was cleared. The index must come from FindOutput, as the methods use it unchecked.
DAQOutputPort::DAQOutputPort(DAQSimulatedDevice* device, int index) : m_device(device), m_index(index) {}

DAQOutputPort::~DAQOutputPort() = default;

CString DAQOutputPort::GetName() const
{
    std::lock_guard guard(m_device->lock);
    return m_device->outputs[static_cast<size_t>(m_index)].name;
}

int DAQOutputPort::GetKind() const
{
    std::lock_guard guard(m_device->lock);
    return m_device->outputs[static_cast<size_t>(m_index)].kind;
}

double DAQOutputPort::GetOutputMin() const
{
    std::lock_guard guard(m_device->lock);
    return m_device->outputs[static_cast<size_t>(m_index)].min;
}

double DAQOutputPort::GetOutputMax() const
{
    std::lock_guard guard(m_device->lock);
    return m_device->outputs[static_cast<size_t>(m_index)].max;
}

CString DAQOutputPort::GetUnit() const
{
    std::lock_guard guard(m_device->lock);
    return m_device->outputs[static_cast<size_t>(m_index)].unit;
}

double DAQOutputPort::GetDefaultValue() const
{
    std::lock_guard guard(m_device->lock);
    const DAQSimulatedDevice::Port& port = m_device->outputs[static_cast<size_t>(m_index)];
    return port.kind == e_DAQPortDigital ? 0.0 : port.defaultValue;
}

void DAQOutputPort::SetLabel(const CString& label)
{
    std::lock_guard guard(m_device->lock);
    m_device->outputs[static_cast<size_t>(m_index)].label = label;
}

CString DAQOutputPort::GetLabel() const
{
    std::lock_guard guard(m_device->lock);
    return m_device->outputs[static_cast<size_t>(m_index)].label;
}

void DAQOutputPort::Write(double value, double time)
{
    std::lock_guard guard(m_device->lock);
    // Must run before the new value is put: an overdue watchdog first records the defaults. In the
    // other order a later call would put the defaults after this write and they would become the
    // port's value.
    m_device->ServeWatchdogTimer();
    DAQSimulatedDevice::Port& port = m_device->outputs[static_cast<size_t>(m_index)];
    m_device->ThrowIfFaulty();
    if (m_device->status == e_DAQStatusFailed)
        throw new CCustomException(
            Formatted("FC022", "DAQ output '%s' cannot be written: the device failed.", port.name));
    // NaN is dropped without an error. std::clamp would pass it through, and on a digital port it
    // would count as 1, since NaN != 0 is true.
    if (std::isnan(value))
        return;
    double written = std::clamp(value, port.min, port.max);
    // Decided from the value as given, not the clamped one, so -3 becomes 1 although clamping it
    // yields 0.
    if (port.kind == e_DAQPortDigital)
        written = value != 0 ? 1 : 0;
    port.Put(written, time);
}

bool IsSimulatedDevicePresent(SettingsProfile& section)
{
    const int from = section.GetProfileInt("PresentFromMs", 0);
    // Compares with the system's uptime, so the answer can turn from false to true between two
    // calls; zero or a negative setting means present at once.
    return from <= 0 || ::GetTickCount64() >= static_cast<ULONGLONG>(from);
}

DAQDevicePool::DAQDevicePool(SettingsProfile* section, std::vector<CString>& errors)
{
    // No section or an empty driver is a valid pool without a device and adds no error. m_device
    // stays null, which the pool's other methods check before locking.
    if (!section)
        return;
    const CString driver = section->GetProfileString("Driver", "").Trim();
    if (driver.IsEmpty())
        return;
    if (driver.CompareNoCase("Simulated") != 0)
    {
        errors.push_back(Formatted("FC023", "Unknown DAQ driver '%s'.", driver));
        return;
    }
    CRefcountPtr<DAQSimulatedDevice> device(new DAQSimulatedDevice);
    device->name = section->GetProfileString("Device", "DAQ1").Trim();
    if (device->name.IsEmpty())
        device->name = "DAQ1";
    if (!IsSimulatedDevicePresent(*section))
    {
        errors.push_back(Formatted("FC041", "DAQ device '%s' is not connected.", device->name));
        return;
    }
    // The list may already hold faults from elsewhere; only those added from here on make this
    // device unusable.
    const size_t before = errors.size();
    const CString outputs = section->GetProfileString("Outputs", "");
    const CString inputs = section->GetProfileString("Inputs", "");
    ParseOutputs(outputs, *device, errors);
    for (const CString& input : Split(inputs, ';'))
        if (!input.IsEmpty())
            device->inputs.push_back(input);
    const CString statusText = section->GetProfileString("Status", "0").Trim();
    double status = 0;
    // Parsed as a number and then required to be whole and in range, so "2.0" is accepted as 2 and
    // "2.5" is an error.
    if (!ParseNumber(statusText, status) || status != std::floor(status) || status < 0 || status > 5)
        errors.push_back(Formatted("FC024", "DAQ status '%s' is not valid.", statusText));
    else
        device->status = static_cast<int>(status);
    const CString watchdogText = section->GetProfileString("Watchdog", "0").Trim();
    if (watchdogText != "0" && watchdogText != "1")
        errors.push_back(Formatted("FC028", "DAQ watchdog '%s' is not valid.", watchdogText));
    device->watchdogSupported = watchdogText == "1";
    const CString stateText = section->GetProfileString("State", "1").Trim();
    if (stateText != "-1" && stateText != "0" && stateText != "1")
        errors.push_back(Formatted("FC029", "DAQ state '%s' is not valid.", stateText));
    else
        device->states = {stateText == "-1" ? -1 : stateText == "0" ? 0 : 1};
    if (errors.size() != before)
        return;
    // The status is left out: a pool whose section differs only in it joins the cached device and
    // sees that device's current status. The texts are compared as written, so even other spacing
    // in the outputs counts as another configuration.
    device->configuration = outputs + "|" + inputs + "|" + watchdogText + "|" + stateText;

    // A device of the same name and configuration is shared; another configuration replaces it.
    std::lock_guard guard(g_cacheLock);
    // A reference into the map, null for a new name, so assigning to it below stores the device.
    // Pools that already hold a replaced device keep it through their own references.
    CRefcountPtr<DAQSimulatedDevice>& cached = Cache()[device->name];
    if (cached && cached->configuration == device->configuration)
        m_device = cached;
    else
    {
        cached = device;
        m_device = device;
    }
}

DAQDevicePool::~DAQDevicePool() = default;

int DAQDevicePool::GetStatus(bool inputs, bool outputs) const
{
    if (!m_device)
        return e_DAQStatusOk;
    std::lock_guard guard(m_device->lock);
    // Brings the status up to date first: an overdue watchdog turns OK into recovering before it
    // is reported.
    m_device->ServeWatchdogTimer();
    // Inputs that are not ready matter only to a user of the inputs.
    if (m_device->status == e_DAQStatusInputsNotReady && !inputs)
        return e_DAQStatusOk;
    (void)outputs;
    return m_device->status;
}

CString DAQDevicePool::GetDeviceName() const
{
    // Read without the lock, which works because the name is not changed once the constructor has
    // set it.
    return m_device ? m_device->name : CString();
}

void DAQDevicePool::GetOutputPorts(int kind, std::vector<CString>& names) const
{
    names.clear();
    if (!m_device)
        return;
    std::lock_guard guard(m_device->lock);
    for (const auto& port : m_device->outputs)
        if (port.kind == kind)
            names.push_back(port.name);
}

void DAQDevicePool::GetInputPorts(std::vector<CString>& names) const
{
    names.clear();
    if (!m_device)
        return;
    std::lock_guard guard(m_device->lock);
    names = m_device->inputs;
}

CRefcountPtr<DAQOutputPort> DAQDevicePool::OpenOutput(const CString& name)
{
    int index = -1;
    if (m_device)
    {
        std::lock_guard guard(m_device->lock);
        index = m_device->FindOutput(name);
    }
    // Covers a pool without a device as well, as index is still -1 then.
    if (index < 0)
        throw new CCustomException(Formatted("FC025", "DAQ output port '%s' does not exist.", name));
    return CRefcountPtr<DAQOutputPort>(new DAQOutputPort(m_device, index));
}

bool DAQDevicePool::ReadInput(const CString& name, double& value) const
{
    if (!m_device)
        return false;
    std::lock_guard guard(m_device->lock);
    // The two tests together refuse every status but OK. value is left untouched whenever the
    // result is false.
    if (m_device->status == e_DAQStatusInputsNotReady || m_device->status >= e_DAQStatusNotReady)
        return false;
    const auto port = std::find(m_device->inputs.begin(), m_device->inputs.end(), name);
    if (port == m_device->inputs.end())
        return false;
    // Values are keyed by the input's position in the list, so inputs must keep its order. When a
    // name is listed twice, reading and setting both use the first.
    const auto found = m_device->inputValues.find(static_cast<size_t>(port - m_device->inputs.begin()));
    if (found == m_device->inputValues.end())
        return false;
    value = found->second;
    return true;
}

bool DAQDevicePool::SetSimulatedInput(const CString& name, double value)
{
    if (!m_device)
        return false;
    std::lock_guard guard(m_device->lock);
    const auto port = std::find(m_device->inputs.begin(), m_device->inputs.end(), name);
    if (port == m_device->inputs.end())
        return false;
    m_device->inputValues[static_cast<size_t>(port - m_device->inputs.begin())] = value;
    return true;
}

void DAQDevicePool::SetSimulatedStatus(int status)
{
    if (!m_device)
        return;
    std::lock_guard guard(m_device->lock);
    m_device->status = std::clamp(status, 0, 5);
}

bool DAQDevicePool::GetLastWrite(const CString& port, double& value, double& time) const
{
    if (!m_device)
        return false;
    std::lock_guard guard(m_device->lock);
    // An expiry that is due writes the defaults first, so the last write returned may be the
    // device's own reset.
    m_device->ServeWatchdogTimer();
    const int index = m_device->FindOutput(port);
    if (index < 0 || m_device->outputs[static_cast<size_t>(index)].writes.Empty())
        return false;
    value = m_device->outputs[static_cast<size_t>(index)].writes.Last().first;
    time = m_device->outputs[static_cast<size_t>(index)].writes.Last().second;
    return true;
}

std::vector<std::pair<double, double>> DAQDevicePool::GetWrites(const CString& port) const
{
    if (!m_device)
        return {};
    std::lock_guard guard(m_device->lock);
    m_device->ServeWatchdogTimer();
    const int index = m_device->FindOutput(port);
    if (index < 0)
        return {};
    return m_device->outputs[static_cast<size_t>(index)].writes.Ordered();
}

DAQWatchdog::DAQWatchdog(DAQSimulatedDevice* device) : m_device(device) {}

DAQWatchdog::~DAQWatchdog() = default;

void DAQWatchdog::Arm(double timeoutSeconds)
{
    std::lock_guard guard(m_device->lock);
    m_device->ThrowIfNoWatchdog();
    // Written as a negation so that NaN, which fails every comparison, is refused too; the second
    // test refuses infinity. Nothing is counted or changed before this check passes.
    if (!(timeoutSeconds > 0) || !std::isfinite(timeoutSeconds))
        throw new CCustomException(TranslateText("FC038", "The DAQ watchdog timeout is not valid."));
    ++m_device->watchdog.arms;
    m_device->watchdog.timeout = timeoutSeconds;
    m_device->watchdogState = e_DAQWatchdogArmed;
    m_device->watchdogServedAt = GetTickCount64();
}

void DAQWatchdog::Disarm()
{
    std::lock_guard guard(m_device->lock);
    m_device->ThrowIfNoWatchdog();
    ++m_device->watchdog.disarms;
    // Clears an expired state as well, but the status stays at recovering until Reconnect or
    // SetSimulatedStatus changes it.
    m_device->watchdogState = e_DAQWatchdogDisarmed;
}

void DAQWatchdog::KeepAlive()
{
    std::lock_guard guard(m_device->lock);
    // Checks the old deadline before renewing it. A call that comes too late finds the watchdog
    // expired, is still counted, but does not move watchdogServedAt; only Arm starts it again.
    m_device->ServeWatchdogTimer();
    m_device->ThrowIfNoWatchdog();
    ++m_device->watchdog.keepAlives;
    if (m_device->watchdogState == e_DAQWatchdogArmed)
        m_device->watchdogServedAt = GetTickCount64();
}

int DAQWatchdog::GetState() const
{
    std::lock_guard guard(m_device->lock);
    m_device->ServeWatchdogTimer();
    m_device->ThrowIfNoWatchdog();
    return m_device->watchdogState;
}

void DAQDevicePool::SetStatusSignal(int number, bool value)
{
    if (!m_device)
        return;
    std::lock_guard guard(m_device->lock);
    m_device->ThrowIfFaulty();
    m_device->signals[number] = value;
    // Every call is recorded, even one that repeats the signal's present value; a call refused by
    // a faulty device is not.
    m_device->signalHistory.Put({number, value});
}

bool DAQDevicePool::QueryState(int& state)
{
    if (!m_device)
        return false;
    std::lock_guard guard(m_device->lock);
    m_device->ServeWatchdogTimer();
    m_device->ThrowIfFaulty();
    ++m_device->stateQueries;
    const std::vector<int>& states = m_device->states;
    if (states.empty())
        return false;
    // With the states {1, 0} successive calls answer 1, 0, 0: nextState stops at 2, the size, and
    // std::min holds the index at the last entry. The empty list was ruled out above, as size() -
    // 1 would wrap round.
    const int answer = states[std::min(m_device->nextState, states.size() - 1)];
    if (m_device->nextState < states.size())
        ++m_device->nextState;
    // A negative entry stands for no answer. It still uses up its turn and is counted, and state
    // keeps the caller's value.
    if (answer < 0)
        return false;
    state = answer;
    return true;
}

void DAQDevicePool::Reconnect()
{
    if (!m_device)
        return;
    std::lock_guard guard(m_device->lock);
    // Counts attempts, so it comes before the checks that may throw. Success resets only the
    // status: the watchdog's state, the signals and the outputs stay as they are.
    ++m_device->reconnects;
    m_device->ThrowIfFaulty();
    if (m_device->reconnectFails)
        throw new CCustomException(Formatted("FC039", "DAQ device '%s' cannot be reached.", m_device->name));
    m_device->status = e_DAQStatusOk;
}

bool DAQDevicePool::HasWatchdog() const
{
    if (!m_device)
        return false;
    std::lock_guard guard(m_device->lock);
    return m_device->watchdogSupported;
}

CRefcountPtr<DAQWatchdog> DAQDevicePool::GetWatchdog()
{
    // HasWatchdog takes and releases the lock itself, so it must not be called with the lock held.
    // The returned object tests for support again on each call, since that can be switched off
    // later.
    if (!HasWatchdog())
        throw new CCustomException(TranslateText("FC027", "The DAQ device has no watchdog."));
    return CRefcountPtr<DAQWatchdog>(new DAQWatchdog(m_device));
}

void DAQDevicePool::SetSimulatedStates(std::vector<int> states)
{
    if (!m_device)
        return;
    std::lock_guard guard(m_device->lock);
    m_device->states = std::move(states);
    // Starts the new list from its beginning. An empty list makes QueryState return false.
    m_device->nextState = 0;
}

void DAQDevicePool::SetSimulatedWatchdogSupport(bool supported)
{
    if (!m_device)
        return;
    std::lock_guard guard(m_device->lock);
    m_device->watchdogSupported = supported;
}

void DAQDevicePool::SetSimulatedFault(bool fault)
{
    if (!m_device)
        return;
    std::lock_guard guard(m_device->lock);
    m_device->fault = fault;
}

void DAQDevicePool::SetSimulatedReconnectFailure(bool fail)
{
    if (!m_device)
        return;
    std::lock_guard guard(m_device->lock);
    m_device->reconnectFails = fail;
}

void DAQDevicePool::ExpireSimulatedWatchdog(double time)
{
    if (!m_device)
        return;
    std::lock_guard guard(m_device->lock);
    // Does nothing unless armed, so a second call does not write the defaults again.
    if (m_device->watchdogState != e_DAQWatchdogArmed)
        return;
    m_device->Expire(time);
}

int DAQDevicePool::GetStatusSignal(int number) const
{
    if (!m_device)
        return 0;
    std::lock_guard guard(m_device->lock);
    const auto found = m_device->signals.find(number);
    // A signal that was never set reads as 0, the same as one set to false.
    return found != m_device->signals.end() && found->second ? 1 : 0;
}

std::vector<std::pair<int, bool>> DAQDevicePool::GetStatusSignalHistory() const
{
    if (!m_device)
        return {};
    std::lock_guard guard(m_device->lock);
    return m_device->signalHistory.Ordered();
}

int DAQDevicePool::GetReconnectCount() const
{
    if (!m_device)
        return 0;
    std::lock_guard guard(m_device->lock);
    return m_device->reconnects;
}

int DAQDevicePool::GetStateQueryCount() const
{
    if (!m_device)
        return 0;
    std::lock_guard guard(m_device->lock);
    return m_device->stateQueries;
}

DAQWatchdogRecord DAQDevicePool::GetWatchdogRecord() const
{
    if (!m_device)
        return {};
    std::lock_guard guard(m_device->lock);
    return m_device->watchdog;
}

void DAQDevicePool::FreeDeviceCache()
{
    std::lock_guard guard(g_cacheLock);
    // Drops only the cache's references: pools, ports and watchdogs keep their device. The next
    // pool of the same name starts a fresh one, with no writes or counters, and no longer shares
    // with the older pools.
    Cache().clear();
}
} // namespace quarnet
