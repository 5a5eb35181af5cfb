// Detection and the load dispatcher over the test types: extension first, then content; the S0073
// text for whatever is not read; file titles, dead-pixel maps and the shell's extension list.
#include "kalo/core/Thermo.h"
#include "kalo/tests/StubKaloType.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace quarnet;
using namespace quarnet::test;

// Fixtures are also handed to SaveFuzzSeed under this folder, so the cases tested here can serve
// the load fuzzer as seeds.
const char kCorpus[] = "libs/kalo/fuzz/corpus/kalo_load";
const char kNotRecognised[] = "The format of selected images is not recognized.";

// Writes the bytes under the given name and returns the full path. The file lies in the caller's
// temporary folder, so the TempDir must outlive every use of the path.
CString WriteFixture(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    ByteBuilder b;
    b.Raw(bytes);
    b.WriteFile(dir.File(name));
    return CString(dir.File(name).c_str());
}

TEST(KaloLoadTest, DetectionTriesTheExtensionsTypesFirstThenContent)
{
    TempDir dir;
    const auto linear = LinearImage(2, 2, {2731, 2732, 2733, 2734});
    const auto noExt = LinearImage(2, 2, {1, 2, 3, 4}, "AB12", kLinearCameraId, "LIN2TEST");
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
        ETPicFileType byExtension;
        ETPicFileType byContent;
    };
    // The two columns differ where the extension does not lead to the type: detection by extension
    // alone gives kNoType, while the probe goes on to the content and finds it. The capitals in
    // b.LINT do not matter here, unlike in the shell's list tested last.
    const Case cases[] = {
        {"a.lin", &linear, kLinearTypeId, kLinearTypeId},
        {"b.LINT", &linear, kLinearTypeId, kLinearTypeId},
        {"c.lin2", &linear, kNoType, kLinearTypeId},           // misleading extension
        {"d.xyz", &linear, kNoType, kLinearTypeId},            // no type takes the extension
        {"e", &noExt, kNoExtensionTypeId, kNoExtensionTypeId}, // a list beginning with ';'
    };
    for (const Case& c : cases)
    {
        const CString path = WriteFixture(dir, c.name, *c.bytes);
        EXPECT_EQ(DetectFileTypeByExtension(path), c.byExtension) << c.name;
        EXPECT_EQ(CKalo::IsThermoPicture(path, CKalo::dmProbe), c.byContent) << c.name;
        auto thermo = CThermo::Create();
        CString error;
        // Load must succeed even where the extension gave no type, and it records the type found
        // by content. The title keeps the extension.
        EXPECT_TRUE(CKalo::Load(thermo, path, CKalo::lfPixels, &error, nullptr)) << c.name << ": " << error.GetString();
        EXPECT_EQ(thermo->m_typeId, c.byContent) << c.name;
        EXPECT_STREQ(thermo->m_fileTitle, c.name);
        EXPECT_TRUE(thermo->m_presence & CThermo::pfFileTitle);
        SaveFuzzSeed(kCorpus, c.name, *c.bytes);
    }

    CFile file;
    ASSERT_TRUE(file.Open(WriteFixture(dir, "f.lin", linear), CFile::modeRead));
    // Compared by address: detection returns the registered type object itself.
    EXPECT_EQ(FindTypeByContent(file), &LinearType());
}

