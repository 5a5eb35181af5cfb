#pragma once
// Shows on analysis objects the alarm actuators they drive: for every object bound to an actuator
// the status (attached, active, the two values that come with it, actuator name, state text) is
// filled from the process control's report and handed to the object, which announces a change.

#include "korvalis/analysis/AnaObject.h"

#include <map>
#include <utility>
#include <vector>

namespace quarnet
{
class AnaObjectActuatorStatusUpdater
{
public:
    // What the process control reports of one actuator.
    struct ActuatorState
    {
        CString name;
        int32_t active = 0;
        int32_t value1 = 0;
        int32_t value2 = 0;
        CString stateText;
    };

    // Binds the object (by type and index) to the actuator state; a second binding replaces it.
    void Bind(const AnaObjectId& object, const ActuatorState& state);
    void Unbind(const AnaObjectId& object);
    void Clear() { m_bindings.clear(); }
    // Bound objects get their actuator's status, the others a detached one.
    void Update(const std::vector<AnaObject*>& objects) const;

private:
    std::map<std::pair<int, int>, ActuatorState> m_bindings;
};
} // namespace quarnet
