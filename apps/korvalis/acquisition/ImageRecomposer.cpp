/*
 * Rearranges the camera images of a frame into a configured composition whose panels can wait for
 * a condition before they refresh. Compose fits the layout to the cameras, evaluates the
 * conditions, lets ImageRecomposerImpl choose the panel images and build the output, and then
 * attaches the condition states. The edited and saved settings are in m_configured, while Compose
 * fits and uses its copy m_active; a recursive lock guards both. The functions at the end pass one
 * recomposer between automation and supply, and start and stop its conditions together with the
 * devices these need.
 */
#include "korvalis/acquisition/ImageRecomposer.h"

#include "basalt/CustomException.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionConditionFactory.h"
#include "feedcore/ActionConditionSelfSet.h"
#include "feedcore/ActionFunctionFactory.h"
#include "feedcore/ActionFunctionSetPlainPersist.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/RealtimeFactory.h"
#include "feedcore/ThermoProbeNames.h"
#include "feedcore/ThermoProbeValueSource.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloTypeComposition.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/DeviceHandles.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <algorithm>
#include <cstring>

namespace quarnet
{
namespace
{
constexpr char kRecomposerSection[] = "ImageRecomposer";
constexpr char kRecomposerLayoutKey[] = "Layout";
constexpr char kRecomposerConditionsKey[] = "Conditions";
// The repeat identifier of failed condition evaluations in the system log.
constexpr int kRecomposerRepeatedUpdateId = 4;

FILETIME RecomposerUtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

// The text is only copied out; the caller still has to Delete the exception.
CString RecomposerExceptionText(CException* e)
{
    char text[1024] = {};
    e->GetErrorMessage(text, sizeof text);
    return CString(text);
}

// A blank name means the same as the constant true condition, so neither has to exist in the
// condition set.
bool IsEveryFrameCondition(const CString& name)
{
    CString trimmed = name;
    trimmed.Trim();
    return trimmed.IsEmpty() || IsSameActionFunction(trimmed, ActionCondition::ConstTrueConditionName());
}

CString RecomposerCameraNameOf(const CThermo* image)
{
    // The title counts only when its presence bit is set; otherwise the name is empty.
    if (!image || !(image->m_presence & CThermo::pfFileTitle))
        return CString();
    return CString(image->m_fileTitle);
}

struct PendingRecomposers
{
    std::mutex lock;
    // The recomposer handed to a supply by TakeRecomposerForSupply, held until
    // ReleasePendingRecomposers.
    CRefcountPtr<ImageRecomposer> underConstruction;
    // Made by PrepareRecomposer when no supply offers one, so that the next supply takes over the
    // same object.
    CRefcountPtr<ImageRecomposer> prepared;
};

PendingRecomposers& RecomposerPending()
{
    static PendingRecomposers pending;
    return pending;
}
} // namespace

// ImageRecomposerImpl ------------------------------------------------------------------------------

ImageRecomposerImpl::ImageRecomposerImpl() : m_composition(std::make_unique<CKaloTypeComposition>()) {}

ImageRecomposerImpl::~ImageRecomposerImpl() = default;

// BuildOutput passes this object to LayoutSimple, so the count, sizes and images reported here
// describe the composition.
int ImageRecomposerImpl::GetCount() const
{
    return static_cast<int>(m_shown.size());
}

void ImageRecomposerImpl::GetImageSize(int index, int& width, int& height) const
{
    const CThermo* image = nullptr;
    // The size comes from the panel's current source image, not from the one shown, so a blanked
    // panel keeps its place. A panel whose camera does not exist takes the default size.
    if (index >= 0 && static_cast<size_t>(index) < m_panels.size())
        image = m_panels[static_cast<size_t>(index)].image;
    if (image)
    {
        width = image->m_width;
        height = image->m_height;
        return;
    }
    width = m_defaultWidth;
    height = m_defaultHeight;
}

const CThermo* ImageRecomposerImpl::GetImage(int index) const
{
    // Null is returned both for an index out of range and for a panel that is blank.
    if (index < 0 || static_cast<size_t>(index) >= m_shown.size())
        return nullptr;
    return m_shown[static_cast<size_t>(index)];
}

void ImageRecomposerImpl::GetImageInfo(int index, int* updated, CString* name) const
{
    // An index out of range leaves the caller's variables unchanged.
    if (index < 0 || static_cast<size_t>(index) >= m_panels.size())
        return;
    const PanelState& panel = m_panels[static_cast<size_t>(index)];
    if (updated)
        *updated = panel.updated;
    if (name)
        *name = panel.name;
}

// Chooses what each panel shows. The first pass records every panel's source image and whether it
// refreshes; the second moves the refreshed images into m_shown. A panel that does not refresh
// keeps its entry from an earlier call, which is how an image stays on screen until its condition
// holds again.
void ImageRecomposerImpl::UpdatePanels(const ImageRecomposerLayout& layout, const CThermo* source,
                                       const std::vector<KaloConditionState>* states)
{
    const size_t count = layout.panels.size();
    // Resizing keeps the existing entries, so held images survive; added panels start without one.
    m_shown.resize(count);
    m_panels.resize(count);
    const CompositeThermo composite = CompositeThermo::Of(source);
    for (size_t i = 0; i < count; ++i)
    {
        // The comparison is made in 64 bits before the cast to int, so a huge stored index gives
        // an empty panel instead of wrapping to a real camera.
        const ImageRecomposerPanel& panel = layout.panels[i];
        const CThermo* image = panel.source_index < static_cast<uint64_t>(composite.GetImageCount())
                                   ? composite.GetImage(static_cast<int>(panel.source_index))
                                   : nullptr;
        // A panel refreshes on each call when no states are given or it names no condition.
        // Otherwise only state 1 refreshes it.
        int updated = 1;
        if (states && !panel.update_condition.IsEmpty())
            updated = FindConditionState(*states, panel.update_condition) == 1 ? 1 : 0;
        PanelState& state = m_panels[i];
        state.image = const_cast<CThermo*>(image);
        state.updated = updated;
        state.name = panel.name;
        // The first image found sets the default size, which then stays until Reset.
        if (image && m_defaultWidth == 0 && m_defaultHeight == 0)
        {
            m_defaultWidth = image->m_width;
            m_defaultHeight = image->m_height;
        }
    }
    for (size_t i = 0; i < count; ++i)
    {
        if (!m_panels[i].updated)
            continue;
        m_shown[i] = m_panels[i].image;
        // With three panels that all refresh, and clear_others set on the second, the first is
        // shown and then blanked, the second stays and the third is blanked. Without states the
        // option has no effect.
        if (states && layout.panels[i].clear_others)
        {
            // The refreshed panel stands alone in this frame; later panels are not refreshed.
            for (size_t j = 0; j < count; ++j)
                if (j != i)
                    m_shown[j] = nullptr;
            break;
        }
    }
}

// Builds the composite from the panels chosen by UpdatePanels, which must have run for this frame.
// If the composition fails, the source itself is returned, and Compose recognises that by
// comparing pointers.
CRefcountPtr<CThermo> ImageRecomposerImpl::BuildOutput(uint64_t imagesInRow, CThermo* source)
{
    CRefcountPtr<CThermo> output = CThermo::Create();
    CompositeThermoLayout layout;
    // The cap of 1048576 keeps the cast to int in range.
    layout.LayoutSimple(static_cast<int>(std::min<uint64_t>(imagesInRow, 1u << 20)), *this);
    if (!m_composition->CreateFromKaloImages(output, layout, 0))
        output = source;
    if (output != source)
    {
        // The composite is a new image, so it takes the title, time and mark from the source. A
        // presence bit is added only where the source has it.
        std::memcpy(output->m_fileTitle, source->m_fileTitle, sizeof output->m_fileTitle);
        output->m_presence |= source->m_presence & CThermo::pfFileTitle;
        output->m_dateTime = source->m_dateTime;
        output->m_presence |= source->m_presence & CThermo::pfDateTime;
        output->m_valueFlags |= source->m_valueFlags & CThermo::vfMarkedFrame;
    }
    return output;
}

void ImageRecomposerImpl::Reset()
{
    // The default size goes with the images, so that the next frame sets it from its own cameras.
    m_shown.clear();
    m_panels.clear();
    m_defaultWidth = 0;
    m_defaultHeight = 0;
}

// ImageRecomposer ----------------------------------------------------------------------------------

ImageRecomposer::ImageRecomposer()
    : m_section(ProjectManager::Instance().GetProjectSection(kRecomposerSection)),
      m_conditions(new ActionConditionSelfSet(nullptr))
{
    CRefcountPtr<ActionFunctionFilteredFactory> factory(
        new ActionFunctionFilteredFactory(&RealtimeFactory::Instance().GetActionConditionFactory(), "temperature"));
    m_factory = static_cast<ActionFunctionFilteredFactory*>(factory);
    // Load fills only m_configured and the condition set, hence the copy to m_active. The
    // conditions stay inactive until ActivateConditions.
    Load();
    m_active = m_configured;
}

ImageRecomposer::~ImageRecomposer()
{
    if (m_conditionsActive)
        m_conditions->ConditionSet()->Deactivate();
}

// Turns a source frame into the composed one, holding the lock throughout so that the layout and
// the conditions can't change midway. The result is the frame itself when composing is off or
// fails.
CRefcountPtr<CThermo> ImageRecomposer::Compose(const CRefcountPtr<CThermo>& frame)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Kept even when composing is off, because GetLayout, GetCameraNames and validation learn the
    // connected cameras from it.
    m_source = frame;
    if (!frame || !m_active.enabled)
    {
        // Dropping the held images keeps old ones from turning up when composing is enabled later.
        m_composer.Reset();
        return frame;
    }
    // While an edit is open, cameras without a panel are not added, so the edited layout is
    // composed with just its own panels.
    FitLayout(m_active, m_editing.load() == 0);

