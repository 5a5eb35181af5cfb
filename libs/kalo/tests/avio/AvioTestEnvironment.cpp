// The Avio formats are tested in a process whose registry holds what the programs register: the
// stream records and the display range reach the types through the registry. The dead-pixel maps
// are listed once per process, at the first lookup, so the map a sequence test reads is written
// before any test runs.
#include "basalt/OStreamBinary.h"
#include "kalo/core/DeadPixelMap.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/formats/KaloRegistration.h"
#include "win/Folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
class AvioTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        quarnet::LoadTemperatureSettings();
        quarnet::RegisterBuiltinTypes();
        quarnet::RegisterVendorTypes();
        WriteDeadPixelMap();
    }

private:
    // Serial "AB12": pixels 1 and 2 of row 0 are dead and lie between pixels 0 and 3.
    static void WriteDeadPixelMap()
    {
        quarnet::CDeadPixelMap map;
        map.m_serialNumber = "AB12";
        map.m_rows = {{0, {{0, 2}}}};
        std::string folder = quarnet::GetDeadPixelMapFolder().GetString();
        std::replace(folder.begin(), folder.end(), '\\', '/');
        ASSERT_TRUE(quarnet::win::CreateFolderTree(folder.c_str()));
        quarnet::COStreamBinary out((folder + "/AB12.dpm").c_str());
        map.Save(&out);
    }
};

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new AvioTestEnvironment);
} // namespace
