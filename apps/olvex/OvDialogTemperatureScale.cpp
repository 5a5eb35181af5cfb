/*
 * Offers keyboard messages to the main frame's accelerator table and leaves whatever it does not
 * translate to the base dialog.
 */
#include "olvex/OvDialogTemperatureScale.h"

#include "afx/FrameWnd.h"
#include "afx/Menu.h"
#include "afx/Messages.h"
#include "afx/WinApp.h"

namespace quarnet
{
BOOL COvDialogTemperatureScale::PreTranslateMessage(MSG* msg)
{
    // Mouse and other messages skip the lookup, as does a key when no main frame window exists.
    if (msg && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST)
        if (auto* main = dynamic_cast<CFrameWnd*>(AfxGetMainWnd()); main && main->GetSafeHwnd())
            if (HACCEL accelerators = main->GetDefaultAccelerator();
                accelerators && ::TranslateAccelerator(main->GetSafeHwnd(), accelerators, msg))
                return TRUE;
    return DialogTemperatureScale::PreTranslateMessage(msg);
}
} // namespace quarnet
