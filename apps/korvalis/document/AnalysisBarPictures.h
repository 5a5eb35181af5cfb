#pragma once
// The pictures of the thermogram frame's "Analysis" bar: undo and redo, the mouse tools and their
// groups, delete and play sound, drawn here as 16 x 16 images so that no button of the bar is
// empty.

#include "win/Types.h"

#include <vector>

namespace quarnet
{
// The command and tool ids that have a picture, in the order of the pictures in the strip.
const std::vector<UINT>& AnalysisBarPictureIds();
// Registers the strip of 16-pixel pictures as the bitmap resource of that id (once).
void RegisterAnalysisBarPictures(UINT bitmapId);
} // namespace quarnet
