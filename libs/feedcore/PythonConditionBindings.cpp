/*
 * Lets Python scripts set and read the state of conditions by name. Activate enters a condition in
 * a process-wide registry, the two functions of the script module look it up there, and Evaluate
 * returns whatever state was stored last. The registry holds plain pointers, so its lock covers
 * both the lookup and the use of the condition found, and the destructor takes the condition out.
 */
#include "feedcore/PythonConditionBindings.h"

#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "feedcore/ActionConditionFactory.h"
#include "pybridge/PyApi.h"
#include "pybridge/PythonExtensionModule.h"

#include <map>
#include <mutex>

namespace quarnet
{
namespace
{
// The active Python conditions by name; the last activated of a name answers.
struct PythonConditionRegistry
{
    std::mutex lock;
    std::map<CString, ActionConditionPython*> conditions;
};

PythonConditionRegistry& GetPythonConditionRegistry()
{
    // Never destroyed: conditions may deactivate during the process's exit.
    static auto* registry = new PythonConditionRegistry;
    return *registry;
}

PyObject* PythonConditionSetState(PyObject*, PyObject* args)
{
    const char* name = nullptr;
    int state = 0;
    // Scripts can give only 0 or 1; they cannot put a condition back to undefined, which only
    // activation does.
    if (!PyApi::ParseTuple(args, "si", &name, &state) || (state != 0 && state != 1))
        return PyApi::RaiseException(e_PythonExceptionArguments, "invalid arguments error");
    PythonConditionRegistry& registry = GetPythonConditionRegistry();
    // Held until the state is set: Deactivate needs the same lock, so the condition cannot be
    // destroyed in between.
    std::lock_guard guard(registry.lock);
    const auto found = registry.conditions.find(Utf8ToString(name));
    if (found == registry.conditions.end())
        return PyApi::NewBool(false);
    found->second->SetState(state);
    return PyApi::NewBool(true);
}

PyObject* PythonConditionGetState(PyObject*, PyObject* args)
{
    const char* name = nullptr;
    if (!PyApi::ParseTuple(args, "s", &name))
        return PyApi::RaiseException(e_PythonExceptionArguments, "invalid arguments error");
    PythonConditionRegistry& registry = GetPythonConditionRegistry();
    std::lock_guard guard(registry.lock);
    const auto found = registry.conditions.find(Utf8ToString(name));
    if (found == registry.conditions.end())
        return PyApi::ReturnNone();
    // Before a script has set it, this is the number of the undefined state, not None; None means
    // that no condition of the name is registered.
    return PyApi::NewInt(found->second->GetState());
}

const PythonExtensionModule kConditionModule{
    "korv_condition",
    {
        {"SetState", PythonConditionSetState, "SetState(name, state): the state of a running Python condition."},
        {"GetState", PythonConditionGetState, "GetState(name): the state of a running Python condition."},
    },
};

class PythonConditionType : public ActionConditionType
{
public:
    CString GetTypeId() const override { return ActionConditionPython::StaticClassId(); }
    CString GetTypeName() const override { return ActionConditionTypeDisplayName(GetTypeId()); }
    CRefcountPtr<ActionCondition> Create(const CString& name) const override
    {
        return CRefcountPtr<ActionCondition>(new ActionConditionPython(name));
    }
};
} // namespace

ActionConditionPython::ActionConditionPython(const CString& name) : ActionCondition(name) {}

ActionConditionPython::~ActionConditionPython()
{
    // Without this the registry would keep a pointer to a destroyed condition. After an earlier
    // Deactivate it finds nothing and does no harm.
    Deactivate();
}

void ActionConditionPython::Activate(const ActionIO&)
{
    // Reset before the condition is registered, so a state that a script sets right after
    // registration is not overwritten.
    m_state.store(e_ActionConditionUndefined);
    PythonConditionRegistry& registry = GetPythonConditionRegistry();
    std::lock_guard guard(registry.lock);
    registry.conditions[GetName()] = this;
}

void ActionConditionPython::Deactivate()
{
    PythonConditionRegistry& registry = GetPythonConditionRegistry();
    std::lock_guard guard(registry.lock);
    // Searched by pointer, not by name. If A and then B are activated as "Door", the entry points
    // to B; deactivating A must leave it there, and erasing by name would cut B off.
    for (auto it = registry.conditions.begin(); it != registry.conditions.end();)
        it = it->second == this ? registry.conditions.erase(it) : std::next(it);
}

int ActionConditionPython::Evaluate(const CThermo*, ThermoProbeValueSource&, double)
{
    // The frame and the values play no part. The state is atomic, so this needs no registry lock
    // while a script sets it.
    return m_state.load();
}

CString ActionConditionPython::GetDescription(const ThermoProbeNameConverter*) const
{
    return TranslateText("00000", "Set by Python scripts");
}

int ActionConditionPython::EditUI(CWnd*, ThermoProbeSourceCatalog*, const ActionConstIO&, bool)
{
    return 1;
}

std::vector<const PythonExtensionModule*> PythonConditionBindings::GetExtensionModules()
{
    return {&kConditionModule};
}

ActionConditionType& PythonConditionBindings::GetConditionType()
{
    static PythonConditionType type;
    return type;
}
} // namespace quarnet
