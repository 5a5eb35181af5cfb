// The namespace of item-ID lists over the file system: building, checking and walking lists,
// paths, attributes and display names.
#include "shell/ItemIdList.h"

#include "testsupport/EnvironmentScope.h"
#include "testsupport/TempRoot.h"
#include "win/Folders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quarnet;

namespace
{
// Lets a unique_ptr own an item-ID list, so a list made in a test goes back through ILFree even
// when an ASSERT returns early.
struct ListFree
{
    void operator()(ITEMIDLIST* p) const { ILFree(p); }
};
using List = std::unique_ptr<ITEMIDLIST, ListFree>;

// Builds one raw item: a two-byte count, low byte first, then the kind byte and the name without a
// terminating zero. The count includes itself, so "a.lin" gives 3 + 5 = 8 and the bytes 8, 0,
// kind, 'a' and so on.
std::vector<uint8_t> Item(uint8_t kind, const std::string& name)
{
    const size_t count = 3 + name.size();
    std::vector<uint8_t> out{static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8), kind};
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

// Puts items end to end and closes them with the zero count that ends a list. Passing false for
// terminate leaves that out, for cases that need an unterminated list or bytes of their own after
// the end.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts, bool terminate = true)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    if (terminate)
        out.insert(out.end(), {0, 0});
    return out;
}

// Only a view of the vector's bytes: it must not be freed, and the vector has to outlive its use.
// A temporary lasts just to the end of the full expression.
LPCITEMIDLIST AsList(const std::vector<uint8_t>& bytes)
{
    return reinterpret_cast<LPCITEMIDLIST>(bytes.data());
}

CString Documents()
{
    return win::QuarnetRoot() + "/Documents";
}

// Creates or truncates the file; the unnamed stream closes it before the next statement. It makes
// no folders, so the parent must already exist.
void Touch(const fs::path& path, const std::string& text = "x")
{
    std::ofstream(path) << text;
}

// A folder of the documents with two thermograms and a note.
struct SampleFolder
{
    SampleFolder()
    {
        fs::create_directories(folder);
        Touch(folder / "IR_0001.lin");
        Touch(folder / "IR_0002.lin");
        Touch(folder / "notes.txt");
    }
    ~SampleFolder() { fs::remove_all(folder); }
    // Initialised before the constructor body runs, though declared last, so the body can already
    // use it.
    fs::path folder = fs::path(Documents().GetString()) / "Survey";
};
} // namespace

TEST(ItemIdList, PathsGiveListsUnderTheDesktopsFoldersAndBack)
{
    SampleFolder sample;
    const fs::path file = sample.folder / "IR_0001.lin";
    List list(ILCreateFromPath(file.string().c_str()));
    ASSERT_TRUE(list);
    // Documents, then the folder, then the file.
    const auto* bytes = reinterpret_cast<const uint8_t*>(list.get());
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(bytes[2], 0x1F);
    EXPECT_EQ(bytes[3], 'D');
    // Three items and the terminator: 3 + 1 for "D", 3 + 6 for "Survey", 3 + 11 for "IR_0001.lin",
    // then 2, which makes 29 bytes.
    EXPECT_EQ(ILGetSize(list.get()), 4u + 9u + 14u + 2u);
    // SHGetPathFromIDList takes no buffer size, so the buffer must have room for MAX_PATH
    // characters.
    char path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDList(list.get(), path));
    EXPECT_EQ(std::string(path), file.string());
    EXPECT_EQ(shell::GetDisplayName(list.get()), "IR_0001.lin");
    EXPECT_FALSE(shell::IsFolder(list.get()));

    // The special folders: the desktop is the empty list and names no path; documents are 5.
    LPITEMIDLIST desktop = nullptr;
    LPITEMIDLIST documents = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop), S_OK);
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &documents), S_OK);
    // From here the two lists are owned; the raw pointers stay usable below because d and p live
    // to the end of the test.
    List d(desktop), p(documents);
    EXPECT_EQ(ILGetSize(desktop), 2u);
    EXPECT_FALSE(SHGetPathFromIDList(desktop, path));
    EXPECT_EQ(shell::GetDisplayName(desktop), "Desktop");
    EXPECT_EQ(shell::GetDisplayName(documents), "Documents");
    EXPECT_TRUE(ILIsParent(documents, list.get(), FALSE));
    // TRUE asks for the immediate parent. Survey lies between Documents and the file, so only the
    // looser question above is answered with yes.
    EXPECT_FALSE(ILIsParent(documents, list.get(), TRUE));
    EXPECT_TRUE(ILIsParent(desktop, documents, TRUE));

    // Splitting and joining lists.
    LPITEMIDLIST rest = ILFindChild(documents, list.get());
    ASSERT_NE(rest, nullptr);
    List joined(ILCombine(documents, rest));
    EXPECT_TRUE(ILIsEqual(joined.get(), list.get()));
    // ILRemoveLastID shortens a list in place, so it works on a clone and the original stays whole
    // for the comparison below.
    List parent(ILClone(list.get()));
    ASSERT_TRUE(ILRemoveLastID(parent.get()));
    ASSERT_TRUE(SHGetPathFromIDList(parent.get(), path));
    EXPECT_EQ(std::string(path), sample.folder.string());
    EXPECT_FALSE(ILIsEqual(parent.get(), list.get()));

    // Paths outside the documents go under the file-system root; missing ones have no list.
    List root(ILCreateFromPath("/"));
    ASSERT_TRUE(root);
    EXPECT_EQ(shell::GetDisplayName(root.get()), "File System");
    EXPECT_EQ(ILCreateFromPath((sample.folder / "absent.lin").string().c_str()), nullptr);
    EXPECT_EQ(ILCreateFromPath("relative/path"), nullptr);
}

