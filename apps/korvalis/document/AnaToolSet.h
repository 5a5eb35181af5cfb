#pragma once
// The mouse tools of a thermogram frame: one tool of each kind, exactly one of them current, and the
// six tool groups behind the split buttons of the frame's bar. Each group remembers the tool last
// chosen from it, which its button shows and selects again.

#include "win/Types.h"

#include <memory>
#include <vector>

namespace quarnet
{
class AnaTool;
class AnaToolSet;
class ThermoView;

class AnaToolGroup
{
public:
    explicit AnaToolGroup(UINT lastKind) : m_lastKind(lastKind) {}
    virtual ~AnaToolGroup() = default;

    // The command id of the group's button.
    virtual UINT GetCommandId() const = 0;
    virtual bool Contains(UINT kind) const = 0;
    // The position of the group's drop-down in the tool-group menu.
    virtual int GetMenuIndex() const = 0;
    // The group becomes current.
    virtual void OnActivate(AnaToolSet& set);

    UINT GetLastKind() const { return m_lastKind; }
    void SetLastKind(UINT kind) { m_lastKind = kind; }

private:
    UINT m_lastKind;
};

class AnaToolGroupSelect : public AnaToolGroup
{
public:
    static constexpr UINT kCommandId = 33509;
    AnaToolGroupSelect();
    UINT GetCommandId() const override { return kCommandId; }
    bool Contains(UINT kind) const override;
    int GetMenuIndex() const override { return 0; }
};

class AnaToolGroupSpot : public AnaToolGroup
{
public:
    static constexpr UINT kCommandId = 33510;
    AnaToolGroupSpot();
    UINT GetCommandId() const override { return kCommandId; }
    bool Contains(UINT kind) const override;
    int GetMenuIndex() const override { return 1; }
};

class AnaToolGroupProfile : public AnaToolGroup
{
public:
    static constexpr UINT kCommandId = 33511;
    AnaToolGroupProfile();
    UINT GetCommandId() const override { return kCommandId; }
    bool Contains(UINT kind) const override;
    int GetMenuIndex() const override { return 2; }

    // Whether new line objects show their profile on the image.
    bool GetOnImageProfiles() const { return m_onImageProfiles != 0; }
    void SetOnImageProfiles(bool on) { m_onImageProfiles = on ? 1 : 0; }

private:
    int m_onImageProfiles = 0;
};

class AnaToolGroupHistogram : public AnaToolGroup
{
public:
    static constexpr UINT kCommandId = 33512;
    AnaToolGroupHistogram();
    UINT GetCommandId() const override { return kCommandId; }
    bool Contains(UINT kind) const override;
    int GetMenuIndex() const override { return 3; }
};

class AnaToolGroupMeasure : public AnaToolGroup
{
public:
    static constexpr UINT kCommandId = 33513;
    AnaToolGroupMeasure();
    UINT GetCommandId() const override { return kCommandId; }
    bool Contains(UINT kind) const override;
    int GetMenuIndex() const override { return 4; }
};

class AnaToolGroupDraw : public AnaToolGroup
{
public:
    static constexpr UINT kCommandId = 33514;
    AnaToolGroupDraw();
    UINT GetCommandId() const override { return kCommandId; }
    bool Contains(UINT kind) const override;
    int GetMenuIndex() const override { return 5; }
};

class AnaToolSet
{
public:
    // The kind of the selection tool, which every group button falls back to.
    static constexpr UINT kSelectionTool = 42;

    // Creates every tool (the selection tool current) and the six groups (the selection group
    // current).
    AnaToolSet();
    ~AnaToolSet();
    AnaToolSet(const AnaToolSet&) = delete;
    AnaToolSet& operator=(const AnaToolSet&) = delete;

    // Attaches every tool to the view, or detaches them with null.
    void SetView(ThermoView* view);

    AnaTool* FindTool(UINT kind) const;
    AnaToolGroup* FindGroup(UINT commandId) const;
    AnaToolGroup* FindGroupOfKind(UINT kind) const;

    // Makes the first tool of the kind current (the current tool stays for an unknown kind; it is
    // told it stops and starts again) and its group the current group, remembering the kind there.
    // Returns the current tool.
    AnaTool* SelectTool(UINT kind);
    // Makes the group current and selects its last kind; an unknown id selects the current group's
    // last kind again.
    void ActivateGroup(UINT commandId);

    AnaTool* GetCurrentTool() const { return m_currentTool; }
    AnaToolGroup* GetCurrentGroup() const { return m_currentGroup; }
    const std::vector<std::unique_ptr<AnaTool>>& GetTools() const { return m_tools; }
    const std::vector<std::unique_ptr<AnaToolGroup>>& GetGroups() const { return m_groups; }

private:
    void CreateTools();

    std::vector<std::unique_ptr<AnaTool>> m_tools;
    std::vector<std::unique_ptr<AnaToolGroup>> m_groups;
    AnaTool* m_currentTool = nullptr;
    AnaToolGroup* m_currentGroup = nullptr;
};
} // namespace quarnet
