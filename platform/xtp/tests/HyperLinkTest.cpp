// The hyperlink control: a click follows the link through the installed opener and marks it visited; a
// derived link may do something else instead.
#include "xtp/HyperLink.h"
#include "afx/WinApp.h"

#include <gtest/gtest.h>

namespace
{
class FolderLink : public CXTHyperLink
{
public:
    int clicks = 0;
    BOOL GotoURL(LPCTSTR, int) override
    {
        ++clicks;
        return FALSE; // no link followed
    }
};
} // namespace

TEST(XtpHyperLink, AClickFollowsTheLinkOrTheOverride)
{
    CWinApp app("xtplink");
    std::vector<CString> opened;
    quarnet::xtp::SetLinkOpener(
        [&](const CString& url)
        {
            opened.push_back(url);
            return true;
        });
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "AfxWnd", "dlg", WS_POPUP, RECT{0, 0, 200, 100}, nullptr, 0));
    CXTHyperLink link;
    ASSERT_TRUE(link.Create("Project files folder", WS_CHILD | WS_VISIBLE, RECT{5, 5, 150, 25}, &parent, 709));
    link.SetURL("/data/projects");
    link.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "/data/projects");
    EXPECT_TRUE(link.IsVisited());

    FolderLink own;
    ASSERT_TRUE(own.Create("Status", WS_CHILD | WS_VISIBLE, RECT{5, 30, 150, 50}, &parent, 745));
    own.SetColors(RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0));
    own.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(own.clicks, 1);
    EXPECT_FALSE(own.IsVisited());
    EXPECT_EQ(opened.size(), 1u);

    // Without a URL the text is the address; an empty one opens nothing.
    CXTHyperLink plain;
    ASSERT_TRUE(plain.Create("https://example.org", WS_CHILD, RECT{5, 60, 150, 80}, &parent, 710));
    EXPECT_TRUE(plain.GotoURL());
    EXPECT_EQ(opened.back(), "https://example.org");
    plain.SetWindowText("");
    EXPECT_FALSE(plain.GotoURL());
    quarnet::xtp::SetLinkOpener({});
}
