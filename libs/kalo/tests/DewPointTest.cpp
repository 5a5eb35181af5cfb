// The dew point: saturation pressures against published values, the dew point against a published
// table, the property that follows its siblings or holds a given value, its records, and the
// dialog's behaviour without a window.
#include "kalo/core/DewPoint.h"

#include "basalt/StreamMemory.h"
#include "kalo/core/DialogDewPoint.h"
#include "kalo/tests/TemperatureSettingsScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace quarnet;
using namespace quarnet::test;

namespace
{
// Works in kelvin on both sides, with the humidity as a fraction, so 50 % is passed as 0.5. The
// return value of CalculateDewPoint is not looked at: a failed calculation shows up as the result
// -1, which the range tests compare against.
double DewPoint(double airT, double relHumidity)
{
    double result = 0;
    CalculateDewPoint(&result, airT, relHumidity);
    return result;
}

// Parent whose children the dew point finds by name as its siblings. It keeps plain pointers and
// deletes nothing, so a child may live on the heap, as in Environment, or on the stack of a test.
class Group : public CPropCompositeImpl<>
{
public:
    Group() : CPropCompositeImpl<>("group", nullptr, "group", CString()) {}
    void Add(IProp* child) { m_children.push_back(child); }
    int GetSubPropCount() const override { return static_cast<int>(m_children.size()); }
    // No range check: the index has to lie between 0 and GetSubPropCount() - 1.
    IProp* GetSubProp(int index) const override { return m_children[static_cast<size_t>(index)]; }

private:
    std::vector<IProp*> m_children;
};

// Air at 20 °C and 50 % with a dew point over them, in the current display unit.
struct Environment
{
    // Both inputs are in the group and hold their values before the dew point is created and
    // added. The tests read a calculated dew point right after construction, without calling
    // Recalculate themselves.
    Environment()
    {
        air = new CPropAtmAmbTemp("atmosphere_temp", &group);
        group.Add(air);
        humidity = new CPropRelHumidity("humidity", &group);
        group.Add(humidity);
        // SetDouble takes the display unit, so the 293.15 K go through FromK first; with Celsius
        // as the unit that is 20.0.
        air->SetDouble(FromK(293.15), nullptr);
        humidity->SetInteger(50, nullptr);
        dewPoint = new CPropDewPoint("dew_point", &group, "atmosphere_temp", "humidity");
        group.Add(dewPoint);
    }
    // Deletes in the reverse order of creation. The group is a member and is destroyed only after
    // this body has run, so the parent still exists while its children go.
    ~Environment()
    {
        delete dewPoint;
        delete humidity;
        delete air;
    }
    static double FromK(double kelvin) { return CurrentTemperatureUnit().FromKelvin(&kelvin); }

    Group group;
    CPropAtmAmbTemp* air;
    CPropRelHumidity* humidity;
    CPropDewPoint* dewPoint;
};

// Counts notifications. The comma expression in OnEvent raises the count first and then returns 1.
struct Counter : IPropSink
{
    int OnEvent(const IProp* /*source*/, CPropEventData* /*data*/) override { return ++count, 1; }
    int count = 0;
};

// Builds a stream as Load expects it: rewound, with the "dew_point" record already opened and its
// composite not yet entered. The caller owns the stream; the tests put it into a unique_ptr.
CStreamMemory* Records(const std::vector<std::pair<const char*, double>>& records)
{
    auto* stream = new CStreamMemory;
    stream->BeginRecordOut("dew_point");
    stream->BeginCompositeOut();
    for (const auto& [name, value] : records)
    {
        stream->BeginRecordOut(name);
        // Only "value_K" is written as a double. Every other name, "unknown" included, becomes a
        // boolean record.
        if (std::string(name) == "value_K")
            stream->WriteDbl(value);
        else
            stream->WriteBool(static_cast<int>(value));
    }
    stream->EndCompositeOut();
    // Writing leaves the position at the end, so the stream has to be rewound before the record
    // can be opened for reading.
    stream->SeekBegin();
    CString name;
    EXPECT_TRUE(stream->BeginRecordIn(name));
    return stream;
}
} // namespace

