#pragma once
// Where a dialog opens: whoever opens a dialog for something on screen hands one of these to the
// dialog, which asks it to place itself when it starts.

class CWnd;

namespace quarnet
{
class IDialogPosition
{
public:
    virtual ~IDialogPosition() = default;
    // Moves the dialog (already created, not yet shown) to its place.
    virtual void PlaceDialog(CWnd* dialog) = 0;
};
} // namespace quarnet
