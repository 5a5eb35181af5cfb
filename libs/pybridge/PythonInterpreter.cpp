// CPython's header goes first: it sets feature macros the C library's headers must see.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "pybridge/PythonInterpreter.h"

#include "pybridge/PythonCallEnv.h"
#include "pybridge/PythonExtensionModule.h"
#include "win/Time.h"

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace quarnet
{
// ---- PyApi

namespace PyApi
{
// Counts first, then converts item by item, stopping at the first misfit. Outputs filled before
// that point keep their new values, so a caller must not use them after false. The variadic
// pointers have to match the format, since va_arg cannot check them.
bool ParseTuple(PyObject* args, const char* format, ...)
{
    if (!args || !PyTuple_Check(args))
    {
        PyErr_SetString(PyExc_TypeError, "arguments must be a tuple");
        return false;
    }
    const Py_ssize_t wanted = static_cast<Py_ssize_t>(std::strlen(format));
    const Py_ssize_t given = PyTuple_GET_SIZE(args);
    if (given != wanted)
    {
        PyErr_Format(PyExc_TypeError, "function takes %zd arguments (%zd given)", wanted, given);
        return false;
    }
    va_list items;
    va_start(items, format);
    bool ok = true;
    for (Py_ssize_t i = 0; ok && i < wanted; ++i)
    {
        PyObject* item = PyTuple_GET_ITEM(args, i);
        switch (format[i])
        {
        case 'i':
        {
            int* out = va_arg(items, int*);
            // PyLong_Check also accepts bool, a subclass of int, so True arrives as 1. A float is
            // refused rather than rounded.
            if (!PyLong_Check(item))
            {
                PyErr_Format(PyExc_TypeError, "argument %zd must be an integer", i + 1);
                ok = false;
                break;
            }
            int overflow = 0;
            const long long value = PyLong_AsLongLongAndOverflow(item, &overflow);
            // Two limits are tested here: overflow is set when the number does not fit a long
            // long, and the comparison catches what fits there but not in an int. 2147483648, for
            // example, leaves overflow at 0 yet exceeds INT_MAX, so OverflowError is raised.
            if (overflow || value < INT_MIN || value > INT_MAX)
            {
                PyErr_Format(PyExc_OverflowError, "argument %zd is out of range", i + 1);
                ok = false;
                break;
            }
            // -1 is both a legal value and the error answer, so the pending exception tells them
            // apart.
            if (value == -1 && PyErr_Occurred())
            {
                ok = false;
                break;
            }
            *out = static_cast<int>(value);
            break;
        }
        case 's':
        {
            const char** out = va_arg(items, const char**);
            if (!PyUnicode_Check(item))
            {
                PyErr_Format(PyExc_TypeError, "argument %zd must be a string", i + 1);
                ok = false;
                break;
            }
            Py_ssize_t length = 0;
            const char* text = PyUnicode_AsUTF8AndSize(item, &length);
            if (!text)
            {
                ok = false;
                break;
            }
            // The caller gets a bare pointer without the length, so text with an embedded null
            // would be cut short unnoticed. For "a\0b" strlen gives 1 while length is 3, and the
            // call fails with ValueError.
            if (static_cast<Py_ssize_t>(std::strlen(text)) != length)
            {
                PyErr_Format(PyExc_ValueError, "argument %zd holds a null character", i + 1);
                ok = false;
                break;
            }
            *out = text;
            break;
        }
        default:
            PyErr_Format(PyExc_SystemError, "unknown argument format '%c'", format[i]);
            ok = false;
        }
    }
    va_end(items);
    return ok;
}

// A class value other than e_PythonExceptionArguments ends up as RuntimeError, and a null text
// becomes an empty message. The null result lets a module function write "return
// RaiseException(...)".
PyObject* RaiseException(e_PythonExceptionClass exceptionClass, const char* text)
{
    PyObject* type = exceptionClass == e_PythonExceptionArguments ? PyExc_ValueError : PyExc_RuntimeError;
    PyErr_SetString(type, text ? text : "");
    return nullptr;
}

PyObject* ReturnNone()
{
    Py_RETURN_NONE;
}

PyObject* NewFloat(double value)
{
    return PyFloat_FromDouble(value);
}

PyObject* NewInt(int value)
{
    return PyLong_FromLong(value);
}

PyObject* NewBool(bool value)
{
    return PyBool_FromLong(value ? 1 : 0);
}
} // namespace PyApi

// ---- the interpreter's state, shared by the object and its thread

namespace
{
// Start counts a thread before creating it and takes the count back if creation throws; otherwise
// the thread itself subtracts one as it ends. Detached threads therefore stay counted after their
// interpreter object is gone.
std::atomic<int> g_livePythonThreads{0};

// One unit of work for the interpreter's thread. text holds the source for runText and the
// "module.function" reference for callFunction; code is used by runCode alone. The references keep
// code and env alive until the thread resets the job.
struct PythonJob
{
    enum Kind
    {
        runText,
        runCode,
        callFunction
    } kind = runText;
    CString text;
    CRefcountPtr<PythonCode> code;
    CRefcountPtr<PythonCallEnv> env;
};
} // namespace

// Held by shared_ptr from both the PythonInterpreter and its thread, so a thread detached in the
// destructor still has valid state until it ends.
struct PythonInterpreter::State
{
    std::vector<const PythonExtensionModule*> modules;
    CString scriptsFolder;

    // Guards the work queue and the flags; never held while taking the interpreter's lock (GIL).
    std::mutex lock;
    std::condition_variable wake;
    std::deque<PythonJob> jobs;
    // Set under the same lock hold that takes the job off the queue, and cleared after the job's
    // output has been flushed. Between queueing and completion there is thus no moment at which
    // IsBusy answers false.
    bool running = false;
    bool stopping = false;
    bool started = false;
    // Number of the job taken last. TerminateRunningOperation compares it to make sure that the
    // job it meant to end is still the one running.
    uint64_t serial = 0;
    unsigned long threadId = 0;
    std::thread thread;

    // Output: lines are cut from what the code writes, per stream.
    std::mutex outputLock;
    OutputHandler output;
    // Index 0 is stdout and 1 is stderr. Each holds the text after the last newline, guarded by
    // outputLock.
    std::string pending[2];

    // The namespace of the scripts; touched only with the GIL held.
    PyObject* globals = nullptr;

    // Text is gathered until a newline completes a line, because print may write a line in several
    // pieces. Writing "a\nb" delivers "a" and keeps "b"; a following "c\r\n" delivers "bc", with
    // the carriage return dropped.
    void Emit(const char* text, bool error)
    {
        std::vector<CString> lines;
        OutputHandler handler;
        {
            std::lock_guard guard(outputLock);
            std::string& buffer = pending[error ? 1 : 0];
            buffer += text;
            for (size_t end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n'))
            {
                std::string line = buffer.substr(0, end);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                lines.emplace_back(line.c_str());
                buffer.erase(0, end + 1);
            }
            // The handler is copied and called after outputLock is released, so it may itself
            // cause output without locking the same mutex twice.
            handler = output;
        }
        if (handler)
            for (const CString& line : lines)
                handler(line, error);
    }

    // Delivers a last line that came without a newline, as after print("50%", end=""), by passing
    // it back through Emit with one added. The rest is swapped out first and the lock released,
    // since Emit takes the same non-recursive mutex.
    void FlushOutput()
    {
        for (int stream = 0; stream < 2; ++stream)
        {
            std::string rest;
            {
                std::lock_guard guard(outputLock);
                rest.swap(pending[stream]);
            }
            if (!rest.empty())
                Emit((rest + "\n").c_str(), stream == 1);
        }
    }
};

namespace
{
using PythonState = PythonInterpreter::State;

// Output of the thread that runs (or compiles) code; threads that scripts start write to the
// interpreter started last.
thread_local PythonState* t_outputState = nullptr;
// Guards g_fallbackOutput. That pointer is weak so that it does not keep an ended interpreter's
// state alive; the writer locks it into a shared_ptr for the length of one write.
std::mutex g_fallbackLock;
std::weak_ptr<PythonState> g_fallbackOutput;

struct PythonOutputWriter
{
    PyObject_HEAD int error;
};

// Finds the receiving interpreter by the calling thread: t_outputState on a thread that runs or
// compiles code, else the fallback. With neither, the text is dropped and the write still
// succeeds, so the script goes on.
PyObject* PythonOutputWrite(PyObject* self, PyObject* args)
{
    const char* text = nullptr;
    if (!PyArg_ParseTuple(args, "s", &text))
        return nullptr;
    const bool error = reinterpret_cast<PythonOutputWriter*>(self)->error != 0;
    std::shared_ptr<PythonState> fallback;
    PythonState* state = t_outputState;
    if (!state)
    {
        std::lock_guard guard(g_fallbackLock);
        fallback = g_fallbackOutput.lock();
        state = fallback.get();
    }
    if (state)
    {
        // The callback may take locks of the program: the interpreter's lock is not held meanwhile.
        Py_BEGIN_ALLOW_THREADS state->Emit(text, error);
        Py_END_ALLOW_THREADS
    }
    return PyLong_FromSsize_t(static_cast<Py_ssize_t>(std::strlen(text)));
}

// Nothing to do: complete lines are delivered as they are written, and an incomplete one waits for
// its newline or the end of the run. The method exists because print(flush=True) and library code
// call it.
PyObject* PythonOutputFlush(PyObject*, PyObject*)
{
    Py_RETURN_NONE;
}

PyMethodDef g_writerMethods[] = {
    {"write", PythonOutputWrite, METH_VARARGS, nullptr},
    {"flush", PythonOutputFlush, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot g_writerSlots[] = {
    {Py_tp_methods, g_writerMethods},
    {0, nullptr},
};

PyType_Spec g_writerSpec = {"quarnet_output.Writer", sizeof(PythonOutputWriter), 0, Py_TPFLAGS_DEFAULT,
                            g_writerSlots};

// CPython, initialised once for the process; what it says when that failed.
struct PythonRuntime
{
    // ok and error are written inside the call_once and read after it has returned, so they need
    // no lock of their own.
    std::once_flag once;
    bool ok = false;
    std::string error;
};

PythonRuntime& GetPythonRuntime()
{
    // Never destroyed: interpreter threads may outlive the statics of this unit.
    static PythonRuntime* runtime = new PythonRuntime;
    return *runtime;
}

// Replaces sys.stdout and sys.stderr for the whole process; the sorting by interpreter happens at
// each write. PySys_SetObject takes its own reference to the writer, and each writer holds one to
// its heap type, so the local references are dropped here.
bool InstallPythonOutput()
{
    PyObject* type = PyType_FromSpec(&g_writerSpec);
    if (!type)
        return false;
    bool ok = true;
    for (int error = 0; error < 2 && ok; ++error)
    {
        PyObject* writer = PyType_GenericAlloc(reinterpret_cast<PyTypeObject*>(type), 0);
        if (!writer)
        {
            ok = false;
            break;
        }
        reinterpret_cast<PythonOutputWriter*>(writer)->error = error;
        ok = PySys_SetObject(error ? "stderr" : "stdout", writer) == 0;
        Py_DECREF(writer);
    }
    Py_DECREF(type);
    return ok;
}

// The first caller initialises CPython while others wait in call_once. A failure is final for the
// process: later calls do not try again but report the same stored text.
bool EnsurePythonRuntime(CString& error)
{
    PythonRuntime& runtime = GetPythonRuntime();
    std::call_once(runtime.once,
                   [&runtime]
                   {
                       PyPreConfig preconfig;
                       PyPreConfig_InitIsolatedConfig(&preconfig);
                       preconfig.utf8_mode = 1;
                       PyStatus status = Py_PreInitialize(&preconfig);
                       if (PyStatus_Exception(status))
                       {
                           runtime.error = status.err_msg ? status.err_msg : "Python pre-initialisation failed";
                           return;
                       }
                       PyConfig config;
                       PyConfig_InitIsolatedConfig(&config);
                       // Signals such as Ctrl+C stay with the host program instead of becoming
                       // KeyboardInterrupt in a script.
                       config.install_signal_handlers = 0;
                       config.parse_argv = 0;
                       // Scripts folders stay as their owners left them.
                       config.write_bytecode = 0;
                       status = Py_InitializeFromConfig(&config);
                       PyConfig_Clear(&config);
                       if (PyStatus_Exception(status))
                       {
                           runtime.error = status.err_msg ? status.err_msg : "Python initialisation failed";
                           return;
                       }
                       // Failing to install the writers does not fail the start. The exception is
                       // cleared so that it does not stay pending for whatever runs next.
                       if (!InstallPythonOutput())
                           PyErr_Clear();
                       // The interpreter's lock goes; every thread takes it when it needs it.
                       PyEval_SaveThread();
                       runtime.ok = true;
                   });
    if (!runtime.ok)
        error = runtime.error.empty() ? "Python could not be initialised" : runtime.error.c_str();
    return runtime.ok;
}

// The module definitions must live as long as the process: one per description.
struct PythonModuleDefinition
{
    std::vector<PyMethodDef> methods;
    PyModuleDef definition{};
};

// CPython keeps pointers to the definition and its method table, so both are made once per
// description address and never freed. Names and doc strings are not copied either, which is why a
// description has to live as long as the process.
PyModuleDef* GetPythonModuleDefinition(const PythonExtensionModule* module)
{
    static std::mutex* lock = new std::mutex;
    static auto* definitions = new std::map<const PythonExtensionModule*, PythonModuleDefinition*>;
    std::lock_guard guard(*lock);
    PythonModuleDefinition*& made = (*definitions)[module];
    if (!made)
    {
        made = new PythonModuleDefinition;
        for (const PythonExtensionFunction& function : module->functions)
            made->methods.push_back(PyMethodDef{function.name, function.function, METH_VARARGS, function.doc});
        // CPython finds the end of the table by this null entry. It must be added before data() is
        // taken below, since a growing vector moves its elements.
        made->methods.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
        made->definition = PyModuleDef{PyModuleDef_HEAD_INIT, module->name, nullptr, -1, made->methods.data(),
                                       nullptr,           nullptr,      nullptr, nullptr};
    }
    return &made->definition;
}

// With the GIL: the namespace, the modules and the module path. False with an exception set.
bool SetUpPythonState(PythonState& state)
{
    // A dictionary of this interpreter's own, so two interpreters do not see each other's script
    // variables. On a later failure the reference stays in the state, and RunPythonThread clears
    // it.
    state.globals = PyDict_New();
    if (!state.globals || PyDict_SetItemString(state.globals, "__builtins__", PyEval_GetBuiltins()) != 0)
        return false;
    // Gives scripts the name of a main program, so a block under if __name__ == "__main__" runs.
    PyObject* name = PyUnicode_FromString("__main__");
    if (!name || PyDict_SetItemString(state.globals, "__name__", name) != 0)
    {
        Py_XDECREF(name);
        return false;
    }
    Py_DECREF(name);
    // This is sys.modules, where an import statement looks first, so a module entered here is
    // found without a file. It is shared by the process: a second interpreter offering the same
    // name replaces the entry.
    PyObject* loaded = PyImport_GetModuleDict();
    for (const PythonExtensionModule* description : state.modules)
    {
        if (!description || !description->name)
            continue;
        PyObject* module = PyModule_Create(GetPythonModuleDefinition(description));
        if (!module)
            return false;
        // The hook runs before the module is entered, so one that could not be completed does not
        // become importable.
        if ((description->initialize && !description->initialize(module)) ||
            PyDict_SetItemString(loaded, description->name, module) != 0)
        {
            Py_DECREF(module);
            return false;
        }
        Py_DECREF(module);
    }
    if (!state.scriptsFolder.IsEmpty())
    {
        PyObject* path = PySys_GetObject("path");
        PyObject* folder = PyUnicode_FromString(state.scriptsFolder.GetString());
        if (!folder)
            return false;
        // sys.path is shared by all interpreters of the process, so the folder is looked for first
        // to avoid adding it twice. A missing or odd sys.path counts as present and is left alone.
        // Insertion at 0 puts the folder ahead of the other path entries.
        const int present = path && PyList_Check(path) ? PySequence_Contains(path, folder) : 1;
        if (present == 0 && PyList_Insert(path, 0, folder) != 0)
        {
            Py_DECREF(folder);
            return false;
        }
        Py_DECREF(folder);
    }
    return true;
}

// With the GIL: the namespace a run works in (a new reference); null with an exception set.
PyObject* MakeRunNamespace(PythonState& state, PythonCallEnv* env)
{
    // Without an environment, runs share the globals, so x = 1 in one run is seen by the next.
    // With one, the run gets a shallow copy: it sees x, but setting x = 2 is lost with the copy.
    // Changes inside a shared object, such as appending to a list, do remain.
    if (!env)
    {
        Py_INCREF(state.globals);
        return state.globals;
    }
    PyObject* space = PyDict_Copy(state.globals);
    if (!space)
        return nullptr;
    for (const auto& [name, maker] : env->GetVariables())
    {
        PyObject* value = maker ? maker() : PyApi::ReturnNone();
        if (!value || PyDict_SetItemString(space, name.GetString(), value) != 0)
        {
            Py_XDECREF(value);
            Py_DECREF(space);
            return nullptr;
        }
        Py_DECREF(value);
    }
    return space;
}

PyObject* RunPythonCode(PythonState& state, PyObject* code, PythonCallEnv* env)
{
    PyObject* space = MakeRunNamespace(state, env);
    if (!space)
        return nullptr;
    // The same dictionary serves as globals and locals, as in a module; otherwise functions
    // defined by the script could not see its top-level variables.
    PyObject* result = PyEval_EvalCode(code, space, space);
    Py_DECREF(space);
    return result;
}

// Splits at the last dot, so "a.b.run" imports a.b and calls run. "run" (dot -1), ".run" (dot 0)
// and "mod." (nothing after the dot) raise ValueError. A module already imported comes from
// sys.modules, so its top-level code is not run again.
PyObject* CallPythonFunction(const CString& reference, PythonCallEnv* env)
{
    const int dot = reference.ReverseFind('.');
    if (dot <= 0 || dot + 1 >= reference.GetLength())
    {
        PyErr_Format(PyExc_ValueError, "'%s' is no function reference of the form module.function",
                     reference.GetString());
        return nullptr;
    }
    PyObject* module = PyImport_ImportModule(reference.Left(dot).GetString());
    if (!module)
        return nullptr;
    PyObject* function = PyObject_GetAttrString(module, reference.Mid(dot + 1).GetString());
    Py_DECREF(module);
    if (!function)
        return nullptr;
    const auto count = env ? env->GetVariables().size() : 0;
    PyObject* args = PyTuple_New(static_cast<Py_ssize_t>(count));
    if (!args)
    {
        Py_DECREF(function);
        return nullptr;
    }
    for (size_t i = 0; i < count; ++i)
    {
        const auto& maker = env->GetVariables()[i].second;
        PyObject* value = maker ? maker() : PyApi::ReturnNone();
        if (!value)
        {
            // The tuple may be partly filled here; freeing it releases the arguments already
            // stored and skips the empty slots.
            Py_DECREF(args);
            Py_DECREF(function);
            return nullptr;
        }
        // The tuple takes over the reference, so value must not be released here, unlike in
        // MakeRunNamespace, where the dictionary takes its own.
        PyTuple_SET_ITEM(args, static_cast<Py_ssize_t>(i), value);
    }
    PyObject* result = PyObject_CallObject(function, args);
    Py_DECREF(args);
    Py_DECREF(function);
    return result;
}

// With the GIL: the traceback goes to the output. A script ended by SystemExit (its own or the
// stop's) simply ends; the program never exits for it.
void ReportPythonError()
{
    // A failed job need not have left an exception: a runCode job without a code object ends here
    // silently.
    if (!PyErr_Occurred())
        return;
    if (PyErr_ExceptionMatches(PyExc_SystemExit))
    {
        PyErr_Clear();
        return;
    }
    // Displayed without keeping it in sys.last_traceback, whose frames would hold the run's
    // objects (and the frame images they carry) until the next error.
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    // A fetched exception may still be a class with loose arguments. Normalising makes it a real
    // instance, to which the traceback can then be attached for display.
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value && traceback)
        PyException_SetTraceback(value, traceback);
    PyErr_Display(type, value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    PyErr_Clear();
}

// Needs the GIL. The three kinds share one convention: a null result means failure, with the
// exception reported to the output; a result object is discarded.
void RunPythonJob(PythonState& state, PythonJob& job)
{
    PyObject* result = nullptr;
    switch (job.kind)
    {
    case PythonJob::runText:
        if (PyObject* code = Py_CompileString(job.text.GetString(), "<script>", Py_file_input))
        {
            result = RunPythonCode(state, code, job.env);
            Py_DECREF(code);
        }
        break;
    case PythonJob::runCode:
        if (job.code && job.code->GetObject())
            result = RunPythonCode(state, job.code->GetObject(), job.env);
        break;
    case PythonJob::callFunction:
        result = CallPythonFunction(job.text, job.env);
        break;
    }
    if (result)
        Py_DECREF(result);
    else
        ReportPythonError();
}

// Sets up the namespace, answers Start through the promise (an empty string means success), then
// runs jobs one at a time until stopped. The GIL is held for setup, jobs and cleanup, but not
// while waiting or flushing output, so other interpreters can work meanwhile.
void RunPythonThread(std::shared_ptr<PythonState> state, std::promise<std::string> ready)
{
    PyGILState_STATE gil = PyGILState_Ensure();
    t_outputState = state.get();
    const unsigned long threadId = PyThread_get_thread_ident();
    if (!SetUpPythonState(*state))
    {
        std::string reason = "the Python modules could not be set up";
        ReportPythonError();
        Py_CLEAR(state->globals);
        state->FlushOutput();
        t_outputState = nullptr;
        PyGILState_Release(gil);
        ready.set_value(reason);
        --g_livePythonThreads;
        return;
    }
    {
        // Published before the promise is fulfilled, so a job may be queued as soon as Start has
        // returned true.
        std::lock_guard guard(state->lock);
        state->threadId = threadId;
        state->started = true;
    }
    ready.set_value(std::string());
    // The thread state is kept and restored for each job rather than made anew.
    PyThreadState* thread = PyEval_SaveThread();
    for (;;)
    {
        PythonJob job;
        {
            std::unique_lock guard(state->lock);
            state->wake.wait(guard, [&] { return state->stopping || !state->jobs.empty(); });
            // Reached with an empty queue only when stopping is set, since the wait ends for no
            // other reason.
            if (state->jobs.empty())
                break;
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
            state->running = true;
            ++state->serial;
        }
        PyEval_RestoreThread(thread);
        // An end requested for work that finished meanwhile does not reach this one.
        PyThreadState_SetAsyncExc(threadId, nullptr);
        RunPythonJob(*state, job);
        // An end requested just as the job finished would otherwise strike in Python code run
        // while the job's objects are released.
        PyThreadState_SetAsyncExc(threadId, nullptr);
        // The environment and the code go while the lock is held.
        job = PythonJob{};
        thread = PyEval_SaveThread();
        // Flushed without the GIL, because the handler may wait for locks of the program, and
        // before running is cleared, so whoever sees the interpreter idle has had the job's last
        // line.
        state->FlushOutput();
        {
            std::lock_guard guard(state->lock);
            state->running = false;
        }
        state->wake.notify_all();
    }
    PyEval_RestoreThread(thread);
    Py_CLEAR(state->globals);
    t_outputState = nullptr;
    PyGILState_Release(gil);
    {
        std::lock_guard guard(state->lock);
        state->started = false;
    }
    --g_livePythonThreads;
}
} // namespace

// ---- PythonCode

PythonCode::~PythonCode()
{
    // The last reference may go on a thread without the GIL, so it is taken here;
    // PyGILState_Ensure also works if the thread already has it. Once Python is finalised the lock
    // cannot be taken, and the object is left as it is.
    if (!m_code || !Py_IsInitialized())
        return;
    PyGILState_STATE gil = PyGILState_Ensure();
    Py_DECREF(m_code);
    PyGILState_Release(gil);
}

// ---- PythonInterpreter

PythonInterpreter::PythonInterpreter(std::vector<const PythonExtensionModule*> modules, const CString& scriptsFolder,
                                     OutputHandler output)
    : m_state(std::make_shared<State>())
{
    m_state->modules = std::move(modules);
    m_state->scriptsFolder = scriptsFolder;
    m_state->output = std::move(output);
}

PythonInterpreter::~PythonInterpreter()
{
    {
        std::lock_guard guard(m_state->outputLock);
        m_state->output = nullptr;
    }
    bool running = false;
    {
        std::lock_guard guard(m_state->lock);
        // Setting the flag, emptying the queue and reading running belong under one lock: either
        // the thread has a job and running is true, or it will find the queue empty and end, so
        // that joining it is quick.
        m_state->stopping = true;
        m_state->jobs.clear();
        running = m_state->running;
    }
    m_state->wake.notify_all();
    if (!m_state->thread.joinable())
        return;
    if (running)
        TerminateRunningOperation();
    // An idle thread ends at once; one that still runs a script (or is this thread) ends on its own
    // and takes the state with it.
    if (running || m_state->thread.get_id() == std::this_thread::get_id())
        m_state->thread.detach();
    else
        m_state->thread.join();
}

bool PythonInterpreter::Start(CString& error)
{
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->started)
            return true;
        // A joinable thread that is not started has already ended, and this object does not start
        // a second one. After a failed setup the thread was joined below, so Start may be tried
        // again.
        if (m_state->thread.joinable() || m_state->stopping)
        {
            error = "The Python interpreter has ended.";
            return false;
        }
    }
    if (!EnsurePythonRuntime(error))
        return false;
    std::promise<std::string> ready;
    std::future<std::string> result = ready.get_future();
    ++g_livePythonThreads;
    try
    {
        m_state->thread = std::thread(RunPythonThread, m_state, std::move(ready));
    }
    catch (const std::exception& e)
    {
        --g_livePythonThreads;
        error = e.what();
        return false;
    }
    // Blocks until the thread has finished its setup. That setup needs the GIL, so the caller must
    // not be holding it.
    const std::string failure = result.get();
    if (!failure.empty())
    {
        m_state->thread.join();
        error = failure.c_str();
        return false;
    }
    {
        std::lock_guard guard(g_fallbackLock);
        g_fallbackOutput = m_state;
    }
    return true;
}

bool PythonInterpreter::IsStarted() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->started;
}

CRefcountPtr<PythonCode> PythonInterpreter::Compile(const CString& utf8Text)
{
    CString error;
    if (!EnsurePythonRuntime(error))
    {
        m_state->Emit((std::string(error.GetString()) + "\n").c_str(), true);
        return nullptr;
    }
    PyGILState_STATE gil = PyGILState_Ensure();
    // Compile runs on the caller's thread, which may be in the middle of a run that called into
    // the program. Restoring the earlier state sends that run's further output to its own
    // interpreter again.
    PythonState* previous = t_outputState;
    t_outputState = m_state.get();
    CRefcountPtr<PythonCode> code;
    if (PyObject* compiled = Py_CompileString(utf8Text.GetString(), "<script>", Py_file_input))
        code = new PythonCode(compiled);
    else
        ReportPythonError();
    t_outputState = previous;
    PyGILState_Release(gil);
    m_state->FlushOutput();
    return code;
}

namespace
{
// Work is refused rather than lined up: while a job waits or runs, a second request gets false.
// The queue therefore holds at most one job.
bool QueuePythonJob(PythonState& state, PythonJob job)
{
    {
        std::lock_guard guard(state.lock);
        if (!state.started || state.stopping || state.running || !state.jobs.empty())
            return false;
        state.jobs.push_back(std::move(job));
    }
    state.wake.notify_all();
    return true;
}
} // namespace

bool PythonInterpreter::RunAsync(const CString& utf8Text, PythonCallEnv* env)
{
    PythonJob job;
    job.kind = PythonJob::runText;
    job.text = utf8Text;
    job.env = env;
    return QueuePythonJob(*m_state, std::move(job));
}

bool PythonInterpreter::RunAsync(PythonCode* code, PythonCallEnv* env)
{
    if (!code)
        return false;
    PythonJob job;
    job.kind = PythonJob::runCode;
    job.code = code;
    job.env = env;
    return QueuePythonJob(*m_state, std::move(job));
}

bool PythonInterpreter::CallAsync(const CString& function, PythonCallEnv* env)
{
    PythonJob job;
    job.kind = PythonJob::callFunction;
    job.text = function;
    job.env = env;
    return QueuePythonJob(*m_state, std::move(job));
}

bool PythonInterpreter::IsBusy() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->running || !m_state->jobs.empty();
}