TEST(KaloLoadTest, UnreadableFilesGiveTheNotRecognisedText)
{
    TempDir dir;
    // A fixed seed gives the same noise on every run.
    std::mt19937 random(6);
    std::vector<uint8_t> noise(200);
    for (uint8_t& byte : noise)
        byte = static_cast<uint8_t>(random());
    auto header = LinearImage(4, 4, std::vector<uint16_t>(16, 3000));
    // One file ends after 20 bytes; the next lacks only its last byte, half of the sixteenth
    // pixel.
    const std::vector<uint8_t> truncatedHeader(header.begin(), header.begin() + 20);
    const std::vector<uint8_t> truncatedPixels(header.begin(), header.end() - 1);
    // The header claims 65535 x 65535 = 4294836225 pixels but one follows. At two bytes each the
    // size no longer fits 32 bits, so neither the product nor the missing data may lead to a
    // successful load.
    auto hugeSize = LinearImage(0xFFFF, 0xFFFF, {1});
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty.lin", {}},
        {"noise.lin", noise},
        {"header.lin", truncatedHeader},
        {"pixels.lin", truncatedPixels},
        {"huge.lin", hugeSize},
        {"broken.brk", LinearImage(1, 1, {0}, "AB12", kLinearCameraId, "BROKEN!!")}, // recognised, never read
        {"throws.lin", {'T', 'H', 'R', 'O', 'W', '!', '!', '!'}},                    // its recogniser throws
    };
    for (const auto& c : cases)
    {
        const CString path = WriteFixture(dir, c.name, c.bytes);
        auto thermo = CThermo::Create();
        // Old text in the caller's string must be replaced, not kept or extended.
        CString error = "left over";
        int visual = -1;
        EXPECT_FALSE(CKalo::Load(thermo, path, CKalo::lfPixels, &error, &visual)) << c.name;
        EXPECT_EQ(error, kNotRecognised) << c.name;
        // A failed load leaves no pixels behind, not even for the file that lacks a single byte.
        EXPECT_EQ(thermo->m_raw, nullptr) << c.name;
        SaveFuzzSeed(kCorpus, c.name, c.bytes);
    }
    // The type that failed keeps its own text for whoever asks it.
    EXPECT_EQ(BrokenType().GetLastError(), "Broken by design.");

    auto thermo = CThermo::Create();
    // Error text and visual flag are both optional: null pointers must be accepted on failure too.
    EXPECT_FALSE(CKalo::Load(thermo, CString(dir.File("absent.lin").c_str()), CKalo::lfPixels, nullptr, nullptr));
    EXPECT_EQ(CKalo::IsThermoPicture(CString(dir.File("absent.lin").c_str()), CKalo::dmLoad), kNoType);
    EXPECT_EQ(DetectFileTypeByExtension(""), kNoType);
}

TEST(KaloLoadTest, AFileThatCannotBeReadIsNamedWithTheReasonAndNeverWaitedOn)
{
    TempDir dir;
    const auto linear = LinearImage(2, 2, {2731, 2732, 2733, 2734});
    const CString good = WriteFixture(dir, "good.lin", linear);
    // Opening a FIFO for reading normally blocks until a writer comes. None does here, so a load
    // that simply opened it would hang the test instead of failing it.
    ASSERT_EQ(0, ::mkfifo(dir.File("fifo.lin").c_str(), 0600));
    std::filesystem::create_directory(dir.File("folder.lin"));
    // A link to a regular file is followed and loads like its target; only what the name leads to
    // counts.
    std::filesystem::create_symlink(good.GetString(), dir.File("link.lin"));
    const CString locked = WriteFixture(dir, "locked.lin", linear);
    ::chmod(locked.GetString(), 0);
    // The superuser reads files whatever their bits say.
    const bool lockHolds = ::access(locked.GetString(), R_OK) != 0;
    struct Case
    {
        const char* name;
        const char* reason; // null: it loads
    };
    const Case cases[] = {
        {"fifo.lin", "it is not a regular file"},
        {"folder.lin", "Is a directory"},
        {"absent.lin", "No such file or directory"},
        {"locked.lin", "Permission denied"},
        {"link.lin", nullptr},
    };
    for (const Case& c : cases)
    {
        // When access shows that the mode bits do not hold this user back, the file would load and
        // the expected reason would be wrong.
        if (std::strcmp(c.name, "locked.lin") == 0 && !lockHolds)
            continue;
        const CString path(dir.File(c.name).c_str());
        auto thermo = CThermo::Create();
        CString error;
        const BOOL loaded = CKalo::Load(thermo, path, CKalo::lfPixels, &error, nullptr);
        if (!c.reason)
        {
            EXPECT_TRUE(loaded) << c.name << ": " << error.GetString();
            continue;
        }
        EXPECT_FALSE(loaded) << c.name;
        // Unlike content nobody recognises, a file that cannot be read is reported with its full
        // path and the reason, for example: The file "<folder>/absent.lin" cannot be read: No such
        // file or directory.
        EXPECT_EQ(error, CString("The file \"") + path + "\" cannot be read: " + c.reason + ".") << c.name;
        EXPECT_EQ(thermo->m_raw, nullptr) << c.name;
        // Detection alone has no error text to fill: it reports no type, and it must not wait on
        // the FIFO either.
        EXPECT_EQ(CKalo::IsThermoPicture(path, CKalo::dmLoad), kNoType) << c.name;
    }
    ::chmod(locked.GetString(), 0600);
}