    // States of the previous frame must neither steer the panels nor be attached to this output.
    m_states.clear();
    if (m_conditionsActive)
    {
        CString error;
        // A failing evaluation must not stop the frame: the error is logged and composing goes on
        // with whatever states were filled in. A condition without a state of 1 does not refresh
        // its panel.
        try
        {
            EmptyThermoProbeValueSource values;
            m_conditions->ConditionSet()->Update(frame, values, 0.0, m_states);
        }
        catch (CException* e)
        {
            error = RecomposerExceptionText(e);
            e->Delete();
        }
        catch (const std::exception& e)
        {
            error = e.what();
        }
        if (!error.IsEmpty())
            SystemLog::Instance().AddRepeated(kRecomposerRepeatedUpdateId, error, RecomposerUtcNow());
    }
    // Without active conditions a null goes in, and every panel refreshes, including those that
    // name a condition.
    m_composer.UpdatePanels(m_active, frame, m_conditionsActive ? &m_states : nullptr);
    CRefcountPtr<CThermo> output = m_composer.BuildOutput(m_active.images_in_row, frame);
    if (output != frame)
    {
        // The numbers the acquisition gave the source frame stay with what it became.
        if (const KaloAutomationState* source = GetThermoAutomationState(frame))
        {
            // A new state object is made rather than shared, because AttachStates adds entries to
            // the output's state and would otherwise change the source frame as well.
            CRefcountPtr<KaloAutomationState> state(new KaloAutomationState);
            state->SetFrameNumber(source->GetFrameNumber());
            state->SetAcquisitionFrame(source->GetAcquisitionFrameIndex(), source->GetAcquisitionFrameIncrement());
            state->SetFrameTimeSpan(source->GetFrameTimeSpan());
            output->m_automationState = static_cast<KaloAutomationState*>(state);
        }
    }
    AttachStates(output);
    return output;
}

