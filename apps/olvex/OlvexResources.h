#pragma once
// The organiser's resources: menu and accelerator table 128, the frame's icon and title 128, the
// icon strips 151 to 153 of the main frame's 45 commands and the status texts.

#include "afx/Resource.h"
#include "win/Types.h"

#include <vector>

namespace quarnet
{
inline constexpr UINT kOlvexMainResource = 128;
// The data organiser view's menu and accelerator table.
inline constexpr UINT kExploreViewResource = 134;
inline constexpr UINT kExploreViewAccelerators = 144;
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
