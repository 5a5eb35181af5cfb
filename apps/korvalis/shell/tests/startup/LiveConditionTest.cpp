// A measurement condition on the live picture, set up as a user does: the program starts on a
// project whose camera is the test pattern (processing fewer frames than it acquires), an area is
// placed, Automation Mode opens the setup dialog, "Measurement" adds "area 1 :max" above 33 °C and
// Start runs it. While the pattern scrolls the area's maximum over the threshold and back, the
// condition, the automation pane's cell and the system log follow it.

#include "LiveProgram.h"
#include "ProgramOutput.h"
#include "afx/Controls.h"
#include "afx/ModalHook.h"
#include "afx/View.h"
#include "afx/WndImpl.h"
#include "feedcore/ActionConditionDialogs.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ThermoProbeNames.h"
#include "kalo/core/AutomationState.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/automation/ActionConditionsEditor.h"
#include "korvalis/automation/ActionConditionsSetupDialog.h"
#include "korvalis/automation/ActionConditionsStatusDialog.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlPanel.h"
#include "korvalis/automation/ProcessControlSetupDialog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/MainFramePanes.h"
#include "testsupport/ModalScript.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{
// Automation › Automation Mode ...
constexpr UINT kAutomationModeCommand = 33570;
// Analysis › Areas › Rectangle (a measurement area).
constexpr UINT kRectangleAreaCommand = 38;

// What was on show each time a processing frame was presented while automation ran.
struct ConditionSample
{
    double maximum = 0; // the area's maximum as measured on the frame, °C
    int state = -2;     // the condition's state stored with the frame
    CString cell;       // the automation pane's cell of the condition
};

// Takes a sample after the panes (priority 1) have taken the frame.
class ConditionSampler : public AppMessageSubscriber
{
public:
    explicit ConditionSampler(ProcessControlPanel* panel) : AppMessageSubscriber(2), m_panel(panel) {}
    void OnAppMessage(const AppMessage& message) override
    {
        auto* doc = dynamic_cast<ThermoDoc*>(message.source);
        if (message.code != AppMsg::FramePresented || !doc || !ProcessControlMode::Instance().IsRunning())
            return;
        if (!IsThermoProcessingFrame(doc->GetThermo()))
        {
            ++others;
            return;
        }
        const KaloAutomationState* state = doc->GetAutomationState();
        if (!state || state->GetConditionStates().empty())
            return;
        ConditionSample sample;
        for (const KaloMeasurementValue& value : state->GetMeasurementValues())
            if (value.source == "area 1" && value.measurement == e_ThermoProbeMax)
                sample.maximum = value.value;
        for (const KaloConditionState& condition : state->GetConditionStates())
            if (condition.name == "Hot")
                sample.state = condition.state;
        CString name;
        int item = 0;
        if (m_panel && m_panel->GetConditionsPane())
            m_panel->GetConditionsPane()->GetSource().GetItem(0, name, sample.cell, item);
        samples.push_back(sample);
    }
    std::vector<ConditionSample> samples;
    int others = 0; // frames shown between the processing frames

private:
    ProcessControlPanel* m_panel;
};

bool CrossedBothWays(const std::vector<ConditionSample>& samples)
{
    bool up = false, down = false;
    for (size_t i = 1; i < samples.size(); ++i)
    {
        up = up || (samples[i - 1].state == 0 && samples[i].state == 1);
        down = down || (samples[i - 1].state == 1 && samples[i].state == 0);
    }
    return up && down;
}

} // namespace

using LiveCondition = test::ProgramTest;

