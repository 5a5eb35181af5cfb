// Pane 4 of the tools panel with maps applied to the document's image: the panels that follow
// the correction, Apply driven with Qt's own clicks, and the pane enabled while it has panels.
#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/DynamicEAByMap.h"
#include "korvalis/filters/EmisMap.h"
#include "korvalis/filters/EmisMapView.h"
#include "korvalis/filters/EmisMapViewPlace.h"
#include "korvalis/filters/tests/mapview/MapViewFixture.h"
#include "korvalis/shell/ToolsPanel.h"

#include "afx/WinApp.h"

using namespace quarnet;

namespace
{
// Follows a map from the document's emissivity filter to the panels, and from a click on Apply
// back to the filter. A map gets onto the filter through AttachMap or EmisMap, the correction
// change makes the view show its file, and Applied reads back which layers are in force. The view
// and the pane catch up while messages are handled, so the steps that change the correction or the
// document from outside are followed by a pump before anything is checked.
struct MapPaneTest : ::testing::Test
{
    void SetUp() override
    {
        InstallBasaltIntoWindowLayer();
        ASSERT_TRUE(
            host.CreateEx(0, "ToolsPanelHost", "Tools", WS_POPUP | WS_VISIBLE, CRect(0, 0, 260, 640), nullptr, 0));
        ASSERT_TRUE(panel->CreateEx(0, "ToolsPanelTest", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 260, 640), &host, 1));
        afx::PumpPending();
        view = dynamic_cast<EmisMapView*>(panel->GetPaneWindow(ToolsPanel::pageEmisMaps));
        ASSERT_NE(nullptr, view);
        // Opened last, so that the panel and its view already exist when the document takes up its
        // image.
        ASSERT_TRUE(image.Open());
    }
    void TearDown() override
    {
        panel->DestroyWindow();
        // The fixture made the panel with new and owns it: the object is deleted after its own
        // window is gone and before the host's window goes.
        delete panel;
        host.DestroyWindow();
        afx::PumpPending();
    }
    EmisMapViewPlace* Place(int kind) const { return view->GetMapPlace(kind); }
    // What applying a map file leaves behind: the map on the image's emissivity filter, then the
    // correction-changed message.
    void AttachMap(const CString& path, bool withBackground)
    {
        AnaFilterEmissivity* filter = image.doc.GetFilterList()->GetEmissivityFilterEx();
        ASSERT_NE(nullptr, filter);
        // The values are made up and need not match the file; the path is what ties this map to
        // the file the panels show. An empty second vector means no background, so callers keep
        // withBackground in step with the layers of the file.
        CRefcountPtr<IDynamicEA> map(new CDynamicEAByMap(12, std::vector<double>(12, 0.9),
                                                         withBackground ? std::vector<double>(12, 20.0)
                                                                        : std::vector<double>(),
                                                         path));
        filter->SetDynamicEA(map);
        image.doc.SendAppMessage(AppMsg::ObjectChanged, 2, nullptr);
        afx::PumpPending();
    }
    // Returns the layers in force and leaves in the member applied whether there is a map at all.
    // That member keeps its last answer, so call this again after each change before reading it.
    AppliedEmissivityMap Applied()
    {
        AppliedEmissivityMap map;
        applied = FindAppliedEmissivityMap(&image.doc, map);
        return map;
    }

    // Declared before the document and the windows, so the application object outlives them.
    CWinApp app{"MapPaneTest"};
    test::DocumentWithImage image;
    CWnd host;
    ToolsPanel* panel = new ToolsPanel;
    EmisMapView* view = nullptr;
    bool applied = false;
};

TEST_F(MapPaneTest, AMapWithoutBackgroundHasOnePanelWhoseApplyOffRemovesTheMap)
{
    EXPECT_FALSE(panel->IsPaneEnabled(ToolsPanel::pageEmisMaps));
    EXPECT_EQ(&image.doc, view->GetDocument()) << "the document took up its image";
    const CString path = image.WriteMap("plain.emf");
    AttachMap(path, false);
    ASSERT_EQ(1, view->GetPlaceCount()) << "shown on the correction change";
    EXPECT_TRUE(panel->IsPaneEnabled(ToolsPanel::pageEmisMaps));
    EmisMapViewPlace* place = Place(EmisMapViewPlace::kEmissivity);
    ASSERT_NE(nullptr, place);
    EXPECT_TRUE(place->IsApplyChecked());
    EXPECT_TRUE(place->IsApplied());

    // With no background there is no layer left to keep, so clearing the box takes the whole
    // dynamic emissivity off the filter instead of applying the file again.
    test::ClickItem(*place, CDialogILPlace::kApply);
    Applied();
    EXPECT_FALSE(applied) << "the dynamic emissivity is gone";
    EXPECT_FALSE(place->IsApplyChecked());
    EXPECT_EQ(place, Place(EmisMapViewPlace::kEmissivity)) << "the panel stays";

    // The filter no longer has a map to name the file, so the panel itself has to remember it for
    // this click to bring the map back.
    test::ClickItem(*place, CDialogILPlace::kApply);
    const AppliedEmissivityMap map = Applied();
    ASSERT_TRUE(applied);
    EXPECT_TRUE(map.emissivity);
    EXPECT_FALSE(map.background);
    EXPECT_TRUE(place->IsApplyChecked());
}

