// The thermogram frame as an MDI child of a main frame, shown offscreen: its status panes, the
// first place it takes, tool commands routed through it, and the close protocol.
#include "korvalis/document/ThermoFrame.h"
#include "korvalis/document/AnaTool.h"

#include "afx/MDIFrameWnd.h"
#include "afx/MultiDocTemplate.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/ImageTransform.h"
#include "basalt/ScreenDPIInfo.h"
#include "kalo/core/DialogTemperatureScale.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/TemperatureUnit.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/ThermoCommandTarget.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocWatch.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/document/tests/view/ViewMainFrame.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/ZoomComboAdapter.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"
#include "xtp/StatusBar.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace quarnet;
using quarnet::testing::GradientImage;

namespace
{
class FrameTestApp : public CWinApp
{
public:
    FrameTestApp() : CWinApp("ThermoFrameTest") {}
};

struct FrameFixture : test::ViewTestApp<FrameTestApp>, test::ViewMainFrame
{
    FrameFixture() : test::ViewMainFrame(app, {false, false, 1400, 1000}) {}
};
} // namespace

TEST(ThermoFrameWindow, StatusPanesShowThePixelUnderTheCursorAndThePlaceFitsTheImage)
{
    FrameFixture f;
    ASSERT_NE(f.doc, nullptr);
    CXTPStatusBar* bar = f.frame->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(5, bar->GetCount());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ThermoFrame::kIndicators[i], bar->GetItemID(i));
    EXPECT_NE(0u, bar->GetPaneStyle(1) & SBPS_STRETCH);
    EXPECT_LT(bar->GetPaneWidth(3), bar->GetPaneWidth(4)) << "widths follow the sample texts";
    // The "Analysis" bar: its label and zoom box are made as the frame asks.
    ASSERT_NE(nullptr, f.frame->GetCommandBars());
    CXTPToolBar* analysis = f.frame->GetCommandBars()->GetToolBar(ThermoFrame::kAnalysisBarId);
    ASSERT_NE(nullptr, analysis);
    EXPECT_EQ(CString("Analysis"), analysis->GetTitle());
    ASSERT_NE(nullptr, f.frame->GetMaximumLabel());
    EXPECT_EQ(xtpControlLabel, f.frame->GetMaximumLabel()->GetType());
    CXTPControl* zoomBox = analysis->GetControls()->FindControl(33508);
    ASSERT_NE(nullptr, zoomBox);
    EXPECT_EQ(xtpControlComboBox, zoomBox->GetType());
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(bar->GetPaneText(i).IsEmpty()) << i;

    f.doc->ShowLiveImage(GradientImage::Make(320, 240), 1);
    afx::PumpPending();
    // The frame was made before the image here: it makes its first place once the image is on
    // show (message 16), for the image's own size rather than the placeholder's.
    EXPECT_TRUE(f.frame->IsPlaced());
    // The first place: standard zoom (200 % for 320 x 240), not fitted, at the MDI client's top-left.
    EXPECT_TRUE(f.frame->IsPlaced());
    EXPECT_EQ(200, f.doc->GetDisplay().GetZoomPercent());
    FramePlace place;
    ASSERT_TRUE(f.frame->GetPlace(place));
    EXPECT_EQ(0, place.rect.left);
    EXPECT_EQ(0, place.rect.top);
    EXPECT_DOUBLE_EQ(1.0, place.dParam3);
    EXPECT_EQ(0.0, place.dParam2);
    CRect client;
    f.view->GetClientRect(&client);
    EXPECT_GE(client.Width(), 640);
    EXPECT_GE(client.Height(), 480);
    // The frame is the client area grown by the frame and the status bar, then by a tenth on
    // each side: its width and height are 1.2 times that (up to rounding).
    CRect frameRect(place.rect), viewRect, barRect;
    f.view->GetWindowRect(&viewRect);
    bar->GetWindowRect(&barRect);
    EXPECT_GE(barRect.top, viewRect.bottom) << "the status bar lies below the view";
    EXPECT_EQ(viewRect.left, barRect.left);
    EXPECT_NEAR(frameRect.Width() - frameRect.Width() / 1.2, 640 * 0.2, 20);

    f.frame->ShowPixelInfo(f.doc, CPoint(5, 7), true);
    EXPECT_NE(-1, bar->GetPaneText(1).Find(" - (5; 7)")) << bar->GetPaneText(1).GetString();
    CThermo* thermo = f.doc->GetThermo();
    thermo->m_presence |= CThermo::pfDateTime;
    thermo->m_dateTime = 45000.5;
    f.frame->ShowImageTimestamp(thermo);
    CString date, time;
    ImageTimestampDisplayString(thermo, &date, &time);
    EXPECT_FALSE(date.IsEmpty());
    EXPECT_EQ(date, bar->GetPaneText(3));
    EXPECT_EQ(time, bar->GetPaneText(4));
    afx::PumpPending();
    if (QWidget* w = afx::detail::WidgetOf(f.main->m_hWnd))
    {
        std::filesystem::create_directories(QUARNET_GALLERY_DIR);
        EXPECT_TRUE(w->grab().toImage().save(QString(QUARNET_GALLERY_DIR) + "/thermo-frame.png", "PNG"));
    }
    EXPECT_NE(static_cast<COLORREF>(-1), f.frame->GetSwatchColor());
    // The maximum label follows the document's idle message after a picture change.
    f.doc->SendAppMessage(AppMsg::IdleAfterPresent, 0, nullptr);
    EXPECT_EQ(0, f.frame->GetMaximumLabel()->GetCaption().Find("Maximum: "))
        << f.frame->GetMaximumLabel()->GetCaption().GetString();
    f.frame->ShowPixelInfo(f.doc, CPoint(0, 0), false);
    EXPECT_TRUE(bar->GetPaneText(1).IsEmpty());
    EXPECT_EQ(static_cast<COLORREF>(-1), f.frame->GetSwatchColor());

    // A stored place asking for far more than the largest zoom gets the largest the display has.
    place.dParam3 = 100.0;
    place.dParam2 = 0.0;
    f.frame->ApplyPlace(place);
    EXPECT_EQ(f.doc->GetDisplay().GetMaxZoomPercent(), f.doc->GetDisplay().GetZoomPercent());
    // Fit-to-window comes from bit 0 of dParam2.
    place.dParam2 = 3.0;
    f.frame->ApplyPlace(place);
    EXPECT_TRUE(f.view->IsFitToWindow());
}

