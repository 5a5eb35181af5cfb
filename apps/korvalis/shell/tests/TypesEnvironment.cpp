// The imaging library builds its type list at the first type lookup of the process and never adds
// to it, so every type the tests use is registered before the first test: the library's built-in
// types, as the program has them from its start, and the test types. A test that registered them
// itself found them missing whenever an earlier test had looked first: a BMP file was then no
// grey-scale thermogram, and a test gradient had no temperatures (a flat, black 3D surface).
#include "kalo/formats/KaloRegistration.h"
#include "kalo/tests/support/TestTypes.h"

#include <gtest/gtest.h>

namespace
{
class ShellTypesEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        quarnet::RegisterBuiltinTypes();
        quarnet::test::RegisterTestTypes();
    }
};

[[maybe_unused]] testing::Environment* const g_shellTypesEnvironment =
    testing::AddGlobalTestEnvironment(new ShellTypesEnvironment);
} // namespace
