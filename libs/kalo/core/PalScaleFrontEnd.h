#pragma once
// The adapter through which a window (the Scale pane, a palette dialog) shows and edits a palette
// scale: it hands out the scale, says what may be edited and hears when the user begins and ends
// a change, so that the owner of the scale can pass the change on.

#include "basalt/RefCount.h"
#include "win/String.h"

namespace quarnet
{
class PalScale;

class PalScaleFrontEnd : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // What a user change touched (EndUserChange).
    static constexpr int kAspectPalette = 1;
    static constexpr int kAspectRange = 2;
    // OnBeforeUserAction: the user asked for the range to be computed again.
    static constexpr int kActionRecomputeRange = 0;

    virtual PalScale* GetPalScale() = 0;
    // The text shown over the scale; empty: none.
    virtual CString GetTooltipText() { return CString(); }
    // Whether the user may edit the scale through this front end.
    virtual int IsEditable() { return 1; }
    // Whether the window offers the tools beyond palette and range (none by default).
    virtual int HasExtraTools() { return 0; }
    // The window showing the scale was bound (1) or unbound (0).
    virtual void OnBound(int /*bound*/) {}
    virtual void BeginUserChange() {}
    // aspects: kAspectPalette and/or kAspectRange; cancelled: the change was taken back.
    virtual void EndUserChange(int /*aspects*/, int /*cancelled*/) {}
    virtual void OnBeforeUserAction(int /*action*/) {}
};

} // namespace quarnet
