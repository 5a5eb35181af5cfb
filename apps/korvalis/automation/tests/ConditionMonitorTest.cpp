// The condition monitor: which frames it evaluates and when, what it announces, how it locks the
// document's objects, what message 13 renews, how evaluation errors are folded into the system log
// without ending acquisition, and the start that refuses a second run.
#include "korvalis/automation/ActionFunctionMonitor.h"

#include "LogText.h"
#include "afx/WinApp.h"
#include "basalt/CustomException.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/SpecialInterfaceRegistry.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/ThermoProbeValueSource.h"
#include "kalo/core/AutomationCache.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/automation/ActionConditionsSetupDialog.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/probes/ThermoDocProbedData.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "korvalis/shell/KorvalisProgramInfo.h"
#include "testsupport/FrameworkExceptions.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
namespace fs = std::filesystem;

// A condition that counts its evaluations, with the traits and the failure a test asks for.
class CountingCondition : public ActionCondition
{
public:
    // Each throwing value takes a different C++ route: a pointer to a framework exception, a
    // std::exception by value, and a plain int, so one kind of handler can't cover them all.
    enum class Failure
    {
        None,
        Framework,
        Standard,
        Other
    };
    CountingCondition(const CString& name, int traits) : ActionCondition(name), m_traits(traits) {}
    int GetTraits() const override { return m_traits; }
    // The count goes up before the switch, so an evaluation that throws is still counted; the
    // error test relies on that to show that failing frames were evaluated.
    int Evaluate(const CThermo*, ThermoProbeValueSource& values, double) override
    {
        ++evaluations;
        sawValueSource = dynamic_cast<KaloMeasurementWithCacheThermoProbeValueSource*>(&values) != nullptr;
        switch (failure)
        {
        case Failure::Framework:
            // Framework exceptions are thrown as pointers to heap objects, so a handler for
            // std::exception doesn't see this one.
            throw new CCustomException("Probe failed.");
        case Failure::Standard:
            throw std::runtime_error("Out of range.");
        case Failure::Other:
            throw 7;
        case Failure::None:
            break;
        }
        // The result alternates with the count: the first evaluation gives 1 % 2 = 1, the second 2
        // % 2 = 0. Two successful evaluations in a row therefore always differ, which makes each
        // of them a state change that an observer can report.
        return evaluations % 2;
    }
    int evaluations = 0;
    bool sawValueSource = false;
    Failure failure = Failure::None;

private:
    int m_traits;
};

// Writes each callback down as a string in order of arrival, so comparing the whole vector checks
// the order and also that nothing extra was announced.
class MonitorObserver : public ActionFunctionMonitorEventSink
{
public:
    void OnMonitorStarted(ActionFunctionMonitor&) override { events.push_back("started"); }
    void OnMonitorStopped(ActionFunctionMonitor&) override { events.push_back("stopped"); }
    void OnMonitorAttached(ActionFunctionMonitor&, ActionFunctionMonitorAttachment& attachment) override
    {
        // The two strings tell whether the attachment carried a session, so a test that expects
        // the longer one also fails if the session is absent.
        events.push_back(attachment.session ? "attached with session" : "attached");
        document = attachment.document;
    }
    void OnConditionStateChanged(ActionCondition& condition) override
    {
        events.push_back("changed " + std::string(condition.GetName().GetString()));
    }
    std::vector<std::string> events;
    ThermoDoc* document = nullptr;
};

// Stands in for live acquisition: a test calls Deliver on its own thread and reads counters and
// events straight afterwards, so it depends on the sinks having run by the time Deliver returns.
class MonitorSupply : public RealtimeSupply
{
public:
    explicit MonitorSupply(const RealtimeSupplySettings& settings) : RealtimeSupply(settings) {}
    // The acquisition thread's report of one frame in one phase.
    void Deliver(int phase, CThermo* frame)
    {
        FrameAcquisitionInfo info;
        info.phase = phase;
        info.frame = frame;
        info.delay = 0.04;
        // The sinks get a reference to a local, which is valid only until Deliver returns.
        Fire(&RealtimeSupplyEventSink::OnFrameAcquisition, static_cast<RealtimeSupply*>(this), std::cref(info));
    }
};

// With false the frame still carries an automation state, only with its flag at 0. That is a
// different case from a bare CThermo::Create(), to which no state is assigned here, and the first
// test delivers both.
CRefcountPtr<CThermo> ProcessingFrame(bool processing = true)
{
    CRefcountPtr<CThermo> frame = CThermo::Create();
    CRefcountPtr<KaloAutomationState> state(new KaloAutomationState);
    state->SetProcessingFrame(processing ? 1 : 0);
    frame->m_automationState = static_cast<KaloAutomationState*>(state);
    return frame;
}

