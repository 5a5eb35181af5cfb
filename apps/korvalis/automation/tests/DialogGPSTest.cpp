// The GPS page of the tools panel and its coordinates dialog: the position of the current image,
// the search for the nearest frame, the refresh that bursts of messages share, and the map.

#include "korvalis/acquisition/DialogGPS.h"
#include "afx/ModalHook.h"
#include "afx/WinApp.h"
#include "basalt/GPSFrame.h"
#include "basalt_desk/MapDialog.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/DialogGPSCoordinates.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

using namespace quarnet;

namespace
{
using Position = std::optional<std::pair<double, double>>;

// Without a position the image gets no GPS record at all, which is what the page reports as "No
// GPS data."
CRefcountPtr<CPreloadImage> Frame(const Position& position)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_width = 4;
    thermo->m_height = 3;
    if (position)
    {
        thermo->m_gps = new CGPSFrame(position->first, position->second);
        thermo->m_gps->m_height = 12.5f;
    }
    CRefcountPtr<CPreMemoryImage> image = CPreMemoryImage::Create(thermo);
    // The inner cast takes the plain pointer out of image, the outer one goes to the base class.
    // The returned pointer takes its own reference before image gives up its one.
    return CRefcountPtr<CPreloadImage>(static_cast<CPreloadImage*>(static_cast<CPreMemoryImage*>(image)));
}

// Builds a document with one frame for each given position, selects the current one and shows the
// page over it. The document is filled before Refresh hands it to the page, so the first display
// already has the position.
struct GpsFixture
{
    explicit GpsFixture(const std::vector<Position>& frames, int current = 0)
    {
        PreloadImageVector images;
        for (const Position& p : frames)
            images.push_back(Frame(p));
        EXPECT_TRUE(doc.GetImageSequence()->AppendFrames(images, 1));
        EXPECT_EQ(1, doc.SelectFrame(current));
        parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 400, 300), nullptr, 0);
        EXPECT_TRUE(page.Create(&parent));
        page.ShowWindow(SW_SHOW);
        page.Refresh(&doc);
    }
    ~GpsFixture()
    {
        // The page is a child of parent, so its window goes first; the member objects follow after
        // this body.
        page.DestroyWindow();
        parent.DestroyWindow();
    }
    CString Text(int id)
    {
        CString text;
        page.GetDlgItemText(id, text);
        return text;
    }
    bool Enabled(int id) { return page.GetDlgItem(id)->IsWindowEnabled() != 0; }

    // The root, the clock and the application come before the document and the page, so they exist
    // first and are destroyed last.
    test::ScopedQuarnetRoot root;
    test::SettableClock clock;
    CWinApp app{"Korvalis"};
    ThermoDoc doc;
    CWnd parent;
    CDialogGPS page;
};

// Types the position into the coordinates dialog and presses OK.
void TypePosition(test::ModalScript& script, const char* latitude, const char* longitude)
{
    // This only queues the step; the function runs once the dialog opens. It copies the two
    // pointers and not the text, so the strings must live until then, as literals do.
    script.Dialog(IDOK,
                  [=](CWnd& dialog)
                  {
                      dialog.SetDlgItemText(CDialogGPSCoordinates::kLatitude, latitude);
                      dialog.SetDlgItemText(CDialogGPSCoordinates::kLongitude, longitude);
                  });
}
} // namespace

TEST(DialogGPS, ShowsThePositionAndFindsTheEarliestNearestFrame)
{
    const Position here{{48.0, 11.0}};
    // Frame 3 is current and lies elsewhere, so a jump to frame 0 can only come from the search.
    GpsFixture f({here, std::nullopt, here, Position{{10.0, 10.0}}}, 3);
    // The bytes C2 B0 are the degree sign in UTF-8. The literal is split after them because the
    // digits that follow would otherwise be read as part of the hex escape.
    EXPECT_EQ(CString("10\xC2\xB0"
                      "00'00.00\" N"),
              f.Text(CDialogGPS::kLatitude));
    EXPECT_EQ(CString("Height: 12.5 m"), f.Text(CDialogGPS::kHeight));
    EXPECT_TRUE(f.Enabled(CDialogGPS::kFindFrame));
    EXPECT_TRUE(f.Enabled(CDialogGPS::kMap));
    EXPECT_TRUE(test::SaveGalleryWindow(f.page, "korvalis-gps-page.png"));

    test::ModalScript script;
    TypePosition(script, "48 0 0 N", "11 0 0 E");
    script.MessageBox(IDOK);
    f.page.OnFindFrame();
    EXPECT_EQ(0, f.doc.GetCurrentFrameIndex()) << "frames 0 and 2 are equally near: the earlier wins";
    // The coordinates dialog is request 0 and the message is request 1.
    ASSERT_EQ(2u, script.Requests().size());
    // Frame 1 has no record, hence the first sentence; the typed position equals that of frame 0,
    // hence 0 m.
    EXPECT_EQ(CString("There are frames with no GPS data in the sequence.\n\nDistance to the nearest frame is 0 m."),
              script.Requests()[1].text);
    // The mask 0xF0 picks the icon bits out of the message box type.
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), script.Requests()[1].type & 0xF0);

    // The next search starts from the last searched position.
    test::ModalScript again;
    again.Dialog(IDCANCEL,
                 [](CWnd& dialog)
                 {
                     CString latitude;
                     dialog.GetDlgItemText(CDialogGPSCoordinates::kLatitude, latitude);
                     EXPECT_EQ(CString("48\xC2\xB0"
                                       "00'00.00\" N"),
                               latitude);
                 });
    f.page.OnFindFrame();
}