TEST_F(MapPaneTest, AMapWithBackgroundShowsBothPanelsUntilTheDocumentGoes)
{
    const CString path = image.WriteMap("both.emf", test::DocumentWithImage::Background());
    AttachMap(path, true);
    ASSERT_EQ(2, view->GetPlaceCount());
    EXPECT_TRUE(panel->IsPaneEnabled(ToolsPanel::pageEmisMaps));
    EXPECT_TRUE(Place(EmisMapViewPlace::kEmissivity)->IsApplyChecked());
    EXPECT_TRUE(Place(EmisMapViewPlace::kBackground)->IsApplyChecked());
    // The pane opens at the height the view gave itself while it was closed.
    panel->ExpandPane(ToolsPanel::pageEmisMaps);
    CRect list, upper, lower;
    view->GetWindowRect(&list);
    Place(EmisMapViewPlace::kEmissivity)->GetWindowRect(&upper);
    Place(EmisMapViewPlace::kBackground)->GetWindowRect(&lower);
    EXPECT_EQ(upper.Height() + lower.Height(), list.Height());
    ASSERT_TRUE(test::SaveGallery(*panel, "korvalis-tools-panel-emissivity-maps.png"));

    // The same map attached again keeps the panels.
    EmisMapViewPlace* first = Place(EmisMapViewPlace::kEmissivity);
    // AttachMap creates a new map object each time, so it is the equal path that keeps the panels,
    // not the identity of the map.
    AttachMap(path, true);
    EXPECT_EQ(first, Place(EmisMapViewPlace::kEmissivity));

    // The document going away takes the panels; the pane is off again.
    image.doc.RestartImageSet();
    // Handling the messages deletes the panels, so pointers taken earlier, such as first, must not
    // be used from here on.
    afx::PumpPending();
    EXPECT_EQ(0, view->GetPlaceCount());
    EXPECT_FALSE(panel->IsPaneEnabled(ToolsPanel::pageEmisMaps));
}
TEST_F(MapPaneTest, WithBothAppliedSwitchingTheEmissivitiesOffKeepsTheBackground)
{
    const CString path = image.WriteMap("both.emf", test::DocumentWithImage::Background());
    EmisMap load(&image.doc);
    // Uses the real load, which announces the correction change itself; unlike AttachMap, the test
    // sends no message.
    ASSERT_TRUE(load.Apply(path, true, true)) << load.GetLastError().GetString();
    afx::PumpPending();
    ASSERT_EQ(2, view->GetPlaceCount()) << "shown on the correction change";
    EXPECT_TRUE(panel->IsPaneEnabled(ToolsPanel::pageEmisMaps));
    EmisMapViewPlace* emissivity = Place(EmisMapViewPlace::kEmissivity);
    EmisMapViewPlace* background = Place(EmisMapViewPlace::kBackground);
    EXPECT_TRUE(emissivity->IsApplyChecked());
    EXPECT_TRUE(background->IsApplyChecked());

    // One layer of two goes off, so the file is applied again with the background alone. That is
    // another correction change for a file already on show, and the panels have to survive it for
    // the two pointers to stay valid.
    test::ClickItem(*emissivity, CDialogILPlace::kApply);
    AppliedEmissivityMap map = Applied();
    ASSERT_TRUE(applied) << "the file is applied again";
    EXPECT_FALSE(map.emissivity);
    EXPECT_TRUE(map.background);
    EXPECT_FALSE(emissivity->IsApplyChecked());
    EXPECT_TRUE(background->IsApplyChecked());
    EXPECT_EQ(emissivity, Place(EmisMapViewPlace::kEmissivity)) << "its own file does not rebuild the panels";

    // The other box's state must be carried along: emissivity and background go from on and on to
    // off and on, then back to on and on, without the background dropping out.
    test::ClickItem(*emissivity, CDialogILPlace::kApply);
    map = Applied();
    ASSERT_TRUE(applied);
    EXPECT_TRUE(map.emissivity);
    EXPECT_TRUE(map.background);
    EXPECT_TRUE(emissivity->IsApplyChecked());
    EXPECT_TRUE(background->IsApplyChecked());
}
} // namespace
