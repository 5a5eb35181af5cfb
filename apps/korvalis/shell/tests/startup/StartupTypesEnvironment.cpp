// The imaging library builds its type list at the first type lookup of the process and never adds
// to it. The program registers its types when it starts, but a test that looks a type up before
// any program start (writing a test file, reading one back) would fix the list without them, and
// every later start would then find a FLIR file unrecognised. So every type the programs and the
// tests use is registered before the first test.
#include "kalo/formats/KaloRegistration.h"
#include "kalo/tests/support/TestTypes.h"

#include <gtest/gtest.h>

namespace
{
class StartupTypesEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        quarnet::RegisterBuiltinTypes();
        quarnet::RegisterVendorTypes();
        quarnet::RegisterVendorVisualTypes();
        quarnet::test::RegisterTestTypes();
    }
};

[[maybe_unused]] testing::Environment* const g_startupTypesEnvironment =
    testing::AddGlobalTestEnvironment(new StartupTypesEnvironment);
} // namespace
