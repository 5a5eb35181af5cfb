// The Optris, Irisys and Dali formats in a process of their own: the registry is built once per
// process, so their types, cameras and the sequence reader are registered before the first
// lookup, and the Dali image library is looked for where the tests built a stand-in of it.
#include "kalo/tests/optris_irisys_dali/Fixtures.h"

#include "kalo/formats/other/DaliLibrary.h"
#include "kalo/formats/other/KaloCameraOtherMakes.h"
#include "kalo/types/KaloRegistry.h"

#include <gtest/gtest.h>

namespace quarnet::test
{

CKaloTypeOptris& Optris()
{
    static CKaloTypeOptris type;
    return type;
}

CKaloTypeOptrisTIFF& OptrisTiff()
{
    static CKaloTypeOptrisTIFF type;
    return type;
}

CKaloTypeIrisys& Irisys()
{
    static CKaloTypeIrisys type;
    return type;
}

CKaloTypeDali& Dali()
{
    static CKaloTypeDali type;
    return type;
}

std::string FakeDaliFolder()
{
    return QUARNET_FAKE_DALI_FOLDER;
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
        static CKaloCameraIrisys irisys;
        static CKaloCameraOptris optris;
        static CKaloCameraDali dali;
        static CKaloSqOptris::factory sequences;
        for (super_base* object :
             std::initializer_list<super_base*>{&irisys, &optris, &dali, &test::Optris(), &test::OptrisTiff(),
                                                &test::Irisys(), &test::Dali(), &sequences})
            RegisterObject(object);
        SetDaliLibraryFolder(test::FakeDaliFolder().c_str());
    }
};

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new Environment);
} // namespace
