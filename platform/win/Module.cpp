/*
 * Offers the Windows module calls on top of the dynamic loader. A module is named by its load
 * address rather than by a dlopen handle, so lookups by name, path, address and handle agree on
 * one value. g_loaded, guarded by g_mutex, keeps for such an address a dlopen handle and the
 * number of references taken here. LoadLibraryEx and GetModuleHandleEx can add a reference,
 * FreeLibrary gives one back, and GetModuleHandle only looks.
 */
#include "win/Module.h"

#include "win/Error.h"
#include "win/String.h"
#include "win/detail/FileHelpers.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// dlopen returns the same handle each time it opens the same module, so the first one stands for
// them all. The count equals the dlopen calls still to be matched by dlclose.
struct Loaded
{
    void* handle = nullptr;
    int count = 0;
};

std::mutex g_mutex;
std::map<uintptr_t, Loaded> g_loaded; // by load address

HMODULE ToModule(uintptr_t base)
{
    return reinterpret_cast<HMODULE>(base);
}

uintptr_t BaseOfAddress(const void* address)
{
    Dl_info info;
    if (!address || dladdr(address, &info) == 0 || !info.dli_fbase)
        return 0;
    return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

// The load address of a module opened with dlopen.
uintptr_t BaseOfHandle(void* handle)
{
    // The dynamic section lies inside the module, so its address leads dladdr to the base. The
    // map's l_addr would not do: it is an offset, 0 for a program linked at a fixed address.
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return 0;
    return BaseOfAddress(map->l_ld);
}

uintptr_t ProgramBase()
{
    static const uintptr_t base = []
    {
        void* self = dlopen(nullptr, RTLD_NOW);
        const uintptr_t b = self ? BaseOfHandle(self) : 0;
        if (self)
            dlclose(self);
        return b;
    }();
    return base;
}

std::string ProgramPath()
{
    std::string buf(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0)
        return std::string();
    // readlink adds no NUL, so its result sets the length.
    buf.resize(static_cast<size_t>(n));
    return buf;
}

// The file of a loaded module (absolute when it can be made so), empty when base is no module.
std::string ModulePath(uintptr_t base)
{
    if (base == ProgramBase())
        return ProgramPath();
    Dl_info info;
    if (dladdr(reinterpret_cast<const void*>(base), &info) == 0 ||
        reinterpret_cast<uintptr_t>(info.dli_fbase) != base || !info.dli_fname)
        return std::string();
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved))
        return resolved;
    return info.dli_fname;
}

// Another counted reference to a module that is already loaded.
bool AddReference(uintptr_t base)
{
    // Must be called without g_mutex, which it locks itself. RTLD_NOLOAD yields a handle only for
    // a module already in memory, yet still raises the loader's count, so the reference needs its
    // own dlclose through FreeLibrary.
    void* handle = nullptr;
    if (base == ProgramBase())
        handle = dlopen(nullptr, RTLD_NOW);
    else
    {
        const std::string path = ModulePath(base);
        if (path.empty())
            return false;
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    }
    if (!handle)
        return false;
    std::lock_guard lock(g_mutex);
    Loaded& entry = g_loaded[base];
    if (!entry.handle)
        entry.handle = handle;
    ++entry.count;
    return true;
}

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

struct ModuleSearch
{
    std::string wanted; // a path (resolved) or a file name
    bool byPath = false;
    uintptr_t found = 0;
};

int VisitModule(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<ModuleSearch*>(data);
    const void* inside = nullptr;
    // The address of the first loadable segment goes through BaseOfAddress, so the result equals
    // the HMODULE that LoadLibraryEx gives.
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD)
        {
            inside = reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            break;
        }
    const uintptr_t base = BaseOfAddress(inside);
    if (!base)
        return 0;
    // The loader lists the program itself with an empty name.
    std::string path = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : ProgramPath();
    if (search->byPath)
    {
        // The wanted path was resolved as well, so a symbolic link and its target match.
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved))
            path = resolved;
        if (path == search->wanted)
        {
            search->found = base;
            return 1;
        }
        return 0;
    }
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "Foo" finds both foo and foo.so.
    if (EqualNoCase(name, search->wanted) || EqualNoCase(name, search->wanted + ".so"))
    {
        search->found = base;
        return 1;
    }
    return 0;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
} // namespace