TEST(ThermoFrameWindow, ToolCommandsReachTheToolSet)
{
    FrameFixture f;
    ASSERT_NE(f.frame, nullptr);
    f.frame->SendMessage(WM_COMMAND, 31, 0);
    EXPECT_EQ(31u, f.frame->GetToolSet().GetCurrentTool()->GetKind());
    f.frame->SendMessage(WM_COMMAND, AnaToolGroupProfile::kCommandId, 0);
    EXPECT_EQ(42u, f.frame->GetToolSet().GetCurrentTool()->GetKind());
    f.frame->SendMessage(WM_COMMAND, AnaToolGroupProfile::kCommandId, 0);
    EXPECT_EQ(31u, f.frame->GetToolSet().GetCurrentTool()->GetKind());
    f.frame->SendMessage(WM_COMMAND, 33532, 0);
    auto* profiles =
        dynamic_cast<AnaToolGroupProfile*>(f.frame->GetToolSet().FindGroup(AnaToolGroupProfile::kCommandId));
    ASSERT_NE(nullptr, profiles);
    EXPECT_TRUE(profiles->GetOnImageProfiles());
}

TEST(ThermoFrameWindow, MaximisingMarksModifiedAndClosingWithoutSavingAsksNothing)
{
    FrameFixture f;
    ASSERT_NE(f.doc, nullptr);
    f.doc->ShowLiveImage(GradientImage::Make(32, 24), 1);
    afx::PumpPending();
    // Maximising and restoring mark the document modified (the state is part of the stored place).
    f.doc->SetModifiedFlag(FALSE);
    f.frame->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE | 2, 0);
    EXPECT_TRUE(f.doc->IsModified());
    f.doc->SetModifiedFlag(FALSE);
    f.frame->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(f.doc->IsModified());
    EXPECT_FALSE(f.frame->IsClosingWithoutSaving());

    test::ModalScript script; // no prompt may appear
    f.frame->RequestCloseWithoutSaving();
    afx::PumpPending();
    EXPECT_EQ(nullptr, f.main->MDIGetActive());
}

