/*
 * Builds the tools and tool groups and keeps one tool and one group current. SelectTool does the
 * actual switch: it tells the old tool to stop, looks up the new one, tells it to start, and
 * stores the kind in the group that contains it. ActivateGroup comes from the other side, from a
 * button's command id to the kind stored in its group, and ends in SelectTool as well.
 */
#include "korvalis/document/AnaToolSet.h"

#include "korvalis/document/AnaTool.h"

namespace quarnet
{
void AnaToolGroup::OnActivate(AnaToolSet&) {}

AnaToolGroupSelect::AnaToolGroupSelect() : AnaToolGroup(42) {}
bool AnaToolGroupSelect::Contains(UINT kind) const
{
    return kind == 42 || kind == 33515 || kind == 33516 || kind == 33517;
}

AnaToolGroupSpot::AnaToolGroupSpot() : AnaToolGroup(33518) {}
bool AnaToolGroupSpot::Contains(UINT kind) const
{
    return kind == 33518;
}

AnaToolGroupProfile::AnaToolGroupProfile() : AnaToolGroup(30) {}
bool AnaToolGroupProfile::Contains(UINT kind) const
{
    return kind >= 30 && kind <= 34;
}

AnaToolGroupHistogram::AnaToolGroupHistogram() : AnaToolGroup(38) {}
bool AnaToolGroupHistogram::Contains(UINT kind) const
{
    return kind >= 38 && kind <= 41;
}

AnaToolGroupMeasure::AnaToolGroupMeasure() : AnaToolGroup(43) {}
bool AnaToolGroupMeasure::Contains(UINT kind) const
{
    return kind >= 43 && kind <= 47;
}

AnaToolGroupDraw::AnaToolGroupDraw() : AnaToolGroup(222) {}
bool AnaToolGroupDraw::Contains(UINT kind) const
{
    return kind == 222 || kind == 225 || kind == 226 || kind == 228;
}

AnaToolSet::AnaToolSet()
{
    m_tools.reserve(50);
    m_groups.reserve(20);
    // Must run before front() is read below: the first tool it appends becomes current, though
    // OnActivate is not called for it here.
    CreateTools();
    m_currentTool = m_tools.empty() ? nullptr : m_tools.front().get();
    m_groups.push_back(std::make_unique<AnaToolGroupSelect>());
    m_groups.push_back(std::make_unique<AnaToolGroupSpot>());
    m_groups.push_back(std::make_unique<AnaToolGroupProfile>());
    m_groups.push_back(std::make_unique<AnaToolGroupHistogram>());
    m_groups.push_back(std::make_unique<AnaToolGroupMeasure>());
    m_groups.push_back(std::make_unique<AnaToolGroupDraw>());
    m_currentGroup = m_groups.front().get();
}

AnaToolSet::~AnaToolSet()
{
    // The raw pointers point into the two vectors, so they are reset before the owners free their
    // targets.
    m_currentTool = nullptr;
    m_currentGroup = nullptr;
    m_tools.clear();
    m_groups.clear();
}

void AnaToolSet::SetView(ThermoView* view)
{
    for (const auto& tool : m_tools)
        tool->SetView(view);
}

AnaTool* AnaToolSet::FindTool(UINT kind) const
{
    for (const auto& tool : m_tools)
        if (tool->GetKind() == kind)
            return tool.get();
    return nullptr;
}

AnaToolGroup* AnaToolSet::FindGroup(UINT commandId) const
{
    for (const auto& group : m_groups)
        if (group->GetCommandId() == commandId)
            return group.get();
    return nullptr;
}

AnaToolGroup* AnaToolSet::FindGroupOfKind(UINT kind) const
{
    for (const auto& group : m_groups)
        if (group->Contains(kind))
            return group.get();
    return nullptr;
}

AnaTool* AnaToolSet::SelectTool(UINT kind)
{
    // Runs even when the same tool is chosen again or the kind is unknown, so this stop is matched
    // by the start below.
    if (m_currentTool)
        m_currentTool->OnActivate(false);
    if (AnaTool* tool = FindTool(kind))
        m_currentTool = tool;
    if (m_currentTool)
        m_currentTool->OnActivate(true);
    m_currentGroup = FindGroupOfKind(kind);
    if (m_currentGroup)
    {
        m_currentGroup->SetLastKind(kind);
        m_currentGroup->OnActivate(*this);
    }
    return m_currentTool;
}

void AnaToolSet::ActivateGroup(UINT commandId)
{
    if (AnaToolGroup* group = FindGroup(commandId))
    {
        m_currentGroup = group;
        group->OnActivate(*this);
        // On a fresh set, command 33511 gives kind 30 from the profile group's constructor; after
        // SelectTool(32) the same command gives 32.
        SelectTool(group->GetLastKind());
        return;
    }
    if (m_currentGroup)
        SelectTool(m_currentGroup->GetLastKind());
}
} // namespace quarnet
