/*
 * Copies the open or closed state of captioned panes out of a container, puts it back later, and
 * converts it to and from one line of text. The container is read in the constructor and changed
 * in Apply; Save and Load work on the stored pairs alone. Load takes what Save wrote, provided
 * both states carry the same name.
 */
#include "basalt/RolloutState.h"

#include "basalt/RolloutContainer.h"

#include <charconv>
#include <string>
#include <string_view>

namespace quarnet
{
CRolloutState::CRolloutState(const CString& name, const CRolloutContainer& container) : m_name(name)
{
    for (int i = 0; i < container.GetPaneCount(); ++i)
    {
        const int id = container.GetPaneId(i);
        if (container.GetPaneStyle(id) & CRolloutContainer::kPaneCaption)
            m_panes.emplace_back(id, container.IsPaneExpanded(id) != FALSE);
    }
}

void CRolloutState::Apply(CRolloutContainer& container) const
{
    for (const auto& [id, expanded] : m_panes)
        if (container.GetPaneWindow(id))
            container.ExpandPane(id, expanded ? TRUE : FALSE);
}

CString CRolloutState::Save() const
{
    std::string text(static_cast<const char*>(m_name));
    for (const auto& [id, expanded] : m_panes)
        text += " " + std::to_string(id) + (expanded ? ":1" : ":0");
    return CString(text.c_str());
}

BOOL CRolloutState::Load(const CString& text)
{
    std::string_view rest(static_cast<const char*>(text));
    const std::string_view name(static_cast<const char*>(m_name));
    // The name must end the text or be followed by a space, so a state named "Tools" refuses
    // "Tools2 5:1".
    if (rest.substr(0, name.size()) != name || (rest.size() > name.size() && rest[name.size()] != ' '))
        return FALSE;
    rest.remove_prefix(name.size());
    std::vector<std::pair<int, bool>> panes;
    while (!rest.empty())
    {
        if (rest.front() != ' ')
            return FALSE;
        rest.remove_prefix(1);
        const size_t end = rest.find(' ');
        const std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        int id = 0;
        const auto [ptr, ec] = std::from_chars(entry.data(), entry.data() + entry.size(), id);
        // from_chars stops behind the number, so "12:1" gives id 12 and flag ":1". Comparing the
        // whole remainder refuses "12:1x".
        const std::string_view flag(ptr, static_cast<size_t>(entry.data() + entry.size() - ptr));
        if (ec != std::errc() || (flag != ":0" && flag != ":1"))
            return FALSE;
        panes.emplace_back(id, flag == ":1");
    }
    m_panes = std::move(panes);
    return TRUE;
}
} // namespace quarnet
