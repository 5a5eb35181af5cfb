#pragma once
// The tools that make analysis objects (clip rectangle, spot, lines, areas, rulers, measures and
// drawings) as they stand until their object construction lands: each reports its kind and
// otherwise acts as the selection tool.

#include "korvalis/document/AnaToolSelect.h"

namespace quarnet
{
class AnaToolCreating : public AnaToolSelect
{
public:
    // objectType: the type of analysis object the tool makes.
    AnaToolCreating(UINT kind, int objectType) : m_kind(kind), m_objectType(objectType) {}

    UINT GetKind() const override { return m_kind; }
    int GetObjectType() const { return m_objectType; }

private:
    UINT m_kind;
    int m_objectType;
};

// The line tools: new lines show their profile on the image while the profile group's flag is on.
class AnaToolCreatingLine : public AnaToolCreating
{
public:
    using AnaToolCreating::AnaToolCreating;
    bool GetOnImageProfiles() const { return m_onImageProfiles != 0; }
    void SetOnImageProfiles(bool on) { m_onImageProfiles = on ? 1 : 0; }

private:
    int m_onImageProfiles = 0;
};
} // namespace quarnet
