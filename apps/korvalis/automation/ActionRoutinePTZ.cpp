/*
 * Carries out P&T commands directly inside CreateExe, so a triggering leaves no execution behind.
 * The parameters and the device share one lock: the panel replaces the parameters, Activate and
 * Deactivate set and clear the device, and CreateExe works on copies of both. A running patrol
 * takes precedence for a move, and the other three commands do nothing without one. Commands are
 * clamped to the known range both when loaded and when set, so the switch statements need no error
 * case.
 */
#include "korvalis/automation/ActionRoutinePTZ.h"

#include "basalt/CSV.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionRoutineFactory.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "korvalis/automation/DeviceHandles.h"
#include "korvalis/automation/KorvalisActionRoutineFactory.h"
#include "korvalis/automation/PTZActionDialog.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/SystemLog.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <algorithm>

namespace quarnet
{
namespace
{
class PTZRoutineFactory : public ActionRoutineFactory
{
public:
    void GetTypeNames(std::vector<CString>& names) const override { names.push_back(ActionRoutinePTZ::kTypeName); }
    CString GetTypeDisplayName(const CString& type) const override
    {
        return type == ActionRoutinePTZ::kTypeName ? TranslateText("QV002389", "P&T Control") : CString();
    }
    bool Create(const CString& type, CRefcountPtr<ActionRoutine>& routine) const override
    {
        if (type != ActionRoutinePTZ::kTypeName)
            return false;
        routine = new ActionRoutinePTZ;
        return true;
    }
};

// The type exists only where the engine offers P&T devices.
const ActionRoutineTypeRegistration kPTZRoutineType(KorvalisActionRoutineFactory::kOrderPTZ,
                                                    []
                                                    {
                                                        return IsPTZAvailable() ? CRefcountPtr<ActionRoutineFactory>(
                                                                                      new PTZRoutineFactory)
                                                                                : CRefcountPtr<ActionRoutineFactory>();
                                                    });
} // namespace

// ---- parameters

void PTZActionRoutineParams::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("command");
    stream->WriteInt(command);
    stream->BeginRecordOut("preset");
    stream->WriteStr(preset);
    stream->BeginRecordOut("dwell_time");
    stream->WriteDbl(dwellTime);
}

int PTZActionRoutineParams::LoadImpl(IIStream* stream, const CString& name)
{
    // A number outside the range is moved to the nearest command: a stored 7 becomes 3 (continue)
    // and a stored -2 becomes 0 (move to preset).
    if (name == "command")
        command = std::clamp(stream->ReadInt(), int(kMoveToPreset), int(kContinue));
    else if (name == "preset")
        preset = stream->ReadStr();
    else if (name == "dwell_time")
        dwellTime = stream->ReadDbl();
    else
        return 0;
    // Reached after one of the three keys has been read; an unknown key has already returned 0
    // with its value still unread.
    return 1;
}

// ---- routine

ActionRoutinePTZ::~ActionRoutinePTZ() = default;

CRefcountPtr<ActionRoutinePTZ> ActionRoutinePTZ::Create()
{
    return CRefcountPtr<ActionRoutinePTZ>(new ActionRoutinePTZ);
}

CString ActionRoutinePTZ::GetDisplayName() const
{
    return TranslateText("QV002389", "P&T Control");
}

CString ActionRoutinePTZ::GetDescription() const
{
    const PTZActionRoutineParams params = GetParams();
    CString text;
    switch (params.command)
    {
    case PTZActionRoutineParams::kMoveToPreset:
        text.Format(TranslateText("QV002390", "Move to preset %s").GetString(), params.preset.GetString());
        break;
    case PTZActionRoutineParams::kSetDwellTime:
    {
        // Whole seconds in the text only; the patrol gets the stored time.
        const double clamped = std::clamp(params.dwellTime, -2147483648.0, 2147483647.0);
        // The cast cuts towards zero, so 12.9 is shown as 12. A NaN passes through std::clamp
        // unchanged and is not equal to itself, so it is shown as 0 instead of reaching the cast,
        // where its result would be undefined.
        text.Format(TranslateText("QV002391", "Set current preset hold time to %d s").GetString(),
                    static_cast<int>(clamped == clamped ? clamped : 0.0));
        break;
    }
    case PTZActionRoutineParams::kHoldPreset:
        text = TranslateText("QV002392", "Hold current preset");
        break;
    // With the command kept in range, this branch stands for kContinue.
    default:
        text = TranslateText("QV002393", "Continue to next preset");
        break;
    }
    return text;
}

ActionRoutinePanel* ActionRoutinePTZ::CreateDialog(CWnd* parent, const ActionConstIO& io)
{
    auto* panel = new PTZActionDialog(this, io.panTilt);
    if (!panel->CreatePanel(parent))
    {
        delete panel;
        return nullptr;
    }
    return panel;
}

