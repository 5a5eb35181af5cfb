// What scripts see of the automation engine: the probed image's values by source name and the
// states of Python conditions, through a real embedded interpreter.
#include "feedcore/ActionConditionFactory.h"
#include "feedcore/Python.h"
#include "feedcore/PythonConditionBindings.h"
#include "feedcore/PythonProbeBindings.h"
#include "feedcore/ThermoProbe.h"
#include "feedcore/ThermoProbeValueSource.h"
#include "pybridge/PyApi.h"
#include "pybridge/PythonCallEnv.h"
#include "pybridge/PythonExtensionModule.h"
#include "pybridge/PythonInterpreter.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quarnet
{
namespace
{
// What the scripts of these tests report.
std::mutex g_bindingsLock;
// Filled by the scripts, which run asynchronously, and emptied by the test thread, so it is only
// touched under g_bindingsLock.
std::vector<std::string> g_bindingsReports;

// The function scripts call to hand a text to the test. The text belongs to the Python argument,
// so it is stored as a std::string of its own.
PyObject* BindingsReport(PyObject*, PyObject* args)
{
    const char* text = nullptr;
    // A failed parse has already set the Python exception, and returning null passes it on to the
    // script.
    if (!PyApi::ParseTuple(args, "s", &text))
        return nullptr;
    std::lock_guard guard(g_bindingsLock);
    g_bindingsReports.push_back(text);
    return PyApi::ReturnNone();
}

// The interpreter is given only a pointer to this module, so it is kept at namespace scope, where
// it outlives each fixture.
const PythonExtensionModule kBindingsReportModule{"bindings_report", {{"Report", BindingsReport, nullptr}}};

// A source with a value for its default measurement (0) and for measurement 2 (max).
class BindingsProbe : public ThermoProbe
{
public:
    e_ThermoProbeType GetKind() const override { return e_ThermoProbeTypeArea; }
    CString GetDisplayName() const override { return "Area A1"; }
    CString GetObjectName() const override { return "A1"; }
    // A source name without a measurement, such as "area A1", reads measurement 3 and gets 20.25.
    int GetDefaultMeasurement() const override { return 3; }
    bool IsMeasurementValid(int measurement) const override { return measurement == 2 || measurement == 3; }
    // Leaves value alone when the measurement isn't valid, so callers have to look at the result
    // first.
    bool GetValue(int measurement, double& value) const override
    {
        if (!IsMeasurementValid(measurement))
            return false;
        value = measurement == 2 ? 41.5 : 20.25;
        return true;
    }
    bool MatchInternalName(const CString&, CString*) const override { return false; }
    bool MatchDisplayName(const CString&, CString*) const override { return false; }
    bool ObjectNameToDisplay(const CString&, CString&) const override { return false; }
    bool ObjectNameToInternal(const CString&, CString&) const override { return false; }
};

// Knows the single name "area A1". FindProbe returns a pointer to its own member, valid only as
// long as the image lives.
class BindingsImage : public PythonProbedImageSource
{
public:
    ThermoProbe* FindProbe(const CString& name) override { return name == "area A1" ? &m_probe : nullptr; }
    bool GetDefaultMeasurement(const CString& name, int& measurement) override
    {
        if (name != "area A1")
            return false;
        measurement = m_probe.GetDefaultMeasurement();
        return true;
    }
    // Without a thermal image the script sees a width and height of 0, reported as "0 0" below.
    CThermo* GetThermo() override { return nullptr; }

private:
    BindingsProbe m_probe;
};

class PythonBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        {
            std::lock_guard guard(g_bindingsLock);
            g_bindingsReports.clear();
        }
        // The modules are gathered first because the interpreter receives the whole list when it
        // is made: the report module, then those of the probe and condition bindings.
        std::vector<const PythonExtensionModule*> modules{&kBindingsReportModule};
        for (const PythonExtensionModule* module : GetThermoProbePythonExtensionModules())
            modules.push_back(module);
        for (const PythonExtensionModule* module : PythonConditionBindings::GetExtensionModules())
            modules.push_back(module);
        python = new Python(nullptr, modules);
    }
    // Runs a script to its end and returns what it reported. RunAsync only starts it, so the wait
    // of up to 20 s has to come before the reports are read.
    std::vector<std::string> Run(const char* script, PythonCallEnv* env = nullptr)
    {
        EXPECT_TRUE(python->GetInterpreter()->RunAsync(script, env));
        EXPECT_TRUE(python->GetInterpreter()->WaitAsyncOperationsOver(20000));
        std::lock_guard guard(g_bindingsLock);
        // Takes the reports and leaves the list empty, so the next Run in the same test returns
        // only its own.
        return std::exchange(g_bindingsReports, {});
    }

    CRefcountPtr<Python> python;
};

