#pragma once
// A static text that works as a link: a click follows it (opens the address), its colours tell a
// link, a visited link and one under the mouse apart, and it may show a tooltip.

#include "afx/Controls.h"

#include <functional>

class CXTHyperLink : public CStatic
{
public:
    CXTHyperLink();
    ~CXTHyperLink() override;

    void SetURL(LPCTSTR url) { m_url = url; }
    CString GetURL() const { return m_url; }
    void SetTipText(LPCTSTR tip) { m_tip = tip; }
    CString GetTipText() const { return m_tip; }
    void SetColors(COLORREF link, COLORREF visited, COLORREF hover);
    COLORREF GetLinkColor() const { return m_link; }
    COLORREF GetVisitedColor() const { return m_visited; }
    COLORREF GetHoverColor() const { return m_hover; }
    void SetUnderline(BOOL underline) { m_underline = underline; }
    BOOL GetUnderline() const { return m_underline; }
    BOOL IsVisited() const { return m_isVisited; }
    void SetVisited(BOOL visited) { m_isVisited = visited; }

    // Follows the link (the URL set, else the window text); TRUE when it was followed, which marks the
    // link visited. Derived links override it to do something else on a click.
    virtual BOOL GotoURL(LPCTSTR url = nullptr, int showCmd = SW_SHOW);
    // What a click does: GotoURL.
    void FollowLink();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CString m_url, m_tip;
    COLORREF m_link, m_visited, m_hover;
    BOOL m_underline = TRUE;
    BOOL m_isVisited = FALSE;
};

namespace quarnet::xtp
{
// How links are opened (the desktop's handler by default); tests install their own. Answers whether the
// address was opened.
void SetLinkOpener(std::function<bool(const CString& url)> opener);
} // namespace quarnet::xtp
