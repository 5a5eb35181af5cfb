// The report add-in's entry for the word processor: what the word processor reads to load it, and
// that removing it leaves the other add-ins of the user alone.
#include "skandor_logic/SkandorLogic.h"

#include "testsupport/TempRoot.h"
#include "win/Error.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

#include <string>

namespace quarnet
{
namespace
{
constexpr const char* kAddins = "Software\\Microsoft\\Office\\Word\\Addins";
constexpr const char* kEntry = "Software\\Microsoft\\Office\\Word\\Addins\\SkandorAddin.WordConnect";

bool KeyExists(const char* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::string Text(HKEY key, const char* name)
{
    char buffer[256] = {};
    DWORD type = 0, size = sizeof(buffer);
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return "<missing>";
    return buffer;
}
} // namespace

TEST(WordAddinEntry, AddWritesWhatTheWordProcessorReadsAndRemoveTakesOnlyIt)
{
    test::ScopedQuarnetRoot root;
    HKEY other = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKey(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\Word\\Addins\\Other.Addin", &other));
    RegCloseKey(other);

    AddSkandorToWord();
    AddSkandorToWord(); // again: still one entry with the same values
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, kEntry, 0, KEY_READ, &key));
    EXPECT_EQ("Skandor Addin", Text(key, "FriendlyName"));
    EXPECT_EQ("Skandor Addin.", Text(key, "Description"));
    DWORD behaviour = 0, type = 0, size = sizeof(behaviour);
    EXPECT_EQ(ERROR_SUCCESS,
              RegQueryValueEx(key, "LoadBehavior", nullptr, &type, reinterpret_cast<LPBYTE>(&behaviour), &size));
    EXPECT_EQ(DWORD(REG_DWORD), type);
    EXPECT_EQ(3u, behaviour);
    RegCloseKey(key);

    RemoveSkandorFromWord();
    EXPECT_FALSE(KeyExists(kEntry));
    EXPECT_TRUE(KeyExists(kAddins));
    EXPECT_TRUE(KeyExists("Software\\Microsoft\\Office\\Word\\Addins\\Other.Addin"));
    RemoveSkandorFromWord(); // nothing left to remove: no harm
    EXPECT_TRUE(KeyExists(kAddins));
}

} // namespace quarnet
