// The imaging library caches its type list at the first type lookup, so the test types are
// registered before any test runs: otherwise a test that looks a type up before the first mask or
// extrema test registers them fixes the list without them, and those tests then see thermograms
// without temperatures.
#include "kalo/tests/support/TestTypes.h"

#include <gtest/gtest.h>

namespace
{
class TypesEnvironment : public testing::Environment
{
public:
    void SetUp() override { quarnet::test::RegisterTestTypes(); }
};

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new TypesEnvironment);
} // namespace
