#pragma once
// The software renderer of the 3D view: a field of temperatures becomes a mesh whose heights and
// colours follow the palette scale's range, seen from the scene orientation with a parallel
// projection and drawn far to near (depth-sorted) as filled surface, lattice lines or dots. No
// graphics device is needed, so the same picture comes out on screen, in files and in tests.

#include "kalo3d/Kalo3dScene.h"
#include "win/Types.h"

#include <cstdint>
#include <vector>

namespace quarnet
{
struct Kalo3dHeightField
{
    // Mesh points across and down; below 2 in either direction nothing is drawn.
    int width = 0;
    int height = 0;
    // Row by row from the image's top; NaN where the image has no value (no mesh there).
    std::vector<float> values;
    // The palette scale's range: the lowest value is the floor and the first palette colour, the
    // highest the top and the last colour; values outside are clamped.
    double rangeMin = 0;
    double rangeMax = 1;
    std::vector<COLORREF> palette;
};

// At most this many mesh points along each side of a field made from an image.
constexpr int kKalo3dMaxMeshSide = 160;

// Draws the field into pixels (width x height, rows top-down, each 0x00RRGGBB) on the background.
// False, with the pixels only cleared to the background, when there is nothing to draw; false and
// no pixels when the size is not positive or too large.
bool Kalo3dRender(const Kalo3dHeightField& field, e_Kalo3dDisplayMode mode, const Kalo3dSceneOrientation& orientation,
                  int width, int height, COLORREF background, std::vector<uint32_t>& pixels);
} // namespace quarnet
