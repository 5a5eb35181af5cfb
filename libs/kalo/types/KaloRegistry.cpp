/*
 * Keeps one sorted list of registered objects and answers lookups by walking it in order, so the
 * first match wins. Image types go through a second list, which GetRegisteredTypes fills from the
 * first under the module lock, while cameras are picked out by their dynamic type at each call.
 * Registration takes no lock and has to be finished before the first type lookup, or a type is
 * missing from the second list.
 */
#include "kalo/types/KaloRegistry.h"

#include "kalo/types/Kalo.h"
#include "kalo/types/KaloCamera.h"
#include "kalo/types/KaloType.h"

#include <algorithm>
#include <mutex>

namespace quarnet
{

namespace
{
std::vector<super_base*>& Registry()
{
    // A function-local static is built at the first call, so objects can register from static
    // initialisers of other files, whatever order those run in.
    static std::vector<super_base*> registry;
    return registry;
}

std::vector<CKaloType*>& TypeCache()
{
    static std::vector<CKaloType*> cache;
    return cache;
}
} // namespace

std::mutex& KaloModuleLock()
{
    static std::mutex lock;
    return lock;
}

void RegisterObject(super_base* object)
{
    if (!object)
        return;
    std::vector<super_base*>& registry = Registry();
    if (std::find(registry.begin(), registry.end(), object) != registry.end())
        return;
    // The first entry whose key is not smaller marks the place: with keys 1, 5, 5, 9 a new 5 goes
    // to index 1, ahead of both others.
    const auto at = std::lower_bound(registry.begin(), registry.end(), object->GetOrderKey(),
                                     [](const super_base* entry, int key) { return entry->GetOrderKey() < key; });
    registry.insert(at, object);
}

const std::vector<super_base*>& GetRegisteredObjects()
{
    return Registry();
}

const std::vector<CKaloType*>& GetRegisteredTypes()
{
    // The mutex is not recursive, so a caller that already holds the module lock must not come
    // here. The returned reference outlives the lock because a filled cache is not changed again.
    std::lock_guard<std::mutex> lock(KaloModuleLock());
    std::vector<CKaloType*>& cache = TypeCache();
    if (cache.empty())
        ForEachRegistered<CKaloType>([&](CKaloType* type) { cache.push_back(type); });
    return cache;
}

void EnumRegisteredCameras(std::vector<CKaloCamera*>& out)
{
    ForEachRegistered<CKaloCamera>([&](CKaloCamera* camera) { out.push_back(camera); });
}

void AddCameraIds(std::set<ECameraId>& ids, BOOL all)
{
    ForEachRegistered<CKaloCamera>(
        [&](CKaloCamera* camera)
        {
            // Identifier 64 still counts as real; 1000 and above, such as the generic camera, are
            // added only with all set.
            const ECameraId id = camera->GetId();
            if (all || id <= kLastRealCamera)
                ids.insert(id);
        });
}

ETPicFileType FindTypeByName(const CString& name)
{
    for (CKaloType* type : GetRegisteredTypes())
        if (type->GetName().CompareNoCase(name) == 0)
            return type->GetId();
    return kNoType;
}

CKaloType* FindTypeByExactName(const CString& name)
{
    for (CKaloType* type : GetRegisteredTypes())
        if (type->GetName() == name)
            return type;
    return nullptr;
}

CKaloCamera* FindCameraByKey(const CString& key)
{
    CKaloCamera* found = nullptr;
    ForEachRegistered<CKaloCamera>(
        [&](CKaloCamera* camera)
        {
            // ForEachRegistered cannot be stopped early, so the test of found is what keeps the
            // first match.
            if (!found && camera->GetKey() == key)
                found = camera;
        });
    return found;
}

CKaloType* CKalo::GetType(ETPicFileType id)
{
    if (id == kNoType)
        return nullptr;
    for (CKaloType* type : GetRegisteredTypes())
        if (type->GetId() == id)
            return type;
    return nullptr;
}

CKaloCamera* CKalo::GetCamera(ECameraId id, BOOL fallback)
{
    CKaloCamera* found = nullptr;
    ForEachRegistered<CKaloCamera>(
        [&](CKaloCamera* camera)
        {
            if (!found && camera->GetId() == id)
                found = camera;
        });
    // The second lookup passes FALSE, so it ends with null when no generic camera is registered
    // instead of calling itself forever.
    if (!found && fallback)
        return GetCamera(kCameraAny, FALSE);
    return found;
}

CString IKaloRegistry::GetKeyName(int which) const
{
    switch (which)
    {
    case e_KeyTemperature:
        return "SOFTWARE\\Vantrel\\Common\\Temperature";
    case e_ValueUnit:
        return "Unit";
    case e_ValuePrecision:
        return "Precision";
    default:
        return CString();
    }
}

IKaloRegistry* GetKaloRegistry()
{
    // One instance for the library's lifetime; the holder keeps its reference until unload.
    static CRefcountPtr<IKaloRegistry> instance(new IKaloRegistry);
    return instance;
}

} // namespace quarnet
