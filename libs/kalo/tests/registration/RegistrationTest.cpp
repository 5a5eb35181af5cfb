// The order of the registry after start-up: it decides which type detection tries first, which
// sequence factory reads a file, and how cameras are listed.
#include "kalo/formats/KaloRegistration.h"
#include "kalo/formats/avio_dias/KaloSqDIAS.h"
#include "kalo/formats/avio_dias/KaloSqTVS.h"
#include "kalo/formats/flir_nec/KaloSqFLIR_OCX.h"
#include "kalo/formats/flir_nec/KaloSqFlirFFF.h"
#include "kalo/formats/flir_nec/KaloSqNEC.h"
#include "kalo/formats/other/KaloSqIRCamerasSBF.h"
#include "kalo/formats/other/KaloSqJenoptikIRB.h"
#include "kalo/formats/other/KaloSqOptris.h"
#include "kalo/formats/other/VisualTypeSAT.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloCamera.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloSqCandid.h"
#include "kalo/types/KaloType.h"
#include "kalo/types/VisualType.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

namespace quarnet
{
namespace
{

// The registry holds cameras, types and sequence factories together. The walk picks out the types
// and keeps their relative order, which the order test relies on.
std::vector<int> RegisteredTypeIds()
{
    std::vector<int> ids;
    ForEachRegistered<CKaloType>([&](CKaloType* type) { ids.push_back(type->GetId()); });
    return ids;
}

// Goes through the enumeration that fills a caller's vector, so the order checked is the one a
// caller listing cameras receives.
std::vector<int> RegisteredCameraIds()
{
    std::vector<CKaloCamera*> cameras;
    EnumRegisteredCameras(cameras);
    std::vector<int> ids;
    for (CKaloCamera* camera : cameras)
        ids.push_back(camera->GetId());
    return ids;
}

TEST(Registration, ImageTypesStandInDetectionOrder)
{
    // Vendor readers first (last registered first), then the own formats, then the types with
    // order key 1 (the FLIR image component after every reader of FLIR files), grey-scale last.
    const std::vector<int> expected = {26, 32, 24, 34, 16, 15, 35, 33, 17, 23, 29, 30,  31,  28,  25,  36,  10, 11, 21,
                                       20, 37, 3,  7,  2,  8,  4,  1,  5,  13, 9,  202, 201, 200, 203, 204, 12, 19, 6};
    // Whole vectors are compared, so a type that is present but has moved by one place fails too.
    EXPECT_EQ(RegisteredTypeIds(), expected);

    // The names are gathered through the other accessor, GetRegisteredTypes, so both ways of
    // walking the types must agree. They match the identifiers place by place: 26 is Zynus, 32 is
    // TESTO_T890, and 6 at the end is GrayScale.
    std::vector<CString> names;
    for (CKaloType* type : GetRegisteredTypes())
        names.push_back(type->GetName());
    const std::vector<CString> expectedNames = {
        "Zynus",        "TESTO_T890", "TESTO_T880",   "SAT_JPEG",    "SAT2",          "SAT1",       "OPTRIS_TIFF",
        "OPTRIS",       "NEC-San-ei", "JENOPTIK_IRB", "IRISYS",      "IRCAMERAS_SBF", "Delcaro",    "Ostrane",
        "Vomtar",       "Viroka",     "IR-Brisavo",   "IR-Lumivar",  "FLIR_FFF",      "FLIR_AFF",   "DALI",
        "TVS8500",      "TVS700",     "TVS600",       "TVS2000MK-I", "TVS2000MK-II",  "TVS100",     "Linescanner",
        "IRDx",         "DIAS",       "SAMPLE",       "Universal",   "E-Map",         "SuperFrame", "Composition",
        "IR-Brisavo-T", "FLIR",       "GrayScale"};
    EXPECT_EQ(names, expectedNames);
}

TEST(Registration, CamerasAreListedInRegistryOrder)
{
    // Camera 6 comes last because of its order key of 1000. The others all have key 0, so their
    // places follow from registration, and moving a registration call changes this list.
    const std::vector<int> expected = {43, 38, 35, 25,   21, 24, 23, 22, 46, 40, 39, 37, 28,   27,   34,   45,
                                       5,  42, 36, 31,   12, 10, 11, 33, 32, 47, 3,  30, 26,   7,    2,    8,
                                       4,  1,  44, 1002, 19, 18, 17, 16, 15, 14, 9,  13, 1001, 1000, 1003, 6};
    EXPECT_EQ(RegisteredCameraIds(), expected);
}

TEST(Registration, SequenceFactoriesAreAskedInRegistryOrder)
{
    // The FLIR file-format reader is asked for "seq" files before the FLIR image component.
    struct Expected
    {
        // A function for each row, since every row asks about a different class. Lambdas without
        // captures convert to this plain pointer.
        bool (*is)(CKaloSq::factory*);
        const char* extension;
        // Factories with key 1 stand behind all those with key 0.
        int key;
    };
    // The first "seq" row compares typeid because dynamic_cast would also accept a derived class,
    // and a second factory of the same reader stands just before it. The extension alone could not
    // tell the rows apart either, as "seq" occurs twice.
    const Expected expected[] = {
        {[](CKaloSq::factory* f) { return dynamic_cast<CKaloSqNEC_SVX::factory*>(f) != nullptr; }, "svx", 0},
        {[](CKaloSq::factory* f) { return dynamic_cast<CKaloSqNEC::factory*>(f) != nullptr; }, "svt", 0},
        {[](CKaloSq::factory* f) { return dynamic_cast<CKaloSqJenoptikIRB::factory*>(f) != nullptr; }, "irb", 0},
        {[](CKaloSq::factory* f) { return dynamic_cast<CKaloSqIRCamerasSBF::factory*>(f) != nullptr; }, "img", 0},
        {[](CKaloSq::factory* f) { return dynamic_cast<CKaloSqFlirFFF::factory2*>(f) != nullptr; }, "fcf", 0},
        {[](CKaloSq::factory* f) { return typeid(*f) == typeid(CKaloSqFlirFFF::factory); }, "seq", 0},
        {[](CKaloSq::factory* f) { return dynamic_cast<CKaloSqTVS::factory*>(f) != nullptr; }, "tvs", 0},
        {[](CKaloSq::factory* f) { return dynamic_cast<CKaloSqDIASx::factory*>(f) != nullptr; }, "irdx", 0},
        {[](CKaloSq::factory* f) { return dynamic_cast<CKaloSqDIAS::factory*>(f) != nullptr; }, "ird", 0},
        {[](CKaloSq::factory* f) { return dynamic_cast<CKaloSqCandid::factory*>(f) != nullptr; }, "irs", 0},
        {[](CKaloSq::factory* f) { return dynamic_cast<CKaloSqOptris::factory*>(f) != nullptr; }, "ravi", 1},
        {[](CKaloSq::factory* f) { return dynamic_cast<CKaloSqFLIR_OCX::factory*>(f) != nullptr; }, "seq", 1},
    };
    std::vector<CKaloSq::factory*> factories;
    ForEachRegistered<CKaloSq::factory>([&](CKaloSq::factory* f) { factories.push_back(f); });
    // Must stop the test on a mismatch, since the loop uses the index of one list in the other.
    ASSERT_EQ(factories.size(), std::size(expected));
    for (size_t i = 0; i < factories.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(expected[i].is(factories[i]));
        EXPECT_EQ(factories[i]->GetExtension(), expected[i].extension);
        EXPECT_EQ(factories[i]->GetOrderKey(), expected[i].key);
    }
    // The filter text follows the factory order and keeps duplicates, so "*.seq" appears twice.
    EXPECT_EQ(CKaloSqManager::EnumExtensions(),
              "*.svx;*.svt;*.irb;*.img;*.fcf;*.seq;*.tvs;*.irdx;*.ird;*.irs;*.ravi;*.seq");
}

// The vendor readers are not there yet: their factories take no file, so a file of theirs is
// found to be no sequence rather than opened by the wrong reader.
TEST(Registration, NoFactoryTakesAFileItCannotRead)
{
    test::TempDir dir;
    // Eleven extensions cover the twelve factories, because "seq" belongs to two of them.
    for (const char* extension : {"svx", "svt", "irb", "img", "fcf", "seq", "tvs", "irdx", "ird", "irs", "ravi"})
    {
        const std::string path = dir.File(std::string("recording.") + extension);
        test::ByteBuilder b;
        // 4096 equal bytes: the file is neither empty nor tiny, and only its name suggests a
        // recording.
        b.Raw(std::vector<uint8_t>(4096, 0x5A));
        b.WriteFile(path);
        // The refusal has to come from the content, not the extension: NecRecordingTest passes a
        // real "irs" recording to the same call and gets a factory.
        EXPECT_EQ(CKaloSqManager::IsSequence(path.c_str()), nullptr) << extension;
    }
}

TEST(Registration, EveryObjectIsRegisteredOnce)
{
    const std::vector<super_base*>& objects = GetRegisteredObjects();
    // The separate counts show which kind has changed when the total below no longer fits.
    EXPECT_EQ(RegisteredTypeIds().size(), 38u);
    EXPECT_EQ(RegisteredCameraIds().size(), 48u);
    // 48 cameras, 38 types and 12 sequence factories.
    EXPECT_EQ(objects.size(), 98u);
}

TEST(Registration, SecondCallsChangeNothing)
{
    // Copies, not references: the accessor returns the registry's own list, and comparing that
    // with itself would pass whatever the calls below did.
    const std::vector<super_base*> before = GetRegisteredObjects();
    const std::vector<CVisualType*> visualBefore = GetVisualTypes();
    RegisterBuiltinTypes();
    RegisterVendorTypes();
    RegisterVendorVisualTypes();
    // The built-in types are registered once more after the vendors', so a repeat is also tried
    // out of the start-up order.
    RegisterBuiltinTypes();
    // The elements are pointers, so replacing an object by an equal new one would fail as well as
    // adding one.
    EXPECT_EQ(GetRegisteredObjects(), before);
    EXPECT_EQ(GetVisualTypes(), visualBefore);
}

TEST(Registration, VendorVisualTypesFollowTheLibrarysOwn)
{
    const std::vector<CVisualType*>& types = GetVisualTypes();
    // Guards the fixed indices below.
    ASSERT_EQ(types.size(), 5u);
    EXPECT_NE(dynamic_cast<CVisualTypeAdded*>(types[0]), nullptr);
    EXPECT_NE(dynamic_cast<CVisualTypeZVKI*>(types[1]), nullptr);
    EXPECT_NE(dynamic_cast<CVisualTypeSAT_CCD*>(types[2]), nullptr);
    EXPECT_NE(dynamic_cast<CVisualTypeSAT_CCD2*>(types[3]), nullptr);
    EXPECT_NE(dynamic_cast<CVisualTypeSAT_6000*>(types[4]), nullptr);
    // Five types yield three entries, and the repeated "ccd" is kept.
    EXPECT_EQ(EnumVisualExtensions(), "ccd;ccd;sat");
}

TEST(Registration, LookupsReachTypesBehindOthersAndFallBackToTheGenericCamera)
{
    // Type 12 shares its recogniser with type 10, which detection meets first; its identifier
    // still finds it.
    CKaloType* brisavoT = CKalo::GetType(12);
    // Stops here on a failed lookup, because the next lines use the pointer.
    ASSERT_NE(brisavoT, nullptr);
    EXPECT_EQ(brisavoT->GetName(), "IR-Brisavo-T");
    EXPECT_EQ(brisavoT->GetOrderKey(), 1);
    // No type has identifier 14, and a type lookup answers null, with no generic type in its
    // place.
    EXPECT_EQ(CKalo::GetType(14), nullptr);

    // Identifiers 20, 29 and 41 have no camera record.
    for (ECameraId missing : {20, 29, 41})
    {
        EXPECT_EQ(CKalo::GetCamera(missing, FALSE), nullptr) << missing;
        // With TRUE the same lookup gives the generic camera. It reports its own identifier, not
        // the one asked for, so a caller that must keep the original number has to hold on to it.
        CKaloCamera* fallback = CKalo::GetCamera(missing, TRUE);
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(fallback->GetId(), kCameraAny);
    }
    // The two cameras no type produces are still found.
    EXPECT_NE(CKalo::GetCamera(43, FALSE), nullptr);
    EXPECT_NE(CKalo::GetCamera(44, FALSE), nullptr);
    // The key leads to the same record as identifier 37 in the camera catalogue.
    EXPECT_EQ(FindCameraByKey("CAMERA_NEC_92XX")->GetId(), 37);
}

} // namespace
} // namespace quarnet
