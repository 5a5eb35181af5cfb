/*
 * Turns three registry hives into one string by a depth-first walk, and finds the folder of the
 * running program. Each key adds its bracketed path, then its values as name=type:data, then its
 * subkeys, all appended to one string handed down the recursion. Entries appear in enumeration
 * order without sorting, so that order is part of what a comparison sees.
 */
#include "RegistrySnapshot.h"

#include "win/Error.h"
#include "win/Module.h"

#include <string>
#include <vector>

namespace
{
void Dump(HKEY key, const std::string& path, std::string& out)
{
    out += "[" + path + "]\n";
    for (DWORD i = 0;; ++i)
    {
        char name[512];
        // In and out: the call replaces the capacity with the actual length, so it is set anew
        // each round.
        DWORD nameSize = sizeof name;
        DWORD type = 0;
        BYTE data[4096];
        DWORD dataSize = sizeof data;
        if (RegEnumValue(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        out += "  " + std::string(name, nameSize) + "=" + std::to_string(type) + ":" +
               std::string(reinterpret_cast<char*>(data), dataSize) + "\n";
    }
    // Names are collected first, so a key's enumeration is finished before the walk descends.
    std::vector<std::string> children;
    for (DWORD i = 0;; ++i)
    {
        char name[512];
        DWORD nameSize = sizeof name;
        if (RegEnumKeyEx(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        children.emplace_back(name, nameSize);
    }
    for (const std::string& child : children)
    {
        HKEY sub = nullptr;
        if (RegOpenKeyEx(key, child.c_str(), 0, KEY_READ, &sub) == ERROR_SUCCESS)
        {
            Dump(sub, path + "\\" + child, out);
            RegCloseKey(sub);
        }
    }
}
} // namespace

namespace quarnet::test
{
std::string RegistrySnapshot()
{
    std::string out;
    Dump(HKEY_CLASSES_ROOT, "HKCR", out);
    Dump(HKEY_CURRENT_USER, "HKCU", out);
    Dump(HKEY_LOCAL_MACHINE, "HKLM", out);
    return out;
}

std::string TestProgramFolder()
{
    char path[4096];
    const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    std::string p(path, n);
    // Cuts at the last slash: /a/b/prog gives /a/b.
    return p.substr(0, p.find_last_of('/'));
}
} // namespace quarnet::test
