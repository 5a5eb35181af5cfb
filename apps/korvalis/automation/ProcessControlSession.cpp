/*
 * Holds the objects one automation run works with: the sets are made with the session, while the
 * measurement history and scratch buffers are made on first request and last until Clear. The
 * first history request is sized from the conditions and measurements present at that moment, so
 * both sets have to be filled before it. Probed data is exchanged as a counted pointer under the
 * data lock, so a reader holding a reference keeps its object when the session moves on to
 * another.
 */
#include "korvalis/automation/ProcessControlSession.h"

#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/ActionRoutineSet.h"
#include "feedcore/FrameRateUnit.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/ThermoProbeValueSource.h"
#include "kalo/core/AutomationCache.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/AnaFilterSubtraction.h"
#include "korvalis/probes/ThermoDocProbeTempBuffer.h"
#include "korvalis/probes/ThermoDocProbedData.h"
#include "korvalis/probes/ThermoProbeMeasurementCache.h"

#include <algorithm>
#include <climits>

namespace quarnet
{
// Members are initialised in declaration order, so the three sets already exist when m_surrounding
// receives the session pointer. Keep m_surrounding declared after them.
ProcessControlSession::ProcessControlSession()
    : m_worker(kWorkerCapacity), m_conditions(new ActionConditionSet), m_measurements(new ActionMeasurementSet),
      m_routines(new ActionRoutineSet), m_surrounding(this)
{
}

// Defined here because the header only forward declares the classes its counted pointers refer to.
ProcessControlSession::~ProcessControlSession() = default;

void ProcessControlSession::Clear()
{
    m_conditions->Clear();
    m_measurements->Clear();
    // Dropping the history makes the next GetAutomationCache ask again, with the time shifts of
    // the refilled sets.
    m_cache = nullptr;
    {
        // Both pointers go under one lock, so a thread holding it sees either both or neither
        // cleared.
        std::lock_guard guard(m_dataLock);
        m_probedData = nullptr;
        m_routineProbedData = nullptr;
    }
    m_evaluationBuffer = nullptr;
    m_scriptBuffer = nullptr;
    m_patrol = nullptr;
    // The condition monitor owns the value source and deletes it when it detaches.
    m_valueSource = nullptr;
    m_userData.ClearAllData();
    m_routineUserData.ClearAllData();
}

CRefcountPtr<ThermoDocProbedData> ProcessControlSession::GetProbedDataRef()
{
    std::lock_guard guard(m_dataLock);
    // The returned pointer is constructed before the guard unlocks, so the reference is counted
    // while the session still holds the object.
    return m_probedData;
}

void ProcessControlSession::SetProbedData(const CRefcountPtr<ThermoDocProbedData>& data)
{
    // Declared outside the locked block so that it is destroyed after the guard; it may hold the
    // last reference.
    CRefcountPtr<ThermoDocProbedData> previous;
    {
        std::lock_guard guard(m_dataLock);
        previous = m_probedData;
        m_probedData = data;
    }
    // The old data goes outside the lock: its objects may take their time to go.
}

void ProcessControlSession::EnsureProbedSubtractionFilter()
{
    // Held from the test to the swap: otherwise data set in between would be overwritten by a copy
    // of the older snapshot.
    std::lock_guard guard(m_dataLock);
    auto* snapshot = dynamic_cast<ThermoDocProbedDataCopy*>(static_cast<ThermoDocProbedData*>(m_probedData));
    if (!snapshot || snapshot->GetFilterList()->FindByType(AnaFilterSubtraction::kTypeId))
        return;
    // A snapshot may be in use by a reader that took it before: the filter goes into a copy, which
    // then takes the snapshot's place.
    CRefcountPtr<ThermoDocProbedData> copy = snapshot->Clone();
    if (!copy)
        return;
    copy->GetFilterList()->EnsureSubtractionFilter();
    m_probedData = copy;
    m_routineProbedData = nullptr;
}

void ProcessControlSession::GetAutomationCache(CRefcountPtr<KaloAutomationCache>& cache)
{
    if (!m_cache)
    {
        // The longer reach of the two sets decides: 30 for the conditions and 120 for the
        // measurements asks for 120. Sets changed later do not alter a cache already taken.
        const double past =
            std::max(m_conditions->GetMaxPastMeasurementTime(), m_measurements->GetMaxPastMeasurementTime());
        ProcessControlMode::Instance().GetMeasurementCache().GetCache(ProjectManager::Instance().GetProjectName(), past,
                                                                      m_cache);
        CheckHistoryCapacity(m_cache);
    }
    cache = m_cache;
}

void ProcessControlSession::CheckHistoryCapacity(KaloAutomationCache* cache)
{
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    RealtimeSupply* supply = document ? document->GetRealtimeSupply() : nullptr;
    if (!cache || !supply)
        return;
    const RealtimeSupplySettings& settings = supply->GetSettings();
    const double rate = FrameRateWithUnitToFPS(settings.ProcessingFrameRate, settings.ProcessingFrameRateUnit);
    int64_t needed = 0;
    // IsEnoughCapacity also fills in the needed record count, which the second log entry reports.
    if (cache->IsEnoughCapacity(rate, needed))
        return;
    // One time stamp is shared by the three entries, so they carry the same time in the log.
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    SystemLog& log = SystemLog::Instance();
    log.AddWarning(TranslateText("QV002419", "Measurement history capacity is not big enough to keep data for the "
                                             "time shifts used in this project."),
                   now);
    CString counts;
    // The counts are 64-bit but %d takes an int, so they are capped: 3,000,000,000 needed records
    // are shown as 2147483647.
    counts.Format(
        TranslateText("QV002420", "Current maximum record count is %d and %d records are needed.").GetString(),
        static_cast<int>(std::min<int64_t>(cache->GetMaxBufferSize(), INT_MAX)),
        static_cast<int>(std::min<int64_t>(needed, INT_MAX)));
    log.AddInfo(counts, now);
    CString advice;
    advice.Format(TranslateText("QV002421", "Please use shorter time shifts or increase history capacity in the "
                                            "application ini file (%s).")
                      .GetString(),
                  "MeasurementCacheMaxBufferSize");
    log.AddInfo(advice, now);
}

// The session keeps ownership; the raw pointer is good only until Clear unless the caller takes
// its own reference.
ThermoDocProbeTempBuffer* ProcessControlSession::GetEvaluationBuffer()
{
    if (!m_evaluationBuffer)
        m_evaluationBuffer = new ThermoDocProbeTempBuffer;
    return m_evaluationBuffer;
}

ThermoDocProbeTempBuffer* ProcessControlSession::GetScriptBuffer()
{
    if (!m_scriptBuffer)
        m_scriptBuffer = new ThermoDocProbeTempBuffer;
    return m_scriptBuffer;
}

void ProcessControlSession::AddFilterClient(void* client)
{
    if (client)
        m_filterClients.insert(client);
}

void ProcessControlSession::RemoveFilterClient(void* client)
{
    m_filterClients.erase(client);
}
} // namespace quarnet
