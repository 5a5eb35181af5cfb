#pragma once
// Automation functions: named conditions and measurements that automation evaluates on every
// processing frame. A function names its kind, tells which outside resources it needs (traits), how
// far back in time it looks, and, when it refers to other functions by name, follows their renames
// and deletions. Functions of a session are kept in function sets (ActionFunctionSet.h) and found
// through the session's surrounding (ActionFunctionSurrounding.h).

#include "basalt/RefCount.h"
#include "win/String.h"

#include <vector>

class CWnd;

namespace quarnet
{
class ActionConditionSet;
class ActionFunctionSurrounding;
class IIStream;
class IOStream;
class ThermoProbeNameConverter;
class ThermoProbeSourceCatalog;
class ActionMeasurementSet;
class CThermo;
class DAQDevicePool;
class ThermoProbeValueSource;
class Python;
class ThreadSafePTZDevice;

// What a function needs from outside, as bits of CheckTraitPresent.
enum e_ActionFunctionTrait : int
{
    e_ActionTraitAnalysisObjects = 1,
    e_ActionTraitDAQInputs = 2,
    e_ActionTraitPTZDevice = 4,
    e_ActionTraitPython = 8
};

// The devices a set may drive while active (either may be null); trend collection activates with
// none.
struct ActionIO
{
    DAQDevicePool* dataAcquisition = nullptr;
    ThreadSafePTZDevice* panTilt = nullptr;
    Python* python = nullptr;
};

// The devices a condition's editing dialog may use to offer choices (input ports, presets); either
// may be null.
struct ActionConstIO
{
    DAQDevicePool* dataAcquisition = nullptr;
    ThreadSafePTZDevice* panTilt = nullptr;
    Python* python = nullptr;
};

// The names of other functions a function refers to (a condition over a measurement, a
// combination of conditions).
class ActionFunctionNameReferences
{
public:
    virtual ~ActionFunctionNameReferences() = default;
    virtual bool UsesName(const CString& name) const = 0;
    virtual void OnNameDeleted(const CString& name) = 0;
    virtual void OnNameRenamed(const CString& oldName, const CString& newName) = 0;
};

class ActionFunction : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    const CString& GetName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }
    // The kind as shown in texts ("Condition", "Measurement", translated).
    virtual CString GetKindText() const = 0;
    // Bits of e_ActionFunctionTrait.
    virtual int GetTraits() const { return 0; }
    // How far back (seconds) the function looks; 0 when it takes current values only.
    virtual double GetMaxPastMeasurementTime() const { return 0; }
    // Null when the function refers to no other function.
    virtual ActionFunctionNameReferences* GetNameReferences() { return nullptr; }
    virtual void Activate(const ActionIO&) {}
    virtual void Deactivate() {}

    // Where the function is named (not owned: the surrounding owns the set that owns the
    // function); its dialogs check new names there and list the other functions. Null when free.
    ActionFunctionSurrounding* GetSurrounding() const { return m_surrounding; }
    virtual void SetSurrounding(ActionFunctionSurrounding* surrounding) { m_surrounding = surrounding; }

protected:
    explicit ActionFunction(const CString& name) : m_name(name) {}
    ~ActionFunction() override = default;

private:
    CString m_name;
    ActionFunctionSurrounding* m_surrounding = nullptr;
};

// A condition: a state (0 false, 1 true) recomputed on every evaluated frame.
class ActionCondition : public ActionFunction
{
public:
    // The names of the two constant conditions every condition set has (hidden, never listed).
    static CString ConstTrueConditionName();
    static CString ConstFalseConditionName();

