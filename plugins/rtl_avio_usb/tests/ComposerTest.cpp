// The image composer: packet headers, assembly, time stamps from frame numbers, sub-frames of the
// fast modes, visual pictures and malformed packets.
#include "basalt/OleDate.h"
#include "kalo/formats/flir_nec/NecCalibration.h"
#include "kalop/LoadNecFromMemory.h"
#include "rtl_avio_usb/RUSBDevice.h"
#include "rtl_avio_usb/RUSBImageComposer.h"
#include "rtl_avio_usb/tests/SimulatedCamera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarnet
{
namespace
{
constexpr int kWidth = 4;
constexpr int kHeight = 8;
using Packet = std::vector<uint8_t>;

// A composer of a 4 x 8 camera with a valid calibration, started in a mode of a model.
class Composer : public testing::Test
{
protected:
    void Begin(const RUSBDeviceModel& model, const RUSBFrameMode& mode, bool visual = false)
    {
        composer = std::make_unique<RUSBImageComposer>(model);
        std::vector<uint8_t> info(1024), table(1040);
        info[128] = kWidth;
        info[130] = kHeight;
        table[4] = 2;
        table[16] = 100;
        table[19] = 0xF0;
        ASSERT_TRUE(composer->LoadCalibration(info, table));
        composer->AddSink(sink);
        composer->SetVisualEnabled(visual);
        composer->Start(mode, 0);
    }
    // A packet: a header of the length with the frame number, then big-endian pixels base + index.
    static Packet Frame(uint16_t number, size_t header = 640, uint16_t base = 1000, int pixels = kWidth * kHeight)
    {
        Packet p(header, 0);
        if (header >= 2)
        {
            p[0] = static_cast<uint8_t>(number >> 8);
            p[1] = static_cast<uint8_t>(number);
        }
        for (int i = 0; i < pixels; ++i)
        {
            p.push_back(static_cast<uint8_t>((base + i) >> 8));
            p.push_back(static_cast<uint8_t>(base + i));
        }
        return p;
    }
    void Infrared(const std::vector<Packet>& packets)
    {
        std::vector<const uint8_t*> pointers;
        std::vector<uint32_t> sizes;
        for (const Packet& p : packets)
        {
            pointers.push_back(p.data());
            sizes.push_back(static_cast<uint32_t>(p.size()));
        }
        composer->OnInfraredData(static_cast<int>(packets.size()), pointers.data(), sizes.data());
    }
    void Visual(const Packet& packet)
    {
        const uint8_t* pointer = packet.data();
        const uint32_t size = static_cast<uint32_t>(packet.size());
        composer->OnVisualData(1, &pointer, &size);
    }

    test::SettableClock clock;
    RUSBDeviceModelLegacy legacy;
    RUSBDeviceModelR550 r550;
    std::unique_ptr<RUSBImageComposer> composer;
    test::CollectingSink sink;
};

TEST_F(Composer, AWholeFramePacketIsDecodedWithoutTouchingTheLibrarysMemory)
{
    Begin(legacy, RUSBFrameMode{0, 1, 1, "IR+Visual"});
    const Packet packet = Frame(3);
    const Packet copy = packet;
    Infrared({packet});
    EXPECT_EQ(packet, copy);
    ASSERT_EQ(sink.frames.size(), 1u);
    const CThermo& frame = *sink.frames[0];
    EXPECT_EQ(frame.m_width, kWidth);
    EXPECT_EQ(frame.m_height, kHeight);
    EXPECT_EQ(test::Pixel(frame, 0, 0), 1000);
    EXPECT_EQ(test::Pixel(frame, 7, 3), 1031);
    EXPECT_EQ(frame.m_calibrationTable, composer->GetCalibrationIndex());
}

TEST_F(Composer, ThirtyHertzNumbersGiveTimesOneThirtiethApartAcrossTheWrap)
{
    Begin(legacy, RUSBFrameMode{30, 1, 0, "IR 30 Hz"});
    Infrared({Frame(65534), Frame(65535), Frame(0), Frame(1)});
    ASSERT_EQ(sink.frames.size(), 4u);
    double first = sink.frames[0]->UTCDateTime();
    double now = 0;
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    FileTimeToOleDate(&now, ft);
    EXPECT_NEAR(first, now, 1e-3 / 86400); // the reference is the time of the first frame
    for (size_t i = 1; i < 4; ++i)
        EXPECT_NEAR(test::SecondsBetween(*sink.frames[i - 1], *sink.frames[i]), 1.0 / 30, 1e-4) << i;
}

TEST_F(Composer, FarFromTheReferenceItMovesAndTimesStayContinuous)
{
    Begin(legacy, RUSBFrameMode{30, 1, 0, "IR 30 Hz"});
    Infrared({Frame(0), Frame(30000), Frame(65001)});
    clock.Advance(60000); // the clock plays no part once a reference is set
    Infrared({Frame(65535), Frame(100)});
    ASSERT_EQ(sink.frames.size(), 5u);
    EXPECT_NEAR(test::SecondsBetween(*sink.frames[0], *sink.frames[2]), 65001.0 / 30, 1e-3);
    EXPECT_NEAR(test::SecondsBetween(*sink.frames[0], *sink.frames[3]), 65535.0 / 30, 1e-3);
    // 100 follows 65535 after the wrap: from the moved reference, 635 frames on.
    EXPECT_NEAR(test::SecondsBetween(*sink.frames[3], *sink.frames[4]), 101.0 / 30, 1e-3);
}

TEST_F(Composer, OlderModelsFramesTakeTheCurrentTime)
{
    Begin(legacy, RUSBFrameMode{0, 1, 1, "IR+Visual"});
    Infrared({Frame(5)});
    clock.Advance(2500);
    Infrared({Frame(5)});
    ASSERT_EQ(sink.frames.size(), 2u);
    EXPECT_NEAR(test::SecondsBetween(*sink.frames[0], *sink.frames[1]), 2.5, 1e-4);
}

TEST_F(Composer, FramesCollectFromPacketsAndALostEndDropsTheFrame)
{
    Begin(legacy, RUSBFrameMode{0, 1, 1, "IR+Visual"});
    // A frame in two packets, each with the frame's header.
    const auto split = [](uint16_t number)
    {
        const Packet whole = Frame(number);
        Packet head(whole.begin(), whole.begin() + 640 + 20);
        Packet tail(whole.begin(), whole.begin() + 640);
        tail.insert(tail.end(), whole.begin() + 640 + 20, whole.end());
        return std::make_pair(head, tail);
    };
    const auto [head9, tail9] = split(9);
    Infrared({head9, Frame(8, 640, 1000, 2), tail9}); // frame 8 starts in between: frame 9 is lost
    EXPECT_TRUE(sink.frames.empty());
    const auto [head10, tail10] = split(10);
    Infrared({head10, tail10});
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(test::Pixel(*sink.frames[0], 0, 0), 1000);
    EXPECT_EQ(test::Pixel(*sink.frames[0], 7, 3), 1031);
    // Packets too short for a frame number or a header, and a whole frame without header.
    Infrared({Packet{}, Packet{1}, Packet(640, 0), Packet(100, 0)});
    EXPECT_EQ(sink.frames.size(), 1u);
}

TEST_F(Composer, TheFastModeCutsAStreamFrameIntoConsecutiveFrames)
{
    // A 120 Hz stream frame: four sub-frames, each after the first behind a 1280-byte header.
    Begin(r550, RUSBFrameMode{120, 4, 0, "IR QF 120 Hz"});
    Packet data;
    for (int k = 0; k < 4; ++k)
    {
        if (k > 0)
            data.insert(data.end(), 1280, 0);
        const Packet part = Frame(0, 0, static_cast<uint16_t>(100 * k), kWidth * kHeight / 4);
        data.insert(data.end(), part.begin(), part.end());
    }
    // One large packet with the stream frame's header holds the whole frame.
    Packet big(1280, 0);
    big[1] = 40;
    big.insert(big.end(), data.begin(), data.end());
    big.resize(96000, 0); // the trailing bytes belong to no sub-frame
    Infrared({big});
    ASSERT_EQ(sink.frames.size(), 4u);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(sink.frames[k]->m_height, kHeight / 4) << k;
        EXPECT_EQ(test::Pixel(*sink.frames[k], 0, 0), 100 * k) << k;
        if (k > 0)
        {
            EXPECT_NEAR(test::SecondsBetween(*sink.frames[k - 1], *sink.frames[k]), 1.0 / 120, 1e-4) << k;
        }
    }
    // A stream frame too short for its sub-frames is dropped: short packets carry no header and
    // collect until a frame's pixels are there, without room for the sub-frame headers.
    sink.frames.clear();
    Infrared({Packet(10, 0), Packet(60, 0)});
    EXPECT_TRUE(sink.frames.empty());
}

TEST(ComposerPacketHeader, FastModesHeaderOnlyTheFirstLargePacket)
{
    RUSBDeviceModelR550 model;
    const RUSBFrameMode fast{30, 1, 0, "IR 30 Hz"};
    uint16_t counter = 0;
    size_t header = 0;
    const struct
    {
        size_t size;
        size_t header;
        uint16_t counter;
    } steps[] = {{96000, 1280, 1}, {96000, 0, 2}, {95999, 0, 3},   {200000, 1280, 4},
                 {96000, 0, 5},    {96000, 0, 6}, {96000, 1280, 7}};
    for (const auto& s : steps)
    {
        ASSERT_TRUE(model.GetInfraredPacketHeader(4, fast, nullptr, s.size, counter, header));
        EXPECT_EQ(header, s.header) << s.size;
        EXPECT_EQ(counter, s.counter) << s.size;
    }
    // The visual mode has 640-byte headers; an unknown mode skips the packet.
    EXPECT_TRUE(model.GetInfraredPacketHeader(4, RUSBFrameMode{15, 1, 1, ""}, nullptr, 10, counter, header));
    EXPECT_EQ(header, 640u);
    EXPECT_FALSE(model.GetInfraredPacketHeader(4, RUSBFrameMode{0, 1, 1, ""}, nullptr, 10, counter, header));
}

TEST_F(Composer, VisualFramesBecomePicturesOnlyWhileTheVisualFlagIsOn)
{
    Begin(legacy, RUSBFrameMode{0, 1, 1, "IR+Visual"});
    Packet picture(640, 0);
    for (int i = 0; i < kWidth * kHeight / 2; ++i)
        picture.insert(picture.end(), {128, 128, 128, 128});
    Visual(picture);
    EXPECT_TRUE(sink.images.empty());
    composer->SetVisualEnabled(true);
    Visual(picture);
    ASSERT_EQ(sink.images.size(), 1u);
    const KaloSolidDib& image = *sink.images[0];
    EXPECT_EQ(image.GetWidth(), kWidth);
    EXPECT_EQ(image.GetHeight(), kHeight);
    EXPECT_EQ(image.GetBitCount(), 24);
    EXPECT_NE(image.GetUid(), 0u);
    EXPECT_EQ(std::vector<uint8_t>(image.GetBits(), image.GetBits() + 3), (std::vector<uint8_t>{128, 128, 128}));
    composer->Stop();
    Visual(picture);
    EXPECT_EQ(sink.images.size(), 1u);
}

TEST(ComposerVisual, ConvertsLumaAndChromaAndTurnsTheRowsOver)
{
    // Two rows of two pixels: the top row (c0 200, y 100 and 50, c2 128), the bottom row grey.
    const uint8_t data[] = {200, 100, 128, 50, 128, 128, 128, 128};
    CRefcountPtr<const KaloSolidDib> image = RUSBImageComposer::ConvertVisual(data, 2, 2);
    ASSERT_TRUE(image);
    const BYTE* bottom = image->GetBits();
    const BYTE* top = image->GetBits() + image->m_stride;
    EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 6), (std::vector<uint8_t>{128, 128, 128, 128, 128, 128}));
    // u = 72: 100 + 98.69, 100 - 50.26, 100; then y 50: 148.69, -0.26 (clamped), 50.
    EXPECT_EQ(std::vector<uint8_t>(top, top + 6), (std::vector<uint8_t>{198, 49, 100, 148, 0, 50}));
    // Saturation and an odd pixel count.
    const uint8_t bright[] = {255, 250, 255, 250, 0, 10};
    CRefcountPtr<const KaloSolidDib> odd = RUSBImageComposer::ConvertVisual(bright, 3, 1);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->GetBits()[0], 255);
    EXPECT_EQ(odd->GetBits()[8], 10);
    EXPECT_FALSE(RUSBImageComposer::ConvertVisual(bright, 0, 1));
}

