// The imaging types of the program are registered before any test looks a type up, as the program
// does at start-up, so the tests' own types come after them whichever test runs first.
#include "kalo/core/TemperatureUnit.h"
#include "kalo/formats/KaloRegistration.h"

#include <gtest/gtest.h>

namespace
{
class ImagingTypes : public testing::Environment
{
public:
    void SetUp() override
    {
        quarnet::LoadTemperatureSettings();
        quarnet::RegisterBuiltinTypes();
        quarnet::RegisterVendorTypes();
        quarnet::RegisterVendorVisualTypes();
    }
};
[[maybe_unused]] testing::Environment* const g_types = testing::AddGlobalTestEnvironment(new ImagingTypes);
} // namespace
