/*
 * Receives CreateExe's execution in a local pointer, so that the caller's pointer changes only
 * when the call succeeds with a non-null result.
 */
#include "korvalis/automation/KorvalisActionRoutine.h"

#include "korvalis/automation/KorvalisActionRoutineExe.h"

namespace quarnet
{
bool KorvalisActionRoutine::Execute(ProcessControlSession& session, CRefcountPtr<KorvalisActionRoutineExe>& exe)
{
    CRefcountPtr<KorvalisActionRoutineExe> created;
    if (!CreateExe(session, created) || !created)
        return false;
    exe = created;
    return true;
}
} // namespace quarnet
