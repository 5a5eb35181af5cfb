// The VarioCAM type, camera and sequence reader in a process of their own: the registry is built
// once per process. The resolution-enhancement library is looked for in a folder without it, so
// every enhanced file takes the path of a missing library.
#include "kalo/formats/other/KaloCameraJenoptikVarioCAM.h"
#include "kalo/formats/other/KaloSqJenoptikIRB.h"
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
        static CKaloSqJenoptikIRB::factory sequences;
        for (super_base* object : std::initializer_list<super_base*>{&camera, &test::Irb(), &sequences})
            RegisterObject(object);
        SetVarioCamEnhancementFolder(QUARNET_IRB_ENHANCEMENT_FOLDER);
    }
};

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new Environment);
} // namespace
