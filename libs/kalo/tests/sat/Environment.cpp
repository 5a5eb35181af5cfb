// The SAT and Zynus types in a process of their own: the registry is built once per process, so the types
// and their cameras are registered before the first lookup.
#include "kalo/tests/sat/SatFixtures.h"

#include "kalo/formats/other/KaloCameraOtherMakes.h"
#include "kalo/formats/other/KaloCameraSAT.h"
#include "kalo/formats/other/KaloTypeZynus.h"
#include "kalo/types/KaloRegistry.h"

#include <gtest/gtest.h>

namespace quarnet::test
{

CKaloTypeSAT_HY6800& Sat1()
{
    static CKaloTypeSAT_HY6800 type;
    return type;
}

CKaloTypeSAT_HY6900& Sat2()
{
    static CKaloTypeSAT_HY6900 type;
    return type;
}

CKaloTypeSAT_JPEG& SatJpeg()
{
    static CKaloTypeSAT_JPEG type;
    return type;
}

CKaloTypeZynus& Zynus()
{
    static CKaloTypeZynus type;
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
        static CKaloCameraSAT_HY6800 camera;
        static CKaloCameraZynusZIV zynus;
        static CKaloCameraSAT_HY6900 hy6900;
        static CKaloCameraSAT_S160 s160;
        static CKaloCameraSAT_S180 s180;
        static CKaloCameraSAT_G90 g90;
        for (super_base* object : std::initializer_list<super_base*>{&camera, &test::Sat1(), &zynus, &test::Zynus(),
                                                                     &hy6900, &s160, &s180, &g90, &test::Sat2(),
                                                                     &test::SatJpeg()})
            RegisterObject(object);
    }
};

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new Environment);
} // namespace