TEST(ThermoFrameWindow, ZoomBoxAppliesItsEntriesToTheView)
{
    FrameFixture f;
    ASSERT_NE(f.doc, nullptr);
    CZoomComboAdapter* adapter = f.frame->GetZoomBoxAdapter();
    ASSERT_NE(nullptr, adapter) << "the zoom box is made while the document exists";
    CXTPToolBar* analysis = f.frame->GetCommandBars()->GetToolBar(ThermoFrame::kAnalysisBarId);
    auto* combo = dynamic_cast<CXTPControlComboBox*>(analysis->GetControls()->FindControl(ThermoFrame::kZoomBoxId));
    ASSERT_EQ(combo, adapter->GetComboBox());
    EXPECT_TRUE(combo->GetDropDownListStyle());
    EXPECT_GT(combo->GetWidth(), 0);
    EXPECT_GT(adapter->GetListWidth(), combo->GetWidth());

    f.doc->ShowLiveImage(GradientImage::Make(320, 240), 1);
    afx::PumpPending();
    f.frame->PlaceInitially();
    adapter->FillLevels();
    ASSERT_GE(combo->GetCount(), 3);
    EXPECT_EQ(CString("Auto"), combo->GetLBText(0));
    EXPECT_EQ(CZoomComboAdapter::kAutoItem, adapter->GetItemData(0));
    EXPECT_EQ(CString("Standard"), combo->GetLBText(1));
    EXPECT_EQ(CZoomComboAdapter::kStandardItem, adapter->GetItemData(1));
    int hundred = -1;
    for (int i = 2; i < combo->GetCount(); ++i)
    {
        const int level = ThermoDocDisplay::GetZoomLevel(adapter->GetItemData(i) - 1);
        CString text;
        text.Format("%i%%", level);
        EXPECT_EQ(text, combo->GetLBText(i)) << i;
        EXPECT_TRUE(f.doc->GetDisplay().ZoomLevelFits(level)) << level;
        if (level == 100)
            hundred = i;
    }
    ASSERT_NE(-1, hundred);

    // "Auto" hands the zoom to the view's fit-to-window mode.
    f.doc->SetModifiedFlag(FALSE);
    f.view->SetFitToWindow(false);
    f.doc->GetDisplay().SetZoomPercent(300);
    adapter->ShowZoom(f.doc);
    combo->SetCurSel(0);
    f.frame->SendMessage(WM_COMMAND, ThermoFrame::kZoomBoxId, 0);
    EXPECT_TRUE(f.view->IsFitToWindow());
    // The box sets no percentage of its own (its text says 300 %): the zoom is the view's fit.
    const int fitted = f.doc->GetDisplay().GetZoomPercent();
    EXPECT_NE(300, fitted);
    f.view->FitZoomToWindow();
    EXPECT_EQ(fitted, f.doc->GetDisplay().GetZoomPercent());
    EXPECT_TRUE(f.doc->IsModified());
    // A level sets that zoom, and the box shows the new zoom when the transform announces it.
    combo->SetCurSel(hundred);
    f.frame->SendMessage(WM_COMMAND, ThermoFrame::kZoomBoxId, 0);
    EXPECT_FALSE(f.view->IsFitToWindow());
    EXPECT_EQ(100, f.doc->GetDisplay().GetZoomPercent());
    afx::PumpPending();
    EXPECT_EQ(CString("100%"), combo->GetEditText());
    // "Standard" is the standard zoom of the image size (200 % for 320 x 240).
    combo->SetCurSel(1);
    f.frame->SendMessage(WM_COMMAND, ThermoFrame::kZoomBoxId, 0);
    EXPECT_EQ(f.doc->GetDisplay().GetStandardZoomPercent(), f.doc->GetDisplay().GetZoomPercent());
    EXPECT_EQ(200, f.doc->GetDisplay().GetZoomPercent());
}

TEST(ThermoFrameWindow, ASavedCollectionBringsBackThePlaceOrientationAndZoom)
{
    FrameFixture f;
    ASSERT_NE(f.doc, nullptr);
    f.doc->ShowLiveImage(GradientImage::Make(320, 240), 1);
    afx::PumpPending();
    f.frame->PlaceInitially();
    // Turned a quarter right, at 300 % (the standard zoom being 200 %), somewhere on the screen.
    f.frame->SendMessage(WM_COMMAND, ID_THERMO_ROTATE_RIGHT, 0);
    afx::PumpPending();
    FramePlace chosen;
    chosen.rect = CRect(40, 30, 700, 560);
    chosen.dParam3 = 1.5;
    chosen.nParam1 = 30;
    chosen.nParam2 = 20;
    f.frame->ApplyPlace(chosen);
    afx::PumpPending();
    const ImageTransform turned = *f.doc->GetTransform();
    ASSERT_FALSE(turned.IsIdentityMatrix());
    ASSERT_EQ(300, f.doc->GetDisplay().GetZoomPercent());
    FramePlace saved;
    ASSERT_TRUE(f.frame->GetPlace(saved));
    const std::string path = f.root.Path() + "/placed.clt";
    ASSERT_TRUE(f.doc->GetCollection()->SaveToText(path.c_str(), true));

    // Back to the original orientation, another zoom and another place; then the collection.
    f.frame->SendMessage(WM_COMMAND, ID_THERMO_ROTATE_LEFT, 0);
    FramePlace other;
    other.rect = CRect(0, 0, 500, 400);
    other.dParam3 = 0.5;
    f.frame->ApplyPlace(other);
    afx::PumpPending();
    ASSERT_TRUE(f.doc->GetTransform()->IsIdentityMatrix());
    ASSERT_TRUE(f.doc->GetCollection()->LoadFromText(path.c_str()))
        << f.doc->GetCollection()->GetLastError().GetString();
    afx::PumpPending();
    const ImageTransform* read = f.doc->GetTransform();
    EXPECT_EQ(turned.m_m11, read->m_m11);
    EXPECT_EQ(turned.m_m12, read->m_m12);
    EXPECT_EQ(turned.m_m21, read->m_m21);
    EXPECT_EQ(turned.m_m22, read->m_m22);
    EXPECT_EQ(turned.m_offset, read->m_offset);
    EXPECT_EQ(300, f.doc->GetDisplay().GetZoomPercent());
    FramePlace place;
    ASSERT_TRUE(f.frame->GetPlace(place));
    EXPECT_EQ(saved.rect, place.rect);
    EXPECT_EQ(saved.nParam1, place.nParam1);
    EXPECT_EQ(saved.nParam2, place.nParam2);
    EXPECT_FALSE(f.view->IsFitToWindow());
}

