#pragma once
// The camera status page in a window of its own, as the tools panel holds it, and the texts and
// states of its controls.

#include "korvalis/acquisition/CameraLinkStatusDialog.h"

#include <gtest/gtest.h>

namespace quarnet::test
{
struct StatusPageHost
{
    StatusPageHost()
    {
        parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 400, 400), nullptr, 0);
        EXPECT_TRUE(page.Create(&parent));
        page.ShowWindow(SW_SHOW);
    }
    ~StatusPageHost() { Close(); }
    StatusPageHost(const StatusPageHost&) = delete;
    StatusPageHost& operator=(const StatusPageHost&) = delete;

    void Close()
    {
        if (page.GetSafeHwnd())
            page.DestroyWindow();
        if (parent.GetSafeHwnd())
            parent.DestroyWindow();
    }
    bool Shown(int id) { return (page.GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; }
    bool Enabled(int id) { return page.GetDlgItem(id)->IsWindowEnabled() != 0; }
    CString Text(int id)
    {
        CString text;
        page.GetDlgItemText(id, text);
        return text;
    }
    int Height()
    {
        CRect r;
        page.GetWindowRect(&r);
        return r.Height();
    }

    CWnd parent;
    CameraLinkStatusDialog page;
};
} // namespace quarnet::test