TEST(DewPointCalculation, SaturationPressuresMatchPublishedValues)
{
    // Verification values of the IAPWS-IF97 saturation-pressure equation (R7-97(2012), Table 35)
    // and its triple point.
    const struct
    {
        // Temperatures in kelvin and pressures in pascals. The equation's table gives megapascals,
        // hence the factor 1e6; the triple point is entered in pascals directly.
        double T;
        double pascal;
    } water[] = {
        {300.0, 0.353658941e-2 * 1e6}, {500.0, 0.263889776e1 * 1e6}, {600.0, 0.123443146e2 * 1e6}, {273.16, 611.657}};
    // Compares the ratio with 1 instead of the difference with 0, so one relative tolerance serves
    // both 611.657 Pa and 12.3 MPa.
    for (const auto& c : water)
        EXPECT_NEAR(SaturationPressureWater(c.T) / c.pascal, 1.0, 1e-8) << c.T;

    // Over ice: 611.15 Pa at 0 °C, about 76 Pa at 250 K.
    EXPECT_NEAR(SaturationPressureIce(273.15), 611.15, 0.05);
    EXPECT_NEAR(SaturationPressureIce(250.0), 76.0, 0.2);

    // Exact equality, because the combined function should hand over to one of the two formulas
    // without changing the result. At 273.15 K the water formula already applies, and it still
    // does at 660 K, above water's critical point of about 647 K.
    EXPECT_EQ(SaturationVapourPressure(250.0), SaturationPressureIce(250.0));
    EXPECT_EQ(SaturationVapourPressure(273.15), SaturationPressureWater(273.15));
    EXPECT_EQ(SaturationVapourPressure(660.0), SaturationPressureWater(660.0));
    // Just outside the supported range of 173 K to 678 K the pressure is 0, which stands for "no
    // value".
    EXPECT_EQ(SaturationVapourPressure(172.9), 0.0);
    EXPECT_EQ(SaturationVapourPressure(678.1), 0.0);
}

TEST(DewPointCalculation, DewPointsMatchAPublishedTable)
{
    // The same state as in Environment, 20 °C and 50 %, which comes to about 9.3 °C. Several later
    // tests rely on it.
    EXPECT_NEAR(DewPoint(293.15, 0.5), 282.4, 0.1);

    // Dew points in °C of the building-physics table for air of t °C and relative humidity rh.
    const struct
    {
        double t;
        double rh;
        double dewPoint;
    } table[] = {
        {20, 0.5, 9.3},  {20, 0.6, 12.0}, {20, 0.7, 14.4}, {20, 0.8, 16.4}, {20, 0.9, 18.3}, {25, 0.5, 13.9},
        {25, 0.6, 16.7}, {30, 0.5, 18.4}, {10, 0.5, 0.1},  {10, 0.8, 6.7},  {15, 0.6, 7.3},
    };
    // The table is in °C and the function in kelvin, so the offset is added on the way in and
    // taken off on the way out: 20 becomes 293.15, and a result near 282.45 is compared as 9.3.
    for (const auto& row : table)
        EXPECT_NEAR(DewPoint(row.t + 273.15, row.rh) - 273.15, row.dewPoint, 0.1) << row.t << " " << row.rh;

    // Saturated air condenses at its own temperature.
    EXPECT_NEAR(DewPoint(293.15, 1.0), 293.15, 0.03);
}

TEST(DewPointCalculation, ColdAirUsesTheIceFormulaThroughout)
{
    // Checked by going backwards: the ice pressure at the result must be half the ice pressure at
    // 250 K. Using the water formula for either step would break that ratio.
    const double frost = DewPoint(250.0, 0.5);
    // An assertion, since the failure value -1 would also pass the "below 250" check and must not
    // reach the pressure formula as a temperature.
    ASSERT_GT(frost, 173.0);
    EXPECT_LT(frost, 250.0);
    EXPECT_NEAR(SaturationPressureIce(frost) / (0.5 * SaturationPressureIce(250.0)), 1.0, 2e-3);
}

