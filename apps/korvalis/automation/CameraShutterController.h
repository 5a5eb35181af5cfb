#pragma once
// Camera-shutter automation: conditions of automation mode control, per imager of the connected
// camera, when its automatic non-uniformity correction (NUC) may run. While a "prevent" condition
// is true the imager is told not to run its automatic NUC; when a "trigger" condition is triggered
// the imager runs a NUC at once. Everything that talks to the camera runs on the main thread: the
// condition events (acquisition thread) only post work there.
//
// Settings: one record per imager, identified by the imager's index and name, stored as the list
// object "Conditions" of the project section "Shutter".

#include "basalt/Persistent.h"
#include "basalt/RefCount.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/ActionFunctionMonitor.h"
#include "win/String.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace quarnet
{
class ActionConditionSet;
class ProcessControlSession;
class SettingsProfile;
class ThermoDocRealtimeSupply;
class ThermoImagerShutter;

// The settings of one imager.
class CameraShutterConditions : public IPersistent
{
public:
    static constexpr const char* kTag = "shutter_conditions";

    CameraShutterConditions();

    int IsComposite() const override { return 1; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
    bool operator==(const CameraShutterConditions& other) const;

    int imagerIndex = 0;
    CString imagerName;
    bool enablePreventCondition = false;
    CString preventCondition;
    bool enableNucTrigger = false;
    CString nucTriggerCondition;
};

using CameraShutterConditionsList = std::vector<CameraShutterConditions>;

// An imager of the connected camera: its index within the camera and its name.
struct ImagerKey
{
    int index = 0;
    CString name;
};

// The record of the imager: the first with the same index and name (case-sensitive), else the
// first with the same name whatever its index; null when none.
const CameraShutterConditions* FindShutterConditions(const CameraShutterConditionsList& list, const ImagerKey& key);
CameraShutterConditions* FindShutterConditions(CameraShutterConditionsList& list, const ImagerKey& key);

// The section's records (none when nothing is stored or the list does not read; a damaged record
// is skipped).
CameraShutterConditionsList LoadShutterConditions(SettingsProfile* section);
// False when the section could not be written.
bool SaveShutterConditions(SettingsProfile* section, const CameraShutterConditionsList& records);

class CameraShutterController : public ThermoDocRealtimeSupplyEventSink, public ActionFunctionMonitorEventSink
{
public:
    static constexpr const char* kSectionName = "Shutter";
    static constexpr const char* kObjectKey = "Conditions";

    CameraShutterController();
    ~CameraShutterController() override;
    CameraShutterController(const CameraShutterController&) = delete;
    CameraShutterController& operator=(const CameraShutterController&) = delete;

    // Copies the records and follows the live document and the condition monitor. Throws
    // CCustomException "Camera shutter controller is already running.".
    void Start(const CameraShutterConditionsList& records);
    // Allows automatic NUC again on every imager and stops following; nothing when not running.
    void Stop();
    bool IsRunning() const;
    CameraShutterConditionsList GetRecords() const;

    // Main thread: applies the states of the prevent conditions to the imagers.
    void UpdatePrevention();
    // Main thread: runs a NUC on every imager whose trigger condition is this one.
    void TriggerNuc(const CString& conditionName);

    // ActionFunctionMonitorEventSink (acquisition thread)
    void OnConditionTriggered(ActionCondition& condition) override;
    void OnConditionStateChanged(ActionCondition& condition) override;
    // ThermoDocRealtimeSupplyEventSink (main thread)
    void OnAttachSupply(RealtimeSupply*) override { UpdatePrevention(); }

private:
    void ApplyPrevention(const ImagerKey& key, ThermoImagerShutter* shutter, const ActionConditionSet& conditions);
    void TriggerImager(const ImagerKey& key, ThermoImagerShutter* shutter, const CString& conditionName);
    // Every imager that has a shutter may run its automatic NUC again.
    void ReleaseAll();

    mutable std::mutex m_lock;
    int m_running = 0;
    CameraShutterConditionsList m_records;
    std::unique_ptr<ThermoDocRealtimeSupply> m_follower;
    // A prevention update is waiting in the run-later queue.
    std::atomic<bool> m_updatePosted{false};
    // Lives as long as the controller: posted work that outlives it does nothing.
    std::shared_ptr<CameraShutterController*> m_alive;
};

// The start step of automation mode: starts the controller of the mode with the project's records;
// true also when there are none (nothing starts then); false, the failure logged, when it threw.
bool StartShutterAutomation(ProcessControlSession& session);
} // namespace quarnet
