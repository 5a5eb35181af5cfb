// The Python automation: the korv_util module in a real embedded interpreter, the start and exit
// scripts of a run (the stop's wait and the end of a script that never finishes), the Python
// routines on their frames, and the pages that edit both.
#include "AutomationFixture.h"
#include "LogText.h"
#include "RoutineTestFrames.h"
#include "afx/Controls.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/SettingsProfile.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionRoutineDialog.h"
#include "feedcore/ActionRoutineSet.h"
#include "feedcore/Python.h"
#include "feedcore/PythonProbeBindings.h"
#include "kalo/core/AutomationState.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/automation/ActionRoutineController.h"
#include "korvalis/automation/ActionRoutinePython.h"
#include "korvalis/automation/KorvalisActionRoutineFactory.h"
#include "korvalis/automation/PythonActionDialog.h"
#include "korvalis/automation/PythonAutomationController.h"
#include "korvalis/automation/PythonAutomationSetupDialog.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/probes/ProbedThermoDoc.h"
#include "korvalis/probes/ThermoDocProbedData.h"
#include "korvalis/probes/ThermoProbes.h"
#include "pybridge/PythonInterpreter.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace quarnet
{
namespace
{
// Runs scripts in an embedded Python interpreter and judges them largely by what they write to the
// system log. A script is started directly, by the automation controller or by a routine's
// ProcessFrame, and then runs on another thread; the tests therefore wait for the interpreter,
// with this limit, before they read the log file. The first fixture opens a project and gives the
// log a file of its own. The second adds a document, a frame and a Python host for the routines.
// The log and its state bits are shared by the whole process, so they are reset around each test.
constexpr int kPythonLogWait = 20000;

// A project "Plant", the system log in a file of the test's own, and the helpers to run scripts.
class PythonAutomationFixture : public test::AutomationFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, as the steps below use its root folder and the project
        // support.
        test::AutomationFixture::SetUp();
        OpenPlantProject();
        SystemLog::Instance().SetLogFilePath(CString((m_root.Path() + "/events.txt").c_str()));
        // Bits left from earlier would spoil the tests that compare the whole state mask with one
        // exact value.
        SystemLog::Instance().ClearStateBits(~0u);
    }
    void TearDown() override
    {
        test::AutomationFixture::TearDown();
        SystemLog::Instance().ClearStateBits(~0u);
        // The log is detached from the file last, so entries written while the base fixture shuts
        // down still go to this test's file.
        SystemLog::Instance().SetLogFilePath(CString());
    }
    // Gives the file as it stands now. Repeated entries may still be held back in the log, so some
    // tests also look at the record count or trigger the flush.
    std::string Log() const { return test::ReadLogFile(m_root.Path() + "/events.txt"); }
    // A host as automation mode makes it.
    static CRefcountPtr<Python> MakePython()
    {
        // The log module comes first, followed by the modules for probed images. The scripts
        // folder passed below is where a function named by a call routine is looked up.
        std::vector<const PythonExtensionModule*> modules{GetKorvUtilModule()};
        for (const PythonExtensionModule* module : GetThermoProbePythonExtensionModules())
            modules.push_back(module);
        return CRefcountPtr<Python>(new Python(nullptr, modules, GetPythonScriptsFolder()));
    }
    // Starts the script and waits until it is over, so the log can be read right afterwards. A
    // failed ASSERT leaves this helper but not the calling test. The limit turns a script that
    // hangs into a failure.
    static void Run(Python& python, const char* script)
    {
        ASSERT_TRUE(python.GetInterpreter()->RunAsync(script, nullptr));
        ASSERT_TRUE(python.GetInterpreter()->WaitAsyncOperationsOver(kPythonLogWait));
    }
    // Polls about once a millisecond and gives up without an error after 20000 rounds, so the
    // caller has to check the count itself.
    static void WaitForPythonThreads(int count)
    {
        for (int i = 0; i < 20000 && PythonInterpreter::GetLiveThreadCount() > count; ++i)
            ::Sleep(1);
    }
};

// ---- korv_util