TEST(DewPointCalculation, InputsOutsideTheRangeGiveNotAvailable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        // One input at a time leaves its range: humidity at 0, just below 1 % and just above 100
        // %, then air below 173 K and above 678 K. The NaN rows matter because every ordered
        // comparison with NaN is false, so a check that only asks "too small or too large" would
        // let them pass.
        double airT;
        double rh;
    } cases[] = {{293.15, 0.0}, {293.15, 0.009}, {293.15, 1.01}, {172.0, 0.5}, {679.0, 0.5}, {nan, 0.5}, {293.15, nan}};
    for (const auto& c : cases)
    {
        const double value = DewPoint(c.airT, c.rh);
        // -1 can be compared exactly and cannot be mistaken for a result, as no temperature in
        // kelvin is negative.
        EXPECT_EQ(value, -1.0) << c.airT << " " << c.rh;
        CString text;
        // TRUE asks for the unit after the number, but the text for a missing value carries none.
        EXPECT_EQ(FormatDewPoint(&value, text, TRUE), "N/A");
    }
    double result = 0;
    // 1e12 Pa is far above the saturation pressure at any supported temperature, so the inverse
    // function has no answer and reports 0.
    EXPECT_EQ(SaturationTemperature(1e12, 300.0, &result), 0);
}

TEST(DewPointCalculation, TextsAreInTheDisplayUnit)
{
    // 282.45 K is 9.30 °C, shown with one decimal in the default settings. FALSE leaves the unit
    // out.
    const double value = 282.45;
    CString text;
    EXPECT_EQ(FormatDewPoint(&value, text, FALSE), "9.3");
    // From here on the display unit is kelvin with two decimals, so the same value reads
    // differently without being changed.
    TemperatureSettingsScope kelvin("K", "2");
    EXPECT_EQ(FormatDewPoint(&value, text, TRUE), "282.45 K");
}

TEST(DewPointProperty, FollowsItsSiblingsUntilAValueIsGiven)
{
    Environment env;
    EXPECT_EQ(env.dewPoint->IsOverridden(), 0);
    EXPECT_NEAR(env.dewPoint->GetValueKelvin(), DewPoint(293.15, 0.5), 1e-9);
    // GetValue answers in the display unit. The fixed offset of 273.15 holds because the test runs
    // with Celsius.
    EXPECT_NEAR(env.dewPoint->GetValue(), env.dewPoint->GetValueKelvin() - 273.15, 1e-9);

    // No call to Recalculate follows: changing a sibling is enough to update the dew point. The
    // property holds whole percents, so 80 here matches the fraction 0.8 below.
    env.humidity->SetInteger(80, nullptr);
    EXPECT_NEAR(env.dewPoint->GetValueKelvin(), DewPoint(293.15, 0.8), 1e-9);
    env.air->SetDouble(25.0, nullptr);
    EXPECT_NEAR(env.dewPoint->GetValueKelvin(), DewPoint(298.15, 0.8), 1e-9);

    int sender = 0;
    Counter counter;
    env.dewPoint->AddSink(&counter);
    // The first argument switches the override on and the value is in the display unit, so 10.0 is
    // stored as 283.15 K. One call has to give one notification, although both the flag and the
    // value change.
    env.dewPoint->SetValue(1, 10.0, &sender);
    EXPECT_EQ(counter.count, 1);
    EXPECT_NEAR(env.dewPoint->GetValueKelvin(), 283.15, 1e-9);
    // While a value is given, a change of a sibling must not overwrite it.
    env.humidity->SetInteger(30, nullptr);
    EXPECT_NEAR(env.dewPoint->GetValueKelvin(), 283.15, 1e-9);

    // With the flag 0 the 99.0 is ignored and the value is calculated again. The result uses 30 %,
    // so the humidity that was set during the override is picked up now.
    env.dewPoint->SetValue(0, 99.0, nullptr);
    EXPECT_EQ(env.dewPoint->IsOverridden(), 0);
    EXPECT_NEAR(env.dewPoint->GetValueKelvin(), DewPoint(298.15, 0.3), 1e-9);

    // Out-of-range inputs: not available, shown as "N/A".
    env.humidity->SetInteger(0, nullptr);
    EXPECT_EQ(env.dewPoint->GetValueKelvin(), -1.0);
    EXPECT_EQ(env.dewPoint->GetDisplayValue(), "N/A");
    // The counter is declared after the environment and is destroyed before it, so the property
    // must let go of it first.
    env.dewPoint->RemoveSink(&counter);
}