// Adds the evaluated conditions to the output. The target is looked up or created only at the
// first condition that is not constant, so an output without such conditions gets no state object
// from here.
void ImageRecomposer::AttachStates(CThermo* output) const
{
    KaloAutomationState* target = nullptr;
    for (const KaloConditionState& state : m_states)
    {
        if (IsConstCondition(state.name))
            continue;
        if (!target)
        {
            target = GetThermoAutomationState(output);
            if (!target)
            {
                if (output->m_automationState)
                    return; // a state of another kind
                CRefcountPtr<KaloAutomationState> created(new KaloAutomationState);
                output->m_automationState = static_cast<KaloAutomationState*>(created);
                target = created;
            }
            target->GetConditionStates().reserve(target->GetConditionStates().size() + m_states.size());
        }
        // The name is changed on a copy; m_states keeps the plain names that UpdatePanels looks
        // up.
        KaloConditionState copy = state;
        copy.name = AddActionFunctionNamespace("C", copy.name);
        target->GetConditionStates().push_back(std::move(copy));
    }
}

void ImageRecomposer::FitLayout(ImageRecomposerLayout& layout, bool addMissing) const
{
    // Without a frame the cameras are unknown, so the layout is left as it is.
    if (!m_source)
        return;
    const CompositeThermo composite = CompositeThermo::Of(m_source);
    const uint64_t cameras = static_cast<uint64_t>(composite.GetImageCount());
    // Each camera that no panel uses gets a default panel at the end. With cameras 0 to 2 and
    // panels for 0 and 2, a third panel for camera 1 is appended.
    if (addMissing)
        for (uint64_t camera = 0; camera < cameras; ++camera)
        {
            const bool used = std::any_of(layout.panels.begin(), layout.panels.end(),
                                          [&](const ImageRecomposerPanel& p) { return p.source_index == camera; });
            if (!used)
            {
                ImageRecomposerPanel panel;
                panel.source_index = camera;
                layout.panels.push_back(panel);
            }
        }
    // Zero asks for an automatic row length, derived from the number of cameras.
    if (layout.images_in_row == 0)
        layout.images_in_row = static_cast<uint64_t>(ImagesInRowCount(static_cast<int>(cameras)));
    layout.images_in_row = std::max<uint64_t>(layout.images_in_row, 1);
    // A row can't be longer than the number of panels: 5 per row with 3 panels becomes 3. This
    // bound comes last, so a layout without panels ends at 0.
    layout.images_in_row = std::min<uint64_t>(layout.images_in_row, layout.panels.size());
}

