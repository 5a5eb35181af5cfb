// Visual photos beside thermogram files: attached names with tags, the four camera naming
// conventions, the search in the thermogram's folder without regard to case, and which files
// count as pictures.
#include "kalo/core/AttachedPhoto.h"

#include "basalt/Utils.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/tests/visual/Fixtures.h"
#include "kalo/tests/visual/PhotoType.h"
#include "win/FileSystem.h"

#include <gtest/gtest.h>

namespace
{
using namespace quarnet;
using namespace quarnet::test;

CString In(const TempDir& dir, const char* name)
{
    return CString(dir.File(name).c_str());
}

TEST(AttachedPhotoTest, CameraConventionsDeriveThePhotoTitle)
{
    const struct
    {
        const char* name;
        const char* photo; // null: no convention applies
    } cases[] = {
        // The visual photo of a numbered thermogram is the next number.
        {"IR_0007.jpg", "DC_0008"},
        {"IR_0099.jpg", "DC_0100"},
        {"IR_9999.jpg", "DC_10000"},
        {"ir_12.JPG", "DC_13"},
        {"IR_99999999999999999999.jpg", "DC_100000000000000000000"},
        {"IR_.jpg", nullptr},
        {"IR_12a.jpg", nullptr},
        {"IR_0007.png", nullptr},
        // Eight characters ending in I, digits at places 1 to 6.
        {"0123456I.IRI", "0123456V"},
        {"A123456i.iri", "A123456V"},
        {"A12345xI.iri", nullptr},
        {"A1234567I.iri", nullptr},
        // Eight characters ending in IR or SR, digits at places 1 to 4.
        {"A1234xIR.jpg", "A1234xVB"},
        {"a1234bsr.JPG", "a1234bVB"},
        {"A12x4bIR.jpg", nullptr},
        // Date and time with a T; the pattern is case-sensitive.
        {"20230115-1432-T.jpg", "20230115-1432-V"},
        {"20230115-1432-t.jpg", nullptr},
        {"20230115-1432-T.JPG", nullptr},
        {"2023015-1432-T.jpg", nullptr},
        {"plain.jpg", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CString title;
        SplitName2(c.name, &title, nullptr);
        CString photo = "untouched";
        EXPECT_EQ(DeriveVisualImageName(c.name, title, &photo), c.photo ? 1 : 0);
        EXPECT_EQ(photo, c.photo ? c.photo : "untouched");
    }
    EXPECT_EQ(FindAttachedVisualImage("20230115-1432-T-t"), "20230115-1432-V-V");
    // The tag is a set of characters; one that would break the expression matches nothing.
    EXPECT_EQ(MakeVisualImagePattern("20230115-1432-V.jpg", "A-Z"), 1);
    EXPECT_EQ(MakeVisualImagePattern("20230115-1432-V.jpg", "TU"), 0);
    EXPECT_EQ(MakeVisualImagePattern("20230115-1432-T.jpg", "T]("), 0);
}

TEST(AttachedPhotoTest, AttachedNamesCarryTheirTagBehindTheBaseTitle)
{
    const struct
    {
        const char* title;
        const char* base;
        const char* tag;
    } splits[] = {
        {"A_{{photo}}", "A", "photo"},
        {"A_{{x}}_{{y}}", "A_{{x}}", "y"},
        {"_{{}}", "", ""},
        {"}}", "}}", ""},
        {"A}}", "A}}", ""},
        {"A_{{b}}c", "A_{{b}}c", ""},
        {"A_{}}", "A_{}}", ""},
        {"plain", "plain", ""},
    };
    for (const auto& s : splits)
    {
        CString base;
        CString tag;
        SplitAttachedName(s.title, &base, &tag);
        EXPECT_EQ(base, s.base) << s.title;
        EXPECT_EQ(tag, s.tag) << s.title;
    }

    EXPECT_EQ(MakeAttachedFileName("C:\\t\\A.img", "D:\\x\\P.jpg"), "C:\\t\\A_{{P}}.jpg");
    EXPECT_EQ(MakeAttachedFileName("C:\\t\\A_{{Q}}.img", "C:\\t\\B_{{P}}.jpg"), "C:\\t\\A_{{P}}.jpg");
    EXPECT_EQ(MakeAttachedFileName("/data/hall/A.irsu", "/photos/P"), "/data/hall/A_{{P}}");
}

TEST(AttachedPhotoTest, AttachedPhotoIsTheFirstPictureWithTheSameBaseTitle)
{
    TempDir dir;
    const std::vector<uint8_t> bytes{1, 2, 3};
    const CString thermo = WriteBytes(dir, "A.img", bytes);
    WriteBytes(dir, "AB.jpg", bytes);
    WriteBytes(dir, "A.iri", bytes);
    WriteBytes(dir, "A.txt", bytes);
    ASSERT_TRUE(CreateDirectory(In(dir, "A.bmp"), nullptr));
    const VisualImageTester tester(thermo);

    // Neither the thermogram, nor another title, nor a folder, nor a non-picture counts.
    CString found = "untouched";
    EXPECT_EQ(FindAttachedFile(thermo, tester, &found), 0);
    EXPECT_EQ(found, "untouched");

    // The folder's order decides between two candidates; names match without regard to case.
    WriteBytes(dir, "a_{{Photo}}.PNG", bytes);
    WriteBytes(dir, "A.jpg", bytes);
    EXPECT_EQ(FindAttachedFile(thermo, tester, &found), 1);
    EXPECT_EQ(found, In(dir, "A.jpg"));
    ASSERT_TRUE(DeleteFile(In(dir, "A.jpg")));
    EXPECT_EQ(FindAttachedFile(thermo, tester, nullptr), 1);
    EXPECT_EQ(FindVisualImageOfFile(thermo, &found), 1);
    EXPECT_EQ(found, In(dir, "a_{{Photo}}.PNG"));

    // A tagged thermogram looks for the photos of its base title.
    EXPECT_EQ(FindAttachedFile(In(dir, "A_{{other}}.img"), tester, &found), 1);
    EXPECT_EQ(found, In(dir, "a_{{Photo}}.PNG"));
}

TEST(AttachedPhotoTest, NumberedThermogramFindsTheNextNumberAsItsPhoto)
{
    TempDir dir;
    const CString thermo = WriteBytes(dir, "IR_0099.jpg", LinearImage(2, 2, {2900, 2910, 2920, 2930}));
    CString found;
    EXPECT_EQ(FindVisualImageOfFile(thermo, &found), 0);

    WriteBytes(dir, "DC_0099.jpg", EncodedPicture(4, 3, quarnet::gdi::PictureType::Jpeg));
    EXPECT_EQ(FindVisualImageOfFile(thermo, &found), 0);
    const CString photo = WriteBytes(dir, "DC_0100.jpg", EncodedPicture(4, 3, quarnet::gdi::PictureType::Jpeg));
    EXPECT_EQ(FindVisualImageOfFile(thermo, &found), 1);
    EXPECT_EQ(found, photo);

    // The date-time convention with any picture extension, found without regard to case.
    const CString dated = WriteBytes(dir, "20230115-1432-T.jpg", LinearImage(2, 2, {1, 2, 3, 4}));
    const CString visual = WriteBytes(dir, "20230115-1432-v.Png", EncodedPicture(2, 2));
    EXPECT_EQ(FindVisualImageOfFile(dated, &found), 1);
    EXPECT_EQ(found, visual);
}

TEST(AttachedPhotoTest, PictureFilesByExtensionOrByContent)
{
    TempDir dir;
    const auto png = EncodedPicture(4, 3);
    SaveFuzzSeed("libs/kalo/fuzz/corpus/visual_photo", "png", png);
    SaveFuzzSeed("libs/kalo/fuzz/corpus/visual_photo", "jpeg", EncodedPicture(4, 3, quarnet::gdi::PictureType::Jpeg));
    const struct
    {
        CString path;
        int byExtension;
        int byContent;
    } cases[] = {
        {WriteBytes(dir, "photo.png", png), 1, 1},
        {WriteBytes(dir, "photo.JPEG", EncodedPicture(4, 3, quarnet::gdi::PictureType::Jpeg)), 1, 1},
        {WriteBytes(dir, "broken.png", {'n', 'o', 't'}), 1, 0},
        {WriteBytes(dir, "photo.iri", png), 0, 0},
        {WriteBytes(dir, "photo.IRI", png), 0, 0},
        {In(dir, "missing.png"), 0, 0},
        // An infrared file with an embedded photo is a picture by content only.
        {WriteBytes(dir, "scene.pho", PhotoImage(kEmbeddedPhoto, 2, 2)), 0, 1},
        {WriteBytes(dir, "plain.pho", PhotoImage(0, 2, 2)), 0, 0},
        // The extensions of the visual types count as pictures.
        {WriteBytes(dir, "scene.tvx", {1}), 1, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path.GetString());
        EXPECT_EQ(IsVisualImageFile(c.path, 0), c.byExtension);
        EXPECT_EQ(IsVisualImageFile(c.path, 1), c.byContent);
    }

    const CString list = GetVisualImageExtensions();
    EXPECT_NE(list.Find("*.PNG"), -1) << list.GetString();
    EXPECT_EQ(list.Find("GIF"), -1) << list.GetString();
    EXPECT_EQ(list.Right(12), ";*.tvx;*.tvy") << list.GetString();
    EXPECT_EQ(IsVisualImageExtension("Jpg"), 1);
    EXPECT_EQ(IsVisualImageExtension("tvy"), 1);
    EXPECT_EQ(IsVisualImageExtension("gif"), 0);
    EXPECT_EQ(IsVisualImageExtension("pn"), 0);
    EXPECT_EQ(IsVisualImageExtension(""), 0);
}

} // namespace
