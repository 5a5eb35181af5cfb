/*
 * Runs a Python function or a compiled script each time the condition is triggered, with the
 * triggering frame as its input. Activate takes the interpreter and compiles the script, CreateExe
 * copies that state into an execution, and ProcessFrame queues the Python work without waiting for
 * it. Because the work runs later, it gets its own copy of the frame and a separate clone of the
 * session's probed data. The interpreter, the compiled code and the script text share one lock, as
 * they are used from different threads.
 */
#include "korvalis/automation/ActionRoutinePython.h"

#include "basalt/CustomException.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionRoutineFactory.h"
#include "feedcore/Python.h"
#include "feedcore/PythonProbeBindings.h"
#include "kalo/core/Thermo.h"
#include "korvalis/automation/FrameCopy.h"
#include "korvalis/automation/KorvalisActionRoutineFactory.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/PythonActionDialog.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/probes/ProbedThermoDoc.h"
#include "korvalis/probes/ThermoDocProbedData.h"
#include "pybridge/PythonCallEnv.h"
#include "pybridge/PythonInterpreter.h"
#include "win/CodePage.h"
#include "win/Time.h"

#include <utility>
#include <vector>

namespace quarnet
{
namespace
{
// Both type names lead to the same class; the name decides the kind given to the constructor, and
// an unknown name leaves the routine argument untouched.
class PythonRoutineFactory : public ActionRoutineFactory
{
public:
    void GetTypeNames(std::vector<CString>& names) const override
    {
        names.push_back(ActionRoutinePython::kCallTypeName);
        names.push_back(ActionRoutinePython::kScriptTypeName);
    }
    CString GetTypeDisplayName(const CString& type) const override
    {
        if (type == ActionRoutinePython::kCallTypeName)
            return ActionRoutinePython::GetKindDisplayName(ActionRoutinePython::kindCall);
        if (type == ActionRoutinePython::kScriptTypeName)
            return ActionRoutinePython::GetKindDisplayName(ActionRoutinePython::kindScript);
        return CString();
    }
    bool Create(const CString& type, CRefcountPtr<ActionRoutine>& routine) const override
    {
        if (type == ActionRoutinePython::kCallTypeName)
            routine = new ActionRoutinePython(ActionRoutinePython::kindCall);
        else if (type == ActionRoutinePython::kScriptTypeName)
            routine = new ActionRoutinePython(ActionRoutinePython::kindScript);
        else
            return false;
        return true;
    }
};

const ActionRoutineTypeRegistration
    kPythonRoutineTypes(KorvalisActionRoutineFactory::kOrderPython,
                        [] { return CRefcountPtr<ActionRoutineFactory>(new PythonRoutineFactory); });

// Text of the system code page to UTF-8, through UTF-16.
CString PythonRoutineTextToUtf8(const CString& text)
{
    // Whenever a conversion step reports no length, the text is returned unconverted, so the
    // result is not guaranteed to be UTF-8.
    if (text.IsEmpty())
        return text;
    // The first call measures and the second one fills the buffer. The length is passed
    // explicitly, so no terminating zero is counted. With code page 1252, the single byte E9
    // becomes one UTF-16 unit and then the two UTF-8 bytes C3 A9.
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, text.GetString(), text.GetLength(), nullptr, 0);
    if (wideLength <= 0)
        return text;
    std::vector<WCHAR> wide(static_cast<size_t>(wideLength));
    MultiByteToWideChar(CP_ACP, 0, text.GetString(), text.GetLength(), wide.data(), wideLength);
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return text;
    std::vector<char> utf8(static_cast<size_t>(length));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, utf8.data(), length, nullptr, nullptr);
    return CString(utf8.data(), length);
}

// The probed image of one frame as the Python binding reads it.
class RoutineProbedImageSource : public PythonProbedImageSource
{
public:
    explicit RoutineProbedImageSource(const CRefcountPtr<ProbedThermoDoc>& image) : m_image(image) {}
    ThermoProbe* FindProbe(const CString& name) override { return m_image->FindProbe(name); }
    bool GetDefaultMeasurement(const CString& name, int& measurement) override
    {
        return m_image->GetDefaultMeasurement(name, measurement);
    }
    CThermo* GetThermo() override { return m_image->GetThermo(); }

private:
    // A counted reference: the image, which ProcessFrame lets go of, lives at least as long as
    // this source.
    CRefcountPtr<ProbedThermoDoc> m_image;
};

