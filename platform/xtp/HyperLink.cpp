/*
 * Follows a link when the static control is clicked: the button release leads through FollowLink
 * to GotoURL, which picks the target and passes it to the installed opener or, without one, to the
 * desktop. The opener is shared by all links in the process.
 */
#include "xtp/HyperLink.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

#include <mutex>

namespace
{
// A function-local static, so it is constructed on first use whatever the start-up order.
std::function<bool(const CString&)>& Opener()
{
    static std::function<bool(const CString&)> opener;
    return opener;
}

bool OpenWithDesktop(const CString& url)
{
    const QString text = QString::fromUtf8(url.GetString());
    // A path opens as a local file or folder; anything else as the address it is.
    const QUrl target = text.contains(QStringLiteral("://")) ? QUrl(text) : QUrl::fromLocalFile(text);
    return target.isValid() && QDesktopServices::openUrl(target);
}
} // namespace

namespace quarnet::xtp
{
void SetLinkOpener(std::function<bool(const CString& url)> opener)
{
    Opener() = std::move(opener);
}
} // namespace quarnet::xtp

CXTHyperLink::CXTHyperLink() : m_link(RGB(0, 0, 238)), m_visited(RGB(85, 26, 139)), m_hover(RGB(255, 0, 0)) {}
CXTHyperLink::~CXTHyperLink() = default;

void CXTHyperLink::SetColors(COLORREF link, COLORREF visited, COLORREF hover)
{
    m_link = link;
    m_visited = visited;
    m_hover = hover;
    if (GetSafeHwnd())
        Invalidate();
}

BOOL CXTHyperLink::GotoURL(LPCTSTR url, int)
{
    // A null argument selects the stored address; if the target is still empty, the window text
    // serves.
    CString target = url ? CString(url) : m_url;
    if (target.IsEmpty() && GetSafeHwnd())
        GetWindowText(target);
    if (target.IsEmpty())
        return FALSE;
    const bool opened = Opener() ? Opener()(target) : OpenWithDesktop(target);
    // A failed attempt leaves an earlier visited mark in place.
    if (opened)
        m_isVisited = TRUE;
    return opened ? TRUE : FALSE;
}

void CXTHyperLink::FollowLink()
{
    GotoURL();
}

LRESULT CXTHyperLink::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONUP)
    {
        // The base class handles the release before the link opens.
        const LRESULT r = CStatic::WindowProc(message, wParam, lParam);
        FollowLink();
        return r;
    }
    return CStatic::WindowProc(message, wParam, lParam);
}
