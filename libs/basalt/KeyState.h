#pragma once
// Whether a modifier key is held now.

namespace quarnet
{
bool IsControlDown();
bool IsShiftDown();
} // namespace quarnet