// Called when the interpreter did not accept the work. That triggering is lost, since its
// execution is already marked as done; the log entry is what remains of it.
void LogPythonRoutineSkipped()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    SystemLog& log = SystemLog::Instance();
    log.AddRepeated(ActionRoutinePython::kBusyRepeatId,
                    TranslateText("00000", "Python interpreter is busy, action skipped."), now);
    log.SetStateBits(ActionRoutinePython::kBusyRepeatId);
}
} // namespace

// ---- parameters

void PythonActionRoutineParams::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut(kScriptKey);
    stream->WriteStr(script.GetString());
}

int PythonActionRoutineParams::LoadImpl(IIStream* stream, const CString& name)
{
    // The script is the single key of the composite; for a Python call it holds the function name.
    if (name != kScriptKey)
        return 0;
    script = stream->ReadStr();
    return 1;
}

// ---- routine

ActionRoutinePython::ActionRoutinePython(Kind kind) : m_kind(kind == kindCall ? kindCall : kindScript) {}

ActionRoutinePython::~ActionRoutinePython() = default;

CString ActionRoutinePython::GetScript() const
{
    // Returns a copy made under the lock, so callers can work on the text while the panel changes
    // it.
    std::lock_guard guard(m_lock);
    return m_params.script;
}

void ActionRoutinePython::SetScript(const CString& script)
{
    std::lock_guard guard(m_lock);
    m_params.script = script;
}

CString ActionRoutinePython::GetKindDisplayName(Kind kind)
{
    return kind == kindCall ? TranslateText("00000", "Python Call") : TranslateText("00000", "Python Script");
}

CString ActionRoutinePython::GetTypeName() const
{
    return m_kind == kindCall ? kCallTypeName : kScriptTypeName;
}

CString ActionRoutinePython::GetDisplayName() const
{
    return GetKindDisplayName(m_kind);
}

int ActionRoutinePython::GetTraits() const
{
    return e_ActionRoutineTraitPython;
}

ActionRoutinePanel* ActionRoutinePython::CreateDialog(CWnd* parent, const ActionConstIO&)
{
    auto* panel = new PythonActionDialog(this, m_kind);
    if (!panel->CreatePanel(parent))
    {
        delete panel;
        return nullptr;
    }
    return panel;
}

bool ActionRoutinePython::Validate(ActionRoutinePanel*)
{
    // Checks merely that there is some text. Errors in a script come up in Activate, and a
    // function name is not looked up in this class at all.
    return !GetScript().IsEmpty();
}

CString ActionRoutinePython::GetDescription() const
{
    const CString script = GetScript();
    if (m_kind == kindCall)
        return TranslateText("00000", "Call python function:") + " " + script;
    CString firstLine = script;
    // The text is cut at the first line break of either sort: for "a = 1\r\nb = 2" the break is at
    // index 5 and the description ends in "a = 1 ...". A single line is shown whole, without the
    // dots.
    const int end = script.FindOneOf("\r\n");
    if (end >= 0)
        firstLine = script.Left(end) + " ...";
    return TranslateText("00000", "Run python script:") + " " + firstLine;
}

void ActionRoutinePython::Activate(const ActionIO& io)
{
    // Both exceptions of this method are thrown before a member is changed, so a failed activation
    // leaves the previous state in place.
    if (!io.python)
        throw new CCustomException("Action needs python interpreter.");
    CRefcountPtr<PythonCode> code;
    // A script is compiled once per activation, so an edit made during the run takes effect at the
    // next one. A function name is read again by each CreateExe and so changes with the next
    // triggering.
    if (m_kind == kindScript)
    {
        PythonInterpreter* interpreter = io.python->GetInterpreter();
        if (interpreter)
            code = interpreter->Compile(PythonRoutineTextToUtf8(GetScript()));
        // Also reached when there is no interpreter to compile with; the message is the same as
        // for a script that does not compile.
        if (!code)
            throw new CCustomException(
                TranslateText("00000", "Script compilation error. See messages window for details."));
    }
    // The lock is taken after the compilation, which may take long, and the two members are
    // replaced together.
    std::lock_guard guard(m_lock);
    m_python = io.python;
    m_code = code;
}

void ActionRoutinePython::Deactivate()
{
    // The references are moved into locals declared outside the locked block. If they are the last
    // ones, the objects are destroyed after the lock is released and not under it.
    CRefcountPtr<Python> python;
    CRefcountPtr<PythonCode> code;
    {
        std::lock_guard guard(m_lock);
        python = std::exchange(m_python, CRefcountPtr<Python>());
        code = std::exchange(m_code, CRefcountPtr<PythonCode>());
    }
}

