#pragma once
// Start-up of the imaging library's proprietary part (its vendor-specific enhancements). Nothing of
// it exists on this system beyond the call, which is recorded (CallTrace.h).

namespace quarnet
{
void KaloProprietaryInit();
} // namespace quarnet
