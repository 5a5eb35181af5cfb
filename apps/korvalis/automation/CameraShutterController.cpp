/*
 * Applies a project's shutter records to the imagers of the followed camera, holding back or
 * running NUC as conditions change. The records are read from the project section, handed to Start
 * and kept under m_lock. Condition events check them under that lock and post jobs to the
 * run-later queue; the jobs read the current condition states from the session and reach the
 * imagers through the follower's supply. Stop allows automatic NUC again before it lets the
 * follower go.
 */
#include "korvalis/automation/CameraShutterController.h"

#include "basalt/CustomException.h"
#include "basalt/PlainPersist.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/SettingsProfile.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionFunction.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ThermoImagerShutter.h"
#include "feedcore/ThermoProbeNames.h"
#include "korvalis/acquisition/ThermoDocRealtimeSupply.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "win/Exception.h"
#include "win/Time.h"

namespace quarnet
{
namespace
{
IPersistentFactory& ShutterConditionsFactory()
{
    // A function-local static is built at the first call, so a record constructed during the
    // static construction of another source file still finds a finished factory.
    static CPersistentFactoryT<CameraShutterConditions> factory(CameraShutterConditions::kTag);
    return factory;
}
// Registered at static construction, so that the tag is known before the first record is read.
[[maybe_unused]] const IPersistentFactory& g_shutterConditionsFactory = ShutterConditionsFactory();

// The list object "Conditions" as it is read: every "shutter_conditions" record is appended.
class PersistLoadedCameraShutterConditions : public PlainPersist
{
public:
    explicit PersistLoadedCameraShutterConditions(CameraShutterConditionsList& records) : m_records(records)
    {
        m_records.clear();
    }
    void SaveImpl(IOStream*) const override {}
    int LoadImpl(IIStream* stream, const CString& name) override
    {
        if (name != CameraShutterConditions::kTag)
            return 0;
        // A fresh record for each tag, so a field missing from the stored data keeps its default
        // and not the value of the record before it.
        CameraShutterConditions record;
        record.Load(stream);
        m_records.push_back(record);
        return 1;
    }

private:
    CameraShutterConditionsList& m_records;
};

// The list object "Conditions" as it is written: each record with its tag.
class PersistSavedCameraShutterConditions : public PlainPersist
{
public:
    explicit PersistSavedCameraShutterConditions(const CameraShutterConditionsList& records) : m_records(records) {}
    void SaveImpl(IOStream* stream) const override
    {
        for (const CameraShutterConditions& record : m_records)
            record.Save(stream);
    }
    int LoadImpl(IIStream*, const CString&) override { return 0; }

private:
    const CameraShutterConditionsList& m_records;
};

// Takes the text only; the caller still has to delete the exception. The zeroed buffer gives an
// empty string when no message is written.
CString ShutterExceptionText(CException* e)
{
    char text[2048] = {};
    e->GetErrorMessage(text, sizeof text);
    return text;
}

// The imagers of the followed supply's source; nothing without a supply.
void ForEachFollowedImager(ThermoDocRealtimeSupply& follower,
                           const std::function<void(const ImagerKey&, ThermoImagerShutter*)>& visit)
{
    RealtimeSupply* supply = follower.GetSupply();
    if (!supply)
        return;
    ForEachShutterImager(supply->GetImageSource(),
                         [&](const ShutterImager& imager) {
                             visit(ImagerKey{imager.index, imager.name}, imager.shutter);
                         });
}
} // namespace

// ---- records

CameraShutterConditions::CameraShutterConditions()
{
    m_factory = &ShutterConditionsFactory();
}

// LoadImpl finds the fields by these same names, so a rename here must be made there too, and
// projects saved earlier would lose the field.
void CameraShutterConditions::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("imager_index");
    stream->WriteInt(imagerIndex);
    stream->BeginRecordOut("imager_name");
    stream->WriteStr(imagerName);
    stream->BeginRecordOut("enable_prevent_condition");
    stream->WriteBool(enablePreventCondition ? 1 : 0);
    stream->BeginRecordOut("prevent_condition");
    stream->WriteStr(preventCondition);
    stream->BeginRecordOut("enable_nuc_trigger");
    stream->WriteBool(enableNucTrigger ? 1 : 0);
    stream->BeginRecordOut("nuc_trigger_condition");
    stream->WriteStr(nucTriggerCondition);
}

// Handles one named field per call, so their order does not matter. A field that never comes keeps
// its value.
int CameraShutterConditions::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "imager_index")
        imagerIndex = stream->ReadInt();
    else if (name == "imager_name")
        imagerName = stream->ReadStr();
    else if (name == "enable_prevent_condition")
        enablePreventCondition = stream->ReadBool() != 0;
    else if (name == "prevent_condition")
        preventCondition = stream->ReadStr();
    else if (name == "enable_nuc_trigger")
        enableNucTrigger = stream->ReadBool() != 0;
    else if (name == "nuc_trigger_condition")
        nucTriggerCondition = stream->ReadStr();
    else
        return 0;
    return 1;
}

