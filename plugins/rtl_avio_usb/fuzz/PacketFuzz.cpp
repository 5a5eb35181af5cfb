// Feeds arbitrary packet batches to the composer of an R-series camera. The first four bytes
// choose the camera family, the frame mode, the visual flag and the image size; the rest is a
// series of packets, each a stream byte, a 16-bit big-endian length and the packet's bytes.
// Whatever arrives, frames must have the image's width and at most its height.
#include "kalo/core/KaloSolidDib.h"
#include "kalo/core/Thermo.h"
#include "rtl_avio_usb/RUSBDevice.h"
#include "rtl_avio_usb/RUSBImageComposer.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
using namespace quarnet;

class Checker : public RUSBImageComposerEventSink
{
public:
    int width = 0, height = 0;
    void OnInfraredFrame(const CRefcountPtr<CThermo>& frame) override
    {
        if (frame->m_width != width || frame->m_height > height || frame->m_height <= 0)
            std::abort();
    }
    void OnVisualFrame(const CRefcountPtr<const KaloSolidDib>& image) override
    {
        if (image->GetWidth() != width || image->GetHeight() != height)
            std::abort();
    }
    void OnStatus(int32_t) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    static const RUSBDeviceModelLegacy legacy;
    static const RUSBDeviceModelR550 r550;
    static const RUSBDeviceModelR550_75 r550_75;
    const RUSBDeviceModel* models[] = {&legacy, &r550, &r550_75};
    const RUSBDeviceModel& model = *models[data[0] % 3];
    std::vector<RUSBFrameMode> modes;
    int defaultIndex = 0;
    model.GetFrameModes(modes, defaultIndex);
    const RUSBFrameMode mode = modes[data[1] % modes.size()];
    Checker checker;
    checker.width = 1 + data[3] % 16;
    checker.height = 4 * (1 + (data[3] >> 4));

    std::vector<uint8_t> info(1024, 0), calibration(1040, 0);
    info[128] = static_cast<uint8_t>(checker.width);
    info[130] = static_cast<uint8_t>(checker.height);
    calibration[4] = 2;
    calibration[8 + 8 + 0] = 100; // the second point at 100 °C
    calibration[8 + 8 + 3] = 0xF0;
    RUSBImageComposer composer(model);
    composer.AddSink(checker);
    composer.LoadCalibration(info, calibration);
    composer.SetVisualEnabled(data[2] & 1);
    composer.Start(mode, 0);

    size_t at = 4;
    while (at + 3 <= size)
    {
        const int stream = data[at] & 1;
        size_t length = (static_cast<size_t>(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        if (length > size - at)
            length = size - at;
        const std::vector<uint8_t> packet(data + at, data + at + length);
        at += length;
        const uint8_t* pointer = packet.data();
        const uint32_t bytes = static_cast<uint32_t>(packet.size());
        if (stream)
            composer.OnInfraredData(1, &pointer, &bytes);
        else
            composer.OnVisualData(1, &pointer, &bytes);
    }
    composer.RemoveSink(checker);
    return 0;
}
