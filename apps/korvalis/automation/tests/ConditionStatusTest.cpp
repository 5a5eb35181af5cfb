// The condition status: the rows of the visible conditions, the item-changed and list-changed
// events of a new frame's states, the text form of the states, and the Conditions pane of the
// automation panel that shows them and hides while there are none.

#include "AutomationFixture.h"

#include "StatusListRows.h"
#include "feedcore/ActionFunctionSet.h"
#include "korvalis/automation/ActionConditionsStatusDialog.h"
#include "korvalis/automation/ActionFunctionMonitor.h"
#include "korvalis/automation/ConditionsListControlDataSource.h"
#include "korvalis/automation/ProcessControlPanel.h"
#include "korvalis/document/ThermoDoc.h"
#include "testsupport/Gallery.h"

#include <string>
#include <vector>

namespace quarnet
{

namespace
{
class StatusListEvents : public AlarmListControlDataSourceEventSink
{
public:
    void OnAlarmListChange(AlarmListControlDataSource&) override { events.push_back("list"); }
    void OnAlarmListItemChange(AlarmListControlDataSource&, int index) override
    {
        events.push_back("item " + std::to_string(index));
    }
    std::vector<std::string> events;
};

KaloConditionState StatusState(const char* name, int state)
{
    KaloConditionState record;
    record.name = name;
    record.state = state;
    return record;
}

class StatusCondition : public ActionCondition
{
public:
    StatusCondition(const char* name, int state) : ActionCondition(name) { SetState(state); }
    int Evaluate(const CThermo*, ThermoProbeValueSource&, double) override { return GetState(); }
};
} // namespace

TEST(ConditionStatus, RowsShowVisibleConditionsOnlyAndChangesAreReportedByRowOrAsAWhole)
{
    ConditionsListControlDataSource source;
    StatusListEvents events;
    source.AddSink(events);

    // Hidden conditions take no row.
    source.UpdateFromStates({StatusState("_always", 1), StatusState("_never", 0)});
    EXPECT_EQ(0, source.GetCount());
    EXPECT_EQ(std::vector<std::string>{"list"}, events.events);

    events.events.clear();
    source.UpdateFromStates(
        {StatusState("_always", 1), StatusState("A", -1), StatusState("B", 0), StatusState("C", 1)});
    const std::vector<test::StatusListRow> expected{{"A", "--", e_AlarmListItemUndefined},
                                          {"B", "False", e_AlarmListItemFalse},
                                          {"C", "True", e_AlarmListItemTrue}};
    EXPECT_EQ(expected, test::StatusListRows(source));
    EXPECT_EQ(std::vector<std::string>{"list"}, events.events) << "another length";

    // An index past the end leaves the outputs as they were.
    test::StatusListRow past{"keep", "keep", 9};
    source.GetItem(3, past.name, past.value, past.state);
    EXPECT_EQ((test::StatusListRow{"keep", "keep", 9}), past);

    // The same names, one state changed (and a hidden one, which counts for nothing): one item
    // event with the row among visible rows.
    events.events.clear();
    source.UpdateFromStates(
        {StatusState("_always", 0), StatusState("A", -1), StatusState("B", 0), StatusState("C", 0)});
    EXPECT_EQ(std::vector<std::string>{"item 2"}, events.events);
    EXPECT_EQ(CString("False"), test::StatusListRows(source)[2].value);

    // Another name at some place: one list event and the new rows.
    events.events.clear();
    source.UpdateFromStates(
        {StatusState("_always", 0), StatusState("A", -1), StatusState("X", 0), StatusState("C", 1)});
    EXPECT_EQ(std::vector<std::string>{"list"}, events.events);
    EXPECT_EQ(CString("X"), test::StatusListRows(source)[1].name);
    EXPECT_EQ(CString("True"), test::StatusListRows(source)[2].value);

    // A document without automation state empties the list.
    events.events.clear();
    ThermoDoc document;
    source.UpdateFromDocument(&document);
    EXPECT_EQ(0, source.GetCount());
    EXPECT_EQ(std::vector<std::string>{"list"}, events.events);
    source.RemoveSink(events);
}

TEST(ConditionStatus, StatesAsTextListVisibleConditionsWithTheirValueTexts)
{
    CString text = "old";
    EXPECT_TRUE(FormatConditionStates(
        {StatusState("A", -1), StatusState("_hidden", 1), StatusState("B", 0), StatusState("C", 1)}, ": ", "\r\n",
        text));
    EXPECT_EQ(CString("A: --\r\nB: False\r\nC: True\r\n"), text);
    EXPECT_FALSE(FormatConditionStates({}, ": ", "\r\n", text));
    EXPECT_EQ(CString(), text);
    EXPECT_FALSE(FormatConditionStates({StatusState("_hidden", 1)}, ": ", "\r\n", text));
    EXPECT_EQ(CString(), text);
}

namespace
{
class ConditionsPane : public test::AutomationPanelFixture
{
protected:
    ActionConditionsStatusDialog& Pane() { return *panel.GetConditionsPane(); }
};
} // namespace

TEST_F(ConditionsPane, ShowsTheRunningSessionsConditionsAndHidesWithoutRows)
{
    ASSERT_NE(nullptr, panel.GetConditionsPane());
    EXPECT_FALSE(panel.IsPaneShown(ProcessControlPanel::paneConditions)) << "empty until automation starts";
    EXPECT_TRUE(Pane().IsFaded()) << "not in live realtime mode";

    // A start shows the monitor's session: only its hidden constant conditions give no rows.
    CRefcountPtr<ProcessControlSession> session(new ProcessControlSession);
    Mode().GetConditionMonitor().Start(false, session);
    StartMode();
    EXPECT_EQ(0, Pane().GetSource().GetCount());
    EXPECT_FALSE(panel.IsPaneShown(ProcessControlPanel::paneConditions));
    Mode().Stop();

    session = new ProcessControlSession;
    session->GetConditions().Add(new StatusCondition("Overheat", 1));
    session->GetConditions().Add(new StatusCondition("Door open", 0));
    session->GetConditions().Add(new StatusCondition("Cooling", 0));
    Mode().GetConditionMonitor().Start(false, session);
    StartMode();
    EXPECT_EQ(3, Pane().GetSource().GetCount());
    EXPECT_TRUE(panel.IsPaneShown(ProcessControlPanel::paneConditions));
    CRect rect;
    Pane().GetWindowRect(&rect);
    EXPECT_GE(rect.Height(), Pane().GetDrawingHeight()) << "the pane fits its rows";
    EXPECT_TRUE(test::SaveGalleryWindow(parent, "korvalis-automation-condition-status.png"));

    // A frame without conditions empties the list and hides the pane again.
    Pane().GetSource().UpdateFromStates({});
    EXPECT_FALSE(panel.IsPaneShown(ProcessControlPanel::paneConditions));
}
} // namespace quarnet
