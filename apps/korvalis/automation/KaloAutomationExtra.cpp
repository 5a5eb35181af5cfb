#include "korvalis/automation/KaloAutomationExtra.h"

#include "kalo/core/Thermo.h"

namespace quarnet
{
CRefcountPtr<CThermo> SubtrahendImages::Get(int index) const
{
    if (index == -1)
        return common;
    if (index < 0 || static_cast<size_t>(index) >= images.size())
        return {};
    return images[static_cast<size_t>(index)];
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
