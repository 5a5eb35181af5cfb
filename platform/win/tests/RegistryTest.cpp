/*
 * Checks the registry calls, which keep each hive as a text file under a root folder. Reads may be
 * served from a cache, so a test that wants to prove what was stored calls ForgetRegistryCache and
 * opens the key again. Other tests change or lock the hive file directly, playing the part of
 * another program, and expect open handles to notice. The cache and the read-only mark belong to
 * the process and outlast a test, so the fixture resets both.
 */
#include "win/Registry.h"
#include "testsupport/TempRoot.h"
#include "win/Error.h"
#include "writer/RegistryWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using quarnet::test::ScopedQuarnetRoot;

// Each test gets its own root, so hives start empty.
class RegistryTest : public ::testing::Test
{
protected:
    // Runs while m_root still exists. Without it the next test could meet a read-only hive or see
    // this test's keys through the cache, although its own root is empty.
    void TearDown() override
    {
        quarnet::win::SetHiveReadOnly(HKEY_CURRENT_USER, false);
        quarnet::win::ForgetRegistryCache();
    }

    // Reads in binary so that the text compares byte for byte; a file that cannot be opened gives
    // an empty string.
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Built before the test body and destroyed after TearDown, so the root stays in place for the
    // whole test.
    ScopedQuarnetRoot m_root;
};

// A value as raw bytes: whatever terminating NULs belong to it are part of data, and its size is
// the one passed to RegSetValueEx.
struct TypedValue
{
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
};

// Takes the length separately because the data may hold zero bytes, where strlen would stop.
std::vector<BYTE> Bytes(const char* s, size_t n)
{
    return std::vector<BYTE>(s, s + n);
}

// A text with its terminating NUL, as string values are stored.
std::vector<BYTE> Text(const char* s)
{
    return Bytes(s, std::strlen(s) + 1);
}

