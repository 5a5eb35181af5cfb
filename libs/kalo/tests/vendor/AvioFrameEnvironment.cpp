// Registers the Avio TVS frame types, the line-scanner type and their cameras before the first
// type lookup of the vendor test program.
#include "kalo/formats/avio_dias/KaloCameraLSF.h"
#include "kalo/formats/avio_dias/KaloCameraTVS.h"
#include "kalo/tests/vendor/AvioFrameTypes.h"
#include "kalo/types/KaloRegistry.h"

#include <gtest/gtest.h>

namespace quarnet::test
{

CKaloTypeTVS100& Tvs100()
{
    // The object is built at the first call and lives until the program ends, so SetUp registers
    // the very instance that later callers of this accessor get. The three accessors below work
    // the same way.
    static CKaloTypeTVS100 type;
    return type;
}

CKaloTypeTVS2000& Tvs2000()
{
    static CKaloTypeTVS2000 type;
    return type;
}

CKaloTypeTVS2000i& Tvs2000i()
{
    static CKaloTypeTVS2000i type;
    return type;
}

CKaloTypeLSF& LineScanner()
{
    static CKaloTypeLSF type;
    return type;
}

} // namespace quarnet::test

namespace
{
class AvioFrameEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        using namespace quarnet;
        // Static, so that the addresses given to RegisterObject stay valid after SetUp returns.
        static CKaloCameraTVS100 tvs100;
        static CKaloCameraTVS2000MK2 tvs2000;
        static CKaloCameraTVS2000MK1 tvs2000i;
        static CKaloCameraLSF lineScanner;
        for (super_base* object :
             std::initializer_list<super_base*>{&tvs100, &tvs2000, &tvs2000i, &lineScanner, &test::Tvs100(),
                                                &test::Tvs2000(), &test::Tvs2000i(), &test::LineScanner()})
            RegisterObject(object);
    }
};

// GoogleTest takes ownership of the environment and runs its SetUp inside RUN_ALL_TESTS before the
// first test, when static initialisation is over.
[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new AvioFrameEnvironment);
} // namespace
