#pragma once
// The frame tag: a short text the user attaches to the live image stream while automation mode
// runs. Every frame received from the camera then carries it, so recordings and their file names
// tell what was going on. The tag is a setting of the current project (section "FrameTag") and
// survives automation starts and stops; it is stamped only while automation runs.

#include "basalt/EventSource.h"
#include "basalt/RefCount.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/acquisition/ThermoDocRealtimeSupply.h"
#include "korvalis/automation/ProjectManager.h"
#include "win/String.h"

namespace quarnet
{
class FrameTagController;
class ProcessControlMode;
class SettingsProfile;

class FrameTagControllerEventSink
{
public:
    virtual ~FrameTagControllerEventSink() = default;
    virtual void OnTagChanged(FrameTagController*) {}
    // The controller goes (with the automation singleton); observers forget it.
    virtual void OnControllerDestroyed(FrameTagController*) {}
};

class FrameTagController : public ThermoDocRealtimeSupplyEventSink, public ProjectEventSink
{
public:
    // The owner is asked whether automation runs; the controller follows whichever document's
    // realtime supply is active from now on.
    explicit FrameTagController(ProcessControlMode* owner);
    ~FrameTagController() override;
    FrameTagController(const FrameTagController&) = delete;
    FrameTagController& operator=(const FrameTagController&) = delete;

    CString GetTag() const { return m_tag; }
    // Stores the text as it is (untrimmed) in the project and tells the observers.
    void SetTag(const CString& tag);
    // The project's stored tag (empty when none).
    void LoadTag();

    void AddObserver(FrameTagControllerEventSink& sink) { m_observers.AddSink(sink); }
    void RemoveObserver(FrameTagControllerEventSink& sink) { m_observers.RemoveSink(sink); }

    // The project's unsaved changes were dropped: the stored tag comes back.
    void OnProjectReverted(ProjectManager&) override;
    // A frame from the camera, on the user-interface thread before it is presented.
    void OnFrameReceived(RealtimeSupply*, CRefcountPtr<CThermo>& frame) override;

    // Whether the owner's automation runs; without an owner, whether automation mode is active.
    bool IsOwnerRunning() const;

private:
    EventSourceT<FrameTagControllerEventSink> m_observers;
    ProcessControlMode* m_owner;
    CString m_tag;
    CRefcountPtr<SettingsProfile> m_section;
    ThermoDocRealtimeSupply m_supply;
};
} // namespace quarnet
