#pragma once
// The organiser's resources: menu and accelerator table 128, the frame's icon and title 128, the
// icon strips 151 to 153 of the main frame's 45 commands and the status texts.

#include "win/Types.h"

#include <vector>

namespace quarnet
{
inline constexpr UINT kOlvexMainResource = 128;
// The data organiser view's menu and accelerator table.
inline constexpr UINT kExploreViewResource = 134;
inline constexpr UINT kExploreViewAccelerators = 144;
// The analyser view: its menu and accelerators (139), the analysis frame's accelerators (145) and the icon strips of
// its commands (154 to 156: 32, 24 and 16 pixels) and tools (157: 16, 158: 24 pixels).
inline constexpr UINT kAnalyzerViewResource = 139;
inline constexpr UINT kAnalysisFrameAccelerators = 145;
inline constexpr UINT kAnalyzerIcons32 = 154, kAnalyzerIcons24 = 155, kAnalyzerIcons16 = 156;
inline constexpr UINT kAnalyzerToolIcons16 = 157, kAnalyzerToolIcons24 = 158;
// The commands of the analyser's icon strips: twelve in 154 to 156, 21 places in 157 and 158 (0
// for an empty place).
const std::vector<UINT>& AnalyzerIconIds();
const std::vector<UINT>& AnalyzerToolIconIds();

// The icon strips: 24 × 24, 16 × 16 and 32 × 32.
inline constexpr UINT kIcons24 = 151;
inline constexpr UINT kIcons16 = 152;
inline constexpr UINT kIcons32 = 153;
// The status bar's progress indicator text.
inline constexpr UINT kProgressIndicator = 143;

// The command of each of the 45 places of the icon strips; the view-switch places hold 0.
const std::vector<UINT>& MainFrameIconIds();

// Registers the resources once.
void RegisterOlvexResources();
} // namespace quarnet
