// The vendor formats are tested in a process of their own: the registry is built once per process,
// so their types and cameras are registered here before the first lookup.
#include "kalo/tests/vendor/VendorTypes.h"

#include "kalo/formats/flir_nec/KaloCameraFLIR.h"
#include "kalo/formats/flir_nec/KaloCameraNEC.h"
#include "kalo/formats/flir_nec/KaloSqFlirFFF.h"
#include "kalo/formats/flir_nec/KaloSqNEC.h"
#include "kalo/formats/tcr/KaloCameraTCR_Lumivar.h"
#include "kalo/tests/support/TestTypes.h"

#include <gtest/gtest.h>

namespace quarnet::test
{

// Built on the first call and then shared, so tests that call this work with the very object SetUp
// registers, not a copy of the type.
CKaloTypeLumivar& Lumivar()
{
    static CKaloTypeLumivar type;
    return type;
}

CKaloTypeFlirFFF& FlirFFF()
{
    static CKaloTypeFlirFFF type;
    return type;
}

CKaloTypeFlirAFF& FlirAFF()
{
    static CKaloTypeFlirAFF type;
    return type;
}

CKaloTypeNEC& Nec()
{
    static CKaloTypeNEC type(1);
    return type;
}

} // namespace quarnet::test

namespace
{
// Does its work in SetUp, which GoogleTest runs after main has started the run and before the
// first test.
class VendorTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        using namespace quarnet;
        test::RegisterTestTypes(true);
        // Registration passes the addresses of these objects, so they are static and outlive
        // SetUp; as plain locals they would be gone when the first test asks for them.
        static CKaloCameraFLIR flir;
        static CKaloCameraFLIR_OCX flirComponent;
        static CKaloCameraTCR_Lumivar lumivar;
        RegisterObject(&test::FlirAFF());
        RegisterObject(&test::FlirFFF());
        static CKaloSqFlirFFF::factory sequences;
        static CKaloSqFlirFFF::factory2 sequences2;
        RegisterObject(&sequences);
        RegisterObject(&sequences2);
        RegisterObject(&flir);
        RegisterObject(&flirComponent);
        RegisterObject(&lumivar);
        RegisterObject(&test::Lumivar());
        static CKaloCameraNEC_71XX nec71;
        static CKaloCameraNEC_91XX nec91;
        static CKaloCameraNEC_92XX_26XX nec92;
        static CKaloCameraNecAvioF30 necF30;
        static CKaloCameraNecAvioG100 necG100;
        static CKaloSqNEC::factory svt;
        static CKaloSqNEC_SVX::factory svx;
        // The eight objects have different classes, so the list names super_base* outright; a bare
        // braced list of mixed pointers would give the loop no common type. They are registered in
        // the order listed.
        for (super_base* object :
             std::initializer_list<super_base*>{&nec71, &nec91, &nec92, &necF30, &necG100, &test::Nec(), &svt, &svx})
            RegisterObject(object);
    }
};

// The initializer runs before main, in time for the run to pick the environment up. GoogleTest
// takes ownership of it and deletes it, so nothing here may do so.
[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new VendorTestEnvironment);
} // namespace
