// The image types the map view tests load (the emissivity map type and the linear test type) are
// registered before the first type lookup of the program.
#include "kalo/tests/support/OwnFormatFiles.h"

#include <gtest/gtest.h>

namespace
{
class MapViewEnvironment : public testing::Environment
{
public:
    void SetUp() override { quarnet::test::RegisterOwnFormatTypes(); }
};

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new MapViewEnvironment);
} // namespace
