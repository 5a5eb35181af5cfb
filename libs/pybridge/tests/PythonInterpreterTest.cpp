/*
 * Drives a real interpreter from the test thread: scripts are queued with RunAsync or CallAsync,
 * run on the interpreter's own thread, and are waited for before their effects are checked. Two
 * ways lead back from Python: the bridge_test module appends what scripts pass to Record to a
 * shared list, and the output handler sorts printed lines from error lines. Both are filled on
 * another thread, so each has a mutex. The records and the release switch are process-wide and
 * reset before each test, while the interpreter, its output and its scripts folder belong to the
 * fixture.
 */
#include "pybridge/PyApi.h"
#include "pybridge/PythonCallEnv.h"
#include "pybridge/PythonExtensionModule.h"
#include "pybridge/PythonInterpreter.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarnet
{
namespace
{
// What the test module's functions received, and a switch that ends the test's endless loops.
std::mutex g_bridgeTestLock;
// One "number:text" entry per accepted Record call, in call order, so a single comparison checks
// values and sequence together.
std::vector<std::string> g_bridgeTestRecords;
// Atomic because the test thread sets it while scripts poll it through Released() on interpreter
// threads.
std::atomic<bool> g_bridgeTestRelease{false};

// Takes exactly an int and a text. Whatever the parser objects to reaches the script as one
// ValueError with a fixed message, not as the parser's own exception.
PyObject* BridgeTestRecord(PyObject*, PyObject* args)
{
    int number = 0;
    const char* text = nullptr;
    if (!PyApi::ParseTuple(args, "is", &number, &text))
        return PyApi::RaiseException(e_PythonExceptionArguments, "invalid arguments error");
    std::lock_guard guard(g_bridgeTestLock);
    // The text pointer is borrowed from the Python argument and holds only during the call, so the
    // record takes a copy.
    g_bridgeTestRecords.push_back(std::to_string(number) + ":" + text);
    return PyApi::ReturnNone();
}

// Scripts use the result as a truth value: 1.0 ends a "while not Released()" loop, 0.0 keeps it
// going. On wrong arguments the parser's exception is left standing.
PyObject* BridgeTestReleased(PyObject*, PyObject* args)
{
    if (!PyApi::ParseTuple(args, ""))
        return nullptr;
    return PyApi::NewFloat(g_bridgeTestRelease.load() ? 1.0 : 0.0);
}

// A constant of the whole program, so it outlives even an interpreter thread that ends after its
// interpreter was destroyed.
const PythonExtensionModule kBridgeTestModule{
    "bridge_test",
    {{"Record", BridgeTestRecord, nullptr}, {"Released", BridgeTestReleased, nullptr}},
};

struct BridgeOutput
{
    std::mutex lock;
    std::vector<std::string> lines;
    std::vector<std::string> errors;

    PythonInterpreter::OutputHandler Handler()
    {
        // The handler captures this: the object must stay in place for as long as an interpreter
        // may still call it.
        return [this](const CString& line, bool error)
        {
            std::lock_guard guard(lock);
            (error ? errors : lines).push_back(line.GetString());
        };
    }
    // Takes the lock itself, and the mutex is not recursive, so a caller must not hold it already.
    std::string ErrorText()
    {
        std::lock_guard guard(lock);
        std::string text;
        for (const auto& line : errors)
            text += line + "\n";
        return text;
    }
};

class PythonBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        {
            std::lock_guard guard(g_bridgeTestLock);
            g_bridgeTestRecords.clear();
        }
        g_bridgeTestRelease = false;
        m_interpreter = new PythonInterpreter({&kBridgeTestModule}, m_scripts.Path().c_str(), m_output.Handler());
        CString error;
        ASSERT_TRUE(m_interpreter->Start(error)) << error.GetString();
    }
    void TearDown() override
    {
        // Set before the interpreter is dropped: its destructor does not wait, and a script still
        // polling Released() can now leave its loop by itself.
        g_bridgeTestRelease = true;
        m_interpreter = nullptr;
    }

    std::vector<std::string> Records()
    {
        std::lock_guard guard(g_bridgeTestLock);
        return g_bridgeTestRecords;
    }
    // False when the work is refused or takes longer than 20 seconds. A script that raises still
    // counts as run; its error shows only in m_output.
    bool RunAndWait(const char* script, PythonCallEnv* env = nullptr)
    {
        return m_interpreter->RunAsync(script, env) && m_interpreter->WaitAsyncOperationsOver(20000);
    }

    // Declared, like the output, before the interpreter: members go in reverse order, so both
    // outlast the pointer to it.
    quarnet::test::TempDir m_scripts;
    BridgeOutput m_output;
    CRefcountPtr<PythonInterpreter> m_interpreter;
};