TEST(DialogGPS, WithoutAnyGpsRecordTheCurrentFrameStays)
{
    GpsFixture f({std::nullopt, std::nullopt}, 1);
    EXPECT_EQ(CString("No GPS data."), f.Text(CDialogGPS::kLatitude));
    EXPECT_FALSE(f.Enabled(CDialogGPS::kMap));
    test::ModalScript script;
    // Plain degrees without minutes, seconds or a direction letter are accepted too.
    TypePosition(script, "1", "2");
    script.MessageBox(IDOK);
    f.page.OnFindFrame();
    // The search still asks for a position and reports its result, but with no record to compare
    // it leaves the selection at frame 1.
    EXPECT_EQ(1, f.doc.GetCurrentFrameIndex());
    EXPECT_EQ(CString("There are no frames with GPS data in the sequence."), script.Requests()[1].text);
}

TEST(DialogGPS, OneImageCannotBeSearchedAndAClearedSetShowsNoData)
{
    GpsFixture f({Position{{1.0, 2.0}}});
    // A search needs more than one frame, while the map needs only a position.
    EXPECT_FALSE(f.Enabled(CDialogGPS::kFindFrame));
    EXPECT_TRUE(f.Enabled(CDialogGPS::kMap));
    // This message clears the page at once: nothing is pumped and the clock is not moved before
    // the checks.
    f.doc.SendAppMessage(AppMsg::ImageSetRestarted, 0, nullptr);
    EXPECT_EQ(CString("No GPS data."), f.Text(CDialogGPS::kLatitude));
    EXPECT_EQ(CString(), f.Text(CDialogGPS::kHeight));
    EXPECT_FALSE(f.Enabled(CDialogGPS::kFindFrame));
    EXPECT_FALSE(f.Enabled(CDialogGPS::kMap));
}

TEST(DialogGPS, BurstsOfFrameMessagesShareOneRefresh)
{
    GpsFixture f({Position{{1.0, 2.0}}, Position{{3.0, 4.0}}});
    // Runs what the set-up left pending, so that it does not count as a refresh of the burst.
    afx::PumpPending();
    const int before = f.page.GetRefreshCount();
    // Ten messages, each followed by a step of 5, move the clock by 50 in all. The refresh is
    // still waiting then, and the further 60 below release exactly one for the whole burst.
    for (int i = 0; i < 10; ++i)
    {
        f.doc.SendAppMessage(AppMsg::FramePresented, 0, nullptr);
        f.clock.Advance(5);
        afx::PumpPending();
    }
    EXPECT_EQ(before, f.page.GetRefreshCount());
    EXPECT_TRUE(f.page.IsRefreshPending());
    f.clock.Advance(60);
    afx::PumpPending();
    EXPECT_EQ(before + 1, f.page.GetRefreshCount());
    EXPECT_FALSE(f.page.IsRefreshPending());
}

TEST(DialogGPS, MapShowsThePositionsAddress)
{
    // A western longitude is negative; the address keeps the sign and writes six decimals, so
    // 48.1173 becomes 48.117300.
    GpsFixture f({Position{{48.1173, -11.5}}});
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [](CWnd& dialog)
                  {
                      CString address;
                      dialog.GetDlgItemText(CMapDialog::kAddress, address);
                      EXPECT_EQ(CString("geo:48.117300,-11.500000"), address);
                  });
    f.page.SendMessage(WM_COMMAND, MAKEWPARAM(CDialogGPS::kMap, BN_CLICKED), 0);
    // at() throws when no dialog was opened, so the test fails cleanly in that case.
    EXPECT_EQ(static_cast<UINT>(CMapDialog::IDD), script.Requests().at(0).templateId);
}

TEST(DialogGPSCoordinates, WritesDegreesMinutesSecondsAndReadsThemBack)
{
    CWinApp app{"Korvalis"};
    test::ModalScript script;
    script
        .Dialog(IDOK,
                [](CWnd& window)
                {
                    CString latitude;
                    CString longitude;
                    window.GetDlgItemText(CDialogGPSCoordinates::kLatitude, latitude);
                    window.GetDlgItemText(CDialogGPSCoordinates::kLongitude, longitude);
                    // 0.1173 degrees are 7.038 minutes, and 0.038 minutes are 2.28 seconds.
                    EXPECT_EQ(CString("48\xC2\xB0"
                                      "07'02.28\" N"),
                              latitude);
                    // The sign turns into the letter W, and 0.2 degrees are 12 minutes.
                    EXPECT_EQ(CString("151\xC2\xB0"
                                      "12'00.00\" W"),
                              longitude);
                    EXPECT_TRUE(test::SaveGalleryWindow(window, "korvalis-gps-coordinates.png"));
                })
        .Dialog(IDOK, [](CWnd& window) { window.SetDlgItemText(CDialogGPSCoordinates::kLatitude, "north"); })
        .MessageBox(IDOK)
        .Dialog(IDCANCEL);
    CDialogGPSCoordinates dialog;
    dialog.SetCoordinates(CGPSCoordinates(48.1173, -151.2));
    ASSERT_EQ(IDOK, dialog.DoModal());
    // The seconds are written with two decimals, so rounding may shift the value by up to 0.005
    // seconds, which is 0.005 / 3600 degrees.
    EXPECT_NEAR(48.1173, dialog.GetCoordinates().GetLatitude(), 0.005 / 3600);
    EXPECT_NEAR(-151.2, dialog.GetCoordinates().GetLongitude(), 0.005 / 3600);

    // Text that does not read keeps the dialog open with a warning.
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    // Requests 0 and 1 are the two dialogs; the warning is request 2, and the script's last step
    // then cancels the dialog that stayed open.
    EXPECT_EQ(CString("Coordinates is wrong formatted."), script.Requests()[2].text);
}
