#include "korvalis/automation/ApplicationConfiguration.h"

#include "basalt/AppConfig.h"
#include "basalt/ProgramSettings.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "win/RegularFile.h"
#include "win/Time.h"
#include "win/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnet
{
namespace
{
enum class ConfigKind
{
    Int,
    Double,
    Text
};

constexpr double kConfigNoLimit = 1e300;
constexpr double kConfigIntMax = 2147483647.0;

struct ConfigEntry
{
    const char* section;
    const char* key;
    ConfigKind kind;
    const char* shown; // the default as the template shows it
    const char* note;
    // The numbers the program can use; a number outside is logged and the default used instead.
    double min = -kConfigNoLimit;
    double max = kConfigNoLimit;
};

// The keys the program reads, as the template lists them; numbers among them are checked.
constexpr ConfigEntry kConfigEntries[] = {
    {"EmailServer", "SMTP", ConfigKind::Text, "", "the default mail server (host name or address)"},
    {"EmailServer", "Port", ConfigKind::Int, "0", "465: TLS from the start; others: STARTTLS, required with a login", 0,
     65535},
    {"EmailServer", "FromEmail", ConfigKind::Text, "", "the sender address"},
    {"EmailServer", "Login", ConfigKind::Text, "", ""},
    {"EmailServer", "Password", ConfigKind::Text, "", "written with its characters in reverse order"},
    {"EmailServer", "FrequencyRule", ConfigKind::Text, "", "e-mails per period, e.g. 1/30s, 10/1h"},
    {"TelnetServer", "Enabled", ConfigKind::Int, "0", "1 runs the telnet command server"},
    // The server itself names a port it cannot use when it is asked to start.
    {"TelnetServer", "Port", ConfigKind::Int, "0",
     "the port the telnet command server listens on: a port from 1 to 65535 must be set for the server to start"},
    {"TelnetServer", "IdleTimeoutS", ConfigKind::Int, "300", "a client silent this long is closed; 0: never", 0,
     kConfigIntMax},
    {"TelnetServer", "Address", ConfigKind::Text, "", "empty: 127.0.0.1 only"},
    {"TelnetServer", "AllowedClients", ConfigKind::Text, "", "addresses or networks, ; between"},
    {"ProcessControl", "MeasurementCacheMaxBufferSize", ConfigKind::Int, "10000", "frames of measurement history", 1,
     kConfigIntMax},
    {"RealtimeSupply", "TrendUpdateRateMs", ConfigKind::Double, "1000", "", 1, kConfigNoLimit},
    {"RealtimeSupply", "TrendMaxFileSizeMB", ConfigKind::Double, "256", "", 1, kConfigNoLimit},
    {"Drawing", "TrendDrawNodeCount", ConfigKind::Int, "500", "", 2, kConfigIntMax},
    {"Health", "CheckPeriodMs", ConfigKind::Int, "1000", "", 1, kConfigIntMax},
    {"Health", "DAQReconnectPeriodMs", ConfigKind::Int, "5000", "", 1, kConfigIntMax},
    {"Health", "PTZReconnectPeriodMs", ConfigKind::Int, "5000", "", 1, kConfigIntMax},
    {"Health", "DAQWatchdogStartDelayMs", ConfigKind::Int, "3000", "", 1, kConfigIntMax},
};

FILETIME ConfigUtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

enum class ConfigNumber
{
    Good,
    NotANumber,
    NotWhole, // a number, but no whole one, as an integer key needs
    OutOfRange,
};

// Reads the text as the program's readers of the key will (AppConfig's GetInt or GetDouble): blanks
// around it and a leading '+' allowed, nothing else. An integer key takes digits only, so that
// "1e9" or "5000.0" is not taken for a setting its reader would not understand.
ConfigNumber ConfigReadNumber(const CString& text, ConfigKind kind, double& number)
{
    std::string value(text.GetString());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
        value.pop_back();
    size_t start = value.find_first_not_of(" \t\r");
    if (start == std::string::npos)
        return ConfigNumber::NotANumber;
    if (value[start] == '+')
        ++start;
    const char* begin = value.data() + start;
    const char* end = value.data() + value.size();
    number = 0;
    if (kind == ConfigKind::Int)
    {
        long long whole = 0;
        const auto result = std::from_chars(begin, end, whole);
        if (result.ptr == end && result.ec == std::errc())
        {
            number = static_cast<double>(whole);
            return whole >= INT_MIN && whole <= INT_MAX ? ConfigNumber::Good : ConfigNumber::OutOfRange;
        }
        // Digits beyond what a long long holds are a number out of range all the same.
        if (result.ptr == end && result.ec == std::errc::result_out_of_range)
        {
            number = *begin == '-' ? -HUGE_VAL : HUGE_VAL;
            return ConfigNumber::OutOfRange;
        }
    }
    const auto result = std::from_chars(begin, end, number);
    if (result.ptr != end || (result.ec != std::errc() && result.ec != std::errc::result_out_of_range))
        return ConfigNumber::NotANumber;
    if (result.ec == std::errc() && !std::isfinite(number))
        return ConfigNumber::NotANumber; // "inf", "nan"
    if (kind == ConfigKind::Int)
        return ConfigNumber::NotWhole;
    return result.ec == std::errc() ? ConfigNumber::Good : ConfigNumber::OutOfRange;
}

// The template of every key, commented out, written readable by its owner only.
bool WriteConfigTemplate(const CString& path)
{
    const int fd = ::open(path.GetString(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::string text = "; Settings of the program, read when it starts. A line whose first character is ';' or '#'\n"
                       "; is a comment. Remove the ';' before a key to set it.\n";
    const char* section = "";
    for (const ConfigEntry& entry : kConfigEntries)
    {
        if (std::string(section) != entry.section)
        {
            section = entry.section;
            text += std::string("\n[") + section + "]\n";
        }
        // A note has a line of its own, so that removing the ';' before a key leaves a clean line.
        if (*entry.note)
            text += std::string("; ") + entry.note + "\n";
        text += std::string(";") + entry.key + " = " + entry.shown + "\n";
    }
    const bool written = win::WriteAll(fd, text.data(), text.size()) == 0;
    return ::close(fd) == 0 && written;
}

// Why the settings file was not opened, for the log.
CString ConfigOpenProblem(const CString& path, int error)
{
    if (error == win::kNotARegularFile)
        return "The settings file '" + path + "' is not a regular file; it is not read.";
    if (error == EISDIR)
        return "The settings file '" + path + "' is a folder; it is not read.";
    return "The settings file '" + path + "' cannot be read: " + win::RegularFileErrorText(error) + ".";
}
} // namespace

CString GetApplicationConfigurationPath()
{
    CRefcountPtr<IApplicationInfo> info = CreateApplicationInfo();
    if (!info)
        return CString();
    CString folder;
    if (!GetCommonAppDataFolder(folder, info->GetCompanyName(), info->GetProductName(), CString(), 1))
        return CString();
    return folder + "/" + info->GetProductName() + ".ini";
}

bool LoadApplicationConfiguration()
{
    SystemLog& log = SystemLog::Instance();
    const CString path = GetApplicationConfigurationPath();
    if (path.IsEmpty())
    {
        log.AddWarning("The settings folder cannot be made: the program runs with its default settings.",
                       ConfigUtcNow());
        return false;
    }
    // The file is opened once, without waiting on whatever the name stands for, and only a regular
    // file is read; the rights are narrowed on what was opened, never by name.
    int error = 0;
    int fd = win::OpenRegularFileForReading(path, error, win::LinkRule::refuse);
    // A link to a file elsewhere is read, but that file's rights are not this program's to change.
    const bool link = fd < 0 && error == ELOOP;
    if (link)
        fd = win::OpenRegularFileForReading(path, error);
    if (fd < 0)
    {
        if (error == ENOENT && !link)
        {
            if (!WriteConfigTemplate(path))
                log.AddWarning("The settings file '" + path + "' cannot be created.", ConfigUtcNow());
        }
        else
            log.AddWarning(ConfigOpenProblem(path, error), ConfigUtcNow());
        return false;
    }
    // The file may hold a password: nobody but its owner reads it.
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0)
    {
        if (link)
            log.AddWarning("The settings file '" + path +
                               "' is a link to a file that other users can read; the file it links to is not "
                               "narrowed.",
                           ConfigUtcNow());
        else if (::fchmod(fd, st.st_mode & 0700) == 0)
            log.AddWarning("The settings file '" + path +
                               "' was readable by other users; now only its owner can read it.",
                           ConfigUtcNow());
        else
            log.AddError("The settings file '" + path + "' is readable by other users and cannot be narrowed.",
                         ConfigUtcNow());
    }
    std::vector<CString> problems;
    const bool loaded = AppConfig::Load(fd, path, problems);
    ::close(fd);
    for (const ConfigEntry& entry : kConfigEntries)
    {
        CString text;
        if (entry.kind == ConfigKind::Text || !AppConfig::GetText(entry.section, entry.key, text))
            continue;
        const CString setting = "The setting " + CString(entry.section) + "\\" + entry.key + " = '" + text + "'";
        double number = 0;
        const ConfigNumber read = ConfigReadNumber(text, entry.kind, number);
        if (read == ConfigNumber::NotANumber)
        {
            problems.push_back(setting + " is not a number; its default " + entry.shown + " is used.");
            continue;
        }
        if (read == ConfigNumber::NotWhole)
        {
            problems.push_back(setting + " is not a whole number; its default " + entry.shown + " is used.");
            continue;
        }
        // An integer key holds an int whatever its own limits say.
        const double min = entry.kind == ConfigKind::Int ? std::max(entry.min, double(INT_MIN)) : entry.min;
        const double max = entry.kind == ConfigKind::Int ? std::min(entry.max, double(INT_MAX)) : entry.max;
        if (read == ConfigNumber::Good && number >= min && number <= max)
            continue;
        CString range;
        if (max >= kConfigNoLimit)
            range.Format("at least %.15g", min);
        else
            range.Format("%.15g to %.15g", min, max);
        problems.push_back(setting + " is outside its range (" + range + "); its default " + entry.shown + " is used.");
        // Every reader then gets the default, whatever it would make of the number.
        if (entry.kind == ConfigKind::Int)
            AppConfig::SetInt(entry.section, entry.key, std::atoi(entry.shown));
        else
            AppConfig::SetDouble(entry.section, entry.key, std::atof(entry.shown));
    }
    for (const CString& problem : problems)
        log.AddWarning(problem, ConfigUtcNow());
    if (loaded)
        log.AddInfo("Settings were read from '" + path + "'.", ConfigUtcNow());
    return loaded;
}
} // namespace quarnet
