#include "korvalis/filters/AnaFilter.h"

#include "basalt/Stream.h"

#include <map>
#include <mutex>

namespace quarnet
{
namespace
{
struct Registry
{
    std::mutex lock;
    std::map<CString, AnaFilter::ClassInfo*> byTag;
};
Registry& TheRegistry()
{
    // Never destroyed: the filter classes unregister during static destruction.
    static Registry* registry = new Registry;
    return *registry;
}
} // namespace

void AnaFilter::ClassInfo::Register(ClassInfo* info)
{
    if (!info)
        return;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.byTag[info->GetTag()] = info;
}

void AnaFilter::ClassInfo::Unregister(ClassInfo* info)
{
    if (!info)
        return;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.byTag.find(info->GetTag());
    if (it != r.byTag.end() && it->second == info)
        r.byTag.erase(it);
}

AnaFilter::ClassInfo* AnaFilter::ClassInfo::FindByTag(const CString& tag)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.byTag.find(tag);
    return it == r.byTag.end() ? nullptr : it->second;
}

std::vector<CString> AnaFilter::ClassInfo::GetRegisteredTags()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    std::vector<CString> tags;
    for (const auto& entry : r.byTag)
        tags.push_back(entry.first);
    return tags;
}

void AnaFilter::Save(IOStream* stream) const
{
    stream->BeginCompositeOut();
    stream->EndCompositeOut();
}

void AnaFilter::Load(IIStream* stream)
{
    stream->SkipRecord();
}
int AnaFilter::GetTypeId() const
{
    const ClassInfo* info = GetClassInfo();
    return info ? info->GetTypeId() : -1;
}
} // namespace quarnet
