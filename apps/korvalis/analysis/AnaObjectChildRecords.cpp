/*
 * Keeps one process-wide set of factory tags behind a mutex, held for the whole of each insertion,
 * removal and lookup, so calls from different threads do not collide. Entries are not counted: a
 * tag entered twice is gone after one removal.
 */
#include "korvalis/analysis/AnaObjectChildRecords.h"

#include <mutex>
#include <set>

namespace quarnet
{
namespace
{
struct ChildTags
{
    std::mutex lock;
    std::set<CString> tags;
};
ChildTags& TheTags()
{
    // Never destroyed: factories may unregister during the process's exit.
    static ChildTags* tags = new ChildTags;
    return *tags;
}
} // namespace

void RegisterObjectChildRecord(const CString& tag)
{
    ChildTags& t = TheTags();
    std::lock_guard<std::mutex> guard(t.lock);
    t.tags.insert(tag);
}

void UnregisterObjectChildRecord(const CString& tag)
{
    ChildTags& t = TheTags();
    std::lock_guard<std::mutex> guard(t.lock);
    t.tags.erase(tag);
}

bool IsObjectChildRecord(const CString& tag)
{
    ChildTags& t = TheTags();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.tags.count(tag) != 0;
}
} // namespace quarnet