bool CameraShutterConditions::operator==(const CameraShutterConditions& other) const
{
    return imagerIndex == other.imagerIndex && imagerName == other.imagerName &&
           enablePreventCondition == other.enablePreventCondition && preventCondition == other.preventCondition &&
           enableNucTrigger == other.enableNucTrigger && nucTriggerCondition == other.nucTriggerCondition;
}

// Two passes, so that an exact match late in the list wins over an earlier one by name alone. With
// records (0, "A") and (1, "A"), the key (1, "A") gives the second record in the first pass; the
// key (2, "A") gets the first record from the second pass.
CameraShutterConditions* FindShutterConditions(CameraShutterConditionsList& list, const ImagerKey& key)
{
    for (CameraShutterConditions& record : list)
        if (record.imagerIndex == key.index && record.imagerName == key.name)
            return &record;
    for (CameraShutterConditions& record : list)
        if (record.imagerName == key.name)
            return &record;
    return nullptr;
}

const CameraShutterConditions* FindShutterConditions(const CameraShutterConditionsList& list, const ImagerKey& key)
{
    return FindShutterConditions(const_cast<CameraShutterConditionsList&>(list), key);
}

CameraShutterConditionsList LoadShutterConditions(SettingsProfile* section)
{
    CameraShutterConditionsList records;
    if (!section)
        return records;
    CameraShutterConditionsList read;
    PersistLoadedCameraShutterConditions persist(read);
    // A list that does not read gives no records rather than a part of them.
    if (ReadProfileObject(*section, CameraShutterController::kObjectKey, persist))
        records.swap(read);
    return records;
}

bool SaveShutterConditions(SettingsProfile* section, const CameraShutterConditionsList& records)
{
    if (!section)
        return false;
    PersistSavedCameraShutterConditions persist(records);
    return WriteProfileObject(*section, CameraShutterController::kObjectKey, persist);
}

bool StartShutterAutomation(ProcessControlSession&)
{
    const CameraShutterConditionsList records =
        LoadShutterConditions(ProjectManager::Instance().GetProjectSection(CameraShutterController::kSectionName));
    if (records.empty())
        return true;
    try
    {
        ProcessControlMode::Instance().GetShutterController().Start(records);
    }
    catch (CException* e)
    {
        const CString error = ShutterExceptionText(e);
        e->Delete();
        SystemLog::Instance().AddAutoStartFailure(
            TranslateText("QV002274", "Shutter Control auto-start failed. Error:\n'%s'"), error);
        return false;
    }
    return true;
}

// ---- controller

CameraShutterController::CameraShutterController()
    : m_follower(std::make_unique<ThermoDocRealtimeSupply>(this)),
      m_alive(std::make_shared<CameraShutterController*>(this))
{
}

// Stop comes first, while the members are still whole. Dropping m_alive then makes lock() fail in
// jobs still waiting in the queue, so they do not touch the destroyed controller.
CameraShutterController::~CameraShutterController()
{
    Stop();
    m_alive.reset();
}

void CameraShutterController::Start(const CameraShutterConditionsList& records)
{
    if (IsRunning())
        throw new CCustomException("Camera shutter controller is already running.");
    {
        std::lock_guard guard(m_lock);
        m_running = 1;
        m_records = records;
    }
    // The records are stored before the follower and the monitor are connected, because
    // OnAttachSupply and the condition events read them as soon as they arrive.
    m_follower->Enable(ThermoDoc::GetLastCreated());
    ProcessControlMode::Instance().GetConditionMonitor().AddSink(*this);
}

void CameraShutterController::Stop()
{
    {
        std::lock_guard guard(m_lock);
        if (!m_running)
            return;
        // Events that arrive from here on see the cleared flag and return, even before the sink is
        // removed.
        m_running = 0;
        m_records.clear();
    }
    if (ProcessControlMode::HasInstance())
        ProcessControlMode::Instance().GetConditionMonitor().RemoveSink(*this);
    // The imagers are reached through the follower's supply, so they are released before the
    // follower is disabled. Otherwise an imager could stay with its automatic NUC held back.
    ReleaseAll();
    m_follower->Disable();
}

bool CameraShutterController::IsRunning() const
{
    std::lock_guard guard(m_lock);
    return m_running != 0;
}

CameraShutterConditionsList CameraShutterController::GetRecords() const
{
    std::lock_guard guard(m_lock);
    return m_records;
}

