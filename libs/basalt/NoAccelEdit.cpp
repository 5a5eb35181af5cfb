/*
 * Translates and dispatches the control's own key messages itself, leaving the rest to CEdit.
 */
#include "basalt/NoAccelEdit.h"

namespace quarnet
{
BOOL NoAccelEdit::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg && m_hWnd && pMsg->hwnd == m_hWnd &&
        (pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP || pMsg->message == WM_CHAR))
    {
        ::TranslateMessage(pMsg);
        ::DispatchMessage(pMsg);
        // TRUE ends the message's handling, so without TranslateMessage above no WM_CHAR would
        // follow.
        return TRUE;
    }
    return CEdit::PreTranslateMessage(pMsg);
}
} // namespace quarnet
