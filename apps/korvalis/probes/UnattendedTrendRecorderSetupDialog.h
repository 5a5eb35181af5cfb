#pragma once
// The "Trend Recorder" page of the automation setup dialog: whether the unattended trend recorder
// runs, where and how it writes, which measurements it records and which triggers start and stop
// it. It edits the project's section "UnattendedTrendRecorder"; CreateRecordingTriggers starts the
// recorder from that section without the page when automation starts unattended.

#include "feedcore/ActionFunctionSurrounding.h"
#include "feedcore/ThermoProbeNames.h"
#include "korvalis/acquisition/TriggerPairSelector.h"
#include "korvalis/automation/ActionConditionTrigger.h"
#include "korvalis/automation/ProcessControlSetupPage.h"
#include "korvalis/probes/RichEditCtrlStyled.h"

#include <vector>

namespace quarnet
{
class RecordingLocation;
class SettingsProfile;
class UnattendedTrendRecorderParameters;
class UnattendedTrendRecorderSetup;

class UnattendedTrendRecorderSetupDialog : public ProcessControlSetupPage, public ActionFunctionSurroundingEventSink
{
public:
    static constexpr UINT IDD = 421;
    enum : UINT
    {
        kEnable = 432,
        kLocationGroup = 712,
        kDirectory = 417,
        kSampleName = 418,
        kChangeLocation = 469,
        kAdvancedLocation = 470,
        kFormat = 788,
        kNoAppend = 836,
        kMeasurementGroup = 794,
        kMeasurementList = 793,
        kChangeMeasurements = 471,
        kAggregateTime = 791,
        kAggregateSpin = 792,
        kTriggerGroup = 714,
    };

    explicit UnattendedTrendRecorderSetupDialog(ProcessControlSetupDialog* owner);
    ~UnattendedTrendRecorderSetupDialog() override;

    BOOL CreatePage(CWnd* parent) override;
    CString GetTitle() override;
    bool Validate(ProcessControlSession& session) override;
    void Apply(ProcessControlSession& session) override;
    bool IsModified() override { return m_modified != 0; }
    bool Commit() override;

    // Starts the recorder from the project's setup (automation start); false after a logged failure
    // or an invalid location. Nothing is started, and the answer is true, while recording is off.
    static bool CreateRecordingTriggers(ProcessControlSession& session);

    // ActionFunctionSurroundingEventSink
    void OnQueryFunctionUsers(ActionFunctionSurrounding& surrounding, ActionFunctionUsersQuery& query) override;
    void OnActionFunctionAdded(ActionFunctionSurrounding& surrounding, const CString& name) override;
    void OnActionFunctionDeleted(ActionFunctionSurrounding& surrounding, const CString& name) override;
    void OnActionFunctionRenamed(ActionFunctionSurrounding& surrounding, const std::vector<CString>& names) override;
    void OnActionFunctionOrderChanged(ActionFunctionSurrounding& surrounding) override;

    // What the page shows and edits (for the tests and the setup dialog).
    const std::vector<ThermoProbeMeasurementId>& GetMeasurementIds() const { return m_ids; }
    void SetMeasurementIds(const std::vector<ThermoProbeMeasurementId>& ids);
    void SetLocation(const CRefcountPtr<RecordingLocation>& location);
    const CRefcountPtr<RecordingLocation>& GetLocation() const { return m_location; }
    TriggerPairSelector& GetTriggerSelector() { return m_selector; }
    CRichEditCtrlStyled& GetMeasurementList() { return m_list; }
    void ReadControls(UnattendedTrendRecorderSetup& setup);
    void GetParameters(ActionFunctionSurrounding* surrounding, UnattendedTrendRecorderParameters& parameters);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnEnableClicked();
    afx_msg void OnChangeLocation();
    afx_msg void OnAdvancedLocation();
    afx_msg void OnModified();
    afx_msg void OnChangeMeasurements();
    afx_msg void OnStartSelected();
    afx_msg void OnStopSelected();
    afx_msg void OnStartOptions();
    afx_msg void OnStopOptions();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void LoadFromSetup();
    void UpdateControls();
    void ShowMeasurements();
    void Refill(bool modified);
    double ReadAggregateTime() const;

    TriggerPairSelector m_selector;
    CRefcountPtr<RecordingLocation> m_location;
    std::vector<ThermoProbeMeasurementId> m_ids;
    std::vector<ThermoProbeMeasurementId> m_loadedIds;
    CRefcountPtr<SettingsProfile> m_section;
    ActionConditionTriggerFactory m_factory;
    CRichEditCtrlStyled m_list;
    int m_modified = 1;
    bool m_subscribed = false;
    bool m_initialising = false;
};
} // namespace quarnet
