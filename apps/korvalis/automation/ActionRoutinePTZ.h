#pragma once
// The routine "ptz": commands the P&T head when its trigger condition is triggered, at once and on
// the acquisition thread (it makes no execution): move to a named preset, change the hold time of
// the current preset of the running patrol, hold the current preset, or continue to the next one.
// Patrol commands go to the patrol of the session's P&T automation; a move without a running patrol
// goes to the device the routine holds while it is active.
//
// Record: the engine's common keys, then "params" holding "command" (0..3; stored values outside
// are clamped), "preset" and "dwell_time" (seconds).

#include "basalt/PlainPersist.h"
#include "korvalis/automation/KorvalisActionRoutine.h"

#include <mutex>

namespace quarnet
{
class ThreadSafePTZDevice;

class PTZActionRoutineParams : public PlainPersist
{
public:
    enum Command : int
    {
        kMoveToPreset = 0,
        kSetDwellTime = 1,
        kHoldPreset = 2,
        kContinue = 3,
    };

    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    int command = kMoveToPreset;
    CString preset;
    double dwellTime = 10.0;
};

class ActionRoutinePTZ : public KorvalisActionRoutine
{
public:
    static constexpr const char* kTypeName = "ptz";
    static constexpr const char* kParamsKey = "params";

    ActionRoutinePTZ() = default;
    // A new routine with the default parameters.
    static CRefcountPtr<ActionRoutinePTZ> Create();

    CString GetTypeName() const override { return kTypeName; }
    CString GetDisplayName() const override;
    int GetTraits() const override { return e_ActionRoutineTraitPTZ; }
    ActionRoutinePanel* CreateDialog(CWnd* parent, const ActionConstIO& io) override;
    bool Validate(ActionRoutinePanel*) override { return true; }
    CString GetDescription() const override;
    void Activate(const ActionIO& io) override;
    void Deactivate() override;
    // Carries out the command and answers false.
    bool CreateExe(ProcessControlSession& session, CRefcountPtr<KorvalisActionRoutineExe>& exe) override;

    void BeforeLoadImpl() override;
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    // Written by the panel on the user-interface thread, read on the acquisition thread.
    PTZActionRoutineParams GetParams() const;
    void SetParams(const PTZActionRoutineParams& params);
    bool HasDevice() const;

protected:
    ~ActionRoutinePTZ() override;

private:
    mutable std::mutex m_lock;
    PTZActionRoutineParams m_params;
    CRefcountPtr<ThreadSafePTZDevice> m_device;
};
} // namespace quarnet
