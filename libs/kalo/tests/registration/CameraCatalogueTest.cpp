// The camera catalogue as the registry answers it after start-up: every record's identity, size
// and lens table, the lenses that models share, and the lens of a DIAS image.
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloCamera.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quarnet
{
namespace
{

// One expected camera record. The fields stand in the order in which each kCameras row is
// initialised, so a field moved here has to move in every row as well.
struct CameraRow
{
    // The identifier the record is looked up by, which the camera must also report itself.
    ECameraId id;
    const char* key;
    const char* maker;
    // The model expected when no thermogram says more.
    const char* model;
    int width;
    int height;
    // The expected number of lenses. Zero also means that the camera must hand out a null table.
    size_t lenses;
};

// Rows ascend by identifier, with gaps at 20, 29 and 41, which have no record. Each row is looked
// up by its identifier, so this order is independent of the registry's own, which RegistrationTest
// checks.
const CameraRow kCameras[] = {
    {1, "CAMERA_TVS100", "Avio", "TVS100", 160, 120, 6},
    {2, "CAMERA_TVS600", "Avio", "TVS600", 320, 236, 6},
    {3, "CAMERA_TVS8500", "Avio", "TVS8500", 256, 236, 4},
    {4, "CAMERA_TVS2000MK2", "Avio", "TVS2000MK-II", 255, 200, 9},
    {5, "CAMERA_IRCAMERAS_SCICAM", "IRCameras", "IRC", 320, 240, 0},
    {6, "CAMERA_GRAYSCALE", "Vantrel", "GrayScale", 320, 240, 0},
    {7, "CAMERA_TVS700", "Avio", "TVS700", 320, 240, 5},
    {8, "CAMERA_TVS2000MK1", "Avio", "TVS2000MK-I", 256, 200, 9},
    {9, "CAMERA_DIAS_VIEW256", "DIAS", "PYROVIEW 256", 256, 128, 0},
    {10, "CAMERA_TCR_BRISAVO", "Halvo", "IR-Brisavo", 320, 240, 3},
    {11, "CAMERA_TCR_LUMIVAR", "Tescarra", "IR-Lumivar", 160, 120, 0},
    {12, "CAMERA_TCR_BRISAVO_T", "Halvo", "IR-Brisavo-T", 320, 240, 3},
    {13, "CAMERA_DIAS_VIEW100", "DIAS", "PYROVIEW 100", 100, 98, 0},
    {14, "CAMERA_DIAS_VIEW320", "DIAS", "PYROVIEW 320", 320, 240, 0},
    {15, "CAMERA_DIAS_LINE128", "DIAS", "PYROLINE 128", 128, 128, 0},
    {16, "CAMERA_DIAS_LINE256", "DIAS", "PYROLINE 256", 256, 128, 0},
    {17, "CAMERA_DIAS_HZK160", "DIAS", "HZK 160", 160, 160, 0},
    {18, "CAMERA_DIAS_HZK256", "DIAS", "HZK 256", 256, 128, 0},
    {19, "CAMERA_MIDAS", "Mikron-DIAS", "MIDAS", 320, 240, 0},
    {21, "CAMERA_SAT_S180", "GSAT", "S180", 320, 240, 0},
    {22, "CAMERA_SAT_HY6800", "GSAT", "6000-6800", 320, 240, 0},
    {23, "CAMERA_SAT_HY6900", "GSAT", "6900/E8/HM2/HM3", 320, 240, 0},
    {24, "CAMERA_SAT_S160", "GSAT", "S160/MinIR", 320, 240, 0},
    {25, "CAMERA_SAT_G90", "GSAT", "G90/G96/S280", 320, 240, 0},
    {26, "CAMERA_TVS200", "Avio", "TVS200", 320, 240, 1},
    {27, "CAMERA_NEC_71XX", "NEC-Avio", "NEC TH7XXX", 320, 240, 4},
    {28, "CAMERA_NEC_91XX", "NEC-Avio", "NEC TH91XX", 320, 240, 3},
    {30, "CAMERA_TVS500", "Avio", "TVS500", 320, 240, 6},
    {31, "CAMERA_TCR_BRISAVO_320", "Halvo", "IR-Brisavo-320", 320, 240, 3},
    {32, "CAMERA_FLIR", "FLIR", "FLIR", 320, 240, 0},
    {33, "CAMERA_FLIR_OCX", "FLIR", "FLIRX", 320, 240, 0},
    {34, "CAMERA_JENOPTIK_VARIOCAM", "Jenoptik", "VarioCAM", 384, 288, 16},
    {35, "CAMERA_TESTO_T880", "Testo", "Testo", 320, 240, 0},
    {36, "CAMERA_TCR_VOMTAR", "Halvo", "Vomtar", 320, 240, 0},
    {37, "CAMERA_NEC_92XX", "NEC-Avio", "NEC TH92XX/H26XX", 320, 240, 0},
    {38, "CAMERA_ZYNUS_ZIV", "Zynus", "ZIV008", 320, 240, 0},
    {39, "CAMERA_NECAVIO_F30", "NEC-Avio", "G30/F30", 320, 240, 0},
    {40, "CAMERA_NECAVIO_G100", "NEC-Avio", "F100/G100-F120/G120-R300", 320, 240, 0},
    {42, "CAMERA_TCR_OSTRANE", "Halvo", "Ostrane/Delcaro/Viroka", 320, 240, 0},
    {43, "CAMERA_ARTRAY_ARTCAM", "ARTRAY", "ARTCAM", 320, 240, 0},
    {44, "CAMERA_RAYTEK_THERMALERT_MP50", "Raytek", "Thermalert MP50", 320, 240, 0},
    {45, "CAMERA_IRISYS", "Irisys", "Irisys", 320, 240, 0},
    {46, "CAMERA_OPTRIS", "Optris", "Optris", 320, 240, 0},
    {47, "CAMERA_DALI", "Dali", "Dali", 320, 240, 0},
    {1000, "CAMERA_ANY", "Vantrel", "Any", 320, 240, 0},
    {1001, "CAMERA_SAMPLE", "Vantrel", "Sample Thermo", 320, 236, 4},
    {1002, "CAMERA_LSF", "Vantrel", "Linescanner", 500, 250, 0},
    {1003, "CAMERA_COMPOSITION", "Vantrel", "Composition", 320, 240, 0},
};

// Returns the camera's own pointer rather than a copy, so two results can be compared by address
// to see whether models share a table. The identifier must have a record, because the lookup is
// made without the fallback and its result is used at once.
const CameraLens* LensTable(ECameraId id)
{
    const CameraLens* table = nullptr;
    CKalo::GetCamera(id, FALSE)->GetLenses(nullptr, &table, nullptr);
    return table;
}

TEST(CameraCatalogue, EveryRecordAnswersItsConstants)
{
    // Adding or dropping a row stops the compilation until this number follows. RegistrationTest
    // expects the same 48 cameras.
    static_assert(std::size(kCameras) == 48);
    // A freshly created thermogram into which nothing has been loaded.
    CRefcountPtr<CThermo> plain = CThermo::Create();
    for (const CameraRow& row : kCameras)
    {
        SCOPED_TRACE(row.id);
        // FALSE turns off the fallback to the generic camera, so a missing record shows as null
        // instead of as another camera's answers.
        CKaloCamera* camera = CKalo::GetCamera(row.id, FALSE);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->GetId(), row.id);
        EXPECT_EQ(camera->GetKey(), row.key);
        EXPECT_EQ(camera->GetMaker(), row.maker);
        // Without a thermogram, and for one that carries no model data, the default model.
        EXPECT_EQ(camera->GetModel(nullptr), row.model);
        EXPECT_EQ(camera->GetModel(plain), row.model);
        EXPECT_EQ(camera->GetResolution(), CSize(row.width, row.height));
        // Only the grey-scale camera has a key other than 0. The high key is what puts it at the
        // end of the camera list.
        EXPECT_EQ(camera->GetOrderKey(), row.id == 6 ? 1000 : 0);

        // The count alone may be asked for (the optics dialog asks for it first).
        size_t count = 99;
        // The count starts at 99, which no row expects, so a camera without lenses passes only if
        // the call really writes 0.
        camera->GetLenses(nullptr, nullptr, &count);
        EXPECT_EQ(count, row.lenses);
        // Any address that is not null will do as a start value, and it is never read through. A
        // null found afterwards must therefore have been written by the call.
        const CameraLens* table = reinterpret_cast<const CameraLens*>(&count);
        camera->GetLenses(nullptr, &table, nullptr);
        // Both sides are truth values: camera 5 with 0 lenses must give null, camera 1 with 6
        // lenses must not.
        EXPECT_EQ(table == nullptr, row.lenses == 0);
    }
}

TEST(CameraCatalogue, LensTablesAreSharedWithinAModelFamilyOnly)
{
    // These checks compare addresses, so equal contents in two separate tables would not pass.
    EXPECT_EQ(LensTable(4), LensTable(8));
    EXPECT_EQ(LensTable(10), LensTable(12));
    EXPECT_EQ(LensTable(10), LensTable(31));
    // Both cameras have 320 x 236 pixels, but they list 6 and 4 lenses, so one table cannot serve
    // both.
    EXPECT_NE(LensTable(2), LensTable(1001));

    const CameraLens* tvs700 = LensTable(7);
    // A close-up lens has one fixed working distance.
    EXPECT_DOUBLE_EQ(tvs700[3].horizontalAngle, 12.0);
    EXPECT_DOUBLE_EQ(tvs700[3].nearest, 0.074);
    EXPECT_DOUBLE_EQ(tvs700[3].farthest, 0.074);
    // A farthest of -1 is no distance, so code that uses the range cannot simply compare against
    // it.
    EXPECT_DOUBLE_EQ(tvs700[0].farthest, -1.0);
    EXPECT_STREQ(LensTable(27)[3].name, "Wide Angle 55");
    EXPECT_EQ(LensTable(27)[3].code, 710004);
    EXPECT_STREQ(LensTable(34)[15].name, "640x480: Close-up 2 (0.5x)");
    // Here the far limit is a huge number instead of -1. The check asks only for the magnitude,
    // close to the top of the range of a double.
    EXPECT_GT(LensTable(34)[0].farthest, 1e300);
}

TEST(CameraCatalogue, DiasImageLensComesFromTheImagesAnglesOfView)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    // Elements 3 and 4 hold the horizontal and vertical angle. Both test values, 20.5 and 15.25,
    // are exact in a float, so they compare equal after widening to double.
    thermo->m_A[3] = 20.5f;
    // One angle of zero is enough for a refusal, although the other is set.
    thermo->m_A[4] = 0.0f;
    // Each field gets a recognisable value, so that a refused call that writes to the caller's
    // lens shows.
    CameraLens lens = {1, 2, 3, 4, "caller", 7};
    int index = 5;
    for (ECameraId id : {9, 13, 14, 15, 16, 17, 18})
    {
        SCOPED_TRACE(id);
        const CKaloCamera* camera = CKalo::GetCamera(id, FALSE);
        EXPECT_FALSE(camera->GetImageLens(thermo, &lens, &index));
        EXPECT_EQ(lens.horizontalAngle, 1);
        EXPECT_STREQ(lens.name, "caller");
        EXPECT_EQ(index, 5);
        EXPECT_FALSE(camera->GetImageLens(nullptr, &lens, &index));
    }

    thermo->m_A[4] = 15.25f;
    // The same lens and index are used again: the values left alone above must now be replaced,
    // except for the distances.
    ASSERT_TRUE(CKalo::GetCamera(13, FALSE)->GetImageLens(thermo, &lens, &index));
    EXPECT_DOUBLE_EQ(lens.horizontalAngle, 20.5);
    EXPECT_DOUBLE_EQ(lens.verticalAngle, 15.25);
    EXPECT_STREQ(lens.name, "Preset");
    EXPECT_EQ(lens.code, 0);
    EXPECT_EQ(index, 0);
    // The distances stay the caller's.
    EXPECT_EQ(lens.nearest, 3);
    EXPECT_EQ(lens.farthest, 4);
    // The index is optional, so a caller that needs only the lens may pass null.
    EXPECT_TRUE(CKalo::GetCamera(9, FALSE)->GetImageLens(thermo, &lens, nullptr));

    // Every other record knows no image lens, the MIDAS camera included.
    for (ECameraId id : {19, 1, 34, 1000})
        EXPECT_FALSE(CKalo::GetCamera(id, FALSE)->GetImageLens(thermo, &lens, &index)) << id;
}

} // namespace
} // namespace quarnet
