/*
 * Gives the program its factories for image sources, triggers, conditions and P&T devices from one
 * process-wide object. Image source factories come from plugin modules, loaded on the first
 * request, and from those the program adds itself; P&T factories are a built-in simulated one plus
 * added ones. The getters for both return copies of the lists made under the lock, and the find
 * methods search these copies without holding it. Plugin folder and disabled modules therefore
 * have to be set before the first request for source factories.
 */
#include "feedcore/RealtimeFactory.h"

#include "basalt/CallTrace.h"
#include "feedcore/ActionConditionFactory.h"
#include "feedcore/ActionTrigger.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/ThermoImageSource.h"
#include "win/Module.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quarnet
{
RealtimeFactory& RealtimeFactory::Instance()
{
    static RealtimeFactory* factory = new RealtimeFactory; // used until the very end of the exit
    return *factory;
}

void RealtimeFactory::SetAppNames(const CString& company, const CString& product)
{
    m_company = company;
    m_product = product;
    TraceCall("SetAppNames " + company + " " + product);
}

void RealtimeFactory::DisableModules(const std::vector<CString>& modules)
{
    // Plugin names are compared only while plugins load, so a later change does not remove a
    // loaded one. The simulated P&T factory is checked at each request instead.
    m_disabled = modules;
    CString entry = "DisableModules";
    for (const CString& m : modules)
        entry += " " + m;
    TraceCall(entry);
}

void RealtimeFactory::InstallRun()
{
    TraceCall("InstallRun");
}

void RealtimeFactory::FreeResources()
{
    TraceCall("RealtimeFactory::FreeResources");
    // Cleanup runs under the lock, which is not recursive: a factory must not call back into the
    // methods here that take it. The factories stay in the list, and those added by the program
    // are not cleaned up.
    std::lock_guard<std::mutex> guard(m_lock);
    for (ThermoImageSourceFactory* factory : m_factories)
        factory->Cleanup();
}

void RealtimeFactory::SetPluginFolder(const CString& folder)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_folder = folder;
    // Only the list is emptied; modules already loaded stay in the process. The next
    // GetSourceFactories reads the new folder.
    m_factories.clear();
    m_loaded = false;
}

std::vector<ThermoImageSourceFactory*> RealtimeFactory::GetSourceFactories()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_loaded)
        LoadPlugins();
    std::vector<ThermoImageSourceFactory*> factories = m_factories;
    // Plugins come before the program's own factories, so FindSourceFactory prefers a plugin when
    // two have the same name.
    factories.insert(factories.end(), m_ownFactories.begin(), m_ownFactories.end());
    return factories;
}

void RealtimeFactory::AddSourceFactory(ThermoImageSourceFactory* factory)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Null and repeated factories are ignored. The pointer is only borrowed, so its owner must
    // remove the factory before destroying it.
    if (factory && std::find(m_ownFactories.begin(), m_ownFactories.end(), factory) == m_ownFactories.end())
        m_ownFactories.push_back(factory);
}

void RealtimeFactory::RemoveSourceFactory(ThermoImageSourceFactory* factory)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::erase(m_ownFactories, factory);
}

ThermoImageSourceFactory* RealtimeFactory::FindSourceFactory(const CString& driverId)
{
    for (ThermoImageSourceFactory* factory : GetSourceFactories())
        if (factory->GetName() == driverId)
            return factory;
    return nullptr;
}

