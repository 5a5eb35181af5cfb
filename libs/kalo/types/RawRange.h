#pragma once
// The range of a block of raw pixel values, as a load stores it and a conversion sizes its table.

#include "win/Types.h"

#include <cstddef>

namespace quarnet
{

// The smallest and largest of width x height raw values in rows stride values apart; 0xFFFF and 0
// when there is none.
void FindRawRange(const WORD* raw, size_t stride, int width, int height, WORD* lo, WORD* hi);

} // namespace quarnet
