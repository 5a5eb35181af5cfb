#pragma once
// The output recomposer of a realtime supply: it turns every frame of a source that delivers
// several cameras in one frame (a composite thermogram) into the composition the rest of the
// program sees, a grid of panels each showing one camera. A panel is refreshed only while its
// update condition holds (conditions are evaluated while they are active: in automation mode or in
// the setup dialog's test run; otherwise every panel follows every frame), and a panel may blank
// the others when it is refreshed. With the layout disabled frames pass through unchanged.
//
// Compose runs on the acquisition thread, everything else on the main thread; one lock serialises
// them, so a layout change, an activation or a reload never meets a half-composed frame.
// Layout and conditions are settings of the current project, section "ImageRecomposer".

#include "basalt/RefCount.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/CompositeThermo.h"
#include "korvalis/automation/RecomposerLayout.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace quarnet
{
class ActionConditionSelfSet;
class ActionFunctionFactory;
class CKaloTypeComposition;
class CThermo;
class DAQDevicePool;
class SettingsProfile;
class ThermoDoc;
class ThreadSafePTZDevice;

// The panels of the composition being built: what each shows and whether it was refreshed.
class ImageRecomposerImpl : public CompositeImageList
{
public:
    ImageRecomposerImpl();
    ~ImageRecomposerImpl();
    ImageRecomposerImpl(const ImageRecomposerImpl&) = delete;
    ImageRecomposerImpl& operator=(const ImageRecomposerImpl&) = delete;

    int GetCount() const override;
    void GetImageSize(int index, int& width, int& height) const override;
    const CThermo* GetImage(int index) const override;
    void GetImageInfo(int index, int* updated, CString* name) const override;

    // Refreshes the panels from the source frame; states null: every panel is refreshed (the
    // conditions are not active).
    void UpdatePanels(const ImageRecomposerLayout& layout, const CThermo* source,
                      const std::vector<KaloConditionState>* states);
    // The composition of the panels, or the source frame itself when none can be built.
    CRefcountPtr<CThermo> BuildOutput(uint64_t imagesInRow, CThermo* source);
    void Reset();

private:
    struct PanelState
    {
        CRefcountPtr<CThermo> image; // the panel camera's image in the latest frame
        int updated = 0;
        CString name;
    };

    std::vector<PanelState> m_panels;
    std::vector<CRefcountPtr<CThermo>> m_shown;
    int m_defaultWidth = 0;
    int m_defaultHeight = 0;
    std::unique_ptr<CKaloTypeComposition> m_composition;
};

class ImageRecomposer : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Takes the current project's section and loads layout and conditions from it.
    ImageRecomposer();
    ~ImageRecomposer() override;
    ImageRecomposer(const ImageRecomposer&) = delete;
    ImageRecomposer& operator=(const ImageRecomposer&) = delete;

    // The output frame of a source frame; called on the acquisition thread for every frame.
    CRefcountPtr<CThermo> Compose(const CRefcountPtr<CThermo>& frame);

    // The configured layout fitted to the latest frame, with a panel added for every camera that
    // no panel shows.
    void GetLayout(ImageRecomposerLayout& layout);
    // Applied at once and kept as the configured layout (stored only by EndEdit with save).
    void SetLayout(const ImageRecomposerLayout& layout);
    bool IsEnabled();
    bool AreConditionsActive();
    // Whether a panel has an update condition other than "every frame".
    bool UsesConditions();
    // Validates the configured layout (throws CCustomException with the reason) and activates the
    // conditions with the devices (either may be null); nothing when already active.
    void ActivateConditions(DAQDevicePool* daq, ThreadSafePTZDevice* ptz);
    void DeactivateConditions();
    ActionFunctionFactory* GetConditionFactory() const { return m_factory; }
    CRefcountPtr<ActionConditionSelfSet> GetConditionSet();
    // Forgets the latest frame and empties the panels.
    void ResetOutput();
    // Reads layout and conditions again (project switch); active conditions are activated again
    // with the same devices, which may throw.
    void Reload();
    // False with the reason in message (when given): a camera of the latest frame that no panel
    // shows, or a panel naming a condition the set does not have.
    bool ValidateLayout(const ImageRecomposerLayout& layout, CString* message);
    void Load();
    void Save();
    // The name each camera's image carries in the latest frame (empty for a camera without one).
    void GetCameraNames(std::vector<CString>& names);
    // While the setup dialog is open: panels the user removed are not added back.
    void BeginEdit();
    void EndEdit(bool save);
    bool HasSourceFrame();

private:
    void FitLayout(ImageRecomposerLayout& layout, bool addMissing) const;
    bool ValidateLocked(const ImageRecomposerLayout& layout, CString* message) const;
    void ActivateLocked(DAQDevicePool* daq, ThreadSafePTZDevice* ptz);
    void DeactivateLocked();
    void AttachStates(CThermo* output) const;

    mutable std::recursive_mutex m_lock;
    CRefcountPtr<SettingsProfile> m_section;
    std::atomic<int> m_editing{0};
    ImageRecomposerLayout m_configured;
    ImageRecomposerLayout m_active;
    CRefcountPtr<ActionFunctionFactory> m_factory;
    CRefcountPtr<ActionConditionSelfSet> m_conditions;
    int m_conditionsActive = 0;
    CRefcountPtr<DAQDevicePool> m_daq;
    CRefcountPtr<ThreadSafePTZDevice> m_ptz;
    ImageRecomposerImpl m_composer;
    std::vector<KaloConditionState> m_states;
    CRefcountPtr<CThermo> m_source;
};

// The running composition of automation mode: its recomposer and the device leases it holds.
struct RecomposerMonitor
{
    CRefcountPtr<ImageRecomposer> recomposer;
    CRefcountPtr<DAQDevicePool> daq;
    CRefcountPtr<ThreadSafePTZDevice> ptz;
};

// Puts the recomposer prepared for the next supply into the slot when there is one, else a new one;
// it is also the recomposer under construction until ReleasePendingRecomposers.
void TakeRecomposerForSupply(CRefcountPtr<ImageRecomposer>& slot);
// Forgets the recomposer under construction, and the prepared one unless the start failed.
void ReleasePendingRecomposers(bool failed);
// The recomposer the next supply takes, made when there is none.
void PrepareRecomposer(CRefcountPtr<ImageRecomposer>& recomposer);
// Forgets the prepared recomposer when it is this one.
void ForgetPreparedRecomposer(ImageRecomposer* recomposer);
ImageRecomposer* GetRecomposerUnderConstruction();

// Starts composition for automation: the document's supply's recomposer (or the one prepared for
// the next supply); a disabled layout starts nothing. Leases the devices its conditions need,
// activates them and logs the start. Throws "Recomposer monitor is already running." when the
// monitor runs, and passes device and validation failures on. start 1 (the unattended automatic
// start): a device that is gone is logged and left out instead (its conditions read undefined).
void StartImageRecomposer(RecomposerMonitor& monitor, int start, ThermoDoc* document);
// StartImageRecomposer(monitor, 1, document); a failure is logged and answers false.
bool AutoStartImageRecomposer(RecomposerMonitor& monitor, ThermoDoc* document);
// Deactivates the running recomposer's conditions, returns its leases and logs the stop.
void StopImageRecomposer(RecomposerMonitor& monitor);
// The recomposer the setup dialog may edit: that of the global document's live, acquiring
// supply once it composed a frame, outside automation mode and while no start or setup runs.
ImageRecomposer* GetActiveImageRecomposer();
} // namespace quarnet