TEST(ThermoFrameWindow, ToolGroupButtonsOpenTheirPopupsAndShowTheChosenTool)
{
    FrameFixture f;
    ASSERT_NE(f.frame, nullptr);
    CXTPToolBar* analysis = f.frame->GetCommandBars()->GetToolBar(ThermoFrame::kAnalysisBarId);
    ASSERT_NE(nullptr, analysis);
    // Each group button opens the group's tools first, then the group's own commands.
    const struct
    {
        UINT group;
        std::vector<int> items;
    } kGroups[] = {
        {AnaToolGroupSelect::kCommandId, {42, 33515, 33516, 33517, 371, 373}},
        {AnaToolGroupSpot::kCommandId, {33518, 33531, 33519, 374}},
        {AnaToolGroupProfile::kCommandId, {30, 31, 32, 33, 34, 33532, 375}},
        {AnaToolGroupHistogram::kCommandId, {38, 39, 40, 41, 376}},
        {AnaToolGroupMeasure::kCommandId, {43, 44, 45, 46, 47, 377, 378}},
        {AnaToolGroupDraw::kCommandId, {228, 222, 225, 226, 379}},
    };
    for (const auto& g : kGroups)
    {
        CXTPControl* button = analysis->GetControls()->FindControl(static_cast<int>(g.group));
        ASSERT_NE(nullptr, button) << g.group;
        EXPECT_EQ(xtpControlSplitButtonPopup, button->GetType()) << g.group;
        CXTPCommandBar* popup = button->GetCommandBar();
        ASSERT_NE(nullptr, popup) << g.group;
        std::vector<int> ids;
        for (int i = 0; i < popup->GetControls()->GetCount(); ++i)
        {
            CXTPControl* item = popup->GetControls()->GetAt(i);
            ids.push_back(item->GetID());
            EXPECT_EQ(xtpControlButton, item->GetType()) << item->GetID();
            EXPECT_FALSE(item->GetCaption().IsEmpty()) << item->GetID();
            EXPECT_EQ(-1, item->GetCaption().Find('_')) << "translated: " << item->GetCaption().GetString();
        }
        EXPECT_EQ(g.items, ids) << g.group;
    }
    EXPECT_EQ(-1, ThermoFrame::ToolGroupMenuPosition(33468));

    // The Lines button shows the line tool last chosen; a second click returns to selection and a
    // third chooses that tool again.
    CXTPControl* lines = analysis->GetControls()->FindControl(static_cast<int>(AnaToolGroupProfile::kCommandId));
    f.frame->SendMessage(WM_COMMAND, 33, 0);
    EXPECT_EQ(33, lines->GetIconId());
    f.frame->SendMessage(WM_COMMAND, AnaToolGroupProfile::kCommandId, 0);
    EXPECT_EQ(42u, f.frame->GetToolSet().GetCurrentTool()->GetKind());
    EXPECT_EQ(33, lines->GetIconId());
    f.frame->SendMessage(WM_COMMAND, AnaToolGroupProfile::kCommandId, 0);
    EXPECT_EQ(33u, f.frame->GetToolSet().GetCurrentTool()->GetKind());
}

