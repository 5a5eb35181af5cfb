// The own stream formats are tested in a process of their own: the registry is built once per
// process, and the main test program checks the behaviour of a registry without them.
#include "kalo/tests/support/TestTypes.h"

#include <gtest/gtest.h>

namespace
{
class FormatsTestEnvironment : public testing::Environment
{
public:
    void SetUp() override { quarnet::test::RegisterTestTypes(true); }
};

[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new FormatsTestEnvironment);
} // namespace
