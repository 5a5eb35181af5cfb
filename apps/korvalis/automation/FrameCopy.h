#pragma once
// An independent copy of a live frame for the routines that keep a frame beyond its life in the
// acquisition queue (the subtraction routine's subtrahends, the snapshot routine's background
// export): the header and every pixel plane, in memory of the process-wide heap, so the copy owes
// nothing to the live supply's frame pool. The copy carries no automation state: a kept frame must
// not hold the automation data of the frame it came from.

#include "basalt/RefCount.h"

namespace quarnet
{
class CThermo;

// Null for a null source or when memory for a plane runs out.
CRefcountPtr<CThermo> CopyFrameWithPixels(const CThermo* source);
} // namespace quarnet
