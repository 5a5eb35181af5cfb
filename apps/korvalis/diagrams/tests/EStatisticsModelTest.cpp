// The sequence statistics' choice of objects and values: its dialog, its saved form and bad input,
// and the per-frame values behind the grid cells.
#include "TrendTestSupport.h"

#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/RolloutContainer.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/diagrams/DialogEStatistics.h"
#include "korvalis/diagrams/EStatsDataSource.h"
#include "korvalis/document/ImageSequence.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <gtest/gtest.h>

#include <string>

using namespace quarnet;
using namespace quarnet::trendtest;

namespace
{
// Returns the ids in the order the group hands them out, so comparing the vector against a literal
// checks the order as well as the content.
std::vector<std::string> Ids(const CEStatsGroupBase* group)
{
    std::vector<std::string> ids;
    for (const CString& id : group->GetPropertyIds())
        ids.push_back(id.GetString());
    return ids;
}

// The checked rows of a check list, by text.
std::vector<std::string> Checked(CCheckListBoxNF& list)
{
    // Texts are gathered from the top row down, so the result follows the list's row order and not
    // the order in which the rows were checked.
    std::vector<std::string> texts;
    for (int row = 0; row < list.GetCount(); ++row)
        if (list.GetCheck(row) == BST_CHECKED)
        {
            CString text;
            list.GetText(row, text);
            texts.push_back(text.GetString());
        }
    return texts;
}

// A cell's temperature text (in degrees Celsius, the document's unit) against the frame's Kelvin.
void ExpectKelvin(double kelvin, const CString& text)
{
    const std::string shown = text.GetString();
    // std::stod throws on an empty text, so an empty cell is turned into a test failure first. The
    // assertion leaves only this helper; the calling test carries on.
    ASSERT_FALSE(shown.empty());
    // The tolerance is half a step of one decimal plus a little slack: 301 K is 27.85 degrees, so
    // both 27.8 and 27.9 pass, being 0.05 away.
    EXPECT_NEAR(kelvin - 273.15, std::stod(shown), 0.051) << shown;
}

// Finds a row by property id instead of by caption. It gives -1 if the pane has no such id, so the
// row must be tested before it is used to set a check.
int PropertyRow(CDialogEStatsPane& pane, const char* id)
{
    for (int row = 0; row < pane.GetPropertyList().GetCount(); ++row)
        if (pane.GetPropertyIdAt(row) == id)
            return row;
    return -1;
}
} // namespace

TEST(EStatsDialog, NewChoiceChecksEveryObjectAndTheDefaultValues)
{
    TrendFrameWindow w;
    w.OpenFrames(3);
    w.AddSpot(1, 1);
    w.AddSpot(3, 3);
    w.AddRect(CRect(0, 0, 8, 8));
    CDialogEStatistics dialog(w.doc);
    test::ModalScript script;
    // The script is prepared before DoModal further down, because that call blocks until the
    // dialog closes. The lambda works on the live controls, and what it leaves checked is what
    // IDOK stores in the dialog's data.
    script.Dialog(
        IDOK,
        [&](CWnd& shown)
        {
            CRolloutContainer* container = dialog.GetContainer();
            // A fatal assertion in here returns from the lambda only, so the DoModal check and
            // everything behind it still run.
            ASSERT_NE(nullptr, container);
            ASSERT_EQ(3, container->GetPaneCount());
            // The container numbers its panes from 1 while the dialog's GetPane and the data's
            // GetGroup count from 0: "Areas" is pane 3 here, but GetPane(2) and GetGroup(2) below.
            EXPECT_EQ("Spots", container->GetPaneCaption(1));
            EXPECT_EQ("Lines", container->GetPaneCaption(2));
            EXPECT_EQ("Areas", container->GetPaneCaption(3));
            EXPECT_TRUE(container->IsPaneExpanded(1));
            EXPECT_FALSE(container->IsPaneExpanded(2)) << "no line: the pane stays collapsed";
            EXPECT_TRUE(container->IsPaneExpanded(3));
            EXPECT_EQ(BST_CHECKED, shown.IsDlgButtonChecked(CDialogEStatistics::kAddFrameInfo));

            CDialogEStatsPane& spots = *dialog.GetPane(0);
            EXPECT_EQ(2, spots.GetObjectList().GetCount());
            EXPECT_EQ(2u, Checked(spots.GetObjectList()).size());
            ASSERT_EQ(1u, Checked(spots.GetPropertyList()).size());
            // Together with the single checked row counted above, "value" being row 0 and row 0
            // being checked proves that it is the only default value for spots.
            EXPECT_EQ(0, PropertyRow(spots, "value"));
            EXPECT_EQ(BST_CHECKED, spots.GetPropertyList().GetCheck(0));

            CDialogEStatsPane& areas = *dialog.GetPane(2);
            EXPECT_EQ(1u, Checked(areas.GetObjectList()).size());
            EXPECT_EQ((std::vector<std::string>{"Maximum", "Minimum", "Average"}), Checked(areas.GetPropertyList()));
            EXPECT_TRUE(test::SaveGalleryWindow(shown, "estats_objects_dialog.png"));

            // The user drops the minimum and adds the standard deviation of the areas.
            const int min = PropertyRow(areas, "min");
            const int dev = PropertyRow(areas, "std_dev");
            // PropertyRow gives -1 for a missing id, which must not reach SetCheck.
            ASSERT_GE(min, 0);
            ASSERT_GE(dev, 0);
            areas.GetPropertyList().SetCheck(min, BST_UNCHECKED);
            areas.GetPropertyList().SetCheck(dev, BST_CHECKED);
            shown.CheckDlgButton(CDialogEStatistics::kAddFrameInfo, BST_UNCHECKED);
        });
    ASSERT_EQ(IDOK, dialog.DoModal());
    const CEStatsData& data = dialog.GetData();
    EXPECT_FALSE(data.IsDefault());
    EXPECT_FALSE(data.GetAddFrameInfo());
    // The defaults were max, min and avr; the lambda took min away and added std_dev, which leaves
    // these three in row order.
    EXPECT_EQ((std::vector<std::string>{"max", "avr", "std_dev"}), Ids(data.GetGroup(2)));
    EXPECT_EQ((std::vector<std::string>{"value"}), Ids(data.GetGroup(0)));
    std::vector<AnaObject*> objects;
    std::vector<CString> ids;
    ASSERT_TRUE(data.GetGroupContents(0, objects, ids));
    EXPECT_EQ(2u, objects.size());
    // Groups 0 to 2 are spots, lines and areas; index 3 is past the last one and is refused.
    EXPECT_FALSE(data.GetGroupContents(3, objects, ids));
}

