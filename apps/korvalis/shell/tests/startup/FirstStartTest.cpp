// A first start as a new user meets it: a 1600 x 1000 screen, no stored settings, the FLIR sample
// opened from the command line. The main window, the picture's frame and zoom, the panes and the
// tool pages are checked as they come up, and pictures of them are saved for people to look at.

#include "afx/Controls.h"
#include "afx/ModalHook.h"
#include "afx/SysParams.h"
#include "afx/WndImpl.h"
#include "basalt/EntryGrid.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/FlirFixtures.h"
#include "korvalis/acquisition/CameraLinkStatusDialog.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/document/AnaValueTables.h"
#include "korvalis/document/AnalysisView.h"
#include "korvalis/document/CameraInfoWindow.h"
#include "korvalis/document/ImageSequenceDialog.h"
#include "korvalis/document/OpticsDialog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoFrame.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/document/ViewTransform.h"
#include "korvalis/shell/KaloImage3DWindow.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/MdiChildFrame.h"
#include "korvalis/shell/PreviewPictureWindow.h"
#include "korvalis/shell/ToolsPanel.h"
#include "korvalis/shell/WindowPlacementMemory.h"
#include "korvalis/shell/WindowWithPlace.h"
#include "korvalis/shell/ZoomComboAdapter.h"
#include "korvalis/shell/tests/startup/ProgramInput.h"
#include "testsupport/MdiFrameProbe.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "win/CodePage.h"
#include "win/Registry.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"
#include "xtp/DockingPaneManager.h"
#include "xtp/ImageManager.h"
#include "xtp/MdiButtons.h"

#include <QtGui/QImage>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{
const RECT kScreen{0, 0, 1600, 1000};

std::string Gallery(const char* name)
{
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    return std::string(QUARNET_GALLERY_DIR) + "/" + name;
}

void Save(CWnd* window, const char* name)
{
    QApplication::processEvents();
    QWidget* widget = window ? afx::detail::WidgetOf(window->m_hWnd) : nullptr;
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->grab().save(QString::fromStdString(Gallery(name)), "PNG")) << name;
}

// Selects the temperature unit as the program reads it at its start ("C", "F" or "K").
void UseUnit(const char* unit)
{
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Vantrel\\Common\\Temperature", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                   &key, nullptr);
    RegSetValueEx(key, "Unit", 0, REG_SZ, reinterpret_cast<const BYTE*>(unit), static_cast<DWORD>(strlen(unit) + 1));
    RegCloseKey(key);
    // The program reads the unit at its first start in a process only.
    LoadTemperatureSettings();
}

std::string Text(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

CRect WindowRect(CWnd* window)
{
    CRect r;
    window->GetWindowRect(&r);
    return r;
}

bool Inside(const CRect& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The program on a 1600 x 1000 screen in a root of its own, with the samples written into it.
struct FirstStart : ::testing::Test
{
    test::ScopedQuarnetRoot root;
    std::string samples = root.Path() + "/samples";
    std::vector<std::string> shown; // message boxes, which a first start never shows

    void SetUp() override
    {
        afx::SetWorkAreaForTesting(kScreen);
        ProjectManager::ReleaseInstance();
        // A first start: no picture frame places remembered by an earlier start in this process.
        for (uint64_t count = 0; count < 16; ++count)
            WindowPlacementMemory::Instance().SetPlaces(WindowKind::ThermogramFrame, count, {});
        const std::string command = std::string("'") + QUARNET_SAMPLES_TOOL + "' '" + samples + "' >/dev/null";
        ASSERT_EQ(0, std::system(command.c_str()));
        afx::SetModalHook(
            [this](const afx::ModalRequest& request, afx::ModalAnswer& answer)
            {
                shown.push_back(request.text.GetString());
                answer.result = IDOK;
                return true;
            });
    }
    void TearDown() override
    {
        afx::SetModalHook(nullptr);
        afx::ResetWorkArea();
        InitTemperatureUnits();
        ProjectManager::ReleaseInstance();
        for (const std::string& text : shown)
            ADD_FAILURE() << "shown: " << text;
        // While the program ran its output (the failure messages too) went to its output log: once
        // it is gone, they are told again here.
        const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        for (int i = 0; i < result->total_part_count(); ++i)
            if (result->GetTestPartResult(i).failed())
                std::cerr << result->GetTestPartResult(i).file_name() << ":"
                          << result->GetTestPartResult(i).line_number() << ": "
                          << result->GetTestPartResult(i).message() << std::endl;
    }

    // Starts the program with the file on its command line (none for an empty path).
    bool Start(KorvalisApp& app, const std::string& file)
    {
        const char* argv[] = {"Korvalis", file.c_str()};
        app.SetCommandLine(file.empty() ? 1 : 2, argv);
        if (!app.InitInstance() || !app.m_pMainWnd)
            return false;
        afx::PumpPending();
        QApplication::processEvents();
        return true;
    }
    static void Exit(KorvalisApp& app)
    {
        if (ThermoDoc* doc = app.GetThermoDoc())
            doc->SetModifiedFlag(FALSE); // no question about saving the zoom
        app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
        EXPECT_EQ(app.Run(), 0);
    }
    static ToolsPanel* Panel(KorvalisApp& app)
    {
        auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
        return frame ? dynamic_cast<ToolsPanel*>(frame->GetPanes().GetFixedWindow(MainFramePanes::paneTools)) : nullptr;
    }
    // Opens a page of the tools panel with a click on its caption, as a user does.
    static void ClickCaption(ToolsPanel& panel, int page)
    {
        QWidget* widget = afx::detail::WidgetOf(panel.m_hWnd);
        ASSERT_NE(widget, nullptr);
        const CRect caption = panel.GetCaptionRect(page);
        ASSERT_FALSE(caption.IsRectEmpty()) << page;
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(caption.left + 20, caption.CenterPoint().y));
        afx::PumpPending();
        QApplication::processEvents();
    }
};

CString ZoomBoxText(ThermoDoc& doc)
{
    auto* frame = dynamic_cast<ThermoFrame*>(doc.GetFrame());
    if (!frame || !frame->GetZoomBoxAdapter() || !frame->GetZoomBoxAdapter()->GetComboBox())
        return "<no zoom box>";
    return frame->GetZoomBoxAdapter()->GetComboBox()->GetEditText();
}

CString Percent(int percent)
{
    CString text;
    text.Format("%i%%", percent);
    return text;
}
} // namespace

