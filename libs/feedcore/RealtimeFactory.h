#pragma once
// The realtime framework's factory of camera links and devices: the programs hand it their names
// and the modules it must leave out, let it finish its installation, and free its resources at exit
// (these calls are recorded, CallTrace.h). It loads the realtime link plug-ins, the loadable
// modules of the folder "rtl" beside the program, and keeps the source factory each one hands out.

#include "win/String.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace quarnet
{
class ThermoImageSourceFactory;
class ActionTriggerFactory;
class ActionConditionFactory;
class PTZDeviceFactory;

class RealtimeFactory
{
public:
    static RealtimeFactory& Instance();

    void SetAppNames(const CString& company, const CString& product);
    void DisableModules(const std::vector<CString>& modules);
    void InstallRun();
    void FreeResources();

    const CString& GetCompanyName() const { return m_company; }
    const CString& GetProductName() const { return m_product; }
    const std::vector<CString>& GetDisabledModules() const { return m_disabled; }

    // The factories of every loaded plug-in, in the order of the plug-ins' file names. The
    // plug-ins are loaded on the first call; a module that does not export RTLGetSourceFactory, or
    // whose function hands out no factory, is skipped (and stays unloaded).
    std::vector<ThermoImageSourceFactory*> GetSourceFactories();
    // The factory whose GetName equals the driver identifier; null when none.
    ThermoImageSourceFactory* FindSourceFactory(const CString& driverId);
    // Where the plug-ins are looked for (an empty folder: "rtl" beside the program). Factories
    // found so far are forgotten; plug-ins once loaded stay loaded, their factories being statics.
    void SetPluginFolder(const CString& folder);
    // A factory the program provides itself, listed after the plug-ins' (not owned; removed
    // before it goes).
    void AddSourceFactory(ThermoImageSourceFactory* factory);
    void RemoveSourceFactory(ThermoImageSourceFactory* factory);

    // The factories of the framework's own triggers ("Instant", then "Counter").
    std::vector<ActionTriggerFactory*> GetTriggerFactories();
    // Tests take the framework's triggers away, as a framework without trigger modules (true puts
    // them back).
    void SetTriggerFactoriesAvailable(bool available) { m_triggersAvailable = available; }
    // The factory and index of the trigger with the identifier; false when no factory has it.
    bool FindTriggerFactoryByTriggerId(const CString& id, ActionTriggerFactory*& factory, uint64_t& index);

    // The factory of automation conditions: the condition types the program and the framework
    // registered.
    ActionConditionFactory& GetActionConditionFactory();
    // Whether any P&T device factory is available: the framework's simulated driver unless its
    // module "PTZSimulated" is disabled (DisableModules), and those the program added.
    bool IsPTZDeviceFactoriesAvailable();
    std::vector<PTZDeviceFactory*> GetPTZDeviceFactories();
    // The factory of the driver name (without regard to case); null when none is available.
    PTZDeviceFactory* FindPTZDeviceFactory(const CString& driver);
    // A factory the program provides itself (not owned; removed before it goes).
    void AddPTZDeviceFactory(PTZDeviceFactory* factory);
    void RemovePTZDeviceFactory(PTZDeviceFactory* factory);
    // Forgets the DAQ devices kept for the pools (the next pool builds its device anew).
    void FreeDAQDeviceCache();

private:
    RealtimeFactory() = default;
    void LoadPlugins();
    std::mutex m_lock;
    bool m_loaded = false;
    CString m_folder;
    std::vector<ThermoImageSourceFactory*> m_factories;
    std::vector<ThermoImageSourceFactory*> m_ownFactories;
    CString m_company;
    CString m_product;
    std::vector<CString> m_disabled;
    std::vector<PTZDeviceFactory*> m_ptzFactories;
    bool m_triggersAvailable = true;
};
} // namespace quarnet
