/*
 * Converts display modes to and from text and numbers, and keeps, drags and stores the viewing
 * angles and zoom. Load starts from the defaults, lets ReadNumber turn unusable values into NaN,
 * and leaves it to Normalize to replace NaN with defaults and clamp the rest. Drag ends in the
 * same Normalize, so both leave a value within its ranges.
 */
#include "kalo3d/Kalo3dScene.h"

#include "basalt/Stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quarnet
{
namespace
{
// A number of any numeric kind; NaN for other kinds (their value is consumed or skipped).
double ReadNumber(IIStream* stream)
{
    int kind = 0;
    const void* data = nullptr;
    int length = 0;
    stream->ReadValue(kind, data, length);
    if (kind == IStream::e_Double && data && length == static_cast<int>(sizeof(double)))
    {
        double value = 0;
        // Copied bytewise, since the stream's buffer need not be aligned for a double.
        std::memcpy(&value, data, sizeof value);
        return value;
    }
    if ((kind == IStream::e_Int || kind == IStream::e_Bool) && data && length == static_cast<int>(sizeof(int)))
    {
        int value = 0;
        std::memcpy(&value, data, sizeof value);
        return value;
    }
    if (kind == IStream::e_Composite)
    {
        // The nested records must be consumed, or the caller's loop would go on inside them
        // instead of at its next field.
        CString name;
        while (stream->BeginRecordIn(name))
            stream->SkipRecord();
    }
    return std::nan("");
}
} // namespace

CString ToString(e_Kalo3dDisplayMode mode)
{
    switch (mode)
    {
    case e_Kalo3dLattice:
        return "lattice";
    case e_Kalo3dDots:
        return "dots";
    default:
        return "surface";
    }
}

e_Kalo3dDisplayMode Kalo3dDisplayModeFromString(const CString& text)
{
    // Compares with ToString's own texts, so reading cannot drift from writing; a new mode must be
    // added to this list.
    for (e_Kalo3dDisplayMode mode : {e_Kalo3dSurface, e_Kalo3dLattice, e_Kalo3dDots})
        if (text.CompareNoCase(ToString(mode)) == 0)
            return mode;
    return e_Kalo3dSurface;
}

e_Kalo3dDisplayMode Kalo3dDisplayModeFromInt(int value)
{
    return value >= e_Kalo3dSurface && value <= e_Kalo3dDots ? static_cast<e_Kalo3dDisplayMode>(value)
                                                              : e_Kalo3dSurface;
}

void Kalo3dSceneOrientation::Normalize()
{
    turn = std::isfinite(turn) ? std::fmod(turn, 360.0) : kDefaultTurn;
    // fmod keeps the sign, so -30 becomes 330. A tiny negative turn can round up to exactly 360,
    // which the next check makes 0.
    if (turn < 0)
        turn += 360.0;
    if (turn >= 360.0)
        turn = 0;
    tilt = std::isfinite(tilt) ? std::clamp(tilt, kMinTilt, kMaxTilt) : kDefaultTilt;
    zoom = std::isfinite(zoom) ? std::clamp(zoom, kMinZoom, kMaxZoom) : 1.0;
}

void Kalo3dSceneOrientation::Drag(int dx, int dy)
{
    turn += dx * 0.5;
    tilt += dy * 0.5;
    Normalize();
}

void Kalo3dSceneOrientation::Save(IOStream* stream) const
{
    // Writes the value alone; the caller has already begun the record and named it.
    stream->BeginCompositeOut();
    stream->BeginRecordOut("turn");
    stream->WriteDbl(turn);
    stream->BeginRecordOut("tilt");
    stream->WriteDbl(tilt);
    stream->BeginRecordOut("zoom");
    stream->WriteDbl(zoom);
    stream->EndCompositeOut();
}

void Kalo3dSceneOrientation::Load(IIStream* stream)
{
    *this = Kalo3dSceneOrientation{};
    int kind = 0;
    const void* data = nullptr;
    int length = 0;
    stream->ReadValue(kind, data, length);
    if (kind != IStream::e_Composite)
        return; // a bare value: the defaults
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "turn")
            turn = ReadNumber(stream);
        else if (name == "tilt")
            tilt = ReadNumber(stream);
        else if (name == "zoom")
            zoom = ReadNumber(stream);
        else
            stream->SkipRecord();
    }
    Normalize();
}
} // namespace quarnet