// The choice is kept by index, so it can name an area the document does not have. The test follows
// such an index through reading, the dialog and the lookup of objects.
TEST(EStatsDialog, ChosenAreaThatIsGoneIsListedButGivesNoColumnAndCancelKeepsTheChoice)
{
    TrendFrameWindow w;
    w.OpenFrames(2);
    w.AddRect(CRect(0, 0, 4, 4));
    CEStatsData data(w.doc);
    ReadInto(data, "estats_data { areas_group { obj_index int {3} prop_id string {max} } }");
    EXPECT_FALSE(data.IsDefault());
    CDialogEStatistics dialog(w.doc);
    // The preset has to come before DoModal, so that the lists are filled from this choice and not
    // from the default one that checks every object.
    dialog.PresetFrom(data);
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd&)
                  {
                      CCheckListBoxNF& list = dialog.GetPane(2)->GetObjectList();
                      ASSERT_EQ(2, list.GetCount()) << "the document's area and the chosen one that is gone";
                      CString text;
                      list.GetText(1, text);
                      EXPECT_EQ("Area 4", text) << "index 3 is named 4";
                      // The existing area was not named in the choice, so it stays unchecked,
                      // unlike in a new dialog.
                      EXPECT_EQ(BST_UNCHECKED, list.GetCheck(0));
                      EXPECT_EQ(BST_CHECKED, list.GetCheck(1));
                      // This edit gives the cancel something to discard; without it the check that
                      // index 3 is still chosen would prove nothing about cancelling.
                      list.SetCheck(1, BST_UNCHECKED);
                  });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_TRUE(data.GetGroup(2)->IsChosen(3)) << "cancel writes nothing";
    std::vector<AnaObject*> objects;
    std::vector<CString> ids;
    // The call succeeds although index 3 resolves to no object: the object list comes back empty
    // while the id "max" is still delivered.
    ASSERT_TRUE(data.GetGroupContents(2, objects, ids));
    EXPECT_TRUE(objects.empty());
    EXPECT_EQ(1u, ids.size());
}

