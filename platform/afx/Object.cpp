/*
 * Gives classes an identity at run time: one static CRuntimeClass record per class, linked to its
 * base through a function pointer. IsKindOf and IsSerializable start from the virtual
 * GetRuntimeClass and so answer for the object's actual class. Registered records also go into a
 * mutex-guarded list that FromName searches.
 */
#include "afx/Object.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace
{
std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}

std::vector<CRuntimeClass*>& Registry()
{
    // Built on first use, because registrations run from static objects in other source files,
    // whose start-up order is not fixed.
    static std::vector<CRuntimeClass*> classes;
    return classes;
}
} // namespace

namespace quarnet::afx
{
ClassRegistration::ClassRegistration(CRuntimeClass* cls)
{
    std::lock_guard lock(RegistryMutex());
    Registry().push_back(cls);
}
} // namespace quarnet::afx

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    if (!pBaseClass)
        return FALSE;
    for (const CRuntimeClass* c = this; c; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr)
    {
        // Compares addresses, not names, so each class must have exactly one record.
        if (c == pBaseClass)
            return TRUE;
        if (c->m_pfnGetBaseClass && c->m_pfnGetBaseClass() == c)
            break; // CObject is its own end
    }
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName)
{
    if (!lpszClassName)
        return nullptr;
    std::lock_guard lock(RegistryMutex());
    // If two classes share a name, the one registered first is found.
    for (CRuntimeClass* c : Registry())
        if (std::strcmp(c->m_lpszClassName, lpszClassName) == 0)
            return c;
    return nullptr;
}

CRuntimeClass* CObject::GetThisClass()
{
    static CRuntimeClass cls = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};
    return &cls;
}

CRuntimeClass* CObject::GetRuntimeClass() const
{
    return CObject::GetThisClass();
}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

BOOL CObject::IsSerializable() const
{
    return GetRuntimeClass()->m_wSchema != 0xFFFF;
}

void CObject::Serialize(CArchive&) {}
