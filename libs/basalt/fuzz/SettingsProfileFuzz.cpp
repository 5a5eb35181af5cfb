// Feeds arbitrary text to the settings-profile reader: a text it accepts must write back as a text
// that reads as the same values.
#include "basalt/SettingsProfile.h"
#include "win/Exception.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try
    {
        const auto values = quarnet::SettingsProfileFile::Parse(text, "fuzz");
        const auto again = quarnet::SettingsProfileFile::Parse(quarnet::SettingsProfileFile::Format(values), "again");
        if (again.size() != values.size())
            std::abort();
        for (const auto& [key, entry] : values)
        {
            const auto it = again.find(key);
            if (it == again.end() || it->second.second != entry.second)
                std::abort();
        }
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return 0;
}