TEST_F(PythonBindingsTest, TheProbedImageGivesValuesBySourceNameAndNoneWithoutOne)
{
    EXPECT_EQ(CString("ProbedThermoImage"), GetProbedThermoImagePythonClassName());
    CRefcountPtr<BindingsImage> image(new BindingsImage);
    CRefcountPtr<PythonCallEnv> env;
    // Binds the image to the name "img", under which the script uses it without importing or
    // creating anything.
    CreateProbedThermoImagePythonCallEnv(image, "img", env);
    // In order: the class name; the default value; measurement 2 for ":max"; None for ":min",
    // which the probe lacks, for the unknown A2 and for "nonsense"; the size without an image; and
    // the TypeError when a script tries to construct the class itself.
    EXPECT_EQ((std::vector<std::string>{"ProbedThermoImage", "20.25", "41.5", "None", "None", "None", "0 0",
                                        "refused"}),
              Run("import bindings_report as r, korv_probe\n"
                  "r.Report(type(img).__name__)\n"
                  "for name in ['area A1', 'area A1 :max', 'area A1 :min', 'area A2 :max', 'nonsense']:\n"
                  "    r.Report(str(img.GetValue(name)))\n"
                  "r.Report('%d %d' % (img.GetWidth(), img.GetHeight()))\n"
                  "try:\n"
                  "    korv_probe.ProbedThermoImage()\n"
                  "except TypeError:\n"
                  "    r.Report('refused')\n",
                  env));
}

TEST_F(PythonBindingsTest, ScriptsDecideTheStatesOfRunningPythonConditions)
{
    ActionConditionFactory factory;
    factory.RegisterType(&PythonConditionBindings::GetConditionType());
    CRefcountPtr<ActionCondition> made = factory.Create("python", "Door");
    // A plain pointer that doesn't keep the condition alive. It is usable only until made is
    // cleared near the end of the test.
    auto* door = dynamic_cast<ActionConditionPython*>(static_cast<ActionCondition*>(made));
    ASSERT_TRUE(door);
    EXPECT_EQ(e_ActionTraitPython, door->GetTraits());
    EmptyThermoProbeValueSource values;

    // Neither call raises an error: SetState answers False and GetState None, although the
    // condition already exists under this name.
    EXPECT_EQ((std::vector<std::string>{"False", "None"}),
              Run("import bindings_report as r, korv_condition as c\n"
                  "r.Report(str(c.SetState('Door', 1)))\n"
                  "r.Report(str(c.GetState('Door')))\n"))
        << "an inactive condition is out of reach";

    // Activation is what makes the condition reachable by its name from scripts.
    door->Activate(ActionIO{});
    EXPECT_EQ(e_ActionConditionUndefined, door->Evaluate(nullptr, values, 0)) << "undecided until a script sets it";
    // Setting and reading Door work, and an unknown name gives False. State 2 and the swapped
    // arguments raise ValueError, so bad arguments are told apart from a condition that isn't
    // there.
    EXPECT_EQ((std::vector<std::string>{"True", "1", "False", "refused", "refused"}),
              Run("import bindings_report as r, korv_condition as c\n"
                  "r.Report(str(c.SetState('Door', 1)))\n"
                  "r.Report(str(c.GetState('Door')))\n"
                  "r.Report(str(c.SetState('Window', 1)))\n"
                  "for bad in [('Door', 2), (1, 'Door')]:\n"
                  "    try:\n"
                  "        c.SetState(*bad)\n"
                  "    except ValueError:\n"
                  "        r.Report('refused')\n"));
    // The state outlasts the script that set it and is what the engine gets from Evaluate.
    EXPECT_EQ(1, door->Evaluate(nullptr, values, 0));

    door->Deactivate();
    EXPECT_EQ((std::vector<std::string>{"None"}),
              Run("import bindings_report as r, korv_condition as c\nr.Report(str(c.GetState('Door')))\n"));
    door->Activate(ActionIO{});
    // The 1 set during the first run must not carry over.
    EXPECT_EQ(e_ActionConditionUndefined, door->Evaluate(nullptr, values, 0)) << "a new run starts undecided";
    // Drops the test's only reference while the condition is still active, with no Deactivate
    // before it. The destructor has to take the name out of the scripts' reach, or the SetState
    // below would touch a dead object.
    made = nullptr;
    EXPECT_EQ((std::vector<std::string>{"False"}),
              Run("import bindings_report as r, korv_condition as c\nr.Report(str(c.SetState('Door', 0)))\n"))
        << "a destroyed condition leaves no trace";
}
} // namespace
} // namespace quarnet
