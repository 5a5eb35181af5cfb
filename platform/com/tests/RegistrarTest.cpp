// Registry scripts run forwards and backwards, and the records of categories and type libraries.
#include "RegistrySnapshot.h"

#include "com/AtlModule.h"
#include "com/Registrar.h"
#include "com/detail/RegKey.h"

#include "win/Error.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

using quarnet::com::CRegObject;
using quarnet::com::detail::ReadDefault;

namespace
{
// The registration of an automation server as the analysis program makes it.
const char* kServerScript = R"(
HKCR
{
    Sample.Application.1 = s 'Sample Application Class'
    {
        CLSID = s '{0B9C2E44-6B0D-4F7A-8E8C-3D2A1F6E5B01}'
    }
    Sample.Application = s 'Sample Application Class'
    {
        CLSID = s '{0B9C2E44-6B0D-4F7A-8E8C-3D2A1F6E5B01}'
        CurVer = s 'Sample.Application.1'
    }
    NoRemove CLSID
    {
        ForceRemove {0B9C2E44-6B0D-4F7A-8E8C-3D2A1F6E5B01} = s 'Sample Application Class'
        {
            ProgID = s 'Sample.Application.1'
            VersionIndependentProgID = s 'Sample.Application'
            ForceRemove 'Programmable'
            LocalServer32 = s '%MODULE%'
            val AppID = s '%APPID%'
            'TypeLib' = s '{0B9C2E44-6B0D-4F7A-8E8C-3D2A1F6E5B02}'
        }
    }
    NoRemove AppID
    {
        '%APPID%' = s 'Sample'
    }
}
HKCU
{
    NoRemove Software
    {
        Sample
        {
            val Count = d '0x10'
            val Blob = b '00ff10'
        }
    }
}
)";
} // namespace

namespace
{
// The keys every system has before any program registers something.
void CreateStandingKeys()
{
    // A key from this list that first appeared between two snapshots and outlived the removal
    // would make them differ, so they are created before the first snapshot is taken.
    for (auto [hive, path] : {std::pair{HKEY_CURRENT_USER, "Software"}, std::pair{HKEY_CLASSES_ROOT, "TypeLib"},
                              std::pair{HKEY_CLASSES_ROOT, "Interface"}})
    {
        HKEY key = nullptr;
        // An existing key is simply opened, so several tests can call this in one process. A
        // failed assertion leaves only this helper, not the test that called it.
        ASSERT_EQ(RegCreateKey(hive, path, &key), ERROR_SUCCESS);
        RegCloseKey(key);
    }
}
} // namespace

