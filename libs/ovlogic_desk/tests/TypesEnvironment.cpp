// The imaging library builds its type list at the first type lookup of the process and never adds
// to it, so every type the tests use is registered before the first test, as the programs have
// them from their start: a suite that registered the vendor types itself found them missing
// whenever a test of another suite had looked first (a camera JPEG then carried no photo).
#include "kalo/formats/KaloRegistration.h"

#include <gtest/gtest.h>

namespace
{
class OvDeskTypesEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        quarnet::RegisterBuiltinTypes();
        quarnet::RegisterVendorTypes();
        quarnet::RegisterVendorVisualTypes();
    }
};

[[maybe_unused]] testing::Environment* const g_ovDeskTypesEnvironment =
    testing::AddGlobalTestEnvironment(new OvDeskTypesEnvironment);
} // namespace
