// The VarioCAM type in a process whose enhancement-library folder holds the tests' stand-in: the
// library is looked for once per process.
#include "kalo/formats/other/KaloCameraJenoptikVarioCAM.h"
#include "kalo/formats/other/KaloTypeJenoptikIRB.h"
#include "kalo/formats/other/VarioCamEnhancement.h"
#include "kalo/types/KaloRegistry.h"

#include <gtest/gtest.h>

namespace quarnet::test
{
CKaloTypeJenoptikIRB& Irb()
{
    static CKaloTypeJenoptikIRB type;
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
        static CKaloCameraJenoptikVarioCAM camera;
        for (super_base* object : std::initializer_list<super_base*>{&camera, &test::Irb()})
            RegisterObject(object);
        SetVarioCamEnhancementFolder(QUARNET_IRB_ENHANCEMENT_FOLDER);
    }
};

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new Environment);
} // namespace