bool ActionRoutinePython::CreateExe(ProcessControlSession& session, CRefcountPtr<KorvalisActionRoutineExe>& exe)
{
    CRefcountPtr<Python> python;
    CRefcountPtr<PythonCode> code;
    CString script;
    {
        // All three are copied under one lock, so the execution cannot pair the interpreter of one
        // activation with the code of another.
        std::lock_guard guard(m_lock);
        python = m_python;
        code = m_code;
        script = m_params.script;
    }
    // The interpreter is null before Activate and after Deactivate; a triggering then makes no
    // execution.
    if (!python)
        return false;
    // An execution carries either code or a function name. The code was compiled from UTF-8 text
    // already, while the function name is converted here.
    if (code)
        exe = new ExeObject(session, python, CString(), code);
    else
        exe = new ExeObject(session, python, m_kind == kindCall ? PythonRoutineTextToUtf8(script) : CString(), nullptr);
    return true;
}

void ActionRoutinePython::BeforeLoadImpl()
{
    std::lock_guard guard(m_lock);
    m_params = PythonActionRoutineParams();
}

void ActionRoutinePython::SaveImpl(IOStream* stream) const
{
    KorvalisActionRoutine::SaveImpl(stream);
    // The kind is not part of these parameters; the factory sets it from the type name when the
    // routine is created.
    PythonActionRoutineParams params;
    params.script = GetScript();
    stream->BeginRecordOut(kParamsKey);
    params.Save(stream);
}

int ActionRoutinePython::LoadImpl(IIStream* stream, const CString& name)
{
    if (KorvalisActionRoutine::LoadImpl(stream, name))
        return 1;
    if (name != kParamsKey)
        return 0;
    // Read into a local object first, so the lock is held for the assignment in SetScript and not
    // while reading the stream.
    PythonActionRoutineParams params;
    params.Load(stream);
    SetScript(params.script);
    return 1;
}

// ---- execution

ActionRoutinePython::ExeObject::ExeObject(ProcessControlSession& session, Python* python, const CString& function,
                                          PythonCode* code)
    : m_session(&session), m_python(python), m_function(function), m_code(code)
{
}

ActionRoutinePython::ExeObject::~ExeObject() = default;

void ActionRoutinePython::ExeObject::ProcessFrame(int phase, RealtimeSupply*, CThermo* frame)
{
    // After the frame's conditions have been evaluated; once per triggering.
    if (phase != 2 || m_done || !frame)
        return;
    // Set before the remaining checks, so an execution that gives up below does not try again with
    // a later frame.
    m_done = true;
    PythonInterpreter* interpreter = m_python ? m_python->GetInterpreter() : nullptr;
    // Past this point there is a function name or code, which the choice between the two calls at
    // the end relies on.
    if (!interpreter || (m_function.IsEmpty() && !m_code))
        return;

    // The script copy of the probed data is made and read under the session's data lock, which
    // the monitor's rebuild and the subtraction routine take as well.
    CRefcountPtr<ThermoDocProbedData> data;
    {
        std::lock_guard guard(m_session->GetDataLock());
        // Without probed data there is nothing to offer the script, and the triggering passes
        // without a log entry.
        if (!m_session->ProbedData())
            return;
        // This is a reference to the session's own slot, so the clone made by the first execution
        // is stored there and found by the following ones. The slot has to be used inside the
        // lock; the local pointer may be used after it.
        CRefcountPtr<ThermoDocProbedData>& copy = m_session->RoutineProbedData();
        if (!copy)
            copy = m_session->ProbedData()->Clone();
        data = copy;
    }
    if (!data)
        return;
    // The copy keeps the frame's automation state: the script reads its condition states.
    CRefcountPtr<CThermo> frameCopy = CopyFrameWithPixels(frame, true);
    // The Python work gets this copy because the original frame moves on as soon as this method
    // returns.
    if (!frameCopy)
        return;
    CRefcountPtr<ProbedThermoDoc> image = ProbedThermoDoc::Create(data, frameCopy, m_session->GetScriptBuffer(), 0);
    if (!image)
        return;
    CRefcountPtr<PythonProbedImageSource> source(new RoutineProbedImageSource(image));
    // The source has its own reference, so the local one is given up before the work is queued.
    image = nullptr;

    // The environment makes the image available to the Python code under the name kImageName and
    // is passed along with the queued work.
    CRefcountPtr<PythonCallEnv> env;
    CreateProbedThermoImagePythonCallEnv(source, kImageName, env);
    // The function name decides: when it is empty, the compiled code is run. Both calls report
    // whether the work was accepted, not whether the Python code succeeded.
    const bool queued =
        !m_function.IsEmpty() ? interpreter->CallAsync(m_function, env) : interpreter->RunAsync(m_code, env);
    if (!queued)
        LogPythonRoutineSkipped();
}
} // namespace quarnet
