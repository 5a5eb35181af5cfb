// The image type catalogue as the registry answers it after start-up: names, extensions,
// cameras, pixel kinds, features, parameter masks, visual capabilities, signatures, and the
// operations that some types refuse.
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"
#include "win/File.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <vector>

namespace quarnet
{
namespace
{

// The expected answers of 38 image types stand in a table, and the first test holds each
// registered type object against its row. The signature test walks the same table to find the
// types that must report no signature, so a new row takes part in both. The remaining tests pin
// answers that a fixed row cannot hold, such as those that depend on a thermogram, a file or an
// extension. The type objects come from the registry and are shared by the tests, so an error text
// left by one call stays until another call replaces it; several loops clear it before they
// provoke a refusal.
struct TypeRow
{
    ETPicFileType id;
    const char* name;
    const char* displayName;
    const char* extensions;
    const char* defaultExtension;
    std::vector<ECameraId> cameras; // the default first; empty: every registered real camera
    int pixel;
    int features; // bit n: feature n
    unsigned mask;
    int visual;
};

// Types are looked up by id, so the order of the rows has no meaning and numbers may be skipped,
// as 14, 18, 22 and 27 are. Rows may share a display name and an extension, as 24 and 32 do. The
// default extension need not be in the list beside it: type 35 lists "tiff" but defaults to
// "optris".
const TypeRow kTypes[] = {
    {1, "TVS100", "TVS100", "100", "100", {1}, 1, 3, 0xA0, 0},
    {2, "TVS600", "TVS600", "iri", "iri", {2}, 1, 3, 0xA0, 4},
    {3, "TVS8500", "TVS8500", "iri", "iri", {3}, 1, 3, 0xA0, 0},
    {4, "TVS2000MK-II", "TVS2000MK-II", "200", "200", {4}, 1, 3, 0xA0, 0},
    {5, "Linescanner", "Linescanner", "lsf", "lsf", {1002}, 1, 3, 0, 0},
    {6, "GrayScale", "GrayScale", "bmp;jpg;jpeg;tif;tiff", "irsu", {6}, 1, 3, 0, 0},
    {7, "TVS700", "IRI", "iri", "iri", {7, 26, 30, 39}, 1, 3, 0xA0, 4},
    {8, "TVS2000MK-I", "TVS2000MK-I", ";200i;dat", "200i", {8}, 1, 3, 0xA0, 0},
    {9, "DIAS", "DIAS", "ird", "ird", {9, 13, 14, 15, 16, 17, 18}, 1, 3, 0x400A0, 0},
    {10, "IR-Brisavo", "IR-Brisavo", "tc2;jpg", "tc2", {10}, 1, 3, 0xA0, 5},
    {11, "IR-Lumivar", "IR-Lumivar", "pgm", "pgm", {11}, 1, 3, 0, 0},
    {12, "IR-Brisavo-T", "IR-Brisavo-T", "tc2;jpg", "tc2", {12}, 1, 3, 0xA0, 5},
    {13, "IRDx", "IRDx", "irdx", "irdx", {19, 9, 13, 14, 15, 16, 17, 18}, 1, 3, 0x400A0, 0},
    {15, "SAT1", "SAT", "sat;mir", "sat", {22}, 1, 3, 0x1800A0, 4},
    {16, "SAT2", "SAT", "sat;mir", "sat", {23, 24, 25}, 1, 3, 0x1800A0, 4},
    {17, "NEC-San-ei", "NEC-San-ei", "sit;six;jpg", "sit", {28, 27, 37, 39, 40}, 5, 3, 0x7C00A0, 7},
    {19, "FLIR", "FLIR", "img;fff;ana;jpg;tif;flr", "img", {33}, 1, 3, 0x37C00E0, 0},
    {20, "FLIR_AFF", "FLIR_AFF", "img", "img", {32}, 1, 3, 0x37C00E0, 0},
    {21, "FLIR_FFF", "FLIR_FFF", "fff;flr;img;jpg", "fff", {32}, 1, 3, 0x37C00E0, 5},
    {23, "JENOPTIK_IRB", "VarioCam", "irb", "irb", {34}, 5, 7, 0x2C00A0, 4},
    {24, "TESTO_T880", "Testo", "bmt", "bmt", {35}, 1, 3, 0x3000A0, 5},
    {25, "Vomtar", "Halvo V", "tc2", "tc2", {36}, 1, 3, 0xA0, 5},
    {26, "Zynus", "Zynus ZIV", "ziv", "ziv", {38}, 5, 3, 0x37C00E0, 0},
    {28, "Ostrane", "Halvo O", "tc2", "tc2", {42}, 1, 3, 0xA0, 5},
    {29, "IRISYS", "IRISYS", "iri;ir5", "iri", {45}, 1, 3, 0x37C00E0, 4},
    {30, "IRCAMERAS_SBF", "WinIRC", "img", "img", {5}, 4, 3, 0x3800A0, 0},
    {31, "Delcaro", "Halvo D", "tc2", "tc2", {42}, 1, 3, 0xA0, 5},
    {32, "TESTO_T890", "Testo", "bmt", "bmt", {35}, 1, 3, 0x3000A0, 5},
    {33, "OPTRIS", "Optris", "optris", "optris", {46}, 1, 3, 0x3000A0, 5},
    {34, "SAT_JPEG", "SAT jpeg", "jpg;satm", "satm", {25, 22, 23, 24}, 1, 3, 0x1800A0, 0},
    {35, "OPTRIS_TIFF", "Optris TIFF", "tiff", "optris", {46}, 1, 3, 0x3000A0, 5},
    {36, "Viroka", "Halvo V", "tc2", "tc2", {42}, 1, 3, 0xA0, 5},
    {37, "DALI", "Dali", "jpg", "dali", {47}, 1, 3, 0x3800A0, 4},
    {200, "E-Map", "E-Map", "emf", "emf", {1000}, 1, 0, 0, 0},
    {201, "Universal", "Universal", "irsu", "irsu", {}, 1, 3, 0, 0},
    {202, "SAMPLE", "Sample", "zvkample", "zvkample", {1001}, 1, 3, 0xA0, 4},
    {203, "SuperFrame", "SuperFrame", "irsf", "irsf", {}, 1, 3, 0, 0},
    {204, "Composition", "Composition", "ircomp", "ircomp", {1003}, 1, 3, 0, 0},
};

// Throws for an unknown id instead of returning null, so that callers can chain a call onto the
// result; the exception fails the test that asked. The reference is to the registered object
// itself, not to a copy.
CKaloType& Type(ETPicFileType id)
{
    CKaloType* type = CKalo::GetType(id);
    if (!type)
        throw std::runtime_error("type not registered");
    return *type;
}

TEST(TypeCatalogue, EveryTypeAnswersItsCatalogueEntry)
{
    // A row added or removed has to be counted here too, so a type cannot drop out of the checks
    // unnoticed.
    static_assert(std::size(kTypes) == 38);
    std::set<ECameraId> realCameras;
    // This set is what a type with an empty camera list has to enumerate, which is the case for
    // rows 201 and 203.
    AddCameraIds(realCameras, FALSE);
    for (const TypeRow& row : kTypes)
    {
        SCOPED_TRACE(row.id);
        CKaloType* type = CKalo::GetType(row.id);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->GetName(), row.name);
        EXPECT_EQ(type->GetDisplayName(), row.displayName);
        CString extensions, defaultExtension;
        type->GetExtensions(nullptr, &extensions, &defaultExtension);
        EXPECT_EQ(extensions, row.extensions);
        EXPECT_EQ(defaultExtension, row.defaultExtension);

        std::set<ECameraId> cameras;
        ECameraId defaultCamera = -1;
        type->EnumCameras(cameras, &defaultCamera);
        if (row.cameras.empty())
        {
            EXPECT_EQ(defaultCamera, kNoCamera);
            EXPECT_EQ(cameras, realCameras);
        }
        else if (row.id == 200)
        {
            // The emissivity map names the generic camera and takes images of every camera.
            EXPECT_EQ(defaultCamera, kCameraAny);
            // For this type only three members of the set are sampled. The camera list in its row
            // is not compared; being non-empty, it merely keeps the row out of the branch above.
            EXPECT_TRUE(cameras.count(1003) && cameras.count(6) && cameras.count(43));
        }
        else
        {
            EXPECT_EQ(defaultCamera, row.cameras.front());
            EXPECT_EQ(cameras, std::set<ECameraId>(row.cameras.begin(), row.cameras.end()));
        }

        EXPECT_EQ(type->GetPixelValueType(nullptr), row.pixel);
        // The shift binds tighter than the mask, so a row value of 3 expects features 0 and 1
        // without 2, a value of 7 expects all three, and 0 expects none. Only bits 0 to 2 of the
        // row are looked at.
        for (int feature = 0; feature <= 2; ++feature)
            EXPECT_EQ(type->IsFeatureSupported(feature) != FALSE, (row.features >> feature & 1) != 0) << feature;
        EXPECT_EQ(type->GetEditableParameters(), row.mask);
        EXPECT_EQ(type->GetVisualCapabilities(), row.visual);
    }
}

// The table asks with a null thermogram; here the same questions are asked with a real one, whose
// state may change the answer.
TEST(TypeCatalogue, PerThermogramAnswers)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    EXPECT_EQ(Type(30).GetPixelValueType(thermo), 4);
    // The flag alone moves the answer of type 30 from 4 to 5. Its table row, asked without a
    // thermogram, also says 4.
    thermo->m_valueFlags |= CThermo::vfTemperatureMetric;
    EXPECT_EQ(Type(30).GetPixelValueType(thermo), 5);

