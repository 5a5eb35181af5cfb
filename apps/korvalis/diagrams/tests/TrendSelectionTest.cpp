// The mixed and point trends: the choice of objects and values, its saved form and bad input, the
// Trend Objects dialog, the windows' curves, copies, restoring and their table.
#include "TrendTestSupport.h"

#include "afx/ModalHook.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/diagrams/DialogTrendingObjects.h"
#include "korvalis/diagrams/ThermoCommandTargetDiagrams.h"
#include "korvalis/diagrams/ZpTrendMinMax.h"
#include "korvalis/diagrams/ZpTrendMixed.h"
#include "korvalis/document/Collection.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

using namespace quarnet;
using namespace quarnet::trendtest;

namespace
{
// Loads window records as the collection does, between the load's begin and end messages.
void LoadRecords(TrendFrameWindow& w, const std::vector<std::string>& records)
{
    // The collection serves only as the data of the two messages. What Create returns is not used:
    // the tests look for the windows in w.factory afterwards, so a record that restores nothing
    // shows up as a missing window.
    CCollection collection(w.doc);
    w.factory.OnAppMessage(AppMessage{AppMsg::CollectionReadBegin, 0, nullptr, &collection});
    for (const std::string& text : records)
    {
        CIStreamText in;
        in.OpenFromString(CString(text.c_str()), "test");
        CString name;
        // The record's name chooses the factory, so a misspelt or unregistered name fails here
        // instead of looking like a record that restored nothing.
        ASSERT_TRUE(in.BeginRecordIn(name));
        IPersistentFactory* factory = IPersistentFactory::Find(name);
        ASSERT_NE(factory, nullptr) << name.GetString();
        IPersistentFactory::Create(factory, &in, nullptr);
    }
    // The end message is sent once, after the last record, and the queue is emptied after it; the
    // tests look for restored windows only then.
    w.factory.OnAppMessage(AppMessage{AppMsg::CollectionRead, 0, nullptr, &collection});
    TrendFrameWindow::Pump();
}

// Gives each curve as the position of its object in the trend and the index of its value, in the
// order of the source list: {1, 0} is the second object's value 0. Sources of another type are
// left out of the result.
std::vector<std::pair<int, int>> Curves(CZpTrendMixed& trend)
{
    std::vector<std::pair<int, int>> curves;
    for (IDiagramDataSource* s : trend.GetSourceList().GetSourcesList())
        if (auto* source = dynamic_cast<CZpTrendSourceObjectValue*>(s))
            curves.emplace_back(source->GetPosition(), source->GetValueIndex());
    return curves;
}

// Counts by exact type. A dynamic_cast would also count derived windows, and a CZpTrendWndPoints
// can be cast to CZpTrendWndMixed, so the two kinds could not be counted apart. The comparison
// adds 1 or 0.
template <class Window> int CountWindows(TrendFrameWindow& w)
{
    int n = 0;
    for (CZpDiagramWindow* window : w.factory.GetWindows())
        n += typeid(*window) == typeid(Window);
    return n;
}
} // namespace

