#pragma once
// The drop target of the shell views: takes items dragged from this or another program (a "Shell
// IDList Array", else a text/uri-list of local files; lists that do not check are refused) and
// copies them, or moves them while Shift is held, into the folder the view finds under the point.

#include "afx/DropTarget.h"
#include "basalt_desk/ShellItem.h"

#include <functional>

namespace quarnet
{
class CShellDropTarget : public COleDropTarget
{
public:
    // hitTest: the folder a drop at a client point of the registered window goes into (null: none).
    explicit CShellDropTarget(std::function<CShellItemPtr(POINT)> hitTest) : m_hitTest(std::move(hitTest)) {}

    DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, POINT point) override;
    BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, POINT point) override;

private:
    std::function<CShellItemPtr(POINT)> m_hitTest;
};
} // namespace quarnet
