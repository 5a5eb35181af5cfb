// The SAT types in a process of their own: the registry is built once per process, so the types
// and their cameras are registered before the first lookup.
#include "kalo/tests/sat/SatFixtures.h"

#include "kalo/formats/other/KaloCameraSAT.h"
#include "kalo/types/KaloRegistry.h"

#include <gtest/gtest.h>

namespace quarnet::test
{

CKaloTypeSAT_HY6800& Sat1()
{
    static CKaloTypeSAT_HY6800 type;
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
        for (super_base* object : std::initializer_list<super_base*>{&camera, &test::Sat1()})
            RegisterObject(object);
    }
};

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new Environment);
} // namespace