TEST_F(PythonAutomationFixture, KorvUtilWritesTheSystemLogAndRefusesBadArguments)
{
    // Repeated entries of other threads wait for the log's timer.
    SystemLog::Instance().CreateLogWindow();
    CRefcountPtr<Python> python = MakePython();
    // The five bad calls are a kind above the range, one below it, a kind given as text, a missing
    // text and an extra argument. Each one has to raise ValueError, which the script logs as
    // information, so the script goes on and the entries can be counted.
    Run(*python, "import korv_util\n"
                 "korv_util.WriteToSysLog(1, 'hi')\n"
                 "korv_util.WriteToSysLog(0, 'Gr\\u00fc\\u00dfe')\n"
                 "for bad in [(5, 'x'), (-1, 'x'), ('1', 'x'), (1,), (1, 'x', 2)]:\n"
                 "    try:\n"
                 "        korv_util.WriteToSysLog(*bad)\n"
                 "    except ValueError as e:\n"
                 "        korv_util.WriteToSysLog(0, 'raised ' + str(e))\n"
                 "try:\n"
                 "    korv_util.SysLogErrorState('on')\n"
                 "except ValueError as e:\n"
                 "    korv_util.WriteToSysLog(0, 'state ' + str(e))\n"
                 "korv_util.WriteToSysLog(3, 'x')\n"
                 "korv_util.WriteToSysLog(3, 'x')\n"
                 "korv_util.WriteToSysLog(4, 'y')\n"
                 "korv_util.SysLogErrorState(1)\n");
    const std::string log = Log();
    // Kind 1 is marked "w" in the log and kind 0 "i".
    EXPECT_EQ(1, test::CountOf(log, " w: hi\n")) << log;
    // The log file holds UTF-8, so each of the two special letters takes two bytes. The literal is
    // split before the "e" because a hex escape would otherwise take that letter as one more
    // digit.
    EXPECT_EQ(1, test::CountOf(log, " i: Gr\xC3\xBC\xC3\x9F"
                                    "e\n"))
        << log;
    EXPECT_EQ(5, test::CountOf(log, " i: raised invalid arguments error\n")) << log;
    EXPECT_EQ(1, test::CountOf(log, " i: state invalid arguments error\n")) << log;
    // Kind 3 twice is one repeated error: one record counted twice.
    EXPECT_EQ(2u, SystemLog::Instance().GetRepeatedRecordCount());
    // Sends the timer message by hand instead of waiting for it. The two equal entries come out as
    // one line with a count, while "y", logged once, gets none.
    SystemLog::Instance().SendMessage(WM_TIMER, SystemLog::kFlushTimer);
    EXPECT_EQ(1, test::CountOf(Log(), " e: x (2 occurrences)\n")) << Log();
    EXPECT_EQ(1, test::CountOf(Log(), " e: y\n")) << Log();
    // Compares the whole mask, so the script's bit must be set and no other.
    EXPECT_EQ(PythonAutomationController::kScriptStateBit, SystemLog::Instance().GetStateMask());

    // State 0 takes back the bit that the first script set with 1.
    Run(*python, "import korv_util\nkorv_util.SysLogErrorState(0)\n");
    EXPECT_EQ(0u, SystemLog::Instance().GetStateMask());
    EXPECT_EQ(0u, SystemLog::Instance().GetRepeatedRecordCount()) << "the script's repeated record goes with its bit";
}

// ---- the controller

TEST_F(PythonAutomationFixture, WithoutScriptsOrPythonFunctionsNothingOfPythonRuns)
{
    CRefcountPtr<ProcessControlSession> session(new ProcessControlSession);
    PythonAutomationController& controller = Mode().GetPythonController();
    // Having nothing to run counts as success: the start step returns true although the controller
    // does not run and no interpreter is taken into use.
    ASSERT_TRUE(StartPythonAutomation(*session));
    EXPECT_FALSE(controller.IsRunning());
    EXPECT_EQ(0, Mode().GetPythonUseCount());
    // Both calls must be harmless while the controller is not running, so callers need not ask
    // first.
    controller.RunStartScript();
    controller.Stop();
    EXPECT_EQ(std::string::npos, Log().find("Python")) << Log();
}

