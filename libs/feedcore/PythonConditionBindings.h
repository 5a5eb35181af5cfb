#pragma once
// Conditions that Python scripts decide: a condition of the type "python" takes the state that
// the scripts of the running interpreter give it by its name through the module "korv_condition":
//
//     korv_condition.SetState("Door open", 1)  # 0 or 1; True when a running condition took it
//     korv_condition.GetState("Door open")     # its state, None when no such condition runs
//
// A condition is undefined from its activation until a script sets it, so a script that is not
// there leaves its users undecided instead of false. The program registers the type with the
// framework's condition factory at start-up.

#include "feedcore/ActionConditionTypes.h"

#include <atomic>
#include <vector>

namespace quarnet
{
class ActionConditionType;
struct PythonExtensionModule;

class ActionConditionPython : public ActionCondition
{
public:
    static CString StaticClassId() { return "python"; }
    explicit ActionConditionPython(const CString& name);
    ~ActionConditionPython() override;

    CString GetClassId() const override { return StaticClassId(); }
    int GetTraits() const override { return e_ActionTraitPython; }
    // From activation on, scripts reach the condition by its name.
    void Activate(const ActionIO& io) override;
    void Deactivate() override;
    int Evaluate(const CThermo* frame, ThermoProbeValueSource& values, double interval) override;
    CString GetDescription(const ThermoProbeNameConverter* converter) const override;
    // Nothing to edit: accepted as it is.
    int EditUI(CWnd* parent, ThermoProbeSourceCatalog* image, const ActionConstIO& io, bool selfSet) override;

    void SetState(int state) { m_state.store(state); }
    int GetState() const { return m_state.load(); }

private:
    std::atomic<int> m_state{e_ActionConditionUndefined};
};

class PythonConditionBindings
{
public:
    static std::vector<const PythonExtensionModule*> GetExtensionModules();
    // The condition type "python", for ActionConditionFactory::RegisterType.
    static ActionConditionType& GetConditionType();
};
} // namespace quarnet
