#pragma once
// How the analyser's pane windows name their docking panes: each passes its own control id as the
// pane id (the inspector 3, the diagram 4, the trend 5).

#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{
class IAnaControlCaption
{
public:
    // The docking pane of that id, when it exists, takes the text as its title.
    virtual void SetCaption(UINT paneId, const CString& text) = 0;

protected:
    ~IAnaControlCaption() = default;
};
} // namespace quarnet
