#include "korvalis/automation/AnaObjectActuatorStatusUpdater.h"

namespace quarnet
{
void AnaObjectActuatorStatusUpdater::Bind(const AnaObjectId& object, const ActuatorState& state)
{
    m_bindings[{object.type, object.index}] = state;
}

void AnaObjectActuatorStatusUpdater::Unbind(const AnaObjectId& object)
{
    m_bindings.erase({object.type, object.index});
}

void AnaObjectActuatorStatusUpdater::Update(const std::vector<AnaObject*>& objects) const
{
    for (AnaObject* object : objects)
    {
        if (!object)
            continue;
        AnaObjectActuatorStatus status;
        const auto it = m_bindings.find({object->GetType(), object->GetIndex()});
        if (it != m_bindings.end())
        {
            status.attached = 1;
            status.active = it->second.active;
            status.value1 = it->second.value1;
            status.value2 = it->second.value2;
            status.actuatorName = it->second.name;
            status.stateText = it->second.stateText;
        }
        object->SetActuatorState(status);
    }
}
} // namespace quarnet