TEST(TrendSelection, SavedFormOfSpotAndArea)
{
    TrendFrameWindow w;
    AnaPointObj* spot = w.AddSpot(1, 1);
    AnaHistObj* area = w.AddRect(CRect(0, 0, 4, 4));
    // The saved ids hold the object's index, so the texts looked for below depend on it: index 0
    // gives "point.0", and the rectangle, addressed as index 1, gives "histogram_rect.1".
    ASSERT_EQ(0, spot->GetIndex());
    CZpTrendSelectedObjects selection;
    selection.AddObjectValue(TrendObjectId(spot), 0);
    selection.SetObjectValues(AnaObjectId{e_HistRect, 1}, {2, 1});
    // The spot is added again after another entry has followed it, so the selection has to find
    // the spot's existing entry and not just compare with the last one.
    selection.AddObjectValue(TrendObjectId(spot), 0);
    ASSERT_EQ(2u, selection.GetEntries().size());
    EXPECT_EQ(1u, selection.GetEntries()[0].values.size()) << "the same value twice is kept once";
    const std::string text = Saved(selection);
    const size_t point = text.find("point.0");
    const size_t rect = text.find("histogram_rect.1");
    ASSERT_NE(std::string::npos, point) << text;
    ASSERT_NE(std::string::npos, rect) << text;
    EXPECT_LT(point, rect);
    // Each search starts at a known place so that the values can be tied to their objects: v0 has
    // to lie before the area's id, v1 and v2 after it.
    const size_t v0 = text.find("selected_value", point);
    const size_t v1 = text.find("selected_value", rect);
    const size_t v2 = text.find("selected_value", v1 + 1);
    EXPECT_LT(v0, rect);
    EXPECT_NE(std::string::npos, text.find("{0}", v0));
    // The area's values were given as {2, 1} but are kept in a set, so they are saved in ascending
    // order.
    EXPECT_LT(text.find("{1}", v1), text.find("{2}", v1));
    EXPECT_NE(std::string::npos, v2);

    CZpTrendSelectedObjects back;
    ReadInto(back, text);
    ASSERT_EQ(2u, back.GetEntries().size());
    // The text holds only the id string, so the object type has to be won back from the part
    // before the dot.
    EXPECT_EQ(e_HistRect, back.GetEntries()[1].id.type);
    EXPECT_EQ((std::set<int>{1, 2}), back.GetEntries()[1].values);
    (void)area;
}

TEST(TrendSelection, BadInputReadsWithoutHarm)
{
    TrendFrameWindow w;
    w.AddSpot(1, 1);
    CZpTrendSelectedObjects selection;
    // The first id has no index, the second entry and the outer record each hold a key that is not
    // otherwise used, and the third entry repeats an id with another value. None of this may stop
    // the reading of what follows.
    ReadInto(selection, "trend_objects { trend_object { id string {point} selected_value int {0} } "
                        "trend_object { id string {point.0} selected_value int {0} colour int {4} } "
                        "trend_object { id string {point.0} selected_value int {5} } shape int {2} }");
    ASSERT_EQ(3u, selection.GetEntries().size()) << "repeated entries are read as they come";
    EXPECT_EQ(0, selection.GetEntries()[0].id.type) << "an id without '.' names no object";
    CZpTrendSelectedObjects::object_info* found = selection.Find(AnaObjectId{e_Point, 0});
    ASSERT_NE(nullptr, found);
    // The addresses are compared, because entries 1 and 2 have the same id and a comparison of ids
    // could not tell which one was found.
    EXPECT_EQ(&selection.GetEntries()[1], found) << "the first entry of the id";
    std::vector<AnaObject*> objects;
    selection.ResolveObjects(w.doc, objects);
    // Both "point.0" entries resolve to the single spot, so it is listed twice. Adding through
    // AddObjectValue merges repeats; reading and resolving do not.
    EXPECT_EQ(2u, objects.size()) << "the entry without object is left out";

    selection.AddObjectValue(AnaObjectId{}, 1);
    selection.SetObjectValues(AnaObjectId{e_Point, 3}, {});
    EXPECT_EQ(3u, selection.GetEntries().size()) << "no object, or no values, adds nothing";
}

