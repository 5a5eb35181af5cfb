#pragma once
// Which panes of a rollout container are open, kept under a name so that an owner can store it
// and give it back later. The stored form is one line of text: the name, then "id:0" or "id:1"
// per captioned pane. A text that is not such a line is refused as a whole.

#include "win/String.h"

#include <utility>
#include <vector>

namespace quarnet
{
class CRolloutContainer;

class CRolloutState
{
public:
    explicit CRolloutState(const CString& name) : m_name(name) {}
    // The state of a container's captioned panes.
    CRolloutState(const CString& name, const CRolloutContainer& container);

    const CString& GetName() const { return m_name; }
    const std::vector<std::pair<int, bool>>& GetPanes() const { return m_panes; }

    // Opens and closes the container's panes as stored; panes it does not know are left alone.
    void Apply(CRolloutContainer& container) const;

    CString Save() const;
    // FALSE (and the state unchanged) for a text of another name or a damaged one.
    BOOL Load(const CString& text);

private:
    CString m_name;
    std::vector<std::pair<int, bool>> m_panes;
};
} // namespace quarnet