TEST(ThermoFrameWindow, TitlesOfProjectFramesFollowTheCurrentProject)
{
    FrameFixture f;
    ASSERT_NE(f.doc, nullptr);
    ProjectManager::ReleaseInstance();
    ProjectManager::Instance().CreateProject("roof", "");
    // A frame that is no file of its own belongs to the acquisition project.
    CRefcountPtr<CPreloadImage> live = GradientImage::Make(32, 24);
    f.doc->ShowLiveImage(live, 1);
    afx::PumpPending();
    const CString name = live->GetFileName();
    EXPECT_EQ("/roof/" + name + " - [Image]", f.doc->GetTitle());
    // The frame hears the change of project and retitles its document.
    ProjectManager::Instance().CreateProject("cellar", "");
    EXPECT_EQ("/cellar/" + name + " - [Image]", f.doc->GetTitle());
    EXPECT_EQ(CString("x - /cellar/"), ProjectManager::Instance().AppendProjectToTitle("x", true));
    // A closed frame is no longer told.
    f.frame->RequestCloseWithoutSaving();
    afx::PumpPending();
    ProjectManager::Instance().CreateProject("attic", "");
    ProjectManager::ReleaseInstance();
}

namespace
{
class IdleSender : public AppMessageSender
{
};

class Count39 : public AppMessageSubscriber
{
public:
    explicit Count39(ThermoDoc* doc) : AppMessageSubscriber(2), m_doc(doc) {}
    void OnAppMessage(const AppMessage& m) override
    {
        if (m.code == AppMsg::IdleAfterPresent && m.source == static_cast<AppMessageSender*>(m_doc))
            ++count;
    }
    int count = 0;

private:
    ThermoDoc* m_doc;
};
} // namespace

TEST(ThermoFrameWindow, TwoPictureChangesBeforeIdleGiveOneMaximumUpdate)
{
    FrameFixture f;
    ASSERT_NE(f.doc, nullptr);
    Count39 seen(f.doc);
    IdleSender app;
    ASSERT_EQ(1, f.doc->ShowLiveImage(GradientImage::Make(32, 24), 1));
    ASSERT_EQ(1, f.doc->ShowLiveImage(GradientImage::Make(40, 30), 1));
    EXPECT_EQ(0, seen.count) << "nothing before the idle moment";
    app.SendAppMessage(AppMsg::Idle, 0, nullptr);
    EXPECT_EQ(1, seen.count);
    app.SendAppMessage(AppMsg::Idle, 1, nullptr);
    EXPECT_EQ(1, seen.count) << "nothing changed since";

    CThermo* thermo = f.doc->GetThermo();
    double lo = 0, hi = 0;
    ASSERT_TRUE(thermo->CalculateMinMax(lo, hi, 1));
    double maximum = 0;
    EXPECT_DOUBLE_EQ(lo, f.doc->GetWatch()->GetExtremes(&maximum));
    EXPECT_DOUBLE_EQ(hi, maximum);
    EXPECT_EQ(CString("Maximum: ") + T2SU(thermo, hi, -1, 1), f.frame->GetMaximumLabel()->GetCaption());
}

TEST(ThermoFrameWindow, TheScalePaneShowsTheDocumentsScale)
{
    FrameFixture f;
    ASSERT_NE(f.doc, nullptr);
    ASSERT_EQ(1, f.doc->ShowLiveImage(GradientImage::Make(64, 48), 1));
    DialogTemperatureScale pane;
    ASSERT_TRUE(pane.CreateEx(WS_EX_STATICEDGE, "KorvalisPaneWindow", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 90, 320),
                              f.main, 3));
    pane.SetPalScaleFrontEnd(f.doc->GetPalScaleFrontEnd());
    EXPECT_EQ(0, pane.GetChangeCount());
    f.doc->GetPalScale()->SetRangeType(range_full);
    EXPECT_LT(0, pane.GetChangeCount()) << "the pane hears its scale's changes";
    afx::PumpPending();
    if (QWidget* w = afx::detail::WidgetOf(pane.m_hWnd))
    {
        std::filesystem::create_directories(QUARNET_GALLERY_DIR);
        const QImage image = w->grab().toImage();
        EXPECT_TRUE(image.save(QString(QUARNET_GALLERY_DIR) + "/temperature-scale-pane.png", "PNG"));
        // The colour bar is painted: not every pixel is the white background.
        bool coloured = false;
        for (int y = 0; y < image.height() && !coloured; y += 4)
            for (int x = 0; x < image.width() && !coloured; x += 2)
                coloured = (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF && qGray(image.pixel(x, y)) > 10;
        EXPECT_TRUE(coloured);
    }
    pane.SetPalScaleFrontEnd(nullptr);
    pane.DestroyWindow();
}
