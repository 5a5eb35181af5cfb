/*
 * Maps tags to factories for the whole process and creates objects through them. One mutex guards
 * the map in each access; the map holds plain pointers, so a factory must unregister before it
 * goes away.
 */
#include "basalt/Persistent.h"

#include <map>
#include <mutex>

namespace quarnet
{
namespace
{
struct FactoryRegistry
{
    std::mutex lock;
    std::map<CString, IPersistentFactory*> byTag;
};
FactoryRegistry& TheRegistry()
{
    // Never destroyed: factories that are statics of other units unregister during the process's
    // exit, after any function-local static built later than they were would already be gone.
    static FactoryRegistry* registry = new FactoryRegistry;
    return *registry;
}
} // namespace

void IPersistentFactory::Registry(IPersistentFactory* factory)
{
    if (!factory)
        return;
    // Asked before locking, so the factory's virtual method runs without the mutex held.
    const CString tag = factory->GetPersistID();
    FactoryRegistry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.byTag[tag] = factory;
}

void IPersistentFactory::Unregistry(IPersistentFactory* factory)
{
    if (!factory)
        return;
    FactoryRegistry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Searches by pointer rather than tag, so a factory that was replaced finds nothing and its
    // successor stays registered.
    for (auto it = r.byTag.begin(); it != r.byTag.end(); ++it)
        if (it->second == factory)
        {
            r.byTag.erase(it);
            return;
        }
}

IPersistentFactory* IPersistentFactory::Find(const CString& tag)
{
    FactoryRegistry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.byTag.find(tag);
    return it == r.byTag.end() ? nullptr : it->second;
}

IPersistent* IPersistentFactory::Create(IPersistentFactory* factory, IIStream* stream, void* context)
{
    if (!factory)
        return nullptr;
    IPersistent* object = factory->CreateEmptyObject(context);
    // Without a stream the caller gets the object empty.
    if (!object || !stream)
        return object;
    try
    {
        object->Load(stream);
    }
    catch (...)
    {
        // The factory must do the deleting: one that hands out its own owner, as
        // IPersistentStaticImpl does, deletes nothing.
        factory->DeleteEmptyObject(object);
        throw;
    }
    return object;
}

std::vector<CString> IPersistentFactory::GetRegisteredTags()
{
    FactoryRegistry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    std::vector<CString> tags;
    for (const auto& entry : r.byTag)
        tags.push_back(entry.first);
    return tags;
}
} // namespace quarnet