TEST(DewPointProperty, WithoutBothInputsNothingIsCalculatedOrEdited)
{
    Group group;
    // Has the name of the humidity input but the wrong type, and no "atmosphere_temp" exists at
    // all. Neither input can be used.
    CPropAmbientTemp notHumidity("humidity", &group);
    group.Add(&notHumidity);
    CPropDewPoint dewPoint("dew_point", &group, "atmosphere_temp", "humidity");
    group.Add(&dewPoint);
    Counter counter;
    dewPoint.AddSink(&counter);
    dewPoint.Recalculate(nullptr);
    // Without inputs the recalculation leaves the value at -1 and tells no one, since nothing has
    // changed.
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(dewPoint.GetValueKelvin(), -1.0);
    EXPECT_FALSE(dewPoint.FindInputs(nullptr, nullptr));
    EXPECT_EQ(dewPoint.Edit(nullptr, nullptr), 0);
    dewPoint.RemoveSink(&counter);
}

TEST(DewPointProperty, CopyFromTakesTheValueAndTheIsolineWithTheSender)
{
    Environment a;
    Environment b;
    // 5.0 °C is 278.15 K. The target starts out calculated and with its isoline off, so each of
    // the checks below can only pass if that part was copied.
    a.dewPoint->SetValue(1, 5.0, nullptr);
    a.dewPoint->SetShowIsoline(1, nullptr);
    b.dewPoint->CopyFrom(a.dewPoint, nullptr);
    EXPECT_EQ(b.dewPoint->IsOverridden(), 1);
    EXPECT_NEAR(b.dewPoint->GetValueKelvin(), 278.15, 1e-9);
    EXPECT_EQ(b.dewPoint->IsShowIsoline(), 1);
    // A null source is accepted and leaves the target as it was, still overridden.
    b.dewPoint->CopyFrom(nullptr, nullptr);
    EXPECT_EQ(b.dewPoint->IsOverridden(), 1);
}

TEST(DewPointProperty, RecordsRoundTripAndAGivenValueSurvivesLoading)
{
    Environment env;
    // 6.85 °C is exactly 280 K, the value used again for the loading cases below.
    env.dewPoint->SetValue(1, 6.85, nullptr);
    env.dewPoint->SetShowIsoline(1, nullptr);
    CStreamMemory stream;
    env.dewPoint->Save(&stream);
    stream.SeekBegin();
    CString name;
    ASSERT_TRUE(stream.BeginRecordIn(name));
    EXPECT_EQ(name, "dew_point");
    stream.BeginCompositeIn();
    std::vector<std::string> names;
    // Only the names and their order are checked. SkipRecord passes over each value, so that the
    // next BeginRecordIn finds the following record.
    while (stream.BeginRecordIn(name))
    {
        names.push_back(name.GetString());
        stream.SkipRecord();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"value_K", "override_dewpoint_calc", "show_isoline"}));

    {
        // The environment has a calculated dew point of about 282.4 K of its own. Loading must
        // replace it by the given 280 K, keep it despite the valid siblings, and pass over the
        // record it does not know.
        Environment back;
        std::unique_ptr<CStreamMemory> records(
            Records({{"value_K", 280.0}, {"override_dewpoint_calc", 1}, {"show_isoline", 1}, {"unknown", 1}}));
        back.dewPoint->Load(records.get());
        EXPECT_EQ(back.dewPoint->IsOverridden(), 1);
        EXPECT_NEAR(back.dewPoint->GetValueKelvin(), 280.0, 1e-9);
        EXPECT_EQ(back.dewPoint->IsShowIsoline(), 1);
    }
    {
        // The same stored value without the override: 280 K is dropped in favour of the value
        // calculated from the siblings. The number comes before its flag in the stream, so its
        // meaning is not settled until the flag has been read.
        Environment back;
        std::unique_ptr<CStreamMemory> records(Records({{"value_K", 280.0}, {"override_dewpoint_calc", 0}}));
        back.dewPoint->Load(records.get());
        EXPECT_EQ(back.dewPoint->IsOverridden(), 0);
        EXPECT_NEAR(back.dewPoint->GetValueKelvin(), DewPoint(293.15, 0.5), 1e-9);
    }
}

