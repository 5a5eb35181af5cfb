/*
 * Attaches the program's automation data to a live frame and reads it back. GetAutomationExtra
 * creates what is missing on the way from frame to automation state to extra data, while
 * FindAutomationExtra and the two queries built on it leave the frame as it is. The subtrahend
 * override held in that data keeps pixel copies, so it does not depend on the frame an image came
 * from.
 */
#include "korvalis/automation/KaloAutomationExtra.h"

#include "kalo/core/CompositeThermo.h"
#include "kalo/core/Thermo.h"
#include "korvalis/automation/FrameCopy.h"

#include <algorithm>

namespace quarnet
{
CRefcountPtr<CThermo> SubtrahendOverride::Get(int index) const
{
    // Tested before the range check, which would otherwise turn -1 into null.
    if (index == -1)
        return common;
    if (index < 0 || static_cast<size_t>(index) >= images.size())
        return {};
    return images[static_cast<size_t>(index)];
}

bool SubtrahendOverride::SetFromFrame(int64_t panel, const CThermo* frame)
{
    if (!frame)
        return false;
    if (panel == -1)
    {
        CRefcountPtr<CThermo> copy = CopyFrameWithPixels(frame);
        if (!copy)
            return false;
        common = copy;
        return true;
    }
    const CompositeThermo composite = CompositeThermo::Of(frame);
    if (panel < 0 || panel >= composite.GetImageCount())
        return false;
    // Cast only after the range test, so a large 64-bit panel is refused instead of being cut down
    // to a valid index.
    const int index = static_cast<int>(panel);
    // The panel's image belongs to the frame, which the queue reuses: the override keeps a copy.
    CRefcountPtr<CThermo> copy = CopyFrameWithPixels(composite.GetImage(index));
    if (!copy)
        return false;
    // The list grows only once the copy exists, so a failed copy leaves its length alone. Panel 2
    // on an empty list gives three entries, with 0 and 1 null.
    if (images.size() <= static_cast<size_t>(index))
        images.resize(static_cast<size_t>(index) + 1);
    images[static_cast<size_t>(index)] = copy;
    return true;
}

bool SubtrahendOverride::IsEmpty() const
{
    // A list that holds nothing but null entries counts as empty, as does a list of length zero.
    return !common &&
           std::all_of(images.begin(), images.end(), [](const CRefcountPtr<CThermo>& image) { return !image; });
}

KaloAutomationExtra* GetAutomationExtra(CThermo* frame)
{
    if (!frame)
        return nullptr;
    KaloAutomationState* state = GetThermoAutomationState(frame);
    if (!state)
    {
        if (frame->m_automationState)
            return nullptr; // a state of another kind: not ours to replace
        CRefcountPtr<KaloAutomationState> created(new KaloAutomationState);
        frame->m_automationState = static_cast<KaloAutomationState*>(created);
        state = created;
    }
    if (!state->GetExtraData())
    {
        CRefcountPtr<KaloAutomationExtra> extra(new KaloAutomationExtra);
        state->SetExtraData(extra);
        return extra;
    }
    return dynamic_cast<KaloAutomationExtra*>(state->GetExtraData());
}

const KaloAutomationExtra* FindAutomationExtra(const CThermo* frame)
{
    const KaloAutomationState* state = GetThermoAutomationState(frame);
    // A state without extra data also ends as null here, because dynamic_cast of a null pointer
    // gives null.
    return state ? dynamic_cast<const KaloAutomationExtra*>(state->GetExtraData()) : nullptr;
}

bool HasAutomationEntries(const CThermo* frame)
{
    const KaloAutomationExtra* extra = FindAutomationExtra(frame);
    return extra && !extra->pendingExecutions.empty();
}

bool AutomationWantsDisplay(const CThermo* frame)
{
    const KaloAutomationExtra* extra = FindAutomationExtra(frame);
    if (!extra)
        return false;
    for (const auto& exe : extra->pendingExecutions)
        if (exe && exe->Requires(KorvalisActionRoutineExe::kRequiresDisplay))
            return true;
    return false;
}
} // namespace quarnet
