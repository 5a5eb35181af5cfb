// Settings profiles: the file syntax read back, sections over files, the null profile, saving in
// one step, and files that are not settings profiles.
#include "basalt/SettingsProfile.h"

#include "basalt/Persistent.h"
#include "testsupport/FifoWatchdog.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace quarnet
{
namespace
{
// Binary mode keeps CR LF pairs and NUL bytes as they are, so contents compare byte for byte. A
// file that cannot be opened reads as empty text.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the action and turns a thrown CException into its message, so a test can look for words in
// it. An action that ends normally gives "(no error)", which callers compare against; exceptions
// of other types pass through.
CString ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (CException* e)
    {
        char text[512] = {};
        e->GetErrorMessage(text, sizeof text);
        // The exception came as a pointer and is released by Delete, not by delete. Its message is
        // already in the local buffer by then.
        e->Delete();
        return text;
    }
    return "(no error)";
}

TEST(SettingsProfile, ValuesOfAnyTextReadBackThroughTheFile)
{
    test::TempDir dir;
    const CString path(dir.File("p.pproj").c_str());
    // The text holds CR LF, an equals sign and a doubled backslash, which are the characters the
    // file syntax itself uses, so it comes back whole only if writing and reading escape alike.
    const CString script = "import x\r\nprint('a=b \\\\ c')\n";
    {
        // The file does not exist yet. That is no error: the profile starts empty and not dirty.
        CRefcountPtr<SettingsProfileFile> file(new SettingsProfileFile(path));
        EXPECT_FALSE(file->IsDirty());
        // A section puts its name and a backslash before the key, so Enabled is stored as
        // PythonAutomation\Enabled. The last step of this test uses that full key on the file
        // directly.
        CRefcountPtr<SettingsProfileSection> python(new SettingsProfileSection(file, "PythonAutomation"));
        python->WriteProfileString("Start=Script", script);
        python->WriteProfileInt("Enabled", -3);
        // 0.1 has no exact binary form, so the exact comparison below holds only if enough digits
        // are written.
        file->WriteProfileDouble("ThermoProbeGlobalParams\\SwitchCapacity_Raw", 0.1);
        EXPECT_TRUE(file->IsDirty());
        EXPECT_FALSE(std::filesystem::exists(path.GetString())); // nothing before Save
        file->Save();
        EXPECT_FALSE(file->IsDirty());
    }
    // A new object has to take its values from the disk, as the writing one ended with the block.
    // The lower-case section and key names also show that lookups ignore case.
    CRefcountPtr<SettingsProfileFile> file(new SettingsProfileFile(path));
    CRefcountPtr<SettingsProfileSection> python(new SettingsProfileSection(file, "pythonautomation"));
    EXPECT_EQ(script, python->GetProfileString("start=script", ""));
    EXPECT_EQ(-3, python->GetProfileInt("Enabled", 0));
    EXPECT_EQ(0.1, file->GetProfileDouble("ThermoProbeGlobalParams\\SwitchCapacity_Raw", 7));
    EXPECT_EQ(7, python->GetProfileInt("Missing", 7));
    // A text that is no number gives the caller's default, 7, and not 0. The change stays in
    // memory, so the file still holds -3 for the next object.
    python->WriteProfileString("Enabled", "yes");
    EXPECT_EQ(7, python->GetProfileInt("Enabled", 7));
    // Writing the same value again changes nothing.
    CRefcountPtr<SettingsProfileFile> again(new SettingsProfileFile(path));
    again->WriteProfileString("PythonAutomation\\Enabled", "-3");
    EXPECT_FALSE(again->IsDirty());
}

// The section health reads through root, and root reads through its profile. Replacing the profile
// in root alone therefore moves health from "a" to "b" without touching it.
TEST(SettingsProfile, SectionsFollowTheirProfileAndTheNullProfileKeepsNothing)
{
    CRefcountPtr<SettingsProfileFile> a(new SettingsProfileFile("/nonexistent/a.pproj"));
    CRefcountPtr<SettingsProfileFile> b(new SettingsProfileFile("/nonexistent/b.pproj"));
    a->WriteProfileString("Health\\Tag", "a");
    b->WriteProfileString("Health\\Tag", "b");
    CRefcountPtr<SettingsProfileSection> root(new SettingsProfileSection(a, ""));
    CRefcountPtr<SettingsProfileSection> health(new SettingsProfileSection(root, "Health"));
    EXPECT_EQ(CString("a"), health->GetProfileString("Tag", ""));
    root->ReplaceProfile(b);
    EXPECT_EQ(CString("b"), health->GetProfileString("Tag", ""));
    root->ReplaceProfile(new SettingsProfileNull);
    // The null profile takes the write and drops it, so both reads below return the default they
    // were given.
    health->WriteProfileString("Tag", "c");
    EXPECT_EQ(CString("d"), health->GetProfileString("Tag", "d"));
    EXPECT_EQ(4, health->GetProfileInt("Tag", 4));
}

TEST(SettingsProfile, FilesThatAreNoProfilesAreRefusedAndKept)
{
    test::TempDir dir;
    const struct
    {
        const char* name;
        // A std::string with an explicit length keeps the NUL bytes of the binary case; a plain
        // character pointer would end at the first one.
        std::string text;
    } cases[] = {
        {"binary.pproj", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
        {"noheader.pproj", "Health\\Tag=x\n"},
        {"noequals.pproj", "; settings profile 1\nHealth\\Tag\n"},
        {"nokey.pproj", "; settings profile 1\n=x\n"},
    };
    for (const auto& c : cases)
    {
        // The stream is a temporary, closed at the end of this statement, so the content is on
        // disk before the profile opens it.
        std::ofstream(dir.File(c.name), std::ios::binary) << c.text;
        const CString error = ErrorOf([&] { SettingsProfileFile file(dir.File(c.name).c_str()); });
        EXPECT_NE(-1, error.Find("is not a settings profile")) << c.name << ": " << error.GetString();
        EXPECT_EQ(c.text, ReadAll(dir.File(c.name))) << c.name;
    }
    // A folder or a FIFO under the name is no file; nothing waits for a FIFO's writer.
    std::filesystem::create_directory(dir.File("folder.pproj"));
    // Opening a FIFO for reading normally blocks until someone opens it for writing, so a reader
    // that does not look at the file type first would hang the test.
    test::FifoWatchdog fifo(dir.File("fifo.pproj"));
    ASSERT_TRUE(fifo.Made());
    for (const std::string& special : {dir.File("folder.pproj"), fifo.Path()})
        EXPECT_NE(-1, ErrorOf([&] { SettingsProfileFile file(special.c_str()); }).Find("is not a file")) << special;
    EXPECT_FALSE(fifo.Fired()) << "the profile's reader waited for a writer";
    // Key paths are written plainly: a backslash escapes only "\\", "n", "r" and "=".
    std::ofstream(dir.File("plain.pproj")) << "; settings profile 1\nProject\\MasterProject=C:\\plant\\x\\\\n\n";
    // The file holds C:\plant\x\\n. The backslashes before p and x start no escape and stay; the
    // doubled one becomes a single backslash, and the n after it is then a plain letter, not a
    // line break.
    EXPECT_EQ(CString("C:\\plant\\x\\n"),
              SettingsProfileFile(dir.File("plain.pproj").c_str()).GetProfileString("project\\masterproject", ""));
    // An empty file and comments are an empty profile; CR LF line ends read.
    std::ofstream(dir.File("empty.pproj")) << "";
    // The CR belongs to the line end. If it were kept, the value would read as "1" with a CR
    // behind it.
    std::ofstream(dir.File("crlf.pproj"), std::ios::binary) << "; settings profile 1\r\n; note\r\n\r\nA=1\r\n";
    EXPECT_EQ(CString("x"), SettingsProfileFile(dir.File("empty.pproj").c_str()).GetProfileString("A", "x"));
    EXPECT_EQ(CString("1"), SettingsProfileFile(dir.File("crlf.pproj").c_str()).GetProfileString("A", "x"));
}

// A record with a number and a text.
class Shutter : public IPersistentStatic
{
public:
    CString GetPersistID() const override { return "shutter_conditions"; }
    void SaveImpl(IOStream* s) const override
    {
        s->BeginRecordOut("count");
        s->WriteInt(count);
        s->BeginRecordOut("name");
        s->WriteStr(name);
    }
    // Returns 1 when the record was read and 0 for an unknown key, with nothing taken from the
    // stream. Records are matched by key, so their order does not matter.
    int LoadImpl(IIStream* s, const CString& key) override
    {
        if (key == "count")
            count = s->ReadInt();
        else if (key == "name")
            name = s->ReadStr();
        else
            return 0;
        return 1;
    }
    int count = 0;
    CString name;
};

TEST(SettingsProfile, ObjectRecordsReadBackAndBadRecordsAreRefused)
{
    // Nothing is saved in this test: the records are written to and read from the profile's values
    // in memory.
    CRefcountPtr<SettingsProfileFile> file(new SettingsProfileFile("/nonexistent/p.pproj"));
    Shutter written;
    written.count = 3;
    // The equals sign and the line break must survive inside the record's text.
    written.name = "imager=1\nA";
    ASSERT_TRUE(WriteProfileObject(*file, "Shutter\\Record", written));
    Shutter read;
    ASSERT_TRUE(ReadProfileObject(*file, "Shutter\\Record", read));
    EXPECT_EQ(3, read.count);
    EXPECT_EQ(written.name, read.name);
    // Nothing stored, or a text that is no record: false from the plain form, an error from the
    // throwing one.
    EXPECT_FALSE(ReadProfileObject(*file, "Shutter\\Missing", read));
    // The record opens a brace and ends without closing it.
    file->WriteProfileString("Shutter\\Broken", "shutter_conditions { count 3");
    EXPECT_FALSE(ReadProfileObject(*file, "Shutter\\Broken", read));
    EXPECT_NE(CString("(no error)"), ErrorOf([&] { ReadProfileObject_Throw(*file, "Shutter\\Broken", read); }));
}

TEST(SettingsProfile, AFailedSaveLeavesTheFileAndTheChanges)
{
    test::TempDir dir;
    const std::string path = dir.File("p.pproj");
    std::ofstream(path) << "; settings profile 1\nA=old\n";
    CRefcountPtr<SettingsProfileFile> file(new SettingsProfileFile(path.c_str()));
    file->WriteProfileString("A", "new");
    // The folder of the new path does not exist, so Save cannot write there. Changing the path
    // keeps the changed values.
    file->ChangeFilePath(CString(dir.File("missing/p.pproj").c_str()));
    EXPECT_NE(CString("(no error)"), ErrorOf([&] { file->Save(); }));
    EXPECT_TRUE(file->IsDirty());
    EXPECT_EQ("; settings profile 1\nA=old\n", ReadAll(path));
    // The value is not written again: "new" can reach the old path only if the failed save kept
    // it.
    file->ChangeFilePath(path.c_str());
    file->Save();
    EXPECT_EQ("; settings profile 1\nA=new\n", ReadAll(path));
}

// Under the usual umask a saved file, saved again, and the temporary file kept when the replace
// fails are all the owner's alone: a project file can hold a login.
TEST(SettingsProfile, SavedFilesAndTheKeptTemporaryFileAreOwnerOnly)
{
    // With umask 022 a file created with mode 0666 ends up as 0644, so the 0600 expected below
    // must come from the save itself. The umask belongs to the whole process, hence the restore at
    // the end.
    const mode_t umaskBefore = ::umask(022);
    test::TempDir dir;
    const auto mode = [](const std::filesystem::path& path)
    {
        struct stat info = {};
        EXPECT_EQ(0, ::stat(path.c_str(), &info)) << path;
        // The mask drops the file type bits and leaves the permissions.
        return info.st_mode & 0777u;
    };
    const std::string path = dir.File("p.pproj");
    std::ofstream(path) << "; settings profile 1\nA=old\n";
    ::chmod(path.c_str(), 0644);
    CRefcountPtr<SettingsProfileFile> file(new SettingsProfileFile(path.c_str()));
    // The first save meets a file with mode 0644, the second one that Save wrote itself; both must
    // end as 0600.
    for (const char* value : {"one", "two"})
    {
        file->WriteProfileString("A", value);
        file->Save();
        EXPECT_EQ(0600u, mode(path)) << "after saving " << value;
    }

    // A folder in the file's place: the replace fails, the new content stays under its temporary
    // name, owner-only too.
    const std::string blocked = dir.File("q.pproj");
    // A file cannot be renamed over a folder, so the last step of the save fails after the new
    // content has been written.
    std::filesystem::create_directories(blocked + "/inside");
    file->ChangeFilePath(blocked.c_str());
    file->WriteProfileString("A", "three");
    EXPECT_NE(CString("(no error)"), ErrorOf([&] { file->Save(); }));
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().filename().string().rfind("q~", 0) == 0)
        {
            ++kept;
            EXPECT_EQ(0600u, mode(entry.path())) << entry.path();
            EXPECT_EQ("; settings profile 1\nA=three\n", ReadAll(entry.path().string()));
        }
    // Without this count the checks in the loop would pass by finding no file at all.
    EXPECT_EQ(1, kept);
    ::umask(umaskBefore);
}
} // namespace
} // namespace quarnet