class ConditionMonitor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterKorvalisProgramInfo();
        // The project manager is a singleton, so an instance left from elsewhere is dropped before
        // this test's project folder is built and opened.
        ProjectManager::ReleaseInstance();
        const std::string folder = m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects";
        fs::create_directories(folder);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before OpenProject looks for it.
        std::ofstream(folder + "/Plant.pproj") << "; settings profile 1\nProject\\MasterProject=\n";
        CString error;
        ProjectManager::Instance().OpenProject("Plant", &error);
        SystemLog::Instance().SetLogFilePath(CString((m_root.Path() + "/events.txt").c_str()));
        // The log is shared by the whole process; clearing all 32 state bits keeps one test's
        // state from reaching the next.
        SystemLog::Instance().ClearStateBits(~0u);
        // The queue may already exist in this process. The flag records whether this fixture
        // created it, so that TearDown disposes only of its own.
        if (!CRunLaterQueue::Exists())
        {
            CRunLaterQueue::Create();
            m_ownQueue = true;
        }
        session = new ProcessControlSession;
        // The pointer is kept just to set failures and read counts. The fixture never deletes the
        // object and leaves it to the session's condition set.
        condition = new CountingCondition("Hot", 0);
        session->GetConditions().Add(condition);
        Monitor().AddSink(observer);
    }
    void TearDown() override
    {
        // The observer is unhooked first because Monitor() reaches the monitor through the mode
        // instance, which the next step destroys.
        Monitor().RemoveSink(observer);
        if (ProcessControlMode::HasInstance())
            ProcessControlMode::DestroyInstance();
        document.SetRealtimeSupply(nullptr);
        // Calls still queued, also by the steps above, run here while the document and session
        // members are alive; they must run before the queue is disposed of.
        CRunLaterQueue::RunPending();
        if (m_ownQueue)
            CRunLaterQueue::Dispose();
        SystemLog::Instance().SetLogFilePath(CString());
        ProjectManager::ReleaseInstance();
        CSpecialInterfaceRegistry::Instance().Unregister(GetSpecialIID(ApplicationInfoCategory), IID_IApplicationInfo);
    }
    static ActionFunctionMonitor& Monitor() { return ProcessControlMode::Instance().GetConditionMonitor(); }
    // The first call attaches a supply to the document, so tests also call it bare for that
    // effect. After the supply was set to null, the next call attaches a new one. The downcast
    // holds because the fixture sets no other type of supply.
    MonitorSupply& Supply()
    {
        if (!document.GetRealtimeSupply())
            document.SetRealtimeSupply(new MonitorSupply(RealtimeSupplySettings{}));
        return static_cast<MonitorSupply&>(*document.GetRealtimeSupply());
    }
    // Traits are fixed at construction, so the condition is replaced rather than changed. The new
    // one counts from 0, and pointers to the old one must not be used afterwards.
    void UseTraits(int traits)
    {
        session->GetConditions().Remove("Hot");
        condition = new CountingCondition("Hot", traits);
        session->GetConditions().Add(condition);
    }
    // A spot and a label on the document.
    void AddObjects()
    {
        spot = new AnaPointObj(document.GetAnaObjectOwner(), 1, POINT{1, 1});
        document.GetAnalysisObjects()->AddObject(spot);
        label = new AnaObject(document.GetAnaObjectOwner(), -1, e_Label, CRect(0, 0, 1, 1));
        document.GetAnalysisObjects()->AddObject(label);
    }
    bool Locked(const AnaObject* object) const { return object->TestState(AnaObject::e_StateLocked); }
    // Reads the log file anew on every call, so counts taken from it cover the whole test so far,
    // not just the last step.
    std::string Log() const { return test::ReadLogFile(m_root.Path() + "/events.txt"); }

    // Members are built in this order and destroyed in reverse, so the temporary root exists
    // before the document and session and outlives them.
    test::ScopedQuarnetRoot m_root;
    CWinApp m_app{"Korvalis"};
    bool m_ownQueue = false;
    ThermoDoc document;
    CRefcountPtr<ProcessControlSession> session;
    CountingCondition* condition = nullptr;
    MonitorObserver observer;
    AnaObject* spot = nullptr;
    AnaObject* label = nullptr;
};
} // namespace

