#pragma once
// CObject and run-time class information: what document templates need to make documents, frames and
// views from a class alone (DECLARE_DYNCREATE), what IsKindOf answers, and the class names archives
// record for objects stored through a pointer (DECLARE_SERIAL).

#include "win/String.h"
#include "win/Types.h"

class CObject;
class CArchive;

struct CRuntimeClass
{
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema; // 0xFFFF for classes that are not serializable
    CObject* (*m_pfnCreateObject)();
    CRuntimeClass* (*m_pfnGetBaseClass)();

    // A new object of the class; null for a class without DECLARE_DYNCREATE or DECLARE_SERIAL.
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
    // A class registered by IMPLEMENT_SERIAL or IMPLEMENT_DYNCREATE, by name; null when unknown.
    static CRuntimeClass* FromName(LPCSTR lpszClassName);
};

namespace quarnet::afx
{
// Makes a class known to CRuntimeClass::FromName (done by the IMPLEMENT_ macros at start-up).
struct ClassRegistration
{
    explicit ClassRegistration(CRuntimeClass* cls);
};
} // namespace quarnet::afx

class CObject
{
public:
    virtual ~CObject() = default;

    static CRuntimeClass* GetThisClass();
    virtual CRuntimeClass* GetRuntimeClass() const;
    BOOL IsKindOf(const CRuntimeClass* pClass) const;
    BOOL IsSerializable() const;
    // Stores or loads the object's own data; the base has none.
    virtual void Serialize(CArchive& ar);

protected:
    CObject() = default;
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

#define DECLARE_DYNAMIC(class_name)                                                                                    \
public:                                                                                                                \
    static CRuntimeClass* GetThisClass();                                                                              \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                                                                                  \
    DECLARE_DYNAMIC(class_name)                                                                                        \
    static CObject* CreateObject();

#define DECLARE_SERIAL(class_name)                                                                                     \
    DECLARE_DYNCREATE(class_name)                                                                                      \
    [[maybe_unused]] friend CArchive& operator>>(CArchive& ar, class_name*& pOb)                                       \
    {                                                                                                                  \
        pOb = static_cast<class_name*>(quarnet::afx::ReadObjectOf(ar, RUNTIME_CLASS(class_name)));                     \
        return ar;                                                                                                     \
    }

#define AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                                       \
    CRuntimeClass* class_name::GetThisClass()                                                                          \
    {                                                                                                                  \
        static CRuntimeClass cls = {#class_name, static_cast<int>(sizeof(class_name)), wSchema, pfnNew,                \
                                    &base_class_name::GetThisClass};                                                   \
        return &cls;                                                                                                   \
    }                                                                                                                  \
    CRuntimeClass* class_name::GetRuntimeClass() const                                                                 \
    {                                                                                                                  \
        return class_name::GetThisClass();                                                                             \
    }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                                                 \
    AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                                               \
    CObject* class_name::CreateObject()                                                                                \
    {                                                                                                                  \
        return new class_name;                                                                                         \
    }                                                                                                                  \
    AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, &class_name::CreateObject)                         \
    static const quarnet::afx::ClassRegistration _afx_register_##class_name(class_name::GetThisClass());

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                                         \
    CObject* class_name::CreateObject()                                                                                \
    {                                                                                                                  \
        return new class_name;                                                                                         \
    }                                                                                                                  \
    AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, &class_name::CreateObject)                        \
    static const quarnet::afx::ClassRegistration _afx_register_##class_name(class_name::GetThisClass());

namespace quarnet::afx
{
// Reads an object stored through a pointer and checks that it is of the expected class (archive exception
// otherwise); used by DECLARE_SERIAL's extraction operator.
CObject* ReadObjectOf(CArchive& ar, const CRuntimeClass* pClassRequested);
} // namespace quarnet::afx
