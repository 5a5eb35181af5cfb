/*
 * Runs the Win32 path, file, folder and search functions against a real POSIX file system and
 * expects Windows results from them. Paths may use either separator and any case, and a failure is
 * read from GetLastError right after the failing call, before another call can replace it. The
 * tests work in temporary folders or under a root or home set up by a scope object. For the known
 * folders the order of these scopes matters, since a program root overrides the desktop's
 * settings.
 */
#include "win/FileSystem.h"
#include "testsupport/EnvironmentScope.h"
#include "testsupport/TempRoot.h"
#include "win/Error.h"
#include "win/FileFind.h"
#include "win/Folders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using quarnet::test::TempDir;

// A file that cannot be opened gives an empty string, the same as an empty file, so callers
// compare with text they wrote before.
std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SplitPathTest, SplitsBothKindsOfPath)
{
    struct Case
    {
        const char* path;
        const char* drive;
        const char* dir;
        const char* fname;
        const char* ext;
    };
    // The directory keeps its last separator and the extension keeps its dot, which starts at the
    // last dot of the name: "b.tar.gz" splits into "b.tar" and ".gz", and ".hidden" is all
    // extension with an empty name. Either slash ends a directory, and mixed ones are left as they
    // are.
    const Case cases[] = {
        {"C:\\a\\b.txt", "C:", "\\a\\", "b", ".txt"},
        {"/a/b.txt", "", "/a/", "b", ".txt"},
        {"/a\\mixed/b.tar.gz", "", "/a\\mixed/", "b.tar", ".gz"},
        {"name", "", "", "name", ""},
        {"dir/", "", "dir/", "", ""},
        {"/x/.hidden", "", "/x/", "", ".hidden"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases)
    {
        char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
        _splitpath(c.path, drive, dir, fname, ext);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(fname, c.fname) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;

        // As each part kept its own separators, joining them must give back the exact input, even
        // for the empty path.
        char joined[_MAX_PATH];
        _makepath(joined, drive, dir, fname, ext);
        EXPECT_STREQ(joined, c.path);
    }

    // Four bytes hold three characters and the terminator. "long" does not fit, so the call gives
    // ERANGE and empties the buffer instead of leaving a cut name; "abc" just fits.
    char fname[4], ext[8];
    EXPECT_EQ(_splitpath_s("/a/long.txt", nullptr, 0, nullptr, 0, fname, sizeof fname, ext, sizeof ext), ERANGE);
    EXPECT_STREQ(fname, "");
    EXPECT_EQ(_splitpath_s("/a/abc.txt", nullptr, 0, nullptr, 0, fname, sizeof fname, ext, sizeof ext), 0);
    EXPECT_STREQ(fname, "abc");
    // A part is skipped by passing null with size 0. A null path, or a null buffer with a size
    // such as 5, is an invalid argument.
    EXPECT_EQ(_splitpath_s(nullptr, nullptr, 0, nullptr, 0, fname, sizeof fname, ext, sizeof ext), EINVAL);
    EXPECT_EQ(_splitpath_s("/a", nullptr, 5, nullptr, 0, nullptr, 0, nullptr, 0), EINVAL);

    char made[_MAX_PATH];
    // Here the parts lack their separators, so _makepath adds the slash after the folder and the
    // dot before the extension.
    _makepath(made, nullptr, "/data", "img", "irsu");
    EXPECT_STREQ(made, "/data/img.irsu");
}

TEST(FullPathTest, ResolvesAgainstTheCurrentFolderInText)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string here(cwd);
    struct Case
    {
        const char* in;
        std::string want;
    };
    // The paths need not exist, since only their text is worked on. Backslashes become slashes,
    // doubled ones collapse, ".." drops the part before it and stops at the root, and a trailing
    // slash stays. The relative case expects "/x" when the current folder is "/", as here + "/x"
    // would give "//x".
    const Case cases[] = {
        {"/a/b/../c/./d", "/a/c/d"},
        {"\\a\\b\\..\\c", "/a/c"},
        {"/a//b/", "/a/b/"},
        {"/../..", "/"},
        {"x/y/..", here == "/" ? "/x" : here + "/x"},
    };
    for (const auto& c : cases)
    {
        char buffer[_MAX_PATH];
        ASSERT_NE(_fullpath(buffer, c.in, sizeof buffer), nullptr) << c.in;
        EXPECT_EQ(std::string(buffer), c.want) << c.in;
    }
    // "/abcdef" needs eight bytes with its terminator, so four are too few and the result is null,
    // not a shortened path.
    char tiny[4];
    EXPECT_EQ(_fullpath(tiny, "/abcdef", sizeof tiny), nullptr);
    // With a null buffer the function allocates the result itself, and the caller must release it
    // with free.
    char* allocated = _fullpath(nullptr, "/q/../r", 0);
    ASSERT_NE(allocated, nullptr);
    EXPECT_STREQ(allocated, "/r");
    std::free(allocated);
}