TEST_F(ConditionMonitor, OnlyProcessingFramesOfPhaseOneAreEvaluatedOnceEvaluationIsEnabled)
{
    // The supply is attached before the start, which is why the monitor has a document as soon as
    // Start returns.
    Supply();
    Monitor().Start(false, session);
    EXPECT_TRUE(Monitor().IsRunning());
    EXPECT_EQ(&document, Monitor().GetAttachedDocument()) << "the live document is attached at the start";
    EXPECT_EQ((std::vector<std::string>{"started"}), observer.events) << "nothing is announced before enabling";

    Supply().Deliver(1, ProcessingFrame());
    EXPECT_EQ(0, condition->evaluations) << "evaluation is not enabled yet";

    Monitor().EnableEvaluation();
    // The second call must change nothing: the event list below holds a single attach entry.
    Monitor().EnableEvaluation();
    EXPECT_EQ((std::vector<std::string>{"started", "attached with session"}), observer.events)
        << "enabling with a supply announces once";
    EXPECT_EQ(&document, observer.document);

    Supply().Deliver(0, ProcessingFrame());
    Supply().Deliver(2, ProcessingFrame());
    Supply().Deliver(1, ProcessingFrame(false));
    Supply().Deliver(1, CThermo::Create());
    EXPECT_EQ(0, condition->evaluations) << "phases 0 and 2, and frames that are not processing frames";

    // The frame is held in a variable because the condition states are read back from it after
    // delivery.
    CRefcountPtr<CThermo> frame = ProcessingFrame();
    Supply().Deliver(1, frame);
    EXPECT_EQ(1, condition->evaluations);
    EXPECT_TRUE(condition->sawValueSource) << "the conditions read the session's value source";
    const std::vector<KaloConditionState>& states = GetThermoAutomationState(frame)->GetConditionStates();
    // Looked up by name, so the check doesn't depend on where the condition stands among others of
    // the session.
    const auto hot = std::find_if(states.begin(), states.end(), [](const auto& s) { return s.name == "Hot"; });
    ASSERT_NE(states.end(), hot) << "the frame carries the condition states";
    EXPECT_EQ(1, hot->state);
    EXPECT_EQ((std::vector<std::string>{"started", "attached with session", "changed Hot"}), observer.events);

    // Losing the supply ends evaluation; the monitor stays running.
    document.SetRealtimeSupply(nullptr);
    // Detaching drops the document and the session's value source, but the running flag stays set:
    // only Stop ends the run.
    EXPECT_EQ(nullptr, Monitor().GetAttachedDocument());
    EXPECT_EQ(nullptr, session->ValueSource());
    EXPECT_TRUE(Monitor().IsRunning());

    // A new supply: evaluation goes on, and condition changes still reach the observers.
    Supply();
    EXPECT_EQ(&document, Monitor().GetAttachedDocument());
    EXPECT_EQ("attached with session", observer.events.back());
    EXPECT_TRUE(session->GetConditions().IsActive());
    Supply().Deliver(1, ProcessingFrame());
    // The second evaluation returns 0 after the earlier 1, so a change event is due again.
    // Evaluation was not enabled anew for the new supply.
    EXPECT_EQ(2, condition->evaluations);
    EXPECT_EQ("changed Hot", observer.events.back());

    Monitor().Stop();
    EXPECT_FALSE(Monitor().IsRunning());
    EXPECT_EQ("stopped", observer.events.back());
    // One start and one stop record for the whole test: losing and regaining the supply adds
    // neither.
    EXPECT_EQ(1, test::CountOf(Log(), " i: Condition monitoring started."));
    EXPECT_EQ(1, test::CountOf(Log(), " i: Condition monitoring stopped."));
}

TEST_F(ConditionMonitor, OnlyConditionsOnAnalysisObjectsProbeTheImageAndLockObjectsButLabels)
{
    AddObjects();
    Supply();
    // Without trait 1: no probed image, nothing cached, nothing locked.
    Monitor().Start(false, session);
    Monitor().EnableEvaluation();
    Supply().Deliver(1, ProcessingFrame());
    EXPECT_EQ(1, condition->evaluations);
    CRefcountPtr<KaloAutomationCache> cache;
    session->GetAutomationCache(cache);
    EXPECT_EQ(0u, cache->GetCount());
    EXPECT_FALSE(Locked(spot));
    Monitor().Stop();

    // The swap happens while the monitor is stopped, and the same session is then started again.
    UseTraits(e_ActionTraitAnalysisObjects);
    Monitor().Start(false, session);
    Monitor().EnableEvaluation();
    // The lock is already in place before any frame has been delivered in this run.
    EXPECT_TRUE(Locked(spot));
    EXPECT_FALSE(Locked(label)) << "labels stay editable";
    Supply().Deliver(1, ProcessingFrame());
    // This is 1 and not 2 because UseTraits put in a fresh condition.
    EXPECT_EQ(1, condition->evaluations);
    session->GetAutomationCache(cache);
    EXPECT_EQ(1u, cache->GetCount()) << "the evaluated frame's state is kept in the history";
    Monitor().Stop();
    EXPECT_FALSE(Locked(spot)) << "stop unlocks";

    // The supply going away unlocks too.
    Monitor().Start(false, session);
    Monitor().EnableEvaluation();
    EXPECT_TRUE(Locked(spot));
    document.SetRealtimeSupply(nullptr);
    EXPECT_FALSE(Locked(spot));
}

