#pragma once
// The pictures of the organiser's commands on its bars and in its menus: each a small drawing in a
// square of 16 units, drawn smooth at the size of the strip it goes into (16, 24 or 32 pixels).

#include "afx/Resource.h"
#include "win/Types.h"

#include <vector>

namespace quarnet
{
// The pictures of the view switches, which have no command id of their own in the strips.
inline constexpr UINT kOrganizerViewPicture = 32798;
inline constexpr UINT kAnalyzerViewPicture = 32799;

// A strip of the commands' pictures side by side, one size x size cell each; an id without a
// picture (0) leaves its cell clear.
afx::ImageResource CommandPictureStrip(int size, const std::vector<UINT>& pictures);

// Whether a command has a picture of its own.
bool HasCommandPicture(UINT id);
} // namespace quarnet
