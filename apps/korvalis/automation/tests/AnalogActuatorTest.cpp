// Measurement outputs: mapping a measurement onto a port's signal range, the stored record, loading
// the project's outputs at the start, the controller on processing frames (general and personal
// update conditions, partial updates, failing starts, stopping while frames arrive), the status
// list and its text form, the setup page following condition renames and deletions, and pane 4.

#include "AutomationFixture.h"
#include "LogText.h"

#include "StatusListRows.h"
#include "afx/MessageBox.h"
#include "basalt/IStreamText.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/SettingsProfile.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/RealtimeFactory.h"
#include "feedcore/ThermoProbeValueSource.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/MeasurementUnit.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/automation/ActuatorPropsDialog.h"
#include "korvalis/automation/ActuatorSetupDialog.h"
#include "korvalis/automation/AnalogActuator.h"
#include "korvalis/automation/AnalogActuatorController.h"
#include "korvalis/automation/AnalogActuatorListControlDataSource.h"
#include "korvalis/automation/AnalogActuatorProps.h"
#include "korvalis/automation/AnalogActuatorSetupDialog.h"
#include "korvalis/automation/AnalogActuatorStatusDialog.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "win/Exception.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace quarnet
{
namespace
{

// The number unit passes values through unscaled, so 70 stays 70 in a portless output's record. An
// empty port name makes an output that is recorded on the frames but writes to no device.
CRefcountPtr<AnalogActuator> MakeAnalogOutput(const char* name, const char* measurement, double rangeMin,
                                              double rangeMax, const char* port = "", double defaultValue = 0)
{
    CRefcountPtr<AnalogActuator> output(new AnalogActuator);
    output->SetName(name);
    output->SetMeasurement(measurement);
    output->SetMeasurementUnit(e_MeasurementUnitNumber);
    output->SetRange(rangeMin, rangeMax);
    output->SetDefaultValue(defaultValue);
    output->SetOutputPort(port);
    return output;
}

// Takes over the exception: the text is copied out first, then the object is deleted, so the
// caller must not touch the pointer afterwards. The buffer holds 512 bytes with its terminator,
// and a longer message is cut.
CString AnalogErrorText(CException* e)
{
    char text[512] = {};
    e->GetErrorMessage(text, sizeof text);
    e->Delete();
    return text;
}

// Turns notifications into strings in the order they arrive, so a test can compare the whole
// sequence at once: "list" for a change of the whole list, "item 1" for a change of row 1. Tests
// clear the vector between steps to see what a single call sends.
class AnalogListEvents : public AlarmListControlDataSourceEventSink
{
public:
    void OnAlarmListChange(AlarmListControlDataSource&) override { events.push_back("list"); }
    void OnAlarmListItemChange(AlarmListControlDataSource&, int index) override
    {
        events.push_back("item " + std::to_string(index));
    }
    std::vector<std::string> events;
};

// A project "Plant" with a simulated DAQ device of analog ports, the system log in a file and
// a session whose value source the test fills.
class AnalogOutputFixture : public test::AutomationFixture
{
protected:
    void SetUp() override
    {
        test::AutomationFixture::SetUp();
        // Two analog ports with different signals and one digital one. The same measurement in the
        // middle of its range must give 5 V on Valve (0 to 10) and 12 mA on Gauge (4 to 20), which
        // shows that each port's own range is used.
        Project("DAQ\\Driver=Simulated\nDAQ\\Device=AnalogTest\n"
                "DAQ\\Outputs=Valve:analog:0:10:V;Gauge:analog:4:20:mA;Bell:digital");
        StartEventLogAndQueue();
        session = new ProcessControlSession;
        // The session gets the address of a fixture member, not values of its own. Whatever
        // Measure puts there later is what the controller sees on the next frame.
        session->ValueSource() = &values;
    }
    void TearDown() override
    {
        // The mode goes first, while the session, its values, the log and the device cache still
        // exist for a controller that a test left running. The check keeps the teardown from
        // creating an instance just to destroy it.
        if (ProcessControlMode::HasInstance())
            ProcessControlMode::DestroyInstance();
        // The session is reference-counted and may have other holders, so the pointer to the
        // fixture's member is taken out before that member dies.
        session->ValueSource() = nullptr;
        StopEventLogAndQueue();
        // The cache belongs to a process-wide factory and the tests of this fixture open a device
        // of the same name. Emptying it keeps the next test from being handed a device with this
        // test's recorded writes.
        RealtimeFactory::Instance().FreeDAQDeviceCache();
        test::AutomationFixture::TearDown();
    }
    void Project(const std::string& lines)
    {
        // Drops the manager together with any project it has open, so that Instance() below starts
        // from the file written here.
        ProjectManager::ReleaseInstance();
        const std::string folder = m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects";
        std::filesystem::create_directories(folder);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before OpenProject reads it.
        std::ofstream(folder + "/Plant.pproj") << "; settings profile 1\nProject\\MasterProject=\n" << lines << "\n";
        CString error;
        ProjectManager::Instance().OpenProject("Plant", &error);
        // A fatal assertion in a helper leaves only the helper. SetUp goes on after a failure
        // here, so later failures of the same test may just follow from this one.
        ASSERT_TRUE(error.IsEmpty()) << error.GetString();
    }
    static void StoreOutputs(const char* section, const CString& text)
    {
        // Replaces the whole list stored in the section, so a test can call this again to swap in
        // another project state. The text is the one that FormatActuatorSet produces and Load
        // reads.
        ProjectManager::Instance().GetProjectSection(section)->WriteProfileString("ActuatorsList", text);
    }
    std::string Log() const { return test::ReadLogFile(m_root.Path() + "/events.txt"); }
    // The frame's measured values: area A1's maximum, when given.
    void Measure(std::vector<KaloMeasurementValue> measured, double time = 46000.5)
    {
        // The new values replace the earlier ones instead of adding to them: Measure({}) makes
        // area A1's maximum undefined again.
        values.SetActualValues(time, 0, measured);
    }
    // A processing frame with the condition states, handed to the controller as the acquisition
    // thread does after its phases.
    CRefcountPtr<CThermo> Frame(std::vector<KaloConditionState> conditions = {})
    {
        CRefcountPtr<CThermo> frame = CThermo::Create();
        CRefcountPtr<KaloAutomationState> state(new KaloAutomationState);
        state->SetProcessingFrame(1);
        // The session's constant conditions are among every frame's states, as the monitor gives them.
        conditions.insert(conditions.begin(), State(ActionCondition::ConstTrueConditionName(), 1));
        state->GetConditionStates() = std::move(conditions);
        // The states must hang on the frame before the controller is called, because that is where
        // it finds the conditions for this frame. The vector was moved into the state above, so
        // conditions must not be read after that.
        frame->m_automationState = static_cast<KaloAutomationState*>(state);
        FrameAcquisitionInfo info;
        info.phase = 2;
        info.frame = frame;
        // The controller works inside this call, on the calling thread, so the record is already
        // on the frame when Frame returns and tests can read it without waiting.
        Controller().OnFrameAcquisitionDone(nullptr, info);
        return frame;
    }
    // A frame without a record yields a shared empty one, so a test fails on its expectation and
    // not on a null pointer. The entries are then empty too, which is why tests check their number
    // before indexing. Callers hold on to the frame while they use the reference.
    static const KaloAutomationExtra& Record(const CThermo* frame)
    {
        static const KaloAutomationExtra none;
        const KaloAutomationExtra* found = FindAutomationExtra(frame);
        return found ? *found : none;
    }
    static AnalogActuatorController& Controller() { return Mode().GetAnalogController(); }
    // The tests use 1 for true, 0 for false and -1 for unknown.
    static KaloConditionState State(const char* name, int state)
    {
        KaloConditionState record;
        record.name = name;
        record.state = state;
        return record;
    }
    // Returns the values written to a port in order, without the second part of each recorded
    // pair. The result is empty both when nothing was written and when there is no device at all.
    // The device is given back before returning, so calling this does not change the use count
    // that tests compare.
    std::vector<double> Writes(const char* port)
    {
        std::vector<double> written;
        CRefcountPtr<DAQDevicePool> device;
        if (Mode().AcquireExistingDAQDevice(device))
        {
            for (const auto& write : device->GetWrites(port))
                written.push_back(write.first);
            Mode().ReleaseDAQDevice(device);
        }
        return written;
    }

    // Declared before the session and therefore destroyed after it, so the values outlive the
    // fixture's own reference to the session.
    KaloMeasurementWithCacheThermoProbeValueSource values{nullptr};
    CRefcountPtr<ProcessControlSession> session;
};

// 70 is the middle of the range 20 to 120 that most outputs here use, so it gives 5 on a 0 to 10
// port and 4 + 0.5 * 16 = 12 on a 4 to 20 port.
const KaloMeasurementValue kA1Max70{"area A1", e_ThermoProbeMax, 70};
} // namespace

// ---- mapping

TEST(AnalogActuatorMapping, MapsTheRangeOntoThePortsSignalAndClamps)
{
    // Undef is an ordinary number that equals itself, so it can stand in the expected column. NaN
    // is a different input and has its own row in the table.
    const double undef = ActionMeasurement::Undef();
    // The expected signal is outMin + (value - rangeMin) / (rangeMax - rangeMin) * (outMax -
    // outMin), held within the port's ends. For 120 to 20 on 0 to 10, a measured 100 gives -20 /
    // -100 = 0.2 and so 2. Range ends only 0.000001 apart count as equal and give the signal
    // minimum; by the formula alone, 70 would be clamped to 20 instead of giving 4.
    const struct
    {
        double rangeMin, rangeMax, outMin, outMax, defaultValue, measured, expected;
        const char* what;
    } cases[] = {
        {20, 120, 0, 10, 0, 70, 5, "inside the range"},
        {20, 120, 0, 10, 0, 150, 10, "above the range"},
        {20, 120, 0, 10, 0, 0, 0, "below the range"},
        {20, 120, 0, 10, 70, undef, 5, "undefined takes the default value"},
        {120, 20, 0, 10, 0, 70, 5, "reversed: the middle stays"},
        {120, 20, 0, 10, 0, 100, 2, "reversed: a higher measurement gives a lower signal"},
        {120, 20, 0, 10, 0, 20, 10, "reversed: the range minimum gives the signal maximum"},
        {20, 120, 4, 20, 0, 70, 12, "a port of 4 to 20"},
        {20, 20.000001, 4, 20, 0, 70, 4, "equal range ends give the signal minimum"},
        {20, 120, 5, 5, 0, 70, undef, "a port of equal ends has no value"},
        {20, 120, 0, 10, 0, std::nan(""), 0, "NaN gives the signal minimum"},
    };
    for (const auto& c : cases)
    {
        CRefcountPtr<AnalogActuator> output =
            MakeAnalogOutput("Out", "area A1 :max", c.rangeMin, c.rangeMax, "", c.defaultValue);
        // The mapping needs only the signal range and not a real port, so a null port with its
        // ends is enough and no device has to be opened.
        output->SetPort(nullptr, c.outMin, c.outMax, "V");
        EXPECT_DOUBLE_EQ(c.expected, output->MapValue(c.measured)) << c.what;
    }

    // Without a port range the value is passed on in display units.
    CRefcountPtr<AnalogActuator> portless = MakeAnalogOutput("Out", "area A1 :max", 20, 120);
    // The measured 300 is in storage units. The expectation goes through the same conversion as
    // the display, so it holds whichever temperature unit is on show; in °C it is 26.85.
    portless->SetMeasurementUnit(e_MeasurementUnitTemperature);
    // A maximum below the minimum stands for a port without a range and passes the value on. That
    // differs from equal ends, as in the 5 to 5 row above, where the result is undefined.
    portless->SetPort(nullptr, 0, -1, "");
    EXPECT_DOUBLE_EQ(StorageToDisplay(300, e_MeasurementUnitTemperature), portless->MapValue(300));
}

// ---- the record

TEST(AnalogActuatorRecord, KeysAreWrittenInOrderAndReadBack)
{
    CRefcountPtr<AnalogActuatorSet> set(new AnalogActuatorSet);
    // The numbers set here (20, 120, 42.5, 2.5 and 1) all differ, so two fields swapped in writing
    // or reading would show up in the checks below.
    CRefcountPtr<AnalogActuator> output = MakeAnalogOutput("Kiln max", "area A1 :max", 20, 120, "Valve", 42.5);
    output->SetMeasurementUnit(e_MeasurementUnitPercent);
    output->SetMeasurementTime(2.5);
    output->SetUpdateCondition("Running");
    output->SetPanelIndex(1);
    set->Add(output);
    const CString text = FormatActuatorSet(*set);
    const char* keys[] = {"name",      "measurement", "measurement_unit", "measurement_time", "range_min",
                          "range_max", "default_val", "output_port",      "update_condition", "panel_index"};
    // Find answers -1 for a missing key. Because a position must be greater than the previous one,
    // starting at -1, the single comparison below catches both a missing key and one out of order.
    int previous = -1;
    for (const char* key : keys)
    {
        // The space after the key keeps "measurement" from matching the start of
        // "measurement_unit".
        const int at = text.Find(CString(key) + " ");
        EXPECT_GT(at, previous) << key << " in " << text.GetString();
        previous = at;
    }
    EXPECT_NE(-1, text.Find("AnalogActuator")) << text.GetString();

    CRefcountPtr<AnalogActuatorSet> again(new AnalogActuatorSet);
    CIStreamText stream;
    stream.OpenFromString(text, "test");
    again->Load(stream);
    ASSERT_EQ(1u, again->GetOutputs().size());
    const AnalogActuator& read = *again->GetOutputs()[0];
    EXPECT_EQ(CString("Kiln max"), read.GetName());
    EXPECT_EQ(CString("area A1 :max"), read.GetMeasurement());
    EXPECT_EQ(e_MeasurementUnitPercent, read.GetMeasurementUnit());
    EXPECT_DOUBLE_EQ(2.5, read.GetMeasurementTime());
    EXPECT_DOUBLE_EQ(20, read.GetRangeMin());
    EXPECT_DOUBLE_EQ(120, read.GetRangeMax());
    EXPECT_DOUBLE_EQ(42.5, read.GetDefaultValue());
    EXPECT_EQ(CString("Valve"), read.GetOutputPort());
    EXPECT_EQ(CString("Running"), read.GetUpdateCondition());
    EXPECT_EQ(1, read.GetPanelIndex());
    // Writing the loaded set again must give the same text, which also covers whatever is stored
    // but not compared by a getter above.
    EXPECT_EQ(text, FormatActuatorSet(*again));
}

// A project text may lack keys or hold keys this program does not know, and both load. A known key
// with a value that cannot be understood is an error, so a wrong unit is never silently taken for
// another one.
TEST(AnalogActuatorRecord, MissingUnitIsZeroUnknownKeysAreSkippedAndAnUnknownUnitFails)
{
    CRefcountPtr<AnalogActuatorSet> set(new AnalogActuatorSet);
    CIStreamText stream;
    // The unknown key stands before range_max on purpose: range_max is read correctly only if the
    // unknown key is skipped together with its type and value.
    stream.OpenFromString("{ AnalogActuator { name string {A} future int {3} range_max double {5} } }", "test");
    set->Load(stream);
    ASSERT_EQ(1u, set->GetOutputs().size());
    EXPECT_EQ(0, set->GetOutputs()[0]->GetMeasurementUnit());
    EXPECT_DOUBLE_EQ(5, set->GetOutputs()[0]->GetRangeMax());

    CIStreamText bad;
    bad.OpenFromString("{ AnalogActuator { name string {A} measurement_unit string {Furlongs} } }", "test");
    // The exception is thrown as a pointer that the catcher has to delete. EXPECT_THROW would
    // catch it without deleting it, hence the flag and the handler.
    bool threw = false;
    try
    {
        set->Load(bad);
    }
    catch (CException* e)
    {
        threw = true;
        e->Delete();
    }
    EXPECT_TRUE(threw);
}

TEST(AnalogActuatorRecord, AnAnalogRecordInTheAlarmSectionLoadsAsAnalogOutput)
{
    // Any set reads the records by their type names (a plain set stands for the alarm outputs').
    struct PlainSet : ActuatorSet
    {
        // This set cannot make an actuator itself, so the object found after loading can only have
        // been created through the type name in the record.
        CRefcountPtr<Actuator> CreateActuator() override { return nullptr; }
        CString GetSectionName() const override { return "DAQActuators"; }
        int GetColumnCount() const override { return 0; }
        CString GetColumnTitle(int) const override { return CString(); }
        int GetColumnWidth(int) const override { return 0; }
    };
    // Not used again after this line. It is constructed before the load so that the reader knows
    // the type name AnalogActuator, which PlainSet does nothing to make known.
    CRefcountPtr<AnalogActuatorSet> registers(new AnalogActuatorSet);
    CRefcountPtr<PlainSet> set(new PlainSet);
    CIStreamText stream;
    stream.OpenFromString("{ AnalogActuator { name string {Flow} output_port string {Valve} } }", "test");
    set->Load(stream);
    ASSERT_EQ(1u, set->GetCount());
    auto* analog = dynamic_cast<AnalogActuator*>(set->Get(0));
    ASSERT_NE(nullptr, analog);
    EXPECT_EQ(CString("Flow"), analog->GetName());
}

TEST(AnalogActuatorRecord, PersonalUpdateConditionCountsAsAUseAndFollowsRenames)
{
    CRefcountPtr<AnalogActuator> output = MakeAnalogOutput("Out", "area A1 :max", 0, 1);
    EXPECT_FALSE(output->UsesCondition("Running"));
    // The output's own condition is empty here, so a plain comparison of names would answer true
    // and make every output without a condition a user of the empty name.
    EXPECT_FALSE(output->UsesCondition("")) << "no condition is no use";
    output->SetUpdateCondition("Running");
    EXPECT_TRUE(output->UsesCondition("Running"));
    // Renaming a condition the output does not use must leave its own untouched; only an exact
    // match, as in the next call, is replaced.
    output->RenameCondition("Other", "X");
    EXPECT_EQ(CString("Running"), output->GetUpdateCondition());
    output->RenameCondition("Running", "Moving");
    EXPECT_EQ(CString("Moving"), output->GetUpdateCondition());
}

// ---- the properties

TEST(AnalogActuatorProperties, TheRangeIsOfferedOnlyForAPortWithASignalRange)
{
    std::vector<CString> errors;
    CRefcountPtr<DAQDevicePool> device =
        test::MakeSimulatedDAQ("AnalogPropsTest", "Bell:digital;Valve:analog:0:10:V", errors);
    ASSERT_TRUE(errors.empty());

    CRefcountPtr<AnalogActuator> output = MakeAnalogOutput("Kiln", "area A1 :max", 20, 120, "Valve");
    output->SetMeasurementUnit(e_MeasurementUnitTemperature);
    AnalogActuatorProps props(nullptr, nullptr, device, {}, *output);
    // The empty first item stands for no port. That makes index 0 "no port" and index 1 "Valve" in
    // the selections below, and the digital Bell is left out.
    EXPECT_EQ((std::vector<CString>{"", "Valve"}), props.OutputPortProp().GetItemList()) << "analog ports only";
    ASSERT_TRUE(props.HasRangeProps());
    ASSERT_EQ(10, props.GetSubPropCount());
    EXPECT_EQ(&props.RangeMaxProp(), props.GetSubProp(5)) << "Range max. stands before Range min.";
    EXPECT_EQ(&props.RangeMinProp(), props.GetSubProp(6));
    EXPECT_DOUBLE_EQ(120, props.RangeMaxProp().GetStorageValue());

    // Choosing no port takes the range out; choosing the port again brings it back.
    props.OutputPortProp().SelectIndex(0, nullptr);
    EXPECT_FALSE(props.HasRangeProps());
    // The two range properties are really taken out of the list and not just hidden: 10 become 8,
    // and the default value moves up to index 5, where Range max. stood. Code that addresses
    // properties by index has to allow for this.
    EXPECT_EQ(8, props.GetSubPropCount());
    EXPECT_EQ(&props.DefaultValueProp(), props.GetSubProp(5));
    props.OutputPortProp().SelectIndex(1, nullptr);
    EXPECT_TRUE(props.HasRangeProps());

    // Refusals name their property: a bad name, then an analysis object the image does not have.
    CRefcountPtr<AnalogActuator> made(new AnalogActuator);
    int failing = -1;
    CString error;
    props.NameProp().SetEditValue("", nullptr);
    EXPECT_FALSE(props.ToActuator(*made, &failing, error));
    EXPECT_EQ(0, failing);
    EXPECT_FALSE(error.IsEmpty());
    // The name is made valid again so that the second refusal can only come from the analysis
    // object. The index still holds 0 from the first refusal, so a 1 shows that it was set anew.
    props.NameProp().SetEditValue("Kiln", nullptr);
    // With no items and no selection, the properties have no analysis object to build a
    // measurement from.
    props.AnalysisObjectProp().SetItemList({});
    props.AnalysisObjectProp().ClearSelection();
    EXPECT_FALSE(props.ToActuator(*made, &failing, error));
    EXPECT_EQ(1, failing);
    // A plain TEST has no fixture teardown that would empty the process-wide device cache, so the
    // test does it itself.
    RealtimeFactory::Instance().FreeDAQDeviceCache();
}

// ---- loading at the start

TEST_F(AnalogOutputFixture, LoadingRegistersMeasurementsAndReportsADamagedProject)
{
    StoreOutputs("DAQAnalogActuators", "{ AnalogActuator { name string {Kiln} measurement string {area A1 :max} } "
                                       "AnalogActuator { name string {Broken} measurement string {no measurement} } }");
    CRefcountPtr<AnalogActuatorSet> set;
    // A measurement text that cannot be parsed does not fail the load: the output stays in the
    // set, so the count is 2, but only Kiln gets a measurement function in the session. The
    // function carries the output's name.
    EXPECT_EQ(1, LoadAnalogActuators(*session, set));
    ASSERT_TRUE(set);
    EXPECT_EQ(2u, set->GetCount());
    ASSERT_EQ(1u, session->GetMeasurements().GetFunctions().size()) << "the unparsable one registers none";
    EXPECT_EQ(CString("Kiln"), session->GetMeasurements().GetFunctions()[0]->GetName());

    // An unknown unit makes the reading itself throw. The loader turns that into the answer 0 and
    // a log entry, so the caller at the start sees no exception.
    StoreOutputs("DAQAnalogActuators", "{ AnalogActuator { measurement_unit string {Furlongs} } }");
    EXPECT_EQ(0, LoadAnalogActuators(*session, set));
    EXPECT_NE(std::string::npos, Log().find("Loading measurement outputs settings failed. Error:\n'")) << Log();

    // Without a project: an empty set.
    ProjectManager::ReleaseInstance();
    // Having no project is not a failure, so the answer is 1 and the caller gets a set it can use
    // without a null check.
    EXPECT_EQ(1, LoadAnalogActuators(*session, set));
    ASSERT_TRUE(set);
    EXPECT_EQ(0u, set->GetCount());
}

// ---- the controller

TEST_F(AnalogOutputFixture, FramesWriteMappedValuesAndCarryTheRecords)
{
    CRefcountPtr<AnalogActuatorSet> set(new AnalogActuatorSet);
    // The default of 70 is chosen for the second frame below: mapped, it would give the same 5 V
    // as the measurement.
    set->Add(MakeAnalogOutput("Kiln", "area A1 :max", 20, 120, "Valve", 70));
    set->Add(MakeAnalogOutput("Loop", "area A1 :max", 20, 120, "Gauge"));
    set->Add(MakeAnalogOutput("Shown", "area A1 :max", 20, 120));
    Controller().Start(false, session, set);
    // Two of the outputs use ports of the same device, yet the controller holds a single lease for
    // the whole run.
    EXPECT_EQ(1, Mode().GetDAQUseCount());
    EXPECT_NE(std::string::npos, Log().find("Analog actuator controller started.")) << Log();

    Measure({kA1Max70});
    CRefcountPtr<CThermo> first = Frame();
    EXPECT_EQ(1, Record(first).outputsUpdatingStatus);
    // There is one entry per output in the order of the set, the portless one included, so an
    // entry can be matched to its output by index.
    ASSERT_EQ(3u, Record(first).measurementOutputEntries.size());
    EXPECT_DOUBLE_EQ(5, Record(first).measurementOutputEntries[0].value);
    EXPECT_EQ(CString("V"), Record(first).measurementOutputEntries[0].unit);
    EXPECT_DOUBLE_EQ(12, Record(first).measurementOutputEntries[1].value);
    EXPECT_DOUBLE_EQ(70, Record(first).measurementOutputEntries[2].value) << "portless: display units";
    EXPECT_EQ(CString(""), Record(first).measurementOutputEntries[2].unit);

    // No measurement: the record is undefined and the port keeps its value.
    Measure({});
    CRefcountPtr<CThermo> second = Frame();
    EXPECT_EQ(ActionMeasurement::Undef(), Record(second).measurementOutputEntries[0].value);
    // MapValue would turn the undefined measurement into the default 70 and so into 5 again. It is
    // the length of the list, one write after two frames, that shows the controller left the port
    // alone.
    EXPECT_EQ((std::vector<double>{5}), Writes("Valve"));
    EXPECT_EQ((std::vector<double>{12}), Writes("Gauge"));

    CString text;
    ASSERT_TRUE(FormatMeasurementOutputs(Record(first), ": ", "\r\n", text));
    // Values have two decimals, an entry without a unit gets no trailing space, and the last line
    // ends with the separator like the others.
    EXPECT_EQ(CString("Outputs updating: Yes\r\nKiln: 5.00 V\r\nLoop: 12.00 mA\r\nShown: 70.00\r\n"), text);

    CString error;
    try
    {
        Controller().Start(false, session, set);
    }
    catch (CException* e)
    {
        error = AnalogErrorText(e);
    }
    EXPECT_EQ(CString("Analog actuators are already running."), error);
    EXPECT_EQ(1, Mode().GetDAQUseCount()) << "the running start keeps its one lease";

    // Stopping the mode also stops the analog controller and gives back its lease. The test still
    // holds the set, so it can see that the outputs no longer point at ports of the released
    // device.
    Mode().Stop();
    EXPECT_FALSE(Controller().IsRunning());
    EXPECT_EQ(0, Mode().GetDAQUseCount());
    EXPECT_EQ(nullptr, set->GetOutputs()[0]->GetPort()) << "ports released";
    EXPECT_NE(std::string::npos, Log().find("Analog actuator controller stopped.")) << Log();
}

TEST_F(AnalogOutputFixture, UpdateConditionsDecideWhichOutputsChange)
{
    CRefcountPtr<AnalogActuatorSet> set(new AnalogActuatorSet);
    set->Add(MakeAnalogOutput("Kiln", "area A1 :max", 20, 120, "Valve"));
    CRefcountPtr<AnalogActuator> personal = MakeAnalogOutput("Loop", "area A1 :max", 20, 120, "Gauge");
    // Kiln depends only on the set's general condition, Loop on the general one and on its own as
    // well. That makes it possible to update one output and not the other.
    personal->SetUpdateCondition("Moving");
    set->Add(personal);
    set->SetUpdateCondition("Running");
    Controller().Start(false, session, set);

    Measure({kA1Max70});
    CRefcountPtr<CThermo> all = Frame({State("Running", 1), State("Moving", 1)});
    EXPECT_EQ(1, Record(all).outputsUpdatingStatus);

    // The general condition false: status 0, nothing written, the previous values stay.
    Measure({{"area A1", e_ThermoProbeMax, 120}});
    CRefcountPtr<CThermo> none = Frame({State("Running", 0), State("Moving", 1)});
    EXPECT_EQ(0, Record(none).outputsUpdatingStatus);
    // 120 would map to 10 V. The entry still shows 5, the value on the port, so the record tells
    // what the output holds and not what was measured. Loop's own condition is true in this frame
    // and does not override the general one.
    EXPECT_DOUBLE_EQ(5, Record(none).measurementOutputEntries[0].value);
    EXPECT_EQ((std::vector<double>{5}), Writes("Valve"));

    // The personal condition false (or unknown): only the other output changes.
    CRefcountPtr<CThermo> some = Frame({State("Running", 1), State("Moving", -1)});
    // The measurement is still 120, so Kiln goes to 10 V. Loop would go to 20 mA but keeps 12,
    // because an unknown state (-1) blocks an update just as a false one does. Status 2 means that
    // some outputs were updated and others were not.
    EXPECT_EQ(2, Record(some).outputsUpdatingStatus);
    EXPECT_DOUBLE_EQ(10, Record(some).measurementOutputEntries[0].value);
    EXPECT_DOUBLE_EQ(12, Record(some).measurementOutputEntries[1].value);
    EXPECT_EQ((std::vector<double>{5, 10}), Writes("Valve"));
    EXPECT_EQ((std::vector<double>{12}), Writes("Gauge"));

    // Status 2 reads "Yes" in the e-mail text and "Partial" in the list.
    CString text;
    ASSERT_TRUE(FormatMeasurementOutputs(Record(some), ": ", "\r\n", text));
    EXPECT_EQ(0, text.Find("Outputs updating: Yes\r\n")) << text.GetString();
    AnalogActuatorListControlDataSource source;
    source.SetActuatorSet(set);
    source.UpdateFromRecord(&Record(some));
    EXPECT_EQ(CString("Partial"), test::StatusListRows(source)[0].value);
}

TEST_F(AnalogOutputFixture, AnOutputWithTheOfferedPersonalConditionIsUpdatedHoweverItStarts)
{
    // Exists only so that the property has a real condition to offer beside "---". The controller
    // never evaluates it here, as the states it sees come from Frame.
    class MovingCondition : public ActionCondition
    {
    public:
        MovingCondition() : ActionCondition("Moving") {}
        int Evaluate(const CThermo*, ThermoProbeValueSource&, double) override { return GetState(); }
    };
    CRefcountPtr<ActionConditionSet> conditions(new ActionConditionSet);
    conditions->Add(new MovingCondition);
    CRefcountPtr<DAQDevicePool> setupDevice;
    ASSERT_TRUE(Mode().GetDAQDeviceForSetup(setupDevice));
    CRefcountPtr<AnalogActuator> offered = MakeAnalogOutput("Kiln", "area A1 :max", 20, 120);
    AnalogActuatorProps props(nullptr, conditions, setupDevice, {}, *offered);
    EXPECT_EQ(CString("---"), props.UpdateConditionProp().GetSelectedText());
    ASSERT_TRUE(props.OutputPortProp().SelectText("Valve"));
    CRefcountPtr<AnalogActuator> made(new AnalogActuator);
    int failing = -1;
    CString error;
    ASSERT_TRUE(props.ToActuator(*made, &failing, error)) << error.GetString();
    EXPECT_EQ(CString(), made->GetUpdateCondition()) << "\"---\" is no condition";
    // The setup's hold on the device ends before the starts below, which lease it for themselves.
    Mode().ReleaseDAQDevice(setupDevice);
    CRefcountPtr<AnalogActuatorSet> edited(new AnalogActuatorSet);
    edited->Add(made);

    const CString fromDialog = FormatActuatorSet(*edited);
    // This project text stores the display text "---" as if it were a condition's name. Loading
    // has to read it as no condition; otherwise the output would wait for a condition that no
    // frame reports.
    const CString olderProject = "{ AnalogActuator { name string {Kiln} measurement string {area A1 :max} "
                                 "output_port string {Valve} range_min double {20} range_max double {120} "
                                 "update_condition string {---} } }";
    // Both stored texts are started in both ways, which makes four runs on the same fixture. The
    // trace names the run in a failure message.
    for (const CString& stored : {fromDialog, olderProject})
        for (bool byStartStep : {true, false})
        {
            SCOPED_TRACE(std::string(stored.GetString()) + (byStartStep ? " by the start step" : " by the setup"));
            StoreOutputs("DAQAnalogActuators", stored);
            // Each start with a session of its own, as automation makes one for each start.
            session->ValueSource() = nullptr;
            session = new ProcessControlSession;
            session->ValueSource() = &values;
            if (byStartStep)
            {
                AutomationStartSteps& steps = GetAutomationStartSteps();
                ASSERT_TRUE(steps.loadAnalogActuators(*session));
                // The step is looked up by its name. If none matched, nothing would be started and
                // the IsRunning assertion after the branches would fail.
                for (const AutomationStartStep& step : steps.parts)
                    if (std::string(step.name) == "StartAnalogActuators")
                    {
                        EXPECT_TRUE(step.start(*session, false));
                    }
            }
            else
            {
                CRefcountPtr<AnalogActuatorSet> loaded(new AnalogActuatorSet);
                LoadActuatorSet(*ProjectManager::Instance().GetProjectSection("DAQAnalogActuators"), *loaded);
                Controller().Start(false, session, loaded);
            }
            ASSERT_TRUE(Controller().IsRunning());
            ASSERT_EQ(CString(), Controller().GetActuatorSet()->GetOutputs()[0]->GetUpdateCondition());
            // The device's recorded writes add up over the four runs, so the check below compares
            // with the count before this run.
            const size_t before = Writes("Valve").size();
            // An output without a condition must be written whatever Moving says. If "---" or
            // Moving were still attached to it, at least one of these states would give another
            // status than 1.
            for (int moving : {1, 0, -1})
            {
                Measure({kA1Max70});
                CRefcountPtr<CThermo> frame = Frame({State("Moving", moving)});
                EXPECT_EQ(1, Record(frame).outputsUpdatingStatus) << "Outputs updating: Yes";
                ASSERT_EQ(1u, Record(frame).measurementOutputEntries.size());
            }
            // The measurement is 70 in all three frames, so this also shows that an unchanged
            // value is written again with each frame.
            EXPECT_EQ(before + 3, Writes("Valve").size());
            // The next run's start would be refused as already running without this stop.
            Mode().Stop();
        }
}

TEST_F(AnalogOutputFixture, AFailedStartLeavesNothingOpenOrLeased)
{
    CRefcountPtr<AnalogActuatorSet> set(new AnalogActuatorSet);
    // The good port stands before the missing one, so the start can already hold Valve when it
    // fails on Missing. The checks after the failure show that the port and the lease are given
    // back.
    set->Add(MakeAnalogOutput("Kiln", "area A1 :max", 20, 120, "Valve"));
    set->Add(MakeAnalogOutput("Gone", "area A1 :max", 20, 120, "Missing"));
    bool threw = false;
    try
    {
        Controller().Start(false, session, set);
    }
    catch (CException* e)
    {
        threw = true;
        EXPECT_NE(-1, AnalogErrorText(e).Find("Missing"));
    }
    EXPECT_TRUE(threw);
    EXPECT_FALSE(Controller().IsRunning());
    EXPECT_EQ(0, Mode().GetDAQUseCount());
    EXPECT_EQ(nullptr, set->GetOutputs()[0]->GetPort());

    // The automatic start runs unattended: the missing port is logged and left undriven, the other
    // output is driven. A start that fails (here: a second one) is logged and answered 0; an empty
    // set starts nothing and answers 1.
    EXPECT_EQ(1, StartAnalogOutputs(*session, set));
    EXPECT_TRUE(Controller().IsRunning());
    EXPECT_NE(
        std::string::npos,
        Log().find("The output 'Gone' (DAQ port 'Missing') is not driven: DAQ output port 'Missing' does not exist."))
        << Log();
    EXPECT_NE(nullptr, set->GetOutputs()[0]->GetPort());
    EXPECT_EQ(nullptr, set->GetOutputs()[1]->GetPort());
    // The set is still running from the call above, so Start throws. StartAnalogOutputs catches
    // that, logs it and answers 0.
    EXPECT_EQ(0, StartAnalogOutputs(*session, set));
    EXPECT_NE(std::string::npos, Log().find("Measurement outputs: auto-start failed. Error:\n'")) << Log();
    Controller().Stop();
    CRefcountPtr<AnalogActuatorSet> empty(new AnalogActuatorSet);
    EXPECT_EQ(1, StartAnalogOutputs(*session, empty));
    EXPECT_FALSE(Controller().IsRunning());
}

TEST_F(AnalogOutputFixture, StoppingWhileFramesArriveIsSafe)
{
    CRefcountPtr<AnalogActuatorSet> set(new AnalogActuatorSet);
    set->Add(MakeAnalogOutput("Kiln", "area A1 :max", 20, 120, "Valve"));
    // The values are set once, before any thread exists, and stay unchanged while the frames read
    // them. What overlaps in this test is the controller's stopping with its frame handling.
    Measure({kA1Max70});
    // Whether a frame falls into the stop depends on timing, so one round would prove little.
    // Starting again in each round also shows that a stop leaves the controller ready for use.
    for (int round = 0; round < 20; ++round)
    {
        Controller().Start(false, session, set);
        std::atomic<bool> done{false};
        std::thread frames(
            [&]
            {
                while (!done.load())
                    Frame();
            });
        // Frames keep coming during and after this call, because done is set only afterwards. The
        // controller has to cope with a frame that arrives once it has stopped.
        Controller().Stop();
        done = true;
        // The thread uses done by reference, and done ends with the round, so the thread must be
        // joined before the closing brace.
        frames.join();
        EXPECT_EQ(nullptr, set->GetOutputs()[0]->GetPort());
    }
    // Checked after all the rounds, so a lease lost in just one of the 20 stops would show.
    EXPECT_EQ(0, Mode().GetDAQUseCount());
}

TEST_F(AnalogOutputFixture, TheStartStepsLoadAndStartTheProjectsOutputs)
{
    StoreOutputs("DAQAnalogActuators", "{ AnalogActuator { name string {Kiln} measurement string {area A1 :max} "
                                       "output_port string {Valve} range_max double {1} } }");
    AutomationStartSteps& steps = GetAutomationStartSteps();
    // Loading comes before starting: the load step prepares the set for the session, and the start
    // step below is given only the session and no set.
    ASSERT_TRUE(steps.loadAnalogActuators(*session));
    for (const AutomationStartStep& step : steps.parts)
        if (std::string(step.name) == "StartAnalogActuators")
        {
            EXPECT_TRUE(step.start(*session, false));
        }
    ASSERT_TRUE(Controller().IsRunning());
    EXPECT_EQ(1u, Controller().GetActuatorSet()->GetCount());
    Mode().Stop();
    EXPECT_FALSE(Controller().IsRunning());
}

// ---- the status list

TEST(AnalogActuatorList, ShowsOutputsPlusOneRowsAndReportsChangedRows)
{
    AnalogActuatorListControlDataSource source;
    AnalogListEvents events;
    source.AddSink(events);
    // The status row is there even before a set is given. That is why the list has one row more
    // than there are outputs and why output i stands in row i + 1.
    EXPECT_EQ((std::vector<test::StatusListRow>{{"Outputs updating", "No", e_AlarmListItemFalse}}),
              test::StatusListRows(source));

    CRefcountPtr<AnalogActuatorSet> set(new AnalogActuatorSet);
    set->Add(MakeAnalogOutput("Kiln", "area A1 :max", 20, 120, "Valve"));
    set->Add(MakeAnalogOutput("Loop", "area A1 :max", 20, 120, "Gauge"));
    source.SetActuatorSet(set);
    EXPECT_EQ((std::vector<test::StatusListRow>{{"Outputs updating", "No", e_AlarmListItemFalse},
                                                {"Kiln", "--", e_AlarmListItemValue},
                                                {"Loop", "--", e_AlarmListItemValue}}),
              test::StatusListRows(source));
    // A new set sends a single notification for the whole list and none for the separate rows.
    EXPECT_EQ(std::vector<std::string>{"list"}, events.events);

    KaloAutomationExtra record;
    record.outputsUpdatingStatus = 1;
    record.measurementOutputEntries = {{"Kiln", 5, "V"}, {"Loop", ActionMeasurement::Undef(), ""}};
    events.events.clear();
    source.UpdateFromRecord(&record);
    // Row 0 goes from "No" to "Yes" and row 1 from "--" to "5.00 V". Loop is undefined and keeps
    // showing "--", so there is no "item 2": only rows whose content really changes are reported.
    EXPECT_EQ((std::vector<std::string>{"item 0", "item 1"}), events.events);
    EXPECT_EQ((test::StatusListRow{"Outputs updating", "Yes", e_AlarmListItemTrue}), test::StatusListRows(source)[0]);
    EXPECT_EQ(CString("5.00 V"), test::StatusListRows(source)[1].value);

    // The same frame again sends nothing; a renamed output changes the whole list.
    events.events.clear();
    source.UpdateFromRecord(&record);
    EXPECT_TRUE(events.events.empty());
    // A changed name means that the rows stand for other outputs, so the view is told to reload
    // all of them and not just row 2.
    record.measurementOutputEntries[1].name = "Flow";
    source.UpdateFromRecord(&record);
    EXPECT_EQ(std::vector<std::string>{"list"}, events.events);

    // A frame without a record empties the outputs.
    events.events.clear();
    source.UpdateFromRecord(nullptr);
    EXPECT_EQ(1, source.GetCount());
    EXPECT_EQ(std::vector<std::string>{"list"}, events.events);
    // The sink is declared after the source and is therefore destroyed first. Without this call
    // the source would still refer to a dead sink during its own destruction.
    source.RemoveSink(events);

    // The old content shows that the text is cleared even when there is nothing to format and the
    // answer is false.
    CString text = "old";
    EXPECT_FALSE(FormatMeasurementOutputs(KaloAutomationExtra(), ": ", "\r\n", text));
    EXPECT_EQ(CString(), text);
}

// ---- the setup page

TEST_F(AnalogOutputFixture, ThePageFollowsRenamesAndDeletionsOfPersonalConditions)
{
    CRefcountPtr<AnalogActuatorSet> stored(new AnalogActuatorSet);
    CRefcountPtr<AnalogActuator> kiln = MakeAnalogOutput("Kiln", "area A1 :max", 20, 120, "Valve");
    kiln->SetUpdateCondition("Moving");
    stored->Add(kiln);
    stored->Add(MakeAnalogOutput("Loop", "area A1 :max", 20, 120, "Gauge"));
    // The outputs go into the project in their stored form, because the dialog loads its page from
    // there and takes no set from the caller.
    StoreOutputs("DAQAnalogActuators", FormatActuatorSet(*stored));

    using Dialog = ProcessControlSetupDialog;
    test::ModalScript script;
    // The steps are only queued here and run once DoModal at the end opens the window. IDCANCEL is
    // the button that closes the dialog after the checks. An ASSERT inside the function leaves
    // just that function, and the dialog is still closed.
    script.Dialog(IDCANCEL,
                  [&](CWnd& window)
                  {
                      auto& dialog = static_cast<Dialog&>(window);
                      auto* page =
                          dynamic_cast<AnalogActuatorSetupDialog*>(dialog.GetPage(Dialog::pageAnalogActuators));
                      ASSERT_NE(nullptr, page);
                      dialog.SelectPage(page);
                      EXPECT_EQ(CString("Measurement Outputs"), page->GetTitle());
                      EXPECT_EQ(2, page->GetGrid().GetItemCount());
                      EXPECT_EQ(CString("Valve"), page->GetGrid().GetCellText(0, 2));
                      EXPECT_TRUE(test::SaveGalleryWindow(dialog, "korvalis-automation-measurement-outputs-page.png"));

                      KorvalisActionSurrounding& surrounding = dialog.GetSession()->GetSurrounding();
                      surrounding.NotifyFunctionRenamed("Moving", "Turning");
                      EXPECT_EQ(CString("Turning"), page->GetSet().Get(0)->GetUpdateCondition());

                      // The query is handed to the page directly. It must use the new name, which
                      // only one of the two outputs has, so exactly one user is reported.
                      ActionFunctionUsersQuery query{"Turning", {}};
                      page->OnQueryFunctionUsers(surrounding, query);
                      EXPECT_EQ(std::vector<CString>{"Measurement Output"}, query.users);

                      // Deleting a condition removes the output that depends on it as a whole.
                      // Clearing the condition instead would leave an output that is updated on
                      // frames where it was meant to stay still.
                      surrounding.NotifyFunctionDeleted("Turning");
                      ASSERT_EQ(1u, page->GetSet().GetCount());
                      EXPECT_EQ(CString("Loop"), page->GetSet().Get(0)->GetName());
                      EXPECT_TRUE(page->IsModified());
                  });
    script.MessageBox(IDNO); // the changes are not kept
    Dialog dialog;
    dialog.DoModal();
}

// A new output as the dialog offers it: the user types a name and picks the measurement and the
// port; the ranges come from the image and the default is 0 in the unit on show.
TEST_F(AnalogOutputFixture, AnOutputAddedAsOfferedIsAcceptedWithTheImagesRangeAndEditedRangesStay)
{
    // An image of temperatures from 21.85 to 84.85 (°C, the unit on show), in the raw values of the
    // test cameras (tenths of a Kelvin), with one area over all of it.
    test::RegisterTestTypes();
    ThermoDoc document;
    CRefcountPtr<CThermo> image = CThermo::Create();
    image->m_typeId = test::kLinearTypeId;
    image->m_width = 4;
    image->m_height = 2;
    ASSERT_TRUE(image->AllocRawData());
    // Tenths of a Kelvin: the smallest, 2950, is 295.0 K or 21.85 °C, and the largest, 3580, is
    // 358.0 K or 84.85 °C. These are the range ends that the dialog must offer.
    const WORD raw[] = {2950, 3000, 3100, 3200, 3300, 3400, 3500, 3580};
    // Rows are RawDataWidth() apart in memory, which need not equal the image width of 4. Pixel 5,
    // for example, is row 1, column 1.
    for (int i = 0; i < 8; ++i)
        image->m_raw[size_t(i / 4) * size_t(image->RawDataWidth()) + size_t(i % 4)] = raw[i];
    ASSERT_TRUE(document.ShowLiveImage(CPreMemoryImage::Create(image), 1));
    ASSERT_NE(nullptr, document.GetThermo());
    ASSERT_EQ(4, document.GetThermo()->m_width);
    auto* area = new AnaHistObj(document.GetAnaObjectOwner(), 0, 8, CRect(0, 0, 4, 2));
    area->SetStateBit(AnaObject::e_StateComplete, true);
    document.GetAnalysisObjects()->AddObject(area);
    // The setup dialog is not handed a document. This check makes sure that the most recently
    // created one is the document with the prepared image.
    ASSERT_EQ(&document, ThermoDoc::GetLastCreated());

    using Dialog = ProcessControlSetupDialog;
    // Outputs store temperatures in Kelvin while the dialog shows °C. The offered minimum of 21.85
    // must therefore be stored as 295.0.
    const double zeroCelsius = 273.15;
    AnalogActuatorSetupDialog* page = nullptr;
    test::ModalScript script;
    // This step encloses the two property dialogs queued below. Each SendMessage for Add or Edit
    // returns only when its dialog has closed, so the steps run in the order setup, new output,
    // edited output, then the question about the changes.
    script.Dialog(IDCANCEL,
                  [&](CWnd& window)
                  {
                      auto& dialog = static_cast<Dialog&>(window);
                      page = dynamic_cast<AnalogActuatorSetupDialog*>(dialog.GetPage(Dialog::pageAnalogActuators));
                      ASSERT_NE(nullptr, page);
                      dialog.SelectPage(page);
                      page->SendMessage(WM_COMMAND, MAKEWPARAM(ActuatorSetupDialog::kAdd, BN_CLICKED), 0);
                      ASSERT_EQ(1u, page->GetSet().GetCount()) << "accepted at the first OK";
                      const auto* made = dynamic_cast<const AnalogActuator*>(page->GetSet().Get(0));
                      ASSERT_NE(nullptr, made);
                      EXPECT_EQ(CString("Kiln"), made->GetName());
                      EXPECT_EQ(CString("Valve"), made->GetOutputPort());
                      EXPECT_EQ(e_MeasurementUnitTemperature, made->GetMeasurementUnit());
                      EXPECT_NEAR(21.85 + zeroCelsius, made->GetRangeMin(), 1e-9) << "the image's minimum";
                      EXPECT_NEAR(84.85 + zeroCelsius, made->GetRangeMax(), 1e-9) << "the image's maximum";
                      EXPECT_NEAR(zeroCelsius, made->GetDefaultValue(), 1e-9) << "0 °C";

                      // Edit works on the selected row, so the new output has to be selected
                      // first.
                      page->SelectRow(0);
                      page->SendMessage(WM_COMMAND, MAKEWPARAM(ActuatorSetupDialog::kEdit, BN_CLICKED), 0);
                      ASSERT_EQ(1u, page->GetSet().GetCount());
                      // The output is fetched from the set again, because accepting an edit may
                      // put another object in its place and the earlier pointer must not be relied
                      // on.
                      const auto* edited = dynamic_cast<const AnalogActuator*>(page->GetSet().Get(0));
                      ASSERT_NE(nullptr, edited);
                      EXPECT_NEAR(25 + zeroCelsius, edited->GetRangeMin(), 1e-9);
                      EXPECT_NEAR(75 + zeroCelsius, edited->GetRangeMax(), 1e-9);
                      EXPECT_NEAR(20 + zeroCelsius, edited->GetDefaultValue(), 1e-9);
                  });
    // Gives null when the dialog holds properties of another kind of actuator, which the steps
    // below check before using them.
    const auto propsOf = [](CWnd& window)
    { return dynamic_cast<AnalogActuatorProps*>(&static_cast<ActuatorPropsDialog&>(window).GetProps()); };
    // The new output as offered: the user types a name, chooses the area, its maximum and the port,
    // and presses OK.
    script.Dialog(IDOK,
                  [&](CWnd& window)
                  {
                      AnalogActuatorProps* props = propsOf(window);
                      ASSERT_NE(nullptr, props);
                      props->NameProp().SetEditValue("Kiln", nullptr);
                      // The area, then all areas and the image's metadata.
                      ASSERT_EQ(3u, props->AnalysisObjectProp().GetItemList().size());
                      // The selections follow the order of a user's choices: the measurement is
                      // picked by its name for the selected area, and the port brings in the range
                      // properties that are read next.
                      props->AnalysisObjectProp().SelectIndex(0, nullptr);
                      ASSERT_TRUE(props->MeasurementProp().SelectText(DisplayName(e_ThermoProbeMax, 0)));
                      ASSERT_TRUE(props->OutputPortProp().SelectText("Valve"));
                      EXPECT_EQ(CString("21.85"), props->RangeMinProp().GetEditValue());
                      EXPECT_EQ(CString("84.85"), props->RangeMaxProp().GetEditValue());
                      EXPECT_EQ(CString("0.00"), props->DefaultValueProp().GetEditValue());
                      // The rows, as they stand after the user's choices, show each value with its unit, as
                      // the time shift shows its seconds.
                      CPropertyInspector& rows = static_cast<ActuatorPropsDialog&>(window).GetInspector();
                      rows.SetActiveProperty(props);
                      const auto shown = [&rows](const char* caption)
                      {
                          for (int row = 0; row < rows.GetItemCount(); ++row)
                              if (rows.GetItemText(row, 0) == caption)
                                  return rows.GetItemText(row, 1);
                          // A caption that is not found gives a text no real row has, so a missing
                          // row is told apart from a row with an empty value.
                          return CString("<no row>");
                      };
                      // The symbol is taken from the unit on show, so the expected texts match
                      // what the rows are built with.
                      const CString degrees = CurrentTemperatureUnit().GetSymbol(0);
                      EXPECT_EQ("21.85 " + degrees, shown("Range min."));
                      EXPECT_EQ("84.85 " + degrees, shown("Range max."));
                      EXPECT_EQ("0.00 " + degrees, shown("Default value"));
                      EXPECT_EQ(CString("0 s"), shown("Time shift"));
                      EXPECT_TRUE(test::SaveGalleryWindow(window, "korvalis-automation-measurement-output-new.png"));
                  });
    // Edited again: the user sets the values by hand, then picks another temperature of the area.
    script.Dialog(IDOK,
                  [&](CWnd& window)
                  {
                      AnalogActuatorProps* props = propsOf(window);
                      ASSERT_NE(nullptr, props);
                      // The stored 295.0 K comes back as 21.85, so reopening the dialog shows the
                      // saved range in display units.
                      EXPECT_EQ(CString("21.85"), props->RangeMinProp().GetEditValue());
                      props->RangeMinProp().SetEditValue("25", nullptr);
                      props->RangeMaxProp().SetEditValue("75", nullptr);
                      props->DefaultValueProp().SetEditValue("20", nullptr);
                      // The minimum is a temperature like the maximum, so the values typed above
                      // keep their meaning and must stay. Offering the image's range again would
                      // bring back 21.85, 84.85 and 0.00.
                      ASSERT_TRUE(props->MeasurementProp().SelectText(DisplayName(e_ThermoProbeMin, 0)));
                      EXPECT_EQ(CString("25.00"), props->RangeMinProp().GetEditValue());
                      EXPECT_EQ(CString("75.00"), props->RangeMaxProp().GetEditValue());
                      EXPECT_EQ(CString("20.00"), props->DefaultValueProp().GetEditValue());
                  });
    script.MessageBox(IDNO); // the changes are not kept
    Dialog dialog;
    dialog.DoModal();
    ASSERT_NE(nullptr, page);
    // The four are the setup dialog, the new output, the edited output and the question on
    // closing. A refused value would have added a message box.
    EXPECT_EQ(4u, script.Requests().size()) << "no box refused the output";
}

// ---- pane 4

namespace
{
class MeasurementOutputsPane : public test::AutomationPanelFixture
{
protected:
    void SetUp() override
    {
        test::AutomationPanelFixture::SetUp();
        session = new ProcessControlSession;
        session->ValueSource() = &values;
    }
    void TearDown() override
    {
        // Only the controller is stopped here, before the session loses its value source, so that
        // no run goes on with a session that has no values.
        if (ProcessControlMode::HasInstance())
            ProcessControlMode::Instance().GetAnalogController().Stop();
        session->ValueSource() = nullptr;
        test::AutomationPanelFixture::TearDown();
    }
    KaloMeasurementWithCacheThermoProbeValueSource values{nullptr};
    CRefcountPtr<ProcessControlSession> session;
};
} // namespace

TEST_F(MeasurementOutputsPane, ShowsWhileTheControllerRunsWithTheFramesValues)
{
    AnalogActuatorStatusDialog* pane = panel.GetMeasurementOutputsPane();
    ASSERT_NE(nullptr, pane);
    EXPECT_FALSE(panel.IsPaneShown(ProcessControlPanel::paneMeasurementOutputs));

    CRefcountPtr<AnalogActuatorSet> set(new AnalogActuatorSet);
    // Neither output has a port, so the controller can start without a device and the test needs
    // no DAQ settings.
    set->Add(MakeAnalogOutput("Kiln max", "area A1 :max", 20, 120));
    set->Add(MakeAnalogOutput("Belt avg", "area A2 :avg", 0, 100));
    AnalogActuatorController& controller = Mode().GetAnalogController();
    controller.Start(false, session, set);
    EXPECT_TRUE(panel.IsPaneShown(ProcessControlPanel::paneMeasurementOutputs));
    // The status row and two outputs are listed as soon as the controller starts, before any frame
    // has arrived.
    EXPECT_EQ(3, pane->GetSource().GetCount());

    KaloAutomationExtra record;
    record.outputsUpdatingStatus = 2;
    record.measurementOutputEntries = {{"Kiln max", 431.25, "°C"}, {"Belt avg", ActionMeasurement::Undef(), ""}};
    // The record is given straight to the pane's source, so the checks and the picture need no
    // processing frame. The undefined second value also shows how an output without a measurement
    // is drawn.
    pane->GetSource().UpdateFromRecord(&record);
    CRect rect;
    pane->GetWindowRect(&rect);
    EXPECT_GE(rect.Height(), pane->GetDrawingHeight()) << "the pane fits its rows";
    EXPECT_TRUE(test::SaveGalleryWindow(parent, "korvalis-automation-measurement-outputs-pane.png"));

    controller.Stop();
    EXPECT_FALSE(panel.IsPaneShown(ProcessControlPanel::paneMeasurementOutputs));
    // Stopping hides the pane and also empties its list down to the status row, so the next start
    // does not begin with outputs of the last run.
    EXPECT_EQ(1, pane->GetSource().GetCount());
}
} // namespace quarnet