// Polls about every 20 ms and tests before looking at the clock, so 0 asks once without waiting.
// With 50, the tests fall at roughly 0, 20, 40 and 60 ms, and the last one gives up. INFINITE has
// no special meaning here; it is a limit of about 49 days.
bool PythonInterpreter::WaitAsyncOperationsOver(DWORD milliseconds)
{
    const ULONGLONG start = GetTickCount64();
    for (;;)
    {
        if (!IsBusy())
            return true;
        if (GetTickCount64() - start >= milliseconds)
            return false;
        ::Sleep(20);
    }
}

// Drops waiting work and asks the running job to end, without waiting for it. The SystemExit is
// raised when the thread next executes Python code, so a long call into C finishes first, and a
// script can catch it.
void PythonInterpreter::TerminateRunningOperation()
{
    uint64_t serial = 0;
    {
        std::lock_guard guard(m_state->lock);
        m_state->jobs.clear();
        if (!m_state->running)
            return;
        // Remembered because the lock must be released before the GIL is awaited. If job 7 ends in
        // that time and job 8 begins, the numbers differ and job 8 is left alone.
        serial = m_state->serial;
    }
    if (!Py_IsInitialized())
        return;
    PyGILState_STATE gil = PyGILState_Ensure();
    {
        // The GIL is taken before this lock everywhere.
        std::lock_guard guard(m_state->lock);
        if (m_state->running && m_state->serial == serial)
            PyThreadState_SetAsyncExc(m_state->threadId, PyExc_SystemExit);
    }
    PyGILState_Release(gil);
}

int PythonInterpreter::GetLiveThreadCount()
{
    return g_livePythonThreads.load();
}
} // namespace quarnet

#undef PY_SSIZE_T_CLEAN
