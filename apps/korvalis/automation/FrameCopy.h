#pragma once
// An independent copy of a live frame for the routines that keep a frame beyond its life in the
// acquisition queue (the subtraction routine's subtrahends, the snapshot routine's background
// export): the header and every pixel plane, in memory of the process-wide heap, so the copy owes
// nothing to the live supply's frame pool. A kept copy carries no automation state: a kept frame
// must not hold the automation data of the frame it came from. A copy handed to a script for the
// frame's own moment keeps it, so that the script reads the condition states the frame was
// evaluated with.

#include "basalt/RefCount.h"

namespace quarnet
{
class CThermo;

// Null for a null source or when memory for a plane runs out.
CRefcountPtr<CThermo> CopyFrameWithPixels(const CThermo* source, bool keepAutomationState = false);
} // namespace quarnet