TEST(KaloLoadTest, DeadPixelMapOfTheSerialNumberIsAppliedWhenPixelsAreRead)
{
    TempDir dir;
    std::vector<uint16_t> raw(14, 0);
    // Pixels 9 and 13 are the good neighbours of the gap that the camera's map marks as dead, 10
    // to 12.
    raw[9] = 100;
    raw[13] = 200;
    // The serial is in lower case, yet the map of camera AB12 is found.
    const CString path = WriteFixture(dir, "dpm.lin", LinearImage(14, 1, raw, "ab12"));
    // Without lfPixels the raw data is still loaded, but the gap keeps its zeros. With it the gap
    // is filled linearly, rising by (200 - 100) / 4 = 25 per pixel: 125, 150, 175.
    for (const unsigned flags : {unsigned(CKalo::lfPixels), 0u})
    {
        auto thermo = CThermo::Create();
        ASSERT_TRUE(CKalo::Load(thermo, path, flags, nullptr, nullptr));
        const std::vector<uint16_t> tail(thermo->m_raw + 9, thermo->m_raw + 14);
        if (flags & CKalo::lfPixels)
            EXPECT_EQ(tail, (std::vector<uint16_t>{100, 125, 150, 175, 200}));
        else
            EXPECT_EQ(tail, (std::vector<uint16_t>{100, 0, 0, 0, 200}));
    }
}

TEST(KaloLoadTest, LongFileNamesAreCutTo259CharactersInTheTitle)
{
    // A type that succeeds without touching the disk: file names longer than the system allows
    // still reach the title code.
    struct CAlwaysLoads : public StubKaloType<>
    {
        using StubKaloType<>::Load;
        // Overriding one Load would hide the base's other overloads, hence the using declaration
        // above.
        BOOL Load(CThermo*, const CString&, unsigned) override { return TRUE; }
    } type;
    // With its extension the name has 304 characters. The title takes the last part of the path
    // and is cut to 259, so it begins with n and not with the folder.
    const std::string name(300, 'n');
    auto thermo = CThermo::Create();
    int visual = -1;
    ASSERT_TRUE(LoadWithType(&type, thermo, CString(("/no/such/" + name + ".lin").c_str()), 0, nullptr, &visual));
    EXPECT_EQ(std::strlen(thermo->m_fileTitle), 259u);
    EXPECT_EQ(std::string(thermo->m_fileTitle, 8), "nnnnnnnn");
    EXPECT_EQ(visual, 0); // the file cannot be opened again: no capabilities
    // Without a type there is nothing to load with: the call fails instead of using the null
    // pointer.
    EXPECT_FALSE(LoadWithType(nullptr, thermo, "x.lin", 0, nullptr, nullptr));
}

TEST(KaloLoadTest, ShellExtensionListIsExactAndCaseSensitive)
{
    // The whole extension must match, with its dot and in lower case: .ir is refused although .irs
    // is known. The list does not follow the registered types either, since .lin loads in the
    // tests above and is still unknown here.
    const std::pair<const char*, BOOL> cases[] = {
        {".irs", TRUE},  {".ircomp", TRUE}, {".zvki", TRUE}, {".zvkimage", TRUE}, {".tcqm", TRUE},
        {".IRS", FALSE}, {"irs", FALSE},    {".ir", FALSE},  {"", FALSE},         {".lin", FALSE},
    };
    for (const auto& [extension, known] : cases)
        EXPECT_EQ(IsThermoFileExtension(extension), known) << extension;
}

} // namespace
