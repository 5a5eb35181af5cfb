/*
 * Offers a key message to the main frame's accelerator table and answers 0 at the first missing
 * piece, so the caller's own key handling goes on.
 */
#include "korvalis/shell/FrontDialog.h"

#include "afx/FrameWnd.h"
#include "afx/Menu.h"
#include "afx/WinApp.h"
#include "basalt/AcceleratorsState.h"

namespace quarnet
{
int TranslateMainFrameAccelerator(MSG* pMsg)
{
    if (!pMsg)
        return 0;
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    if (!frame || !frame->m_hWnd || !frame->m_hAccelTable || IsAcceleratorsDisabled())
        return 0;
    return TranslateAccelerator(frame->m_hWnd, frame->m_hAccelTable, pMsg) ? 1 : 0;
}
} // namespace quarnet