TEST_F(ConditionMonitor, MeasurementSourceChangesRenewTheProbedDataButKeepTheValueSource)
{
    Supply();
    Monitor().Start(false, session);
    // Kept only to compare addresses after the message; it isn't dereferenced once the data has
    // been renewed.
    const ThermoDocProbedData* before = session->ProbedData();
    KaloMeasurementWithCacheThermoProbeValueSource* values = session->ValueSource();
    ASSERT_NE(nullptr, before);
    ASSERT_NE(nullptr, values);
    document.SendAppMessage(AppMsg::CollectionRead, 0, nullptr);
    EXPECT_NE(before, session->ProbedData());
    EXPECT_NE(nullptr, session->ProbedData());
    EXPECT_EQ(values, session->ValueSource());
}

TEST_F(ConditionMonitor, EvaluationErrorsOfEveryKindAreFoldedIntoTheLogAndAcquisitionGoesOn)
{
    // Folding of repeats depends on elapsed time, so the test moves the clock itself instead of
    // waiting.
    test::SettableClock clock;
    Supply();
    Monitor().Start(false, session);
    Monitor().EnableEvaluation();
    const struct
    {
        CountingCondition::Failure failure;
        const char* text;
    } cases[] = {{CountingCondition::Failure::Framework, "Probe failed."},
                 {CountingCondition::Failure::Standard, "Out of range."},
                 {CountingCondition::Failure::Other, "Unknown error."}};
    size_t records = 0;
    for (const auto& c : cases)
    {
        condition->failure = c.failure;
        // The count runs on across the cases, starting them at 0, 3 and 6, so each is measured
        // from its own start.
        const int before = condition->evaluations;
        // An exception that got out of the monitor would pass through Fire into the code that
        // delivers frames; here it would fail the check.
        for (int i = 0; i < 3; ++i)
            EXPECT_NO_THROW(Supply().Deliver(1, ProcessingFrame()));
        EXPECT_EQ(before + 3, condition->evaluations) << c.text << ": every frame is still evaluated";
        // The expected number goes 1, 2, 3 over the cases, although nine errors are raised in all.
        EXPECT_EQ(++records, SystemLog::Instance().GetRepeatedRecordCount()) << c.text << ": one record per text";
        EXPECT_EQ(1, test::CountOf(Log(), c.text)) << c.text << ": written once, the repeats folded";
    }
    // The repeats of the first text are written with their count once the pause is over.
    clock.Advance(2000);
    condition->failure = CountingCondition::Failure::Framework;
    Supply().Deliver(1, ProcessingFrame());
    EXPECT_EQ(1, test::CountOf(Log(), "Probe failed. (3 occurrences)")) << Log();
    // The fourth failure with the first text joins its existing record, so there are still three.
    EXPECT_EQ(3u, SystemLog::Instance().GetRepeatedRecordCount());
    EXPECT_TRUE(Monitor().IsRunning());
}

TEST_F(ConditionMonitor, ASecondStartIsRefusedAndTheAutomaticStartLogsIt)
{
    // No supply is attached in this test: the monitor starts, and refuses a second start, without
    // a live document.
    Monitor().Start(false, session);
    CRefcountPtr<ProcessControlSession> other(new ProcessControlSession);
    EXPECT_EQ(CString("Condition monitor is already running."),
              test::ThrownText([&] { Monitor().Start(false, other); }));
    CRefcountPtr<ProcessControlSession> running;
    Monitor().GetSession(running);
    // Both sides are cast to raw pointers so that object identity is compared.
    EXPECT_EQ(static_cast<ProcessControlSession*>(session), static_cast<ProcessControlSession*>(running))
        << "the running session stays";

    // Where Start throws, this function returns 0 and puts the same text into the log.
    EXPECT_EQ(0, StartConditionMonitoring(*other));
    EXPECT_EQ(1, test::CountOf(Log(), "Condition monitor auto-start failed. Error:\n'Condition monitor is already "
                                      "running.'"))
        << Log();
    Monitor().Stop();
    // The session refused before is accepted now, so the refusal came from the running monitor and
    // left the session usable.
    EXPECT_EQ(1, StartConditionMonitoring(*other));
    Monitor().GetSession(running);
    EXPECT_EQ(static_cast<ProcessControlSession*>(other), static_cast<ProcessControlSession*>(running));
}
} // namespace quarnet