namespace
{
// The dialog's controls as plain state, with a log of what the dialog wrote into 7018.
class FakeView : public IDialogDewPointView
{
public:
    CString GetItemText(int id) const override
    {
        // A control that was never written reads as empty text, without adding an entry to the
        // map.
        auto it = texts.find(id);
        return it == texts.end() ? CString() : it->second;
    }
    void SetItemText(int id, const CString& text) override
    {
        // The counter rises for each write to the dew point edit, including those a test makes
        // itself to imitate typing.
        texts[id] = text;
        if (id == CDialogDewPointLogic::IDC_DEW_POINT)
            ++dewPointWrites;
    }
    int IsItemChecked(int id) const override { return checked.count(id) ? checked.at(id) : 0; }
    void CheckItem(int id, int value) override { checked[id] = value; }
    void EnableItem(int id, int enable) override { enabled[id] = enable; }
    void SetItemReadOnly(int id, int readOnly) override { readOnlyItems[id] = readOnly; }
    void FocusItem(int id) override { focus = id; }
    // Nothing ever fires by itself: the map only notes which timers are pending and their delay,
    // and a test calls OnTimer when the time should be up. Starting a timer again replaces its
    // entry.
    void StartTimer(UINT_PTR id, UINT elapse) override { timers[id] = elapse; }
    void StopTimer(UINT_PTR id) override { timers.erase(id); }
    void EndDialog(int value) override { result = value; }

    std::map<int, CString> texts;
    std::map<int, int> checked;
    std::map<int, int> enabled;
    std::map<int, int> readOnlyItems;
    std::map<UINT_PTR, UINT> timers;
    int focus = 0;
    int result = 0;
    int dewPointWrites = 0;
};

// Opens the dialog on a fresh environment for each test. The dialog is declared last because it is
// built from the environment's properties; it is also the first member to be destroyed.
class DewPointDialogTest : public testing::Test
{
protected:
    DewPointDialogTest() : dialog(env.dewPoint, env.air, env.humidity)
    {
        // The view has to be attached before OnInitDialog, which fills the controls through it.
        dialog.Attach(&view);
        dialog.OnInitDialog();
    }
    ~DewPointDialogTest() override { dialog.Detach(); }

    Environment env;
    FakeView view;
    CDialogDewPointLogic dialog;
};
} // namespace

TEST_F(DewPointDialogTest, OpensWithCaptionsValuesAndTheCalculatedState)
{
    EXPECT_EQ(view.GetItemText(7026), "Rel. humidity (%):");
    // rfind with position 0 tests for a prefix. The rest of the caption is left open.
    EXPECT_EQ(std::string(view.GetItemText(7025).GetString()).rfind("Dew point (", 0), 0u);
    EXPECT_EQ(view.GetItemText(7016), "20.0");
    EXPECT_EQ(view.GetItemText(7017), "50");
    EXPECT_EQ(view.GetItemText(7018), "9.3");
    // 7019 stands for a given dew point and 7020 for a calculated one; a new environment opens in
    // the calculated state.
    EXPECT_EQ(view.IsItemChecked(7019), 0);
    EXPECT_EQ(view.IsItemChecked(7020), 1);
    // Calculated: the dew point is read-only, the inputs are enabled.
    EXPECT_EQ(view.readOnlyItems[7018], 1);
    // 7021 is enabled together with the dew point edit, 7023 together with the inputs.
    EXPECT_EQ(view.enabled[7021], 0);
    EXPECT_EQ(view.enabled[7016], 1);
    EXPECT_EQ(view.enabled[7023], 1);
}

TEST_F(DewPointDialogTest, OpeningSwitchesTheIsolineOnAndCancelRestoresEverything)
{
    // Opening only starts the 200 ms timer. The isoline stays off until the timer fires, and
    // handling it also stops it.
    ASSERT_EQ(view.timers.count(CDialogDewPointLogic::kApplyTimer), 1u);
    EXPECT_EQ(view.timers[CDialogDewPointLogic::kApplyTimer], 200u);
    EXPECT_EQ(env.dewPoint->IsShowIsoline(), 0);
    dialog.OnTimer(CDialogDewPointLogic::kApplyTimer);
    EXPECT_EQ(env.dewPoint->IsShowIsoline(), 1);
    EXPECT_EQ(view.timers.count(CDialogDewPointLogic::kApplyTimer), 0u);

    // Setting the text in the fake view sends no message, so the test reports the edit itself and
    // then lets the timer run out.
    view.SetItemText(7017, "80");
    dialog.OnEditChange(7017);
    dialog.OnTimer(CDialogDewPointLogic::kApplyTimer);
    EXPECT_EQ(env.humidity->GetInteger(), 80);
    // The change reached 7018 through the property's recalculation.
    EXPECT_EQ(view.GetItemText(7018), "16.4");

    // Cancel goes back to the state from before the dialog opened, not just to the last applied
    // one: the humidity returns from 80 to 50 and the isoline goes off again.
    dialog.OnCancel();
    EXPECT_EQ(view.result, CDialogDewPointLogic::kResultCancel);
    EXPECT_EQ(env.dewPoint->IsShowIsoline(), 0);
    EXPECT_EQ(env.humidity->GetInteger(), 50);
    EXPECT_EQ(env.dewPoint->IsOverridden(), 0);
    EXPECT_NEAR(env.dewPoint->GetValueKelvin(), DewPoint(293.15, 0.5), 1e-9);
}

