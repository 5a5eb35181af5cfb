/*
 * Compares, stores and rescales the rectangle and free fields of a window. Save and Load are
 * mirror images: Save leaves out numbers that are 0, and Load starts from an all-zero record, so a
 * missing key reads back as 0. Load checks a rectangle before it reaches position. Rescaling is a
 * separate step, which the caller makes with the DPI the place was stored at.
 */
#include "korvalis/shell/WindowPlaceInfo.h"

#include "basalt/ScreenDPIInfo.h"
#include "basalt/Stream.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace quarnet
{
namespace
{
// Shifts an unsigned copy, so negative values are stored the same way on any machine: -2 becomes
// FE FF FF FF.
void PutLE(unsigned char* out, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    out[0] = static_cast<unsigned char>(v);
    out[1] = static_cast<unsigned char>(v >> 8);
    out[2] = static_cast<unsigned char>(v >> 16);
    out[3] = static_cast<unsigned char>(v >> 24);
}

// Each byte is widened to unsigned before the shift; a byte of 128 or more shifted by 24 as an int
// would reach the sign bit.
int32_t GetLE(const unsigned char* in)
{
    const uint32_t v = static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                       (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
    return static_cast<int32_t>(v);
}

// Takes doubles so that the difference of two far-apart int32 values cannot overflow.
double AbsDiff(double a, double b)
{
    return std::fabs(a - b);
}

bool Sane(int32_t v)
{
    return v >= -WindowPlaceInfo::MaxCoordinate && v <= WindowPlaceInfo::MaxCoordinate;
}

// Multiplies before dividing, so only the final result is truncated, toward zero: 101 from 96 to
// 144 DPI gives 151, and -101 gives -151. Results beyond LONG are clamped. stored must not be 0.
LONG Scaled(LONG coordinate, int current, int stored)
{
    // 64-bit product: coordinates times a DPI can exceed 32 bits.
    const long long v = static_cast<long long>(current) * coordinate / stored;
    if (v > std::numeric_limits<LONG>::max())
        return std::numeric_limits<LONG>::max();
    if (v < std::numeric_limits<LONG>::min())
        return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(v);
}
} // namespace

// Coordinates and free fields weigh the same: left 10 against 30 and top 5 against 0, all else
// equal, give 25.
double WindowPlaceInfo::Distance(const WindowPlaceInfo& o) const
{
    return AbsDiff(position.left, o.position.left) + AbsDiff(position.top, o.position.top) +
           AbsDiff(position.right, o.position.right) + AbsDiff(position.bottom, o.position.bottom) +
           AbsDiff(nParam1, o.nParam1) + AbsDiff(nParam2, o.nParam2) + AbsDiff(dParam1, o.dParam1) +
           AbsDiff(dParam2, o.dParam2) + AbsDiff(dParam3, o.dParam3);
}

bool WindowPlaceInfo::IsBefore(const WindowPlaceInfo& o) const
{
    return position.top < o.position.top || (position.top == o.position.top && position.left < o.position.left);
}

void WindowPlaceInfo::Save(IOStream* stream) const
{
    unsigned char bytes[16];
    PutLE(bytes, position.left);
    PutLE(bytes + 4, position.top);
    PutLE(bytes + 8, position.right);
    PutLE(bytes + 12, position.bottom);
    stream->BeginRecordOut("position");
    stream->WriteBin(bytes, sizeof bytes);
    // A NaN compares unequal to 0 and is written.
    const auto writeDouble = [stream](const char* key, double v)
    {
        if (v != 0.0)
        {
            stream->BeginRecordOut(key);
            stream->WriteDbl(v);
        }
    };
    const auto writeInt = [stream](const char* key, int32_t v)
    {
        if (v != 0)
        {
            stream->BeginRecordOut(key);
            stream->WriteInt(v);
        }
    };
    writeDouble("dParam1", dParam1);
    writeDouble("dParam2", dParam2);
    writeDouble("dParam3", dParam3);
    writeInt("nParam1", nParam1);
    writeInt("nParam2", nParam2);
    writeInt("FlagsParam", FlagsParam);
}

// The caller has already entered the composite. A key that occurs twice keeps its last value.
void WindowPlaceInfo::Load(IIStream* stream)
{
    *this = WindowPlaceInfo();
    CString key;
    while (stream->BeginRecordIn(key))
    {
        if (key == "position")
        {
            const void* data = nullptr;
            int length = 0;
            stream->ReadBin(data, length);
            // Length and pointer are checked before GetLE touches the bytes.
            stream->Check(length == 16 && data != nullptr);
            const auto* b = static_cast<const unsigned char*>(data);
            const RECT r{GetLE(b), GetLE(b + 4), GetLE(b + 8), GetLE(b + 12)};
            // Empty rectangles pass, inverted ones do not.
            stream->Check(Sane(r.left) && Sane(r.top) && Sane(r.right) && Sane(r.bottom) && r.left <= r.right &&
                          r.top <= r.bottom);
            position = r;
        }
        else if (key == "dParam1")
            dParam1 = stream->ReadDbl();
        else if (key == "dParam2")
            dParam2 = stream->ReadDbl();
        else if (key == "dParam3")
            dParam3 = stream->ReadDbl();
        else if (key == "nParam1")
            nParam1 = stream->ReadInt();
        else if (key == "nParam2")
            nParam2 = stream->ReadInt();
        else if (key == "FlagsParam")
            FlagsParam = stream->ReadInt();
        else
            stream->SkipRecord();
    }
}

void WindowPlaceInfo::ScaleToScreenDPI(int storedDpi)
{
    // A DPI read from a file may be 0 or negative: such a file counts as written at 96 DPI.
    const int stored = storedDpi > 0 ? storedDpi : 96;
    const CScreenDPIInfo& screen = CScreenDPIInfo::Instance();
    // Horizontal and vertical DPI may differ. The results replace the coordinates, so a second
    // call would scale them again.
    position.left = Scaled(position.left, screen.GetDPIX(), stored);
    position.right = Scaled(position.right, screen.GetDPIX(), stored);
    position.top = Scaled(position.top, screen.GetDPIY(), stored);
    position.bottom = Scaled(position.bottom, screen.GetDPIY(), stored);
}
} // namespace quarnet