void ImageRecomposer::GetLayout(ImageRecomposerLayout& layout)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The caller's copy is fitted, so asking for the layout does not change the configured one.
    layout = m_configured;
    FitLayout(layout, true);
}

// Takes effect with the next Compose. The layout is neither validated nor saved here; those are
// the separate steps ValidateLayout and Save.
void ImageRecomposer::SetLayout(const ImageRecomposerLayout& layout)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_active = layout;
    m_configured = m_active;
}

bool ImageRecomposer::IsEnabled()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_configured.enabled;
}

bool ImageRecomposer::AreConditionsActive()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_conditionsActive != 0;
}

bool ImageRecomposer::UsesConditions()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return std::any_of(m_configured.panels.begin(), m_configured.panels.end(),
                       [](const ImageRecomposerPanel& p) { return !IsEveryFrameCondition(p.update_condition); });
}

void ImageRecomposer::ActivateConditions(DAQDevicePool* daq, ThreadSafePTZDevice* ptz)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    ActivateLocked(daq, ptz);
}

void ImageRecomposer::ActivateLocked(DAQDevicePool* daq, ThreadSafePTZDevice* ptz)
{
    // A second activation is ignored, and the devices of the first stay in use.
    if (m_conditionsActive)
        return;
    CString message;
    // A layout with an unused camera or an unknown condition is refused before anything is
    // activated.
    if (!ValidateLocked(m_configured, &message))
        throw new CCustomException(message);
    ActionIO io;
    io.dataAcquisition = daq;
    io.panTilt = ptz;
    m_conditions->ConditionSet()->Activate(io);
    // Set only after Activate has returned, so if that throws, the recomposer still counts as
    // inactive.
    m_conditionsActive = 1;
    // Kept so that Reload can activate the new conditions on the same devices.
    m_daq = daq;
    m_ptz = ptz;
}

void ImageRecomposer::DeactivateConditions()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    DeactivateLocked();
}

void ImageRecomposer::DeactivateLocked()
{
    m_states.clear();
    m_daq = nullptr;
    m_ptz = nullptr;
    m_conditionsActive = 0;
    m_conditions->ConditionSet()->Deactivate();
}

CRefcountPtr<ActionConditionSelfSet> ImageRecomposer::GetConditionSet()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The counted reference keeps the set alive for the caller even if Reload replaces
    // m_conditions meanwhile.
    return m_conditions;
}

