// The SBF type, its camera and its sequence factory in a process of their own, whose radiometry
// library folder holds no library: every conversion takes the identity table.
#include "kalo/tests/sbf/SbfFixtures.h"

#include "kalo/formats/other/KaloCameraOtherMakes.h"
#include "kalo/formats/other/KaloSqIRCamerasSBF.h"
#include "kalo/formats/other/KaloTypeIRCamerasSBF.h"
#include "kalo/formats/other/SbfRadiometry.h"
#include "kalo/types/KaloRegistry.h"

#include <gtest/gtest.h>

namespace quarnet::test
{
CKaloTypeIRCamerasSBF& Sbf()
{
    static CKaloTypeIRCamerasSBF type;
    return type;
}
} // namespace quarnet::test

namespace
{
class Environment : public testing::Environment
{
public:
    void SetUp() override
    {
        using namespace quarnet;
        static CKaloCameraSciCam camera;
        static CKaloSqIRCamerasSBF::factory sequences;
        for (super_base* object : std::initializer_list<super_base*>{&camera, &test::Sbf(), &sequences})
            RegisterObject(object);
        SetSbfRadiometryFolder(SBF_NO_LIBRARY_FOLDER);
    }
};

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new Environment);
} // namespace
