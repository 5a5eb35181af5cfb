// Which notation set applies to an image: the folder choices, the ".Default" and "---" fallbacks,
// the choice list on disk, and the cache that follows changes of the briefcase folder.

#include "korvalis/document/NotationsBriefcase.h"

#include "ovlogic/LegacyNotations.h"
#include "ovlogic_desk/OvShell.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace quarnet;
namespace fs = std::filesystem;

namespace
{
// Counts the change events. A briefcase keeps the pointer it is given, so the tests remove the
// sink before it goes out of scope.
class Sink : public NotationsBriefcaseEventSink
{
public:
    int events = 0;
    void OnNotationsBriefcaseChanged(NotationsBriefcase*) override { ++events; }
};

// Gives each test its own temporary folder with a briefcase, an image folder and a place for the
// choice list. The order of the members matters: the paths are built from dir, and the shell from
// the briefcase path.
class NotationsBriefcaseTest : public ::testing::Test
{
protected:
    // The shell was constructed with the briefcase path before this runs, so the folder appears
    // only after the shell exists.
    void SetUp() override
    {
        fs::create_directories(briefcase);
        fs::create_directories(images);
    }
    // A set file in the briefcase whose "Owner" field holds owner.
    void WriteSet(const char* name, const char* owner)
    {
        CLegacyNotations set;
        set.SetFieldValue("Owner", owner);
        // A failed assertion here ends only this helper, not the test that called it.
        ASSERT_TRUE(set.SaveFile((briefcase / (std::string(name) + ".ovnotations")).string().c_str()));
    }
    // The image file is never created; the lookups work on its path alone.
    CString Image() const { return (images / "IR_0001.jpg").string().c_str(); }
    CString List() const { return (fs::path(dir.Path()) / "selected_notations.list").string().c_str(); }

    test::TempDir dir;
    fs::path briefcase = fs::path(dir.Path()) / "Notations";
    fs::path images = fs::path(dir.Path()) / "Data" / "Site1" / "Roof";
    // Briefcases hold a pointer to the shell. As a member of the fixture it outlives the ones made
    // inside a test.
    COvShell shell{briefcase.string().c_str()};
};
} // namespace

TEST_F(NotationsBriefcaseTest, FolderKeysAreLowerCaseFoldersAndMatchByTrailingComponents)
{
    const CString key = NotationsBriefcase::MakeFolderKey(Image());
    // The key is in lower case with forward slashes and without the file name; the compared tail
    // is exactly 16 characters long.
    EXPECT_EQ(key.Right(16), "/data/site1/roof");
    EXPECT_NE(key[0], '/');
    // Components are compared from the end and either slash separates them: roof and site1 agree,
    // so the count is 2. In the next line site1 meets other and the count stops at 1.
    EXPECT_EQ(2, NotationsBriefcase::CountTrailingMatch("data\\site1\\roof", "site1\\roof"));
    EXPECT_EQ(1, NotationsBriefcase::CountTrailingMatch("data/site1/roof", "other\\roof"));
    EXPECT_EQ(0, NotationsBriefcase::CountTrailingMatch("data/site1/roof", "roof/other"));
    // The comparison itself does not fold case. It relies on both sides being keys that
    // MakeFolderKey has already lowered.
    EXPECT_EQ(0, NotationsBriefcase::CountTrailingMatch("data/site1/roof", "Roof")) << "compared with case";
}

TEST_F(NotationsBriefcaseTest, TheBestMatchingFolderChoiceWinsElseDefaultElseNone)
{
    WriteSet("A", "Facilities");
    WriteSet("B", "Roofing contractor");
    {
        std::ofstream list(static_cast<const char*>(List()));
        // A valid line has two fields, a folder and a set name, with a colon between them. The
        // third line has one field and the fourth has three, so two choices remain.
        list << "other\\roof:A\nsite1\\roof:B\nbroken line without separator\na:b:c\n";
    }
    NotationsBriefcase cases(&shell, List());
    EXPECT_EQ(2u, cases.GetFolderChoices().size()) << "lines of other field counts are skipped";
    CString name;
    // The image lies in data/site1/roof: "other\roof" matches one component and "site1\roof" two,
    // so B wins although A stands first in the list.
    EXPECT_EQ(cases.FindNotationsTemplate(Image(), &name).GetFieldValue("Owner"), "Roofing contractor");
    EXPECT_EQ(name, "B");

    // Equal counts: the earlier pair wins.
    cases.SetNotationsForFolder((fs::path(dir.Path()) / "x" / "roof" / "a.jpg").string().c_str(), "A");
    const CString elsewhere = (fs::path(dir.Path()) / "Elsewhere" / "Roof" / "b.jpg").string().c_str();
    // Every choice now matches only the component roof, so each count is 1 and the first line of
    // the list, with set A, decides.
    EXPECT_EQ(cases.FindNotationsTemplate(elsewhere, &name).GetFieldValue("Owner"), "Facilities");

    // No match: ".Default", and without that set the empty notations named "---".
    const CString unrelated = (fs::path(dir.Path()) / "Garage" / "c.jpg").string().c_str();
    EXPECT_TRUE(cases.FindNotationsTemplate(unrelated, &name).IsEmpty());
    EXPECT_EQ(name, "---");
    // Written after a lookup that found no default. The next lookup sees it, so a missing set is
    // not remembered as missing.
    WriteSet(".Default", "Nobody");
    EXPECT_EQ(cases.FindNotationsTemplate(unrelated, &name).GetFieldValue("Owner"), "Nobody");
    EXPECT_EQ(name, ".Default");
    // A chosen set that is missing falls back to ".Default" too.
    cases.SetNotationsForFolder(unrelated, "Missing");
    EXPECT_EQ(cases.FindNotationsTemplate(unrelated, &name).GetFieldValue("Owner"), "Nobody");
    EXPECT_EQ(name, ".Default");
}