TEST_F(PythonBridgeTest, ModuleFunctionsParseTheirArgumentsAndRaiseTheBridgeClass)
{
    // The five bad calls are too few arguments, a text for the number, a number for the text, an
    // int beyond 32 bits and a text with a null character. In the last line the inner Record runs
    // first, as an argument, so "1:x" comes before "9:True".
    ASSERT_TRUE(RunAndWait("import bridge_test\n"
                           "bridge_test.Record(3, 'h\\u00e9')\n"
                           "for bad in [(1,), ('x', 'y'), (1, 2), (2**40, 'x'), (1, 'a\\x00b')]:\n"
                           "    try:\n"
                           "        bridge_test.Record(*bad)\n"
                           "    except ValueError as e:\n"
                           "        bridge_test.Record(0, str(e))\n"
                           "bridge_test.Record(9, str(bridge_test.Record(1, 'x') is None))\n"));
    const std::vector<std::string> expected = {
        "3:h\xC3\xA9",
        "0:invalid arguments error",
        "0:invalid arguments error",
        "0:invalid arguments error",
        "0:invalid arguments error",
        "0:invalid arguments error",
        "1:x",
        "9:True",
    };
    EXPECT_EQ(expected, Records());
    EXPECT_EQ("", m_output.ErrorText());
}

TEST_F(PythonBridgeTest, OutputAndTracebacksReachTheHandlerLineByLine)
{
    // The second print leaves its line open; that rest must have reached the handler too when the
    // run is over.
    ASSERT_TRUE(RunAndWait("print('one')\nprint('two', end='')\n"));
    ASSERT_TRUE(RunAndWait("raise KeyError('lost')\n"));
    {
        // The block releases the lock before ErrorText below takes it again.
        std::lock_guard guard(m_output.lock);
        EXPECT_EQ((std::vector<std::string>{"one", "two"}), m_output.lines);
    }
    const std::string errors = m_output.ErrorText();
    EXPECT_NE(std::string::npos, errors.find("Traceback")) << errors;
    EXPECT_NE(std::string::npos, errors.find("KeyError: 'lost'")) << errors;
    // The interpreter goes on after an error.
    ASSERT_TRUE(RunAndWait("import bridge_test\nbridge_test.Record(1, 'after')\n"));
    EXPECT_EQ((std::vector<std::string>{"1:after"}), Records());
}

TEST_F(PythonBridgeTest, CompiledCodeRunsWithItsEnvironmentWithoutChangingTheNamespace)
{
    // Compile works on the calling thread, so its error lines are there on return, without a wait.
    EXPECT_FALSE(m_interpreter->Compile("def broken(:\n"));
    EXPECT_NE(std::string::npos, m_output.ErrorText().find("SyntaxError")) << m_output.ErrorText();

    ASSERT_TRUE(RunAndWait("import bridge_test\nkept = 5\n"));
    // show() looks up bridge_test, kept and img as globals when it is called, so the copied
    // namespace and the environment's variables must share one dictionary.
    CRefcountPtr<PythonCode> code = m_interpreter->Compile("def show():\n"
                                                           "    bridge_test.Record(kept, img)\n"
                                                           "show()\n"
                                                           "kept = 7\n");
    ASSERT_TRUE(code);
    CRefcountPtr<PythonCallEnv> env(new PythonCallEnv);
    // The factory fails in Python's manner, with an exception set and no object returned.
    env->Add("img", [] { return PyApi::RaiseException(e_PythonExceptionRuntime, "no image"); });
    // An object that cannot be made fails the run, not the program.
    ASSERT_TRUE(m_interpreter->RunAsync(code, env));
    ASSERT_TRUE(m_interpreter->WaitAsyncOperationsOver(20000));
    EXPECT_TRUE(Records().empty());
    EXPECT_NE(std::string::npos, m_output.ErrorText().find("RuntimeError: no image")) << m_output.ErrorText();

    CRefcountPtr<PythonCallEnv> text(new PythonCallEnv);
    text->Add("img", [] { return PyApi::ReturnNone(); });
    ASSERT_TRUE(m_interpreter->RunAsync(code, text));
    ASSERT_TRUE(m_interpreter->WaitAsyncOperationsOver(20000));
    EXPECT_EQ((std::vector<std::string>{}), Records()) << "None is no text: the call raises";
    // kept comes from the first run, and img lived only in the copy made for a run with an
    // environment, hence "5:False".
    ASSERT_TRUE(RunAndWait("bridge_test.Record(kept, str('img' in globals()))\n"));
    EXPECT_EQ((std::vector<std::string>{"5:False"}), Records()) << m_output.ErrorText();
}