TEST_F(FirstStart, TheWindowFitsTheScreenAndThePictureOpensWholeAtItsStandardZoom)
{
    KorvalisApp app;
    ASSERT_TRUE(Start(app, samples + "/flir.fff"));
    auto* main = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    ASSERT_NE(main, nullptr);

    // No stored place: the window takes the screen's work area, so every pane is on screen.
    // (The offscreen platform puts a window's frame a few pixels off its corner, so sizes count.)
    const CRect shown = WindowRect(main);
    EXPECT_EQ(CSize(1600, 1000), shown.Size()) << Text(shown);
    EXPECT_LE(std::abs(shown.left) + std::abs(shown.top), 8) << Text(shown);
    for (int pane : {MainFramePanes::paneTools, MainFramePanes::paneAnalysisObjects, MainFramePanes::paneScale,
                     MainFramePanes::paneViewFinder})
    {
        CWnd* window = main->GetPanes().GetFixedWindow(pane);
        ASSERT_NE(window, nullptr) << pane;
        EXPECT_TRUE(window->IsWindowVisible()) << pane;
        EXPECT_TRUE(Inside(WindowRect(window), shown)) << pane << ": " << Text(WindowRect(window));
    }

    // The picture at its standard zoom (100 % for 640 x 480), whole in its view from the corner.
    ThermoDoc* doc = app.GetThermoDoc();
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->GetThermo(), nullptr);
    auto* view = dynamic_cast<ThermoView*>(doc->GetView());
    ASSERT_NE(view, nullptr);
    const int standard = doc->GetDisplay().GetStandardZoomPercent();
    EXPECT_EQ(100, standard);
    EXPECT_EQ(standard, doc->GetDisplay().GetZoomPercent());
    CRect client;
    view->GetClientRect(&client);
    EXPECT_GE(client.Width(), 640);
    EXPECT_GE(client.Height(), 480);
    EXPECT_EQ(CPoint(0, 0), view->GetScrollPosition());
    EXPECT_TRUE(Inside(WindowRect(view), shown));
    EXPECT_EQ(Percent(standard), ZoomBoxText(*doc));

    // The analysis objects' tables have room for five rows at least.
    auto* objects = dynamic_cast<CAnalysisView*>(main->GetPanes().GetFixedWindow(MainFramePanes::paneAnalysisObjects));
    ASSERT_NE(objects, nullptr);
    CAnaSpotsView* table = objects->GetCurrentTable();
    ASSERT_NE(table, nullptr);
    CRect tableRect;
    table->GetClientRect(&tableRect);
    EXPECT_GE(tableRect.Height(), table->ApproximateViewRect(5).cy);

    Save(main, "korvalis-first-start-flir.png");

    // Fit to Window from the View menu: the zoom box shows the zoom that fitting gave.
    main->SendMessage(WM_COMMAND, 33278, 0);
    afx::PumpPending();
    EXPECT_TRUE(view->IsFitToWindow());
    EXPECT_EQ(Percent(doc->GetDisplay().GetZoomPercent()), ZoomBoxText(*doc));
    // And back to the standard zoom.
    main->SendMessage(WM_COMMAND, 33279, 0);
    afx::PumpPending();
    EXPECT_EQ(Percent(standard), ZoomBoxText(*doc));
    Exit(app);
}

TEST_F(FirstStart, APhotoOpensBesideTheThermogramEachAtItsFirstPlace)
{
    // The camera file with a 2592 x 1944 photo, opened on the command line into a new window, and
    // after another file into the window already on show.
    for (const char* before : {"", "flir.fff"})
    {
        SCOPED_TRACE(before);
        for (uint64_t count = 0; count < 16; ++count)
            WindowPlacementMemory::Instance().SetPlaces(WindowKind::ThermogramFrame, count, {});
        KorvalisApp app;
        const std::string photoFile = samples + "/flir_camera_photo.jpg";
        ASSERT_TRUE(Start(app, *before ? samples + "/" + before : photoFile));
        if (*before)
        {
            ASSERT_TRUE(app.OpenImageList({CPreloadImage::CreateSingleImage(photoFile.c_str())}));
            afx::PumpPending();
            QApplication::processEvents();
        }
        ThermoDoc* doc = app.GetThermoDoc();
        ASSERT_NE(doc, nullptr);
        auto* view = dynamic_cast<ThermoView*>(doc->GetView());
        ASSERT_NE(view, nullptr);
        CWnd* frame = doc->GetFrame();
        ASSERT_NE(frame, nullptr);
        // The thermogram whole at its standard zoom.
        EXPECT_EQ(100, doc->GetDisplay().GetZoomPercent());
        CRect client;
        view->GetClientRect(&client);
        EXPECT_GE(client.Width(), 640);
        EXPECT_GE(client.Height(), 480);

        // The photo at its size, in a window of the frame's size beside the frame: at its right
        // edge, moved left only as far as the workspace asks.
        PreviewPictureWindow* photo = FindPreviewPictureWindow(PreviewPictureWindow::KindVisual);
        ASSERT_NE(photo, nullptr);
        ASSERT_NE(photo->GetPicture(), nullptr);
        EXPECT_EQ(2592, photo->GetPicture()->GetWidth());
        EXPECT_EQ(1944, photo->GetPicture()->GetHeight());
        const CRect frameRect = WindowRect(frame);
        const CRect photoRect = WindowRect(photo);
        EXPECT_EQ(frameRect.Size(), photoRect.Size()) << Text(frameRect) << " / " << Text(photoRect);
        EXPECT_EQ(frameRect.top, photoRect.top);
        CRect workspace;
        ::GetWindowRect(dynamic_cast<CMDIFrameWnd*>(app.m_pMainWnd)->m_hWndMDIClient, &workspace);
        EXPECT_TRUE(photoRect.left == frameRect.right || photoRect.right == workspace.right)
            << Text(frameRect) << " / " << Text(photoRect) << " in " << Text(workspace);
        if (!*before)
            Save(app.m_pMainWnd, "korvalis-first-place-photo.png");
        Exit(app);
    }
}

