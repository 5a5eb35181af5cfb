/*
 * Checks how the tools panel enables, shows, expands and lays out its pages as documents and the
 * application mode change. The tests never tell the panel about a document: they fill a ThermoDoc
 * with frames held in memory, select one or restart the set, and then look at the panel, which
 * follows by itself. Some effects come at once and others only when messages are pumped, so the
 * places where PumpPending is called, or left out, are part of what is tested.
 */
#include "korvalis/shell/ToolsPanel.h"

#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "korvalis/document/CameraInfoWindow.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/reports/DialogMultiExport.h"
#include "korvalis/shell/ApplicationMode.h"
#include "korvalis/shell/tests/MdiTestFixture.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstring>

using namespace quarnet;

namespace
{
// A frame held in memory that loads a small thermogram with the given image count.
class Frame : public CPreloadImage
{
public:
    explicit Frame(int images = 1) : m_images(images) {}
    CString GetPreImageClassId() override { return "sequence"; }
    int IsValid() override { return 1; }
    int LoadThermo(CThermo* thermo, unsigned) override
    {
        thermo->m_width = 4;
        thermo->m_height = 3;
        // This count decides whether the super frames page, id 1, is shown: 1 hides it, while 3
        // shows it.
        thermo->m_imageCount = m_images;
        return 1;
    }
    CSize GetSize() override { return CSize(4, 3); }
    // The optional flag is set to 0, so callers do not take "*frame" for a file on disk.
    CString GetPath(int* isFile = nullptr) override
    {
        if (isFile)
            *isFile = 0;
        return "*frame";
    }
    CString GetStoragePath(int* isFile = nullptr) override { return GetPath(isFile); }
    CString GetFileName() override { return "frame"; }
    DATE GetDateTime() override { return 0; }
    const CThermo* GetHeader() override { return nullptr; }
    int HasAnnex() override { return 0; }
    int IsReserved() override { return 0; }

private:
    int m_images;
};

// Appends the frames without selecting one, so callers use SelectFrame when they need a loaded
// thermogram. The smart pointers hold the new frames, and nothing is deleted here.
void Fill(ThermoDoc& doc, int count, int images = 1)
{
    PreloadImageVector frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(CRefcountPtr<CPreloadImage>(new Frame(images)));
    ASSERT_TRUE(doc.GetImageSequence()->AppendFrames(frames, 1));
}

struct PanelFixture : ::testing::Test
{
    test::MdiTestFrame frame;
    CWnd host; // a window of its own, so that nothing of the main window lies over the panel
    // Created after the main frame, the member above it, and deleted by hand in TearDown.
    ToolsPanel* panel = new ToolsPanel;

    void SetUp() override
    {
        ASSERT_TRUE(
            host.CreateEx(0, "ToolsPanelHost", "Tools", WS_POPUP | WS_VISIBLE, CRect(0, 0, 260, 640), nullptr, 0));
        ASSERT_TRUE(panel->CreateEx(0, "ToolsPanelTest", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 260, 640), &host, 1));
        afx::PumpPending();
    }
    void TearDown() override
    {
        // The child window goes before its host, and the object is deleted only after its window
        // is gone.
        panel->DestroyWindow();
        delete panel;
        host.DestroyWindow();
        // This setting is shared by the whole process, so a test that turned it on must not leave
        // it on for the next.
        SetWordProcessorUsable(false);
    }
};
} // namespace

TEST_F(PanelFixture, PagesAreAddedInTheirOrderWithTheirStyles)
{
    // The position in this array is the pane's index and the value its id; styles runs parallel to
    // it. Most panel calls take the id, so the page at index 1 is the one with id 5.
    const int ids[] = {8, 5, 0, 2, 1, 7, 3, 4, 6};
    const DWORD styles[] = {0, 0x10000000, 0x10020000, 0, 0x10000000, 0x10000000, 0x10020000, 0x10000000, 0x10020000};
    ASSERT_EQ(9, panel->GetPaneCount());
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(ids[i], panel->GetPaneId(i)) << i;
        EXPECT_EQ(styles[i], panel->GetPaneStyle(ids[i])) << ids[i];
    }
    EXPECT_EQ(CString("Super Frames"), panel->GetPaneCaption(1));
    EXPECT_EQ(CString("MSO Picture Export"), panel->GetPaneCaption(6));
    // Without a document: the information pages and the player are off, super frames hidden.
    for (int id : {0, 2, 3, 4, 5, 6, 7})
        EXPECT_FALSE(panel->IsPaneEnabled(id)) << id;
    EXPECT_FALSE(panel->IsPaneShown(1));
    EXPECT_TRUE(panel->IsPaneExpanded(0)) << "0x20000 opens a page";
    EXPECT_FALSE(panel->IsPaneExpanded(5));
}