TEST_F(LiveCondition, AMeasurementConditionFollowsTheLiveAreaAcrossItsThresholdBothWays)
{
    test::LiveProgram program;
    ThermoDoc* doc = program.Start();
    ASSERT_NE(doc, nullptr) << "the start connects the project's camera";
    CMainFrame* main = program.Main();

    // Area 1 drawn with Analysis › Areas › Rectangle over rows that the pattern's warm and cool
    // bands pass in turn.
    main->SendMessage(WM_COMMAND, MAKEWPARAM(kRectangleAreaCommand, 0), 0);
    CView* view = doc->GetView();
    ASSERT_NE(view, nullptr);
    QWidget* canvas = afx::detail::WidgetOf(view->m_hWnd);
    ASSERT_NE(canvas, nullptr);
    CPoint from, to;
    doc->ImageToViewPoint(from, CPoint(130, 16));
    doc->ImageToViewPoint(to, CPoint(195, 66));
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(from.x, from.y));
    QTest::mouseMove(canvas, QPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
    QTest::mouseMove(canvas, QPoint(to.x, to.y));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(to.x, to.y));
    afx::PumpPending();
    const size_t areas = doc->GetAnalysisObjects()->GetObjects().size();

    // Automation › Automation Mode: "Measurement", the area's maximum above 33, Start.
    CString thresholdShown = "<not asked>";
    bool measurementOffered = false;
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& dialog)
                      {
                          auto* setup = dynamic_cast<ProcessControlSetupDialog*>(&dialog);
                          ASSERT_NE(setup, nullptr);
                          auto* page = dynamic_cast<ActionConditionsSetupDialog*>(
                              setup->GetPage(ProcessControlSetupDialog::pageConditions));
                          ASSERT_NE(page, nullptr);
                          setup->SelectPage(page);
                          ASSERT_NE(page->GetEditor(), nullptr);
                          page->GetEditor()->SendMessage(WM_COMMAND, ActionConditionsEditor::kFirstTypeButton, 0);
                      });
        script.Dialog(IDOK,
                      [&](CWnd& dialog)
                      {
                          using Ids = ActionConditionDialogIds;
                          dialog.GetDlgItemText(Ids::kValue, thresholdShown);
                          dialog.SetDlgItemText(Ids::kName, "Hot");
                          auto* source = static_cast<CComboBox*>(dialog.GetDlgItem(Ids::kSource));
                          ASSERT_NE(source, nullptr);
                          measurementOffered = source->SelectString(-1, "area 1 :max") >= 0;
                          dialog.SetDlgItemText(Ids::kValue, "33");
                      });
        main->SendMessage(WM_COMMAND, MAKEWPARAM(kAutomationModeCommand, 0), 0);
    }
    const bool started = ProcessControlMode::Instance().IsRunning();

    auto* panel = dynamic_cast<ProcessControlPanel*>(main->GetPanes().GetFixedWindow(MainFramePanes::paneAutomation));
    ConditionSampler sampler(panel);
    if (started)
        program.RunUntil([&] { return CrossedBothWays(sampler.samples) && sampler.samples.size() >= 20; },
                         std::chrono::seconds(40));
    sampler.EnableReceiving(0);
    ProcessControlMode::Instance().Stop();
    EXPECT_EQ(program.Exit(), 0);
    const std::string log = program.LogText();

    // Checked once the program has ended: it sends its output to its log while it runs.
    EXPECT_GE(areas, 1u) << "the area was drawn";
    EXPECT_EQ(CString(""), thresholdShown) << "a new condition offers no threshold of its own";
    EXPECT_TRUE(measurementOffered);
    ASSERT_TRUE(started);
    EXPECT_GT(sampler.others, 0) << "the pattern's frames between two processing frames are shown too";
    EXPECT_TRUE(CrossedBothWays(sampler.samples)) << sampler.samples.size() << " processing frames";
    int checked = 0;
    for (const ConditionSample& s : sampler.samples)
    {
        if (std::abs(s.maximum - 33) < 0.01)
            continue; // on the threshold
        const bool hot = s.maximum > 33;
        EXPECT_EQ(hot ? 1 : 0, s.state) << s.maximum;
        EXPECT_EQ(CString(hot ? "True" : "False"), s.cell) << s.maximum;
        ++checked;
    }
    EXPECT_GE(checked, 10);
    EXPECT_NE(std::string::npos, log.find("i: Condition monitoring started.")) << log;
    EXPECT_NE(std::string::npos, log.find("i: Automation mode started.")) << log;
    EXPECT_EQ(std::string::npos, log.find(" e: ")) << "no evaluation failed: " << log;
}
