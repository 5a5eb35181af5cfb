#pragma once
// What the 3D view shows and from where: the display mode (surface, lattice or dots) with its
// stored text, and the scene orientation (turn, tilt and zoom) with its stored record.

#include "win/String.h"

namespace quarnet
{
class IIStream;
class IOStream;

enum e_Kalo3dDisplayMode : int
{
    e_Kalo3dSurface = 0,
    e_Kalo3dLattice = 1,
    e_Kalo3dDots = 2
};

// "surface", "lattice" or "dots"; a value outside the modes gives "surface".
CString ToString(e_Kalo3dDisplayMode mode);
// The mode of a text written by ToString (case ignored); any other text gives the surface mode.
e_Kalo3dDisplayMode Kalo3dDisplayModeFromString(const CString& text);
// The mode of a number, the surface mode for numbers outside the modes.
e_Kalo3dDisplayMode Kalo3dDisplayModeFromInt(int value);

// Where the scene is seen from: turned about the vertical axis (degrees, 0 to below 360), tilted
// down from the horizon (degrees, 5 to 90, 90 looking straight down) and zoomed (0.25 to 4).
struct Kalo3dSceneOrientation
{
    static constexpr double kDefaultTurn = 30.0;
    static constexpr double kDefaultTilt = 35.0;
    static constexpr double kMinTilt = 5.0;
    static constexpr double kMaxTilt = 90.0;
    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 4.0;

    double turn = kDefaultTurn;
    double tilt = kDefaultTilt;
    double zoom = 1.0;

    // Values that are no numbers become the defaults; the others are brought into their ranges.
    void Normalize();
    // Turned by a drag of dx, dy pixels: a pixel is half a degree.
    void Drag(int dx, int dy);

    // The value of the record: a composite of "turn", "tilt" and "zoom".
    void Save(IOStream* stream) const;
    // Reads that value after its record name. A damaged record (no composite, fields of other kinds,
    // values out of range) gives the defaults for what is missing and clamps the rest; records it
    // does not know are skipped.
    void Load(IIStream* stream);

    bool operator==(const Kalo3dSceneOrientation& o) const
    {
        return turn == o.turn && tilt == o.tilt && zoom == o.zoom;
    }
};
} // namespace quarnet