HMODULE LoadLibraryEx(LPCTSTR fileName, HANDLE, DWORD)
{
    if (!fileName || !*fileName)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string native = quarnet::win::detail::Native(fileName);
    std::string tried;
    void* handle = nullptr;
    // A bare name is tried beside the program first and then left to the loader's own search; a
    // name with a slash goes straight to the dlopen below.
    if (native.find('/') == std::string::npos)
    {
        const std::string beside = quarnet::win::detail::ParentOf(ProgramPath()) + "/" + native;
        if (FileExists(beside))
        {
            tried = beside;
            handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
        }
    }
    else if (FileExists(native))
        tried = native;
    if (!handle)
        handle = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        // Only a file that exists gets a message, for instance when one of its dependencies is
        // missing; a library that is simply absent fails quietly.
        if (!tried.empty())
            std::fprintf(stderr, "LoadLibrary(%s): %s\n", fileName, dlerror());
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const uintptr_t base = BaseOfHandle(handle);
    if (!base)
    {
        dlclose(handle);
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard lock(g_mutex);
    // Loading a module twice gives the same HMODULE with a count of 2, so it takes two FreeLibrary
    // calls to let go.
    Loaded& entry = g_loaded[base];
    if (!entry.handle)
        entry.handle = handle;
    ++entry.count;
    return ToModule(base);
}

HMODULE LoadLibrary(LPCTSTR fileName)
{
    return LoadLibraryEx(fileName, nullptr, 0);
}

BOOL FreeLibrary(HMODULE module)
{
    // The handle is copied out so that dlclose runs without the lock: it may run the module's
    // destructors, and one that calls back into these functions would block on g_mutex.
    void* handle = nullptr;
    {
        std::lock_guard lock(g_mutex);
        const auto it = g_loaded.find(reinterpret_cast<uintptr_t>(module));
        if (it == g_loaded.end())
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        handle = it->second.handle;
        if (--it->second.count == 0)
            g_loaded.erase(it);
    }
    dlclose(handle);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    if (reinterpret_cast<uintptr_t>(procName) <= 0xFFFF)
    {
        SetLastError(ERROR_PROC_NOT_FOUND); // an ordinal, or no name at all
        return nullptr;
    }
    const uintptr_t base = module ? reinterpret_cast<uintptr_t>(module) : ProgramBase();
    // A temporary reference puts a handle into g_loaded even for a module that came from
    // GetModuleHandle, and keeps the module loaded during dlsym.
    if (!AddReference(base))
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* symbol = nullptr;
    {
        std::lock_guard lock(g_mutex);
        symbol = dlsym(g_loaded[base].handle, procName);
    }
    FreeLibrary(ToModule(base));
    // dlsym also searches the module's dependencies, so a symbol found in another module is turned
    // down.
    if (!symbol || BaseOfAddress(symbol) != base)
    {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandle(LPCTSTR moduleName)
{
    if (!moduleName)
        return ToModule(ProgramBase());
    ModuleSearch search;
    const std::string native = quarnet::win::detail::Native(moduleName);
    if (native.find('/') != std::string::npos)
    {
        char resolved[PATH_MAX];
        search.wanted = realpath(native.c_str(), resolved) ? std::string(resolved) : native;
        search.byPath = true;
    }
    else
        search.wanted = native;
    dl_iterate_phdr(VisitModule, &search);
    if (!search.found)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return ToModule(search.found);
}

BOOL GetModuleHandleEx(DWORD flags, LPCTSTR moduleName, HMODULE* module)
{
    if (!module)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) ? quarnet::win::ModuleOfAddress(moduleName)
                                                               : GetModuleHandle(moduleName);
    if (!*module)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    // A reference taken here is the caller's to give back through FreeLibrary.
    if (!(flags & (GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT | GET_MODULE_HANDLE_EX_FLAG_PIN)) &&
        !AddReference(reinterpret_cast<uintptr_t>(*module)))
    {
        *module = nullptr;
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

DWORD GetModuleFileName(HMODULE module, LPSTR fileName, DWORD size)
{
    const std::string path = module ? ModulePath(reinterpret_cast<uintptr_t>(module)) : ProgramPath();
    if (path.empty())
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!fileName || size == 0)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // With size 10 a path of 10 characters does not fit: 9 are copied plus the NUL, and 10 is
    // returned. A full copy returns less than size, so callers can tell the two apart.
    if (path.size() + 1 > size)
    {
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    // Clears any earlier error, so a stale code is not taken for truncation.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

namespace quarnet::win
{
HMODULE ModuleOfAddress(const void* address)
{
    return ToModule(BaseOfAddress(address));
}
} // namespace quarnet::win
