/*
 * Holds the registry of filter classes, the reading, writing and dispatching shared by all
 * filters, and the working memory of a filter run. Class infos enter the registry under their tag
 * and are looked up there when a stored chain is read. Apply sends a run to the image, point, line
 * or area operation, and that operation takes its buffers from the FilterRun. Registering,
 * unregistering and lookups hold one lock; GetRegistry itself does not.
 */
#include "korvalis/filters/AnaFilter.h"

#include "basalt/Stream.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/FilterOutsideAccess.h"
#include "korvalis/filters/FilterRun.h"
#include "korvalis/filters/FilterWorkBuffers.h"
#include "win/Time.h"

#include <mutex>

namespace quarnet
{
namespace
{
std::mutex& RegistryLock()
{
    // Never destroyed either, since Unregister still takes it during static destruction.
    static std::mutex* lock = new std::mutex;
    return *lock;
}
} // namespace

AnaFilter::ClassInfo::Registry& AnaFilter::ClassInfo::GetRegistry()
{
    // Never destroyed: the filter classes unregister during static destruction.
    static Registry* registry = new Registry;
    return *registry;
}

void AnaFilter::ClassInfo::Register(ClassInfo* info)
{
    if (!info)
        return;
    std::lock_guard<std::mutex> guard(RegistryLock());
    GetRegistry()[info->GetTag()] = info;
}

void AnaFilter::ClassInfo::Unregister(ClassInfo* info)
{
    if (!info)
        return;
    std::lock_guard<std::mutex> guard(RegistryLock());
    // Only the class info's own entry: a class that was replaced under its tag must not take its
    // replacement with it when it goes.
    Registry& registry = GetRegistry();
    const auto it = registry.find(info->GetTag());
    if (it != registry.end() && it->second == info)
        registry.erase(it);
}

AnaFilter::ClassInfo* AnaFilter::ClassInfo::FindByTag(const CString& tag)
{
    // Called before the lock is taken: the mutex is not recursive, so a class registering itself
    // while this thread held it would block forever.
    AnaFilterList::RegisterKnownFilters();
    std::lock_guard<std::mutex> guard(RegistryLock());
    const Registry& registry = GetRegistry();
    const auto it = registry.find(tag);
    return it == registry.end() ? nullptr : it->second;
}

std::vector<CString> AnaFilter::ClassInfo::GetRegisteredTags()
{
    AnaFilterList::RegisterKnownFilters();
    std::lock_guard<std::mutex> guard(RegistryLock());
    std::vector<CString> tags;
    for (const auto& entry : GetRegistry())
        tags.push_back(entry.first);
    return tags;
}

CRefcountPtr<AnaFilter> AnaFilter::ClassInfo::CreateForLoad(CWnd* parent, const CPoint* position, const CThermo*,
                                                            FilterOutsideAccess* access) const
{
    return Create(parent, position, access);
}

void AnaFilter::Save(IOStream* stream) const
{
    stream->BeginCompositeOut();
    SaveValues(stream);
    stream->EndCompositeOut();
}

void AnaFilter::Load(IIStream* stream)
{
    stream->BeginCompositeIn();
    CString key;
    while (stream->BeginRecordIn(key))
    {
        // A key the filter does not know is skipped whole, so the stream stands at the next record
        // and the keys after it can still be read.
        if (!LoadValue(stream, key))
            stream->SkipRecord();
    }
    NotifyChanged();
}

void AnaFilter::NotifyChanged()
{
    Fire(&AnaFilterEventSink::OnFilterChanged, this);
}

void AnaFilter::Apply(AnaObject* object, double* values, double* final, int width, int height, FilterRun& run)
{
    if (!object)
    {
        ApplyImage(values, final, width, height, run);
        return;
    }
    // Objects are sorted by base type, so different object types with the same base type share one
    // operation.
    switch (GetAnaObjectBaseType(object->GetType()))
    {
    case 1:
        ApplyPoint(*object, values, final, width, height, run);
        break;
    case 3:
        ApplyLine(*object, values, final, width, height, run);
        break;
    case 8:
        ApplyArea(*object, values, final, width, height, run);
        break;
    default:
        break;
    }
}

void AnaFilter::ReportError(const CString& message) const
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    SystemLog::Instance().AddError(GetName() + ":\n" + message, now);
}

FilterOutsideAccessNull& FilterOutsideAccessNull::Instance()
{
    static FilterOutsideAccessNull access;
    return access;
}

FilterRun::FilterRun(AnaFilterList* list_, AnaFilterList* parentList_, CThermo* thermo_, int margin_,
                     FilterWorkBuffers* buffers_, FilterOutsideAccess* access_)
    : list(list_), parentList(parentList_), thermo(thermo_), margin(margin_), scratch(nullptr), buffers(buffers_),
      access(access_ ? access_ : &FilterOutsideAccessNull::Instance())
{
    // Without buffers from the caller the run makes its own and deletes them at its end; buffers
    // passed in stay the caller's.
    if (!buffers)
        buffers = m_ownBuffers = new FilterWorkBuffers;
    scratch = &buffers->scratch;
}

FilterRun::~FilterRun()
{
    delete m_ownBuffers;
}

double* FilterRun::GetScratch(size_t count)
{
    // Only elements added by growing are set to 0; the others keep what an earlier use left.
    // Growing may move the block, so a pointer from an earlier call must not be used after this
    // one.
    scratch->resize(count, 0.0);
    return count ? scratch->data() : nullptr;
}

double* FilterRun::GetMemory(size_t count)
{
    // A block separate from the scratch one, so a filter can hold both at once; the same rules for
    // old contents and old pointers apply.
    buffers->memory.resize(count, 0.0);
    return count ? buffers->memory.data() : nullptr;
}
} // namespace quarnet
