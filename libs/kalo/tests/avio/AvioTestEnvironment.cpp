// The Avio formats are tested in a process whose registry holds what the programs register: the
// stream records and the display range reach the types through the registry.
#include "kalo/core/TemperatureUnit.h"
#include "kalo/formats/KaloRegistration.h"

#include <gtest/gtest.h>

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
    }
};

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new AvioTestEnvironment);
} // namespace