TEST(EStatsData, SavedFormReadsBackAndSharesGroupsWhenCopied)
{
    TrendFrameWindow w;
    AnaPointObj* spot = w.AddSpot(1, 1);
    AnaHistObj* area = w.AddRect(CRect(0, 0, 4, 4));
    CEStatsData data(w.doc);
    // Index 4 is chosen before 1 on purpose, so that the ascending order in the saved text can
    // only come from sorting.
    data.GetGroup(0)->SetChosen(4, true);
    data.GetGroup(0)->SetChosen(1, true);
    data.GetGroup(0)->AppendPropertyId("value");
    // "min" goes in before "max", against both the alphabet and the dialog's row order, so the
    // saved order can only be the order of appending.
    data.GetGroup(2)->AppendPropertyId("min");
    data.GetGroup(2)->AppendPropertyId("max");
    data.SetAddFrameInfo(false);
    const std::string text = Saved(data);
    const size_t spots = text.find("spots_group"), lines = text.find("lines_group"), areas = text.find("areas_group");
    // Checking the last position is enough: npos is the largest size_t, so a missing spots or
    // lines group fails one of the two comparisons below.
    ASSERT_NE(std::string::npos, areas) << text;
    EXPECT_LT(spots, lines);
    EXPECT_LT(lines, areas);
    EXPECT_LT(text.find("{1}", spots), text.find("{4}", spots)) << "indices ascending";
    EXPECT_LT(text.find("{min}"), text.find("{max}")) << "ids in the order chosen";

    CEStatsData back(w.doc);
    ASSERT_TRUE(back.IsDefault());
    ReadInto(back, text);
    EXPECT_FALSE(back.IsDefault());
    EXPECT_FALSE(back.GetAddFrameInfo());
    EXPECT_TRUE(back.GetGroup(0)->IsChosen(1));
    EXPECT_TRUE(back.GetGroup(0)->IsChosen(4));
    EXPECT_EQ((std::vector<std::string>{"min", "max"}), Ids(back.GetGroup(2)));

    const CEStatsData copy(back);
    // The pointers themselves are compared, so a change made to a group through one copy is seen
    // through the other.
    EXPECT_EQ(back.GetGroup(1), copy.GetGroup(1)) << "copies share the groups";

    // Groups by family; forgetting an object unchooses its index in its group.
    EXPECT_EQ(back.GetGroup(0), back.FindGroupOf(spot));
    EXPECT_EQ(back.GetGroup(2), back.FindGroupOf(area));
    back.GetGroup(2)->SetChosen(area->GetIndex(), true);
    back.ForgetObject(area);
    EXPECT_FALSE(back.GetGroup(2)->IsChosen(area->GetIndex()));
    // This comes last because the index decides the outcome: the same spot belonged to group 0
    // until it got this one.
    spot->SetIndex(kFirstExtremaSpotIndex);
    EXPECT_EQ(nullptr, back.FindGroupOf(spot)) << "automatic hot and cold spots are no choice";
}

// Each record is read over a group that already holds index 7 and "value". What survives shows
// whether a group was replaced by the record or left untouched.
TEST(EStatsData, BadOrPartialRecordsLoseNothingElse)
{
    TrendFrameWindow w;
    struct Case
    {
        const char* text;
        bool isDefault;
        bool addFrameInfo;
        std::vector<int> spots;
        std::vector<std::string> spotIds;
    } cases[] = {
        // Only the flag: the groups stay as they were and the choice stays the default one.
        {"estats_data { add_frame_info bool {false} }", true, false, {7}, {"value"}},
        {"estats_data { spots_group { obj_index string {x} obj_index int {2} prop_id int {5} prop_id string {} } "
         "add_frame_info string {yes} }",
         false,
         true,
         {2},
         {}},
        {"estats_data { spots_group { obj_index { deep int {1} } obj_index int {-4} prop_id string {value} "
         "prop_id string {value} unknown int {1} } }",
         false,
         true,
         {},
         {"value"}},
        {"estats_data { spots_group int {3} add_frame_info { a int {1} } other string {x} }",
         true,
         true,
         {7},
         {"value"}},
    };
    for (const Case& c : cases)
    {
        // Fresh data for every case, so nothing read from one record leaks into the next.
        CEStatsData data(w.doc);
        // Choosing directly does not end the default state; reading a well-formed group does. In
        // the third case 7 is gone, the nested index and -4 are dropped, and the repeated "value"
        // is kept once. In the fourth the group has the wrong type, so 7 and "value" stay.
        data.GetGroup(0)->SetChosen(7, true);
        data.GetGroup(0)->AppendPropertyId("value");
        ReadInto(data, c.text);
        EXPECT_EQ(c.isDefault, data.IsDefault()) << c.text;
        EXPECT_EQ(c.addFrameInfo, data.GetAddFrameInfo()) << c.text;
        std::set<int> indices;
        data.GetGroup(0)->GetObjectIndices(indices, true);
        EXPECT_EQ(std::set<int>(c.spots.begin(), c.spots.end()), indices) << c.text;
        EXPECT_EQ(c.spotIds, Ids(data.GetGroup(0))) << c.text;
    }
}