// The Documents node is the folder the program takes as the user's documents: the desktop's
// documents folder on a desktop, the root's while the program has a root of its own.
TEST(ItemIdList, TheDocumentsNodeIsTheUsersDocumentsFolder)
{
    test::DesktopHomeScope desktop;
    // Returns the path of the Documents node after checking it against the known folder. It uses
    // EXPECT because a fatal ASSERT can't return from a lambda that yields a value.
    const auto nodePath = []
    {
        LPITEMIDLIST documents = nullptr;
        EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &documents), S_OK);
        List list(documents);
        // Zeroed so that a failed call leaves an empty string to compare, as EXPECT lets the code
        // run on.
        char path[MAX_PATH] = {};
        EXPECT_TRUE(SHGetPathFromIDList(list.get(), path));
        char known[MAX_PATH] = {};
        EXPECT_EQ(SHGetFolderPath(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, known), S_OK)
            << "the node's folder is made";
        EXPECT_EQ(std::string(path), std::string(known));
        return std::string(path);
    };
    EXPECT_EQ(nodePath(), desktop.Home() + "/Documents");

    // Moves the documents folder while the process runs; the next lookup has to follow the new
    // setting rather than an earlier answer.
    desktop.WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(nodePath(), desktop.Home() + "/Dokumente");
    // Files in it are reached through the node; other files of the home through the home.
    Touch(desktop.Home() + "/Dokumente/IR_0001.lin");
    Touch(desktop.Home() + "/Documents/IR_0002.lin");
    // Once the setting points to Dokumente, the folder named Documents is an ordinary one of the
    // home, so its file starts at 'H' and not at 'D'.
    for (const auto& [file, node] :
         {std::pair{"/Dokumente/IR_0001.lin", 'D'}, std::pair{"/Documents/IR_0002.lin", 'H'}})
    {
        List list(ILCreateFromPath((desktop.Home() + file).c_str()));
        ASSERT_TRUE(list) << file;
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(list.get())[3], node) << file;
        char path[MAX_PATH];
        ASSERT_TRUE(SHGetPathFromIDList(list.get(), path));
        EXPECT_EQ(std::string(path), desktop.Home() + file);
    }

    // Set up while the desktop scope is still alive, to show that a root of the program's own wins
    // over the user's setting.
    test::ScopedQuarnetRoot root;
    EXPECT_EQ(nodePath(), root.Path() + "/Documents");
}

TEST(ItemIdList, ListsFromOutsideAreCheckedBeforeUse)
{
    const auto docs = Item(0x1F, "D");
    const auto file = Item(0x32, "a.lin");
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // The bytes the list takes up with its terminator, or 0 when it must be refused.
        size_t expected;
    };
    // Each item is well formed, so only the total can be the reason for refusal: 300 items of 253
    // bytes and the terminator make 75,902 bytes.
    std::vector<uint8_t> big;
    for (int i = 0; i < 300; ++i)
    {
        const auto folder = Item(0x31, std::string(250, 'f'));
        big.insert(big.end(), folder.begin(), folder.end());
    }
    big.insert(big.end(), {0, 0});
    // Counts are tried on both sides of their limits. A count of 1 can't cover its own two bytes,
    // 2 leaves no room for a kind, and 200 runs past the 8 bytes present. In the trailing-bytes
    // case 9 bytes go in and 6 are reported.
    const Case cases[] = {
        {"the desktop", {0, 0}, 2},
        {"a list with its terminator", Join({docs, file}), 4 + 8 + 2},
        {"bytes after the terminator are not the list's", Join({Join({docs}), {9, 9, 9}}, false), 6},
        {"nothing", {}, 0},
        {"half a count", {0}, 0},
        {"no terminator", Join({docs, file}, false), 0},
        {"a count past the data", Join({docs, {200, 0, 0x31, 'a'}}, false), 0},
        {"an item of one byte", Join({docs, {2, 0}}), 0},
        {"a count of one", Join({{1, 0}}), 0},
        {"over the size cap", big, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::CheckIdList(c.bytes.data(), c.bytes.size()), c.expected) << c.what;

    // Lists that check in form but name no place on disk are refused when turned into paths.
    const Case refused[] = {
        {"a parent step", Join({Item(0x1F, "R"), Item(0x31, ".."), Item(0x32, "passwd")}), 0},
        {"a slash inside a name", Join({Item(0x1F, "R"), Item(0x32, "etc/passwd")}), 0},
        {"an item below a file", Join({docs, file, Item(0x32, "b")}), 0},
        {"an unknown desktop folder", Join({Item(0x1F, "Z"), file}), 0},
        {"no desktop folder first", Join({file}), 0},
        {"an empty name", Join({docs, Item(0x31, "")}), 0},
    };
    for (const Case& c : refused)
    {
        // The form check has to pass first; otherwise the refusal below would not show that the
        // path step itself catches these lists.
        ASSERT_NE(shell::CheckIdList(c.bytes.data(), c.bytes.size()), 0u) << c.what;
        // Fresh strings for each case, so an error text left by an earlier one can't satisfy the
        // check.
        CString path, error;
        EXPECT_FALSE(shell::PathFromIdList(AsList(c.bytes), path, &error)) << c.what << " gave " << path.GetString();
        EXPECT_FALSE(error.IsEmpty()) << c.what;
    }
}