void ImageRecomposer::ResetOutput()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // HasSourceFrame is false from here until the next frame reaches Compose.
    m_source = nullptr;
    m_composer.Reset();
}

// Reads the settings again while keeping the conditions' active state. The order matters: the old
// set must be deactivated before Load replaces it, and the new one is activated only once
// m_configured is filled.
void ImageRecomposer::Reload()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const bool wasActive = m_conditionsActive != 0;
    // DeactivateLocked clears both members, so the references are taken first.
    CRefcountPtr<DAQDevicePool> daq = m_daq;
    CRefcountPtr<ThreadSafePTZDevice> ptz = m_ptz;
    if (wasActive)
        DeactivateLocked();
    ResetOutput();
    // After a project switch the settings are the new project's.
    if (CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetProjectSection(kRecomposerSection))
        m_section = section;
    Load();
    m_active = m_configured;
    // This validates again and can throw, which leaves the new settings loaded and the conditions
    // inactive. The source frame was dropped above, so only the condition names are checked, not
    // the use of cameras.
    if (wasActive)
        ActivateLocked(daq, ptz);
}

bool ImageRecomposer::ValidateLayout(const ImageRecomposerLayout& layout, CString* message)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return ValidateLocked(layout, message);
}

bool ImageRecomposer::ValidateLocked(const ImageRecomposerLayout& layout, CString* message) const
{
    // Camera use can be checked only once a frame has shown which cameras there are; before that
    // only the condition names count.
    if (m_source)
    {
        const CompositeThermo composite = CompositeThermo::Of(m_source);
        for (int camera = 0; camera < composite.GetImageCount(); ++camera)
        {
            const bool used = std::any_of(layout.panels.begin(), layout.panels.end(),
                                          [&](const ImageRecomposerPanel& p)
                                          { return p.source_index == static_cast<uint64_t>(camera); });
            if (used)
                continue;
            if (message)
                message->Format(TranslateText("QV001894", "All connected cameras must be used in the new image "
                                                          "composition.\n'%s' is not used.")
                                    .GetString(),
                                CompositionCameraDisplayName(camera, RecomposerCameraNameOf(composite.GetImage(camera)))
                                    .GetString());
            return false;
        }
    }
    const ActionConditionSet& set = *m_conditions->ConditionSet();
    for (size_t i = 0; i < layout.panels.size(); ++i)
    {
        const ImageRecomposerPanel& panel = layout.panels[i];
        // Panels that refresh on every frame need no entry in the set.
        if (IsEveryFrameCondition(panel.update_condition) || set.Find(panel.update_condition))
            continue;
        if (message)
            message->Format(TranslateText("QV001895", "%s uses a not existing condition '%s'.").GetString(),
                            FormatRecomposerPanelName(static_cast<int64_t>(i), panel.name).GetString(),
                            panel.update_condition.GetString());
        return false;
    }
    return true;
}

void ImageRecomposer::Load()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_configured = ImageRecomposerLayout();
    // A failed read falls back to a full default layout, so no partly read values remain.
    if (!ReadProfileObject(*m_section, kRecomposerLayoutKey, m_configured))
        m_configured = ImageRecomposerLayout();
    // The conditions are read into a new set that replaces the current one only on success; after
    // a failed read the current set stays.
    CRefcountPtr<ActionConditionSelfSet> fresh(new ActionConditionSelfSet(nullptr));
    ActionFunctionSetPlainPersist persist(fresh->ConditionSet(), fresh, m_factory);
    if (ReadProfileObject(*m_section, kRecomposerConditionsKey, persist))
        m_conditions = fresh;
}

void ImageRecomposer::Save()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The configured layout is written, not the active one, so panels that Compose added for
    // connected cameras are not stored through it.
    WriteProfileObject(*m_section, kRecomposerLayoutKey, m_configured);
    ActionFunctionSetPlainPersist persist(m_conditions->ConditionSet(), m_conditions, m_factory);
    WriteProfileObject(*m_section, kRecomposerConditionsKey, persist);
}

