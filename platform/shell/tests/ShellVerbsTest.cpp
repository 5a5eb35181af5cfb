// The context-menu verbs on file-system items, the desktop's opener, the folder browser and
// change notifications.
#include "shell/ShellVerbs.h"
#include "shell/BrowseForFolder.h"
#include "shell/ChangeNotify.h"
#include "shell/ItemIdList.h"
#include "shell/ShellExecute.h"

#include "afx/Clipboard.h"
#include "afx/Messages.h"
#include "afx/Wnd.h"
#include "afx/WndImpl.h"
#include "com/HGlobal.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace quarnet;

namespace
{
// Hands an item list back through ILFree, so a list held in a List is released when its scope
// ends, also when a failed ASSERT leaves the test early.
struct ListFree
{
    void operator()(ITEMIDLIST* p) const { ILFree(p); }
};
using List = std::unique_ptr<ITEMIDLIST, ListFree>;

// The returned List owns what ILCreateFromPath made. A raw pointer taken from it with get() is
// valid only as long as the List lives.
List ListOf(const fs::path& path)
{
    return List(ILCreateFromPath(path.string().c_str()));
}

// The unnamed stream is closed at the end of the statement, so the text is in the file before the
// next line runs. A file already there is overwritten. A stream that cannot open reports nothing,
// so the parent folder must exist.
void Touch(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// A missing file reads as an empty string. Comparing the result with some text therefore also
// proves that the file exists, but an empty result does not tell a missing file from an empty one.
std::string Read(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets an environment variable and gives back what is needed to undo it: the old value, and
// whether there was one, since an unset variable and an empty one must be restored differently.
void SetEnv(const char* name, const std::string& value, std::string& saved, bool& had)
{
    const char* old = std::getenv(name);
    had = old != nullptr;
    // Copied before setenv runs, because the pointer from getenv may no longer be good once the
    // variable changes.
    saved = old ? old : "";
    ::setenv(name, value.c_str(), 1);
}

// Two folders of the temporary documents, the first with two thermograms and a note, and a
// trash of its own.
class ShellVerbs : public ::testing::Test
{
protected:
    // Pointing XDG_DATA_HOME into the temporary folder sends deleted items to "data/Trash" there.
    // Without it the tests would fill the trash of the user who runs them.
    void SetUp() override
    {
        fs::create_directories(source);
        fs::create_directories(target);
        Touch(source / "IR_0001.lin", "first");
        Touch(source / "IR_0002.lin", "second");
        Touch(source / "notes.txt", "note");
        SetEnv("XDG_DATA_HOME", (fs::path(dir.Path()) / "data").string(), savedData, hadData);
    }
    void TearDown() override
    {
        if (hadData)
            ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        // The clipboard outlives the fixture, so it is emptied here; otherwise a later test could
        // find items whose temporary folder is gone.
        if (OpenClipboard(nullptr))
        {
            EmptyClipboard();
            CloseClipboard();
        }
    }

    // Runs a verb on the items at the given paths, in their order. For "paste" the single path is
    // the folder to paste into. With flags left at 0 the verb may show messages, so a test that
    // expects one scripts the answer first.
    HRESULT Verb(const std::vector<fs::path>& paths, const char* verb, UINT flags = 0)
    {
        // Owns the lists until InvokeVerb has returned, while "items" only borrows them. Growing
        // this vector moves the owners and not the lists, so the pointers already taken stay good.
        std::vector<List> lists;
        std::vector<LPCITEMIDLIST> items;
        for (const fs::path& p : paths)
        {
            lists.push_back(ListOf(p));
            items.push_back(lists.back().get());
        }
        return shell::InvokeVerb(nullptr, items, verb, flags);
    }

    // Must stay declared before "source" and "target": members are initialised in the order of
    // declaration, and both of those call dir.Path().
    test::TempDir dir;
    fs::path source = fs::path(dir.Path()) / "Survey";
    fs::path target = fs::path(dir.Path()) / "Copies";
    std::string savedData;
    bool hadData = false;
};

// Copies the clipboard's data in one format. The result is empty when the clipboard cannot be
// opened or does not hold the format. The handle still belongs to the clipboard, so it is unlocked
// but not freed.
std::vector<BYTE> ClipboardBytes(const char* format)
{
    std::vector<BYTE> out;
    if (!OpenClipboard(nullptr))
        return out;
    if (HANDLE h = GetClipboardData(RegisterClipboardFormat(format)))
    {
        const auto* p = static_cast<const BYTE*>(GlobalLock(h));
        out.assign(p, p + GlobalSize(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
}

// Replaces the whole clipboard with one format, so that a following paste finds this data and
// nothing left by an earlier copy. It returns void because ASSERT_TRUE needs that.
void SetClipboardBytes(const char* format, const std::vector<BYTE>& bytes)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    // The clipboard takes over the memory block here, which is why no GlobalFree follows.
    SetClipboardData(RegisterClipboardFormat(format), h);
    CloseClipboard();
}
} // namespace

TEST_F(ShellVerbs, CopyThenPasteCopiesTheItemsAndTheClipboardNamesThemForOtherProgramsToo)
{
    ASSERT_EQ(Verb({source / "IR_0001.lin", source / "IR_0002.lin"}, "copy"), S_OK);
    // One "copy" puts the items on the clipboard in two formats: the shell's item array, read
    // here, and a list of file URIs, read further down. The lists that ParseIdListArray fills in
    // are this test's to free.
    std::vector<BYTE> array = ClipboardBytes(CFSTR_SHELLIDLIST);
    std::vector<LPITEMIDLIST> lists;
    ASSERT_TRUE(shell::ParseIdListArray(array.data(), array.size(), lists));
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(shell::GetDisplayName(lists[1]), "IR_0002.lin");
    for (LPITEMIDLIST l : lists)
        ILFree(l);
    const std::vector<BYTE> uris = ClipboardBytes(CFSTR_URILIST);
    EXPECT_NE(std::string(uris.begin(), uris.end()).find("file://" + (source / "IR_0001.lin").string() + "\r\n"),
              std::string::npos);
    EXPECT_TRUE(shell::ClipboardHasItems());

    ASSERT_EQ(Verb({target}, "paste"), S_OK);
    EXPECT_EQ(Read(target / "IR_0001.lin"), "first");
    EXPECT_EQ(Read(target / "IR_0002.lin"), "second");
    EXPECT_TRUE(fs::exists(source / "IR_0001.lin"));
    EXPECT_FALSE(fs::exists(target / "notes.txt")) << "only the given items";

    // Pasted again into the same folder, copies get names of their own.
    ASSERT_EQ(Verb({target}, "paste"), S_OK);
    // "IR_0001.lin" is taken by the first paste, so the second adds " - Copy" before the
    // extension. The second paste works at all because pasting copied items leaves them on the
    // clipboard, unlike pasting cut ones.
    EXPECT_EQ(Read(target / "IR_0001 - Copy.lin"), "first");
}

TEST_F(ShellVerbs, CutThenPasteMovesAndEmptiesTheClipboard)
{
    ASSERT_EQ(Verb({source / "IR_0001.lin", source / "notes.txt"}, "cut"), S_OK);
    ASSERT_EQ(Verb({target}, "paste"), S_OK);
    EXPECT_EQ(Read(target / "IR_0001.lin"), "first");
    EXPECT_EQ(Read(target / "notes.txt"), "note");
    EXPECT_FALSE(fs::exists(source / "IR_0001.lin"));
    EXPECT_TRUE(fs::exists(source / "IR_0002.lin"));
    // The moved items are no longer where the clipboard said they were, so a finished move must
    // clear it.
    EXPECT_FALSE(shell::ClipboardHasItems());

    // A folder is not pasted into itself.
    ASSERT_EQ(Verb({source}, "copy"), S_OK);
    test::ModalScript script;
    script.MessageBox(IDOK);
    // The folder is both the item copied and the place to paste into. The paste has to fail with
    // one message, for which the script holds the answer.
    EXPECT_EQ(Verb({source}, "paste"), E_FAIL);
    EXPECT_NE(script.Requests().at(0).text.Find("inside"), -1);
}

TEST_F(ShellVerbs, PasteTakesFileUrisOfOtherProgramsAndRefusesBadLists)
{
    // Four lines for the reader to sort: a comment, which is skipped without being counted, a file
    // that exists, a URL that is no file, and a file that is missing. That makes one item and two
    // refused.
    const std::string uris = "# copied\r\nfile://" + (source / "IR_0002.lin").string() +
                             "\r\nhttp://example.com/x.lin\r\nfile:///no/such/file\r\n";
    SetClipboardBytes(CFSTR_URILIST, std::vector<BYTE>(uris.begin(), uris.end()));
    // Starts as true so that the check for false proves the call wrote it: a plain URI list means
    // copy, not cut.
    bool cut = true;
    int refused = 0;
    std::vector<LPITEMIDLIST> items = shell::ReadClipboardItems(&cut, &refused);
    EXPECT_EQ(items.size(), 1u);
    EXPECT_EQ(refused, 2);
    EXPECT_FALSE(cut);
    for (LPITEMIDLIST l : items)
        ILFree(l);
    // The two refused entries do not stop the paste; the one good item is copied and the verb
    // still succeeds.
    ASSERT_EQ(Verb({target}, "paste"), S_OK);
    EXPECT_EQ(Read(target / "IR_0002.lin"), "second");

    // A shell item array whose list runs past its data: nothing is pasted, a message says why.
    List file = ListOf(source / "IR_0001.lin");
    std::vector<BYTE> array = shell::MakeIdListArray({file.get()});
    // Only the end is cut off, so the start of the array still announces a list that the remaining
    // bytes cannot hold. The reader has to notice this by checking against the size it was given.
    array.resize(array.size() - 3);
    SetClipboardBytes(CFSTR_SHELLIDLIST, array);
    test::ModalScript script;
    script.MessageBox(IDOK);
    EXPECT_EQ(Verb({target}, "paste"), E_FAIL);
    EXPECT_FALSE(fs::exists(target / "IR_0001.lin"));
    EXPECT_FALSE(shell::GetLastVerbError().IsEmpty());
    EXPECT_EQ(script.Requests().size(), 1u);

    // Items that vanished since they were copied are named in the message.
    ASSERT_EQ(Verb({source / "notes.txt"}, "copy"), S_OK);
    fs::remove(source / "notes.txt");
    // With CMIC_MASK_FLAG_NO_UI no message is shown, so none is scripted, yet the reason can still
    // be read from GetLastVerbError.
    EXPECT_EQ(Verb({target}, "paste", CMIC_MASK_FLAG_NO_UI), E_FAIL);
    EXPECT_NE(shell::GetLastVerbError().Find("no longer exists"), -1);
}

TEST_F(ShellVerbs, DeletePutsTheItemIntoTheTrashAndAnUnreachableTrashDeletesNothing)
{
    {
        // Each script lives in a block of its own, so the answers and requests of one delete are
        // kept apart from those of the next.
        test::ModalScript script;
        script.MessageBox(IDYES);
        ASSERT_EQ(Verb({source / "notes.txt"}, "delete"), S_OK);
    }
    const fs::path trash = fs::path(dir.Path()) / "data" / "Trash";
    EXPECT_FALSE(fs::exists(source / "notes.txt"));
    EXPECT_EQ(Read(trash / "files" / "notes.txt"), "note");
    const std::string info = Read(trash / "info" / "notes.txt.trashinfo");
    // rfind with position 0 tests for a prefix. The deletion time that follows differs from run to
    // run, so the comparison ends at "DeletionDate=". The path is absolute here, unlike in the
    // trash of another volume.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + (source / "notes.txt").string() + "\nDeletionDate=", 0), 0u);

    {
        test::ModalScript script;
        script.MessageBox(IDNO);
        EXPECT_EQ(Verb({source / "IR_0001.lin"}, "delete"), E_ABORT);
        EXPECT_TRUE(fs::exists(source / "IR_0001.lin"));
    }

    // The trash's place is taken by a file: the item stays.
    fs::remove_all(trash);
    // With a plain file in this place the trash's "files" and "info" folders cannot be made. The
    // delete must then fail and must not fall back to removing the item.
    Touch(trash, "not a folder");
    test::ModalScript script;
    // Two boxes in order: the question whether to delete, then the message about the failure. The
    // latter is the request at index 1 that is checked below.
    script.MessageBox(IDYES).MessageBox(IDOK);
    EXPECT_EQ(Verb({source / "IR_0001.lin"}, "delete"), E_FAIL);
    EXPECT_EQ(Read(source / "IR_0001.lin"), "first");
    EXPECT_NE(script.Requests().at(1).text.Find("nothing was deleted"), -1);
}

TEST_F(ShellVerbs, RenameRenamesOnlyWithinTheFolder)
{
    List item = ListOf(source / "notes.txt");
    LPITEMIDLIST renamed = nullptr;
    ASSERT_EQ(shell::RenameItem(nullptr, item.get(), "report notes.txt", &renamed), S_OK);
    // Takes over the list that RenameItem handed out. "renamed" stays usable as a plain pointer
    // until the end of the test, and the loop needs it, because "item" still names the path from
    // before the rename.
    List owned(renamed);
    EXPECT_EQ(Read(source / "report notes.txt"), "note");
    EXPECT_EQ(shell::GetDisplayName(renamed), "report notes.txt");
    // An empty name, the parent folder, a name that leads out of the folder, and the name of
    // another file. The contents read afterwards show that neither file was moved or overwritten.
    for (const char* bad : {"", "..", "../escape.txt", "IR_0001.lin"})
        EXPECT_EQ(shell::RenameItem(nullptr, renamed, bad, nullptr, CMIC_MASK_FLAG_NO_UI), E_FAIL) << bad;
    EXPECT_EQ(Read(source / "report notes.txt"), "note");
    EXPECT_EQ(Read(source / "IR_0001.lin"), "first");
}

TEST_F(ShellVerbs, ARenameThatChangesOrDropsTheExtensionAsksFirst)
{
    List item = ListOf(source / "notes.txt");
    // Answered No: the name stays; the question names the file.
    for (const char* name : {"notes.tx", "notes"})
    {
        test::ModalScript script;
        script.MessageBox(IDNO);
        EXPECT_TRUE(FAILED(shell::RenameItem(nullptr, item.get(), name))) << name;
        EXPECT_EQ(Read(source / "notes.txt"), "note");
        EXPECT_FALSE(fs::exists(source / name));
        ASSERT_EQ(script.Requests().size(), 1u);
        EXPECT_NE(script.Requests()[0].text.Find("\"notes.txt\""), -1);
    }
    {
        // The same extension in other letters, or another stem: no question.
        test::ModalScript script;
        LPITEMIDLIST renamed = nullptr;
        ASSERT_EQ(shell::RenameItem(nullptr, item.get(), "site notes.TXT", &renamed), S_OK);
        List owned(renamed);
        EXPECT_EQ(Read(source / "site notes.TXT"), "note");
        // The old list names a path that no longer exists after the rename, so the next step needs
        // a list made from the new one.
        item = ListOf(source / "site notes.TXT");
    }
    // Answered Yes: renamed.
    test::ModalScript script;
    script.MessageBox(IDYES);
    ASSERT_EQ(shell::RenameItem(nullptr, item.get(), "site notes.md"), S_OK);
    EXPECT_EQ(Read(source / "site notes.md"), "note");
}

// A program's data beside its files: "<file>.shapes" and "<file>.turn" go wherever the file goes.
class CompanionVerbs : public ShellVerbs
{
protected:
    // The base class goes first, since it makes the folder that the companions are written into.
    // The finder is set for the whole shell and captures this fixture, so it must not stay set
    // longer than the fixture lives.
    void SetUp() override
    {
        ShellVerbs::SetUp();
        Touch(source / "IR_0001.lin.shapes", "spot");
        Touch(source / "IR_0001.lin.turn", "1");
        shell::SetCompanionFinder(
            [this](const CString& folder)
            {
                // Counts the calls for each folder, which lets the delete test prove that a folder
                // is read once and not once for each item.
                ++asked[folder.GetString()];
                std::map<CString, std::vector<CString>> out;
                for (const auto& entry : fs::directory_iterator(folder.GetString()))
                    for (const char* suffix : {".shapes", ".turn"})
                    {
                        const std::string name = entry.path().filename().string();
                        const size_t length = std::strlen(suffix);
                        // Splits a companion's name into its file and the suffix.
                        // "IR_0001.lin.shapes" has 18 characters and the suffix 7, so the first
                        // 11, "IR_0001.lin", become the key. Asking for a longer name than the
                        // suffix leaves out a file called just ".shapes", whose key would be
                        // empty.
                        if (name.size() > length && name.compare(name.size() - length, length, suffix) == 0)
                            out[name.substr(0, name.size() - length).c_str()].push_back(entry.path().string().c_str());
                    }
                return out;
            });
    }
    void TearDown() override
    {
        // Removed before the base class cleans up, because the function holds a pointer to this
        // fixture.
        shell::SetCompanionFinder(nullptr);
        ShellVerbs::TearDown();
    }
    fs::path Trash() const { return fs::path(dir.Path()) / "data" / "Trash" / "files"; }
    // How often the finder was asked for each folder.
    std::map<std::string, int> asked;
};

TEST_F(CompanionVerbs, CopyCutAndDropCarryAFilesCompanionsUnderItsNewName)
{
    // Copied into another folder, then again into the same folder under a name of its own.
    ASSERT_EQ(Verb({source / "IR_0001.lin"}, "copy"), S_OK);
    ASSERT_EQ(Verb({target}, "paste"), S_OK);
    EXPECT_EQ(Read(target / "IR_0001.lin.shapes"), "spot");
    EXPECT_EQ(Read(target / "IR_0001.lin.turn"), "1");
    ASSERT_EQ(Verb({source}, "paste"), S_OK);
    // The file's own name was taken, so it became "IR_0001 - Copy.lin". The companion is named
    // after that new name, which keeps the pair together.
    EXPECT_EQ(Read(source / "IR_0001 - Copy.lin.shapes"), "spot");
    EXPECT_TRUE(fs::exists(source / "IR_0001.lin.shapes")) << "a copy leaves the original's";

    // Moved with the companion chosen too: it goes once, with its file.
    fs::remove_all(target);
    fs::create_directories(target);
    // A leftover companion already sits where the moved one must go. It has to make way, but
    // through the trash, so its text can still be read there at the end of this step.
    Touch(target / "IR_0001.lin.turn", "orphan of a file deleted elsewhere");
    // The ".shapes" file is named here and also belongs to the chosen image. Handled twice, it
    // would be missing the second time or arrive as a second copy, so it must be moved once only.
    ASSERT_EQ(Verb({source / "IR_0001.lin", source / "IR_0001.lin.shapes"}, "cut"), S_OK);
    ASSERT_EQ(Verb({target}, "paste", CMIC_MASK_FLAG_NO_UI), S_OK) << shell::GetLastVerbError().GetString();
    EXPECT_EQ(Read(target / "IR_0001.lin.shapes"), "spot");
    EXPECT_EQ(Read(target / "IR_0001.lin.turn"), "1");
    EXPECT_FALSE(fs::exists(source / "IR_0001.lin.shapes"));
    EXPECT_FALSE(fs::exists(source / "IR_0001.lin.turn"));
    EXPECT_FALSE(fs::exists(target / "IR_0001 - Copy.lin.shapes"));
    EXPECT_EQ(Read(Trash() / "IR_0001.lin.turn"), "orphan of a file deleted elsewhere") << "kept in the trash";

    // Dropped back.
    List item = ListOf(target / "IR_0001.lin");
    List folder = ListOf(source);
    // The fourth argument asks for a move, so the companions must be gone from the folder they
    // were dragged out of.
    ASSERT_EQ(shell::DropItems(nullptr, {item.get()}, folder.get(), true, CMIC_MASK_FLAG_NO_UI), S_OK);
    EXPECT_EQ(Read(source / "IR_0001.lin.shapes"), "spot");
    EXPECT_FALSE(fs::exists(target / "IR_0001.lin.turn"));
}

TEST_F(CompanionVerbs, RenameCarriesTheCompanionsOrNothingMoves)
{
    List item = ListOf(source / "IR_0001.lin");
    LPITEMIDLIST renamed = nullptr;
    ASSERT_EQ(shell::RenameItem(nullptr, item.get(), "Roof.lin", &renamed), S_OK);
    List owned(renamed);
    EXPECT_EQ(Read(source / "Roof.lin.shapes"), "spot");
    EXPECT_EQ(Read(source / "Roof.lin.turn"), "1");
    EXPECT_FALSE(fs::exists(source / "IR_0001.lin.shapes"));

    // A companion that cannot take the new name (its place is a folder the trash cannot take):
    // the file and its companions keep their names, and the message says why.
    const fs::path trash = fs::path(dir.Path()) / "data" / "Trash";
    // The data folder does not exist yet in this test, and Touch cannot write a file into a
    // missing folder.
    fs::create_directories(trash.parent_path());
    Touch(trash, "not a folder");
    // A folder occupies the name that "Roof.lin.turn" would get. As the trash is unusable, it
    // cannot be cleared away, so this one companion blocks the rename of all three files.
    fs::create_directories(source / "Wall.lin.turn");
    test::ModalScript script;
    script.MessageBox(IDOK);
    EXPECT_EQ(shell::RenameItem(nullptr, renamed, "Wall.lin"), E_FAIL);
    EXPECT_EQ(Read(source / "Roof.lin"), "first");
    EXPECT_EQ(Read(source / "Roof.lin.shapes"), "spot");
    EXPECT_EQ(Read(source / "Roof.lin.turn"), "1");
    EXPECT_FALSE(fs::exists(source / "Wall.lin"));
    EXPECT_FALSE(fs::exists(source / "Wall.lin.shapes"));
    ASSERT_EQ(script.Requests().size(), 1u);
    // The message must name the companion that got in the way, not just the file the user renamed.
    EXPECT_NE(script.Requests()[0].text.Find("Roof.lin.turn"), -1);
}

TEST_F(CompanionVerbs, DeleteTrashesTheCompanionsWithTheFileAndAsksOnceForIt)
{
    test::ModalScript script;
    script.MessageBox(IDYES);
    // The companion is listed before its file on purpose: the order of the items must not matter,
    // and the file's question must cover it.
    ASSERT_EQ(Verb({source / "IR_0001.lin.turn", source / "IR_0001.lin"}, "delete"), S_OK);
    EXPECT_EQ(asked, (std::map<std::string, int>{{source.string(), 1}})) << "the folder is read once";
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_NE(script.Requests()[0].text.Find("\"IR_0001.lin\""), -1) << "asked about the file alone";
    EXPECT_FALSE(fs::exists(source / "IR_0001.lin"));
    EXPECT_FALSE(fs::exists(source / "IR_0001.lin.shapes"));
    EXPECT_FALSE(fs::exists(source / "IR_0001.lin.turn"));
    EXPECT_EQ(Read(Trash() / "IR_0001.lin.shapes"), "spot");
    EXPECT_EQ(Read(source / "IR_0002.lin"), "second");
}

// A writable folder on another file system than the folder given (a tmpfs such as /dev/shm), and
// the top folder of that file system; empty when the machine has none.
fs::path SecondVolumeBeside(const fs::path& beside, fs::path& top)
{
    struct stat here
    {
    };
    if (::stat(beside.c_str(), &here) != 0)
        return {};
    std::vector<std::string> candidates{"/dev/shm", "/run/shm", "/tmp", "/var/tmp"};
    // The user's runtime folder is tried before the fixed candidates.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
        candidates.insert(candidates.begin(), runtime);
    for (const std::string& candidate : candidates)
    {
        struct stat info
        {
        };
        // Two paths lie on the same file system when their st_dev is equal, so a candidate with
        // the device of "beside" is of no use.
        if (::stat(candidate.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_dev == here.st_dev ||
            ::access(candidate.c_str(), W_OK) != 0)
            continue;
        top = candidate;
        // Climbs as long as the parent is on the same device; the last such folder is the top. If
        // "/run/user/1000" is a mount of its own, "/run" has another device and the candidate
        // itself is the top. If "/tmp" is part of the root file system, the climb ends at "/".
        for (fs::path up = top.parent_path(); !up.empty(); up = up.parent_path())
        {
            struct stat above
            {
            };
            if (::stat(up.c_str(), &above) != 0 || above.st_dev != info.st_dev)
                break;
            top = up;
            // The parent of "/" is "/" again, so without this the loop would not end.
            if (up == up.root_path())
                break;
        }
        // The volume's trash is made in its top folder, so a writable candidate is not enough.
        if (::access(top.c_str(), W_OK) != 0)
            continue;
        std::string folder = candidate + "/quarnet-volume-XXXXXX";
        // mkdtemp replaces the six X in the string itself, so "folder" holds the real name when it
        // is returned.
        if (::mkdtemp(folder.data()))
            return folder;
    }
    return {};
}

// Items on another disk go into that disk's trash (the shared ".Trash/<uid>" when the volume has
// one, else ".Trash-<uid>", made when missing), with their companions; a disk without a usable
// trash asks whether to delete for good.
TEST_F(ShellVerbs, DeleteOnAnotherVolumeUsesThatVolumesTrashOrAsksToDeleteForGood)
{
    fs::path top;
    const fs::path volume = SecondVolumeBeside(dir.Path(), top);
    if (volume.empty())
        GTEST_SKIP() << "the machine has no second writable file system";
    const std::string uid = std::to_string(::getuid());
    const fs::path shared = top / ".Trash", own = top / (".Trash-" + uid);
    // symlink_status looks at the link and not at its target, so a dangling link counts as present
    // too. The test later makes and removes a folder of this name and must not do that to one that
    // was there before.
    if (fs::exists(fs::symlink_status(shared)))
    {
        fs::remove_all(volume);
        GTEST_SKIP() << shared << " belongs to someone else";
    }
    // Remembered for the end: the user's trash on this volume is removed only if this test caused
    // it to be made.
    const bool ownWasThere = fs::exists(fs::symlink_status(own));
    shell::SetCompanionFinder(
        [](const CString& folder)
        {
            std::map<CString, std::vector<CString>> out;
            for (const auto& entry : fs::directory_iterator(folder.GetString()))
            {
                const std::string name = entry.path().filename().string();
                if (name.size() > 7 && name.compare(name.size() - 7, 7, ".shapes") == 0)
                    out[name.substr(0, name.size() - 7).c_str()].push_back(entry.path().string().c_str());
            }
            return out;
        });
    // Unique names: the volume's trash may hold earlier runs' items.
    const std::string name = volume.filename().string() + ".lin";
    const fs::path image = volume / name;
    const auto write = [&]
    {
        Touch(image, "image");
        Touch(image.string() + ".shapes", "spot");
    };
    // In a volume's trash the info file gives the path relative to the top folder, which is what
    // the check below expects.
    const auto relative = fs::relative(image, top).string();
    // Lists what the test puts into the user's trash on the volume, so the end can remove exactly
    // that and leave other items alone.
    std::vector<fs::path> made;

    // 1. The volume's own trash, made for the user.
    write();
    {
        test::ModalScript script;
        script.MessageBox(IDYES);
        EXPECT_EQ(Verb({image}, "delete"), S_OK) << shell::GetLastVerbError().GetString();
    }
    EXPECT_FALSE(fs::exists(image));
    EXPECT_EQ(Read(own / "files" / name), "image");
    EXPECT_EQ(Read(own / "files" / (name + ".shapes")), "spot");
    EXPECT_EQ(Read(own / "info" / (name + ".trashinfo")).rfind("[Trash Info]\nPath=" + relative + "\n", 0), 0u)
        << "named from the volume's top";
    EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);
    for (const std::string& n : {name, name + ".shapes"})
        made.push_back(own / "files" / n), made.push_back(own / "info" / (n + ".trashinfo"));

    // 2. A shared trash folder (sticky) takes precedence; a link in its place does not count.
    fs::create_directory_symlink(volume, shared);
    write();
    {
        test::ModalScript script;
        script.MessageBox(IDYES);
        EXPECT_EQ(Verb({image}, "delete"), S_OK) << shell::GetLastVerbError().GetString();
    }
    // The first delete left an item of the same name in this trash, so the second gets ".2".
    // Finding it here also shows that the link was passed over.
    EXPECT_EQ(Read(own / "files" / (name + ".2")), "image") << "a linked .Trash is no trash";
    for (const std::string& n : {name + ".2", name + ".shapes.2"})
        made.push_back(own / "files" / n), made.push_back(own / "info" / (n + ".trashinfo"));
    // Removes the link alone; the volume folder it points to stays.
    fs::remove(shared);
    fs::create_directory(shared);
    // Set explicitly because the mode that create_directory gives is narrowed by the umask. The
    // sticky bit is part of what makes the folder count as a shared trash.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    write();
    {
        test::ModalScript script;
        script.MessageBox(IDYES);
        EXPECT_EQ(Verb({image}, "delete"), S_OK) << shell::GetLastVerbError().GetString();
    }
    // No ".2" this time: the shared trash is a different one and does not hold the name yet.
    EXPECT_EQ(Read(shared / uid / "files" / name), "image");
    EXPECT_EQ(Read(shared / uid / "files" / (name + ".shapes")), "spot");
    EXPECT_TRUE(fs::exists(shared / uid / "info" / (name + ".trashinfo")));
    fs::remove_all(shared);

    // 3. No trash can be had there (its place is taken by a file): the user is asked to delete for
    // good; No keeps the files, Yes removes them.
    const fs::path aside = top / (".Trash-" + uid + "." + volume.filename().string());
    // The trash may hold the user's own items, so it is moved aside and not deleted. The volume
    // folder's unique name in the new name keeps it from clashing with something there.
    fs::rename(own, aside);
    Touch(own, "not a folder");
    write();
    {
        test::ModalScript script;
        // Yes to the usual question, then No to the second one about deleting for good. The verb
        // then reports E_ABORT, as it does for a No to the first.
        script.MessageBox(IDYES).MessageBox(IDNO);
        EXPECT_EQ(Verb({image}, "delete"), E_ABORT);
        ASSERT_EQ(script.Requests().size(), 2u);
        EXPECT_NE(script.Requests()[1].text.Find("for good"), -1) << script.Requests()[1].text.GetString();
    }
    EXPECT_EQ(Read(image), "image");
    EXPECT_EQ(Read(image.string() + ".shapes"), "spot");
    {
        test::ModalScript script;
        script.MessageBox(IDYES).MessageBox(IDYES);
        EXPECT_EQ(Verb({image}, "delete"), S_OK) << shell::GetLastVerbError().GetString();
    }
    EXPECT_FALSE(fs::exists(image));
    EXPECT_FALSE(fs::exists(image.string() + ".shapes"));
    // Without a question nothing goes for good.
    write();
    // When no question may be asked, the lack of a trash is a failure and not a silent consent to
    // lose the file.
    EXPECT_EQ(Verb({image}, "delete", CMIC_MASK_FLAG_NO_UI), E_FAIL);
    EXPECT_EQ(Read(image), "image");

    fs::remove(own);
    fs::rename(aside, own);
    for (const fs::path& p : made)
        fs::remove(p);
    if (!ownWasThere)
        fs::remove_all(own); // the trash this test made
    fs::remove_all(volume);
    // The plain ShellVerbs fixture does not reset the finder, so the test has to do it before the
    // next one runs.
    shell::SetCompanionFinder(nullptr);
}

TEST_F(ShellVerbs, PropertiesShowNameKindSizeAndDates)
{
    test::ModalScript script;
    CString name, kind, size, modified;
    // The function runs while the dialog is open and writes to the strings above by reference. The
    // checks come after the verb has returned.
    script.Dialog(IDOK,
                  [&](CWnd& dialog)
                  {
                      dialog.GetDlgItemText(1001, name);
                      dialog.GetDlgItemText(1002, kind);
                      dialog.GetDlgItemText(1004, size);
                      dialog.GetDlgItemText(1005, modified);
                      dialog.UpdateWindow();
                      // Lets the pending paint messages run, so that the picture taken next shows
                      // the filled dialog.
                      afx::PumpPending();
                      if (QWidget* widget = afx::detail::WidgetOf(dialog.m_hWnd))
                      {
                          fs::create_directories(QUARNET_GALLERY_DIR);
                          widget->grab().save(QString(QUARNET_GALLERY_DIR) + "/shell_properties.png", "PNG");
                      }
                  });
    ASSERT_EQ(Verb({source / "IR_0001.lin"}, "properties"), S_OK);
    EXPECT_EQ(name, "IR_0001.lin");
    EXPECT_EQ(kind, "LIN File");
    // The file holds "first", which is five bytes.
    EXPECT_EQ(size, "5 bytes");
    // The time differs with each run, so only the length of the text is checked.
    EXPECT_EQ(modified.GetLength(), 19);
}

TEST(DesktopOpenerTest, OpenGivesThePathOrUrlAsOneArgument)
{
    // A stand-in opener first on the search path writes down each argument on a line.
    test::TempDir bin;
    const fs::path script = fs::path(bin.Path()) / "xdg-open";
    const fs::path out = fs::path(bin.Path()) / "args.txt";
    {
        std::ofstream s(script);
        // Writes the number of arguments and then each argument to a temporary file, and renames
        // it when complete. Whoever waits for "args.txt" therefore never reads half of it.
        s << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out.string() << ".tmp'\nmv '" << out.string() << ".tmp' '"
          << out.string() << "'\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    std::string savedPath;
    bool hadPath = false;
    SetEnv("PATH", bin.Path() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : ""), savedPath, hadPath);
    const auto waitArgs = [&out]
    {
        // The opener runs in a process of its own, so its file may appear after the call has
        // returned. The wait is at most about 5 seconds, 500 times 10 ms; after that the text is
        // empty and the comparison fails.
        for (int i = 0; i < 500 && !fs::exists(out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string text = Read(out);
        // Removed so that the next wait sees the next opener's file and not this one.
        fs::remove(out);
        return text;
    };
    // Spaces, both kinds of quotes and "$(id)" would be split or carried out if the path went
    // through a shell command line. A count of 1 followed by the unchanged path proves that it did
    // not.
    const fs::path odd = fs::path(bin.Path()) / "my \"survey\" 'a' $(id).lin";
    Touch(odd, "x");
    List item = ListOf(odd);
    EXPECT_EQ(shell::InvokeVerb(nullptr, {item.get()}, "open"), S_OK);
    EXPECT_EQ(waitArgs(), "1\n" + odd.string() + "\n");

    const char* url = "https://example.com/report?a=1&b=2";
    // By the convention of ShellExecute a value above 32 means success; 32 and below are error
    // codes.
    EXPECT_GT(reinterpret_cast<intptr_t>(ShellExecute(nullptr, "open", url, nullptr, nullptr, SW_SHOWNORMAL)), 32);
    EXPECT_EQ(waitArgs(), std::string("1\n") + url + "\n");

    SHELLEXECUTEINFO info;
    info.lpVerb = "open";
    // lpFile only points at the characters, so the string needs a name and must live through the
    // call.
    const std::string file = odd.string();
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWMAXIMIZED;
    EXPECT_TRUE(ShellExecuteEx(&info));
    EXPECT_GT(reinterpret_cast<intptr_t>(info.hInstApp), 32);
    EXPECT_EQ(waitArgs(), "1\n" + file + "\n");

    SHELLEXECUTEINFO byList;
    // This flag makes the call take the item from lpIDList, with lpFile left alone. The opener
    // still has to receive the plain path.
    byList.fMask = SEE_MASK_IDLIST;
    byList.lpIDList = item.get();
    EXPECT_TRUE(ShellExecuteEx(&byList));
    EXPECT_EQ(waitArgs(), "1\n" + file + "\n");

    SHELLEXECUTEINFO missing;
    missing.lpFile = "/no/such/file.lin";
    EXPECT_FALSE(ShellExecuteEx(&missing));
    // ShellExecuteEx itself answers just false; the reason is left in hInstApp.
    EXPECT_EQ(reinterpret_cast<intptr_t>(missing.hInstApp), SE_ERR_FNF);
    ::setenv("PATH", savedPath.c_str(), 1);
}

TEST(DesktopOpenerTest, AnOpenerThatReportsAFailureFailsTheOpen)
{
    // Stand-in openers that end with the status given; a folder to open.
    test::TempDir bin;
    std::string savedPath;
    bool hadPath = false;
    SetEnv("PATH", bin.Path() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : ""), savedPath, hadPath);
    const fs::path script = fs::path(bin.Path()) / "xdg-open";
    List folder = ListOf(bin.Path());
    for (const int status : {0, 1, 3, 4})
    {
        {
            // The block closes the stream before the script is started; the system refuses to run
            // a file that is still open for writing.
            std::ofstream s(script);
            s << "#!/bin/sh\nexit " << status << "\n";
        }
        fs::permissions(script, fs::perms::owner_all);
        const intptr_t answer =
            reinterpret_cast<intptr_t>(ShellExecute(nullptr, "open", bin.Path().c_str(), nullptr, nullptr, SW_SHOW));
        // The opener's exit status has to find its way into the answer: 0 is a success, while 1, 3
        // and 4 must each give a value of 32 or less.
        EXPECT_EQ(answer > 32, status == 0) << status;
        // The shell's open says so in its own words.
        test::ModalScript said;
        if (status != 0)
            said.MessageBox(IDOK);
        EXPECT_EQ(SUCCEEDED(shell::InvokeVerb(nullptr, {folder.get()}, "open")), status == 0) << status;
    }
    // No opener that can start at all.
    fs::remove(script);
    ::setenv("PATH", bin.Path().c_str(), 1);
    // The search path now holds just the emptied folder, so there is no opener to start, and that
    // must be reported as a failure too.
    EXPECT_LE(reinterpret_cast<intptr_t>(ShellExecute(nullptr, "open", bin.Path().c_str(), nullptr, nullptr, SW_SHOW)),
              32);
    ::setenv("PATH", savedPath.c_str(), 1);
}

TEST(FolderBrowser, AnswersTheFolderChosenAndNoneOnCancel)
{
    test::TempDir dir;
    const fs::path chosen = fs::path(dir.Path()) / "Exports";
    fs::create_directories(chosen);
    test::ModalScript script;
    // Two answers in order: the first call gets the folder, and the second an empty string, which
    // stands for Cancel.
    script.FolderDialog(chosen.string().c_str()).FolderDialog(CString());
    // Filled beforehand so that both checks prove a write: the chosen folder's name after the
    // first call, and an empty string after the cancelled one.
    char name[MAX_PATH] = "stale";
    BROWSEINFO info;
    info.lpszTitle = "Select folder to save images into:";
    info.ulFlags = BIF_NEWDIALOGSTYLE;
    info.pszDisplayName = name;
    List picked(SHBrowseForFolder(&info));
    ASSERT_TRUE(picked);
    char path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDList(picked.get(), path));
    EXPECT_EQ(std::string(path), chosen.string());
    EXPECT_STREQ(name, "Exports");
    EXPECT_EQ(script.Requests().at(0).text, "Select folder to save images into:");
    EXPECT_EQ(script.Requests().at(0).flags, BIF_NEWDIALOGSTYLE);

    EXPECT_EQ(SHBrowseForFolder(&info), nullptr);
    EXPECT_STREQ(name, "");
}

TEST(ChangeWatcherTest, FilesMadeOutsideAreReportedForTheirFolder)
{
    test::TempDir dir;
    const fs::path other = fs::path(dir.Path()) / "other";
    fs::create_directories(other);
    shell::ChangeWatcher watcher;
    // A watch that could be set has a number above 0; the missing folder below gets 0.
    const int watch = watcher.Watch(dir.Path().c_str());
    ASSERT_GT(watch, 0);
    EXPECT_EQ(watcher.Watch((fs::path(dir.Path()) / "absent").string().c_str()), 0);
    Touch(fs::path(dir.Path()) / "new.lin", "x");
    // Lies in a subfolder of the watched one and must not be reported, as a watch covers its own
    // folder and not those beneath it.
    Touch(other / "elsewhere.lin", "x");
    std::vector<shell::ChangeWatcher::Change> changes = watcher.Poll();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].watch, watch);
    // Making the file and writing to it are separate steps, yet its name must appear once.
    EXPECT_EQ(changes[0].names, std::vector<CString>{"new.lin"});
    watcher.Unwatch(watch);
    Touch(fs::path(dir.Path()) / "later.lin", "x");
    EXPECT_TRUE(watcher.Poll().empty());
}