TEST_F(PythonBridgeTest, FunctionsAreCalledFromTheScriptsFolderWithTheEnvironmentAsArguments)
{
    // The temporary stream closes at the end of the statement, so the module is complete on disk
    // before it is imported.
    std::ofstream(m_scripts.File("bridge_tools.py")) << "import bridge_test\n"
                                                        "def take(a, b):\n"
                                                        "    bridge_test.Record(len(b), a)\n";
    CRefcountPtr<PythonCallEnv> env(new PythonCallEnv);
    env->Add("a", [] { return PyApi::ReturnNone(); });
    env->Add("b", [] { return PyApi::ReturnNone(); });
    // Arguments are made in order; here the first is no text, so the call raises inside.
    ASSERT_TRUE(m_interpreter->CallAsync("bridge_tools.take", env));
    ASSERT_TRUE(m_interpreter->WaitAsyncOperationsOver(20000));
    // The TypeError comes from len(None) on b, which Python evaluates before it calls Record; a
    // refusal by Record itself would be a ValueError.
    EXPECT_NE(std::string::npos, m_output.ErrorText().find("TypeError")) << m_output.ErrorText();

    ASSERT_TRUE(RunAndWait("import bridge_tools\nbridge_tools.take('abc', [1, 2])\n"));
    EXPECT_EQ((std::vector<std::string>{"2:abc"}), Records());

    // A bad reference is still accepted for queuing and fails only on the interpreter's thread.
    // Each call is waited out, as the next would be refused while one is pending; the errors pile
    // up and are searched once.
    for (const char* bad : {"nodot", "bridge_tools.", ".take", "no_such_module.f", "bridge_tools.missing"})
    {
        ASSERT_TRUE(m_interpreter->CallAsync(bad, nullptr)) << bad;
        ASSERT_TRUE(m_interpreter->WaitAsyncOperationsOver(20000)) << bad;
    }
    const std::string errors = m_output.ErrorText();
    EXPECT_NE(std::string::npos, errors.find("'nodot' is no function reference")) << errors;
    EXPECT_NE(std::string::npos, errors.find("ModuleNotFoundError")) << errors;
    EXPECT_NE(std::string::npos, errors.find("AttributeError")) << errors;
}

TEST_F(PythonBridgeTest, BusyInterpreterRefusesWorkUntilTheRunningScriptIsEnded)
{
    ASSERT_TRUE(m_interpreter->RunAsync("import bridge_test\n"
                                        "try:\n"
                                        "    while not bridge_test.Released():\n"
                                        "        pass\n"
                                        "finally:\n"
                                        "    bridge_test.Record(1, 'ended')\n",
                                        nullptr));
    // Refused right after the first RunAsync, whether that script has started or not, because
    // waiting work counts as busy too.
    EXPECT_FALSE(m_interpreter->RunAsync("pass", nullptr));
    EXPECT_FALSE(m_interpreter->CallAsync("bridge_tools.take", nullptr));
    EXPECT_TRUE(m_interpreter->IsBusy());
    EXPECT_FALSE(m_interpreter->WaitAsyncOperationsOver(50));

    m_interpreter->TerminateRunningOperation();
    ASSERT_TRUE(m_interpreter->WaitAsyncOperationsOver(20000));
    // SystemExit unwinds the loop through the finally clause, where Record can still be called, so
    // exactly one entry is left.
    EXPECT_EQ((std::vector<std::string>{"1:ended"}), Records());
    EXPECT_EQ("", m_output.ErrorText()) << "an ended script is no error";
    // The end was meant for that script only.
    ASSERT_TRUE(RunAndWait("import bridge_test\nbridge_test.Record(2, 'next')\n"));
    EXPECT_EQ((std::vector<std::string>{"1:ended", "2:next"}), Records());
}

TEST_F(PythonBridgeTest, DestroyingAnInterpreterDoesNotWaitForItsScriptAndItsThreadEnds)
{
    // The fixture's own interpreter is already counted here, so the checks below are relative to
    // this number.
    const int before = PythonInterpreter::GetLiveThreadCount();
    CRefcountPtr<PythonInterpreter> other(new PythonInterpreter({&kBridgeTestModule}, CString(), nullptr));
    CString error;
    ASSERT_TRUE(other->Start(error)) << error.GetString();
    EXPECT_EQ(before + 1, PythonInterpreter::GetLiveThreadCount());
    // The switch stays off during this test, so the loop ends only by the SystemExit that the
    // destructor asks for. The short sleep brings the script back to Python instructions, where
    // that takes effect.
    ASSERT_TRUE(other->RunAsync("import bridge_test, time\n"
                                "while not bridge_test.Released():\n"
                                "    time.sleep(0.001)\n",
                                nullptr));
    while (!other->IsBusy())
        std::this_thread::yield();
    other = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The thread ends some time after the destructor has returned, so the count is polled; the
    // deadline turns a thread that never ends into a failed check instead of a hang.
    while (PythonInterpreter::GetLiveThreadCount() > before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(before, PythonInterpreter::GetLiveThreadCount());
    // The first interpreter is untouched.
    ASSERT_TRUE(RunAndWait("import bridge_test\nbridge_test.Record(4, 'alive')\n"));
    EXPECT_EQ((std::vector<std::string>{"4:alive"}), Records());
}
} // namespace
} // namespace quarnet
