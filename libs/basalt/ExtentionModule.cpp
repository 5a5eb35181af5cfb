/*
 * Keeps a process-wide list of registered modules and looks them up by file name. Init adds an
 * object to the list, Term takes it out, and Find searches it; these three hold one mutex while
 * they touch the list. The entry class and UserDllInitExtentionModules are two ways to reach Init:
 * one from a library's static object, the other from a given instance handle.
 */
#include "basalt/ExtentionModule.h"

#include "win/Module.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace quarnet
{
namespace
{
std::mutex& Mutex()
{
    static std::mutex m;
    return m;
}

// Lives as long as the process: modules unregister from their own static destructors.
std::vector<CExtentionModule*>& Modules()
{
    // Allocated and not deleted, so the list still exists when a static destructor calls Term late
    // in the shutdown.
    static auto* modules = new std::vector<CExtentionModule*>;
    return *modules;
}
} // namespace

CExtentionModule::~CExtentionModule()
{
    Term();
}

BOOL CExtentionModule::Init(LPCTSTR fileName, HINSTANCE hInstance)
{
    if (fileName == nullptr || fileName[0] == '\0' || hInstance == nullptr)
        return FALSE;
    // The lock covers both checks and the insertion, so two threads cannot register the same name
    // at once.
    std::lock_guard lock(Mutex());
    if (m_initialized)
        return FALSE;
    for (CExtentionModule* other : Modules())
        if (other->m_fileName.CompareNoCase(fileName) == 0)
            return FALSE;
    m_fileName = fileName;
    m_hInstance = hInstance;
    m_initialized = true;
    Modules().push_back(this);
    return TRUE;
}

void CExtentionModule::Term()
{
    std::lock_guard lock(Mutex());
    if (!m_initialized)
        return;
    auto& modules = Modules();
    // The list holds plain pointers, so an object has to leave it before it dies; the destructor
    // relies on this.
    modules.erase(std::remove(modules.begin(), modules.end(), this), modules.end());
    m_initialized = false;
    m_hInstance = nullptr;
}

CExtentionModule* CExtentionModule::Find(LPCTSTR fileName)
{
    if (fileName == nullptr)
        return nullptr;
    std::lock_guard lock(Mutex());
    for (CExtentionModule* module : Modules())
        if (module->m_fileName.CompareNoCase(fileName) == 0)
            return module;
    return nullptr;
}

CExtentionModuleEntry::CExtentionModuleEntry(LPCTSTR fileName)
{
    // The module object lies in the registering library's own data, so its address names that
    // library.
    if (!m_module.Init(fileName, win::ModuleOfAddress(&m_module)))
        std::fprintf(stderr, "%s: could not register as an extension module\n", fileName);
}

CExtentionModuleEntry::~CExtentionModuleEntry()
{
    m_module.Term();
}

void UserDllInitExtentionModules(CExtentionModule& module, HINSTANCE instance)
{
    if (module.IsInitialized() || instance == nullptr)
        return;
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileName(static_cast<HMODULE>(instance), path, MAX_PATH);
    if (length == 0)
        return;
    CString name(path, int(length));
    // The later of the two separators wins; with neither, both searches give -1 and Mid(0) keeps
    // the whole name.
    const int slash = std::max(name.ReverseFind('/'), name.ReverseFind('\\'));
    module.Init(name.Mid(slash + 1), instance);
}
} // namespace quarnet
