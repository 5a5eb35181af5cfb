// The imaging library builds its type list at the first type lookup of the process and never adds
// to it, so the library's built-in types are registered before the first test, as the program has
// them from its start. A test that registered them itself found them missing whenever an earlier
// test had looked first: a BMP file was then no grey-scale thermogram.
#include "kalo/formats/KaloRegistration.h"

#include <gtest/gtest.h>

namespace
{
class ShellTypesEnvironment : public testing::Environment
{
public:
    void SetUp() override { quarnet::RegisterBuiltinTypes(); }
};

[[maybe_unused]] testing::Environment* const g_shellTypesEnvironment =
    testing::AddGlobalTestEnvironment(new ShellTypesEnvironment);
} // namespace