    // A thermogram of the older Irisys kind (and no thermogram) gets the older extension.
    CString defaultExtension;
    // The list of extensions is not wanted here, so its output pointer is null; the table test
    // asks for both.
    Type(29).GetExtensions(thermo, nullptr, &defaultExtension);
    EXPECT_EQ(defaultExtension, "iri");
}

// Acceptance is a separate question from the catalogue's extension list, and the two do not always
// agree, so both need checking when a list changes.
TEST(TypeCatalogue, ExtensionsAccepted)
{
    struct Case
    {
        ETPicFileType id;
        const char* extension;
        bool accepted;
    };
    // The empty extension passes for type 8, whose list starts with an empty entry, and is refused
    // for type 1, whose list has none. Type 19 goes beyond its list: it takes "001" and an empty
    // extension, refuses "0a1", and takes "FLR" in capitals. Types 35 and 37 refuse their own
    // default extension because it is not among those listed.
    const Case cases[] = {
        {8, "", true},      {8, "dat", true},      {8, "200i", true},  {8, "200", false},
        {35, "tiff", true}, {35, "optris", false}, {37, "jpg", true},  {37, "dali", false},
        {19, "001", true},  {19, "", true},        {19, "0a1", false}, {19, "FLR", true},
        {19, "seq", false}, {33, "optris", true},  {10, "jpg", true},  {1, "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Type(c.id).AcceptsExtension(nullptr, c.extension) != FALSE, c.accepted)
            << c.id << " '" << c.extension << "'";
}

// Checks both sides: the types in the case list report exactly this signature, and every other
// type in the table reports none.
TEST(TypeCatalogue, Signatures)
{
    const CString avio = "4176696F496E667261726564496D616765"; // "AvioInfraredImage"
    struct Case
    {
        ETPicFileType id;
        int offset;
        // Counted in bytes of the file, while the text below holds two hexadecimal digits for each
        // byte: a length of 17 goes with 34 digits.
        int length;
        CString bytes;
    };
    const std::vector<Case> cases = {
        {1, 0, 6, "562D4B414C4F"},
        {4, 0, 6, "562D4B414C4F"},
        {8, 0, 6, "562D4B414C4F"},
        {2, 262, 17, avio},
        {202, 262, 17, avio},
        {3, 276, 17, avio},
        {7, 276, 17, avio},
        // The make text as 16-bit characters.
        {10, 87, 24, "005400650073006300610072007200610020004200520056"},
        {12, 87, 24, "005400650073006300610072007200610020004200520056"},
        {11, 0, 4, "50350A23"},
        {200, 1, 8, "454D49535F4D4150"},
        {201, 8, 13, "7A766B5F756E6976657273616C"},
        {203, 8, 14, "7A766B5F73757065726672616D65"},
        {204, 8, 11, "436F6D706F736974696F6E"},
    };
    std::set<ETPicFileType> withSignature;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        withSignature.insert(c.id);
        // Neither value can be a real answer, so a call that succeeds without filling them in
        // fails the comparisons below.
        int offset = -1, length = -1;
        CString bytes;
        ASSERT_TRUE(Type(c.id).GetSignature(&offset, &length, 0, &bytes));
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(bytes, c.bytes);
    }
    // A type that gains a signature fails here until it gets a case above. Offset and length are
    // passed as null, so the refusal has to work without them.
    for (const TypeRow& row : kTypes)
        if (!withSignature.count(row.id))
        {
            CString bytes;
            EXPECT_FALSE(Type(row.id).GetSignature(nullptr, nullptr, 0, &bytes)) << row.id;
        }
}

// Each refusal is checked by its text as well as its result, because callers are told the reason
// through the type's last error. Two texts occur: the message of the not-supported exception and a
// plain "Not implemented.", and which one a type gives is part of what is pinned.
TEST(TypeCatalogue, OperationsThatATypeNeverOffersSayWhy)
{
    test::TempDir dir;
    const std::string path = dir.File("image.bin");
    test::ByteBuilder b;
    b.Raw(std::vector<uint8_t>(64, 0x11));
    b.WriteFile(path);
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeReadWrite | CFile::typeBinary));
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_width = 2;
    thermo->m_height = 2;

    // The expected text is taken from the exception class at run time, so the test does not depend
    // on its wording.
    CString notSupported;
    {
        CNotSupportedException e;
        char text[512];
        e.GetErrorMessage(text, sizeof text);
        notSupported = text;
    }
    // With an empty text the comparisons below would also accept a type that refused without
    // giving a reason.
    ASSERT_FALSE(notSupported.IsEmpty());

    // These work by path only.
    for (ETPicFileType id : {9, 19})
    {
        SCOPED_TRACE(id);
        EXPECT_FALSE(Type(id).Load(thermo, file, CKaloType::lfPixels));
        EXPECT_EQ(Type(id).GetLastError(), notSupported);
        EXPECT_FALSE(Type(id).Save(thermo, file, nullptr));
        EXPECT_EQ(Type(id).GetLastError(), notSupported);
    }
    EXPECT_FALSE(Type(37).Save(thermo, file, nullptr));
    EXPECT_EQ(Type(37).GetLastError(), "Not implemented.");

    for (ETPicFileType id : {19, 20, 21, 29, 30, 34, 36, 203, 204})
    {
        // Type 19 still holds this very text from the loop above, so without clearing it the check
        // could pass on the earlier refusal.
        Type(id).SetLastError(CString());
        EXPECT_FALSE(Type(id).UpdateFileParameters(thermo, path.c_str())) << id;
        EXPECT_EQ(Type(id).GetLastError(), notSupported) << id;
    }
    for (ETPicFileType id : {24, 32, 33, 35, 37})
    {
        EXPECT_FALSE(Type(id).UpdateFileParameters(thermo, path.c_str())) << id;
        EXPECT_EQ(Type(id).GetLastError(), "Not implemented.") << id;
    }

    // Files of these types may always carry an aligned visual photo.
    for (ETPicFileType id : {2, 7, 15, 16, 29, 37, 202})
        EXPECT_EQ(Type(id).GetFileVisualCapabilities(file), 4) << id;
    // The photo capability of a file is asked separately from the type's own visual value: types 3
    // and 34 aside, type 37 answers 4 in both places, and type 34 answers 0 in both.
    EXPECT_EQ(Type(34).GetFileVisualCapabilities(file), 0);

    CString companion;
    EXPECT_TRUE(Type(9).GetCompanionExtension(&companion));
    EXPECT_EQ(companion, "hdr");
    EXPECT_FALSE(Type(13).GetCompanionExtension(&companion));
}

