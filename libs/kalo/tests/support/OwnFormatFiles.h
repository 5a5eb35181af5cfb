#pragma once
// Synthesized files of the library's own formats that it only reads or whose layout tests must
// control byte by byte: emissivity maps (versions 1 and 2, with region records) and compositions.
// The tests use these writers (the sample-file tool in tools/ carries its own).

#include "kalo/core/Thermo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quarnet::test
{

// Registers the test types with the universal and super frame formats (RegisterTestTypes(true)),
// then the composition, emissivity map and grey-scale types with their cameras, as the library's
// registration will; later calls do nothing. Call before the first type lookup of the process.
void RegisterOwnFormatTypes();

// Region records of emissivity maps: shape 8 rectangle, 9 ellipse, 10 circle, 11 polygon.
constexpr int kRegionRectangle = 8;
constexpr int kRegionEllipse = 9;
constexpr int kRegionCircle = 10;
constexpr int kRegionPolygon = 11;
std::vector<uint8_t> RegionRecord(int shape, int left, int top, int right, int bottom);
// A polygon record; withTrailer adds the 4 bytes a writer puts after the points.
std::vector<uint8_t> PolygonRecord(int left, int top, int right, int bottom, const std::vector<POINT>& points,
                                   bool withTrailer = true);

// "EMIS_MAP_2": an empty region writes region size -1; a background layer when given.
std::vector<uint8_t> EmisMapV2(int32_t imageType, int32_t width, int32_t height, const std::vector<uint8_t>& region,
                               const std::vector<uint16_t>& values, const std::vector<uint16_t>& background = {});
// "EMIS_MAP": the size comes from the image type's default camera.
std::vector<uint8_t> EmisMapV1(int32_t imageType, const std::vector<uint8_t>& region,
                               const std::vector<double>& values);

// One component of a composition file.
struct CompositionPart
{
    int32_t left = 0;
    int32_t top = 0;
    const CThermo* thermo = nullptr; // kept in the universal stream form
};
// A composition file: the canvas size, the parts in order, and the header records of header
// (when given) as its "imageinfo".
std::vector<uint8_t> CompositionFile(int32_t width, int32_t height, const std::vector<CompositionPart>& parts,
                                     const CThermo* header = nullptr);

// A thermogram of the linear test type (Kelvin = raw / 10), raw(x, y) = base + stepX x + stepY y.
CRefcountPtr<CThermo> LinearThermo(int width, int height, int base, int stepX = 0, int stepY = 0);

} // namespace quarnet::test