    CString GetKindText() const override;
    int GetState() const { return m_state; }
    // Whether the user may choose the condition in lists (update conditions, triggers).
    virtual bool IsSelectable() const { return true; }
    // The condition's new state on the frame (the frame may be null: evaluation outside live
    // frames); values come from the value source, interval is the frame interval in seconds.
    virtual int Evaluate(const CThermo* frame, ThermoProbeValueSource& values, double interval) = 0;
    // The same as part of the set's update (the set's earlier conditions hold this frame's states);
    // conditions over other conditions read them there.
    virtual int EvaluateInSet(ActionConditionSet& set, const CThermo* frame, ThermoProbeValueSource& values,
                              double interval);
    // The measurements the condition needs are added to the set (none by default).
    virtual void CreateMeasurements(ActionMeasurementSet&) {}
    // Sets the state; true when it changed.
    bool SetState(int state);

    // The type the condition factory makes it by ("temperature", "combo" ...); empty for conditions
    // no factory makes (the constant ones).
    virtual CString GetClassId() const { return CString(); }
    // False for a condition that is true on single frames only (a timer's pulse): it has no state
    // that lasts, and lists mark it "trigger only".
    virtual bool HasLastingState() const { return true; }
    // What the condition tests, as shown in lists; measurement sources appear as the converter
    // shows them (null: as stored).
    virtual CString GetDescription(const ThermoProbeNameConverter* converter) const;
    // Opens the condition's own editing dialog over the parent. image offers the current image's
    // measurement sources (may be null), io the devices to choose from, selfSet tells that the
    // condition lives in a set of its own (not the session's). Non-zero when the user confirmed:
    // the condition then holds the edits (its name included); otherwise it is unchanged.
    virtual int EditUI(CWnd* parent, ThermoProbeSourceCatalog* image, const ActionConstIO& io, bool selfSet);
    // The condition's own settings in the set's text form: written as records of the current
    // level; LoadParam reads the value of one record and answers false for a key it does not know
    // (the caller skips it).
    virtual void SaveParams(IOStream& stream) const;
    virtual bool LoadParam(IIStream& stream, const CString& key);

protected:
    explicit ActionCondition(const CString& name) : ActionFunction(name) {}

private:
    int m_state = 0;
};

// A condition whose state never changes: the "always" and "never" conditions.
class ActionConstCondition : public ActionCondition
{
public:
    explicit ActionConstCondition(bool value);
    bool IsSelectable() const override { return true; }
    int Evaluate(const CThermo*, ThermoProbeValueSource&, double) override { return m_value ? 1 : 0; }

private:
    bool m_value;
};

// The measurement sources of the image a condition dialog is opened over (the current document's
// image): their stored names and the measurements each offers, and the converter that shows them.
class ThermoProbeSourceCatalog
{
public:
    virtual ~ThermoProbeSourceCatalog() = default;
    // The stored (internal) names of the sources, in the order they are offered.
    virtual void GetSourceNames(std::vector<CString>& names) = 0;
    // The measurement numbers the source offers, ascending; false for a name of no source.
    virtual bool GetMeasurements(const CString& name, std::vector<int>& measurements) = 0;
    // Null when names are shown as stored.
    virtual const ThermoProbeNameConverter* GetNameConverter() = 0;
};

// A measurement: a value sampled on evaluated frames (ActionMeasurementSet::Update).
class ActionMeasurement : public ActionFunction
{
public:
    // The value of a measurement that has none.
    static double Undef();
    CString GetKindText() const override;

protected:
    explicit ActionMeasurement(const CString& name) : ActionFunction(name) {}
};

// Whether the name is one of the two constant conditions.
bool IsConstCondition(const CString& name);
// Whether a name can name a new function; false with the reason in error (when given). "---" is
// refused: it is the choice lists' item for no function.
bool CheckFunctionNameSyntax(const CString& name, CString* error);
// The name as shown: the constant conditions by their translated words ("Always", "Never"),
// others trimmed.
CString ActionFunctionDisplayName(const CString& name);
// The trigger identifier of a condition: "Condition:" followed by the name.
CString ConditionTriggerName(const CString& conditionName);
// The condition of a trigger identifier (case-sensitive prefix); false for other identifiers.
bool TriggerToConditionName(const CString& triggerId, CString& conditionName);
} // namespace quarnet
