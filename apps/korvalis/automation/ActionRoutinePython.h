#pragma once
// The Python routines: "python_call" calls a function of a module in the 'scripts' folder,
// "python_script" runs a script text. Either runs on the frame on which the trigger condition is
// triggered, handed to Python as a probed image ("img" in a script, the argument of a function),
// on the interpreter's own thread; the acquisition thread never waits for it. When the interpreter
// is busy the routine is skipped with a log entry (repeat id 8, state bit 8).
//
// Record: the engine's common keys, then "params", a composite of "script" (the function reference
// or the script text, in the system code page).

#include "basalt/PlainPersist.h"
#include "korvalis/automation/KorvalisActionRoutine.h"
#include "korvalis/automation/KorvalisActionRoutineExe.h"

#include <mutex>

namespace quarnet
{
class Python;
class PythonCode;

struct PythonActionRoutineParams : public PlainPersist
{
    static constexpr const char* kScriptKey = "script";
    CString script;

    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
};

class ActionRoutinePython : public KorvalisActionRoutine
{
public:
    enum Kind : int
    {
        kindCall = 0,
        kindScript = 1,
    };
    static constexpr const char* kCallTypeName = "python_call";
    static constexpr const char* kScriptTypeName = "python_script";
    static constexpr const char* kParamsKey = "params";
    // The variable (or argument) name of the frame's probed image.
    static constexpr const char* kImageName = "img";
    // Repeat id and state bit of the skip entry.
    static constexpr int kBusyRepeatId = 8;

    explicit ActionRoutinePython(Kind kind);

    Kind GetKind() const { return m_kind; }
    CString GetScript() const;
    void SetScript(const CString& script);

    CString GetTypeName() const override;
    CString GetDisplayName() const override;
    int GetTraits() const override;
    ActionRoutinePanel* CreateDialog(CWnd* parent, const ActionConstIO& io) override;
    bool Validate(ActionRoutinePanel* panel) override;
    CString GetDescription() const override;
    // Throws CCustomException without an interpreter, and for a script that does not compile.
    void Activate(const ActionIO& io) override;
    void Deactivate() override;
    bool CreateExe(ProcessControlSession& session, CRefcountPtr<KorvalisActionRoutineExe>& exe) override;

    void BeforeLoadImpl() override;
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    // The display name of a kind ("Python Call", "Python Script").
    static CString GetKindDisplayName(Kind kind);

    // One triggering: runs the code once, at phase 2 of its frame, on a copy of the frame.
    class ExeObject : public KorvalisActionRoutineExe
    {
    public:
        ExeObject(ProcessControlSession& session, Python* python, const CString& function, PythonCode* code);
        ~ExeObject() override;
        void ProcessFrame(int phase, RealtimeSupply* supply, CThermo* frame) override;

    private:
        CRefcountPtr<ProcessControlSession> m_session;
        CRefcountPtr<Python> m_python;
        CString m_function;
        CRefcountPtr<PythonCode> m_code;
        bool m_done = false;
    };

protected:
    ~ActionRoutinePython() override;

private:
    const Kind m_kind;
    mutable std::mutex m_lock;
    PythonActionRoutineParams m_params;
    CRefcountPtr<Python> m_python;
    CRefcountPtr<PythonCode> m_code;
};
} // namespace quarnet