TEST(TrendSelection, CheckedAreaWithoutValuesIsLeftOut)
{
    TrendFrameWindow w;
    w.OpenFrames(3);
    AnaPointObj* spot = w.AddSpot(1, 1);
    AnaHistObj* area = w.AddRect(CRect(0, 0, 4, 4));
    AnaHistObj* other = w.AddRect(CRect(4, 4, 8, 8));
    CDialogTrendingObjects dialog(w.doc, false);
    // The dialog's own selection is filled before DoModal, as it decides what the tree shows
    // checked, and the result is read from the same object afterwards.
    dialog.GetSelection().AddObjectValue(TrendObjectId(spot), 0);
    dialog.GetSelection().SetObjectValues(TrendObjectId(area), {1});
    test::ModalScript script;
    // The lambda runs while the dialog is open and before the scripted OK closes it, so what it
    // checks and unchecks goes into the result. A failed ASSERT inside it leaves only the lambda.
    script.Dialog(IDOK,
                  [&](CWnd&)
                  {
                      COptionsTreeCtrl& tree = dialog.GetTree();
                      ASSERT_NE(nullptr, dialog.GetSpotsRoot());
                      ASSERT_NE(nullptr, dialog.GetAreasRoot());
                      HTREEITEM first = tree.GetChildItem(dialog.GetAreasRoot());
                      HTREEITEM second = tree.GetNextSiblingItem(first);
                      ASSERT_NE(nullptr, second);
                      // Only the first area was in the selection, so it comes up checked and open
                      // with its chosen value, while the second stays closed.
                      EXPECT_EQ(COptionsTreeCtrl::StateChecked, tree.GetCheck(first));
                      EXPECT_TRUE(tree.IsExpanded(first));
                      EXPECT_FALSE(tree.IsExpanded(second));
                      // The order of the items is not the order of the values: Max comes first but
                      // is value 1, and Avg after it is value 2. Value 0 is the minimum.
                      HTREEITEM max = tree.GetChildItem(first);
                      EXPECT_EQ("Max", tree.GetItemText(max));
                      EXPECT_EQ(COptionsTreeCtrl::StateChecked, tree.GetCheck(max));
                      EXPECT_EQ("Avg", tree.GetItemText(tree.GetNextSiblingItem(max)));
                      // The user checks the second area but none of its values, and unchecks the first's maximum.
                      EXPECT_TRUE(tree.ToggleCheck(second));
                      EXPECT_TRUE(tree.IsExpanded(second)) << "checking an area opens it";
                      EXPECT_TRUE(tree.ToggleCheck(max));
                      // Checking Avg leaves the first area with one value after Max is gone.
                      // Without it, this area would be left out like the second one.
                      EXPECT_TRUE(tree.ToggleCheck(tree.GetNextSiblingItem(max)));
                  });
    ASSERT_EQ(IDOK, dialog.DoModal());
    const CZpTrendSelectedObjects& chosen = dialog.GetSelection();
    // The spot and the first area remain. The second area was checked too, but an entry without
    // values would choose nothing.
    ASSERT_EQ(2u, chosen.GetEntries().size());
    std::set<int> values;
    EXPECT_TRUE(chosen.GetObjectValues(TrendObjectId(spot), &values));
    EXPECT_TRUE(chosen.GetObjectValues(TrendObjectId(area), &values));
    // The set still held the spot's value 0 before the area was asked for. Finding exactly {2}
    // shows that GetObjectValues replaces the contents and does not add to them.
    EXPECT_EQ((std::set<int>{2}), values);
    // With a null set the call only answers whether the object is chosen.
    EXPECT_FALSE(chosen.GetObjectValues(TrendObjectId(other), nullptr));
}

