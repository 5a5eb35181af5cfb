// The type cache is built at the first type lookup of a process: this program registers the
// composition, emissivity map and grey-scale types (with the test types and the universal
// format) before any test runs.
#include "kalo/tests/support/OwnFormatFiles.h"

#include <gtest/gtest.h>

namespace
{
class OwnTypesEnvironment : public testing::Environment
{
public:
    void SetUp() override { quarnet::test::RegisterOwnFormatTypes(); }
};

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new OwnTypesEnvironment);
} // namespace
