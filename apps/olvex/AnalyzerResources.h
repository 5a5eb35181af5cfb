#pragma once
// The analyser view's resources: its menu and accelerators (139), the analysis frame's accelerators
// (145) and the icon strips of its commands (154 to 156: 32, 24 and 16 pixels) and tools (157: 16,
// 158: 24 pixels).

#include "win/Types.h"

#include <vector>

namespace quarnet
{
inline constexpr UINT kAnalyzerViewResource = 139;
inline constexpr UINT kAnalysisFrameAccelerators = 145;
inline constexpr UINT kAnalyzerIcons32 = 154, kAnalyzerIcons24 = 155, kAnalyzerIcons16 = 156;
inline constexpr UINT kAnalyzerToolIcons16 = 157, kAnalyzerToolIcons24 = 158;

// The commands of the strips: twelve in 154 to 156, 21 places in 157 and 158 (0 for an empty one).
const std::vector<UINT>& AnalyzerIconIds();
const std::vector<UINT>& AnalyzerToolIconIds();

// Registers them once.
void RegisterAnalyzerResources();
} // namespace quarnet