TEST_F(FirstStart, AStoredPlaceLargerThanTheScreenComesBackFitted)
{
    {
        KorvalisApp first;
        ASSERT_TRUE(Start(first, ""));
        Exit(first);
        // A place from a larger screen, partly above and left of this one's.
        first.WriteProfileString("Placement", "MainWindow", "1,-300,-200,2100,1400");
    }
    KorvalisApp app;
    ASSERT_TRUE(Start(app, ""));
    const CRect placed = WindowRect(app.m_pMainWnd);
    EXPECT_EQ(CSize(1600, 1000), placed.Size()) << Text(placed);
    EXPECT_LE(std::abs(placed.left) + std::abs(placed.top), 8) << Text(placed);
    Exit(app);
}

TEST_F(FirstStart, ThePanesComeUpInTheirFirstStartStates)
{
    struct Case
    {
        const char* file;
        bool notationsShown;
    };
    // Without a picture the Notations pane starts closed; a single picture is a set of single
    // frames, whose opening brings the pane with the picture's notations.
    const Case cases[] = {{"", false}, {"flir.fff", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        KorvalisApp app;
        ASSERT_TRUE(Start(app, *c.file ? samples + "/" + c.file : std::string()));
        auto* main = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
        ASSERT_NE(main, nullptr);
        CXTPDockingPaneManager& panes = main->GetPanes().GetManager();
        for (int shown : {MainFramePanes::paneTools, MainFramePanes::paneAnalysisObjects, MainFramePanes::paneScale,
                          MainFramePanes::paneViewFinder, MainFramePanes::paneComments})
            EXPECT_FALSE(panes.IsPaneClosed(shown)) << shown;
        EXPECT_TRUE(panes.IsPaneClosed(MainFramePanes::paneAutomation));
        // The start logs that no camera connection is configured, and a logged error brings the
        // messages into view.
        EXPECT_FALSE(panes.IsPaneClosed(MainFramePanes::paneMessages));
        for (int trend = MainFramePanes::paneFirstTrend; trend <= MainFramePanes::paneLastTrend; ++trend)
            EXPECT_TRUE(panes.IsPaneClosed(trend)) << trend;
        EXPECT_EQ(!c.notationsShown, static_cast<bool>(panes.IsPaneClosed(MainFramePanes::paneNotations)));
        Exit(app);
    }
}

TEST_F(FirstStart, ImageInfoShowsTheFlirFilesRangeAndAmbientInTheChosenUnit)
{
    const std::string degree = win::DegreeSign();
    struct Case
    {
        const char* unit;
        std::string range, ambient;
    };
    // The sample states a range of 253.15 K to 423.15 K and a reflected temperature of 293.15 K.
    const Case cases[] = {
        {"C", "-20.0" + degree + "C - 150.0" + degree + "C", "20.0" + degree + "C"},
        {"F", "-4.0" + degree + "F - 302.0" + degree + "F", "68.0" + degree + "F"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.unit);
        UseUnit(c.unit);
        KorvalisApp app;
        ASSERT_TRUE(Start(app, samples + "/flir.fff"));
        ToolsPanel* panel = Panel(app);
        ASSERT_NE(panel, nullptr);
        auto* info = dynamic_cast<CameraInfoWindow*>(panel->GetPaneWindow(ToolsPanel::pageImageInfo));
        ASSERT_NE(info, nullptr);
        if (!panel->IsPaneExpanded(ToolsPanel::pageImageInfo))
            ClickCaption(*panel, ToolsPanel::pageImageInfo);
        ASSERT_TRUE(info->IsWindowVisible());
        const int range = info->FindRow("id_calibration_range");
        const int ambient = info->FindRow("id_ambient");
        ASSERT_GE(range, 0);
        ASSERT_GE(ambient, 0);
        EXPECT_EQ(CString(c.range.c_str()), info->GetItemText(range, 1));
        EXPECT_EQ(CString(c.ambient.c_str()), info->GetItemText(ambient, 1));
        if (std::string(c.unit) == "C")
            Save(panel, "korvalis-image-info-flir.png");
        Exit(app);
    }
}

TEST_F(FirstStart, TheOpticsPageOffersTheImagesOwnCamera)
{
    KorvalisApp app;
    ASSERT_TRUE(Start(app, samples + "/flir.fff"));
    ToolsPanel* panel = Panel(app);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->IsPaneEnabled(ToolsPanel::pageOptics));
    if (!panel->IsPaneExpanded(ToolsPanel::pageOptics))
        ClickCaption(*panel, ToolsPanel::pageOptics);
    ASSERT_TRUE(panel->IsPaneExpanded(ToolsPanel::pageOptics));
    OpticsDialog* optics = panel->GetOpticsDialog();
    ASSERT_NE(optics, nullptr);
    auto* cameras = dynamic_cast<CComboBox*>(optics->GetDlgItem(static_cast<int>(OpticsDialog::kCameraCombo)));
    ASSERT_NE(cameras, nullptr);
    ASSERT_GE(cameras->GetCurSel(), 0);
    CString system;
    cameras->GetLBText(cameras->GetCurSel(), system);
    EXPECT_EQ(CString("FLIR"), system) << "the catalogue's name of the FLIR file's camera";
    EXPECT_EQ(static_cast<int>(app.GetThermoDoc()->GetThermo()->m_cameraId),
              static_cast<int>(cameras->GetItemData(cameras->GetCurSel())));

    // At the pane's default width the controls lie inside the page, the fields that take typing or
    // a choice keep room for a few characters, and the distance's neighbours leave it its place.
    CRect page;
    optics->GetClientRect(&page);
    auto place = [&](UINT id)
    {
        CWnd* item = optics->GetDlgItem(static_cast<int>(id));
        EXPECT_NE(item, nullptr) << id;
        if (!item)
            return CRect();
        CRect r = WindowRect(item);
        optics->ScreenToClient(&r);
        return r;
    };
    CRect usable(0, 0, 32, 0);
    optics->MapDialogRect(&usable);
    for (UINT id :
         {OpticsDialog::kCameraCombo, OpticsDialog::kLensCombo, OpticsDialog::kDistanceEdit, OpticsDialog::kUnitsLabel,
          OpticsDialog::kUnitsCombo, OpticsDialog::kFieldOfView, OpticsDialog::kApply})
    {
        const CRect r = place(id);
        EXPECT_GE(r.left, 0) << id;
        EXPECT_LE(r.right, page.right) << id;
    }
    for (UINT id :
         {OpticsDialog::kCameraCombo, OpticsDialog::kLensCombo, OpticsDialog::kDistanceEdit, OpticsDialog::kUnitsCombo})
        EXPECT_GE(place(id).Width(), usable.Width()) << id << " at a page width of " << page.Width();
    auto apart = [](const CRect& a, const CRect& b)
    { return a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top; };
    const CRect distance = place(OpticsDialog::kDistanceEdit);
    const CRect unitsLabel = place(OpticsDialog::kUnitsLabel);
    EXPECT_TRUE(apart(distance, unitsLabel)) << Text(distance) << " and " << Text(unitsLabel);
    EXPECT_TRUE(apart(distance, place(OpticsDialog::kUnitsCombo))) << Text(distance);
    EXPECT_TRUE(apart(unitsLabel, place(OpticsDialog::kUnitsCombo))) << Text(unitsLabel);
    Save(optics, "korvalis-optics-page-flir.png");
    Exit(app);
}

