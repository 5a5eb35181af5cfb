#pragma once
// The base of every routine of this program: the engine's routine plus its execution. A triggering
// calls Execute, which either makes an execution that follows the frame (KorvalisActionRoutineExe)
// or does the routine's work at once (CreateExe answers false then).

#include "feedcore/ActionRoutine.h"

namespace quarnet
{
class KorvalisActionRoutineExe;
class ProcessControlSession;

class KorvalisActionRoutine : public ActionRoutine
{
public:
    // CreateExe; when it made an execution, stores it in exe and answers true; otherwise false and
    // exe untouched.
    virtual bool Execute(ProcessControlSession& session, CRefcountPtr<KorvalisActionRoutineExe>& exe);
    // The execution of one triggering, or the routine's work done at once and false. Called on the
    // acquisition thread with the condition monitor's lock and the controller's mutex held.
    virtual bool CreateExe(ProcessControlSession& session, CRefcountPtr<KorvalisActionRoutineExe>& exe) = 0;

protected:
    ~KorvalisActionRoutine() override = default;
};
} // namespace quarnet