TEST_F(PythonAutomationFixture, AnExitScriptAloneRunsAtTheStopWhichWaitsForIt)
{
    // The project's scripts come from its section; a script that raises does not end the run.
    PythonAutomationConfig stored;
    // The short sleep makes the order visible: a stop that did not wait would log its own entry
    // before "bye".
    stored.exitScript = "import korv_util, time\r\ntime.sleep(0.05)\r\nkorv_util.WriteToSysLog(0, 'bye')\r\n";
    // Stored in the project because StartPythonAutomation is given nothing but the session and
    // takes the scripts from this section.
    stored.Write(*ProjectManager::Instance().GetProjectSection("PythonAutomation"));
    CRefcountPtr<ProcessControlSession> session(new ProcessControlSession);
    ASSERT_TRUE(StartPythonAutomation(*session));
    PythonAutomationController& controller = Mode().GetPythonController();
    ASSERT_TRUE(controller.IsRunning());
    // A running controller counts as one user of the interpreter. The count has to be back at 0
    // after the stop.
    EXPECT_EQ(1, Mode().GetPythonUseCount());
    EXPECT_EQ(1, test::CountOf(Log(), " i: Python thread started.\n"));

    // A second start is refused, through the start step with its error entry.
    EXPECT_FALSE(StartPythonAutomation(*session));
    EXPECT_EQ(1, test::CountOf(Log(), " e: Python auto-start failed. Error:\n'Python controller is already running.'"))
        << Log();

    controller.RunStartScript();
    // Waiting until the interpreter is idle makes the next check meaningful: "bye" is missing
    // because the exit script was not started, not because it is slow.
    ASSERT_TRUE(controller.GetPython()->GetInterpreter()->WaitAsyncOperationsOver(kPythonLogWait));
    EXPECT_EQ(std::string::npos, Log().find("bye")) << "nothing runs before the stop";
    controller.Stop();
    const std::string log = Log();
    // The positions in the log are compared, since the order of the two entries is what proves the
    // wait.
    const size_t bye = log.find(" i: bye\n");
    ASSERT_NE(std::string::npos, bye) << log;
    EXPECT_LT(bye, log.find(" i: Python thread stopped.\n")) << "the stop waits for the exit script";
    EXPECT_FALSE(controller.IsRunning());
    EXPECT_EQ(0, Mode().GetPythonUseCount());
    EXPECT_EQ(std::string::npos, log.find("too long")) << log;
}