TEST_F(RegistryTest, EveryTypeSurvivesTheFileAndCanBeEnumeratedAndDeleted)
{
    const uint32_t dword = 0xDEADBEEF;
    const uint64_t qword = 0x0123456789ABCDEFull;
    // The rows carry characters that could upset a text format: quotes, percent signs, a line
    // break and brackets. An empty name is the key's default value, and the type 0x1234 must come
    // back as the same number. The first row must stay the longest, as the size check below relies
    // on it.
    const std::vector<TypedValue> values = {
        {"Text", REG_SZ, Text("Grüße \"quoted\" 100%\n[x]=y")},
        {"Expand", REG_EXPAND_SZ, Text("%TEMP%\\palettes")},
        {"Blob", REG_BINARY, Bytes("\0\x01\xff\n\"%", 6)},
        {"Number", REG_DWORD, Bytes(reinterpret_cast<const char*>(&dword), 4)},
        {"List", REG_MULTI_SZ, Bytes("one\0two\0\0", 9)},
        {"Big", REG_QWORD, Bytes(reinterpret_cast<const char*>(&qword), 8)},
        {"", REG_SZ, Text("default")},
        {"Odd", 0x1234, Bytes("xyz", 3)},
    };
    HKEY key;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Vantrel\\Common", 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    for (const auto& v : values)
        ASSERT_EQ(RegSetValueEx(key, v.name, 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size())),
                  ERROR_SUCCESS)
            << v.name;
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // Read back from the file alone.
    quarnet::win::ForgetRegistryCache();
    // Spelled in another letter case than at creation, since key names are matched without regard
    // to case.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\vantrel\\COMMON", 0, KEY_READ, &key), ERROR_SUCCESS);
    for (const auto& v : values)
    {
        DWORD type = 0, size = 0;
        // Asks for type and size only; the second query then fills a buffer of just that size.
        ASSERT_EQ(RegQueryValueEx(key, v.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << v.name;
        EXPECT_EQ(type, v.type) << v.name;
        std::vector<BYTE> got(size);
        ASSERT_EQ(RegQueryValueEx(key, v.name, nullptr, &type, got.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(got, v.data) << v.name;
    }

    // Enumerated in the order they were set.
    DWORD count = 0, maxName = 0, maxData = 0;
    // The longest name is counted without its NUL: "Expand" and "Number" have 6 characters.
    ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &maxName, &maxData,
                              nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(count, values.size());
    EXPECT_EQ(maxName, 6u);
    EXPECT_EQ(maxData, values[0].data.size());
    for (DWORD i = 0;; ++i)
    {
        char name[64];
        // Both sizes go in as the buffer's capacity and come out as the length used, so they must
        // be set afresh in each round.
        DWORD nameSize = sizeof name, type = 0;
        BYTE data[64];
        DWORD dataSize = sizeof data;
        const LONG rc = RegEnumValue(key, i, name, &nameSize, nullptr, &type, data, &dataSize);
        // The index just past the last value must report the end. This is the loop's regular way
        // out.
        if (i == values.size())
        {
            EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
            break;
        }
        ASSERT_EQ(rc, ERROR_SUCCESS);
        EXPECT_STREQ(name, values[i].name);
        EXPECT_EQ(nameSize, std::strlen(values[i].name));
        EXPECT_EQ(std::vector<BYTE>(data, data + dataSize), values[i].data);
    }
    RegCloseKey(key);

    // Deleted, and gone after another read of the file.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Vantrel\\Common", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    for (const auto& v : values)
        EXPECT_EQ(RegDeleteValue(key, v.name), ERROR_SUCCESS) << v.name;
    // Already deleted in the loop above, so the name is no longer found.
    EXPECT_EQ(RegDeleteValue(key, "Text"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    quarnet::win::ForgetRegistryCache();
    // Opening succeeds because deleting all values leaves the key itself in place.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Vantrel\\Common", 0, KEY_READ, &key), ERROR_SUCCESS);
    char name[16];
    DWORD nameSize = sizeof name;
    EXPECT_EQ(RegEnumValue(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, QueriesAnswerSizesAsWindowsDoes)
{
    HKEY key;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Test", &key), ERROR_SUCCESS);
    // The size 3 leaves out the terminating NUL on purpose.
    ASSERT_EQ(RegSetValueEx(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueEx(key, "name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(size, 4u); // the NUL the caller left out is stored and counted
    char buffer[8] = "zzzzzzz";
    // Two bytes are too few for "abc" and its NUL. The call fails but sets size to the 4 it needs,
    // so a caller can allocate and try again.
    size = 2;
    EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A buffer without a size is refused, since the call could not know how much it may write.
    EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), nullptr),
              ERROR_INVALID_PARAMETER);

    // A handle opened for reading cannot write; a bad handle is refused.
    HKEY reader;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Test", 0, KEY_READ, &reader), ERROR_SUCCESS);
    // The right to write belongs to the handle, not to the key: the other handle, key, is still
    // open with write access.
    EXPECT_EQ(RegSetValueEx(reader, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_ACCESS_DENIED);
    RegCloseKey(reader);
    // The handle was closed just above, so a second close and any later use must be turned down.
    EXPECT_EQ(RegCloseKey(reader), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueEx(reader, "Name", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Nothing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // The doubled backslash leaves an empty name in the middle of the path. That is a malformed
    // path, not a missing key, and gets its own error.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\\\Test", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
}

TEST_F(RegistryTest, KeysKeepTheirCaseAndRefuseDeletionWithSubkeys)
{
    HKEY key;
    // Creates the whole chain at once: Software, Beta and Inner.
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Beta\\Inner", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "SOFTWARE\\alpha", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    DWORD disposition = 0;
    // BETA finds the existing Beta, so nothing is created and the first spelling stays, as the
    // list of names below shows.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "software\\BETA", 0, nullptr, 0, KEY_READ, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software", 0, KEY_READ, &key), ERROR_SUCCESS);
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i)
    {
        char name[32];
        DWORD size = sizeof name;
        if (RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    // The order ignores case: alpha comes before Beta although it was created later and a plain
    // byte comparison would put the capital B first.
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta"}));
    char tiny[3];
    DWORD tinySize = sizeof tiny;
    // "alpha" needs 6 bytes with its NUL, twice what the buffer has.
    EXPECT_EQ(RegEnumKeyEx(key, 0, tiny, &tinySize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    // A key with a subkey cannot be deleted. Once Inner is gone, the same call succeeds, and after
    // that the name is unknown.
    EXPECT_EQ(RegDeleteKey(key, "Beta"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(key, "beta\\inner"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(key, "Beta"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(key, "Beta"), ERROR_FILE_NOT_FOUND);

    // A handle to a deleted key says so.
    HKEY alpha;
    ASSERT_EQ(RegOpenKeyEx(key, "Alpha", 0, KEY_ALL_ACCESS, &alpha), ERROR_SUCCESS);
    // Deletes the key by name while alpha still refers to it. The handle itself stays open and has
    // to be closed as usual.
    EXPECT_EQ(RegDeleteKey(key, "alpha"), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(alpha, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&disposition), 4),
              ERROR_KEY_DELETED);
    RegCloseKey(alpha);
    RegCloseKey(key);
}

TEST_F(RegistryTest, ClassesRootStartsWithItsKeys)
{
    // The test creates neither key, so on a fresh root both must be supplied by the hive itself.
    for (const char* name : {"CLSID", "AppID"})
    {
        HKEY key;
        EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, name, 0, KEY_READ, &key), ERROR_SUCCESS) << name;
        RegCloseKey(key);
    }
}

TEST_F(RegistryTest, ReadOnlyHiveRefusesEveryWrite)
{
    HKEY key;
    // Opened with write access before the hive is locked, to show that the read-only mark also
    // overrules rights a handle already has.
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Locked", &key), ERROR_SUCCESS);
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueEx(key, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    quarnet::win::SetHiveReadOnly(HKEY_CURRENT_USER, true);

    EXPECT_EQ(RegSetValueEx(key, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(key, "v"), ERROR_ACCESS_DENIED);
    HKEY other;
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\New", &other), ERROR_ACCESS_DENIED);
    // Asking for write access fails at the opening, not only at the first write.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Locked", 0, KEY_WRITE, &other), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Locked"), ERROR_ACCESS_DENIED);
    // Reading goes on, and other hives are not affected.
    DWORD value = 0, size = 4;
    EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\Free", &other), ERROR_SUCCESS);
    RegCloseKey(other);
    RegCloseKey(key);
}

TEST_F(RegistryTest, ConcurrentWritersAllLand)
{
    // Two threads of this process and a second process write different keys at the same time.
    // The second process is a program of its own: a child forked from a process with threads
    // may inherit a lock some other thread held and hang.
    using quarnet::test::WriteNumberedKeys;
    // Forked before this test starts its own threads. The child does nothing but replace itself
    // with the writer program.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Returns only if the program could not be started. The child then leaves at once through
        // _exit, without running the test program's exit handlers, and the status 127 fails the
        // check below.
        execl(WIN_TEST_REGISTRY_WRITER, WIN_TEST_REGISTRY_WRITER, "Software\\Process", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Each flag is written by one thread and read after both joins.
    bool a = false, b = false;
    std::thread ta([&] { a = WriteNumberedKeys("Software\\ThreadA"); });
    std::thread tb([&] { b = WriteNumberedKeys("Software\\ThreadB"); });
    ta.join();
    tb.join();
    int status = 0;
    // The writer process must have ended before the keys are counted, or some of its writes could
    // still be on their way.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(a && b);

    // Makes the counts come from the file, where the work of all three writers has to meet.
    quarnet::win::ForgetRegistryCache();
    for (const char* keyName : {"Software\\ThreadA", "Software\\ThreadB", "Software\\Process"})
    {
        HKEY key;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &key), ERROR_SUCCESS) << keyName;
        DWORD subKeys = 0;
        EXPECT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr),
                  ERROR_SUCCESS);
        // Each writer makes 20 keys. One that saved its own outdated view of the hive would wipe
        // out keys of the others and leave fewer.
        EXPECT_EQ(subKeys, 20u) << keyName;
        RegCloseKey(key);
    }
}

TEST_F(RegistryTest, SeesChangesMadeToTheFileByOthers)
{
    HKEY key;
    // The handle stays open across the change made below and must still find the new value.
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Shared", &key), ERROR_SUCCESS);
    const std::string hive = m_root.Path() + "/registry/HKCU.reg";
    std::string text = ReadFile(hive);
    // An appended line belongs to the last key in the file, which is Software\Shared because
    // nothing was created after it. The number is in hex: 2a is 42.
    text += "\"Added\"=dword:0000002a\n";
    const std::string temp = hive + ".other";
    // The unnamed stream is closed at the end of the statement, so the text is fully written
    // before the rename puts it in place in one step.
    std::ofstream(temp) << text;
    ASSERT_EQ(std::rename(temp.c_str(), hive.c_str()), 0);

    DWORD value = 0, size = 4;
    // ForgetRegistryCache is deliberately not called: the query has to notice by itself that the
    // file was replaced.
    EXPECT_EQ(RegQueryValueEx(key, "Added", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 42u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, ASettingThatChangesNothingTakesNoLockAndAChangeByOthersIsWrittenOver)
{
    HKEY key;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Kept", &key), ERROR_SUCCESS);
    const DWORD one = 1, two = 2;
    ASSERT_EQ(RegSetValueEx(key, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    const std::string hive = m_root.Path() + "/registry/HKCU.reg";

    // Another writer holds the hive: setting the value it already has does not wait for it.
    const int held = open((m_root.Path() + "/registry/HKCU.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    // An flock belongs to the opened file, not to the process, so it also shuts out the registry
    // code in this same process, which opens the lock file for itself.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // Runs on a thread of its own, so that a call stuck on the lock shows as a timeout and does
    // not hang the test.
    auto same = std::async(std::launch::async, [&]
                           { return RegSetValueEx(key, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4); });
    const bool answered = same.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Released before the check below. If that check ended the test with the lock still held, the
    // future's destructor would wait for a call that could never finish.
    flock(held, LOCK_UN);
    close(held);
    ASSERT_TRUE(answered) << "the unchanged value waited for the hive's lock";
    EXPECT_EQ(same.get(), ERROR_SUCCESS);

    // The file changed under us (v = 2 by another program): setting 1 again is a change and lands.
    std::string text = ReadFile(hive);
    // The 14 characters replaced below are "dword:" and eight hex digits, so old and new text have
    // the same length.
    const size_t at = text.find("dword:00000001");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 14, "dword:00000002");
    const std::string temp = hive + ".other";
    std::ofstream(temp) << text;
    ASSERT_EQ(std::rename(temp.c_str(), hive.c_str()), 0);
    // The last value set through this handle was also 1. Comparing with that remembered value
    // alone would skip the write and leave the other program's 2 in the file.
    EXPECT_EQ(RegSetValueEx(key, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    DWORD value = 0, size = 4;
    EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    // Looks into the file itself, since the query above could have been answered from memory.
    EXPECT_NE(ReadFile(hive).find("dword:00000001"), std::string::npos);
    // A different value is still written.
    EXPECT_EQ(RegSetValueEx(key, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4), ERROR_SUCCESS);
    EXPECT_NE(ReadFile(hive).find("dword:00000002"), std::string::npos);
    RegCloseKey(key);
}

TEST_F(RegistryTest, DamagedLinesAreSkippedAndTheFileIsKept)
{
    const std::string folder = m_root.Path() + "/registry";
    // No registry call has run yet, so the folder is made by hand. The file has to be there before
    // the first call loads the hive.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // Besides the header, only the Good key and its Kept value are well formed. Each of the other
    // lines is wrong in its own way, and none may stop the rest from loading.
    const std::string damaged = "quarnet registry 1\n"
                                "\"orphan\"=dword:00000001\n" // a value before any key
                                "[Software\\Good]\n"
                                "\"Kept\"=sz:\"yes\"\n"
                                "\"Broken\"=dword:12\n" // too few digits
                                "\"Bad\"=hex(3):0g\n"   // not hex
                                "\"Cut\"=sz:\"no end\n" // unterminated text
                                "[Software\\\\Empty]\n" // empty key name
                                "\"Esc\"=sz:\"%4\"\n";  // truncated escape
    std::ofstream(folder + "/HKCU.reg") << damaged;

    HKEY key;
    // Opening for writing works in spite of the damage, which the later write depends on.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Good", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    char buffer[8];
    DWORD size = sizeof buffer;
    EXPECT_EQ(RegQueryValueEx(key, "Kept", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "yes");
    size = sizeof buffer;
    // A number with too few digits is dropped as a whole, so the name is not found; it is not read
    // as a shorter number.
    EXPECT_EQ(RegQueryValueEx(key, "Broken", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_FILE_NOT_FOUND);

    // The next write keeps the damaged file beside the hive.
    ASSERT_EQ(RegSetValueEx(key, "New", 0, REG_SZ, reinterpret_cast<const BYTE*>("v"), 2), ERROR_SUCCESS);
    RegCloseKey(key);
    // The kept file must equal the original text byte for byte, including the lines that were
    // skipped on loading.
    EXPECT_EQ(ReadFile(folder + "/HKCU.reg.damaged"), damaged);
}
} // namespace
