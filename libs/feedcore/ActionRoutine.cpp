/*
 * Saves and loads the trigger condition that routines share, and fixes the order of steps in which
 * a routine's record is loaded.
 */
#include "feedcore/ActionRoutine.h"

#include "basalt/Stream.h"

namespace quarnet
{
namespace
{
constexpr const char* kRoutineTriggerKey = "trigger";
}

void ActionRoutine::SetTriggerCondition(const CString& conditionName)
{
    m_triggerCondition = conditionName;
}

CString ActionRoutine::GetTriggerCondition() const
{
    return m_triggerCondition;
}

void ActionRoutine::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut(kRoutineTriggerKey);
    stream->WriteStr(m_triggerCondition);
}

int ActionRoutine::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == kRoutineTriggerKey)
    {
        m_triggerCondition = stream->ReadStr();
        return 1;
    }
    return 0;
}

void ActionRoutine::Load(IIStream* stream)
{
    // The resets must come before the read, or they would erase what was loaded. An exception from
    // the read leaves AfterLoadImpl uncalled.
    m_triggerCondition.Empty();
    BeforeLoadImpl();
    PlainPersist::Load(stream);
    AfterLoadImpl();
}
} // namespace quarnet
