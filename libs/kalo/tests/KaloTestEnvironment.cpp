// The process-wide state of the imaging library is built once: the type cache at the first type
// lookup, the dead-pixel map list at the first map lookup. This environment sets both up before any
// test runs, under the temporary QUARNET_ROOT that the test main gives the process.
#include "kalo/tests/support/TestTypes.h"

#include <gtest/gtest.h>

namespace
{
class KaloTestEnvironment : public testing::Environment
{
public:
    void SetUp() override { quarnet::test::RegisterTestTypes(); }
};

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new KaloTestEnvironment);
} // namespace