TEST(MixedTrend, SpotAndAnAreasMaximumAndMinimum)
{
    TrendFrameWindow w;
    w.OpenFrames(
        4, 1.0, [](int i) { return 300.0 + i; }, 5.0);
    AnaHistObj* area = w.AddRect(CRect(0, 0, 8, 8));
    AnaPointObj* spot = w.AddSpot(1, 1);
    CZpTrendSelectedObjects selection;
    // The area is created and chosen before the spot, and its values are given maximum first. The
    // curves below are still expected spot first and minimum before maximum, so their order does
    // not follow the order of choosing.
    selection.SetObjectValues(TrendObjectId(area), {1, 0});
    selection.AddObjectValue(TrendObjectId(spot), 0);
    auto* window = new CZpTrendWndMixed(w.doc, 0);
    // The selection has to be applied before CreateAndShow, which refuses a window that has no
    // curves.
    window->ApplySelection(selection);
    ASSERT_TRUE(window->CreateAndShow(SWP_SHOWWINDOW));
    TrendFrameWindow::Pump();
    CZpTrendMixed& trend = window->GetMixed();
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}}), Curves(trend))
        << "spot A, then the area's minimum and maximum";
    EXPECT_EQ("Mixed Trend - A" + GetObjectName(area), trend.GetCaption());
    // With several objects in the trend, GetObject gives the one at position 0, here the spot.
    EXPECT_EQ(spot, trend.GetObject());

    // The table lists every value of the area, also those without a curve.
    MemoryCsv csv;
    trend.WriteData(csv);
    const auto rows = csv.Rows();
    // One row more than the four frames.
    ASSERT_EQ(5u, rows.size());
    // Three leading columns, one for the spot and three for the area make 7, although only two of
    // the area's values have curves.
    EXPECT_EQ(3u + 1u + 3u, rows[0].size());

    // Removing the spot takes its curve; the window stays for the area.
    w.doc->GetAnalysisObjects()->RemoveObject(spot);
    TrendFrameWindow::Pump();
    // The area keeps position 1 although position 0 is now empty. Positions are not counted anew,
    // so code that uses them must not take them for places in a list without gaps.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 0}, {1, 1}}), Curves(trend));

    // The window's gallery picture.
    window->MoveWindow(0, 0, 640, 320);
    EXPECT_TRUE(test::SaveGalleryWindow(*window, "trend_mixed.png"));
}

TEST(MixedTrend, PointTrendDialogChecksTheFirstSixSpots)
{
    TrendFrameWindow w;
    w.OpenFrames(3);
    std::vector<AnaPointObj*> spots;
    // Eight spots are two more than the dialog checks by itself, so the limit of six shows.
    for (int i = 0; i < 8; ++i)
        spots.push_back(w.AddSpot(i, i % 4));
    // The rectangle is there so that the missing areas root below is due to the kind of trend and
    // not to a document without areas.
    w.AddRect(CRect(0, 0, 4, 4));
    auto* window = new CZpTrendWndPoints(w.doc, nullptr);
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [&](CWnd& shown)
                      {
                          // SelectObjects creates the dialog itself, so the test can reach it only
                          // through the window that the script passes in.
                          auto* dialog = dynamic_cast<CDialogTrendingObjects*>(&shown);
                          ASSERT_NE(nullptr, dialog);
                          EXPECT_EQ(nullptr, dialog->GetAreasRoot()) << "a point trend lists no areas";
                          COptionsTreeCtrl& tree = dialog->GetTree();
                          int listed = 0, checked = 0;
                          for (HTREEITEM item = tree.GetChildItem(dialog->GetSpotsRoot()); item;
                               item = tree.GetNextSiblingItem(item))
                          {
                              ++listed;
                              checked += tree.GetCheck(item) == COptionsTreeCtrl::StateChecked;
                              // listed has already been raised for this item and runs from 1 to 8,
                              // so items 1 to 6 have to be checked and 7 and 8 not. The total
                              // alone would not show that it is the first six.
                              EXPECT_EQ(listed <= 6 ? COptionsTreeCtrl::StateChecked : COptionsTreeCtrl::StateUnchecked,
                                        tree.GetCheck(item));
                          }
                          EXPECT_EQ(8, listed);
                          EXPECT_EQ(6, checked);
                          if (!shown.m_hWnd || !shown.GetDlgItem(CDialogTrendingObjects::kTree))
                              ADD_FAILURE() << "the tree control";
                          EXPECT_TRUE(test::SaveGalleryWindow(shown, "trend_objects_dialog.png"));
                      });
        ASSERT_TRUE(window->SelectObjects());
    }
    ASSERT_TRUE(window->CreateAndShow(SWP_SHOWWINDOW));
    TrendFrameWindow::Pump();
    const auto& sources = window->GetMixed().GetSourceList().GetSourcesList();
    ASSERT_EQ(6u, sources.size());
    // Colours go by the place in the source list: source 0 has TrendObjectColor(0), source 5 has
    // TrendObjectColor(5).
    for (size_t i = 0; i < sources.size(); ++i)
        EXPECT_EQ(TrendObjectColor(static_cast<int>(i)), sources[i]->GetPlotter()->GetColor());
    EXPECT_EQ("Point Trend", window->GetMixed().GetTitle());

    // A copy keeps the point flag while open and is saved as a mixed trend.
    CZpDiagramWindow* copy = window->CreateWindowFor(w.doc, nullptr, 0);
    ASSERT_NE(nullptr, copy);
    auto* mixed = dynamic_cast<CZpTrendWndMixed*>(copy);
    ASSERT_NE(nullptr, mixed);
    EXPECT_EQ(1, mixed->GetMixed().GetPointFlag());
    // A find result of 0 means that the saved text begins with this name. The name chooses the
    // factory on loading, so the copy will be read back as a mixed trend although its point flag
    // is 1 now.
    EXPECT_EQ(0u, Saved(*copy).find("mixed_trend_window"));
    EXPECT_EQ(0u, Saved(*window).find("point_trend_window"));
    // No dialog is scripted for the copy, so its six curves have to come from the window it was
    // made from.
    EXPECT_EQ(6u, Curves(mixed->GetMixed()).size());
}

