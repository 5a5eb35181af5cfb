// The tools of the set, created in the order of the tool-group menu's table.
#include "korvalis/document/AnaTool.h"
#include "korvalis/document/AnaToolSelect.h"
#include "korvalis/document/AnaToolSet.h"

namespace quarnet
{
namespace
{
// Until the real tools are attached: a tool that only reports its kind and consumes nothing.
class KindOnlyTool : public AnaTool
{
public:
    explicit KindOnlyTool(UINT kind) : m_kind(kind) {}
    UINT GetKind() const override { return m_kind; }

private:
    UINT m_kind;
};
} // namespace

void AnaToolSet::CreateTools()
{
    static constexpr UINT kKinds[] = {42, 33515, 33516, 33517, 33518, 33, 30, 31, 32, 34, 41, 38,
                                      39, 40, 43,    44,    45,    46,    47, 222, 225, 226, 228};
    for (UINT kind : kKinds)
        if (kind == AnaToolSelect::kKind)
            m_tools.push_back(std::make_unique<AnaToolSelect>());
        else
            m_tools.push_back(std::make_unique<KindOnlyTool>(kind));
}
} // namespace quarnet