// The vendor types that share the "tc2" extension take no file of another kind, not even one that
// carries their signature: a load says why it failed in the reader's own words (every one of them
// has its reader now), and detection reports the file as not recognised.
TEST(TypeCatalogue, TC2VendorTypesDeclineForeignFiles)
{
    const ETPicFileType tc2Types[] = {25, 28, 31};
    test::TempDir dir;
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    for (ETPicFileType id : tc2Types)
    {
        SCOPED_TRACE(id);
        CKaloType* type = &Type(id);
        CString extension;
        // The third argument receives the default extension, which names the file, so that its
        // name suits the type under test and only its content is foreign.
        type->GetExtensions(nullptr, nullptr, &extension);
        const std::string path = dir.File("image." + std::string(extension.GetString()));
        // 600 bytes, with the type's signature where it belongs.
        std::vector<uint8_t> bytes(600, 0x20);
        // Signatures arrive as hexadecimal text, so digits 2i and 2i+1 give the byte at offset +
        // i. The second loop condition keeps a signature near the end inside the 600 bytes.
        int offset = 0, length = 0;
        CString hex;
        if (type->GetSignature(&offset, &length, 0, &hex))
            for (int i = 0; i < length && offset + i < 600; ++i)
                bytes[offset + i] = static_cast<uint8_t>(std::stoi(hex.Mid(2 * i, 2).GetString(), nullptr, 16));
        test::ByteBuilder b;
        b.Raw(bytes);
        b.WriteFile(path);

        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
        // Detection works on an open file and has to decline it; the loads further down go by
        // path, first through this type and then through the general entry point that picks a type
        // itself.
        EXPECT_EQ(type->IsThermoPicture(file, CKalo::dmLoad), kNoCamera);
        file.Close();
        // The object is shared, so a text from an earlier test could otherwise satisfy the check
        // for a reason below.
        type->SetLastError(CString());
        EXPECT_FALSE(type->Load(thermo, CString(path.c_str()), CKaloType::lfPixels));
        EXPECT_FALSE(type->GetLastError().IsEmpty());
        // Find gives -1 when the text does not occur, so this demands that the reason is something
        // other than that message.
        EXPECT_EQ(type->GetLastError().Find("is not available in this version"), -1) << type->GetLastError().GetString();

        CString error;
        EXPECT_FALSE(CKalo::Load(thermo, path.c_str(), CKalo::lfPixels, &error, nullptr));
        EXPECT_FALSE(error.IsEmpty());
    }
}

TEST(TypeCatalogue, FlirComponentImagesAreStoredInTheUniversalFormat)
{
    CKaloType* persistence = Type(19).GetPersistenceType();
    ASSERT_NE(persistence, nullptr);
    EXPECT_EQ(persistence->GetId(), kTypeUniversal);
    // Its own object, not the registered one.
    EXPECT_NE(persistence, CKalo::GetType(kTypeUniversal));
    // Order key 0 is pinned for this separate object. Type 17 shows the other case, in which a
    // type is its own persistence type.
    EXPECT_EQ(persistence->GetOrderKey(), 0);
    EXPECT_EQ(Type(17).GetPersistenceType(), &Type(17));
}

} // namespace
} // namespace quarnet