// Compares complete text dumps instead of single keys, so a leftover anywhere in the dumped hives
// fails the test, including one under a key that the script never names.
TEST(Registrar, RegisteringAndUnregisteringLeavesTheRegistryAsBefore)
{
    CreateStandingKeys();
    const std::string before = quarnet::test::RegistrySnapshot();
    // The hive of classes starts with its two standing keys.
    EXPECT_NE(before.find("[HKCR\\CLSID]"), std::string::npos);
    EXPECT_NE(before.find("[HKCR\\AppID]"), std::string::npos);

    CRegObject reg;
    reg.AddReplacement("MODULE", "/opt/sample/bin/Sample");
    // The script spells it %APPID% and uses it twice: as the data of the class's AppID value and
    // as the name of a key below AppID.
    reg.AddReplacement("appid", "{0B9C2E44-6B0D-4F7A-8E8C-3D2A1F6E5B03}"); // keys ignore case
    ASSERT_EQ(reg.StringRegister(kServerScript), S_OK);

    const CString classKey = "CLSID\\{0B9C2E44-6B0D-4F7A-8E8C-3D2A1F6E5B01}";
    // An entry without val becomes a subkey whose text is its default value, hence the lookup by
    // key path. %MODULE% has been replaced by then.
    EXPECT_STREQ(*ReadDefault(HKEY_CLASSES_ROOT, classKey + "\\LocalServer32"), "/opt/sample/bin/Sample");
    EXPECT_STREQ(*ReadDefault(HKEY_CLASSES_ROOT, "Sample.Application\\CurVer"), "Sample.Application.1");
    EXPECT_STREQ(*ReadDefault(HKEY_CLASSES_ROOT, "AppID\\{0B9C2E44-6B0D-4F7A-8E8C-3D2A1F6E5B03}"), "Sample");
    quarnet::com::detail::RegKey key;
    ASSERT_EQ(key.Open(HKEY_CLASSES_ROOT, classKey), ERROR_SUCCESS);
    // Marked val in the script, so AppID is a named value on the class key itself and is queried
    // by name there.
    EXPECT_STREQ(*key.QueryString("AppID"), "{0B9C2E44-6B0D-4F7A-8E8C-3D2A1F6E5B03}");
    key.Close();
    HKEY sample = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Sample", 0, KEY_READ, &sample), ERROR_SUCCESS);
    DWORD count = 0;
    DWORD size = sizeof count;
    EXPECT_EQ(RegQueryValueEx(sample, "Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&count), &size),
              ERROR_SUCCESS);
    // The script's d '0x10' is read as hexadecimal: 1 * 16 + 0 = 16.
    EXPECT_EQ(count, 16u);
    RegCloseKey(sample);

    // Registering again replaces what ForceRemove names.
    ASSERT_EQ(reg.StringRegister(kServerScript), S_OK);

    // One call has to undo both registrations above, since the second replaced entries and did not
    // stack on them.
    ASSERT_EQ(reg.StringUnregister(kServerScript), S_OK);
    EXPECT_EQ(quarnet::test::RegistrySnapshot(), before);
}

// Shared is listed without NoRemove but also holds Other, which the script does not mention.
// Unregistering must take out Mine and leave the parent key, because removing Shared would take
// Other along.
TEST(Registrar, UnregistrationKeepsWhatOthersPutThere)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Shared\\Other", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    // A whole script fits on one line: keys and braces need only blanks between them.
    const char* script = "HKCU { Software { Shared { Mine = s 'x' } } }";
    CRegObject reg;
    ASSERT_EQ(reg.StringRegister(script), S_OK);
    ASSERT_EQ(reg.StringUnregister(script), S_OK);
    EXPECT_FALSE(ReadDefault(HKEY_CURRENT_USER, "Software\\Shared\\Mine").has_value());
    quarnet::com::detail::RegKey other;
    EXPECT_EQ(other.Open(HKEY_CURRENT_USER, "Software\\Shared\\Other"), ERROR_SUCCESS);

    // The standing keys of the classes hive stay even when a script would remove them.
    ASSERT_EQ(reg.StringUnregister("HKCR { ForceRemove CLSID { } AppID { } }"), S_OK);
    EXPECT_EQ(other.Open(HKEY_CLASSES_ROOT, "CLSID"), ERROR_SUCCESS);
    EXPECT_EQ(other.Open(HKEY_CLASSES_ROOT, "AppID"), ERROR_SUCCESS);
}