TEST_F(PythonAutomationFixture, AnEndlessStartScriptIsEndedAfterTheStopsWait)
{
    // Taken before the start, because the process may already have interpreter threads. The end of
    // the test compares with this number and not with zero.
    const int threads = PythonInterpreter::GetLiveThreadCount();
    CRefcountPtr<ProcessControlSession> session(new ProcessControlSession);
    PythonAutomationConfig config;
    // The "finally" part logs an entry, which shows that the loop was left through Python's own
    // unwinding and that the thread was not simply cut off.
    config.startScript = "import korv_util\n"
                         "try:\n"
                         "    korv_util.WriteToSysLog(0, 'looping')\n"
                         "    while True:\n"
                         "        pass\n"
                         "finally:\n"
                         "    korv_util.WriteToSysLog(0, 'ended')\n";
    PythonAutomationController& controller = Mode().GetPythonController();
    // The configuration is handed over directly here, without going through the project, and has
    // no exit script.
    controller.Start(*session, config);
    controller.RunStartScript();
    // The stop comes once the script loops (on a busy machine the interpreter's thread starts late).
    for (int i = 0; i < 1000 && Log().find(" i: looping\n") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Stopping before the loop is reached would test a script that had not started. The polling
    // above allows about ten seconds, 1000 rounds of 10 ms.
    ASSERT_NE(std::string::npos, Log().find(" i: looping\n")) << Log();
    {
        // The stop's wait runs on the test's clock: ten seconds pass at once.
        test::SettableClock clock;
        controller.Stop();
        // The two limits show that the stop waited its full time and did not wait for a second
        // period.
        EXPECT_GE(clock.TickCount64(), PythonAutomationController::kStopWait);
        EXPECT_LT(clock.TickCount64(), PythonAutomationController::kStopWait + 1000);
    }
    EXPECT_FALSE(controller.IsRunning());
    EXPECT_EQ(0, Mode().GetPythonUseCount());
    // The script is ended at the stop, but its thread may need a moment more to finish, so the
    // count is polled before it is compared.
    WaitForPythonThreads(threads);
    EXPECT_EQ(threads, PythonInterpreter::GetLiveThreadCount()) << "the script really ended and its thread with it";
    const std::string log = Log();
    EXPECT_EQ(1, test::CountOf(log, " e: Python thread takes too long to stop, it will be terminated.\n")) << log;
    EXPECT_EQ(1, test::CountOf(log, " i: ended\n")) << log;
    EXPECT_EQ(1, test::CountOf(log, " i: Python thread stopped.\n")) << log;
}

// ---- the routines

CRefcountPtr<ActionRoutinePython> PythonRoutine(ActionRoutinePython::Kind kind, const char* script)
{
    CRefcountPtr<ActionRoutinePython> routine(new ActionRoutinePython(kind));
    // Stores the text without compiling it; a script with a syntax error is reported by Activate.
    routine->SetScript(script);
    return routine;
}

TEST(PythonRoutines, DescriptionsTypesAndRecords)
{
    using R = ActionRoutinePython;
    // A script is described by its first line, with " ..." when a line break follows, even if
    // nothing comes after it, as in "a = 1\n". The carriage return of a Windows line break must
    // not end up in the text. A call shows the function's name as it is.
    const struct
    {
        R::Kind kind;
        const char* script;
        const char* description;
    } cases[] = {
        {R::kindScript, "a = 1\nb = 2", "Run python script: a = 1 ..."},
        {R::kindScript, "a = 1\r\nb = 2", "Run python script: a = 1 ..."},
        {R::kindScript, "a = 1\n", "Run python script: a = 1 ..."},
        {R::kindScript, "print(1)", "Run python script: print(1)"},
        {R::kindCall, "tools.check", "Call python function: tools.check"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CString(c.description), PythonRoutine(c.kind, c.script)->GetDescription()) << c.script;

    // The type name is the one used to create a routine; the display name has to be the same
    // whether the routine or the factory is asked.
    KorvalisActionRoutineFactory factory;
    for (const auto& [type, display] : {std::pair<const char*, const char*>{"python_call", "Python Call"},
                                        std::pair<const char*, const char*>{"python_script", "Python Script"}})
    {
        CRefcountPtr<KorvalisActionRoutine> made;
        ASSERT_TRUE(factory.CreateRoutine(type, made)) << type;
        EXPECT_EQ(CString(type), made->GetTypeName());
        EXPECT_EQ(CString(display), made->GetDisplayName());
        EXPECT_EQ(CString(display), factory.GetTypeDisplayName(type));
        EXPECT_EQ(e_ActionRoutineTraitPython, made->GetTraits());
        EXPECT_FALSE(made->Validate(nullptr)) << "an empty script cannot run";
    }

    // The script is kept exactly, line breaks included; other keys are skipped and a record
    // without the script leaves it empty.
    COStreamText out;
    out.BeginRecordOut("routine");
    // The record is opened by the caller, and SaveNoTag fills in the contents without writing the
    // tag itself.
    PythonRoutine(R::kindScript, "x = 1\r\ny = 'a b'")->SaveNoTag(&out);
    for (const auto& [record, expected] :
         std::vector<std::pair<CString, CString>>{{out.GetString(), "x = 1\r\ny = 'a b'"},
                                                  {"routine { params { other int {1} script string {m.f} } }", "m.f"},
                                                  {"routine { trigger string {Hot} }", ""}})
    {
        CIStreamText in;
        in.OpenFromString(record, "test");
        CString name;
        // The record's name has to be consumed before Load, which reads from inside the record.
        ASSERT_TRUE(in.BeginRecordIn(name));
        // Starts with a script of its own, so the empty result for the third record shows that
        // loading clears what was there before.
        CRefcountPtr<ActionRoutinePython> read = PythonRoutine(R::kindScript, "before");
        read->Load(&in);
        EXPECT_EQ(expected, read->GetScript()) << record.GetString();
    }
}

// A document with a spot, the session's probed data over it and a live frame of 300 K.
class PythonRoutineFixture : public PythonAutomationFixture
{
protected:
    void SetUp() override
    {
        PythonAutomationFixture::SetUp();
        // Created with plain new and handed to the document's collection on a later line; the
        // fixture does not delete it.
        auto* spot = new AnaPointObj(document.GetAnaObjectOwner(), 1, POINT{1, 1});
        spot->SetStateBit(AnaObject::e_StateComplete, true);
        document.GetAnalysisObjects()->AddObject(spot);
        session->SetProbedData(CRefcountPtr<ThermoDocProbedData>(new ThermoDocProbedDataCopy(&document)));
        // Four pixels wide and three high, the size that the call routine's script later logs as
        // "4 x 3".
        frame = test::RoutineGradientFrame(4, 3);
        python = MakePython();
        // What the spot reads on the frame, as the program's own probed image gives it.
        CRefcountPtr<ProbedThermoDoc> image = ProbedThermoDoc::Create(session->ProbedData(), frame, nullptr, 0);
        // A fatal failure in SetUp skips the test body, but TearDown still runs and has to cope
        // with members that were not set.
        ASSERT_TRUE(image);
        ThermoProbe* probe = image->GetProbeAt(e_ThermoProbeTypeSpot, 0);
        ASSERT_TRUE(probe);
        // Builds the source name that scripts pass to img.GetValue: the internal name of the probe
        // type joined with the object's name. The next line checks that this name leads back to
        // the same probe.
        spotName = JoinSourceName(InternalName(e_ThermoProbeTypeSpot), probe->GetObjectName());
        ASSERT_EQ(probe, image->FindProbe(spotName));
        // Read through the probe's default measurement, which is what a script gets when it names
        // none.
        ASSERT_TRUE(probe->GetValue(probe->GetDefaultMeasurement(), spotValue));
    }
    void TearDown() override
    {
        // A test that ended early may have left an endless script running, so it is terminated
        // before the host is released. The pointer is empty if SetUp stopped before creating it.
        if (python)
            python->GetInterpreter()->TerminateRunningOperation();
        python = nullptr;
        session->Clear();
        PythonAutomationFixture::TearDown();
    }
    // Activation hands the interpreter to the routine and has to come before CreateExe, which
    // returns false for an inactive routine. Because a value is returned, a failure is recorded
    // with EXPECT, and the caller may get an empty pointer.
    CRefcountPtr<KorvalisActionRoutineExe> Activated(ActionRoutinePython& routine)
    {
        ActionIO io;
        io.python = python;
        routine.Activate(io);
        CRefcountPtr<KorvalisActionRoutineExe> exe;
        EXPECT_TRUE(routine.CreateExe(*session, exe));
        return exe;
    }
    bool Over() { return python->GetInterpreter()->WaitAsyncOperationsOver(kPythonLogWait); }

    ThermoDoc document;
    CRefcountPtr<ProcessControlSession> session{new ProcessControlSession};
    CRefcountPtr<CThermo> frame;
    CRefcountPtr<Python> python;
    CString spotName;
    double spotValue = 0;
};

TEST_F(PythonRoutineFixture, AScriptRoutineReadsASpotOfItsFrameOnceAtPhaseTwo)
{
    CString script;
    // Format runs first, so "%%" leaves a single percent sign for Python while "%s" receives the
    // spot's name. The second name ends in " :val", which picks the measurement by name and must
    // give the same value as the default.
    script.Format("import korv_util\n"
                  "korv_util.WriteToSysLog(0, 'spot %%.3f %%.3f' %% (img.GetValue('%s'), img.GetValue('%s :val')))\n"
                  "korv_util.WriteToSysLog(0, 'missing %%s' %% img.GetValue('point Nowhere'))\n",
                  spotName.GetString(), spotName.GetString());
    CRefcountPtr<ActionRoutinePython> routine = PythonRoutine(ActionRoutinePython::kindScript, script);
    CRefcountPtr<KorvalisActionRoutineExe> exe = Activated(*routine);
    ASSERT_TRUE(exe);
    EXPECT_FALSE(exe->Requires(KorvalisActionRoutineExe::kRequiresComplete));

    // Phases 0 and 1 must leave the script alone; phase 2 is where it is started.
    exe->ProcessFrame(0, nullptr, frame);
    exe->ProcessFrame(1, nullptr, frame);
    EXPECT_FALSE(session->RoutineProbedData()) << "nothing before the conditions of the frame are evaluated";
    exe->ProcessFrame(2, nullptr, frame);
    EXPECT_TRUE(session->RoutineProbedData()) << "the script copy of the probed data is made";
    // The same phase again for the same frame: the single entry counted below shows that the
    // script did not run twice.
    exe->ProcessFrame(2, nullptr, frame);
    ASSERT_TRUE(Over());

    CString expected;
    // Formatted with the same three decimals as in the script, so the texts can be compared
    // without a tolerance.
    expected.Format(" i: spot %.3f %.3f\n", spotValue, spotValue);
    const std::string log = Log();
    EXPECT_EQ(1, test::CountOf(log, expected.GetString())) << log << "\nexpected" << expected.GetString();
    // An unknown source gives None, so a script can test for it and no exception is raised.
    EXPECT_EQ(1, test::CountOf(log, " i: missing None\n")) << log;

    // Deactivating takes the interpreter away again, after which no executable part can be made.
    routine->Deactivate();
    CRefcountPtr<KorvalisActionRoutineExe> none;
    EXPECT_FALSE(routine->CreateExe(*session, none)) << "an inactive routine has no interpreter";
}

TEST_F(PythonRoutineFixture, AScriptReadsTheConditionStatesTheFrameWasEvaluatedWith)
{
    CRefcountPtr<KaloAutomationState> state(new KaloAutomationState);
    // One state is set and the other is not, so a script that got the same value for every name
    // would be noticed.
    for (const auto& [name, value] : {std::pair<const char*, int>{"Hot", 1}, {"Cold", 0}})
    {
        KaloConditionState condition;
        condition.name = name;
        condition.state = value;
        state->GetConditionStates().push_back(condition);
    }
    // The states travel with the frame, which is where the script's image finds them.
    frame->m_automationState = static_cast<KaloAutomationState*>(state);
    // Conditions are addressed like other probes, by the internal name of their type joined with
    // their own name.
    const CString hot = JoinSourceName(InternalName(e_ThermoProbeTypeCondition), "Hot");
    const CString cold = JoinSourceName(InternalName(e_ThermoProbeTypeCondition), "Cold");
    CString script;
    script.Format("import korv_util\n"
                  "korv_util.WriteToSysLog(0, 'states %%s %%s' %% (img.GetValue('%s'), img.GetValue('%s')))\n",
                  hot.GetString(), cold.GetString());
    CRefcountPtr<ActionRoutinePython> routine = PythonRoutine(ActionRoutinePython::kindScript, script);
    CRefcountPtr<KorvalisActionRoutineExe> exe = Activated(*routine);
    ASSERT_TRUE(exe);
    // The states have to be captured during this call, since the list is emptied while the script
    // may still be waiting to run.
    exe->ProcessFrame(2, nullptr, frame);
    // The frame moves on meanwhile: the script reads the states of its own moment.
    state->GetConditionStates().clear();
    ASSERT_TRUE(Over());
    const std::string log = Log();
    // The integer states 1 and 0 reach Python as floating-point numbers.
    EXPECT_EQ(1, test::CountOf(log, " i: states 1.0 0.0\n")) << log;
    routine->Deactivate();
}

TEST_F(PythonRoutineFixture, ACallRoutineGetsTheImageAndABusyInterpreterSkipsItWithACountedEntry)
{
    const CString folder = GetPythonScriptsFolder();
    // With an empty folder name the module below would be written to the root of the file system.
    ASSERT_FALSE(folder.IsEmpty());
    struct stat status
    {
    };
    ASSERT_EQ(0, ::stat(folder.GetString(), &status));
    // Picks out the write bits of group and others; read access is not part of the check.
    EXPECT_EQ(0u, status.st_mode & (S_IWGRP | S_IWOTH)) << "only the owner may change what the program runs";
    // The module has to exist before the call routine imports it. The stream is a temporary, so
    // the file is closed at the end of the statement.
    std::ofstream(std::string(folder.GetString()) + "/plant_checks.py")
        << "import korv_util\n"
           "def inspect(image):\n"
           "    korv_util.WriteToSysLog(0, 'call %d x %d' % (image.GetWidth(), image.GetHeight()))\n";
    // The text before the dot names the module file in the scripts folder, the text after it the
    // function, which receives the image as its argument.
    CRefcountPtr<KorvalisActionRoutineExe> exe =
        Activated(*PythonRoutine(ActionRoutinePython::kindCall, "plant_checks.inspect"));
    exe->ProcessFrame(2, nullptr, frame);
    ASSERT_TRUE(Over());
    EXPECT_EQ(1, test::CountOf(Log(), " i: call 4 x 3\n")) << Log();

    // Busy: two refusals make one counted record and set state bit 8.
    ASSERT_TRUE(python->GetInterpreter()->RunAsync("while True:\n    pass\n", nullptr));
    // The interpreter is kept busy by the endless loop. ProcessFrame has to return without waiting
    // for it, and a new routine is used each time, so the repetition is recognised across
    // routines.
    for (int i = 0; i < 2; ++i)
    {
        CRefcountPtr<KorvalisActionRoutineExe> skipped =
            Activated(*PythonRoutine(ActionRoutinePython::kindCall, "plant_checks.inspect"));
        skipped->ProcessFrame(2, nullptr, frame);
    }
    const std::string log = Log();
    // The first refusal is written at once; the second raises the count of the same record and
    // adds no further line.
    EXPECT_EQ(1, test::CountOf(log, " e: Python interpreter is busy, action skipped.\n")) << log;
    EXPECT_EQ(1u, SystemLog::Instance().GetRepeatedRecordCount());
    // The number that identifies the repeated entry is also the state bit it sets.
    EXPECT_EQ(unsigned(ActionRoutinePython::kBusyRepeatId), SystemLog::Instance().GetStateMask());
    // The loop does not end by itself, so without this the wait on the next line would run to its
    // limit and fail.
    python->GetInterpreter()->TerminateRunningOperation();
    ASSERT_TRUE(Over());
}

TEST_F(PythonRoutineFixture, ActivationNeedsTheInterpreterAndACompilingScript)
{
    // Returns the error text, or an empty string when the activation succeeded. The text is copied
    // before Delete() ends the exception.
    const auto activationError = [](ActionRoutinePython& routine, Python* host)
    {
        ActionIO io;
        io.python = host;
        try
        {
            routine.Activate(io);
        }
        catch (CException* e)
        {
            char text[512] = {};
            e->GetErrorMessage(text, sizeof text);
            e->Delete();
            return std::string(text);
        }
        return std::string();
    };
    EXPECT_EQ("Action needs python interpreter.",
              activationError(*PythonRoutine(ActionRoutinePython::kindScript, "a = 1"), nullptr));
    // A script is compiled on activation, so a syntax error appears before any frame is processed.
    EXPECT_EQ("Script compilation error. See messages window for details.",
              activationError(*PythonRoutine(ActionRoutinePython::kindScript, "def broken(:\n"), python));
    // A call is not checked at this point: even a text that cannot be a function name is accepted.
    EXPECT_EQ("", activationError(*PythonRoutine(ActionRoutinePython::kindCall, "not compiled.at all"), python));

    // Through the routine controller, the compilation error stops the start.
    session->GetRoutines().Add(PythonRoutine(ActionRoutinePython::kindScript, "def broken(:\n"));
    // The configuration holds no scripts, so the controller runs because of the routine added to
    // the session before this call.
    Mode().GetPythonController().Start(*session, PythonAutomationConfig());
    ASSERT_TRUE(Mode().GetPythonController().IsRunning()) << "a Python routine leases the interpreter";
    try
    {
        // Starting the routine controller activates the routines and passes the exception on to
        // its caller.
        Mode().GetRoutineController().Start(false, *session);
        ADD_FAILURE() << "the start went on";
    }
    catch (CException* e)
    {
        char text[512] = {};
        e->GetErrorMessage(text, sizeof text);
        e->Delete();
        EXPECT_STREQ("Script compilation error. See messages window for details.", text);
    }
    // The failed start must not leave the controller half running.
    EXPECT_FALSE(Mode().GetRoutineController().IsRunning());
    // The Python controller was started on its own and is not ended by the other one's failure, so
    // it has to be stopped here.
    Mode().GetPythonController().Stop();
}

// ---- the pages

TEST_F(PythonAutomationFixture, ScriptPageShowsStoresAndIndentsTheScripts)
{
    PythonAutomationConfig stored;
    stored.startScript = "import korv_util\r\nkorv_util.WriteToSysLog(0, 'start')";
    // Stored before the dialog is created, so that the page has something to show.
    stored.Write(*ProjectManager::Instance().GetProjectSection("PythonAutomation"));

    test::ModalScript script;
    // The function runs while the dialog is open, and the dialog is then closed with Cancel. What
    // is found in the project afterwards was therefore stored by the page's own Commit and not by
    // an OK.
    script.Dialog(
        IDCANCEL,
        [](CWnd& window)
        {
            auto& dialog = static_cast<ProcessControlSetupDialog&>(window);
            auto* page =
                dynamic_cast<PythonAutomationSetupDialog*>(dialog.GetPage(ProcessControlSetupDialog::pagePython));
            // Leaves this function only, so the rest of the test still runs after a failure here.
            ASSERT_TRUE(page);
            dialog.SelectPage(page);
            EXPECT_EQ(CString("Python Script"), page->GetTitle());
            CString text;
            page->GetDlgItemText(PythonAutomationSetupDialog::kStartScript, text);
            EXPECT_EQ(CString("import korv_util\r\nkorv_util.WriteToSysLog(0, 'start')"), text);
            page->GetDlgItemText(PythonAutomationSetupDialog::kHint, text);
            EXPECT_EQ(0, text.Find("Startup script is executed when automation mode starts"));
            EXPECT_NE(-1, text.Find("modules, ...);\r\n   - start and stop tasks")) << text.GetString();
            // Filling the edits while the page opens must not count as a change by the user.
            EXPECT_FALSE(page->IsModified());
            EXPECT_TRUE(test::SaveGalleryWindow(dialog, "korvalis-automation-python-page.png"));

            // Tab in a script edit indents; elsewhere it is left to the dialog.
            CWnd* exitEdit = page->GetDlgItem(PythonAutomationSetupDialog::kExitScript);
            page->SetDlgItemText(PythonAutomationSetupDialog::kExitScript, "x");
            EXPECT_TRUE(page->IsModified());
            // Puts the caret before the "x" with nothing selected, so the indent is inserted there
            // and gives four spaces followed by "x".
            exitEdit->SendMessage(EM_SETSEL, 0, 0);
            MSG tab{exitEdit->GetSafeHwnd(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
            // True means that the key was used up here. Otherwise the dialog would take Tab as a
            // move to the next control.
            EXPECT_TRUE(page->PreTranslateMessage(&tab));
            page->GetDlgItemText(PythonAutomationSetupDialog::kExitScript, text);
            EXPECT_EQ(CString("    x"), text);
            // The hint is not among the listed script edits, so the function returns false and the
            // dialog may handle the key.
            MSG other{
                page->GetDlgItem(PythonAutomationSetupDialog::kHint)->GetSafeHwnd(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
            EXPECT_FALSE(InsertScriptIndent(
                page, &other, {PythonAutomationSetupDialog::kStartScript, PythonAutomationSetupDialog::kExitScript}));

            // Writes both scripts to the project's section and clears the modified mark.
            ASSERT_TRUE(page->Commit());
            EXPECT_FALSE(page->IsModified());
        });
    ProcessControlSetupDialog dialog;
    dialog.DoModal();
    // Read back from the project: the start script is unchanged, line break included, and the exit
    // script has its new indent.
    const PythonAutomationConfig read =
        PythonAutomationConfig::Read(*ProjectManager::Instance().GetProjectSection("PythonAutomation"));
    EXPECT_EQ(stored.startScript, read.startScript);
    EXPECT_EQ(CString("    x"), read.exitScript);
}

TEST_F(PythonAutomationFixture, ScriptPanelShowsTheHintAndEditsTheRoutine)
{
    EXPECT_EQ(CString("Module with the function must be placed in the 'scripts' directory.\n'ProbedThermoImage' "
                      "instance is passed as function parameter."),
              PythonActionDialog::GetHintText(0));
    EXPECT_EQ(CString("'ProbedThermoImage' instance is passed as local variable named 'img'."),
              PythonActionDialog::GetHintText(1));
    // An index without a hint gives a visible marker text in place of an empty one.
    EXPECT_EQ(CString("?no hint?"), PythonActionDialog::GetHintText(7));

    CRefcountPtr<ActionRoutinePython> routine =
        PythonRoutine(ActionRoutinePython::kindScript, "value = img.GetValue('point Sp1')\r\nprint(value)");
    CRefcountPtr<KorvalisActionRoutineFactory> factory(new KorvalisActionRoutineFactory);
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [](CWnd& window)
                  {
                      auto& routineDialog = static_cast<ActionRoutineDialog&>(window);
                      ActionRoutinePanel* panel = routineDialog.GetPanel();
                      ASSERT_TRUE(panel);
                      // The panel is chosen by the kind of routine; a script routine gets the
                      // script template.
                      EXPECT_EQ(PythonActionDialog::kScriptTemplate, panel->GetTemplateId());
                      CString text;
                      panel->GetDlgItemText(PythonActionDialog::kScriptEdit, text);
                      EXPECT_EQ(CString("value = img.GetValue('point Sp1')\r\nprint(value)"), text);
                      EXPECT_TRUE(test::SaveGalleryWindow(window, "korvalis-automation-python-script-panel.png"));
                      panel->SetDlgItemText(PythonActionDialog::kScriptEdit, "a = 1");
                      // The dialog works on a routine of its own, which takes over each edit as it
                      // is made. The caller's routine is a different object, so Cancel needs
                      // nothing to be undone.
                      auto* edited = dynamic_cast<ActionRoutinePython*>(routineDialog.GetEditedRoutine());
                      ASSERT_TRUE(edited);
                      EXPECT_EQ(CString("a = 1"), edited->GetScript()) << "the edit goes to the routine";
                  });
    // Created after the scripted function is in place, which then takes effect in DoModal.
    ActionRoutineDialog dialog(routine, factory, nullptr, ActionConstIO{}, nullptr);
    dialog.DoModal();
    EXPECT_EQ(CString("value = img.GetValue('point Sp1')\r\nprint(value)"), routine->GetScript())
        << "a cancelled dialog changes nothing";
}
} // namespace
} // namespace quarnet
