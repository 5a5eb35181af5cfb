/*
 * Wraps a Word window to find its handle and to read or change whether it is shown.
 */
#include "ReportWindow.h"

#include "WordCalls.h"

#include "afx/Wnd.h"
#include "officebridge/OfficeBridge.h"
#include "word/Word.h"

namespace quarnet
{
HWND CReportWindow::GetHandle() const
{
    return Word::FindWordWindowHandle(m_window);
}

CWnd* CReportWindow::GetWnd() const
{
    const HWND handle = GetHandle();
    return handle ? CWnd::FromHandle(handle) : nullptr;
}

bool CReportWindow::IsVisible() const
{
    VARIANT answer;
    VariantInit(&answer);
    wordcall::Invoke(m_window, word::dispid::WindowVisible, DISPATCH_PROPERTYGET, {}, &answer);
    // The raw VARIANT is checked instead of converted, so an answer of another type counts as
    // hidden.
    const bool visible = answer.vt == VT_BOOL && answer.boolVal == VARIANT_TRUE;
    VariantClear(&answer);
    return visible;
}

void CReportWindow::SetVisible(bool visible)
{
    wordcall::Put(m_window, word::dispid::WindowVisible, wordcall::Arg(visible));
}
} // namespace quarnet