TEST(ComposerSolidDib, ReferencesShareThePixelsUntilTheLastGoes)
{
    CDIBWrapper dib(3, 2, 24, &KaloSolidDib::Allocator());
    dib.GetBits()[0] = 77;
    CRefcountPtr<KaloSolidDib> image = KaloSolidDib::Create(&dib, KaloSolidDib::GenUid());
    ASSERT_TRUE(image);
    EXPECT_TRUE(dib.IsEmpty());
    KaloSolidDib* first = image->CreateReference();
    KaloSolidDib* second = first->CreateReference();
    EXPECT_TRUE(first->SharesPixelsWith(*image));
    EXPECT_EQ(second->GetUid(), image->GetUid());
    EXPECT_EQ(second->GetBits(), image->GetBits());
    image = nullptr;
    delete first;
    EXPECT_EQ(second->GetBits()[0], 77);
    delete second;
    EXPECT_NE(KaloSolidDib::GenUid(), KaloSolidDib::GenUid());
    CDIBWrapper empty(nullptr, nullptr);
    EXPECT_FALSE(KaloSolidDib::Create(&empty, 1));
}
} // namespace
} // namespace quarnet

namespace quarnet
{
namespace
{
TEST(NecMemoryDecoder, FillsARadiometricThermogramOrRefusesWhatItCannotDecode)
{
    std::vector<uint8_t> table(1040), info(1024);
    table[4] = 2;
    table[16] = 100;
    table[19] = 0xF0;
    const int64_t index = static_cast<int64_t>(InvolveCalibration(new CNECCalibrationTable(table.data())));
    info[128] = 3;
    info[130] = 2;
    const uint16_t pixels[] = {1, 2, 3, 4, 5, 0xFFFF};
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    ASSERT_EQ(LoadNecFromMemory(info.data(), index, pixels, thermo), 1);
    EXPECT_EQ(thermo->m_width, 3);
    EXPECT_EQ(thermo->m_height, 2);
    EXPECT_EQ(test::Pixel(*thermo, 1, 2), 0xFFFF);
    EXPECT_EQ(thermo->m_calibrationTable, index);
    EXPECT_GT(thermo->m_sensitivity, 0); // a block without the values takes defaults

    const struct
    {
        const char* what;
        int width, height;
        int64_t index;
    } refused[] = {{"no width", 0, 2, index}, {"too wide", 8193, 1, index}, {"no table", 3, 2, 1 << 30}};
    for (const auto& c : refused)
    {
        info[128] = static_cast<uint8_t>(c.width);
        info[129] = static_cast<uint8_t>(c.width >> 8);
        info[130] = static_cast<uint8_t>(c.height);
        EXPECT_EQ(LoadNecFromMemory(info.data(), c.index, pixels, thermo), 0) << c.what;
        EXPECT_EQ(thermo->m_raw, nullptr) << c.what;
    }
}
} // namespace
} // namespace quarnet