TEST_F(NotationsBriefcaseTest, ImageNotationsStartWithoutOwnValuesAndAReadOnlyText)
{
    WriteSet(".Default", "Facilities");
    NotationsBriefcase cases(&shell, List());
    const auto notations = cases.CreateImageNotations(Image());
    // The default set has an Owner, but its value is not copied into the image's own fields.
    EXPECT_EQ(0, notations->GetFieldCount());
    EXPECT_TRUE(notations->IsValueReadOnly());
    EXPECT_FALSE(notations->IsChanged());
}

TEST_F(NotationsBriefcaseTest, TheChoiceListRoundTripsAndAChoiceForAKnownFolderIsReplacedInPlace)
{
    {
        // The inner scope ends the first briefcase before the second one reads the list, so the
        // choices can only have come from the disk.
        NotationsBriefcase cases(&shell, List());
        Sink sink;
        cases.AddSink(&sink);
        cases.SetNotationsForFolder(Image(), "A");
        cases.SetNotationsForFolder((fs::path(dir.Path()) / "Garage" / "c.jpg").string().c_str(), "C");
        // Another image in the same folder gives the same key. The first entry changes from A to B
        // and keeps its place before the Garage entry, so the list reads B, C.
        cases.SetNotationsForFolder((images / "IR_0002.jpg").string().c_str(), "B");
        EXPECT_EQ(3, sink.events);
        // The sink is destroyed before the briefcase, so it has to be taken off the list first.
        cases.RemoveSink(&sink);
    }
    NotationsBriefcase again(&shell, List());
    ASSERT_EQ(2u, again.GetFolderChoices().size());
    EXPECT_EQ(again.GetFolderChoices()[0].first, NotationsBriefcase::MakeFolderKey(Image()));
    EXPECT_EQ(again.GetFolderChoices()[0].second, "B");
    EXPECT_EQ(again.GetFolderChoices()[1].second, "C");
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find('~'), std::string::npos) << "no temporary file left";
}

TEST_F(NotationsBriefcaseTest, AListThatCannotBeReplacedStaysAsItWas)
{
    // The list's name is taken by a folder with content: the new list cannot replace it.
    const fs::path blocked = fs::path(dir.Path()) / "blocked.list";
    fs::create_directories(blocked);
    std::ofstream(blocked / "keep.txt") << "kept";
    NotationsBriefcase cases(&shell, blocked.string().c_str());
    cases.SetNotationsForFolder(Image(), "A");
    EXPECT_FALSE(cases.WriteList());
    EXPECT_TRUE(fs::is_directory(blocked));
    EXPECT_TRUE(fs::exists(blocked / "keep.txt"));
    // Counting the entries finds a leftover file whatever its name is.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(3u, files) << "Notations, Data, blocked.list and no temporary file";
}

TEST_F(NotationsBriefcaseTest, AChangedSetFileLeavesTheCacheAtTheNextFolderEvent)
{
    WriteSet(".Default", "First");
    NotationsBriefcase cases(&shell, List());
    Sink sink;
    cases.AddSink(&sink);
    EXPECT_EQ(cases.FindNotationsTemplate(Image()).GetFieldValue("Owner"), "First");
    // Rewriting the file does not touch the loaded copy; lookups keep answering from it until the
    // folder is polled.
    WriteSet(".Default", "Second");
    EXPECT_EQ(cases.FindNotationsTemplate(Image()).GetFieldValue("Owner"), "First") << "cached until the event";
    cases.PollFolder();
    // One saved file may be reported as more than one change, so only the minimum is checked.
    EXPECT_GE(sink.events, 1);
    EXPECT_EQ(cases.FindNotationsTemplate(Image()).GetFieldValue("Owner"), "Second");
    cases.RemoveSink(&sink);
}

TEST_F(NotationsBriefcaseTest, ASetReplacedByTheDefaultFallbackStaysReadableUntilTheNextFolderEvent)
{
    WriteSet(".Default", "Facilities");
    NotationsBriefcase cases(&shell, List());
    const CString unrelated = (fs::path(dir.Path()) / "Garage" / "c.jpg").string().c_str();
    // This is a reference to the cached object, not a copy, so it depends on how long the
    // briefcase keeps that object alive.
    const CLegacyNotations& handedOut = cases.FindNotationsTemplate(unrelated);
    // A folder whose chosen set is missing loads ".Default" afresh over the cached one.
    cases.SetNotationsForFolder(Image(), "Missing");
    const CLegacyNotations& fresh = cases.FindNotationsTemplate(Image());
    // Different addresses show that the reload made a second object and did not overwrite the one
    // already handed out.
    EXPECT_NE(&handedOut, &fresh);
    EXPECT_EQ(handedOut.GetFieldValue("Owner"), "Facilities") << "still alive (the sanitizer build checks)";
    EXPECT_EQ(fresh.GetFieldValue("Owner"), "Facilities");
}

TEST_F(NotationsBriefcaseTest, WithoutABriefcaseFolderEveryImageGetsTheEmptyNotations)
{
    // Takes the place of the fixture's shell, whose folder does exist. A null shell, further down,
    // has to give the same result.
    COvShell nowhere((fs::path(dir.Path()) / "absent").string().c_str());
    NotationsBriefcase cases(&nowhere, List());
    CString name;
    EXPECT_TRUE(cases.FindNotationsTemplate(Image(), &name).IsEmpty());
    EXPECT_EQ(name, "---");
    NotationsBriefcase noShell(nullptr, List());
    EXPECT_TRUE(noShell.FindNotationsTemplate(Image(), &name).IsEmpty());
}
