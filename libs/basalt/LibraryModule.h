#pragma once
// A shared handle on a loaded library through which a reader looks up the functions of an
// optional vendor library; the library is freed when the last reference goes.

#include "basalt/RefCount.h"
#include "win/Module.h"

namespace quarnet
{

class LibraryModule : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The address of the exported function, or null.
    virtual FARPROC GetProcAddress(const char* name) = 0;
};

class SystemLibraryModule : public LibraryModule
{
public:
    // Takes over a module the caller has loaded (LoadLibraryEx on a full path).
    explicit SystemLibraryModule(HMODULE module) : m_module(module) {}
    ~SystemLibraryModule() override;
    SystemLibraryModule(const SystemLibraryModule&) = delete;
    SystemLibraryModule& operator=(const SystemLibraryModule&) = delete;

    FARPROC GetProcAddress(const char* name) override;

private:
    HMODULE m_module;
};

} // namespace quarnet