TEST(MixedTrend, CancelShowsNoWindowAndNothingChosenIsRefused)
{
    TrendFrameWindow w;
    w.OpenFrames(3);
    w.AddSpot(1, 1);
    auto* window = new CZpTrendWndMixed(w.doc, 0);
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL);
        // A cancelled choice leaves the window without curves, so the attempt to show it has to
        // fail and create no window handle.
        EXPECT_FALSE(window->SelectObjects());
    }
    EXPECT_FALSE(window->CreateAndShow(SWP_SHOWWINDOW));
    EXPECT_EQ(nullptr, window->m_hWnd);
    // A failed CreateAndShow does not delete the object, whose m_hWnd has just been read. A window
    // that was never shown is therefore disposed of by the caller, whereas the windows shown in
    // the other tests are not deleted there.
    DiscardDiagramWindow(window);

    // A selection that resolves to nothing builds no curves either.
    auto* empty = new CZpTrendWndMixed(w.doc, 0);
    CZpTrendSelectedObjects gone;
    // AddObjectValue does not look at the document, so an entry for the missing spot 40 is
    // accepted. That it names nothing comes out only when the window looks for its objects.
    gone.AddObjectValue(AnaObjectId{e_Point, 40}, 0);
    empty->ApplySelection(gone);
    EXPECT_FALSE(empty->CreateAndShow(SWP_SHOWWINDOW));
    DiscardDiagramWindow(empty);
}

TEST(MixedTrend, RestoredFromTheCollection)
{
    TrendFrameWindow w;
    w.OpenFrames(4);
    for (int i = 0; i < 5; ++i)
        w.AddSpot(i, 1);
    AnaHistObj* area = w.AddRect(CRect(0, 0, 4, 4));
    // The area's id text is taken from the object itself, so the record below does not depend on
    // which index the area was given.
    const std::string rect = std::string(AnaObjectIdToString(TrendObjectId(area)).GetString());
    // The five spots have indices 0 to 4, so point_index 3 names a spot and 17 does not. The third
    // record has a time axis type out of range and a key that is not used, yet its area has to be
    // restored. The last one names no object, so of four records two give windows.
    LoadRecords(w, {"point_trend_window { left int {10} top int {10} time_axis_type int {0} point_index int {3} }",
                    "point_trend_window { point_index int {17} }",
                    "mixed_trend_window { time_axis_type int {9} shape string {x} trend_objects { trend_object { "
                    "id string {" +
                        rect + "} selected_value int {2} } } }",
                    "mixed_trend_window { trend_objects { trend_object { id string {nothing} } } }"});
    ASSERT_EQ(1, CountWindows<CZpTrendWndPoints>(w)) << "a point index of a missing spot restores nothing";
    ASSERT_EQ(1, CountWindows<CZpTrendWndMixed>(w)) << "a selection of nothing restores nothing";
    for (CZpDiagramWindow* window : w.factory.GetWindows())
    {
        auto* trend = dynamic_cast<CZpTrendWndMixed*>(window);
        ASSERT_NE(nullptr, trend);
        // The cast above succeeds for both kinds of window, so the point flag has to tell them
        // apart.
        if (trend->GetMixed().GetPointFlag())
        {
            ASSERT_EQ(1u, Curves(trend->GetMixed()).size());
            EXPECT_EQ(3, trend->GetMixed().GetObject()->GetIndex()) << "spot index 3";
            EXPECT_EQ(0, trend->GetTimeAxisType());
            EXPECT_NE(std::string::npos, Saved(*trend).find("trend_objects")) << "saved in today's form";
            // The key point_index is accepted on reading but not written again, so the next save
            // replaces it with trend_objects.
            EXPECT_EQ(std::string::npos, Saved(*trend).find("point_index"));
        }
        else
        {
            // The area is the only object of this trend and so has position 0; next to a spot it
            // would have position 1. Value 2 is its average.
            EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 2}}), Curves(trend->GetMixed()));
            EXPECT_EQ(0, trend->GetTimeAxisType()) << "any type but 1 is relative";
        }
    }
}

