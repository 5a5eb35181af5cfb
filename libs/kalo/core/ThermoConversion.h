#pragma once
// The temperature plane of a thermogram as its image type converted it. Opening a picture
// converts its pixels once (CThermo::AllocTemps); the document's first correction run then applies
// the image's own values, and converting the whole image again would change nothing. CThermo's
// Calculate skips that one repeat while every input of the conversion (the correction values, the
// unit, the pixel buffers) is bit for bit what it was and nothing has written the plane since.

#include <cstddef>

namespace quarnet
{
class CThermo;

// Says that m_temperatures holds the conversion of the pixels under the values the thermogram
// holds now (AllocTemps says so itself): the next whole-image recalculation into the plane is
// skipped when nothing changed. Nothing is kept for a thermogram with a per-pixel plane.
void KeepThermoConversion(const CThermo* thermo);

// Whoever writes m_temperatures other than through CThermo::Calculate says so, so that the next
// whole-image recalculation runs in full. Freeing or replacing the pixels and resetting the
// histograms say so too.
void ForgetThermoConversion(const CThermo* thermo);

// Copies a plane of n values (a temperature plane into another) in blocks on every core: one core
// alone cannot move a plane of a large frame as fast as the memory takes it.
void CopyValuePlane(const double* from, double* to, size_t n);
} // namespace quarnet
