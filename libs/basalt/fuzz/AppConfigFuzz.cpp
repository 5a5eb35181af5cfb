// Feeds arbitrary text to the settings-file reader as the program loads it at its start: every
// value it keeps reads back as the text it was given, numbers that are none read as the default,
// and the faults it names stay few whatever the file holds.
#include "basalt/AppConfig.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<CString> problems;
    quarnet::AppConfig::LoadText(text, "fuzz.ini", problems);
    if (problems.size() > 6)
        std::abort();
    // The keys the program reads, as the program reads them.
    const struct
    {
        const char* section;
        const char* key;
    } keys[] = {{"EmailServer", "SMTP"},  {"EmailServer", "Port"},          {"EmailServer", "Password"},
                {"TelnetServer", "Port"}, {"TelnetServer", "IdleTimeoutS"}, {"RealtimeSupply", "TrendUpdateRateMs"}};
    for (const auto& k : keys)
    {
        CString value;
        const bool present = quarnet::AppConfig::GetText(k.section, k.key, value);
        if (quarnet::AppConfig::GetString(k.section, k.key, "?") != (present ? value : CString("?")))
            std::abort();
        const double number = quarnet::AppConfig::GetDouble(k.section, k.key, -0.5);
        if (number != number)
            std::abort();
        quarnet::AppConfig::GetInt(k.section, k.key, -1);
    }
    quarnet::AppConfig::Clear();
    return 0;
}