TEST(TrendCommands, NeedASequenceOfTwoFramesAndAnObjectOfTheKind)
{
    using Cmd = ThermoCommandTargetDiagrams;
    TrendFrameWindow w;
    ThermoCommandTargetDiagrams commands(w.doc);
    // DoUpdate tells whether the command has a handler, which is not the same as being enabled.
    // With TRUE, a command without a handler is disabled, so without this check it would pass for
    // one that is rightly switched off.
    auto enabled = [&commands](UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        EXPECT_TRUE(ui.DoUpdate(&commands, TRUE)) << id;
        return ui.m_bEnabled != FALSE;
    };
    const UINT trends[] = {Cmd::kCmdPointTrend, Cmd::kCmdAreaTrend, Cmd::kCmdMixedTrend, Cmd::kCmdBoxLineTrend};

    // A spot and a rectangle on a document without frames, then on a sequence of one frame: no trend.
    // Opening frames starts a new set of objects, so they are added after each.
    auto addObjects = [&w]
    {
        w.AddSpot(2, 2);
        w.AddRect(CRect(0, 0, 4, 4));
    };
    // The objects are present in each round, so the number of frames is the only thing that can
    // keep the trends disabled.
    addObjects();
    for (UINT id : trends)
        EXPECT_FALSE(enabled(id)) << id << " without frames";
    // One frame is the highest number that must not do: the trends need at least two.
    w.OpenFrames(1);
    addObjects();
    for (UINT id : trends)
        EXPECT_FALSE(enabled(id)) << id << " with one frame";
    EXPECT_TRUE(enabled(Cmd::kCmdHistogram)) << "the diagrams need no sequence";

    w.OpenFrames(3);
    addObjects();
    for (UINT id : trends)
        EXPECT_TRUE(enabled(id)) << id;
    // A spot and a rectangle are not enough for the profile, so this command stays disabled
    // although there are frames.
    EXPECT_FALSE(enabled(Cmd::kCmdProfile)) << "no line";
    EXPECT_TRUE(enabled(Cmd::kCmdGraphs));
}