TEST_F(PanelFixture, OneImageLeavesThePlayerOffTwoFramesEnableAndPopItUp)
{
    ThermoDoc single;
    Fill(single, 1);
    ASSERT_EQ(1, single.SelectFrame(0));
    EXPECT_FALSE(panel->IsPaneEnabled(5));
    EXPECT_TRUE(panel->IsPaneEnabled(0));
    EXPECT_FALSE(panel->IsPaneShown(1)) << "one image per thermogram";

    ThermoDoc sequence;
    Fill(sequence, 2, 3);
    // Appending two frames is enough to enable the player; it is expanded only after a frame has
    // been selected, as checked below.
    EXPECT_TRUE(panel->IsPaneEnabled(5)) << "message 1 of a set with two frames";
    ASSERT_EQ(1, sequence.SelectFrame(0));
    EXPECT_TRUE(panel->IsPaneEnabled(5));
    EXPECT_TRUE(panel->IsPaneExpanded(5));
    EXPECT_TRUE(panel->IsPaneShown(1)) << "three images per thermogram show the super frames";

    // Restarting turns the pages off straight away, with no messages pumped in between.
    sequence.RestartImageSet();
    EXPECT_FALSE(panel->IsPaneEnabled(5));
    EXPECT_FALSE(panel->IsPaneShown(1));
}

TEST_F(PanelFixture, ModesOtherThanAnalysisTurnThePictureExportOff)
{
    SetWordProcessorUsable(true);
    ThermoDoc doc;
    Fill(doc, 1);
    ASSERT_EQ(1, doc.SelectFrame(0));
    EXPECT_TRUE(panel->IsPaneEnabled(6));
    CApplicationMode mode;
    mode.SetMode(CApplicationMode::Realtime, 1);
    EXPECT_FALSE(panel->IsPaneEnabled(6));
    mode.SetMode(CApplicationMode::Analysis, 1);
    EXPECT_TRUE(panel->IsPaneEnabled(6));

    // Without the word processor the page stays off in any mode.
    SetWordProcessorUsable(false);
    ASSERT_EQ(1, doc.SelectFrame(0));
    doc.RestartImageSet();
    EXPECT_FALSE(panel->IsPaneEnabled(6));
}

TEST_F(PanelFixture, ACaptionClickOpensAndClosesAnEnabledPage)
{
    ThermoDoc doc;
    Fill(doc, 2, 2);
    ASSERT_EQ(1, doc.SelectFrame(0));
    ASSERT_TRUE(panel->IsPaneExpanded(1) == FALSE);
    // Opening a page leaves its own caption where it was, so the same rectangle serves for the
    // second click.
    const CRect caption = panel->GetCaptionRect(1);
    ASSERT_FALSE(caption.IsRectEmpty());
    QWidget* widget = afx::detail::WidgetOf(panel->m_hWnd);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(caption.left + 40, caption.CenterPoint().y));
    afx::PumpPending();
    EXPECT_TRUE(panel->IsPaneExpanded(1));
    EXPECT_TRUE(test::SaveGallery(test::Picture(panel->m_hWnd), "korvalis-tools-panel.png"));
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(caption.left + 40, caption.CenterPoint().y));
    afx::PumpPending();
    EXPECT_FALSE(panel->IsPaneExpanded(1));

    // A disabled page does not open.
    const CRect gps = panel->GetCaptionRect(7);
    doc.RestartImageSet();
    ASSERT_FALSE(panel->IsPaneEnabled(7));
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(gps.left + 40, gps.CenterPoint().y));
    afx::PumpPending();
    EXPECT_FALSE(panel->IsPaneExpanded(7));
}

TEST_F(PanelFixture, TheNextSetKeepsThePagesItShowsTooAndASetClosedForGoodTurnsThemOff)
{
    ThermoDoc doc;
    Fill(doc, 1);
    ASSERT_EQ(1, doc.SelectFrame(0));
    afx::PumpPending();
    CWnd* info = panel->GetImageInfoWindow();
    ASSERT_TRUE(info->IsWindowVisible());
    // The caption of page 3 serves as a witness of the layout: it moves when the information
    // window is closed.
    const CRect optics = panel->GetCaptionRect(3);

    // The set starts again (as for the next file): the pages go off at once, their windows wait
    // for the first frame.
    doc.RestartImageSet();
    EXPECT_FALSE(panel->IsPaneEnabled(0));
    // No messages are pumped between the restart and the next frame. Pumping here would close the
    // window, as the end of the test shows, and the pages would flicker between two files.
    EXPECT_TRUE(info->IsWindowVisible());
    ASSERT_EQ(1, doc.SelectFrame(0));
    EXPECT_TRUE(panel->IsPaneEnabled(0));
    EXPECT_TRUE(info->IsWindowVisible());
    EXPECT_TRUE(info->IsWindowEnabled());
    EXPECT_EQ(panel->GetCaptionRect(3), optics) << "laid out as before";
    // The close left waiting by the restart must have lapsed now that a frame has arrived, so
    // pumping changes nothing.
    afx::PumpPending();
    EXPECT_TRUE(info->IsWindowVisible());

    // No frame follows: the message loop closes them.
    doc.RestartImageSet();
    afx::PumpPending();
    EXPECT_FALSE(info->IsWindowVisible());
    EXPECT_FALSE(info->IsWindowEnabled());
    EXPECT_NE(panel->GetCaptionRect(3), optics);
}
