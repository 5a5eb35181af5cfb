#pragma once
// A test's object class standing in for the program's own of the same key and id while the object
// lives. The program's classes are registered once per process, so the classes it replaced are put
// back when it goes: a test that only removed its own would leave later tests without, say, the
// label class that undo needs to bring a deleted label back.

#include "korvalis/analysis/AnaObjectClassInfo.h"

namespace quarnet::test
{
class ScopedObjectClass
{
public:
    explicit ScopedObjectClass(const AnaObjectClassInfo& info)
        : m_info(info), m_byKey(FindAnaObjectClass(info.GetName())), m_byId(FindAnaObjectClassById(info.GetType()))
    {
        RegisterAnaObjectClass(&m_info);
    }
    ~ScopedObjectClass()
    {
        UnregisterAnaObjectClass(&m_info);
        if (m_byId)
            RegisterAnaObjectClass(m_byId);
        if (m_byKey && m_byKey != m_byId)
            RegisterAnaObjectClass(m_byKey);
    }
    ScopedObjectClass(const ScopedObjectClass&) = delete;
    ScopedObjectClass& operator=(const ScopedObjectClass&) = delete;

private:
    const AnaObjectClassInfo& m_info;
    const AnaObjectClassInfo* m_byKey;
    const AnaObjectClassInfo* m_byId;
};
} // namespace quarnet::test
