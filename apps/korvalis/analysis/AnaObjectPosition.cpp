/*
 * Converts point lists to and from the bytes of a position record, shifting byte by byte so that
 * the stored form does not depend on the machine's byte order. The writer puts out name and value,
 * while the reader expects the name to be consumed already.
 */
#include "korvalis/analysis/AnaObjectPosition.h"

#include "basalt/Stream.h"

#include <cstdint>
#include <cstdlib>

namespace quarnet
{
namespace
{
constexpr int64_t kMaxStoredCoordinate = int64_t(1) << 24;
} // namespace

void WritePositionRecord(IOStream* stream, const std::vector<POINT>& points)
{
    std::vector<uint8_t> bytes(points.size() * 8);
    for (size_t i = 0; i < points.size(); ++i)
    {
        const uint32_t x = static_cast<uint32_t>(points[i].x), y = static_cast<uint32_t>(points[i].y);
        for (int k = 0; k < 4; ++k)
        {
            bytes[i * 8 + k] = static_cast<uint8_t>(x >> (8 * k));
            bytes[i * 8 + 4 + k] = static_cast<uint8_t>(y >> (8 * k));
        }
    }
    stream->BeginRecordOut("position");
    stream->WriteBin(bytes.data(), static_cast<int>(bytes.size()), IOStream::e_PackNone);
}

std::vector<POINT> ReadPositionValue(IIStream* stream)
{
    const void* data = nullptr;
    int length = 0;
    stream->ReadBin(data, length);
    // Tested before any byte is read: length 12 is refused, 16 gives two points, and 0 gives an
    // empty list even with a null pointer.
    stream->Check(length >= 0 && length % 8 == 0 && (length == 0 || data));
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<POINT> points(static_cast<size_t>(length / 8));
    for (size_t i = 0; i < points.size(); ++i)
    {
        uint32_t x = 0, y = 0;
        for (int k = 0; k < 4; ++k)
        {
            x |= static_cast<uint32_t>(bytes[i * 8 + k]) << (8 * k);
            y |= static_cast<uint32_t>(bytes[i * 8 + 4 + k]) << (8 * k);
        }
        points[i].x = static_cast<int32_t>(x);
        points[i].y = static_cast<int32_t>(y);
        // Widened to 64 bits before taking the absolute value, because that of the smallest 32-bit
        // integer does not fit into 32 bits.
        stream->Check(std::abs(static_cast<int64_t>(points[i].x)) <= kMaxStoredCoordinate &&
                      std::abs(static_cast<int64_t>(points[i].y)) <= kMaxStoredCoordinate);
    }
    return points;
}
} // namespace quarnet