TEST_F(FirstStart, EveryButtonOfThePicturesBarHasAPictureAndATooltip)
{
    KorvalisApp app;
    ASSERT_TRUE(Start(app, samples + "/flir.fff"));
    auto* frame = dynamic_cast<ThermoFrame*>(app.GetThermoDoc()->GetFrame());
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->GetCommandBars(), nullptr);
    CXTPToolBar* bar = frame->GetCommandBars()->GetToolBar(ThermoFrame::kAnalysisBarId);
    ASSERT_NE(bar, nullptr);
    CXTPImageManager* images = bar->GetImageManager();
    ASSERT_NE(images, nullptr);
    int buttons = 0;
    for (int i = 0; i < bar->GetControls()->GetCount(); ++i)
    {
        CXTPControl* control = bar->GetControls()->GetAt(i);
        EXPECT_FALSE(CXTPCommandBar::ToolTipOf(*control).IsEmpty()) << control->GetID();
        const XTPControlType type = control->GetType();
        if (type == xtpControlComboBox || type == xtpControlLabel)
            continue;
        ++buttons;
        EXPECT_NE(nullptr, images->GetImage(static_cast<UINT>(control->GetIconId()), 16)) << control->GetID();
    }
    EXPECT_EQ(10, buttons) << "undo, redo, six tool groups, delete, play sound";

    // Every tool a group button can take shows its own picture there.
    for (UINT tool : {42u, 33515u, 33516u, 33517u, 33518u, 30u, 31u, 32u,  33u,  34u,  38u, 39u,
                      40u, 41u,    43u,    44u,    45u,    46u, 47u, 228u, 222u, 225u, 226u})
        EXPECT_NE(nullptr, images->GetImage(tool, 16)) << tool;

    // Resting the mouse on the Lines group shows its tooltip.
    CXTPControl* lines = bar->GetControls()->FindControl(33511);
    ASSERT_NE(lines, nullptr);
    QWidget* widget = afx::detail::WidgetOf(bar->m_hWnd);
    ASSERT_NE(widget, nullptr);
    QTest::mouseMove(widget, QPoint(lines->GetRect().CenterPoint().x, lines->GetRect().CenterPoint().y));
    for (int i = 0; i < 20 && bar->GetShownToolTip().IsEmpty(); ++i)
    {
        QTest::qWait(50);
        afx::PumpPending();
    }
    EXPECT_EQ(CString("Lines"), bar->GetShownToolTip());
    Save(bar, "korvalis-analysis-bar.png");
    Exit(app);
}

