#pragma once
// Something that knows where a dialog should appear (beside an analysis object, for instance)
// and moves it there when the dialog opens.

class CWnd;

namespace quarnet
{
class IDialogPosition
{
public:
    virtual ~IDialogPosition() = default;
    // Moves the (created, not yet shown) dialog to its place.
    virtual void PlaceDialog(CWnd* dialog) = 0;
};
} // namespace quarnet
