// The tools of the set, created in the order of the tool table.
#include "korvalis/document/AnaToolCreating.h"
#include "korvalis/document/AnaToolDelta.h"
#include "korvalis/document/AnaToolSet.h"
#include "korvalis/document/AnaToolZoom.h"

namespace quarnet
{
void AnaToolSet::CreateTools()
{
    m_tools.push_back(std::make_unique<AnaToolSelect>());
    m_tools.push_back(std::make_unique<AnaToolDelta>());
    m_tools.push_back(std::make_unique<AnaToolZoom>());
    m_tools.push_back(std::make_unique<AnaToolCreating>(33517, 0)); // clip rectangle
    m_tools.push_back(std::make_unique<AnaToolCreating>(33518, 1)); // spot
    // The polyline tool comes before the free line, as the polygon before the rectangle.
    static constexpr struct
    {
        UINT kind;
        int objectType;
    } kLines[] = {{33, 4}, {30, 3}, {31, 5}, {32, 6}};
    for (const auto& line : kLines)
        m_tools.push_back(std::make_unique<AnaToolCreatingLine>(line.kind, line.objectType));
    m_tools.push_back(std::make_unique<AnaToolCreating>(34, 2)); // cross line
    static constexpr struct
    {
        UINT kind;
        int objectType;
    } kOthers[] = {{41, 11}, {38, 8},  {39, 9},   {40, 10},  {43, 12},  {44, 13},  {45, 14},
                   {46, 15}, {47, 16}, {222, 17}, {225, 18}, {226, 19}, {228, 20}};
    for (const auto& other : kOthers)
        m_tools.push_back(std::make_unique<AnaToolCreating>(other.kind, other.objectType));
}
} // namespace quarnet
