/*
 * Answers questions about routine types by asking a list of per-type factories in turn. Static
 * registration objects put maker functions into a process-wide map, and the default constructor
 * turns the makers present at that moment into factories. Types registered later do not reach a
 * factory already built. The shared map is guarded by a mutex, while each factory reads its own
 * list without a lock.
 */
#include "korvalis/automation/KorvalisActionRoutineFactory.h"

#include "korvalis/automation/KorvalisActionRoutine.h"

#include <map>
#include <mutex>
#include <utility>

namespace quarnet
{
namespace
{
struct RoutineTypeRegistry
{
    std::mutex mutex;
    // Keyed by place: std::map iterates in ascending key order, which gives the order in which the
    // types are offered.
    std::map<int, ActionRoutineTypeFactoryMaker> makers;
};

RoutineTypeRegistry& GetRoutineTypeRegistry()
{
    // Never destroyed: registrations of other units may end after this unit's statics.
    static RoutineTypeRegistry* registry = new RoutineTypeRegistry;
    return *registry;
}
} // namespace

KorvalisActionRoutineFactory::KorvalisActionRoutineFactory()
{
    // The makers are copied under the lock and called after its release, so a maker that itself
    // uses the registry does not block on the mutex, which is not recursive.
    std::map<int, ActionRoutineTypeFactoryMaker> makers;
    {
        RoutineTypeRegistry& registry = GetRoutineTypeRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        makers = registry.makers;
    }
    for (const auto& [order, maker] : makers)
        if (maker)
            if (CRefcountPtr<ActionRoutineFactory> factory = maker())
                m_factories.push_back(factory);
}

KorvalisActionRoutineFactory::KorvalisActionRoutineFactory(std::vector<CRefcountPtr<ActionRoutineFactory>> factories)
    : m_factories(std::move(factories))
{
}

KorvalisActionRoutineFactory::~KorvalisActionRoutineFactory() = default;

void KorvalisActionRoutineFactory::GetTypeNames(std::vector<CString>& names) const
{
    for (const auto& factory : m_factories)
        if (factory)
            factory->GetTypeNames(names);
}

CString KorvalisActionRoutineFactory::GetTypeDisplayName(const CString& type) const
{
    // The first non-empty name wins, and a type no factory knows gives an empty string.
    for (const auto& factory : m_factories)
        if (factory)
        {
            const CString name = factory->GetTypeDisplayName(type);
            if (!name.IsEmpty())
                return name;
        }
    return CString();
}

bool KorvalisActionRoutineFactory::Create(const CString& type, CRefcountPtr<ActionRoutine>& routine) const
{
    for (const auto& factory : m_factories)
    {
        // A fresh pointer for each factory keeps a failed attempt's result out of the next one;
        // routine is written only on success.
        CRefcountPtr<ActionRoutine> made;
        if (factory && factory->Create(type, made) && made)
        {
            routine = made;
            return true;
        }
    }
    return false;
}

bool KorvalisActionRoutineFactory::CreateRoutine(const CString& type,
                                                 CRefcountPtr<KorvalisActionRoutine>& routine) const
{
    CRefcountPtr<ActionRoutine> made;
    if (!Create(type, made))
        return false;
    // made keeps the object alive until routine takes it over. When the cast fails, routine stays
    // as it was.
    auto* own = dynamic_cast<KorvalisActionRoutine*>(static_cast<ActionRoutine*>(made));
    if (!own)
        return false;
    routine = own;
    return true;
}

void KorvalisActionRoutineFactory::RegisterTypeFactory(int order, ActionRoutineTypeFactoryMaker maker)
{
    RoutineTypeRegistry& registry = GetRoutineTypeRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.makers[order] = maker;
}

void KorvalisActionRoutineFactory::UnregisterTypeFactory(int order)
{
    RoutineTypeRegistry& registry = GetRoutineTypeRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Erases by place alone, whichever maker is stored there, so registrations alive together need
    // distinct places.
    registry.makers.erase(order);
}

ActionRoutineTypeRegistration::ActionRoutineTypeRegistration(int order, ActionRoutineTypeFactoryMaker maker)
    : m_order(order)
{
    KorvalisActionRoutineFactory::RegisterTypeFactory(order, maker);
}

ActionRoutineTypeRegistration::~ActionRoutineTypeRegistration()
{
    KorvalisActionRoutineFactory::UnregisterTypeFactory(m_order);
}
} // namespace quarnet
