// Registers the test image types (with the radiometric one) before the first type lookup.
#include "korvalis/filters/tests/emismap/RadiometricType.h"

#include "kalo/tests/support/TestTypes.h"

#include <gtest/gtest.h>

namespace
{
class EmisMapEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        static bool done = false;
        if (done)
            return;
        done = true;
        quarnet::RegisterObject(&quarnet::test::RadiometricType::Instance());
        quarnet::test::RegisterTestTypes();
    }
};
[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new EmisMapEnvironment);
} // namespace
