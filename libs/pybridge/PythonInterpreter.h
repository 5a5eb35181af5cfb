#pragma once
// An embedded Python interpreter with one thread of its own. Scripts and function calls are handed
// to that thread and run there one at a time; while one is waiting or running the interpreter is
// busy and refuses more work (the caller decides whether that is worth a log entry). What the code
// prints and the tracebacks of its errors go to the output handler, line by line.
//
// CPython itself is initialised once per process, in its isolated configuration (no environment
// variables, no user site folder, no current folder on the module path), the first time an
// interpreter starts, and stays up until the process ends. Each interpreter has a namespace of
// its own for its scripts and offers its extension modules (given at construction) for import;
// functions are imported from the scripts folder given at construction.
//
// Every member may be called from any thread.

#include "basalt/RefCount.h"
#include "pybridge/PyApi.h"
#include "win/String.h"
#include "win/Types.h"

#include <functional>
#include <memory>
#include <vector>

namespace quarnet
{
class PythonCallEnv;
struct PythonExtensionModule;

// A compiled script (Compile); run it as often as needed.
class PythonCode : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Takes over a new reference to a code object.
    explicit PythonCode(PyObject* code) : m_code(code) {}
    ~PythonCode() override;
    PythonCode(const PythonCode&) = delete;
    PythonCode& operator=(const PythonCode&) = delete;
    PyObject* GetObject() const { return m_code; }

private:
    PyObject* m_code;
};

class PythonInterpreter : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // A line of output (UTF-8, without its line end); error is true for what went to stderr.
    using OutputHandler = std::function<void(const CString& line, bool error)>;

    // modules: offered to every script (the descriptions must outlive the interpreter); the scripts
    // folder goes first on the module path (empty: none).
    PythonInterpreter(std::vector<const PythonExtensionModule*> modules, const CString& scriptsFolder,
                      OutputHandler output);
    // Does not wait for a running script: it is asked to end (SystemExit), and the thread cleans up
    // after itself when the script has ended.
    ~PythonInterpreter() override;
    PythonInterpreter(const PythonInterpreter&) = delete;
    PythonInterpreter& operator=(const PythonInterpreter&) = delete;

    // Initialises CPython when needed and starts the thread. False with the reason in error.
    bool Start(CString& error);
    bool IsStarted() const;

    // Compiles UTF-8 source text on the calling thread; null on a syntax error, whose details go
    // to the output.
    CRefcountPtr<PythonCode> Compile(const CString& utf8Text);
    // Queue work for the interpreter's thread; false when it is busy or not started. A text is
    // compiled there. The environment (may be null) is released after the run. A run without an
    // environment works in the interpreter's namespace (what it defines stays for later runs);
    // with one, in a copy of that namespace that also holds the environment's variables.
    bool RunAsync(const CString& utf8Text, PythonCallEnv* env);
    bool RunAsync(PythonCode* code, PythonCallEnv* env);
    // Calls "module.function" (the module imported from the scripts folder or the module path)
    // with the environment's objects as arguments.
    bool CallAsync(const CString& function, PythonCallEnv* env);

    // Whether work waits or runs.
    bool IsBusy() const;
    // Waits until no work waits or runs, at most the time (tick counts of the program's clock).
    // True when it is over.
    bool WaitAsyncOperationsOver(DWORD milliseconds);
    // Ends the work that runs: a SystemExit is raised in the interpreter's thread (it takes effect
    // at the script's next Python instruction); waiting work is dropped.
    void TerminateRunningOperation();

    // Threads of interpreters (destroyed or not) that have not ended yet.
    static int GetLiveThreadCount();

    struct State;

private:
    std::shared_ptr<State> m_state;
};
} // namespace quarnet
