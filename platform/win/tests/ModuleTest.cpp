/*
 * Checks the Windows module calls on Linux shared objects: loading, finding exports, and getting
 * from a handle or a code address to a file path. The main test loads a small test library once,
 * looks it up in several ways and frees it at the end, so each lookup must come before
 * FreeLibrary. Paths are resolved first, because the expected file names are compared as plain
 * text.
 */
#include "win/Module.h"
#include "win/Error.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
// Resolves symbolic links, among them /proc/self/exe, which is itself a link. A path that cannot
// be resolved comes back as it was given.
std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string FileNameOf(HMODULE module)
{
    // The returned length, not the NUL, sets the end of the string; 0 means failure and gives an
    // empty one.
    char buffer[PATH_MAX];
    const DWORD n = GetModuleFileName(module, buffer, sizeof buffer);
    return n ? std::string(buffer, n) : std::string();
}

// Gives the path Windows separators, to show that LoadLibrary accepts them.
std::string Backslashed(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

TEST(ModuleTest, ProgramAndLibraryKnowTheirFiles)
{
    const std::string program = RealPath("/proc/self/exe");
    EXPECT_EQ(FileNameOf(nullptr), program);
    EXPECT_EQ(FileNameOf(GetModuleHandle(nullptr)), program);
    // This test's own code lies in the program.
    EXPECT_EQ(quarnet::win::ModuleOfAddress(reinterpret_cast<const void*>(&FileNameOf)), GetModuleHandle(nullptr));

    const std::string path = RealPath(WIN_TEST_MODULE_PATH);
    HMODULE module = LoadLibrary(Backslashed(path).c_str());
    ASSERT_NE(module, nullptr);
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "WinTestModuleAnswer"));
    auto address = reinterpret_cast<const void* (*)()>(GetProcAddress(module, "WinTestModuleAddress"));
    ASSERT_NE(answer, nullptr);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(answer(), 42);

    // From an address inside the library to the library's own file.
    const HMODULE found = quarnet::win::ModuleOfAddress(address());
    EXPECT_EQ(found, module);
    EXPECT_EQ(FileNameOf(found), path);
    HMODULE byAddress = nullptr;
    // With the address flag the name argument is really a pointer into the module. The second flag
    // takes no reference, so the single FreeLibrary below is still enough.
    ASSERT_TRUE(GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  static_cast<LPCTSTR>(address()), &byAddress));
    EXPECT_EQ(byAddress, module);
    EXPECT_EQ(GetModuleHandle(path.substr(path.rfind('/') + 1).c_str()), module);

    // Only the module's own exports are found: not the C library's, not ordinals.
    EXPECT_EQ(GetProcAddress(module, "malloc"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(module, "NoSuchFunction"), nullptr);
    // Windows passes an ordinal as a small number in place of the name pointer, so it must be
    // recognised before anything reads it as text.
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(3))), nullptr);

    // Too small a buffer gets a cut, terminated path.
    char small[8];
    // A cut path reports the full buffer size, 8: seven characters and the NUL.
    EXPECT_EQ(GetModuleFileName(module, small, sizeof small), 8u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(small), path.substr(0, 7));

    // One load is undone by one free. The second call fails because none of the lookups above
    // added a reference.
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ModuleTest, MissingModulesAreReported)
{
    EXPECT_EQ(LoadLibrary("Advapi32.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibraryEx("\\no\\such\\module.so", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH), nullptr);
    EXPECT_EQ(GetModuleHandle("NoSuchModule.dll"), nullptr);
    EXPECT_EQ(quarnet::win::ModuleOfAddress(nullptr), nullptr);
    // A valid address that lies in no module's image gives null, just as a null address does.
    int onTheStack = 0;
    EXPECT_EQ(quarnet::win::ModuleOfAddress(&onTheStack), nullptr);
}
} // namespace