// All cases share one snapshot taken up front, so a single partial write by any of them shows in
// the comparison at the end.
TEST(Registrar, BadScriptsChangeNothing)
{
    const std::string before = quarnet::test::RegistrySnapshot();
    struct Case
    {
        const char* name;
        const char* script;
    };
    // Several scripts are well formed up to the fault. In the second, Bad = s 'x' is complete
    // before the missing brace shows, so a registrar that wrote while still parsing would leave
    // Bad behind.
    const Case cases[] = {
        {"unknown replacement", "HKCU { Software { Bad = s '%NOWHERE%' } }"},
        {"block never closed", "HKCU { Software { Bad = s 'x' }"},
        {"unknown root", "HKXX { Bad }"},
        {"unknown value type", "HKCU { Bad = q 'x' }"},
        {"quote never closed", "HKCU { Bad = s 'x }"},
        {"value outside a key", "HKCU { val Bad = s 'x' }"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new object for each case starts without replacements, which is what makes %NOWHERE%
        // unknown.
        CRegObject reg;
        // The different mistakes all surface as this one code; only the trace name tells which
        // case failed.
        EXPECT_EQ(reg.StringRegister(c.script), DISP_E_EXCEPTION);
    }
    EXPECT_EQ(quarnet::test::RegistrySnapshot(), before);
}

TEST(Registrar, ReadOnlyHiveRefusesWithAccessDenied)
{
    // The flag belongs to the hive, not to reg, so it affects whatever else writes to the classes
    // hive until it is reset.
    quarnet::win::SetHiveReadOnly(HKEY_CLASSES_ROOT, true);
    CRegObject reg;
    // EXPECT and not ASSERT: an early return here would skip the reset below and leave the hive
    // read-only for tests that run later in the same process.
    EXPECT_EQ(reg.StringRegister("HKCR { Blocked = s 'x' }"), E_ACCESSDENIED);
    quarnet::win::SetHiveReadOnly(HKEY_CLASSES_ROOT, false);
    EXPECT_FALSE(ReadDefault(HKEY_CLASSES_ROOT, "Blocked").has_value());
}

// Takes the records through a full cycle: register library and category, check the keys, remove
// both in reverse order and compare with the first snapshot.
TEST(Registrar, TypeLibraryAndCategoryRecordsComeAndGo)
{
    CreateStandingKeys();
    const std::string before = quarnet::test::RegistrySnapshot();
    static const GUID libid = {0x0B9C2E44, 0x6B0D, 0x4F7A, {0x8E, 0x8C, 0x3D, 0x2A, 0x1F, 0x6E, 0x5B, 0x02}};
    static const IID iid = {0x0B9C2E44, 0x6B0D, 0x4F7A, {0x8E, 0x8C, 0x3D, 0x2A, 0x1F, 0x6E, 0x5B, 0x04}};
    // The list carries no count; the entry of null pointers ends it.
    static const quarnet::com::TypeLibInterface interfaces[] = {{&iid, "ISample"}, {nullptr, nullptr}};
    const quarnet::com::TypeLibDescription typeLib{&libid,    1, 0, 0x409, "Sample", "Sample 1.0 Type Library",
                                                   interfaces};
    ASSERT_EQ(quarnet::com::RegisterTypeLibrary(typeLib, "/opt/sample/bin/Sample", "/opt/sample/help"), S_OK);
    // The path follows from the description: version 1, 0 gives the key 1.0, and the locale 0x409
    // gives the subkey 409 checked below, in hexadecimal without a prefix.
    const CString lib = "TypeLib\\{0B9C2E44-6B0D-4F7A-8E8C-3D2A1F6E5B02}\\1.0";
    EXPECT_STREQ(*ReadDefault(HKEY_CLASSES_ROOT, lib), "Sample 1.0 Type Library");
    EXPECT_STREQ(*ReadDefault(HKEY_CLASSES_ROOT, lib + "\\409\\win32"), "/opt/sample/bin/Sample");
    EXPECT_STREQ(*ReadDefault(HKEY_CLASSES_ROOT, "Interface\\{0B9C2E44-6B0D-4F7A-8E8C-3D2A1F6E5B04}"), "ISample");

    static const CATID category = {0x40FC6ED5, 0x2438, 0x11CF, {0xA3, 0xDB, 0x08, 0x00, 0x36, 0xF1, 0x25, 0x02}};
    // This map also ends with a marker entry in place of a count.
    static const _ATL_CATMAP_ENTRY map[] = {{_ATL_CATMAP_ENTRY_IMPLEMENTED, &category},
                                            {_ATL_CATMAP_ENTRY_END, nullptr}};
    // The library id serves as the class id here, so the category lands under CLSID\{...5B02}. The
    // last argument chooses between adding (true) and removing (false).
    ASSERT_EQ(quarnet::com::RegisterClassCategories(libid, map, true), S_OK);
    quarnet::com::detail::RegKey key;
    EXPECT_EQ(key.Open(HKEY_CLASSES_ROOT, "CLSID\\{0B9C2E44-6B0D-4F7A-8E8C-3D2A1F6E5B02}\\Implemented Categories\\"
                                          "{40FC6ED5-2438-11CF-A3DB-080036F12502}"),
              ERROR_SUCCESS);
    key.Close();

    ASSERT_EQ(quarnet::com::RegisterClassCategories(libid, map, false), S_OK);
    ASSERT_EQ(quarnet::com::UnregisterTypeLibrary(typeLib), S_OK);
    // The class key that only the categories made is still there, empty; remove it as a class's
    // own script would.
    quarnet::com::detail::DeleteTree(HKEY_CLASSES_ROOT, "CLSID\\{0B9C2E44-6B0D-4F7A-8E8C-3D2A1F6E5B02}");
    EXPECT_EQ(quarnet::test::RegistrySnapshot(), before);
    // The records went with the first call, so a repeat reports a missing library instead of
    // succeeding quietly. It comes after the snapshot comparison and does not influence it.
    EXPECT_EQ(quarnet::com::UnregisterTypeLibrary(typeLib), TYPE_E_LIBNOTREGISTERED);
}
