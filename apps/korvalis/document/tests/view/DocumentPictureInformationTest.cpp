// The document picture takes the image information page's table while the page is visible.
#include "korvalis/document/CameraInfoWindow.h"
#include "korvalis/document/DocumentPicture.h"

#include "afx/WndImpl.h"
#include "basalt/ScreenDPIInfo.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/shell/AppMessage.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

using namespace quarnet;
using quarnet::testing::GradientImage;

// The page is hosted in a popup window of its own and handed to the picture through a free
// function, so what the picture takes depends on that installed pointer and on the page's
// visibility.
TEST(DocumentPictureInformation, TheVisibleInformationPageStandsBesideTheImage)
{
    test::ScopedQuarnetRoot root;
    CScreenDPIInfo::Instance().SetDPI(96, 96);
    CWnd host;
    host.CreateEx(0, "InfoHost", "Tools", WS_POPUP | WS_VISIBLE, CRect(0, 0, 260, 400), nullptr, 0);
    ThermoDoc doc;
    CameraInfoWindow info;
    info.Create(&host);
    info.ShowWindow(SW_SHOW);
    ASSERT_TRUE(doc.ShowLiveImage(GradientImage::Make(32, 24), 1));
    doc.SendAppMessage(AppMsg::FirstFramePresented, 0, nullptr, &doc);
    afx::PumpPending();

    InstallDocumentPictureInformation(&info);
    DocumentPicture picture(&doc);
    // The parts are read after Measure, so each change to the page below needs another Measure
    // before its effect can be seen.
    picture.Measure(nullptr);
    ASSERT_EQ(picture.GetParts().tables.size(), 1u);
    const CRect table = picture.GetParts().tables[0];
    // The table begins 4 units right of the image's right edge and level with its top.
    EXPECT_EQ(table.left, picture.GetParts().image.right + 4);
    EXPECT_EQ(table.top, 0);
    EXPECT_GT(table.Width(), 0);
    EXPECT_GT(table.Height(), 0);

    // Hidden, or taken back: no table.
    info.ShowWindow(SW_HIDE);
    picture.Measure(nullptr);
    EXPECT_TRUE(picture.GetParts().tables.empty());
    // The page is shown again first, so that the missing table can only come from the null
    // pointer.
    info.ShowWindow(SW_SHOW);
    InstallDocumentPictureInformation(nullptr);
    picture.Measure(nullptr);
    EXPECT_TRUE(picture.GetParts().tables.empty());
    host.DestroyWindow();
}
