#pragma once
// An Avio thermogram (IRI and TVS8500 types) kept inside a document stream: one composite of named
// records carrying the camera, the size, the radiometric parameters, both polynomials, the display
// limits and the raw pixels.

#include <cstdint>

namespace quarnet
{

class CThermo;
class IIStream;
class IOStream;

// Fills the thermogram from the composite at the stream's position; the caller has set the type
// id (and a camera a composite without one keeps). validityPreset adds presence flags to those of
// emissivity and reflected temperature. Throws the archive exception (badIndex, naming the stream)
// on a record that breaks the composite.
void LoadAvioStreamRecords(CThermo* thermo, IIStream* stream, bool readPixels, uint32_t validityPreset);

// Writes the composite; temperatures (optional) are one per pixel in rows of width, current unit.
void SaveAvioStreamRecords(const CThermo* thermo, IOStream* stream, const double* temperatures);

} // namespace quarnet
