#pragma once
// The working set of one run of automation mode: the conditions, measurements and routines of the
// project, the naming context that ties them together, a worker thread for the routines' slow work,
// and what the condition monitor builds while frames arrive (the probed copy of the document, the
// value source, the measurement history). Built, filled and cleared on the main thread; the
// condition monitor reads it on the acquisition thread under its own lock. The probed data and the
// routines' script copy of it are replaced (never changed in place) and only under the session's
// data lock, which the monitor's rebuild and clear and the routines take alike.

#include "basalt/AsyncWorker.h"
#include "basalt/RefCount.h"
#include "basalt/UserData.h"
#include "korvalis/automation/KorvalisActionSurrounding.h"

#include <mutex>
#include <set>

namespace quarnet
{
class ActionConditionSet;
class ActionMeasurementSet;
class ActionRoutineSet;
class KaloAutomationCache;
class KaloMeasurementWithCacheThermoProbeValueSource;
class PTZPatrol;
class ThermoDocProbedData;
class ThermoDocProbeTempBuffer;

class ProcessControlSession : public IRefCounterT<CRefCountMultiThreadModel>, public IUserData
{
public:
    // The worker's capacity of waiting jobs.
    static constexpr size_t kWorkerCapacity = 10;

    ProcessControlSession();
    ~ProcessControlSession() override;
    ProcessControlSession(const ProcessControlSession&) = delete;
    ProcessControlSession& operator=(const ProcessControlSession&) = delete;

    // A session is never copied: null.
    IUserData* Clone() const override { return nullptr; }

    // Empties the conditions and measurements and drops what the monitor built (history, probed
    // data, buffers, patrol, value source pointer) and the user data; the routines and the filter
    // clients stay.
    void Clear();

    ActionConditionSet& GetConditions() const { return *m_conditions; }
    ActionMeasurementSet& GetMeasurements() const { return *m_measurements; }
    ActionRoutineSet& GetRoutines() const { return *m_routines; }
    KorvalisActionSurrounding& GetSurrounding() { return m_surrounding; }
    AsyncWorker& GetWorker() { return m_worker; }
    CUserDataContainer& GetUserData() { return m_userData; }
    CUserDataContainer& GetRoutineUserData() { return m_routineUserData; }

    // The measurement history of the session: on the first call taken from the mode's measurement
    // cache under the project's name for the longest time shift of the sets, and its capacity
    // checked; the same cache afterwards.
    void GetAutomationCache(CRefcountPtr<KaloAutomationCache>& cache);
    // Three log entries when the history cannot hold the time shifts at the live supply's
    // processing rate; nothing without a cache, a live document or its supply.
    void CheckHistoryCapacity(KaloAutomationCache* cache);

    // Scratch buffers, made on first use and kept until Clear.
    ThermoDocProbeTempBuffer* GetEvaluationBuffer();
    ThermoDocProbeTempBuffer* GetScriptBuffer();

    // Objects that need the document's image filters applied to every evaluated frame.
    void AddFilterClient(void* client);
    void RemoveFilterClient(void* client);
    bool HasFilterClients() const { return !m_filterClients.empty(); }

    // What the condition monitor and the routines keep in the session.
    CRefcountPtr<ThermoDocProbedData>& ProbedData() { return m_probedData; }
    CRefcountPtr<ThermoDocProbedData>& RoutineProbedData() { return m_routineProbedData; }
    // Held while the probed data or the script copy is replaced or read for use; re-entrant. Taken
    // after the condition monitor's lock, never before it.
    std::recursive_mutex& GetDataLock() { return m_dataLock; }
    // A counted reference to the probed data, taken under the data lock.
    CRefcountPtr<ThermoDocProbedData> GetProbedDataRef();
    // Replaces the probed data under the data lock (null clears it).
    void SetProbedData(const CRefcountPtr<ThermoDocProbedData>& data);
    // The probed data with a subtraction filter: a copy of the snapshot that has none is made with
    // one and replaces it, and the script copy is dropped so that it is made again with the
    // filter; data that is no snapshot or has the filter already stays. Under the data lock.
    void EnsureProbedSubtractionFilter();
    KaloMeasurementWithCacheThermoProbeValueSource*& ValueSource() { return m_valueSource; }
    CRefcountPtr<PTZPatrol>& Patrol() { return m_patrol; }

private:
    std::recursive_mutex m_dataLock;
    AsyncWorker m_worker;
    CUserDataContainer m_userData;
    CUserDataContainer m_routineUserData;
    CRefcountPtr<ThermoDocProbedData> m_probedData;
    CRefcountPtr<ThermoDocProbedData> m_routineProbedData;
    KaloMeasurementWithCacheThermoProbeValueSource* m_valueSource = nullptr;
    CRefcountPtr<PTZPatrol> m_patrol;
    CRefcountPtr<ActionConditionSet> m_conditions;
    CRefcountPtr<ActionMeasurementSet> m_measurements;
    CRefcountPtr<ActionRoutineSet> m_routines;
    std::set<void*> m_filterClients;
    KorvalisActionSurrounding m_surrounding;
    CRefcountPtr<KaloAutomationCache> m_cache;
    CRefcountPtr<ThermoDocProbeTempBuffer> m_evaluationBuffer;
    CRefcountPtr<ThermoDocProbeTempBuffer> m_scriptBuffer;
};
} // namespace quarnet
