#pragma once
// The extension modules of the base library: every plug-in, interop library and toolkit
// extension registers itself under its own file name when it is loaded, and unregisters when
// it is unloaded, so that the base library can find the modules that make up the program.

#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{
class CExtentionModule
{
public:
    CExtentionModule() = default;
    // A module still registered when it goes unregisters.
    ~CExtentionModule();
    CExtentionModule(const CExtentionModule&) = delete;
    CExtentionModule& operator=(const CExtentionModule&) = delete;

    // Registers the module under its file name (as "korvalis_interop.dll") with its instance
    // handle. FALSE for an empty name, a null handle, a module already registered, or a name
    // another module registered (names compare without regard to case).
    BOOL Init(LPCTSTR fileName, HINSTANCE hInstance);
    void Term();

    bool IsInitialized() const { return m_initialized; }
    const CString& GetFileName() const { return m_fileName; }
    HINSTANCE GetInstanceHandle() const { return m_hInstance; }

    // The registered module of that file name; null when none is.
    static CExtentionModule* Find(LPCTSTR fileName);

private:
    CString m_fileName;
    HINSTANCE m_hInstance = nullptr;
    bool m_initialized = false;
};

// Keeps a library registered as an extension module for as long as it is loaded: one static
// object per library, under the library's file name, registers it with the handle of the library
// that holds the object when the library's statics are built, and unregisters it when they go.
// A shared object cannot refuse to load from there: a failed registration is reported on the
// error output and the library stays unregistered.
class CExtentionModuleEntry
{
public:
    explicit CExtentionModuleEntry(LPCTSTR fileName);
    ~CExtentionModuleEntry();
    CExtentionModuleEntry(const CExtentionModuleEntry&) = delete;
    CExtentionModuleEntry& operator=(const CExtentionModuleEntry&) = delete;

private:
    CExtentionModule m_module;
};

// For a library that is itself no extension module (a loadable add-in): registers it in module
// under the file name of instance, so the base library finds its resources and texts with the
// others. A module already registered stays as it is.
void UserDllInitExtentionModules(CExtentionModule& module, HINSTANCE instance);
} // namespace quarnet