TEST_F(FirstStart, TheSequencePlayersControlsKeepTheirPlacesAtThePanesWidth)
{
    KorvalisApp app;
    ASSERT_TRUE(Start(app, samples + "/sequence.irs"));
    ToolsPanel* panel = Panel(app);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->IsPaneEnabled(ToolsPanel::pageSequencePlayer));
    if (!panel->IsPaneExpanded(ToolsPanel::pageSequencePlayer))
        ClickCaption(*panel, ToolsPanel::pageSequencePlayer);
    CWnd* player = panel->GetPaneWindow(ToolsPanel::pageSequencePlayer);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->IsWindowVisible());
    CString length;
    player->GetDlgItemText(ImageSequenceDialog::kLengthLabel, length);
    EXPECT_EQ(CString("Length: 6"), length);

    // No control lies over another, and each lies inside the page.
    const UINT ids[] = {ImageSequenceDialog::kSlider,         ImageSequenceDialog::kPlayButton,
                        ImageSequenceDialog::kStopButton,     ImageSequenceDialog::kFirstButton,
                        ImageSequenceDialog::kPreviousButton, ImageSequenceDialog::kNextButton,
                        ImageSequenceDialog::kLastButton,     ImageSequenceDialog::kSpeedLabel,
                        ImageSequenceDialog::kLengthLabel,    ImageSequenceDialog::kOptionsButton};
    CRect page;
    player->GetClientRect(&page);
    std::vector<CRect> rects;
    for (UINT id : ids)
    {
        CWnd* item = player->GetDlgItem(static_cast<int>(id));
        ASSERT_NE(item, nullptr) << id;
        CRect r = WindowRect(item);
        player->ScreenToClient(&r);
        EXPECT_TRUE(Inside(r, page)) << id;
        rects.push_back(r);
    }
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j)
        {
            CRect overlap;
            EXPECT_FALSE(overlap.IntersectRect(&rects[i], &rects[j])) << ids[i] << " and " << ids[j];
        }
    Save(panel, "korvalis-sequence-player.png");
    Exit(app);
}

TEST_F(FirstStart, TheImageInfoPagesRowsAreInViewAfterAnOpenAndF3BringsThemBack)
{
    KorvalisApp app;
    ASSERT_TRUE(Start(app, samples + "/flir_camera.jpg"));
    auto* main = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    ASSERT_NE(main, nullptr);
    ToolsPanel* panel = Panel(app);
    ASSERT_NE(panel, nullptr);
    CXTPDockingPaneManager& panes = main->GetPanes().GetManager();
    auto* info = dynamic_cast<CameraInfoWindow*>(panel->GetPaneWindow(ToolsPanel::pageImageInfo));
    ASSERT_NE(info, nullptr);
    auto* objects = dynamic_cast<CAnalysisView*>(main->GetPanes().GetFixedWindow(MainFramePanes::paneAnalysisObjects));
    ASSERT_NE(objects, nullptr);
    const auto settle = []
    {
        for (int i = 0; i < 3; ++i)
        {
            afx::PumpPending();
            QApplication::processEvents();
        }
    };
    // With the Messages window open (as an error logged at the start opens it) and without it, a
    // single picture brings the Notations pane into the column too; the page still shows all its
    // rows, and the analysis objects keep their five.
    for (const bool messages : {true, false})
    {
        SCOPED_TRACE(messages ? "messages open" : "messages closed");
        if (messages)
            main->SendMessage(1127, 0, 0);
        else
            panes.ClosePane(MainFramePanes::paneMessages);
        settle();
        ASSERT_FALSE(panes.IsPaneClosed(MainFramePanes::paneNotations));
        ASSERT_TRUE(panel->IsPaneExpanded(ToolsPanel::pageImageInfo));
        ASSERT_TRUE(info->IsWindowVisible());
        const CRect page = WindowRect(info);
        const CRect shown = WindowRect(panel);
        CRect rows;
        info->GetClientRect(&rows);
        EXPECT_GE(info->GetItemCount(), 8);
        EXPECT_TRUE(Inside(page, shown)) << Text(page) << " in " << Text(shown);
        EXPECT_GE(rows.Height(), info->ApproximateViewRect(info->GetItemCount()).cy);
        CAnaSpotsView* table = objects->GetCurrentTable();
        ASSERT_NE(table, nullptr);
        CRect tableRect;
        table->GetClientRect(&tableRect);
        EXPECT_GE(tableRect.Height(), table->ApproximateViewRect(5).cy) << "five rows of analysis objects";
        for (int pane : {MainFramePanes::paneNotations, MainFramePanes::paneComments})
            EXPECT_GT(WindowRect(main->GetPanes().GetFixedWindow(pane)).Height(), 40) << pane;
        if (messages)
            Save(main, "korvalis-image-info-at-start.png");
    }

    // The user closes the page and scrolls the panel's pages on with the wheel; F3 (Image Info)
    // opens the page again and brings all of it into view.
    ClickCaption(*panel, ToolsPanel::pageImageInfo);
    ASSERT_FALSE(panel->IsPaneExpanded(ToolsPanel::pageImageInfo));
    QWidget* panelWidget = afx::detail::WidgetOf(panel->m_hWnd);
    ASSERT_NE(panelWidget, nullptr);
    const QPoint at(20, panel->GetCaptionRect(ToolsPanel::pageImageInfo).CenterPoint().y);
    for (int i = 0; i < 10; ++i)
    {
        QWheelEvent wheel(QPointF(at), QPointF(panelWidget->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(panelWidget, &wheel);
        afx::PumpPending();
    }
    ASSERT_LE(panel->GetCaptionRect(ToolsPanel::pageImageInfo).bottom, 0) << "the page's caption out of sight";
    main->SetFocus();
    afx::PumpPending();
    test::PressKey(app, *main, Qt::Key_F3);
    settle();
    EXPECT_TRUE(panel->IsPaneExpanded(ToolsPanel::pageImageInfo));
    EXPECT_TRUE(info->IsWindowVisible());
    EXPECT_TRUE(Inside(WindowRect(info), WindowRect(panel)))
        << Text(WindowRect(info)) << " in " << Text(WindowRect(panel));
    Exit(app);
}

TEST_F(FirstStart, AFileOpenedFromTheCommandLineIsARecentFileThatOpensAgain)
{
    const std::string file = samples + "/flir.fff";
    // The items of the File menu as it opens, with nothing chosen (or the command given).
    const auto fileMenu = [](KorvalisApp& app, UINT choose)
    {
        test::ModalScript script;
        script.PopupMenu(choose);
        test::ClickMenuBarTitle(*dynamic_cast<CMainFrame*>(app.m_pMainWnd), "File");
        afx::PumpPending();
        return script.Requests().empty() ? std::vector<afx::ModalMenuItem>() : script.Requests()[0].menuItems;
    };
    const auto recent = [](const std::vector<afx::ModalMenuItem>& items)
    {
        std::vector<std::string> entries;
        for (const afx::ModalMenuItem& item : items)
            if (item.id >= 57616 && item.id <= 57631)
                entries.push_back(std::string(item.text.GetString()) + (item.enabled ? "" : " (greyed)"));
        return entries;
    };
    {
        // A first start without a file: the File menu keeps its placeholder, greyed.
        KorvalisApp app;
        ASSERT_TRUE(Start(app, ""));
        EXPECT_EQ(recent(fileMenu(app, 0)), std::vector<std::string>{"Recent File (greyed)"});
        Exit(app);
    }
    {
        KorvalisApp app;
        ASSERT_TRUE(Start(app, file));
        const std::vector<std::string> entries = recent(fileMenu(app, 0));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].rfind("&1 ", 0), 0u) << entries[0];
        EXPECT_NE(entries[0].find("flir.fff"), std::string::npos) << entries[0];
        Exit(app);
    }
    // The next start offers it, and choosing it opens the file.
    KorvalisApp app;
    ASSERT_TRUE(Start(app, ""));
    ASSERT_EQ(app.GetThermoDoc(), nullptr);
    fileMenu(app, 57616);
    afx::PumpPending();
    ThermoDoc* doc = app.GetThermoDoc();
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->GetThermo(), nullptr);
    EXPECT_NE(std::string(doc->GetImagePath().GetString()).find("flir.fff"), std::string::npos);
    Exit(app);
}