void ActionRoutinePTZ::Activate(const ActionIO& io)
{
    // The device is kept from here until Deactivate. The lock is needed because CreateExe reads
    // the pointer on the acquisition thread.
    std::lock_guard guard(m_lock);
    m_device = io.panTilt;
}

void ActionRoutinePTZ::Deactivate()
{
    std::lock_guard guard(m_lock);
    m_device = nullptr;
}

bool ActionRoutinePTZ::HasDevice() const
{
    std::lock_guard guard(m_lock);
    return static_cast<bool>(m_device);
}

PTZActionRoutineParams ActionRoutinePTZ::GetParams() const
{
    std::lock_guard guard(m_lock);
    return m_params;
}

void ActionRoutinePTZ::SetParams(const PTZActionRoutineParams& params)
{
    std::lock_guard guard(m_lock);
    // The command is clamped here as well, since callers pass a plain integer. The preset and the
    // hold time are taken as they are.
    m_params.command =
        std::clamp(params.command, int(PTZActionRoutineParams::kMoveToPreset), int(PTZActionRoutineParams::kContinue));
    m_params.preset = params.preset;
    m_params.dwellTime = params.dwellTime;
}

bool ActionRoutinePTZ::CreateExe(ProcessControlSession& session, CRefcountPtr<KorvalisActionRoutineExe>&)
{
    // One copy for the whole command, so that an edit in the panel cannot combine the old command
    // with a new preset.
    const PTZActionRoutineParams params = GetParams();
    // The counted reference is taken under the session's data lock and keeps the patrol alive
    // after the lock is released. The command itself is then sent without holding that lock.
    CRefcountPtr<PTZPatrol> patrol;
    {
        std::lock_guard data(session.GetDataLock());
        patrol = session.Patrol();
    }
    switch (params.command)
    {
    case PTZActionRoutineParams::kMoveToPreset:
        if (patrol)
            patrol->MoveToPreset(params.preset);
        else
        {
            CRefcountPtr<ThreadSafePTZDevice> device;
            {
                // Deactivate may clear the member at any moment; the local reference keeps the
                // device usable for this move, and the lock is not held while the head is
                // commanded.
                std::lock_guard guard(m_lock);
                device = m_device;
            }
            try
            {
                // With no device, or one that is not ready, the move is dropped without a log
                // entry.
                if (device && device->IsReady())
                    device->MoveToPreset(params.preset);
            }
            catch (CException* e)
            {
                // The head's failure is the log's business; automation goes on.
                const CString error = GetErrorString(e);
                // The exception is thrown by pointer and has to be deleted here, after its text
                // has been copied.
                e->Delete();
                FILETIME now{};
                GetSystemTimeAsFileTime(&now);
                SystemLog::Instance().AddError(error, now);
            }
        }
        break;
    case PTZActionRoutineParams::kSetDwellTime:
        if (patrol)
            patrol->SetDwellTime(params.dwellTime);
        break;
    case PTZActionRoutineParams::kHoldPreset:
        // Holding uses the same call as setting the hold time, with -1 in place of a number of
        // seconds.
        if (patrol)
            patrol->SetDwellTime(-1.0);
        break;
    case PTZActionRoutineParams::kContinue:
        if (patrol)
            patrol->BreakDwelling();
        break;
    default:
        break;
    }
    // The answer is the same whether the command was sent, dropped or failed, and the exe argument
    // is left untouched.
    return false;
}

void ActionRoutinePTZ::BeforeLoadImpl()
{
    // Keys that the record lacks thereby end up at the defaults (move, empty preset, 10 s) and not
    // at the values of an earlier load.
    std::lock_guard guard(m_lock);
    m_params = PTZActionRoutineParams();
}

void ActionRoutinePTZ::SaveImpl(IOStream* stream) const
{
    KorvalisActionRoutine::SaveImpl(stream);
    const PTZActionRoutineParams params = GetParams();
    stream->BeginRecordOut(kParamsKey);
    params.SaveNoTag(stream);
}

int ActionRoutinePTZ::LoadImpl(IIStream* stream, const CString& name)
{
    if (KorvalisActionRoutine::LoadImpl(stream, name))
        return 1;
    if (name != kParamsKey)
        return 0;
    // Reading goes into a local object and the lock is taken just for the assignment, so the
    // stream is never read under it. The direct assignment is in range because the parameters
    // clamp the command while loading.
    PTZActionRoutineParams params;
    params.Load(stream);
    std::lock_guard guard(m_lock);
    m_params = params;
    return 1;
}
} // namespace quarnet
