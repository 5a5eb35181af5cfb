// The registry's order and lookups, over the types and cameras the test environment registered.
#include "kalo/tests/StubKaloType.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloCamera.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloType.h"

#include <gtest/gtest.h>

namespace
{
using namespace quarnet;
using namespace quarnet::test;

// A new object goes in front of those with the same key and behind those with a lower key. The
// four key-0 types therefore come out in reverse order of registration, and the key-1 type stays
// last although it was registered first.
TEST(RegistryTest, LaterRegistrationsStandFirstAndHigherKeysLast)
{
    std::vector<ETPicFileType> ids;
    for (CKaloType* type : GetRegisteredTypes())
        ids.push_back(type->GetId());
    // Registered: late key 1 first, then linear, no-extension, broken, calibrated with key 0.
    EXPECT_EQ(ids, (std::vector<ETPicFileType>{kCalibratedTypeId, kBrokenTypeId, kNoExtensionTypeId, kLinearTypeId,
                                               kLateKeyTypeId}));

    std::vector<CString> keys;
    std::vector<CKaloCamera*> cameras;
    EnumRegisteredCameras(cameras);
    for (CKaloCamera* camera : cameras)
        keys.push_back(camera->GetKey());
    EXPECT_EQ(keys, (std::vector<CString>{"CAMERA_LIN7", "CAMERA_SAMPLE", "CAMERA_ANY", "CAMERA_LIN7_LATE"}));
}

TEST(RegistryTest, TypesRegisteredAfterTheFirstLookupAreNotSeen)
{
    // This lookup makes sure the type list is already built before the new type is registered;
    // without it the result would depend on which tests ran earlier.
    ASSERT_NE(CKalo::GetType(kLinearTypeId), nullptr);
    // Static because its address is handed to the registry, which lives on after this test
    // returns.
    static StubKaloType<> late; // id 77, "Stub"
    const size_t objects = GetRegisteredObjects().size();
    RegisterObject(&late);
    RegisterObject(&late); // an object already registered is not inserted twice
    // The object list does grow, by one for the two calls; only the lookups by id and name keep to
    // the earlier list.
    EXPECT_EQ(GetRegisteredObjects().size(), objects + 1);
    EXPECT_EQ(CKalo::GetType(77), nullptr);
    EXPECT_EQ(FindTypeByExactName("Stub"), nullptr);
}

TEST(RegistryTest, CameraLookupFallsBackToTheGenericCameraOnlyWhenAsked)
{
    struct Case
    {
        ECameraId id;
        BOOL fallback;
        const char* key; // null: no camera
    };
    const Case cases[] = {
        {kLinearCameraId, FALSE, "CAMERA_LIN7"}, // the key-0 record stands before the key-1 one
        {999, TRUE, "CAMERA_ANY"},
        {999, FALSE, nullptr},
        {kCameraAny, FALSE, "CAMERA_ANY"},
        {kNoCamera, FALSE, nullptr},
    };
    for (const Case& c : cases)
    {
        CKaloCamera* camera = CKalo::GetCamera(c.id, c.fallback);
        // A missing camera is turned into text, so null and non-null results go through one
        // comparison and a failure prints readably.
        EXPECT_EQ(camera ? camera->GetKey() : CString("(none)"), c.key ? c.key : "(none)") << c.id;
    }
    EXPECT_EQ(FindCameraByKey("CAMERA_SAMPLE"), CKalo::GetCamera(kCameraSample, FALSE));
    // Keys are compared with case.
    EXPECT_EQ(FindCameraByKey("camera_sample"), nullptr);
}

TEST(RegistryTest, TypeLookupsByIdAndName)
{
    EXPECT_EQ(CKalo::GetType(kNoType), nullptr);
    EXPECT_EQ(CKalo::GetType(12345), nullptr);
    EXPECT_EQ(CKalo::GetType(kLinearTypeId), &LinearType());
    // This lookup ignores case and returns an id, with kNoType for no match; the exact one
    // compares with case and returns the object or null.
    EXPECT_EQ(FindTypeByName("composition"), kLateKeyTypeId);
    EXPECT_EQ(FindTypeByName("nothing"), kNoType);
    EXPECT_EQ(FindTypeByExactName("composition"), nullptr);
    EXPECT_EQ(FindTypeByExactName("Composition"), &LateKeyType());
}

TEST(RegistryTest, CameraIdsLeaveOutPseudoCamerasUnlessAllAreWanted)
{
    std::set<ECameraId> real;
    AddCameraIds(real, FALSE);
    // Two registered cameras share kLinearCameraId, and the set holds that id once.
    EXPECT_EQ(real, (std::set<ECameraId>{kLinearCameraId}));
    std::set<ECameraId> all;
    AddCameraIds(all, TRUE);
    EXPECT_EQ(all, (std::set<ECameraId>{kLinearCameraId, kCameraAny, kCameraSample}));
}

TEST(RegistryTest, TemperatureKeyNames)
{
    // Index 0 is the key's path, 1 and 2 are names of values, and an index outside that range on
    // either side gives an empty string.
    const std::pair<int, const char*> cases[] = {
        {0, "SOFTWARE\\Vantrel\\Common\\Temperature"}, {1, "Unit"}, {2, "Precision"}, {3, ""}, {-1, ""}};
    for (const auto& [which, name] : cases)
        EXPECT_EQ(GetKaloRegistry()->GetKeyName(which), name) << which;
}

} // namespace
