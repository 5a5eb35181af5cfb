// Feeds arbitrary bytes to the NMEA decoder of the GPS reader, in two pieces so that lines cross
// reads; every fix it reports must be a valid position.
#include "feedcore/GPSReader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
class Checker : public quarnet::IGPSListener
{
public:
    void OnPosition(const quarnet::CGPSFrame& fix) override
    {
        if (!fix.IsValid() || !std::isfinite(fix.m_height) || !std::isfinite(fix.m_speed))
            std::abort();
    }
    void OnPositionLost() override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Checker checker;
    quarnet::CNmeaDecoder decoder(&checker);
    const size_t half = size / 2;
    decoder.Feed(reinterpret_cast<const char*>(data), half);
    decoder.Feed(reinterpret_cast<const char*>(data) + half, size - half);
    return 0;
}