TEST_F(FirstStart, TheAnalysisOfACamerasFileIsKeptBesideItAndComesBackWithIt)
{
    const std::string camera = samples + "/flir_camera.jpg";
    const auto bytes = [](const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string before = bytes(camera);
    ASSERT_FALSE(before.empty());
    KorvalisApp app;
    ASSERT_TRUE(Start(app, camera));
    auto* main = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    ThermoDoc* doc = app.GetThermoDoc();
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<ThermoView*>(doc->GetView());
    ASSERT_NE(view, nullptr);

    // A spot put on the picture with the spot tool.
    main->SendMessage(WM_COMMAND, 33518, 0);
    afx::PumpPending();
    QWidget* viewWidget = afx::detail::WidgetOf(view->m_hWnd);
    ASSERT_NE(viewWidget, nullptr);
    QTest::mouseClick(viewWidget, Qt::LeftButton, Qt::NoModifier, QPoint(120, 100));
    afx::PumpPending();
    ASSERT_TRUE(doc->IsModified());
    const size_t objects = doc->GetAnalysisObjects()->GetObjects().size();
    ASSERT_GT(objects, 0u);

    // File › Open of the next file: the question is about the analysis, and Yes keeps it beside
    // the picture.
    std::vector<CString> questions;
    const afx::ModalHook previous = afx::SetModalHook(
        [&](const afx::ModalRequest& request, afx::ModalAnswer& answer)
        {
            if (request.kind == afx::ModalKind::FileDialog)
            {
                answer.result = IDOK;
                answer.paths = {CString((samples + "/flir.fff").c_str())};
                return true;
            }
            questions.push_back(request.text);
            answer.result = request.kind == afx::ModalKind::MessageBox ? IDYES : IDOK;
            return true;
        });
    main->SendMessage(WM_COMMAND, 57601, 0);
    afx::PumpPending();
    afx::SetModalHook(previous);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(std::string(questions[0].GetString()).find("analysis collection of 'flir_camera.jpg'"), std::string::npos)
        << questions[0].GetString();
    EXPECT_EQ(before, bytes(camera)) << "the camera's file is as it was";
    EXPECT_TRUE(std::filesystem::exists(samples + "/flir_camera.clt")) << "the analysis is kept beside it";
    ASSERT_NE(app.GetThermoDoc(), nullptr);
    EXPECT_NE(std::string(app.GetThermoDoc()->GetImagePath().GetString()).find("flir.fff"), std::string::npos);
    Exit(app);

    // Opened again, the picture comes with the analysis kept beside it, unmodified.
    KorvalisApp again;
    ASSERT_TRUE(Start(again, camera));
    ThermoDoc* reopened = again.GetThermoDoc();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetAnalysisObjects()->GetObjects().size(), objects);
    EXPECT_FALSE(reopened->IsModified());
    Exit(again);
}

TEST_F(FirstStart, TheNameBoxShowsEachSequenceFramesOwnNameReadably)
{
    KorvalisApp app;
    ASSERT_TRUE(Start(app, samples + "/sequence.irs"));
    auto* main = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    CXTPToolBar* bar = main->GetCommandBars()->GetToolBar(CMainFrame::kOfflineBar);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsVisible());
    auto* box = dynamic_cast<CXTPControlEdit*>(bar->GetControls()->FindControl(33521));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->GetEnabled()) << "a field to read, not to type in";
    EXPECT_EQ(CString("sequence.irs [1]"), box->GetEditText());
    // Sequence › Next: the box names the frame on show.
    main->SendMessage(WM_COMMAND, 32857, 0);
    afx::PumpPending();
    EXPECT_EQ(CString("sequence.irs [2]"), box->GetEditText());

    // Its text is drawn as text, not greyed out like a button that cannot be pressed.
    QApplication::processEvents();
    QWidget* widget = afx::detail::WidgetOf(bar->m_hWnd);
    ASSERT_NE(widget, nullptr);
    const QImage picture = widget->grab().toImage();
    CRect inside = box->GetRect();
    inside.DeflateRect(3, 3);
    int darkest = 255;
    for (int y = inside.top; y < inside.bottom && y < picture.height(); ++y)
        for (int x = inside.left; x < inside.right && x < picture.width(); ++x)
            darkest = std::min(darkest, qGray(picture.pixel(x, y)));
    EXPECT_LT(darkest, 100);
    Save(bar, "korvalis-name-box-sequence.png");
    Exit(app);
}

