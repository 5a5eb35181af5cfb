// Registers the test image types (with the radiometric one) before the first type lookup, and
// starts the window layer.
#include "korvalis/filters/tests/emismap/RadiometricType.h"

#include "afx/WndImpl.h"
#include "basalt/WindowLayer.h"
#include "kalo/tests/support/TestTypes.h"

#include <gtest/gtest.h>

namespace
{
class EmisMapEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // The wait cursor and the dialogs need the window layer.
        quarnet::InstallBasaltIntoWindowLayer();
        quarnet::afx::detail::EnsureApplication();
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
