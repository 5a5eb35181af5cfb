// The component type is tested in a process of its own: the registry is built once per process,
// so the type, its sequence factory and its camera are registered here before the first lookup,
// with the order key the program gives them. COM is started for the process; each test that wants
// the component registers the fake for its own scope.
#include "com/Activation.h"
#include "kalo/formats/flir_nec/KaloCameraFLIR.h"
#include "kalo/formats/flir_nec/KaloSqFLIR_OCX.h"
#include "kalo/formats/flir_nec/KaloTypeFLIR_OCX.h"
#include "kalo/types/KaloRegistry.h"

#include <gtest/gtest.h>

namespace
{
using namespace quarnet;

template <class T> class Keyed : public T
{
public:
    Keyed() { this->SetOrderKey(1); }
};

class FlirComponentTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        static CKaloCameraFLIR_OCX camera;
        static Keyed<CKaloTypeFLIR_OCX> type;
        static Keyed<CKaloSqFLIR_OCX::factory> sequences;
        RegisterObject(&camera);
        RegisterObject(&type);
        RegisterObject(&sequences);
    }
    void TearDown() override { CoUninitialize(); }
};

[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new FlirComponentTestEnvironment);
} // namespace
