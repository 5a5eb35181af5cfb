#pragma once
// The "Image Recorder" page of the automation setup dialog: whether automation mode records
// images, where, at which rate, between which triggers, whether it cycles and how many frames
// before the start and after the stop it keeps. It edits the project's section
// "UnattendedImageRecorder"; when the setup dialog starts automation mode the page starts the
// unattended image recorder with what it shows.

#include "feedcore/ActionFunctionSurrounding.h"
#include "korvalis/acquisition/TriggerPairSelector.h"
#include "korvalis/automation/ActionConditionTrigger.h"
#include "korvalis/automation/ProcessControlSetupPage.h"

#include <memory>

namespace quarnet
{
class CDoubleSpinButtonCtrl;
class CDialogItemSpinHost;
class RecordingLocation;
class SettingsProfile;
struct UnattendedImageRecorderParameters;

class UnattendedRecorderSetupDialog : public ProcessControlSetupPage, public ActionFunctionSurroundingEventSink
{
public:
    static constexpr UINT IDD = 182;
    enum : UINT
    {
        kEnable = 432,
        kLocationGroup = 712,
        kDirectory = 417,
        kSampleName = 418,
        kStoreSeparately = 459,
        kChangeLocation = 469,
        kAdvancedLocation = 470,
        kRateGroup = 713,
        kChangeSpeed = 625,
        kFrameRate = 372,
        kFrameRateSpin = 654,
        kFrameRateUnit = 651,
        kTriggerGroup = 714,
        kCycle = 444,
        kCyclesTogether = 456,
        kFramesBefore = 676,
        kFramesBeforeSpin = 657,
        kFramesAfter = 678,
        kFramesAfterSpin = 659,
        kBeforeDuration = 744,
        kAfterDuration = 745,
    };

    explicit UnattendedRecorderSetupDialog(ProcessControlSetupDialog* owner);
    ~UnattendedRecorderSetupDialog() override;

    BOOL CreatePage(CWnd* parent) override;
    CString GetTitle() override;
    bool Validate(ProcessControlSession& session) override;
    void Apply(ProcessControlSession& session) override;
    bool IsModified() override { return m_modified != 0; }
    bool Commit() override;

    // ActionFunctionSurroundingEventSink
    void OnQueryFunctionUsers(ActionFunctionSurrounding& surrounding, ActionFunctionUsersQuery& query) override;
    void OnActionFunctionAdded(ActionFunctionSurrounding& surrounding, const CString& name) override;
    void OnActionFunctionDeleted(ActionFunctionSurrounding& surrounding, const CString& name) override;
    void OnActionFunctionRenamed(ActionFunctionSurrounding& surrounding, const std::vector<CString>& names) override;
    void OnActionFunctionOrderChanged(ActionFunctionSurrounding& surrounding) override;

    // What the page shows and edits (for the tests and the setup dialog).
    void ReadControls(UnattendedImageRecorderParameters& parameters);
    void SetLocation(const CRefcountPtr<RecordingLocation>& location);
    const CRefcountPtr<RecordingLocation>& GetLocation() const { return m_location; }
    TriggerPairSelector& GetTriggerSelector() { return m_selector; }
    CDoubleSpinButtonCtrl& GetRateSpin() { return *m_rateSpin; }
    // The bounds the rate spin allows in the selected unit.
    void GetRateRange(double& minimum, double& maximum) const;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Load();
    void UpdateControls();
    void UpdateDurations();
    void UpdateRateRange();
    int SelectedUnit() const;
    // The camera's processing rate and unit; false when no camera is known.
    bool GetCameraRate(double& rate, int& unit) const;
    void Refill(bool modified);
    // The start or stop trigger is the condition's.
    bool UsesCondition(const CString& name);
    void OnChangeLocation();
    void OnAdvancedLocation();
    void SetModified();

    TriggerPairSelector m_selector;
    CRefcountPtr<RecordingLocation> m_location;
    CRefcountPtr<SettingsProfile> m_section;
    ActionConditionTriggerFactory m_factory;
    std::unique_ptr<CDialogItemSpinHost> m_rateHost;
    std::unique_ptr<CDoubleSpinButtonCtrl> m_rateSpin;
    double m_rangeMinimum = 0.1;
    double m_rangeMaximum;
    int m_modified = 1;
    bool m_subscribed = false;
    bool m_initialising = false;
};
} // namespace quarnet
