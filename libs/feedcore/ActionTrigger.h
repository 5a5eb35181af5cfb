#pragma once
// Triggers of the realtime framework: objects that tell their listeners when something happens
// (a frame arrived, a count of frames was reached, a condition changed). Recorders arm a start
// and a stop trigger and react to their notifications. Triggers are made by trigger factories,
// found by their identifiers (RealtimeFactory::FindTriggerFactoryByTriggerId).

#include "basalt/RefCount.h"
#include "win/String.h"

#include <cstdint>
#include <mutex>
#include <vector>

class CWnd;

namespace quarnet
{
class ActionTrigger;
class CThermo;
class SettingsProfileSection;

// Told by a trigger, on whatever thread the trigger fires.
class ActionTriggerListener
{
public:
    virtual ~ActionTriggerListener() = default;
    virtual void OnTrigger(ActionTrigger* trigger, void* context) = 0;
    virtual void OnTriggerError(ActionTrigger* trigger, void* context, const CString& message) = 0;
};

class ActionTrigger : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    virtual void AlterListener(ActionTriggerListener* listener, bool add) = 0;
    // Starts watching; context comes back with every notification.
    virtual void Activate(void* context) = 0;
    virtual void Deactivate() = 0;
    // A live frame passed its owner; stored tells whether the owner kept it.
    virtual void ProcessFrame(int stored, const CThermo* frame) = 0;
    virtual CString GetName() = 0;
    virtual bool HasOptions() = 0;
    virtual bool ShowOptions(CWnd* parent) = 0;
    virtual CString GetId() = 0;
    // write 1 stores the trigger's options in the section, 0 reads them.
    virtual void SerializeSettings(int write, SettingsProfileSection* section) = 0;
    // Watches again from the start (with a new context when one is given).
    virtual void Rearm(void* context, int flags) = 0;

protected:
    ~ActionTrigger() override = default;
};

// What triggers share: listeners, the activation state and its context, firing.
class ActionTriggerImpl : public ActionTrigger
{
public:
    // start: 1 for a start trigger, 0 for a stop trigger.
    explicit ActionTriggerImpl(int start) : m_start(start) {}

    void AlterListener(ActionTriggerListener* listener, bool add) override;
    void Activate(void* context) override;
    void Deactivate() override;
    void ProcessFrame(int, const CThermo*) override {}
    bool HasOptions() override { return false; }
    bool ShowOptions(CWnd*) override { return false; }
    void SerializeSettings(int, SettingsProfileSection*) override {}
    void Rearm(void* context, int flags) override;

    bool IsActive() const;
    bool IsStart() const { return m_start != 0; }

protected:
    // Tells every listener (outside the trigger's lock, so a listener may deactivate it).
    void OnTrigger();
    void OnTriggerError(const CString& message);
    // Called when the trigger is armed by Activate or Rearm.
    virtual void OnArmed() {}
    // With m_lock held.
    bool IsActiveLocked() const { return m_active; }
    void SetInactiveLocked() { m_active = false; }

    mutable std::mutex m_lock;

private:
    std::vector<ActionTriggerListener*> Listeners(void*& context) const;

    int m_start;
    bool m_active = false;
    void* m_context = nullptr;
    std::vector<ActionTriggerListener*> m_listeners;
};

// "Instant": fires with the first frame after it was armed.
class CRTLTriggerInstant : public ActionTriggerImpl
{
public:
    static constexpr const char* kId = "Instant";
    explicit CRTLTriggerInstant(int start) : ActionTriggerImpl(start) {}
    void ProcessFrame(int stored, const CThermo* frame) override;
    CString GetName() override;
    CString GetId() override { return kId; }
};

// "Counter": counts the frames its owner kept and fires when their number is reached; then it
// rests until it is armed again.
class CRTLTriggerFrameCounter : public ActionTriggerImpl
{
public:
    static constexpr const char* kId = "Counter";
    static constexpr uint64_t kDefaultCount = 100;
    // count: the number of frames (at least 1).
    CRTLTriggerFrameCounter(int start, uint64_t count);
    void ProcessFrame(int stored, const CThermo* frame) override;
    CString GetName() override;
    CString GetId() override { return kId; }
    void SerializeSettings(int write, SettingsProfileSection* section) override;

    uint64_t GetTargetCount() const;
    uint64_t GetCount() const;

protected:
    void OnArmed() override;

private:
    uint64_t m_target;
    uint64_t m_counted = 0;
};

class ActionTriggerFactory
{
public:
    virtual ~ActionTriggerFactory() = default;
    virtual CString GetTypeName() = 0;
    virtual uint64_t GetTriggerCount() = 0;
    // parameter: a trigger's own start value or null (the frame counter takes a uint64_t count).
    virtual CRefcountPtr<ActionTrigger> CreateTrigger(uint64_t index, int start, const void* parameter) = 0;
    virtual CString GetTriggerName(uint64_t index, int start) = 0;
    virtual CString GetTriggerId(uint64_t index) = 0;
    // Whether the trigger is to be left out for the use (1: a recorder's lists).
    virtual int IsTriggerExcluded(uint64_t index, int use) = 0;
};

// The factories of the framework's own triggers: one trigger each.
class InstantTriggerFactory : public ActionTriggerFactory
{
public:
    CString GetTypeName() override { return "Instant"; }
    uint64_t GetTriggerCount() override { return 1; }
    CRefcountPtr<ActionTrigger> CreateTrigger(uint64_t index, int start, const void* parameter) override;
    CString GetTriggerName(uint64_t index, int start) override;
    CString GetTriggerId(uint64_t index) override;
    int IsTriggerExcluded(uint64_t, int) override { return 0; }
};

class FrameCounterTriggerFactory : public ActionTriggerFactory
{
public:
    CString GetTypeName() override { return "Counter"; }
    uint64_t GetTriggerCount() override { return 1; }
    CRefcountPtr<ActionTrigger> CreateTrigger(uint64_t index, int start, const void* parameter) override;
    CString GetTriggerName(uint64_t index, int start) override;
    CString GetTriggerId(uint64_t index) override;
    int IsTriggerExcluded(uint64_t, int) override { return 0; }
};
} // namespace quarnet
