// Writing a thermogram's parameters into its TC2 file: only the extension segment changes, the
// file is replaced only once the new one is complete, and files that cannot take the update stay
// byte-identical.
#include "kalo/core/Thermo.h"
#include "kalo/formats/tcr/TCRDataSegments.h"
#include "kalo/formats/tcr/TCRFileUpdate.h"
#include "kalo/tests/support/TcrFixtures.h"
#include "kalo/tests/vendor/TcrTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace quarnet::test
{
namespace
{
using namespace tcr;

// Puts the parameters of one fixed thermogram into TC2 files built in memory, then reads the
// results back as raw segments, parsed fields or plain bytes. Update returns the text of the
// exception the update throws, so an empty string stands for success and a refusal is matched by a
// fragment of its message. FilesIn counts what lies in the test's folder, so a temporary file left
// behind by the update shows as a wrong count, after success as well as after a refusal.
CRefcountPtr<CThermo> EditedThermo()
{
    auto thermo = CThermo::Create();
    thermo->m_emissivity = 0.77;
    thermo->m_ambient = 18;
    thermo->m_currentMin = 5;
    thermo->m_currentMax = 45;
    thermo->m_dateTime = 46000.5;
    thermo->m_transmission = 0.95;
    return thermo;
}

size_t FilesIn(const TempDir& dir)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++count;
    return count;
}

std::string Update(const std::string& path)
{
    auto thermo = EditedThermo();
    // ErrorOf catches CException pointers; an exception of another kind passes through and fails
    // the test instead of turning into text.
    return ErrorOf([&] { UpdateBrisavoFile(*thermo, CString(path.c_str())); });
}

TEST(TcrUpdate, OnlyTheExtensionChanges)
{
    TempDir dir;
    const Endian e = Endian::Big;
    auto segments = BrisavoSegments(e, 4, 5, u"BRVT", 1);
    // A second extension, an unknown type, an empty entry, and an order the writer changes.
    segments.push_back({32511, ExtensionPayload(e, 0, 1, 1, 1, 1, 1, 1)});
    segments.insert(segments.begin(), {300, {1, 2, 3}});
    segments.insert(segments.begin() + 1, {81, {}});
    const std::string path = dir.File("image.tc2");
    WriteTcrFile(path, BuildTcrNative(segments, e));

    ASSERT_EQ(Update(path), "");
    EXPECT_EQ(FilesIn(dir), 1u);
    auto file = std::make_unique<CTCRImageBrisavoFile>(CString(path.c_str()));
    EXPECT_EQ(file->IsBigEndian(), 1);
    EXPECT_EQ(file->GetPlatform(), 0);
    std::vector<int> types;
    for (const auto& entry : file->GetEntries())
        types.push_back(entry.type);
    // The empty type 81 has no entry and the two 32511 entries have become one. Type 16 follows
    // 300, so the order is not a plain sort by number.
    EXPECT_EQ(types, (std::vector<int>{1, 64, 65, 300, 16, 32511}));
    SegmentList raw;
    file->ReadAllRaw(raw);
    for (const SegmentPtr& segment : raw)
    {
        const auto& bytes = dynamic_cast<CDataSegmentUnrecognizedData&>(*segment).GetBytes();
        if (segment->GetType() == 32511)
            continue;
        // The search goes by type and payload and ignores the position, because the writer
        // reorders the segments.
        bool found = false;
        for (const TcrSegment& s : segments)
            found = found || (static_cast<int>(s.type) == segment->GetType() && s.payload == bytes);
        EXPECT_TRUE(found) << segment->GetType();
    }
    file->LoadSegments(32511, 32511);
    auto* extension =
        dynamic_cast<CDataSegmentZVKExtension*>(static_cast<IDataSegment*>(file->GetLoadedSegments(32511).front()));
    // EditedThermo sets no such flag, so this 1 has to be carried over from the old file.
    EXPECT_EQ(extension->GetNoEnlargement(), 1u);
    EXPECT_FLOAT_EQ(extension->m_emissivity, 0.77f);
    EXPECT_NEAR(extension->m_ambient, 18, 1e-4);
    EXPECT_NEAR(extension->m_rangeMax, 45, 1e-9);
    EXPECT_DOUBLE_EQ(extension->m_date, 46000.5);
}

TEST(TcrUpdate, EnlargementFlagAndVersions)
{
    TempDir dir;
    struct Case
    {
        int version, noEnlargement;
        // 1 where the picture must not read as doubled. That needs noEnlargement 1; both 0 and -1
        // leave it doubled.
        uint32_t flag;
    } cases[] = {{1, -1, 0}, {1, 1, 1}, {1, 0, 0}, {2, 1, 1}};
    for (const Case& c : cases)
    {
        const std::string path = dir.File("f.tc2");
        WriteTcrFile(path, BuildTcrNative(BrisavoSegments(Endian::Big, 120, 160, u"BRV", c.noEnlargement), Endian::Big,
                                          c.version));
        ASSERT_EQ(Update(path), "") << c.version;
        const auto bytes = ReadTcrFile(path);
        // The last case starts as version 2 and must come out as 1 too.
        EXPECT_EQ(bytes[3], 1) << "written as version 1";
        auto file = std::make_unique<CTCRImageBrisavoFile>(CString(path.c_str()));
        file->CheckFamily();
        // A picture without the flag is still shown enlarged after the update.
        EXPECT_EQ(file->IsDoubledResolution(), c.flag ? 0 : 1) << c.noEnlargement;
    }
}

TEST(TcrUpdate, FilesThatCannotTakeTheUpdateStayAsTheyWere)
{
    TempDir dir;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // A fragment of the message. 70000 is above 65535, so it has no place in a 16-bit type
        // field, though the version 2 source can hold it.
        const char* error;
    } cases[] = {
        {"JPEG form", BuildTcrJpeg(BrisavoSegments(Endian::Big, 4, 4, u"BRV", -1)), "is a JPEG picture"},
        {"little-endian platform", BuildBrisavoFile(Endian::Little, 4, 4), "is not a valid TC2 image"},
        {"not a TC2 file", {'P', '5', '\n'}, "is not a valid TC2 image"},
        {"a type beyond 16 bits",
         BuildTcrNative({{16, PixelPayloadPlain(Endian::Big, 1, 2, {1, 2})}, {70000, {1}}}, Endian::Big, 2),
         "Segment type: 70000."},
    };
    for (const Case& c : cases)
    {
        const std::string path = dir.File("keep.jpg");
        WriteTcrFile(path, c.bytes);
        const std::string error = Update(path);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(ReadTcrFile(path), c.bytes) << c.what;
        EXPECT_EQ(FilesIn(dir), 1u) << c.what;
    }

    // A file without write permission is refused, as where deleting it is denied.
    const std::string path = dir.File("locked.tc2");
    const auto bytes = BuildBrisavoFile(Endian::Big, 4, 4);
    WriteTcrFile(path, bytes);
    // The folder stays writable, so on POSIX a rename over the file would still succeed; the
    // refusal has to come from looking at the file itself.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_NE(Update(path), "");
    EXPECT_EQ(ReadTcrFile(path), bytes);
    chmod(path.c_str(), 0644);
    // keep.jpg from the loop and locked.tc2.
    EXPECT_EQ(FilesIn(dir), 2u);
}

} // namespace
} // namespace quarnet::test
