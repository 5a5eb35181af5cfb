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
        for (super_base* object : std::initializer_list<super_base*>{&camera, &test::Sat1(), &zynus, &test::Zynus()})
            RegisterObject(object);
    }
};

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new Environment);
} // namespace
