// This program runs the start-up registration exactly as a host does, before any lookup: the
// temperature settings, then the three registration entry points. The registry's type cache is
// built once per process, so these tests have a program of their own. The optional Dali image
// library is the stand-in the tests build, as if installed beside the library.
#include "kalo/core/TemperatureUnit.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/formats/other/DaliLibrary.h"

#include <gtest/gtest.h>

namespace
{
class RegistrationEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        quarnet::SetDaliLibraryFolder(QUARNET_FAKE_DALI_FOLDER);
        quarnet::LoadTemperatureSettings();
        quarnet::RegisterBuiltinTypes();
        quarnet::RegisterVendorTypes();
        quarnet::RegisterVendorVisualTypes();
    }
};

[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new RegistrationEnvironment);
} // namespace
