// The Image Info table shows the thermogram's date in the user's date format, as the reports do.
#include "afx/WinApp.h"
#include "basalt/DateTime.h"
#include "basalt/OleDate.h"
#include "basalt/ScreenDPIInfo.h"
#include "kalo/core/Thermo.h"
#include "korvalis/document/CameraInfoWindow.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/shell/AppMessage.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <utility>

using namespace quarnet;

namespace
{
// A gradient thermogram taken on 5 March 2024 at 14:07:09.
class DatedImage : public quarnet::testing::GradientImage
{
public:
    DatedImage() : GradientImage(32, 24) {}
    int LoadThermo(CThermo* thermo, unsigned flags) override
    {
        if (!GradientImage::LoadThermo(thermo, flags))
            return 0;
        // Assigned, not added to: whatever flags the gradient image set are dropped, and only the
        // title and the date and time count as present.
        thermo->m_presence = CThermo::pfFileTitle | CThermo::pfDateTime;
        MakeOleDate(&thermo->m_dateTime, 2024, 3, 5, 14, 7, 9, 0);
        return 1;
    }
};
} // namespace

TEST(ImageInfoDate, TheDateFollowsTheUsersDateFormat)
{
    test::ScopedQuarnetRoot root;
    CScreenDPIInfo::Instance().SetDPI(96, 96);
    // On 5 March the day and the month differ and both need a leading zero, so swapped fields and
    // missing padding both show in the text.
    for (const auto& [format, text] :
         {std::pair<int, const char*>{0, "05.03.2024"}, {1, "03/05/2024"}, {2, "2024-03-05"}})
    {
        SCOPED_TRACE(format);
        // The format is set before the page is created, and each format gets a new window and
        // document, so no text is left over from the round before.
        ASSERT_TRUE(CDateTime::SetDateFormat(format));
        CWnd host;
        host.CreateEx(0, "InfoHost", "Tools", WS_POPUP | WS_VISIBLE, CRect(0, 0, 260, 400), nullptr, 0);
        ThermoDoc doc;
        CameraInfoWindow info;
        info.Create(&host);
        info.ShowWindow(SW_SHOW);
        {
            // The sender lives only for this block and is gone before the dated image is shown.
            AppMessageSender starter;
            doc.SendAppMessage(AppMsg::FirstFramePresented, 0, nullptr, &doc);
        }
        ASSERT_TRUE(doc.ShowLiveImage(CRefcountPtr<CPreloadImage>(new DatedImage), 1));
        const int date = info.FindRow("id_date");
        const int time = info.FindRow("id_time");
        ASSERT_GE(date, 0);
        ASSERT_GE(time, 0);
        EXPECT_EQ(CString(text), info.GetItemText(date, 1));
        // The time must read the same under all three date formats.
        EXPECT_EQ(CString("14:07:09"), info.GetItemText(time, 1));
        info.DestroyWindow();
        host.DestroyWindow();
    }
    // The format is set through a static call and would otherwise carry over to tests that run
    // later.
    ForgetDateFormatSetting();
}