TEST(FileSystemTest, FindsPathsWithoutRegardToCase)
{
    TempDir dir;
    // The two files differ only in case, so this test needs a file system that tells them apart.
    ASSERT_TRUE(CreateDirectory((dir.Path() + "/Palettes").c_str(), nullptr));
    std::ofstream(dir.File("Palettes/Iron.PAL")) << "x";
    std::ofstream(dir.File("Palettes/iron.pal")) << "y"; // an exact match wins over the other case
    const CString root(dir.Path().c_str());
    // IRON.pal equals neither name exactly, and the lookup must settle on Iron.PAL. The result
    // carries the names as stored on disk, for the folder as well as the file.
    EXPECT_EQ(quarnet::win::FindPathNoCase(root + "\\palettes\\IRON.pal"), root + "/Palettes/Iron.PAL");
    EXPECT_EQ(quarnet::win::FindPathNoCase(root + "/PALETTES/iron.pal"), root + "/Palettes/iron.pal");
    EXPECT_EQ(quarnet::win::FindPathNoCase(root + "/Palettes/rainbow.pal"), "");
    EXPECT_EQ(quarnet::win::FindPathNoCase(""), "");
    EXPECT_EQ(quarnet::win::ToNativePath("a\\b/c"), "a/b/c");

    // A folder read for one lookup is read again once something was added, renamed or removed.
    EXPECT_EQ(quarnet::win::FindPathNoCase(root + "/Palettes/RAINBOW.PAL"), "");
    std::ofstream(dir.File("Palettes/Rainbow.pal")) << "z";
    EXPECT_EQ(quarnet::win::FindPathNoCase(root + "/Palettes/RAINBOW.PAL"), root + "/Palettes/Rainbow.pal");
    // A rename leaves the number of entries unchanged, so a count of them would not show that the
    // folder has to be read again.
    ASSERT_EQ(std::rename(dir.File("Palettes/Rainbow.pal").c_str(), dir.File("Palettes/Arctic.pal").c_str()), 0);
    EXPECT_EQ(quarnet::win::FindPathNoCase(root + "/Palettes/RAINBOW.PAL"), "");
    EXPECT_EQ(quarnet::win::FindPathNoCase(root + "/palettes/ARCTIC.PAL"), root + "/Palettes/Arctic.pal");
}