void ImageRecomposer::GetCameraNames(std::vector<CString>& names)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The list has one entry per camera, in order, with an empty text where no title is present,
    // so a position in it is the camera's index.
    names.clear();
    if (!m_source)
        return;
    const CompositeThermo composite = CompositeThermo::Of(m_source);
    for (int camera = 0; camera < composite.GetImageCount(); ++camera)
        names.push_back(RecomposerCameraNameOf(composite.GetImage(camera)));
}

void ImageRecomposer::BeginEdit()
{
    // The flag is changed without m_lock; Compose reads it once per frame when it fits the layout.
    m_editing.exchange(1);
}

// Ending without saving does not undo layouts given to SetLayout; they stay in use and are just
// not written to the project.
void ImageRecomposer::EndEdit(bool save)
{
    m_editing.exchange(0);
    if (save)
        Save();
}

bool ImageRecomposer::HasSourceFrame()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return static_cast<bool>(m_source);
}

// Holders and the automation start -----------------------------------------------------------------

void TakeRecomposerForSupply(CRefcountPtr<ImageRecomposer>& slot)
{
    // The prepared recomposer is copied here, not removed. It stays in the holder until
    // ReleasePendingRecomposers is called without a failure.
    CRefcountPtr<ImageRecomposer> prepared;
    {
        std::lock_guard<std::mutex> guard(RecomposerPending().lock);
        prepared = RecomposerPending().prepared;
    }
    // Made outside the holders' lock: the constructor reads the project.
    slot = prepared ? prepared : CRefcountPtr<ImageRecomposer>(new ImageRecomposer);
    std::lock_guard<std::mutex> guard(RecomposerPending().lock);
    RecomposerPending().underConstruction = slot;
}

void ReleasePendingRecomposers(bool failed)
{
    std::lock_guard<std::mutex> guard(RecomposerPending().lock);
    RecomposerPending().underConstruction = nullptr;
    // After a failure the prepared recomposer is kept, so the next attempt gets the same one.
    if (!failed)
        RecomposerPending().prepared = nullptr;
}

void PrepareRecomposer(CRefcountPtr<ImageRecomposer>& recomposer)
{
    {
        std::lock_guard<std::mutex> guard(RecomposerPending().lock);
        if (RecomposerPending().prepared)
        {
            recomposer = RecomposerPending().prepared;
            return;
        }
    }
    CRefcountPtr<ImageRecomposer> made(new ImageRecomposer);
    std::lock_guard<std::mutex> guard(RecomposerPending().lock);
    // The lock was free during construction, so another thread may have stored its own by now. The
    // first one stored wins, and both callers get it.
    if (!RecomposerPending().prepared)
        RecomposerPending().prepared = made;
    recomposer = RecomposerPending().prepared;
}

void ForgetPreparedRecomposer(ImageRecomposer* recomposer)
{
    std::lock_guard<std::mutex> guard(RecomposerPending().lock);
    // Only the given recomposer is forgotten; a different one prepared in the meantime stays.
    if (recomposer && RecomposerPending().prepared == recomposer)
        RecomposerPending().prepared = nullptr;
}

// The plain pointer adds no reference, so it is good only while someone else holds the recomposer.
ImageRecomposer* GetRecomposerUnderConstruction()
{
    std::lock_guard<std::mutex> guard(RecomposerPending().lock);
    return RecomposerPending().underConstruction;
}