TEST_F(FirstStart, TheCameraPagesButtonsLieInsideTheToolsPanel)
{
    KorvalisApp app;
    ASSERT_TRUE(Start(app, ""));
    ToolsPanel* panel = Panel(app);
    ASSERT_NE(panel, nullptr);
    CameraLinkStatusDialog* page = panel->GetCameraLinkStatusDialog();
    ASSERT_NE(page, nullptr);
    const CRect shown = WindowRect(panel);
    // Connect, Start/Stop and Hold/Resume side by side, Controls and Change below them: all of
    // them whole at the pane's default width, also those shown only while a camera is connected.
    for (UINT id :
         {CameraLinkStatusDialog::kConnect, CameraLinkStatusDialog::kStartStop, CameraLinkStatusDialog::kHoldResume,
          CameraLinkStatusDialog::kControls, CameraLinkStatusDialog::kChange})
    {
        CWnd* button = page->GetDlgItem(static_cast<int>(id));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_TRUE(Inside(WindowRect(button), shown))
            << id << ": " << Text(WindowRect(button)) << " in " << Text(shown);
    }
    Exit(app);
}

namespace
{
// The workspace's client area in screen coordinates: where its child windows stand.
CRect WorkspaceRect(KorvalisApp& app)
{
    const HWND workspace = dynamic_cast<CMDIFrameWnd*>(app.m_pMainWnd)->m_hWndMDIClient;
    CRect r;
    ::GetClientRect(workspace, &r);
    ::MapWindowPoints(workspace, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The least ink of the three buttons of a maximised child in the menu bar, read back from its pixels.
int MenuBarButtonsInk(CMainFrame& main)
{
    CXTPMenuBar* bar = main.GetCommandBars()->GetMenuBar();
    return bar ? test::MdiButtonsInk(main, *bar) : -1;
}

// A click of the mouse at a point of the window (window coordinates).
void ClickWindow(CWnd* window, CPoint at)
{
    ASSERT_TRUE(test::ClickWindowAt(window->m_hWnd, at));
    QApplication::processEvents();
}

CPoint CaptionButtonCentre(MdiChildFrame* frame, int hit)
{
    const CRect window = WindowRect(frame);
    for (const MdiChildFrame::CaptionButton& b : frame->GetCaptionButtons(CRect(0, 0, window.Width(), window.Height())))
        if (b.hit == hit)
            return b.rect.CenterPoint();
    return CPoint(-1, -1);
}
} // namespace

// The 3D view of the picture on show comes up whole inside the workspace beside the panes of a first
// start: its caption buttons are never under the Scale pane.
TEST_F(FirstStart, The3DViewOpensWhollyInsideTheWorkspace)
{
    KorvalisApp app;
    ASSERT_TRUE(Start(app, samples + "/flir.fff"));
    auto* main = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    ASSERT_NE(main, nullptr);
    CWnd* scale = main->GetPanes().GetFixedWindow(MainFramePanes::paneScale);
    ASSERT_TRUE(scale && scale->IsWindowVisible());
    main->SendMessage(WM_COMMAND, 33646, 0);
    afx::PumpPending();
    QApplication::processEvents();
    KaloImage3DWindow* window = KaloImage3DWindow::GetOpenWindow();
    ASSERT_NE(window, nullptr);
    const CRect shown = WindowRect(window), workspace = WorkspaceRect(app);
    EXPECT_TRUE(Inside(shown, workspace)) << Text(shown) << " in " << Text(workspace);
    CRect common;
    EXPECT_FALSE(common.IntersectRect(shown, WindowRect(scale))) << "clear of the Scale pane";
    Save(main, "korvalis-3d-view-in-the-workspace.png");
    Exit(app);
}

// A file the program recognises but cannot read, opened over a FLIR picture through File › Open and
// through the desktop: the refusal is said and the picture stays on show with its window.
TEST_F(FirstStart, ARefusedFileKeepsThePictureOnShow)
{
    // The camera's data with raw pixels in a coding no reader of raw data knows, as a file of its own
    // (a camera's sequence) and inside a camera JPEG (a picture without readable thermal data).
    test::FffSpec unreadable;
    unreadable.width = 64;
    unreadable.height = 48;
    unreadable.rawSubtype = 5;
    const std::vector<uint8_t> fff = test::BuildFff(unreadable);
    const std::string sequence = samples + "/SampleCSQ.csq", photo = samples + "/no_thermal_data.jpg";
    const auto write = [](const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    write(sequence, fff);
    write(photo, test::WrapFffInJpeg(fff, 60000, {}, test::JpegOfColour(64, 48, 90, 120, 200)));

    KorvalisApp app;
    const std::string shownFile = samples + "/flir_camera.jpg";
    ASSERT_TRUE(Start(app, shownFile));
    ThermoDoc* doc = app.GetThermoDoc();
    ASSERT_TRUE(doc && doc->GetThermo() && doc->GetFrame());
    CFrameWnd* frame = doc->GetFrame();
    const CRect place = WindowRect(frame);
    for (const std::string& refused : {sequence, photo})
    {
        SCOPED_TRACE(refused);
        std::vector<std::string> boxes;
        const afx::ModalHook previous = afx::SetModalHook(
            [&](const afx::ModalRequest& request, afx::ModalAnswer& answer)
            {
                answer.result = IDOK;
                if (request.kind == afx::ModalKind::FileDialog)
                    answer.paths = {CString(refused.c_str())};
                else
                    boxes.push_back(request.text.GetString());
                return true;
            });
        app.m_pMainWnd->SendMessage(WM_COMMAND, 57601, 0);
        afx::PumpPending();
        EXPECT_EQ(boxes, std::vector<std::string>{"The format of selected images is not recognized."});
        boxes.clear();
        EXPECT_EQ(nullptr, app.OpenDocumentFile(refused.c_str())) << "the desktop's open says it failed";
        afx::PumpPending();
        EXPECT_EQ(boxes, std::vector<std::string>{"The format of selected images is not recognized."});
        afx::SetModalHook(previous);

        ASSERT_EQ(doc, app.GetThermoDoc()) << "the document stays";
        ASSERT_NE(nullptr, doc->GetThermo());
        EXPECT_EQ(CString(shownFile.c_str()), doc->GetImagePath());
        EXPECT_EQ(1, doc->GetImageSequence()->GetFrameCount());
        EXPECT_EQ(frame, doc->GetFrame());
        EXPECT_TRUE(frame->IsWindowVisible());
        EXPECT_EQ(place, WindowRect(frame));
    }
    Exit(app);
}

// Minimise does what its button says: the photo over a maximised picture goes to its icon place at the
// bottom of the workspace, where its icon covers the picture, so the menu bar offers no buttons that would
// close the hidden set; a click on the icon brings the photo back. Window › Minimise All puts every window
// at an icon place of its own.
TEST_F(FirstStart, MinimiseTakesEachWindowToItsIconPlaceInTheWorkspace)
{
    KorvalisApp app;
    ASSERT_TRUE(Start(app, samples + "/flir_camera_photo.jpg"));
    auto* main = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    ThermoDoc* doc = app.GetThermoDoc();
    ASSERT_TRUE(main && doc && doc->GetFrame());
    PreviewPictureWindow* photo = FindPreviewPictureWindow(PreviewPictureWindow::KindVisual);
    ASSERT_NE(photo, nullptr);
    CFrameWnd* frame = doc->GetFrame();
    main->MDIMaximize(frame);
    afx::PumpPending();
    // The photo on top of the maximised picture, the picture active.
    ::SetWindowPos(photo->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    afx::PumpPending();
    ASSERT_TRUE(frame->IsZoomed());
    ASSERT_EQ(main->MDIGetActive(), frame);
    EXPECT_EQ(MenuBarButtonsInk(*main), 0) << "the photo covers the picture";
    const CRect photoPlace = WindowRect(photo), workspace = WorkspaceRect(app);

    const CPoint minimise = CaptionButtonCentre(photo, MdiChildFrame::HitMinimize);
    ASSERT_GE(minimise.x, 0);
    ClickWindow(photo, minimise);
    ASSERT_TRUE(photo->IsIconic());
    const CRect icon = WindowRect(photo);
    EXPECT_TRUE(Inside(icon, workspace)) << Text(icon);
    EXPECT_EQ(workspace.bottom, icon.bottom) << "at the bottom of the workspace";
    EXPECT_EQ(workspace.left, icon.left);
    EXPECT_LT(icon.Height(), 40);
    EXPECT_EQ(::GetWindow(dynamic_cast<CMDIFrameWnd*>(main)->m_hWndMDIClient, GW_CHILD), photo->m_hWnd);
    EXPECT_TRUE(frame->IsZoomed());
    EXPECT_EQ(xtp::detail::MaximizedMdiChild(*main->GetCommandBars()->GetMenuBar()), nullptr);
    EXPECT_EQ(MenuBarButtonsInk(*main), 0) << "no buttons that would close the set under the icon";
    Save(main, "korvalis-minimised-photo-over-the-maximised-picture.png");

    // A click on the icon: the photo is back where it was, over the picture.
    ClickWindow(photo, CPoint(30, icon.Height() / 2));
    EXPECT_FALSE(photo->IsIconic());
    EXPECT_EQ(photoPlace, WindowRect(photo));
    EXPECT_TRUE(frame->IsZoomed());
    EXPECT_EQ(main->MDIGetActive(), frame);

    // Window › Minimise All: every window at a place of its own along the bottom of the workspace.
    main->SendMessage(WM_COMMAND, 343, 0);
    afx::PumpPending();
    QApplication::processEvents();
    std::vector<CRect> icons;
    for (HWND h = ::GetWindow(dynamic_cast<CMDIFrameWnd*>(main)->m_hWndMDIClient, GW_CHILD); h;
         h = ::GetWindow(h, GW_HWNDNEXT))
        if (::IsWindowVisible(h) && (::GetWindowLong(h, GWL_EXSTYLE) & WS_EX_MDICHILD))
        {
            EXPECT_TRUE(::GetWindowLong(h, GWL_STYLE) & WS_MINIMIZE);
            CRect r;
            ::GetWindowRect(h, &r);
            EXPECT_TRUE(Inside(r, workspace)) << Text(r);
            EXPECT_EQ(workspace.bottom, r.bottom);
            for (const CRect& other : icons)
            {
                CRect common;
                EXPECT_FALSE(common.IntersectRect(r, other)) << Text(r) << " / " << Text(other);
            }
            icons.push_back(r);
        }
    EXPECT_EQ(2u, icons.size());
    EXPECT_EQ(MenuBarButtonsInk(*main), 0);
    Save(main, "korvalis-minimise-all.png");
    Exit(app);
}
