#pragma once
// The Windows registry, kept as one text file per hive under the root folder:
//
//     <QUARNET_ROOT>/registry/HKCR.reg    HKEY_CLASSES_ROOT (starts with the keys "CLSID" and "AppID")
//     <QUARNET_ROOT>/registry/HKCU.reg    HKEY_CURRENT_USER
//     <QUARNET_ROOT>/registry/HKLM.reg    HKEY_LOCAL_MACHINE
//
// File format (UTF-8 text, one item per line):
//
//     quarnet registry 1
//     [Software\Vantrel\Common\Temperature]
//     "Unit"=dword:00000001
//     "Name"=sz:"Kelvin%0Aline two"
//     "Path"=expand_sz:"%25ProgramData%25\Palettes"
//     "Blob"=hex(3):00ff10
//     ""=sz:"the key's default value"
//
// A line "[path]" starts a key (path parts joined by '\'; "[]" is the hive's root); the value lines
// after it belong to that key. A value line is its quoted name, '=', then one of: sz:"text" or
// expand_sz:"text" (the text without its terminating NUL), dword:8 hex digits, qword:16 hex
// digits, or hex(type):the bytes as hex digits (any type, any data). In names, paths and texts the
// bytes below 0x20, 0x7F and the characters % " [ ] are written as %XX. Blank lines and lines
// starting with '#' are skipped. Lines that cannot be read are skipped as well; the damaged file
// is kept beside the hive as "<hive>.reg.damaged" before the hive is next written.
//
// Every change is written at once: under an exclusive lock on "<hive>.lock" (so processes take
// turns), the hive is first re-read if another process changed it, then written to a temporary
// sibling that replaces the file by rename. A hive is re-read whenever its file changed since it
// was last read. Key names and value names compare without regard to ASCII case and keep the case
// they were created with. The root folder is read from the environment each time a hive is
// opened through one of the predefined keys.
//
// The functions answer Win32 error codes (ERROR_SUCCESS on success) as their Windows
// counterparts do; handles remember the access they were opened with, and a key's handle
// fails with ERROR_KEY_DELETED once the key is gone.

#include "win/Types.h"

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;
typedef HKEY* PHKEY;
typedef LONG LSTATUS;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11
#define REG_QWORD_LITTLE_ENDIAN 11

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE 0x20019
#define KEY_ALL_ACCESS 0xF003F
#define MAXIMUM_ALLOWED 0x02000000

#define REG_OPTION_NON_VOLATILE 0x0000
#define REG_OPTION_VOLATILE 0x0001 // kept like any other key here
#define REG_CREATED_NEW_KEY 0x0001
#define REG_OPENED_EXISTING_KEY 0x0002

LONG RegCreateKeyEx(HKEY key, LPCTSTR subKey, DWORD reserved, LPTSTR keyClass, DWORD options, REGSAM desired,
                    LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
LONG RegCreateKey(HKEY key, LPCTSTR subKey, PHKEY result);
LONG RegOpenKeyEx(HKEY key, LPCTSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LONG RegOpenKey(HKEY key, LPCTSTR subKey, PHKEY result);
LONG RegCloseKey(HKEY key);

// With data null only the size is answered; a short buffer gives ERROR_MORE_DATA with the size
// needed. String values always end with their NUL, which the size includes.
LONG RegQueryValueEx(HKEY key, LPCTSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
// String values are stored with a terminating NUL even when the caller left it out (two for
// REG_MULTI_SZ).
LONG RegSetValueEx(HKEY key, LPCTSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LONG RegDeleteValue(HKEY key, LPCTSTR valueName);
// Refuses a key that has subkeys with ERROR_ACCESS_DENIED.
LONG RegDeleteKey(HKEY key, LPCTSTR subKey);

// Subkeys come in ascending order of their names, values in the order they were first set.
// nameSize counts characters with the NUL on input and without it on output.
LONG RegEnumKeyEx(HKEY key, DWORD index, LPTSTR name, LPDWORD nameSize, LPDWORD reserved, LPTSTR keyClass,
                  LPDWORD classSize, LPFILETIME lastWriteTime);
LONG RegEnumValue(HKEY key, DWORD index, LPTSTR valueName, LPDWORD valueNameSize, LPDWORD reserved, LPDWORD type,
                  LPBYTE data, LPDWORD dataSize);
LONG RegQueryInfoKey(HKEY key, LPTSTR keyClass, LPDWORD classSize, LPDWORD reserved, LPDWORD subKeys,
                     LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength,
                     LPDWORD maxValueLength, LPDWORD securityDescriptorSize, LPFILETIME lastWriteTime);

inline LONG RegDeleteKeyA(HKEY key, LPCTSTR subKey)
{
    return RegDeleteKey(key, subKey);
}

namespace quarnet::win
{
// Makes every change to the hive (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE)
// fail with ERROR_ACCESS_DENIED, as for a user without the right to write there; opening its
// keys with write access fails the same way. For the whole process.
void SetHiveReadOnly(HKEY hive, bool readOnly);

// Drops what the process holds of the hives, so that the next access reads the files again.
// Open handles stay valid.
void ForgetRegistryCache();
} // namespace quarnet::win