// Takes the devices the conditions need, activates the conditions and records it all in the
// monitor. The monitor is filled last, so a start that throws leaves it empty and can be repeated.
// A nonzero start marks the automatic start.
void StartImageRecomposer(RecomposerMonitor& monitor, int start, ThermoDoc* document)
{
    if (monitor.recomposer)
        throw new CCustomException("Recomposer monitor is already running.");
    CRefcountPtr<ImageRecomposer> recomposer;
    RealtimeSupply* supply = document ? document->GetRealtimeSupply() : nullptr;
    // The supply's own recomposer comes first, because activating another would not affect the
    // frames this supply composes.
    if (supply && supply->GetRecomposer())
        recomposer = supply->GetRecomposer();
    else
        PrepareRecomposer(recomposer);
    // A disabled composition is no error: the monitor stays empty, and a later stop has nothing to
    // do.
    if (!recomposer->IsEnabled())
        return;

    ProcessControlMode& mode = ProcessControlMode::Instance();
    // The handles hold the devices until Detach passes them to the monitor after a successful
    // activation.
    DAQDeviceHandle daq;
    PTZDeviceHandle ptz;
    {
        // Devices are requested only when some condition uses them; otherwise the handles stay
        // empty.
        const CRefcountPtr<ActionConditionSelfSet> conditions = recomposer->GetConditionSet();
        const ActionConditionSet& set = *conditions->ConditionSet();
        // The automatic start runs unattended: a device that is gone is logged and left out (the
        // conditions on it are undefined) rather than waited for under a box nobody closes.
        if (set.CheckTraitPresent(e_ActionTraitDAQInputs) && start != 0)
            LeaseDAQDeviceUnattended(daq.Device(), true, false, "Image composition");
        else if (set.CheckTraitPresent(e_ActionTraitDAQInputs))
            mode.AcquireDAQDevice(false, true, false, daq.Device());
        if (set.CheckTraitPresent(e_ActionTraitPTZDevice) && start != 0)
            LeasePTZDeviceUnattended(ptz.Device(), "Image composition");
        else if (set.CheckTraitPresent(e_ActionTraitPTZDevice))
            mode.ConnectPTZDevice(false, ptz.Device());
    }
    recomposer->ActivateConditions(daq.Device(), ptz.Device());
    // Images shown before the conditions became active are dropped, so a panel with a condition
    // stays blank until the condition first holds.
    recomposer->ResetOutput();

    monitor.recomposer = recomposer;
    monitor.daq = daq.Detach();
    monitor.ptz = ptz.Detach();
    SystemLog::Instance().AddInfo(TranslateText("QV001849", "Image compositing started."), RecomposerUtcNow());
}

// Reports a failure in the system log instead of throwing. True also comes back when composition
// is disabled, since the start then returns without an error.
bool AutoStartImageRecomposer(RecomposerMonitor& monitor, ThermoDoc* document)
{
    CString error;
    try
    {
        StartImageRecomposer(monitor, 1, document);
        return true;
    }
    catch (CException* e)
    {
        error = RecomposerExceptionText(e);
        e->Delete();
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    CString text;
    text.Format(TranslateText("QV001848", "Image composition auto-start failed. Error:\n'%s'").GetString(),
                error.GetString());
    SystemLog::Instance().AddError(text, RecomposerUtcNow());
    return false;
}

void StopImageRecomposer(RecomposerMonitor& monitor)
{
    if (!monitor.recomposer)
        return;
    // This reference keeps the recomposer alive while the prepared holder and the monitor let go
    // of theirs.
    CRefcountPtr<ImageRecomposer> recomposer = monitor.recomposer;
    ForgetPreparedRecomposer(recomposer);
    // The conditions work on the devices, so they are deactivated before the devices are released
    // below.
    recomposer->DeactivateConditions();
    monitor.recomposer = nullptr;
    ProcessControlMode& mode = ProcessControlMode::Instance();
    if (monitor.daq)
        mode.ReleaseDAQDevice(monitor.daq);
    if (monitor.ptz)
        mode.ReleasePTZDevice(monitor.ptz);
    monitor.daq = nullptr;
    monitor.ptz = nullptr;
    SystemLog::Instance().AddInfo(TranslateText("QV001850", "Image compositing stopped."), RecomposerUtcNow());
}

// Gives the recomposer only when no process control is running or blocked from starting, and the
// last created document is acquiring live. Each missing link yields null.
ImageRecomposer* GetActiveImageRecomposer()
{
    // Checked first, so that asking does not create the instance.
    if (ProcessControlMode::HasInstance())
    {
        const ProcessControlMode& mode = ProcessControlMode::Instance();
        if (mode.IsRunning() || !mode.CanStart())
            return nullptr;
    }
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    RealtimeSupply* supply = document ? document->GetRealtimeSupply() : nullptr;
    if (!supply || !supply->IsAcquiring() || !supply->IsLive())
        return nullptr;
    ImageRecomposer* recomposer = supply->GetRecomposer();
    // Until a first frame has arrived there are no known cameras to work with, so null is
    // returned.
    return recomposer && recomposer->HasSourceFrame() ? recomposer : nullptr;
}
} // namespace quarnet