TEST(EStatsDataSource, EvaluatesEachObjectOncePerFrameAndKeepsTheValues)
{
    TrendFrameWindow w;
    std::vector<TrendFrame*> frames = w.OpenFrames(3);
    AnaPointObj* spot = w.AddSpot(1, 1);
    AnaHistObj* area = w.AddRect(CRect(0, 0, 8, 8));
    // The frame may have been loaded before this point, so only the difference from this count is
    // checked.
    const int loadsBefore = frames[1]->loads;
    // The providers below receive the address of this source. Being declared first, it is
    // destroyed after they are released.
    CEStatsDataSource source(w.doc);
    CRefcountPtr<CEStatsTextProvider> max(new CEStatsTextProvider(area, "max", &source));
    CRefcountPtr<CEStatsTextProvider> min(new CEStatsTextProvider(area, "min", &source));
    CRefcountPtr<CEStatsTextProvider> value(new CEStatsTextProvider(spot, "value", &source));
    CRefcountPtr<CEStatsTextProvider> unknown(new CEStatsTextProvider(spot, "no_such_value", &source));
    EXPECT_EQ("Maximum", max->GetCaption());
    EXPECT_EQ("", max->GetText(0)) << "row 0 is the caption row";

    // Row 0 is the caption, so row n shows frame n - 1: row 2 reads frames[1], whose loads are
    // counted.
    const CString areaMax = max->GetText(2);
    EXPECT_EQ(1, source.GetEvaluationCount());
    EXPECT_EQ(areaMax, min->GetText(2)) << "a uniform frame";
    EXPECT_EQ(1, source.GetEvaluationCount()) << "the second value of the object comes from the kept values";
    const CString spotValue = value->GetText(2);
    EXPECT_EQ(2, source.GetEvaluationCount());
    EXPECT_EQ(1, frames[1]->loads - loadsBefore) << "one picture serves every object of the frame";
    EXPECT_EQ(spotValue, areaMax);
    ExpectKelvin(301, areaMax);
    EXPECT_EQ("", unknown->GetText(2));
    EXPECT_EQ("", max->GetText(9)) << "no such frame";

    EXPECT_NE(areaMax, max->GetText(1));
    EXPECT_EQ(areaMax, max->GetText(2)) << "kept with the frame";
    // The count was 2 after the spot. The unknown id, the missing frame and the repeated row 2 add
    // nothing; only the area on row 1 does, which makes 3.
    EXPECT_EQ(3, source.GetEvaluationCount());

    // A changed object is evaluated anew on every frame; the others keep their values.
    source.ClearObject(area);
    // The spot's value was kept, so the count stays at 3; the two area rows after it are evaluated
    // again and bring it to 5.
    value->GetText(2);
    EXPECT_EQ(3, source.GetEvaluationCount());
    max->GetText(2);
    max->GetText(1);
    EXPECT_EQ(5, source.GetEvaluationCount());

    // A forgotten object's values leave the frames.
    const int kind = source.GetEntry(area, false)->GetKind();
    // The kind is read before this call because the entry that supplies it no longer exists
    // afterwards, yet it is needed to look into the frame.
    source.ForgetObject(area);
    EXPECT_EQ(nullptr, source.GetEntry(area, false));
    EXPECT_EQ(nullptr, w.doc->GetImageSequence()->GetFrameData(1, kind));
}

TEST(EStatsDataSource, CellsShowTheirRowsFrameAfterTheFramesAreResorted)
{
    TrendFrameWindow w;
    // Names ascend while times descend, so the two sort orders reverse the frames.
    w.OpenFrames(3, -10.0, [](int i) { return 300.0 + 5 * i; });
    ImageSequence* sequence = w.doc->GetImageSequence();
    // Set before the first read, so that row 1 starts on the frame at 300 K. The three frames have
    // 300, 305 and 310 K.
    sequence->SetSortOrder(0);
    AnaPointObj* spot = w.AddSpot(1, 1);
    CEStatsDataSource source(w.doc);
    CRefcountPtr<CEStatsTextProvider> value(new CEStatsTextProvider(spot, "value", &source));
    const CString first = value->GetText(1);
    ExpectKelvin(300, first);

    sequence->SetSortOrder(1);
    // Pending messages are handled before the cells are read again, so that anything posted by the
    // sort has taken effect.
    TrendFrameWindow::Pump();
    // Confirms that the order really flipped; otherwise the row checks below would say nothing
    // about resorting.
    ASSERT_EQ("frame2.irsu", sequence->GetFrame(0)->GetFileName());
    const CString resorted = value->GetText(1);
    ExpectKelvin(310, resorted);
    // With the order reversed, the 300 K frame has moved from row 1 to row 3 and the 310 K frame
    // has taken row 1. The same provider must follow the frame, not the row number.
    EXPECT_EQ(first, value->GetText(3)) << "the kept values moved with their frame";
}
