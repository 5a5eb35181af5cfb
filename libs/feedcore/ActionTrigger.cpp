/*
 * Implements a trigger that fires on the first frame and one that fires after a number of stored
 * frames, on top of shared listener and arming code. Activate and Rearm set the state under m_lock
 * and then call OnArmed. ProcessFrame tests the state under the lock, switches it off when the
 * condition is met and calls OnTrigger once the lock is released. The two factories make these
 * triggers for index 0 and return an empty result for other indexes.
 */
#include "feedcore/ActionTrigger.h"

#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace quarnet
{
namespace
{
constexpr const char* kCountKey = "FrameCount";
}

void ActionTriggerImpl::AlterListener(ActionTriggerListener* listener, bool add)
{
    if (!listener)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    // A listener is held at most once, so adding it twice still gives one call per firing and one
    // removal is enough. The pointers are not owned: a listener has to be removed before it is
    // destroyed.
    const auto at = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (add && at == m_listeners.end())
        m_listeners.push_back(listener);
    else if (!add && at != m_listeners.end())
        m_listeners.erase(at);
}

void ActionTriggerImpl::Activate(void* context)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_active = true;
        m_context = context;
    }
    // Called after the lock is released, because the frame counter's OnArmed takes m_lock itself
    // and a std::mutex cannot be locked twice by one thread.
    OnArmed();
}

void ActionTriggerImpl::Deactivate()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_active = false;
}

void ActionTriggerImpl::Rearm(void* context, int)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_active = true;
        // A null context keeps the one from the last arming, which Deactivate does not clear.
        if (context)
            m_context = context;
    }
    OnArmed();
}

bool ActionTriggerImpl::IsActive() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_active;
}

std::vector<ActionTriggerListener*> ActionTriggerImpl::Listeners(void*& context) const
{
    // Context and list are copied under one lock, so they belong together. The caller walks the
    // copy, and a listener that removes itself while it is told does not disturb the loop.
    std::lock_guard<std::mutex> lock(m_lock);
    context = m_context;
    return m_listeners;
}

void ActionTriggerImpl::OnTrigger()
{
    // A listener may release the trigger while it is told.
    CRefcountPtr<ActionTrigger> keep(this);
    void* context = nullptr;
    for (ActionTriggerListener* listener : Listeners(context))
        listener->OnTrigger(this, context);
}

void ActionTriggerImpl::OnTriggerError(const CString& message)
{
    CRefcountPtr<ActionTrigger> keep(this);
    void* context = nullptr;
    for (ActionTriggerListener* listener : Listeners(context))
        listener->OnTriggerError(this, context, message);
}

void CRTLTriggerInstant::ProcessFrame(int, const CThermo*)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Fires once per arming.
        if (!IsActiveLocked())
            return;
        // Switched off before the listeners are told, so that a Rearm made by a listener stays in
        // force.
        SetInactiveLocked();
    }
    OnTrigger();
}

CString CRTLTriggerInstant::GetName()
{
    return TranslateText("FC001", "Instant");
}

CRTLTriggerFrameCounter::CRTLTriggerFrameCounter(int start, uint64_t count)
    : ActionTriggerImpl(start), m_target(count == 0 ? 1 : count)
{
}

void CRTLTriggerFrameCounter::OnArmed()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_counted = 0;
}

void CRTLTriggerFrameCounter::ProcessFrame(int stored, const CThermo*)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!IsActiveLocked() || !stored)
            return;
        // With a target of 3, the first two stored frames return here and the third fires. The
        // count then stays at 3 until the next arming resets it.
        if (++m_counted < m_target)
            return;
        SetInactiveLocked();
    }
    OnTrigger();
}

CString CRTLTriggerFrameCounter::GetName()
{
    CString name;
    // The number goes in as text, since the printf length modifier for uint64_t differs between
    // platforms and the translated text would have to match it.
    name.Format(TranslateText("FC002", "Frame counter (%s frames)").GetString(),
                std::to_string(GetTargetCount()).c_str());
    return name;
}

void CRTLTriggerFrameCounter::SerializeSettings(int write, SettingsProfileSection* section)
{
    if (!section)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    if (write)
    {
        section->WriteProfileString(kCountKey, CString(std::to_string(m_target)));
        return;
    }
    // A stored count that is no whole number above 0 keeps the present one.
    const std::string text = section->GetProfileString(kCountKey, "").str();
    uint64_t value = 0;
    // The end check refuses trailing text: "12x" parses as 12 but stops before the x. An empty
    // text, a minus sign, a leading space or a number too large for 64 bits is refused too.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The running count is not reset. If 5 frames are counted and the target drops to 3, the next
    // stored frame makes 6 and fires.
    if (error == std::errc() && end == text.data() + text.size() && value > 0)
        m_target = value;
}

uint64_t CRTLTriggerFrameCounter::GetTargetCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_target;
}

uint64_t CRTLTriggerFrameCounter::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_counted;
}

CRefcountPtr<ActionTrigger> InstantTriggerFactory::CreateTrigger(uint64_t index, int start, const void*)
{
    if (index != 0)
        return {};
    return CRefcountPtr<ActionTrigger>(new CRTLTriggerInstant(start));
}

CString InstantTriggerFactory::GetTriggerName(uint64_t index, int)
{
    return index == 0 ? TranslateText("FC001", "Instant") : CString();
}

CString InstantTriggerFactory::GetTriggerId(uint64_t index)
{
    return index == 0 ? CString(CRTLTriggerInstant::kId) : CString();
}

CRefcountPtr<ActionTrigger> FrameCounterTriggerFactory::CreateTrigger(uint64_t index, int start, const void* parameter)
{
    if (index != 0)
        return {};
    // A non-null parameter must point to a uint64_t; the value is copied here, so it need not
    // outlive the call. Null gives the default of 100, while a given 0 is raised to 1 by the
    // constructor.
    const uint64_t count =
        parameter ? *static_cast<const uint64_t*>(parameter) : CRTLTriggerFrameCounter::kDefaultCount;
    return CRefcountPtr<ActionTrigger>(new CRTLTriggerFrameCounter(start, count));
}

CString FrameCounterTriggerFactory::GetTriggerName(uint64_t index, int)
{
    return index == 0 ? TranslateText("FC003", "Frame counter") : CString();
}

CString FrameCounterTriggerFactory::GetTriggerId(uint64_t index)
{
    return index == 0 ? CString(CRTLTriggerFrameCounter::kId) : CString();
}
} // namespace quarnet