void CameraShutterController::ReleaseAll()
{
    ForEachFollowedImager(*m_follower,
                          [](const ImagerKey&, ThermoImagerShutter* shutter)
                          {
                              if (shutter)
                                  shutter->SetAutoNucPrevented(false);
                          });
}

// Reads the states afresh on each call. Without a mode, a supply or a session the imagers keep
// what they were last told.
void CameraShutterController::UpdatePrevention()
{
    if (!ProcessControlMode::HasInstance() || !m_follower->GetSupply())
        return;
    // Holds the session while the loop uses the reference to its conditions.
    CRefcountPtr<ProcessControlSession> session;
    ProcessControlMode::Instance().GetConditionMonitor().GetSession(session);
    if (!session)
        return;
    const ActionConditionSet& conditions = session->GetConditions();
    ForEachFollowedImager(*m_follower, [&](const ImagerKey& key, ThermoImagerShutter* shutter)
                          { ApplyPrevention(key, shutter, conditions); });
}

void CameraShutterController::ApplyPrevention(const ImagerKey& key, ThermoImagerShutter* shutter,
                                              const ActionConditionSet& conditions)
{
    if (!shutter)
        return;
    // The records change only on this thread: read without the lock.
    const CameraShutterConditions* record = FindShutterConditions(m_records, key);
    if (!record || !record->enablePreventCondition)
        return;
    ActionCondition* condition = conditions.FindCondition(record->preventCondition);
    if (!condition)
        return;
    // 1 prevents the automatic NUC and 0 allows it. A negative state decides neither, so the
    // imager keeps its last setting, for example still prevented when the condition goes from 1 to
    // -1.
    const int state = condition->GetState();
    if (state < 0)
        return;
    shutter->SetAutoNucPrevented(state == 1);
}

// Runs as a posted job, so Stop may have come between the event and this call; the flag is
// therefore checked again.
void CameraShutterController::TriggerNuc(const CString& conditionName)
{
    if (!m_running || !m_follower->GetSupply())
        return;
    ForEachFollowedImager(*m_follower, [&](const ImagerKey& key, ThermoImagerShutter* shutter)
                          { TriggerImager(key, shutter, conditionName); });
}

void CameraShutterController::TriggerImager(const ImagerKey& key, ThermoImagerShutter* shutter,
                                            const CString& conditionName)
{
    if (!shutter)
        return;
    const CameraShutterConditions* record = FindShutterConditions(m_records, key);
    if (record && record->enableNucTrigger && IsSameActionFunction(record->nucTriggerCondition, conditionName))
        shutter->RunNuc();
}

void CameraShutterController::OnConditionTriggered(ActionCondition& condition)
{
    std::lock_guard guard(m_lock);
    if (!m_running)
        return;
    bool used = false;
    for (const CameraShutterConditions& record : m_records)
        used =
            used || (record.enableNucTrigger && IsSameActionFunction(record.nucTriggerCondition, condition.GetName()));
    if (!used)
        return;
    // One job per event; the condition is held until the job ran.
    CRefcountPtr<ActionCondition> held(&condition);
    std::weak_ptr<CameraShutterController*> alive = m_alive;
    CRunLaterQueue::Post(
        [alive, held]
        {
            if (const auto controller = alive.lock())
                (*controller)->TriggerNuc(held->GetName());
        });
}

// Unlike triggers, state changes are merged, because the job reads the current states. With three
// changes before it runs, the first sets m_updatePosted and posts, and the next two find it true
// and return.
void CameraShutterController::OnConditionStateChanged(ActionCondition& condition)
{
    std::lock_guard guard(m_lock);
    if (!m_running)
        return;
    bool used = false;
    for (const CameraShutterConditions& record : m_records)
        used = used ||
               (record.enablePreventCondition && IsSameActionFunction(record.preventCondition, condition.GetName()));
    // The order of the test matters: exchange runs only for a used condition. An unused one would
    // otherwise raise the flag with no job to lower it, and later updates would not be posted.
    if (!used || m_updatePosted.exchange(true))
        return;
    std::weak_ptr<CameraShutterController*> alive = m_alive;
    const bool posted = CRunLaterQueue::Post(
        [alive]
        {
            if (const auto controller = alive.lock())
            {
                (*controller)->m_updatePosted = false;
                // The flag is already lowered here, before the states are read, so a change during
                // the update posts a new job instead of being missed. Stop may have run since the
                // post, hence the check.
                if ((*controller)->IsRunning())
                    (*controller)->UpdatePrevention();
            }
        });
    // No job will come to lower the flag, so it is lowered here; otherwise later changes would
    // look already posted.
    if (!posted)
        m_updatePosted = false;
}
} // namespace quarnet
