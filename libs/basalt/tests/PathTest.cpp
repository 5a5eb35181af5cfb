/*
 * Checks the helpers that take paths apart: folder from name, name from extension, and name from a
 * trailing icon-style index after a comma. They work on the text alone, accept both kinds of slash
 * and return their parts through pointers. The last test instead asks the running system where the
 * program lies and compares that with /proc/self/exe, so it needs Linux.
 */
#include "basalt/Utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

using namespace quarnet;

TEST(Paths, SplitPath2)
{
    struct Case
    {
        const char* path;
        // Nonzero keeps the separator at the end of the folder. A path without a folder then
        // yields a lone backslash, otherwise an empty string.
        int withSlash;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"C:\\a\\b.txt", 1, "C:\\a\\", "b.txt"},
        {"C:\\a\\b.txt", 0, "C:\\a", "b.txt"},
        {"b.txt", 1, "\\", "b.txt"},
        {"b.txt", 0, "", "b.txt"},
        {"/home/u/x.irs", 1, "/home/u/", "x.irs"},
        {"/home/u/x.irs", 0, "/home/u", "x.irs"},
        {"C:\\a\\", 0, "C:\\a", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.path << " " << c.withSlash);
        CString folder, name;
        SplitPath2(c.path, &folder, &name, c.withSlash);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(name, c.name);
    }
    CString onlyName;
    // A caller that wants only the name may pass null for the folder.
    SplitPath2("x/y.z", nullptr, &onlyName, 0);
    EXPECT_EQ(onlyName, "y.z");
}

TEST(Paths, NamesExtensionsAndIndexes)
{
    CString base, ext;
    SplitName2("C:\\a\\b.tar.gz", &base, &ext);
    EXPECT_EQ(base, "C:\\a\\b.tar");
    EXPECT_EQ(ext, "gz");
    SplitName2("/a/b", &base, &ext);
    EXPECT_EQ(base, "/a/b");
    EXPECT_EQ(ext, "");

    CString path = "x.irs";
    ReplaceExtension(path, "");
    EXPECT_EQ(path, "x");
    ReplaceExtension(path, "bak");
    EXPECT_EQ(path, "x.bak");

    struct Case
    {
        const char* text;
        const char* name;
        int index;
    };
    const Case cases[] = {
        {"f.ir,12", "f.ir", 12},
        {"f.ir,", "f.ir", 0},
        {"\"a,b.ir,3\"", "a,b.ir,3", 0}, // the tail "3\"" is not wholly a number
        {"\"a,b.ir\",3", "a,b.ir", 3},
        {"plain", "plain", 0},
        {"f,99999999999", "f,99999999999", 0}, // too large for an index
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CString name;
        // Starts at -1 to show that 0 is really written when there is no usable index; the name
        // then keeps the whole text, less any quotes.
        int index = -1;
        SplitNameAndIndex(c.text, &name, &index);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(index, c.index);
    }
}

TEST(Paths, ProgramFolder)
{
    const CString folder = GetPathToExe();
    ASSERT_FALSE(folder.IsEmpty());
    const char last = folder[folder.GetLength() - 1];
    EXPECT_NE(last, '/');
    EXPECT_NE(last, '\\');
    // The folder that holds this very program, and the program is in it.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    std::error_code error;
    // Compares the folders themselves, not their spelling. With the error code a missing folder
    // fails the check instead of throwing.
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(folder.GetString()), program.parent_path(), error))
        << folder.GetString() << " is not " << program.parent_path() << " " << error.message();
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(folder.GetString()) / program.filename()));
    EXPECT_FALSE(GetTempDirectory().IsEmpty());
}
