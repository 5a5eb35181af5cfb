#pragma once
// The mouse tools of the thermogram view and their groups (the tool buttons of the image window's
// bar). One tool is active at a time; each group remembers the tool last chosen in it, which its
// button shows and which a click on the group's button selects again.

#include "win/Types.h"

#include <functional>
#include <vector>

namespace quarnet
{
class AnaToolSet
{
public:
    // Command ids of the tool groups.
    enum : UINT
    {
        GroupSelect = 33509,
        GroupSpots = 33510,
        GroupLines = 33511,
        GroupAreas = 33512,
        GroupRulers = 33513,
        GroupDrawings = 33514
    };
    // The selection tool every group click falls back to.
    static constexpr UINT kSelectionTool = 42;

    struct Group
    {
        UINT id = 0;
        std::vector<UINT> tools; // in their menu order
        UINT chosen = 0;         // the tool last chosen in the group
    };

    // The command state of a tool or group button.
    struct CommandState
    {
        bool enabled = true;
        bool checked = false;
        bool operator==(const CommandState&) const = default;
    };

    // The six standard groups with the selection tool active.
    AnaToolSet();

    // Whether a tool has this command id (group ids are not tools).
    bool FindTool(UINT id) const;
    bool IsGroup(UINT id) const { return FindGroup(id) != nullptr; }
    const Group* FindGroup(UINT id) const;
    // The group that holds the tool, or null.
    const Group* FindGroupOfTool(UINT toolId) const;
    const std::vector<Group>& GetGroups() const { return m_groups; }

    // Makes the tool active and the chosen tool of its group; false (nothing changed) for an id that
    // is no tool.
    bool SelectTool(UINT id);
    UINT GetActiveTool() const { return m_active; }
    // The group of the active tool (0 for none) and its chosen tool.
    UINT GetActiveGroup() const;
    UINT GetChosenTool(UINT groupId) const;

    // A click on a group's button: the selection tool when the group is already active, otherwise
    // the group's chosen tool. False for an id that is no group.
    bool OnGroupCommand(UINT groupId);
    // The checked and enabled state of the button or menu item of a tool or group id.
    CommandState GetCommandState(UINT id) const;

    // The on-image profile state of the line tools.
    bool GetProfileState() const { return m_profiles; }
    // Toggles it; the new state. Turning profiles on selects the line group.
    bool ToggleProfileState();

    // Called after every change of the active tool (the frame updates the group buttons).
    void SetOnToolChanged(std::function<void(UINT activeTool, UINT activeGroup)> callback)
    {
        m_onChanged = std::move(callback);
    }

private:
    std::vector<Group> m_groups;
    UINT m_active = kSelectionTool;
    bool m_profiles = false;
    std::function<void(UINT, UINT)> m_onChanged;
};
} // namespace quarnet