// Expects the caller to hold the lock, as GetSourceFactories does.
void RealtimeFactory::LoadPlugins()
{
    // Set first, so a missing folder or a failing module is not tried again at each request; only
    // SetPluginFolder allows another attempt.
    m_loaded = true;
    namespace fs = std::filesystem;
    fs::path folder;
    if (m_folder.IsEmpty())
    {
        char program[4096] = {};
        const DWORD length = GetModuleFileName(nullptr, program, sizeof program);
        // A length equal to the buffer size means that the path was cut off, and a folder derived
        // from it would be wrong.
        if (length == 0 || length >= sizeof program)
            return;
        // A program at /opt/app/viewer has its plugins in /opt/app/rtl.
        folder = fs::path(program).parent_path() / "rtl";
    }
    else
        folder = fs::path(m_folder.GetString());
    // With an error code the directory iterator does not throw; a folder that does not exist
    // simply gives no modules.
    std::error_code error;
    std::vector<fs::path> modules;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        const fs::path& path = it->path();
        if (path.extension() == ".so" && it->is_regular_file(error))
            modules.push_back(path);
    }
    // Directories are listed in no fixed order; sorting gives the same load order, and so the same
    // factory order, at every start.
    std::sort(modules.begin(), modules.end());
    for (const fs::path& path : modules)
    {
        const CString stem = path.stem().string().c_str();
        const bool disabled = std::any_of(m_disabled.begin(), m_disabled.end(),
                                          [&](const CString& name)
                                          {
                                              // An entry may carry an extension, and case does not
                                              // matter: "Webcam.dll" is cut to "Webcam" and
                                              // disables webcam.so. A dot at the very start is not
                                              // taken as an extension.
                                              CString plain = name;
                                              const int dot = plain.ReverseFind('.');
                                              if (dot > 0)
                                                  plain = plain.Left(dot);
                                              return plain.CompareNoCase(stem) == 0;
                                          });
        if (disabled)
            continue;
        HMODULE module = LoadLibrary(path.string().c_str());
        if (!module)
            continue;
        auto function = reinterpret_cast<RTLGetSourceFactoryFunction>(GetProcAddress(module, "RTLGetSourceFactory"));
        ThermoImageSourceFactory* factory = nullptr;
        // A module without the entry point, or one that refuses or gives no factory, is unloaded
        // and skipped; the others still load.
        if (!function || !function(&factory) || !factory)
        {
            FreeLibrary(module);
            continue;
        }
        // The module stays loaded for the rest of the process: its factory is one of its statics.
        if (std::find(m_factories.begin(), m_factories.end(), factory) == m_factories.end())
            m_factories.push_back(factory);
    }
}

std::vector<ActionTriggerFactory*> RealtimeFactory::GetTriggerFactories()
{
    // Function statics: the pointers handed out stay the same from call to call, and callers do
    // not own them.
    static InstantTriggerFactory instant;
    static FrameCounterTriggerFactory counter;
    if (!m_triggersAvailable)
        return {};
    return {&instant, &counter};
}

// The index counts within the factory found, not over all of them. When nothing matches, factory
// and index are left as they were.
bool RealtimeFactory::FindTriggerFactoryByTriggerId(const CString& id, ActionTriggerFactory*& factory, uint64_t& index)
{
    for (ActionTriggerFactory* candidate : GetTriggerFactories())
        for (uint64_t i = 0, count = candidate->GetTriggerCount(); i < count; ++i)
            if (candidate->GetTriggerId(i) == id)
            {
                factory = candidate;
                index = i;
                return true;
            }
    return false;
}

ActionConditionFactory& RealtimeFactory::GetActionConditionFactory()
{
    // Held for the whole process: editors and setups keep counted references to it.
    static ActionConditionFactory* factory = []
    {
        auto* made = new ActionConditionFactory;
        // The factory's own reference is never given back, so the count cannot fall to zero when
        // the last outside user lets go.
        made->AddRef();
        made->RegisterBuiltInTypes();
        return made;
    }();
    return *factory;
}

std::vector<PTZDeviceFactory*> RealtimeFactory::GetPTZDeviceFactories()
{
    static SimulatedPTZDeviceFactory simulated;
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<PTZDeviceFactory*> factories;
    // Disabled through the same list as the plugins, but the whole name has to match, apart from
    // case; no extension is cut off here.
    const bool simulatedDisabled = std::any_of(m_disabled.begin(), m_disabled.end(),
                                               [](const CString& m) { return m.CompareNoCase("PTZSimulated") == 0; });
    if (!simulatedDisabled)
        factories.push_back(&simulated);
    factories.insert(factories.end(), m_ptzFactories.begin(), m_ptzFactories.end());
    return factories;
}

bool RealtimeFactory::IsPTZDeviceFactoriesAvailable()
{
    return !GetPTZDeviceFactories().empty();
}

PTZDeviceFactory* RealtimeFactory::FindPTZDeviceFactory(const CString& driver)
{
    // Driver names are compared without case, unlike source names. The simulated factory is first
    // in the list and wins over an added one of the same name.
    for (PTZDeviceFactory* factory : GetPTZDeviceFactories())
        if (factory->GetName().CompareNoCase(driver) == 0)
            return factory;
    return nullptr;
}

void RealtimeFactory::AddPTZDeviceFactory(PTZDeviceFactory* factory)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (factory && std::find(m_ptzFactories.begin(), m_ptzFactories.end(), factory) == m_ptzFactories.end())
        m_ptzFactories.push_back(factory);
}

void RealtimeFactory::RemovePTZDeviceFactory(PTZDeviceFactory* factory)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Does nothing for a factory that was not added; the factory itself is not destroyed.
    std::erase(m_ptzFactories, factory);
}

void RealtimeFactory::FreeDAQDeviceCache()
{
    TraceCall("RealtimeFactory::FreeDAQDeviceCache");
    DAQDevicePool::FreeDeviceCache();
}
} // namespace quarnet
