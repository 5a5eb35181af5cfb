#pragma once
// One running execution of a routine of this program. It is made when the routine's condition is
// triggered (on the acquisition thread, while the frame's conditions are updated), receives the
// remaining acquisition phases of that frame, and then either dies or, when it has work for the
// user-interface thread, travels with the frame until the frame is presented (Complete).

#include "feedcore/ActionRoutineExe.h"

namespace quarnet
{
class CThermo;
class RealtimeSupply;
class ThermoDoc;

class KorvalisActionRoutineExe : public ActionRoutineExe
{
public:
    // Kinds of Requires.
    enum : int
    {
        // Has work to finish on the user-interface thread (Complete).
        kRequiresComplete = 1,
        // The frame that carries the execution must be displayed (and measured), even in hold.
        kRequiresDisplay = 2,
    };

    // Whether the execution needs the kind; false for every kind by default.
    virtual bool Requires(int /*kind*/) const { return false; }
    // Acquisition thread: each phase (0, 1, 2) of each processing frame while the execution runs.
    virtual void ProcessFrame(int /*phase*/, RealtimeSupply* /*supply*/, CThermo* /*frame*/) {}
    // User-interface thread: the frame that carries the execution is presented; document is the
    // document whose supply delivered it (may be null).
    virtual void Complete(RealtimeSupply* /*supply*/, ThermoDoc* /*document*/, CThermo* /*frame*/) {}

protected:
    ~KorvalisActionRoutineExe() override = default;
};
} // namespace quarnet