TEST(FileSystemTest, FilesAndFoldersFailAsOnWindows)
{
    TempDir dir;
    const std::string sub = dir.File("sub");
    ASSERT_TRUE(CreateDirectory(sub.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectory(sub.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only the last part of a path is created. A missing parent is a path error, unlike the
    // existing folder above.
    EXPECT_FALSE(CreateDirectory(dir.File("no/such").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetFileAttributes(sub.c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    // The parent exists and just the name is missing, which gives the file error and not the path
    // error.
    EXPECT_EQ(GetFileAttributes(dir.File("none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    const std::string a = dir.File("a.txt"), b = dir.File("b.txt");
    std::ofstream(a) << "first";
    std::ofstream(b) << "second";
    EXPECT_FALSE(MoveFile(a.c_str(), b.c_str())); // never replaces
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The same obstacle has two codes: a copy told not to overwrite reports ERROR_FILE_EXISTS, a
    // move ERROR_ALREADY_EXISTS.
    EXPECT_FALSE(CopyFile(a.c_str(), b.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(Contents(b), "second");
    ASSERT_TRUE(CopyFile(a.c_str(), b.c_str(), FALSE));
    EXPECT_EQ(Contents(b), "first");
    // Both files hold "first" by now, so the content cannot prove the move; the disappearance of a
    // does.
    ASSERT_TRUE(MoveFileEx(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetFileAttributes(a.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(CopyFile(a.c_str(), b.c_str(), FALSE)); // a is gone: b stays as it was
    EXPECT_EQ(Contents(b), "first");

    // Opening the stream is enough to create the file, and even an empty one keeps the folder from
    // being removed.
    std::ofstream(dir.File("sub/inner")) << "";
    EXPECT_FALSE(RemoveDirectory(sub.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    // DeleteFile refuses folders whether they are empty or not. The inner file has to go first,
    // after which RemoveDirectory succeeds.
    EXPECT_FALSE(DeleteFile(sub.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(DeleteFile((sub + "\\inner").c_str()));
    EXPECT_TRUE(RemoveDirectory(sub.c_str()));
}

TEST(FileSystemTest, TemporaryFilesAndKnownFoldersLiveUnderTheRoot)
{
    quarnet::test::ScopedQuarnetRoot root;
    char temp[MAX_PATH];
    // On success the length excludes the terminator. When the buffer is too small, as with 3, the
    // result is the size needed including it, hence length + 1.
    const DWORD length = GetTempPath(MAX_PATH, temp);
    EXPECT_EQ(std::string(temp), root.Path() + "/Temp/");
    EXPECT_EQ(length, std::string(temp).size());
    EXPECT_EQ(GetTempPath(3, temp), length + 1);

    char name[MAX_PATH];
    // The number 0 asks the function to choose one and create the file. Only the first three
    // letters of the prefix are used, so a chosen 0x1A would give "iri001A.TMP".
    const UINT unique = GetTempFileName(temp, "irimage", 0, name);
    ASSERT_NE(unique, 0u);
    // Larger than MAX_PATH so that the folder plus the file name cannot be cut by snprintf.
    char expected[2 * MAX_PATH];
    std::snprintf(expected, sizeof expected, "%siri%04X.TMP", temp, unique);
    EXPECT_STREQ(name, expected);
    EXPECT_NE(GetFileAttributes(name), INVALID_FILE_ATTRIBUTES); // created
    // A number given by the caller is returned as it is, and no file is created for it.
    EXPECT_EQ(GetTempFileName(temp, "x", 0xABCD, name), 0xABCDu);
    EXPECT_EQ(GetFileAttributes(name), INVALID_FILE_ATTRIBUTES); // only named

    struct Case
    {
        int csidl;
        const char* sub;
    };
    const Case cases[] = {{CSIDL_COMMON_APPDATA, "ProgramData"},
                          {CSIDL_APPDATA, "AppData/Roaming"},
                          {CSIDL_LOCAL_APPDATA, "AppData/Local"},
                          {CSIDL_PERSONAL, "Documents"},
                          {CSIDL_PROGRAM_FILES_COMMON, "Common Files"}};
    for (const auto& c : cases)
    {
        char path[MAX_PATH];
        // S_FALSE means that the path is filled in but the folder does not exist yet. This has to
        // be asked before the call with CSIDL_FLAG_CREATE, which makes the folder and so returns
        // S_OK.
        EXPECT_EQ(SHGetFolderPath(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_FALSE) << c.sub;
        EXPECT_EQ(std::string(path), root.Path() + "/" + c.sub);
        EXPECT_EQ(SHGetFolderPath(nullptr, c.csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
        EXPECT_EQ(GetFileAttributes(path) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY) << c.sub;
    }
    char path[MAX_PATH];
    EXPECT_EQ(SHGetFolderPath(nullptr, 0x7F, nullptr, 0, path), E_INVALIDARG);
}

// Without a root of the program's own, the user's documents are the desktop's documents folder, as
// the desktop's folder settings name it; the other folders stay under the program's root.
TEST(FileSystemTest, TheUsersDocumentsAreTheDesktopsDocumentsFolder)
{
    quarnet::test::DesktopHomeScope desktop;
    const std::string home = desktop.Home();
    // Absolute, yet beneath the test's home, because the loop below creates this folder and
    // deletes it again.
    const std::string absolute = desktop.Home() + "/elsewhere/Reports";
    struct Case
    {
        const char* what;
        std::string settings; // ~/.config/user-dirs.dirs; none when empty
        std::string documents;
    };
    // A value counts only in closed quotes and when it is absolute or starts with $HOME as a whole
    // name: "$HOMEWORK" is not the home followed by "WORK". Backslash escapes are undone and a
    // trailing slash is dropped. Lines that do not count are passed over, so "relative" leaves
    // "$HOME/Second" standing, and if none counts the result is Documents in the home.
    const Case cases[] = {
        {"no settings", "", home + "/Documents"},
        {"the file the desktop writes",
         "# This file is written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n",
         home + "/Dokumente"},
        {"an absolute path, a trailing slash, blanks around", "  XDG_DOCUMENTS_DIR = \"" + absolute + "/\"\n",
         absolute},
        {"non-ASCII, blanks and escaped quotes", "XDG_DOCUMENTS_DIR=\"$HOME/\xD0\x94\xD0\xBE\xD0\xBA \\\"A\\\"\"\n",
         home + "/\xD0\x94\xD0\xBE\xD0\xBA \"A\""},
        {"the home itself", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", home},
        {"the last line that names a folder holds",
         "XDG_DOCUMENTS_DIR=\"$HOME/First\"\nXDG_DOCUMENTS_DIR=\"$HOME/Second\"\nXDG_DOCUMENTS_DIR=\"relative\"\n",
         home + "/Second"},
        {"lines that name no folder",
         "# XDG_DOCUMENTS_DIR=\"$HOME/Commented\"\nXDG_DOCUMENTS_DIR=$HOME/Unquoted\n"
         "XDG_DOCUMENTS_DIR=\"$HOMEWORK\"\nXDG_DOCUMENTS_DIR=\"$HOME/Unclosed\nXDG_DOCUMENTS_DIRS=\"$HOME/Other\"\n"
         "XDG_DOCUMENTS_DIR=\"\"\n",
         home + "/Documents"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Clears the previous row's settings, so that a row with empty settings really runs
        // without the file.
        std::remove((home + "/.config/user-dirs.dirs").c_str());
        if (!c.settings.empty())
            desktop.WriteUserDirs(c.settings);
        EXPECT_EQ(quarnet::win::DocumentsFolder(), CString(c.documents.c_str()));
        char path[MAX_PATH];
        // The home itself already exists, so asking for it gives S_OK; the other folders have not
        // been created yet at this point.
        EXPECT_EQ(SHGetFolderPath(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path),
                  c.documents == home ? S_OK : S_FALSE)
            << "whether it exists";
        EXPECT_EQ(std::string(path), c.documents);
        EXPECT_EQ(SHGetFolderPath(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path),
                  S_OK);
        EXPECT_EQ(GetFileAttributes(path) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
        // Two rows expect the same Documents folder, and the second would see S_OK instead of
        // S_FALSE if the first left it behind. The home must stay, since later rows write their
        // settings in it.
        if (c.documents != home)
            std::filesystem::remove_all(c.documents);
    }
    char path[MAX_PATH];
    ASSERT_EQ(SHGetFolderPath(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_FALSE);
    EXPECT_EQ(std::string(path), home + "/.local/share/quarnet/AppData/Roaming") << "the program's own folders stay";

    // The settings of XDG_CONFIG_HOME, when it names an absolute folder; a relative one counts as none.
    desktop.WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/FromHome\"\n");
    const std::string config = home + "/settings";
    std::filesystem::create_directories(config);
    std::ofstream(config + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/FromConfig\"\n";
    {
        // The two settings files name different folders, so the answer shows which of them was
        // read.
        quarnet::test::EnvironmentScope configHome("XDG_CONFIG_HOME", config);
        EXPECT_EQ(quarnet::win::DocumentsFolder(), CString((home + "/FromConfig").c_str()));
    }
    {
        quarnet::test::EnvironmentScope configHome("XDG_CONFIG_HOME", "settings");
        EXPECT_EQ(quarnet::win::DocumentsFolder(), CString((home + "/FromHome").c_str()));
    }

    // Settings that are a pipe, or larger than any such file, are not waited on or read whole.
    std::remove((home + "/.config/user-dirs.dirs").c_str());
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here,
    // so a plain open would hang the test.
    ASSERT_EQ(mkfifo((home + "/.config/user-dirs.dirs").c_str(), 0600), 0);
    EXPECT_EQ(quarnet::win::DocumentsFolder(), CString((home + "/Documents").c_str()));
    std::remove((home + "/.config/user-dirs.dirs").c_str());
    // The first line is a comment of 1,048,576 characters. The line after it is valid, so an
    // answer of "Far" would mean that the whole file had been read.
    desktop.WriteUserDirs(std::string(1 << 20, '#') + "\nXDG_DOCUMENTS_DIR=\"$HOME/Far\"\n");
    EXPECT_EQ(quarnet::win::DocumentsFolder(), CString((home + "/Documents").c_str()));

    // A root of the program's own keeps the documents under it.
    desktop.WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    // Set up while the desktop's settings still name Dokumente, to show that the program root
    // takes precedence over them.
    quarnet::test::ScopedQuarnetRoot root;
    EXPECT_EQ(quarnet::win::DocumentsFolder(), CString((root.Path() + "/Documents").c_str()));
    ASSERT_EQ(SHGetFolderPath(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path), S_FALSE);
    EXPECT_EQ(std::string(path), root.Path() + "/Documents");
}

TEST(CFileFindTest, ListsMatchesOfAWildcardWithoutRegardToCase)
{
    TempDir dir;
    // gray.pal.bak contains ".pal" but does not end with it, so it must not match, and noext has
    // no dot for the "*.*" search further down.
    for (const char* name : {"iron.pal", "Rainbow.PAL", "gray.pal.bak", "notes.txt", "noext"})
        std::ofstream(dir.File(name)) << "1234";
    ASSERT_TRUE(CreateDirectory(dir.File("Sub.pal").c_str(), nullptr));

    CFileFind finder;
    std::vector<std::string> files, folders;
    ASSERT_TRUE(finder.FindFile((dir.Path() + "\\*.pal").c_str()));
    BOOL more = TRUE;
    while (more)
    {
        // The result tells whether another entry follows, not whether this one is valid. The last
        // entry comes with FALSE and still has to be handled, so the loop tests more only on the
        // next round.
        more = finder.FindNextFile();
        (finder.IsDirectory() ? folders : files).push_back(finder.GetFileName().str());
        EXPECT_EQ(finder.GetFilePath(), CString(dir.File(finder.GetFileName().str()).c_str()));
        if (!finder.IsDirectory())
        {
            EXPECT_EQ(finder.GetLength(), 4u);
        }
        FILETIME written{};
        EXPECT_TRUE(finder.GetLastWriteTime(&written));
        // FILETIME counts 100-nanosecond steps from 1601, so a present-day time always reaches
        // into the high half.
        EXPECT_NE(written.dwHighDateTime, 0u);
    }
    // The order is compared too: iron.pal comes before Rainbow.PAL, which plain byte order would
    // reverse.
    EXPECT_EQ(files, (std::vector<std::string>{"iron.pal", "Rainbow.PAL"}));
    EXPECT_EQ(folders, (std::vector<std::string>{"Sub.pal"}));

    // "*.*" matches every name, the dots included, which IsDots tells apart.
    int dots = 0, all = 0;
    // The same finder starts a new search without being closed first.
    ASSERT_TRUE(finder.FindFile((dir.Path() + "/*.*").c_str()));
    for (more = TRUE; more;)
    {
        more = finder.FindNextFile();
        ++all;
        dots += finder.IsDots() ? 1 : 0;
    }
    EXPECT_EQ(dots, 2);
    // Five files, the folder Sub.pal and the two dot entries; noext is among them although it has
    // no dot.
    EXPECT_EQ(all, 8);

    // A folder without a match gives the file error, while a folder that does not exist gives the
    // path error below.
    EXPECT_FALSE(finder.FindFile((dir.Path() + "/*.none").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    WIN32_FIND_DATA data;
    EXPECT_EQ(FindFirstFile(dir.File("missing/*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // The address of a local variable was never handed out as a search handle, so FindClose must
    // refuse it.
    int notAHandle = 0;
    EXPECT_FALSE(FindClose(&notAHandle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}
} // namespace