TEST_F(DewPointDialogTest, TypedDewPointIsTakenAfterTheDelayWithoutRewritingTheEdit)
{
    // CheckItem only changes the fake's state; the click is what the dialog reacts to. The
    // override takes effect at once, without the timer, and starts from the calculated 9.3.
    view.CheckItem(7019, 1);
    dialog.OnClicked(7019);
    EXPECT_EQ(view.focus, 7018);
    EXPECT_EQ(view.readOnlyItems[7018], 0);
    EXPECT_EQ(view.enabled[7021], 1);
    EXPECT_EQ(view.enabled[7016], 0);
    EXPECT_EQ(env.dewPoint->IsOverridden(), 1);

    view.SetItemText(7018, "12.34");
    // Taken after the test's own write, which the view counts as well.
    const int writes = view.dewPointWrites;
    dialog.OnEditChange(7018);
    EXPECT_NEAR(env.dewPoint->GetValue(), 9.3, 0.05); // nothing before the timer
    dialog.OnTimer(CDialogDewPointLogic::kApplyTimer);
    EXPECT_NEAR(env.dewPoint->GetValue(), 12.34, 1e-9);
    // Writing the value back would turn the typed "12.34" into "12.3", the text with one decimal,
    // under the user's hands.
    EXPECT_EQ(view.dewPointWrites, writes);
    EXPECT_EQ(view.GetItemText(7018), "12.34");

    // A value beyond the spin's range is clamped to 678 K.
    view.SetItemText(7018, "1000");
    // The timer is not fired this time, so OK itself has to take the pending edit. 1000 °C would
    // be 1273.15 K.
    dialog.OnEditChange(7018);
    dialog.OnOK();
    EXPECT_EQ(view.result, CDialogDewPointLogic::kResultOK);
    EXPECT_NEAR(env.dewPoint->GetValueKelvin(), 678.0, 1e-9);
}

TEST(DewPointEdit, RunsTheInstalledDialogAtTheCell)
{
    Environment env;
    // Static, because the runner is passed as a plain function pointer: the lambda may capture
    // nothing, but can still reach static variables.
    static POINT position;
    static int ran;
    // Static values outlive the test, so they are reset for a repeated run in the same process.
    position = POINT{0, 0};
    ran = 0;
    // Without a window layer no dialog can be shown.
    const PFN_RUN_DEW_POINT_DIALOG previous = SetDewPointDialogRunner(nullptr);
    EXPECT_EQ(env.dewPoint->Edit(nullptr, nullptr), 0);

    // Plays a whole dialog in one call: attach, open, press OK, detach. Detaching comes before the
    // return because the view lives only inside the lambda.
    SetDewPointDialogRunner(
        [](CDialogDewPointLogic& dialog, CWnd*)
        {
            ++ran;
            position = dialog.GetRequestedPosition();
            FakeView view;
            dialog.Attach(&view);
            dialog.OnInitDialog();
            dialog.OnOK();
            dialog.Detach();
            return view.result;
        });
    // The dialog should open at the cell's top right corner, which is (110, 20) for this
    // rectangle.
    const RECT cell = {10, 20, 110, 40};
    CDewPointEditParam param;
    param.m_cell = cell;
    env.dewPoint->CustomAction(&param);
    EXPECT_EQ(param.m_result, 1);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(position.x, 110);
    EXPECT_EQ(position.y, 20);
    // OK applied the pending isoline switch.
    EXPECT_EQ(env.dewPoint->IsShowIsoline(), 1);
    // The runner is shared by the whole process, so the former one is put back for other tests.
    SetDewPointDialogRunner(previous);
}