TEST(TrendCommands, GraphsButtonFollowsATrendAloneAndTrendsOpen)
{
    using Cmd = ThermoCommandTargetDiagrams;
    TrendFrameWindow w;
    w.OpenFrames(3);
    w.AddSpot(2, 2);
    ThermoCommandTargetDiagrams commands(w.doc);
    CCmdUI ui;
    ui.m_nID = Cmd::kCmdGraphs;
    ASSERT_TRUE(ui.DoUpdate(&commands, TRUE));
    // One spot is enough for the point and mixed trends, and one command that can open is enough
    // to enable the button.
    EXPECT_TRUE(ui.m_bEnabled) << "only the point and mixed trends can open; the button follows them";
    EXPECT_FALSE(commands.CanOpen(Cmd::kCmdAreaTrend)) << "no area or line";

    // Cancelling the object choice opens nothing and leaves the document unmarked.
    w.doc->SetModifiedFlag(FALSE);
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL);
        EXPECT_FALSE(commands.Open(Cmd::kCmdPointTrend));
    }
    EXPECT_TRUE(w.factory.GetWindows().empty());
    // The modified flag was cleared just before the attempt, so if it were set now, the cancelled
    // command would have set it. Once a trend really opens, the flag has to be set.
    EXPECT_FALSE(w.doc->IsModified());
    {
        test::ModalScript script;
        script.Dialog(IDOK);
        // This goes through OnCmdMsg, the way a menu or button command arrives, while the
        // cancelled attempt called Open directly.
        EXPECT_TRUE(commands.OnCmdMsg(Cmd::kCmdPointTrend, static_cast<int>(CN_COMMAND), nullptr, nullptr));
    }
    TrendFrameWindow::Pump();
    ASSERT_EQ(1u, w.factory.GetWindows().size());
    EXPECT_NE(nullptr, dynamic_cast<CZpTrendWndPoints*>(w.factory.GetWindows()[0]));
    EXPECT_TRUE(w.doc->IsModified());

    // The area trend takes the active area.
    w.AddRect(CRect(0, 0, 4, 4));
    AnaHistObj* active = w.AddRect(CRect(4, 4, 8, 8));
    // Of the two rectangles the later one is made active, so a trend that simply took the first
    // area would be caught by the last check.
    w.doc->GetAnalysisObjects()->SetActiveObject(active);
    // No dialog is scripted here: unlike the point trend, the area trend asks for no choice of
    // objects.
    ASSERT_TRUE(commands.Open(Cmd::kCmdAreaTrend));
    TrendFrameWindow::Pump();
    ASSERT_EQ(2u, w.factory.GetWindows().size());
    // The new window comes after the point trend in the list, hence index 1.
    auto* area = dynamic_cast<CZpTrendWndMinMax*>(w.factory.GetWindows()[1]);
    ASSERT_NE(nullptr, area);
    CString title;
    AnaObject* shown = nullptr;
    int part = 0;
    area->GetDescription(title, shown, part);
    // GetDescription fills all three arguments, but only the object matters here: it tells which
    // area the trend was opened for.
    EXPECT_EQ(active, shown);
}

TEST(TrendCommands, TheDocumentRoutesThemWithoutAView)
{
    using Cmd = ThermoCommandTargetDiagrams;
    TrendFrameWindow w;
    w.OpenFrames(3);
    w.AddRect(CRect(0, 0, 4, 4));
    for (UINT id : {Cmd::kCmdAreaTrend, Cmd::kCmdHistogram, Cmd::kCmdGraphs})
    {
        CCmdUI ui;
        ui.m_nID = id;
        // The target is the document itself, and the test creates no ThermoCommandTargetDiagrams
        // of its own, so the document has to pass the commands on.
        ASSERT_TRUE(ui.DoUpdate(w.doc, TRUE)) << id << " is handled by the document";
        EXPECT_TRUE(ui.m_bEnabled) << id;
    }
    CCmdUI profile;
    profile.m_nID = Cmd::kCmdProfile;
    // Handled but disabled: DoUpdate still returns TRUE, and only m_bEnabled shows that the
    // command cannot run.
    ASSERT_TRUE(profile.DoUpdate(w.doc, TRUE));
    EXPECT_FALSE(profile.m_bEnabled) << "no line";

    w.doc->SetModifiedFlag(FALSE);
    // The flag was cleared first, so the modified state checked at the end has to come from
    // opening the trend.
    EXPECT_TRUE(w.doc->OnCmdMsg(Cmd::kCmdAreaTrend, static_cast<int>(CN_COMMAND), nullptr, nullptr));
    TrendFrameWindow::Pump();
    ASSERT_EQ(1u, w.factory.GetWindows().size());
    // The window's type shows that the document led the command to the area trend and not to
    // another of the diagrams.
    EXPECT_NE(nullptr, dynamic_cast<CZpTrendWndMinMax*>(w.factory.GetWindows()[0]));
    EXPECT_TRUE(w.doc->IsModified());
}