TEST(ItemIdList, AttributesFollowWhatTheDiskAllows)
{
    SampleFolder sample;
    // Filled before it is made read-only, since no file could be added afterwards, and made
    // writable again at the end so that the sample's destructor can remove its contents.
    const fs::path locked = sample.folder / "locked";
    fs::create_directories(locked);
    Touch(locked / "inside.lin");
    ::chmod(locked.c_str(), 0555);
    // These depend on the folder that holds the item, not on the item: the read-only folder keeps
    // them because Survey is writable, while the file inside it loses them.
    const ULONG movable = SFGAO_CANMOVE | SFGAO_CANRENAME | SFGAO_CANDELETE;
    const ULONG always = SFGAO_FILESYSTEM | SFGAO_HASPROPSHEET | SFGAO_CANCOPY;
    struct Case
    {
        const char* what;
        std::string path;
        ULONG set;
        // Bits that must be absent. A bit named in neither mask is not checked, as with
        // SFGAO_CANCOPY for the file-system root.
        ULONG clear;
    };
    const Case cases[] = {
        {"folder", sample.folder.string(), always | SFGAO_FOLDER | SFGAO_DROPTARGET | movable, 0},
        {"read-only folder", locked.string(), always | SFGAO_FOLDER | movable, SFGAO_DROPTARGET},
        {"file", (sample.folder / "notes.txt").string(), always | movable, SFGAO_FOLDER | SFGAO_DROPTARGET},
        {"file in a read-only folder", (locked / "inside.lin").string(), always, movable},
        {"documents", Documents().GetString(), always | SFGAO_FOLDER | SFGAO_DROPTARGET, movable},
        {"file-system root", "/", SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_HASPROPSHEET, movable},
    };
    for (const Case& c : cases)
    {
        List list(ILCreateFromPath(c.path.c_str()));
        ASSERT_TRUE(list) << c.what;
        const ULONG attributes = shell::GetAttributes(list.get());
        EXPECT_EQ(attributes & c.set, c.set) << c.what << std::hex << " has 0x" << attributes;
        EXPECT_EQ(attributes & c.clear, 0u) << c.what << std::hex << " has 0x" << attributes;
    }
    // Compared exactly, unlike the cases above: the desktop is a folder and has no other
    // attribute, not even SFGAO_FILESYSTEM.
    EXPECT_EQ(shell::GetAttributes(AsList({0, 0})), SFGAO_FOLDER) << "the desktop";

    // An item that vanished has no attributes.
    List gone(ILCreateFromPath((sample.folder / "notes.txt").string().c_str()));
    fs::remove(sample.folder / "notes.txt");
    EXPECT_EQ(shell::GetAttributes(gone.get()), 0u);
    ::chmod(locked.c_str(), 0755);
}

TEST(ItemIdList, NamesThatAreNotUtf8AreShownEscapedAndStillReachTheFile)
{
    SampleFolder sample;
    // The bytes 0xFF and 0xFE never occur in valid UTF-8, so this name can't be shown as it is.
    const std::string raw = "bad\xFF\xFEname.lin";
    Touch(sample.folder / raw);
    List list(ILCreateFromPath((sample.folder / raw).string().c_str()));
    ASSERT_TRUE(list);
    EXPECT_EQ(shell::GetDisplayName(list.get()), "bad\\xFF\\xFEname.lin");
    // The system name keeps the raw bytes, where the display name spells each bad byte out as four
    // characters; only the raw form can open the file.
    EXPECT_EQ(shell::GetSystemName(list.get()), raw.c_str());
    CString path;
    ASSERT_TRUE(shell::PathFromIdList(list.get(), path));
    EXPECT_TRUE(fs::exists(path.GetString()));

    // The counterpart: valid multi-byte characters must come through without escapes.
    Touch(sample.folder / "Grüße.lin");
    List utf8(ILCreateFromPath((sample.folder / "Grüße.lin").string().c_str()));
    EXPECT_EQ(shell::GetDisplayName(utf8.get()), "Grüße.lin");
}
