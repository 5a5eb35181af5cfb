#pragma once
// A filter around a condition: the wrapped condition is evaluated as usual and its state is then
// delayed and/or inverted before it becomes the wrapper's. The wrapper takes the wrapped
// condition's place in the set under the same name; everything that refers to the name follows
// the filtered state.
//
// Filter: an on-delay (the wrapped condition must be true that long before the wrapper turns
// true), an off-delay (it must be false that long before the wrapper turns false) and an
// inversion, applied last. An undefined wrapped state makes the wrapper undefined and restarts
// the delays.

#include "feedcore/ActionFunction.h"

namespace quarnet
{
class DecoratedActionCondition : public ActionCondition
{
public:
    static CString StaticClassId() { return "decorated"; }
    // Whether a filter can be put around the condition (null: around none, which never can).
    static bool IsDecorationAvailable(const ActionCondition* condition);

    // takeName: the wrapper takes the wrapped condition's name (1, as editors wrap); otherwise it
    // starts unnamed.
    DecoratedActionCondition(ActionCondition* inner, int takeName);

    ActionCondition* GetInner() const { return m_inner; }
    double GetOnDelay() const { return m_onDelay; }
    double GetOffDelay() const { return m_offDelay; }
    bool IsInverted() const { return m_invert; }
    // Negative delays count as 0.
    void SetOnDelay(double seconds);
    void SetOffDelay(double seconds);
    void SetInverted(bool invert) { m_invert = invert; }

    // The filter as shown in the editor's column ("On delay 2 s, inverted"); "" for a filter that
    // changes nothing.
    CString DecorationDescription() const;
    // Opens the filter's dialog over the parent; non-zero when confirmed (the filter then holds
    // the edits; otherwise it is unchanged).
    int EditDecoratedUI(CWnd* parent);

    CString GetClassId() const override { return StaticClassId(); }
    int GetTraits() const override;
    double GetMaxPastMeasurementTime() const override;
    ActionFunctionNameReferences* GetNameReferences() override;
    void Activate(const ActionIO& io) override;
    void Deactivate() override;
    void SetSurrounding(ActionFunctionSurrounding* surrounding) override;
    bool HasLastingState() const override;
    bool IsSelectable() const override;
    void CreateMeasurements(ActionMeasurementSet& measurements) override;
    int Evaluate(const CThermo* frame, ThermoProbeValueSource& values, double interval) override;
    int EvaluateInSet(ActionConditionSet& set, const CThermo* frame, ThermoProbeValueSource& values,
                      double interval) override;
    // The wrapped condition's description.
    CString GetDescription(const ThermoProbeNameConverter* converter) const override;
    // Edits the wrapped condition; its name becomes the wrapper's.
    int EditUI(CWnd* parent, ThermoProbeSourceCatalog* image, const ActionConstIO& io, bool selfSet) override;
    // The filter's keys, then the wrapped condition as the record "inner" (type, name, settings).
    void SaveParams(IOStream& stream) const override;
    bool LoadParam(IIStream& stream, const CString& key) override;
    // Reading a stored wrapper: the wrapped condition is made by the factory of the reading.
    void SetInner(ActionCondition* inner);

private:
    int Filter(int innerState, double interval);

    CRefcountPtr<ActionCondition> m_inner;
    double m_onDelay = 0;
    double m_offDelay = 0;
    bool m_invert = false;
    static constexpr int kPendingNone = -2;
    // The wrapped state being timed and for how long it has held (seconds).
    int m_pendingState = kPendingNone;
    double m_pendingTime = 0;
};
} // namespace quarnet
