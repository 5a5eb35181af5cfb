/*
 * Looks up exports in a module it owns and frees that module when the object is destroyed.
 */
#include "basalt/LibraryModule.h"

namespace quarnet
{

SystemLibraryModule::~SystemLibraryModule()
{
    if (m_module)
        ::FreeLibrary(m_module);
}

FARPROC SystemLibraryModule::GetProcAddress(const char* name)
{
    if (m_module == nullptr || name == nullptr)
        return nullptr;
    return ::GetProcAddress(m_module, name);
}

} // namespace quarnet
